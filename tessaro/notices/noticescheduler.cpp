/*
 * Decides which startup notice to offer, if one is due, and hands images to an outside print
 * program. The timer leads into otherDialogsTimeout, which tries the candidates in order until a
 * step reports true. The steps share no variables for this: what they remember of earlier runs is
 * dates, counters and flags in QSettings, measured against NoticeClock. The long-lived dialogs
 * belong to the scheduler and have to go before the application object does, while the About box,
 * the invitation and the review prompt live on the stack for one exec().
 */
#include "notices/noticescheduler.h"

#include "app/buildinfo.h"
#include "gui/helplink.h"
#include "notices/newsdialog.h"
#include "notices/newsdialogclassic.h"
#include "notices/noticeclock.h"
#include "notices/noticelog.h"
#include "app/siteaddress.h"
#include "app/spawn.h"
#include "app/wholefile.h"
#include "notices/aboutdialog.h"
#include "notices/feedbackdialog.h"
#include "notices/socialdialog.h"
#include "notices/updatewidget2.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSettings>
#include <QWidget>

#include <cerrno>
#include <sys/wait.h>
#include <thread>

namespace {

const QString CountRunsKey = QStringLiteral("CountRuns");

// Starts a program that outlives the editor if need be, and is waited for when it ends first. A
// program started by a double fork is adopted by the nearest reaper instead, and when that is the
// editor itself (the first process of a container, a subreaper) nobody ever waits for it.
bool startAndReap(const QString &program, const QStringList &arguments)
{
    QList<QByteArray> encoded;
    for (const QString &argument : arguments)
        encoded << QFile::encodeName(argument);
    Spawn::Options options;
    options.ownSession = true;
    // The pid comes back to this process, so the thread below can wait for that child by number;
    // zero or less counts as not started.
    const pid_t pid = Spawn::start(QFile::encodeName(program), encoded, options);
    if (pid <= 0)
        return false;
    // Waits for this one child only, so the other child waits of the editor are not disturbed.
    std::thread([pid] {
        int status = 0;
        // waitpid is repeated only when a signal interrupted it; another error ends the loop, so
        // the detached thread cannot spin.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    // True means started, not finished: the exit status is collected by the thread and dropped.
    return true;
}

// Days between a stored moment and now, whichever comes first.
qint64 daysSince(const QDateTime &then) { return qAbs(then.daysTo(NoticeClock::now())); }

} // namespace

int countRuns() { return QSettings().value(CountRunsKey, 1).toInt(); }

// With nothing stored, 1 is read and 2 is written, which is what closes the first-run branch of
// otherDialogsTimeout for later runs.
void incrementCountRuns() { QSettings().setValue(CountRunsKey, countRuns() + 1); }

NoticeScheduler *NoticeScheduler::instance()
{
    static NoticeScheduler scheduler;
    return &scheduler;
}

NoticeScheduler::NoticeScheduler()
    : QObject(nullptr), m_newsDialog(std::make_unique<NewsDialog>()),
      m_newsDialogClassic(std::make_unique<NewsDialogClassic>()),
      m_updateNotice(std::make_unique<UpdateWidget2>(QRect(), nullptr))
{
    // elapsed() is undefined on a QElapsedTimer that was not started, and showPrintDialog reads it
    // before its own first restart.
    m_printClock.start();
    if (QCoreApplication::instance())
        printProgram = QCoreApplication::applicationDirPath() + QStringLiteral("/Stampwell");
    connect(&m_timer, &QTimer::timeout, this, &NoticeScheduler::otherDialogsTimeout);
    // The dialogs are widgets: they must go while the application object still exists, not with
    // the other statics at exit.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &NoticeScheduler::releaseDialogs);
}

NoticeScheduler::~NoticeScheduler()
{
    if (QCoreApplication::instance()) {
        releaseDialogs();
    } else {
        // Too late to delete widgets: the process is ending, leave them to it.
        (void)m_newsDialog.release();
        (void)m_newsDialogClassic.release();
        (void)m_updateNotice.release();
    }
}

// Runs on aboutToQuit and again from the destructor; reset() on an empty pointer does nothing, so
// the second pass has no effect. Afterwards the pointers are null, which is why the notice steps
// test them.
void NoticeScheduler::releaseDialogs()
{
    m_newsDialog.reset();
    m_newsDialogClassic.reset();
    m_updateNotice.reset();
}

void NoticeScheduler::setMainWindow(QWidget *mainWindow) { m_mainWindow = mainWindow; }

// The flag goes into the log and does not hold the chain back. A second call before the timeout
// restarts the countdown.
void NoticeScheduler::showOthersDialogs(bool flag)
{
    noticeLog(QStringLiteral("showOthersDialogs ") + (flag ? QStringLiteral("true") : QStringLiteral("false")));
    m_timer.start(1000);
}

QString NoticeScheduler::welcomeUrl() const
{
    // The version is packed into one number: 7.2 becomes 702. Minor numbers must stay below 100,
    // or 7.100 and 8.0 would both give 800.
    QString url = Sites::address(Sites::Site::Product) + QLatin1Char('/') + tr("welcome.php?btv=")
                  + Sites::distributionCode() + QStringLiteral("&vers=")
                  + QString::number(BuildInfo::versionMajor() * 100 + BuildInfo::versionMinor());
    const QString parameters = Sites::distributionParameters();
    if (!parameters.isEmpty())
        url += QLatin1Char('&') + parameters;
    return url;
}

QString NoticeScheduler::supportUrl() const
{
    return Sites::address(Sites::Site::Product) + tr("/support.php");
}

void NoticeScheduler::otherDialogsTimeout()
{
    noticeLog(QStringLiteral("otherDialogsTimeout"));
    // A QTimer repeats by default and exec() below runs an event loop, so without this stop the
    // chain could start again while a dialog is open.
    m_timer.stop();
    if (countRuns() == 1) {
        openHelpLink(welcomeUrl());
        incrementCountRuns();
        return;
    }
    // The short circuit sets the priority: the update check is tried only when news returned
    // false, and the branch inside is reached only when both did.
    if (!checkAndShowNews() && !startCheckUpdates2()) {
        if (QSettings().contains(QStringLiteral("SocialDialog"))) {
            feedbackDialog();
        } else {
            SocialDialog dialog(m_mainWindow);
            dialog.exec();
            QSettings().setValue(QStringLiteral("SocialDialog"), true);
        }
    }
    incrementCountRuns();
}

// Returns true when news is due, even if the dialog has already been released, so the caller does
// not go on to the next notice.
bool NoticeScheduler::checkAndShowNews()
{
    noticeLog(QStringLiteral("checkAndShowNews"));
    QSettings settings;
    if (settings.contains(QStringLiteral("KelvorNewsCheck"))
        && !settings.value(QStringLiteral("KelvorNewsCheck")).toBool())
        return false;
    // The preset of 2 makes a missing or unreadable date count as due. daysTo compares calendar
    // dates: news shown yesterday gives 1 and is refused, two dates back gives 2 and passes.
    qint64 days = 2;
    const QDateTime last = settings.value(QStringLiteral("KelvorLastNews")).toDateTime();
    if (settings.contains(QStringLiteral("KelvorLastNews")) && last.isValid())
        days = daysSince(last);
    if (days < 2)
        return false;
    settings.setValue(QStringLiteral("KelvorLastNews"), NoticeClock::now());
    if (!m_newsDialog)
        return true;
    m_newsDialog->setModal(true);
    m_newsDialog->start();
    return true;
}

// Refuses only when a recent check and a high count come together. With a count of 5, a check 4
// days ago is refused and one 5 days ago passes; with a count of 4 the date does not matter. An
// unreadable date is taken as 5 days and passes.
bool NoticeScheduler::startCheckUpdates2()
{
    noticeLog(QStringLiteral("startCheckUpdates2"));
    QSettings settings;
    if (settings.contains(QStringLiteral("CheckUpdate"))) {
        const QDateTime last = settings.value(QStringLiteral("CheckUpdate")).toDateTime();
        const qint64 days = last.isValid() ? daysSince(last) : 5;
        if (settings.contains(QStringLiteral("CheckUpdatesCount")) && days <= 4
            && settings.value(QStringLiteral("CheckUpdatesCount")).toInt() > 4)
            return false;
    }
    if (!m_updateNotice)
        return true;
    m_updateNotice->setModal(true);
    m_updateNotice->start();
    return true;
}

// Moves through stored states. ReviewNoShow silences it by mere presence, whatever its value.
// Without a date, today is stored and nothing shown. If that was day 0, the first prompt can come
// on day 5 and the next on day 20, because ReviewShow5Days raises the wait to 15 days.
bool NoticeScheduler::feedbackDialog()
{
    noticeLog(QStringLiteral("feedbackDialog"));
    QSettings settings;
    if (settings.contains(QStringLiteral("ReviewNoShow")))
        return false;
    noticeLog(QStringLiteral("feedbackDialog 1"));
    if (!settings.contains(QStringLiteral("LastReviewDate"))) {
        settings.setValue(QStringLiteral("LastReviewDate"), NoticeClock::now());
        return false;
    }
    noticeLog(QStringLiteral("feedbackDialog 2"));
    const QDateTime last = settings.value(QStringLiteral("LastReviewDate")).toDateTime();
    const qint64 days = last.isValid() ? daysSince(last) : 0;
    if (settings.contains(QStringLiteral("ReviewShow5Days"))) {
        if (days < 15)
            return false;
    } else {
        noticeLog(QStringLiteral("feedbackDialog 3"));
        if (days <= 4)
            return false;
        noticeLog(QStringLiteral("feedbackDialog 4"));
        settings.setValue(QStringLiteral("ReviewShow5Days"), true);
    }
    noticeLog(QStringLiteral("feedbackDialog show"));
    {
        FeedbackDialog dialog(m_mainWindow);
        dialog.exec();
    }
    // Renewed after the dialog closes, so the next wait counts from this prompt and not from the
    // date stored first.
    QSettings().setValue(QStringLiteral("LastReviewDate"), NoticeClock::now());
    return true;
}

// Uses a notice of its own instead of m_updateNotice, so the limits in startCheckUpdates2 do not
// apply. start() has to precede exec(), which blocks until the notice closes.
void NoticeScheduler::checkUpdates(QWidget *parent)
{
    noticeLog(QStringLiteral("CheckUpdate2"));
    UpdateWidget2 notice(parent ? parent->geometry() : QRect(), parent);
    notice.start();
    notice.exec();
}

bool NoticeScheduler::showAbout(QWidget *parent)
{
    noticeLog(QStringLiteral("showAbout"));
    AboutDialog dialog(parent);
    return dialog.exec() != 0;
}

int NoticeScheduler::showPrintDialog(const QImage &image)
{
    static const char *const color = "\033[38;5;213m";
    qDebug().noquote() << color << "showPrintDialog";
    // A double click on Print must not start the program twice.
    if (m_printClock.elapsed() <= 499)
        return 0;

    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::AppDataLocation);
    const QString folder = locations.isEmpty() ? QString() : locations.first();
    const QString path = folder + QStringLiteral("/temp.jpg");
    // The program is ours and lies beside the editor: no search path is asked.
    if (printProgram.isEmpty() || !QFileInfo(printProgram).isFile()) {
        qDebug().noquote() << "\033[38;5;208m" << "print program not found:" << printProgram;
        return 0;
    }
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        qDebug().noquote() << "\033[38;5;208m" << "can't save print image:" << path;
        return 0;
    }
    // A link at the name is replaced, never written through.
    WholeFile file(path, folder);
    // Stops at the first step that fails, so commit() is reached only after the whole image was
    // written.
    if (!file.open() || !file.writeImage(image, "jpg", 100) || !file.commit()) {
        qDebug().noquote() << "\033[38;5;208m" << "can't save print image:" << path << file.error();
        return 0;
    }
    const QStringList arguments{path, QStringLiteral("KelvorPrintDel")};
    qDebug().noquote() << color << "showPrintDialog" << arguments;
    // Restarted just before the launch and not earlier, so an attempt refused for a missing
    // program or a failed save can be repeated at once.
    m_printClock.restart();
    return startAndReap(printProgram, arguments) ? 1 : 0;
}
