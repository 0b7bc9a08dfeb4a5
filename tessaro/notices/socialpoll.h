#pragma once
// The rating poll the main window offers when it closes: five stars that light up under the
// pointer; a click on any star opens the survey page and ends the poll for good
// ("SocialPollCount" = 3). "Remind me later" accepts, the close button rejects.

#include "notices/framelessdrag.h"

#include <QDialog>
#include <QImage>
#include <QList>

namespace Ui {
class SocialPoll;
}
class DrawWidget;

class SocialPoll : public QDialog {
    Q_OBJECT
public:
    explicit SocialPoll(QWidget *parent = nullptr);
    ~SocialPoll() override;

    // The survey page the stars open.
    static QString surveyUrl();
    // True when the star shows the lit picture.
    bool isStarLit(int index) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void on_spCloseButton_clicked();

private:
    void vote();

    Ui::SocialPoll *ui;
    QImage background;
    QImage starOn;
    QImage starOff;
    FramelessDrag drag;
    QList<DrawWidget *> stars;
};
