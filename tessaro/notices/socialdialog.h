#pragma once
// The community invitation: a frameless picture dialog with links to the maker's group and
// channel. The links leave it open; "Thanks, no", its close button and Escape close it.

#include "notices/framelessdrag.h"

#include <QDialog>
#include <QImage>

namespace Ui {
class SocialDialog;
}

class SocialDialog : public QDialog {
    Q_OBJECT
public:
    explicit SocialDialog(QWidget *parent = nullptr);
    ~SocialDialog() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private slots:
    void on_socVkButton_clicked();
    void on_socYtButton_clicked();
    void on_socCloseButton_clicked();

private:
    Ui::SocialDialog *ui;
    QImage background;
    FramelessDrag drag;
};
