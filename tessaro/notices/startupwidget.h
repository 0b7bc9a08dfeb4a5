#pragma once
// The start screen the view area shows while no photo is open: a localised picture with open,
// recent and tutorial buttons, in a large layout from 800 x 460 up and a small one below.

#include "gui/drawwidget.h"

#include <QImage>
#include <QPoint>

namespace Ui {
class StartupWidget;
}

class StartupWidget : public DrawWidget {
    Q_OBJECT
public:
    explicit StartupWidget(QWidget *parent = nullptr);
    ~StartupWidget() override;

    // True while the large picture and button places are in use.
    bool isLargeLayout() const { return largeLayout; }
    // The tutorial button is offered only where its page can be opened.
    void setTutorialButtonShown(bool shown);

signals:
    void openButtonClicked();
    void tutorialButtonClicked();
    // The global position of the recent button's bottom-left corner.
    void recentButtonClicked(QPoint pos);
    void beginTutorialButtonClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::StartupWidget *ui;
    QImage startupImage;
    QImage smallStartupImage;
    bool largeLayout = true;
};
