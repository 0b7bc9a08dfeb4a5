#pragma once
// The first-run invitation to the guided tour: a localised splash covering the view area, a
// title strip, a begin picture button and a skip link. The main window decides what they do.

#include "gui/drawwidget.h"

#include <QImage>

namespace Ui {
class StartupTutorialWidget;
}

class StartupTutorialWidget : public DrawWidget {
    Q_OBJECT
public:
    explicit StartupTutorialWidget(QWidget *parent = nullptr);
    ~StartupTutorialWidget() override;

signals:
    void beginButtonClicked();
    void skipButtonClicked();

private slots:
    void on_tBeginButton_clicked();

private:
    Ui::StartupTutorialWidget *ui;
    QImage splashImage;
    QImage labelImage;
};
