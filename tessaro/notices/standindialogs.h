#pragma once
// STAND-IN: minimal forms of the about box, the community invitation and the review prompt, so
// the notice scheduler can open them; the real dialogs replace these.

#include <QDialog>

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget *parent = nullptr);
private slots:
    void on_closeButtonAbout_clicked();
};

class SocialDialog : public QDialog {
    Q_OBJECT
public:
    explicit SocialDialog(QWidget *parent = nullptr);
};

// Stores "ReviewNoShow" with the state of its box at every toggle.
class FeedbackDialog : public QDialog {
    Q_OBJECT
public:
    explicit FeedbackDialog(QWidget *parent = nullptr);
};
