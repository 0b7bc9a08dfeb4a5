#pragma once
// The review prompt: a testimonial or a feature request on the product's site, and a box to
// switch the prompt off for good ("ReviewNoShow"). The notice scheduler decides when it shows.

#include <QDialog>
#include <QImage>

namespace Ui {
class FeedbackDialog;
}

class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackDialog(QWidget *parent = nullptr);
    ~FeedbackDialog() override;

private slots:
    void on_feedbackButton_clicked();
    void on_futureButton_clicked();
    void on_checkBox_toggled(bool checked);
    void on_closeButton_clicked();

private:
    void openAndClose(const QString &pageName);

    Ui::FeedbackDialog *ui;
    QImage top;
    QImage icon;
};
