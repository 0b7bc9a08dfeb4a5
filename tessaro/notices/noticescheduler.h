#pragma once
// The scheduler of the program's notices: news, update checks, the about box, the support page
// and the hand-over to the print program. One process-wide instance.
//
// STAND-IN, to be completed with the notices: it keeps the main window it is given and its
// operations do nothing yet.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QWidget>

class NoticeScheduler : public QObject {
    Q_OBJECT
public:
    static NoticeScheduler *instance();

    // The parent of the notices' dialogs.
    void setMainWindow(QWidget *window) { mainWindow = window; }
    QWidget *window() const { return mainWindow; }

    // The address of the support page; empty until the notices are built.
    QString supportUrl() const { return QString(); }

public slots:
    void showAbout() {}
    void checkUpdates() {}

private:
    NoticeScheduler() = default;
    QPointer<QWidget> mainWindow;
};
