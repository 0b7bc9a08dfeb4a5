#pragma once
// The rating poll offered when the editor closes.
//
// STAND-IN, to be completed with the rating poll: run modally it rejects at once (dismissed
// without a vote) and shows nothing.

#include <QDialog>

class SocialPoll : public QDialog {
    Q_OBJECT
public:
    explicit SocialPoll(QWidget *parent = nullptr) : QDialog(parent) {}

    int exec() override
    {
        ++runs;
        return QDialog::Rejected;
    }
    static inline int runs = 0;
};
