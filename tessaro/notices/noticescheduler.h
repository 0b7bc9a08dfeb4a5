#pragma once
// The once-per-run notice chain and the entry points of the About and "Check update" commands.
// Shortly after the main window first becomes active it offers at most one notice: the welcome
// page on the first run, else news, else the quiet update check, else the community invitation
// (once), else the review prompt; every chain run counts the program run in "CountRuns".

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class NewsDialog;
class NewsDialogClassic;
class UpdateWidget2;
class QWidget;

// The stored "CountRuns", 1 when absent.
int countRuns();
// Stores countRuns() + 1.
void incrementCountRuns();

class NoticeScheduler : public QObject {
    Q_OBJECT
public:
    // The process-wide scheduler; needs the application object.
    static NoticeScheduler *instance();

    NoticeScheduler();
    ~NoticeScheduler() override;

    // The parent of the invitation and the review prompt.
    void setMainWindow(QWidget *mainWindow);
    QWidget *mainWindow() const { return m_mainWindow; }

    // Starts the chain 1000 ms from now; the main window calls it on its first activation.
    void showOthersDialogs(bool flag);

    bool checkAndShowNews();
    bool startCheckUpdates2();
    bool feedbackDialog();

    // The menu's "Check update": a notice over the parent, run modally.
    void checkUpdates(QWidget *parent);
    // The About command; true when the box was accepted.
    bool showAbout(QWidget *parent);
    // The product's support page.
    QString supportUrl() const;
    // The first run's welcome page.
    QString welcomeUrl() const;

    // Hands the image to the print program: written as "temp.jpg" (quality 100) into the
    // application-data folder, then the program started detached with that path and the marker
    // "KelvorPrintDel". 1 when it was started; 0 when it came within 500 ms of the previous
    // launch (or of the scheduler's creation), or the file or the start failed.
    int showPrintDialog(const QImage &image);
    // The print program: "Stampwell" in the editor's own folder.
    QString printProgram;

    NewsDialog *newsDialog() const { return m_newsDialog.get(); }
    NewsDialogClassic *newsDialogClassic() const { return m_newsDialogClassic.get(); }
    UpdateWidget2 *updateNotice() const { return m_updateNotice.get(); }
    QTimer *noticesTimer() { return &m_timer; }

public slots:
    void otherDialogsTimeout();

private:
    void releaseDialogs();

    QTimer m_timer;
    QElapsedTimer m_printClock;
    QPointer<QWidget> m_mainWindow;
    std::unique_ptr<NewsDialog> m_newsDialog;
    std::unique_ptr<NewsDialogClassic> m_newsDialogClassic;
    std::unique_ptr<UpdateWidget2> m_updateNotice;

    friend class TestOpenSave;
};
