/*
 * Checks which string lists the tracker hands to its sink, and that without a sink nothing else
 * shows up. UsageTracker::instance() is shared by all the tests, so a flag set in one would carry
 * over into the next. init() therefore resets the flags and installs a sink that records into
 * reports before each test. A test then sets flags or sends events and compares the recorded
 * lists, while the last one removes the sink and looks for messages, files and settings instead.
 */
#include "testsupport.h"

#include "app/usagetracker.h"

#include <QDirIterator>
#include <QSettings>

namespace {
QStringList filesUnder(const QString &dir)
{
    QStringList files;
    // Without QDir::Hidden, files in dot folders such as .config would be skipped.
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order, so two listings can only be compared once sorted.
    files.sort();
    return files;
}
} // namespace

class TestUsageTracker : public QObject {
    Q_OBJECT
private:
    // One entry per sink call, in order of arrival.
    QList<QStringList> reports;

private slots:
    void init()
    {
        reports.clear();
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
        UsageTracker::instance()->resetAutoCorrection();
    }
    // The sink lambda captures this, so it must not outlast the test object.
    void cleanup() { UsageTracker::setSink(nullptr); }

    void autoUnusedComposesNothing()
    {
        // The used flag is still false from the reset in init(), and the other flags alone must
        // not produce a report.
        UsageTracker *tracker = UsageTracker::instance();
        tracker->setAutoStrengthChanged(true);
        tracker->setAutoSettingsOpened(true);
        tracker->reportAutoCorrection();
        QVERIFY(reports.isEmpty());
    }

    void autoSummary_data()
    {
        QTest::addColumn<bool>("strength");
        QTest::addColumn<bool>("settings");
        QTest::addColumn<bool>("applied");
        QTest::addColumn<QStringList>("expected");
        // Fills the last five of nine fields, the length eventsKeepTheirOrder() also expects of an
        // event.
        const QString e;
        QTest::newRow("nothing else") << false << false << false
            << QStringList{"Auto", "Correction_No", "Settings_No", "Result_Cancel", e, e, e, e, e};
        QTest::newRow("everything") << true << true << true
            << QStringList{"Auto", "Correction_Yes", "Settings_Yes", "Result_Apply", e, e, e, e, e};
        // Strength and settings differ here, so swapping them would give Correction_No and
        // Settings_Yes and fail.
        QTest::newRow("strength and kept") << true << false << true
            << QStringList{"Auto", "Correction_Yes", "Settings_No", "Result_Apply", e, e, e, e, e};
    }
    void autoSummary()
    {
        QFETCH(bool, strength);
        QFETCH(bool, settings);
        QFETCH(bool, applied);
        QFETCH(QStringList, expected);
        UsageTracker *tracker = UsageTracker::instance();
        tracker->setAutoUsed(true);
        tracker->setAutoStrengthChanged(strength);
        tracker->setAutoSettingsOpened(settings);
        tracker->setAutoResultApplied(applied);
        tracker->reportAutoCorrection();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first(), expected);
        // Reporting leaves the flags: exit reports the same photo again.
        QVERIFY(tracker->isAutoUsed());
        tracker->reportAutoCorrection();
        QCOMPARE(reports.size(), 2);
    }

    void resetClearsTheFlags()
    {
        UsageTracker *tracker = UsageTracker::instance();
        // Every flag is raised first, so that one missed by the reset shows.
        tracker->setAutoUsed(true);
        tracker->setAutoStrengthChanged(true);
        tracker->setAutoSettingsOpened(true);
        tracker->setAutoResultApplied(true);
        tracker->resetAutoCorrection();
        QVERIFY(!tracker->isAutoUsed());
        QVERIFY(!tracker->isAutoStrengthChanged());
        QVERIFY(!tracker->isAutoSettingsOpened());
        QVERIFY(!tracker->isAutoResultApplied());
        tracker->reportAutoCorrection();
        QVERIFY(reports.isEmpty());
    }

    void eventsKeepTheirOrder()
    {
        UsageTracker::instance()->reportEvent("Search", "Found", " text ");
        UsageTracker::instance()->reportAction("ZoomIn");
        QCOMPARE(reports.size(), 2);
        // Three arguments arrive padded to nine fields, whereas the action below arrives as just
        // two.
        QCOMPARE(reports.at(0).size(), 9);
        QCOMPARE(reports.at(0).mid(0, 3), (QStringList{"Search", "Found", " text "}));
        QCOMPARE(reports.at(1), (QStringList{"ZoomIn", QString()}));
    }

    void withoutSinkNothingLeavesTheProcess()
    {
        UsageTracker::setSink(nullptr);
        // Taken before any tracker call, as the baseline for the comparison at the end.
        const QStringList before = filesUnder(TestSupport::homeDir());
        TestSupport::MessageCatcher catcher;
        UsageTracker *tracker = UsageTracker::instance();
        tracker->setAutoUsed(true);
        tracker->reportAutoCorrection();
        tracker->reportEvent("First_Launch_Mode", "cpu", "correct");
        tracker->reportAction("Basic_Exposure", "12");
        tracker->sendPending();
        tracker->close();
        tracker->resetAutoCorrection();
        QVERIFY2(catcher.messages().isEmpty(), qPrintable(catcher.messages().join('\n')));
        QCOMPARE(filesUnder(TestSupport::homeDir()), before);
        QVERIFY(QSettings().allKeys().isEmpty());
    }
};

TESSARO_TEST_MAIN(TestUsageTracker)
#include "tst_usagetracker.moc"
