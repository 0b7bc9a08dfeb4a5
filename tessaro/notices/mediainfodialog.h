#pragma once
// The how-to dialog shown when the background replacement tool opens, until the user ticks
// "Don't show again" (a bool under the group "MediaInfoDialog", keyed by the window title the
// caller sets).

#include <QDialog>
#include <QImage>

namespace Ui {
class MediaInfoDialog;
}
class QMovie;

class MediaInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit MediaInfoDialog(QWidget *parent = nullptr);
    ~MediaInfoDialog() override;

    // The tutorial page the dialog's button opens and the tool takes as its help link (without
    // the campaign suffix).
    static QString tutorialUrl();
    // The animation file the dialog plays, relative to the working folder.
    static QString animationPath();

    QMovie *movie() const { return animation; }

private slots:
    void on_continueButton_clicked();
    void on_tutorialButton_clicked();
    void on_checkBox_toggled(bool checked);

private:
    Ui::MediaInfoDialog *ui;
    QImage infoIcon;
    QMovie *animation = nullptr;
};
