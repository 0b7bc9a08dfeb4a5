#pragma once
// The program's modal question dialog, also used as a one-button message. With "Don't show
// again" ticked the answer is remembered under the settings group "YesNoDialog", keyed by the
// question's text, and a caller can read it back instead of asking again.

#include <QDialog>
#include <QImage>

namespace Ui {
class YesNoDialog;
}

class YesNoDialog : public QDialog {
    Q_OBJECT
public:
    explicit YesNoDialog(QWidget *parent = nullptr);
    ~YesNoDialog() override;

    // The question; it also names the settings key, so set it before anything else.
    void setText(const QString &text);
    void setYesText(const QString &text);
    void setNoText(const QString &text);
    void setShowBoxVisible(bool visible);
    // true: the accent Yes button; false: the plain one.
    void setYesHighlighted(bool highlighted);
    // A message with one "OK" button.
    void setInformationMode();
    void focusYesButton();
    // When an answer to this question was remembered, puts it into `answer` and returns true.
    bool loadRememberedAnswer();

    // 1 yes, 0 no, -1 closed by the window's close button.
    int answer = 0;
    QImage icon;

public slots:
    void on_yesButton_clicked();
    void on_noButton_clicked();
    void closeEvent(QCloseEvent *event) override;
    void on_yesButton_2_clicked();

private:
    void storeAnswer(int value);

    Ui::YesNoDialog *ui;
};
