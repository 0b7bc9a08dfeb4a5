/*
 * Checks helper code for fitting and scaling pictures, ordering names, listing folders, loading
 * pictures, writing the day's log, saving ini files and keeping an application's data folder. Qt
 * Test runs the private slots, and a slot whose name ends in _data fills the table from which its
 * partner fetches one row per run. Many inputs are built in temporary folders, while the log and
 * data-folder tests work in the generic data location and stored settings. The log tests therefore
 * remove their switch and initialise the logs again as their last step.
 */
#include "smalldisk.h"
#include "testsupport.h"

#include "photofixtures.h"
#include "../io/hostilefiles.h"

#include "appdatamanager.h"
#include "filesutils.h"
#include "imageutils.h"
#include "inifile.h"
#include "logs.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstring>
#include <sys/resource.h>

// The class has no fields, so each slot builds its own inputs. What can carry over from one slot
// to the next lies outside it: stored settings, files under the generic data location and the
// process's peak memory, which loadHostilePicture measures.
class TestSupportUnits : public QObject
{
    Q_OBJECT
private slots:
    // In the rows h is 0 for left, 1 for right and 2 for centred, and v is 0 for top, 1 for bottom
    // and 2 for centred. The size is scaled by the smaller of the two ratios, and the alignment
    // shares out the space left over.
    void fitSizeInRect_data()
    {
        QTest::addColumn<QRect>("rect"); // left, top, right, bottom as x, y, width, height
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("v");
        QTest::addColumn<QRect>("expected");
        // 100 x 50 in 200 x 200 gives ratios 2 and 4, so the picture becomes 200 x 100. The 100
        // rows left over are split evenly, which puts the top at 50 and the bottom at 150.
        QTest::newRow("wide centred") << QRect(0, 0, 200, 200) << QSize(100, 50) << 2 << 2 << QRect(0, 50, 200, 150);
        QTest::newRow("wide left top") << QRect(0, 0, 200, 200) << QSize(100, 50) << 0 << 0 << QRect(0, 0, 200, 100);
        QTest::newRow("wide bottom") << QRect(0, 0, 200, 200) << QSize(100, 50) << 2 << 1 << QRect(0, 100, 200, 200);
        // The rectangle is 200 wide and 100 high, so 50 x 100 keeps its size. Half of the 150
        // spare columns is 75, added to the left edge at 10: 85 to 135.
        QTest::newRow("tall centred") << QRect(10, 10, 210, 110) << QSize(50, 100) << 2 << 2 << QRect(85, 10, 135, 110);
        QTest::newRow("tall right") << QRect(10, 10, 210, 110) << QSize(50, 100) << 1 << 2 << QRect(160, 10, 210, 110);
        QTest::newRow("empty size keeps rect") << QRect(1, 2, 3, 4) << QSize(0, 5) << 0 << 0 << QRect(1, 2, 3, 4);
        QTest::newRow("empty rect") << QRect(0, 0, 0, 0) << QSize(3, 2) << 2 << 2 << QRect(0, 0, 0, 0);
    }
    void fitSizeInRect()
    {
        QFETCH(QRect, rect);
        QFETCH(QSize, size);
        QFETCH(int, h);
        QFETCH(int, v);
        QFETCH(QRect, expected);
        // QRect only carries four numbers here: its width and height hold the right and bottom
        // edges. Calling right() or bottom() on these values would give something else.
        const TRect r = FitSizeInRect(TRect{rect.x(), rect.y(), rect.width(), rect.height()},
                                      size.width(), size.height(), h, v);
        QCOMPARE(QRect(r.Left, r.Top, r.Right, r.Bottom), expected);
    }

    void resize_data()
    {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("landscape") << QSize(4000, 3000) << QSize(800, 600) << true << QSize(800, 600);
        // The width ratio 800/3000 is smaller than 600/2000, so it decides: 2000 * 800/3000 is
        // 533.3, and the height comes out as 533.
        QTest::newRow("3:2") << QSize(3000, 2000) << QSize(800, 600) << true << QSize(800, 533);
        QTest::newRow("portrait") << QSize(3000, 4000) << QSize(600, 800) << true << QSize(600, 800);
        // The box is a target and not just an upper limit: the ratios are 1.2 and 1.6, and the
        // smaller one enlarges 500 to 600.
        QTest::newRow("small square is enlarged") << QSize(500, 500) << QSize(600, 800) << true << QSize(600, 600);
        QTest::newRow("stretch") << QSize(30, 20) << QSize(10, 50) << false << QSize(10, 50);
    }
    void resize()
    {
        QFETCH(QSize, from);
        QFETCH(QSize, box);
        QFETCH(bool, keep);
        QFETCH(QSize, expected);
        QImage img(from, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::red);
        QVERIFY(ResizeBitmap32(&img, box.width(), box.height(), keep));
        QCOMPARE(img.size(), expected);
        // An evenly red picture must stay opaque red after scaling, so a swapped channel or a lost
        // alpha value shows at the centre pixel.
        QCOMPARE(img.pixel(expected.width() / 2, expected.height() / 2), QColor(Qt::red).rgb());
    }
    // A null image and a null pointer both have to come back as false, without a crash.
    void resizeRefusesNothing()
    {
        QImage none;
        QVERIFY(!ResizeBitmap32(&none, 800, 600, true));
        QVERIFY(!ResizeBitmap32(nullptr, 800, 600, true));
    }

    void naturalOrder_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected");
        QTest::newRow("numbers") << "img2" << "img10" << -1;
        QTest::newRow("numbers reversed") << "img10" << "img2" << 1;
        // A result of 0 means equal for sorting, not identical text: the underscore counts as a
        // blank, and case is ignored.
        QTest::newRow("underscore and case") << "Photo_1" << "photo 1" << 0;
        QTest::newRow("prefix first") << "a" << "a1" << -1;
        QTest::newRow("leading blank") << " x" << "x" << 0;
        QTest::newRow("empty first") << "" << "a" << -1;
        QTest::newRow("empty last") << "a" << "" << 1;
        QTest::newRow("letters") << "b" << "A" << 1;
        // Twenty nines are more than a 64-bit integer can hold. The expected -1 puts this name
        // before p1, so a number of that length is not ordered by its true size.
        QTest::newRow("huge numbers") << "p99999999999999999999" << "p1" << -1;
        // 01 and 1 are equal in value, and both sides then move on by one character, the shorter
        // run. That leaves "1b" against "a", and the digit sorts first. Skipping each run whole
        // would compare "b" with "a" and give 1.
        QTest::newRow("equal numbers move on by the shorter run") << "v01b" << "v1a" << -1;
    }
    void naturalOrder()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        QCOMPARE(NaturalCompareText(a, b), expected);
    }

    // The same lists are passed to several calls, and the exact results show that earlier contents
    // are replaced rather than added to.
    void listsFolderByKind()
    {
        QTemporaryDir dir;
        for (const char *name : {"img10.jpg", "img2.JPG", "clip.mp4", "notes.txt", "Fonts.otf"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QDir(dir.path()).mkdir(QStringLiteral("sub10"));
        QDir(dir.path()).mkdir(QStringLiteral("sub9"));
        QStringList folders, files;
        // With the fourth argument set only the pictures come back, whatever the case of their
        // suffix, and the two sub-folders are left out. Natural order puts img2 before img10,
        // where plain text order would not.
        QVERIFY(ListFolder(dir.path(), &folders, &files, true, false, -1));
        QCOMPARE(files, QStringList({"img2.JPG", "img10.jpg"}));
        QVERIFY(folders.isEmpty());
        // The last argument limits the number of files: two of the five are returned, while -1 in
        // the other calls sets no limit.
        QVERIFY(ListFolder(dir.path(), &folders, &files, false, false, 2));
        QCOMPARE(folders, QStringList({"sub9", "sub10"}));
        QCOMPARE(files.size(), 2);
        // A caller that does not want the folders may pass a null list for them. The fifth
        // argument selects the video file.
        QVERIFY(ListFolder(dir.path(), nullptr, &files, false, true, -1));
        QCOMPARE(files, QStringList({"clip.mp4"}));
        QVERIFY(!ListFolder(dir.filePath(QStringLiteral("missing")), &folders, &files, false, false, -1));
    }

    void makePath()
    {
        QTemporaryDir dir;
        QVERIFY(!MakePath(QString()));
        // Three missing levels are created in one call, and the trailing slash does no harm.
        QVERIFY(MakePath(dir.filePath(QStringLiteral("a/b/c/"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("a/b/c"))).isDir());
        QFile blocker(dir.filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        // A plain file stands where a folder is needed, so the path cannot be made and the result
        // has to be false.
        QVERIFY(!MakePath(dir.filePath(QStringLiteral("file/sub"))));
    }

    // Two columns also steer the set-up: an empty name means that no file is written, and
    // orientation 0 means that plain text is written instead of a JPEG.
    void loadPicture_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("plain") << "p.jpg" << 1 << QSize(40, 30) << QString();
        // Exif orientation 6 asks for a quarter turn, so the stored 40 x 30 picture loads as 30 x
        // 40.
        QTest::newRow("rotated by exif") << "r.jpg" << 6 << QSize(30, 40) << QString();
        QTest::newRow("mask read as jpeg") << "m.mask" << 1 << QSize(40, 30) << QString();
        // A missing file leaves the caller's 7 x 7 bitmap as it was, whereas an unreadable one in
        // the next row empties it.
        QTest::newRow("missing") << "" << 1 << QSize(7, 7) << "File not found";
        QTest::newRow("not a picture") << "bad.png" << 0 << QSize(0, 0) << "Invalid image format";
    }
    void loadPicture()
    {
        QFETCH(QString, name);
        QFETCH(int, orientation);
        QFETCH(QSize, expected);
        QFETCH(QString, error);
        QTemporaryDir dir;
        QString path = dir.filePath(name.isEmpty() ? QStringLiteral("missing.jpg") : name);
        if (orientation > 0 && !name.isEmpty())
            QVERIFY(PhotoFixtures::writeJpeg(path, TestSupport::gradientImage(40, 30), orientation));
        if (orientation == 0) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture at all");
        }
        QImage bmp(7, 7, QImage::Format_ARGB32_Premultiplied);
        // Starting from a non-empty text proves that a successful load clears the error and does
        // not merely leave it alone.
        QString err = QStringLiteral("stale");
        LoadPictureToBitmap32(&bmp, path, -1, -1, err);
        QCOMPARE(err, error);
        QCOMPARE(bmp.size(), expected);
        if (error.isEmpty())
            QCOMPARE(bmp.format(), QImage::Format_ARGB32_Premultiplied);
        LoadPictureToBitmap32(nullptr, path, -1, -1, err);
        QCOMPARE(err, QStringLiteral("Bitmap32 for LoadPictureToBitmap32 is nil"));
    }
    void loadPictureReducedScale()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.jpg"));
        QVERIFY(PhotoFixtures::writeJpeg(path, TestSupport::gradientImage(800, 600)));
        QImage bmp;
        QString err;
        LoadPictureToBitmap32(&bmp, path, 150, 100, err);
        QVERIFY(err.isEmpty());
        // At 1/8 scale the picture would be 100 x 75, below the 150 x 100 asked for, so 1/4 is the
        // smallest of these steps that suffices.
        QCOMPARE(bmp.size(), QSize(200, 150)); // 1/4 scale, never below what was asked
    }

    // Small files declaring huge pictures: the print program reads them through the editor's
    // guarded reader, so each is refused from its header or decoded straight to the reduced size
    // (at most 5120 x 5120 worth of pixels), never decoded whole.
    void loadHostilePicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("declared"); // empty: refused
        QTest::newRow("jpeg frame 60000 x 60000") << HostileFiles::jpegClaiming(60000, 60000) << QSize();
        QTest::newRow("gif screen 16000 x 16000") << HostileFiles::gifScreen(16000, 16000) << QSize(16000, 16000);
        QTest::newRow("png bomb 12000 x 9000") << HostileFiles::pngBomb(12000, 9000, 90) << QSize(12000, 9000);
        QTest::newRow("tiff shared strips 12000 x 12000") << HostileFiles::sharedStripTiff(12000, 12000, 500)
                                                         << QSize(12000, 12000);
    }
    void loadHostilePicture()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, declared);
        // An empty fixture would also be refused as an invalid image, and the refusal row would
        // then pass without testing anything.
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir dir;
        // The name has no suffix, so the format has to be recognised from the contents.
        const QString path = dir.filePath(QStringLiteral("hostile"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The inner block ends here, which closes the file and flushes its bytes before the
            // loader opens it by name.
            QCOMPARE(f.write(bytes), qint64(bytes.size()));
        }
        QImage bmp(7, 7, QImage::Format_ARGB32_Premultiplied);
        QString err;
        LoadPictureToBitmap32(&bmp, path, -1, -1, err);
        if (declared.isEmpty()) {
            QCOMPARE(err, QStringLiteral("Invalid image format"));
            QVERIFY(bmp.isNull());
        } else {
            QVERIFY2(err.isEmpty(), qPrintable(err));
            QCOMPARE(bmp.format(), QImage::Format_ARGB32_Premultiplied);
            // Widening to 64 bits comes before the multiplication, since an unreduced size such as
            // 60000 x 60000 is 3.6 billion pixels and does not fit in an int.
            QVERIFY(qint64(bmp.width()) * bmp.height() <= qint64(5120) * 5120);
            // The lower bound catches a reader that meets the limit by shrinking far too much:
            // 12000 x 9000 cut to about 26 million pixels is still near 5900 x 4430.
            QVERIFY(bmp.width() >= 4000 && bmp.height() >= 3000);
            // The proportions are kept.
            QVERIFY(qAbs(double(bmp.width()) / bmp.height() - double(declared.width()) / declared.height()) < 0.01);
        }
        // A whole decode of any of them takes gigabytes.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // On Linux ru_maxrss is in kilobytes, so this is a limit of 1000 MB. It is the highest
        // value since the process started and never falls, so memory used by earlier tests counts
        // too.
        QVERIFY2(usage.ru_maxrss / 1024 < 1000, qPrintable(QString::number(usage.ru_maxrss / 1024)));
    }

    void logOnlyWhenSwitchedOn()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Kelvor Software/Vardeno");
        // Removing the folder first gives the later check its meaning: if it exists afterwards,
        // the switched-off log created it.
        QDir(folder).removeRecursively();
        {
            QSettings s(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno"));
            s.remove(QStringLiteral("WriteLogDll"));
        }
        // The settings object has gone out of scope by now and so has written its change.
        // InitializeLogs has to follow each change of the key for the switch to take effect.
        InitializeLogs();
        WriteLog(QStringLiteral("nothing"));
        QVERIFY(!IsLogEnabled());
        QVERIFY(!QFileInfo::exists(folder));

        {
            QSettings s(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno"));
            s.setValue(QStringLiteral("WriteLogDll"), QString());
        }
        InitializeLogs();
        WriteLog(QStringLiteral("DrawPages - 1"));
        const QDate today = QDate::currentDate();
        // Day and month are written without leading zeros, as in 5.3.2024, so the name has to be
        // put together from plain numbers.
        const QString file = folder + QStringLiteral("/_log_") + QString::number(today.day()) + QLatin1Char('.')
            + QString::number(today.month()) + QLatin1Char('.') + QString::number(today.year())
            + QStringLiteral(".txt");
        QCOMPARE(LogFileName(), file);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QVERIFY(lines.size() >= 2);
        // Only the end of each line is compared, because the text before "_:" is not fixed here.
        // It also shows that no carriage return stands before the line break.
        QVERIFY(lines[0].endsWith("_:Initialization Logs"));
        QVERIFY(lines[1].endsWith("_:DrawPages - 1"));
        QCOMPARE(FormatLogDate(QDate(2024, 3, 5)), QStringLiteral("5.3.2024"));

        QSettings(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno")).remove(QStringLiteral("WriteLogDll"));
        InitializeLogs();
    }

    // The day's log linked to a file elsewhere: the lines go to a file of the program's own.
    void logDoesNotAppendThroughALink()
    {
        {
            QSettings s(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno"));
            s.setValue(QStringLiteral("WriteLogDll"), QString());
        }
        // Switching the log on first also creates the folder in which the link is placed below.
        InitializeLogs();
        QTemporaryDir elsewhere;
        const QString users = elsewhere.filePath(QStringLiteral("notes.txt"));
        {
            QFile f(users);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("the user's notes\n");
        }
        // QFile::link does not replace an existing file, so the real log has to go first.
        QFile::remove(LogFileName());
        QVERIFY(QFile::link(users, LogFileName()));
        WriteLog(QStringLiteral("DrawPages - 1"));
        QFile f(users);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("the user's notes\n"));
        // The link itself must have been replaced by a regular file. Unchanged notes alone would
        // also fit a log that wrote nothing.
        QVERIFY(!QFileInfo(LogFileName()).isSymLink());
        QFile log(LogFileName());
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().contains("_:DrawPages - 1"));

        QSettings(QStringLiteral("Kelvor Software"), QStringLiteral("Vardeno")).remove(QStringLiteral("WriteLogDll"));
        InitializeLogs();
    }

    // A small ini file on a full disk: the old file stays and the reason comes back.
    void iniFileOnFullDisk()
    {
        TestSupport::SmallDisk disk(128);
        const QString path = disk.filePath(QStringLiteral("PrintFormats.ini"));
        IniDocument ini;
        ini.setValue(QStringLiteral("A4"), QStringLiteral("Width"), QStringLiteral("210"));
        // The first save has room and provides the old contents that the failed save must leave in
        // place.
        QVERIFY(ini.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray old = file.readAll();
        file.close();

        // Forty more sections make the new text clearly longer than the saved one.
        for (int i = 0; i < 40; ++i)
            ini.setValue(QStringLiteral("Format %1").arg(i), QStringLiteral("Width"), QString::number(i));
        QVERIFY(disk.begin());
        QString error;
        const bool saved = ini.save(path, &error);
        // The full-disk state ends before the checks, because a failing QVERIFY returns from the
        // slot at once.
        disk.end();
        QVERIFY(!saved);
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(disk.cause))), qPrintable(error));
        // Opening again by name reads whatever file now stands at the path; a handle kept open
        // from before could still show a replaced one.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }

    void appDataManager()
    {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        {
            // A name made only of blanks is treated as missing. The fallback is compared letter
            // for letter because it also names the folder.
            TAppDataManager blank(QStringLiteral("  "));
            QCOMPARE(blank.AppName, QStringLiteral("Unkown"));
            QCOMPARE(blank.ApplicationDataPath(), base + QStringLiteral("/Kelvor Software/Unkown/"));
        }
        QString victim;
        {
            TAppDataManager m(QStringLiteral("Tessaro"));
            QCOMPARE(m.AppDirectory, base + QStringLiteral("/Kelvor Software/Tessaro/"));
            QVERIFY(QFileInfo(m.AppDirectory).isDir());
            // AddFile returns the full path under the application's folder; the test then creates
            // the file itself.
            victim = m.AddFile(QStringLiteral("cache/"), QStringLiteral("x.txt"), true);
            QCOMPARE(victim, m.AppDirectory + QStringLiteral("cache/x.txt"));
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(m.DeleteAppFile(victim));
            // The second call fails because the file is already gone, and the list still holds the
            // path only once.
            QVERIFY(!m.DeleteAppFile(victim));
            QCOMPARE(m.DeletingFiles, QStringList{victim});
        }
        // The deletion list survives and keeps a deleted file from coming back.
        TAppDataManager again(QStringLiteral("Tessaro"));
        QCOMPARE(again.DeletingFiles, QStringList{victim});
        // The deletion list is matched without regard to case. It is consulted only when the last
        // argument is true; with false the same name gets a path again.
        QVERIFY(again.AddFile(QStringLiteral("cache/"), QStringLiteral("X.TXT"), true).isEmpty());
        QVERIFY(!again.AddFile(QStringLiteral("cache/"), QStringLiteral("X.TXT"), false).isEmpty());

        QTemporaryDir src;
        // Opening a file for writing does not create its folder, so sub has to exist before z.txt
        // is written.
        QDir(src.path()).mkpath(QStringLiteral("sub"));
        for (const char *n : {"x.txt", "y.txt", "sub/z.txt"}) {
            QFile f(src.filePath(QString::fromLatin1(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("data");
        }
        const int steps = again.GetCountElements(QStringLiteral("cache/"), src.path() + QLatin1Char('/'), true);
        QCOMPARE(steps, 4); // this folder, y.txt, the sub-folder and z.txt
        int progress = 0;
        again.AddPath(QStringLiteral("cache/"), src.path() + QLatin1Char('/'), true, [&progress] { ++progress; });
        // The source does contain x.txt, so its absence here shows that AddPath honours the
        // deletion list as AddFile does.
        QVERIFY(!QFileInfo::exists(victim));
        QVERIFY(QFileInfo::exists(again.AppDirectory + QStringLiteral("cache/y.txt")));
        QVERIFY(QFileInfo::exists(again.AppDirectory + QStringLiteral("cache/sub/z.txt")));
        // The callback runs five times, once more than the four steps counted above, so the count
        // is not the exact number of calls.
        QCOMPARE(progress, 5);
        QVERIFY(again.DeleteAppPath(again.AppDirectory + QStringLiteral("cache"), true, true, true));
        QVERIFY(!QFileInfo::exists(again.AppDirectory + QStringLiteral("cache")));
    }
};

TESSARO_TEST_MAIN(TestSupportUnits)
#include "tst_supportunits.moc"
