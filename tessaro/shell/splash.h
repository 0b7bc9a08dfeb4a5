#pragma once
// The start-up window: a picture that fades from a first to a second image while the main window
// is built, a logo and a thin progress bar. Each start shows the next of four picture pairs.

#include <QImage>

#include "gui/drawwidget.h"

namespace Ui {
class Splash;
}

class Splash : public DrawWidget {
    Q_OBJECT
public:
    explicit Splash(QWidget *parent = nullptr);
    ~Splash() override;

    // The one splash while it lives, else null.
    static Splash *current();

    // Start-up progress 0 to 100: the second picture shows through at value %.
    void setProgress(int value);

    const QImage &compositeImage() const { return composite; }
    const QImage &logoImage() const { return logo; }

private:
    Ui::Splash *ui;
    QImage pictureFrom;
    QImage pictureTo;
    QImage composite;
    QImage logo;
};
