/*
 * Checks the desktop-facing services of the engine: language and campaign tags, fonts and
 * translations, the open-with entry, the clipboard with its picture cache, and showing a file in
 * the file manager. A private D-Bus session bus and a recording URL handler are set up before the
 * first test, so that calls meant for the desktop land in objects the tests can read. Tests drive
 * the real engine singleton and then look at what it left behind: files in the cache folder, log
 * messages, clipboard contents or recorded URLs. The language, the working folder, the main window
 * links and the open documents are shared by the whole process, so a test that changes them has to
 * put them back. The fonts test also counts on no application font having been added before it.
 */
#include "testsupport.h"
#include "toolrig.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QMimeData>
#include <QResource>
#include <QSignalSpy>

#include "shell/enginelinks.h"
#include "../io/iofixtures.h"
#include "app/buildinfo.h"
#include "app/globals.h"
#include "bakefixture.h"
#include "engine/appservices.h"
#include "engine/engine.h"
#include "engine/mainwindowlinks.h"
#include "enginefixture.h"
#include "panels/clipartwidget.h"
#include "qttoolfixture.h"

namespace {

Engine *engine() { return Engine::instance(); }

// Stands in for the desktop's file manager on the test's private session bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Both lists only grow, so a comparison with a whole list also shows that no extra call came
    // in.
    QStringList items;
    QStringList folders;
public slots:
    // The parameter types make up the D-Bus signature, a string array and a string. A call with
    // other arguments would not find the slot, so the unused second parameter has to stay.
    void ShowItems(const QStringList &uris, const QString &) { items += uris; }
    void ShowFolders(const QStringList &uris, const QString &) { folders += uris; }
};

// Records what reaches the desktop's URL handler.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Found by its name through the meta-object system, as registered in initTestCase(): it must
    // stay a slot called "open" that takes one QUrl.
    void open(const QUrl &url) { urls.append(url); }
};

// Changes the working folder for one test.
class WorkingFolder {
public:
    // The old folder is read in the initialiser list, before the body changes it.
    explicit WorkingFolder(const QString &path) : m_previous(QDir::currentPath()) { QDir::setCurrent(path); }
    // Restoring in the destructor also covers a failed QVERIFY or QCOMPARE, which returns from the
    // test function early.
    ~WorkingFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

// An unreadable file gives the same empty array as an empty file, so callers compare with text
// that is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A sparse file of the given size, modified `age` seconds ago.
bool sparseFile(const QString &path, qint64 size, int age)
{
    QFile file(path);
    // Growing a new file with resize() writes no data, so where the file system supports holes
    // even the 600 MiB case takes up hardly any disk space.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return false;
    // setFileTime() needs the file open, so the time is set before the destructor closes it. The
    // age is subtracted: 100 gives a time 100 seconds in the past.
    return file.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                            QFileDevice::FileModificationTime);
}

} // namespace

class TestServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the daemon is gone before the folder with
    // its socket and configuration is removed.
    QProcess m_bus;
    // Kept so that showInExplorerOverDBus() can join the same bus over a second connection.
    QString m_busAddress;
    UrlRecorder m_urls;

    // Ends in a slash, so file names are appended directly. Where the folder itself is handled as
    // a link, QDir::cleanPath() takes the slash off.
    QString cacheFolder() const { return engine()->appDataPath() + QStringLiteral("cache/"); }

    QStringList cachedFiles() const
    {
        // Lists plain files sorted by name, leaving out subfolders; a missing folder gives an
        // empty list. Expected lists must therefore be in name order too.
        return QDir(cacheFolder()).entryList(QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A private session bus, so no test reaches the desktop's own.
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile conf(config);
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // The socket is placed in the test's temporary folder, which replaces %1. The policy lets
        // a client own whatever name it asks for, which the fake file manager needs to register
        // its service.
        conf.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(m_dir.path())
                       .toUtf8());
        // Closing flushes the buffered text to disk; the daemon started next reads the file by its
        // path.
        conf.close();
        // With --nofork the daemon stays the direct child, so terminate() in cleanupTestCase()
        // reaches it. --print-address=1 sends the address to standard output, where the lines
        // below read it.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY(m_bus.waitForStarted());
        // A started process has not necessarily printed anything yet, so a complete line is waited
        // for before readLine().
        QTRY_VERIFY(m_bus.canReadLine());
        m_busAddress = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_busAddress.isEmpty());
        // Qt looks at this variable when it first opens the session bus and then keeps that
        // connection, so it must be set before a test asks for the bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_busAddress.toUtf8());
        // From here on QDesktopServices hands file URLs to m_urls instead of starting a program.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    }

    void cleanupTestCase()
    {
        // The handler points at a member of this object and must be gone before the object is.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // A named connection outlives the local QDBusConnection that opened it in
        // showInExplorerOverDBus(), so it is closed by name, while the bus still runs.
        QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    void init()
    {
        resetMainWindowLinks();
        m_urls.urls.clear();
    }

    void cleanup()
    {
        // Tests install lambdas that capture their local variables by reference. These are dropped
        // here, before closing the documents, since those variables no longer exist once the test
        // function has returned.
        resetMainWindowLinks();
        EngineFixture::closeAllDocuments();
    }

    // --- Language and localised pictures ---

    void language()
    {
        // The build's language (the one the print program is built with), English by default.
        QCOMPARE(uiLanguage(), BuildInfo::uiLanguage());
        setUiLanguage(QStringLiteral("ru"));
        QCOMPARE(localeResourcePath(), QStringLiteral("://resources/locale/ru/"));

        // A language whose folder the bundle lacks gets the base folder until one is registered.
        setUiLanguage(QStringLiteral("xx"));
        QCOMPARE(localeResourcePath(), QStringLiteral("://resources/locale/"));
        const QString root = m_dir.filePath(QStringLiteral("bundle"));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/resources/locale/xx")));
        QVERIFY(TestSupport::solidImage(2, 2, Qt::red).save(root + QStringLiteral("/resources/locale/xx/1.png")));
        const QString rcc = m_dir.filePath(QStringLiteral("locale.rcc"));
        // The file's path relative to the root becomes its resource path, so the picture lands in
        // the folder that localeResourcePath() looks for.
        QVERIFY(QtToolFixture::makeRcc(rcc, root, {QStringLiteral("resources/locale/xx/1.png")}));
        QVERIFY(QResource::registerResource(rcc));
        // No new setUiLanguage() call is needed: the folder is looked up on each request, which
        // the return to the base folder after unregistering shows as well.
        QCOMPARE(localeResourcePath(), QStringLiteral("://resources/locale/xx/"));
        QVERIFY(!QImage(localeResourcePath() + QStringLiteral("1.png")).isNull());
        QVERIFY(QResource::unregisterResource(rcc));
        QCOMPARE(localeResourcePath(), QStringLiteral("://resources/locale/"));
        // The language is global to the process, so later tests would otherwise run with "xx".
        setUiLanguage(BuildInfo::uiLanguage());
    }

    void campaignTag()
    {
        // With no document open the tag keeps its key but has no value.
        QCOMPARE(engine()->utmCampaign(), QStringLiteral("&utm_campaign="));

        const QString dng = m_dir.filePath(QStringLiteral("raw.dng"));
        QVERIFY(IoFixtures::writeDng(dng, 1, false));
        QCOMPARE(engine()->open(dng), Engine::OpenSuccess);
        QCOMPARE(engine()->utmCampaign(), QStringLiteral("&utm_campaign=raw"));

        const QString jpg = m_dir.filePath(QStringLiteral("a.jpg"));
        QVERIFY(TestSupport::gradientImage(16, 12).save(jpg));
        QCOMPARE(engine()->open(jpg), Engine::OpenSuccess);
        // The first document is still open here, so the tag follows the picture opened last.
        QCOMPARE(engine()->utmCampaign(), QStringLiteral("&utm_campaign=jpg"));
        QCoreApplication::processEvents(); // the metadata notice
    }

    // --- Fonts and translations ---

    void fonts()
    {
        // loadFonts() looks for "Fonts" relative to the working folder, hence a folder of its own
        // that the test enters only for the call.
        const QString folder = m_dir.filePath(QStringLiteral("fontsrun"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/Fonts")));
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                            folder + QStringLiteral("/Fonts/DejaVuSans.ttf")));
        QFile text(folder + QStringLiteral("/Fonts/readme.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a font\n");
        text.close();
        // Application fonts are numbered from 0 in the order they were added.
        QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());

        TestSupport::MessageCatcher messages;
        {
            const WorkingFolder here(folder);
            engine()->loadFonts();
        }
        QCOMPARE(QFontDatabase::applicationFontFamilies(0), QStringList({"DejaVu Sans"}));
        // The text file next to the font was given no number.
        QVERIFY(QFontDatabase::applicationFontFamilies(1).isEmpty());
        bool logged = false;
        for (const QString &message : messages.messages()) {
            // The pattern covers the whole message, terminal colour code included, and leaves only
            // the number of milliseconds open.
            static const QRegularExpression line(QStringLiteral("^\033\\[38;5;11m loadFonts: \\d+ ms$"));
            logged = logged || line.match(message).hasMatch();
        }
        QVERIFY2(logged, qPrintable(messages.messages().join('|')));
    }

    void translations()
    {
        const QString folder = m_dir.filePath(QStringLiteral("langrun"));
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/lang")));
        // A catalogue with a single entry is enough: a changed button text shows whether the
        // translator is installed.
        QVERIFY(QtToolFixture::makeQm(folder + QStringLiteral("/lang/qtbase_ru.qm"), QStringLiteral("QDialogButtonBox"),
                                      {{QStringLiteral("&OK"), QStringLiteral("&Ладно")}}));
        const WorkingFolder here(folder);
        setUiLanguage(QStringLiteral("ru"));

        // The toolkit's catalogue alone is not installed.
        engine()->loadTranslators();
        QCOMPARE(QCoreApplication::translate("QDialogButtonBox", "&OK"), QStringLiteral("&OK"));

        QVERIFY(QtToolFixture::makeQm(folder + QStringLiteral("/lang/lang_ru.qm"), QStringLiteral("Engine"),
                                      {{QStringLiteral("Open images"), QStringLiteral("Открыть фото")}}));
        // A second call looks at the folder afresh, so both catalogues are picked up now that the
        // program's own exists.
        engine()->loadTranslators();
        QCOMPARE(QCoreApplication::translate("Engine", "Open images"), QStringLiteral("Открыть фото"));
        QCOMPARE(QCoreApplication::translate("QDialogButtonBox", "&OK"), QStringLiteral("&Ладно"));

        // Missing catalogues leave the interface untranslated.
        QVERIFY(QFile::remove(folder + QStringLiteral("/lang/lang_ru.qm")));
        engine()->loadTranslators();
        QCOMPARE(QCoreApplication::translate("Engine", "Open images"), QStringLiteral("Open images"));
        // qtbase_ru.qm still lies in the folder. The original text proves that the call took out
        // the translator installed before, not just that it added none.
        QCOMPARE(QCoreApplication::translate("QDialogButtonBox", "&OK"), QStringLiteral("&OK"));
        setUiLanguage(BuildInfo::uiLanguage());
    }

    // --- Open-with entry ---

    void desktopExec_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/tessaro/Tessaro" << "Exec=\"/opt/tessaro/Tessaro\" %f";
        QTest::newRow("space") << "/opt/my apps/Tessaro" << "Exec=\"/opt/my apps/Tessaro\" %f";
        // Escaping happens twice. Quoting the argument turns the quote into backslash and quote,
        // then the rule for string values doubles that backslash, so the file holds two
        // backslashes before the quote. Backtick and dollar follow the same path.
        QTest::newRow("quote") << "/opt/a\"b/Tessaro" << "Exec=\"/opt/a\\\\\"b/Tessaro\" %f";
        QTest::newRow("backtick") << "/opt/a`id`/Tessaro" << "Exec=\"/opt/a\\\\`id\\\\`/Tessaro\" %f";
        QTest::newRow("dollar") << "/opt/$HOME/Tessaro" << "Exec=\"/opt/\\\\$HOME/Tessaro\" %f";
        // One backslash becomes two by quoting and four by the escaping of string values.
        QTest::newRow("backslash") << "/opt/a\\b/Tessaro" << "Exec=\"/opt/a\\\\\\\\b/Tessaro\" %f";
        // A percent sign starts a field code such as the %f at the end, so a literal one is
        // doubled.
        QTest::newRow("percent") << "/opt/100%/Tessaro" << "Exec=\"/opt/100%%/Tessaro\" %f";
        // A raw line break would split the entry, so it is written as a backslash and the letter
        // n. Quoting does not touch it, which is why there is one backslash and not two.
        QTest::newRow("newline") << "/opt/a\nb/Tessaro" << "Exec=\"/opt/a\\nb/Tessaro\" %f";
    }

    void desktopExec()
    {
        QFETCH(QString, executable);
        QFETCH(QString, exec);
        const QStringList lines = desktopEntryText(executable, {"image/jpeg"}, QString()).split('\n');
        // Matching a complete line also catches text left over before or after the expected value.
        QVERIFY2(lines.contains(exec), qPrintable(lines.join('|')));
        QVERIFY(!lines.filter(QStringLiteral("Icon=")).size());
    }

    void fileAssociations()
    {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
        const QString entry = folder + QStringLiteral("/tessaro.desktop");
        const QString mimeapps = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/mimeapps.list");
        QVERIFY(QDir().mkpath(QFileInfo(mimeapps).path()));
        QFile list(mimeapps);
        QVERIFY(list.open(QIODevice::WriteOnly));
        // Stands for a choice the user has made; the end of the test checks that two registrations
        // leave it byte for byte as it is.
        list.write("[Default Applications]\nimage/jpeg=viewer.desktop\n");
        list.close();
        QPixmap icon(32, 32);
        icon.fill(Qt::darkCyan);
        QGuiApplication::setWindowIcon(QIcon(icon));

        engine()->registerFileAssociations();

        const QString text = QString::fromUtf8(readAll(entry));
        const QStringList lines = text.split('\n');
        QVERIFY(lines.contains(QStringLiteral("[Desktop Entry]")));
        QVERIFY(lines.contains(QStringLiteral("Type=Application")));
        // Compares with the unescaped path, so the test program must lie in a folder whose name
        // needs none of the escapes from desktopExec().
        QVERIFY(lines.contains(QStringLiteral("Exec=\"") + QCoreApplication::applicationFilePath()
                               + QStringLiteral("\" %f")));
        // Keeps the entry out of the application menus while it can still be offered for opening
        // files.
        QVERIFY(lines.contains(QStringLiteral("NoDisplay=true")));
        QVERIFY(lines.contains(QStringLiteral("Icon=") + folder + QStringLiteral("/tessaro.png")));
        // The bundle's program icon, else the window icon.
        QImage expectedIcon(QStringLiteral(":/resources/icon.ico"));
        if (expectedIcon.isNull())
            expectedIcon = icon.toImage();
        QCOMPARE(QImage(folder + QStringLiteral("/tessaro.png")).convertToFormat(QImage::Format_ARGB32),
                 expectedIcon.convertToFormat(QImage::Format_ARGB32));
        const QStringList mimeLine = lines.filter(QRegularExpression(QStringLiteral("^MimeType=")));
        QCOMPARE(mimeLine.size(), 1);
        // "MimeType=" has 9 characters, so mid(9) leaves the list. It ends in a semicolon, and the
        // empty part after that is skipped.
        const QStringList types = mimeLine.first().mid(9).split(';', Qt::SkipEmptyParts);
        for (const char *type : {"image/jpeg", "image/png", "image/bmp", "image/gif", "image/tiff"})
            QVERIFY2(types.contains(QLatin1String(type)), type);
        // Several extensions can stand for one type, as .jpg and .jpeg do. An equal size of set
        // and list shows that such types are listed once.
        QCOMPARE(QSet<QString>(types.begin(), types.end()).size(), types.size());
        QCOMPARE(types, mimeTypesForExtensions(Engine::supportedExtensions()));
        QVERIFY(types.size() > 5);
        // Pictures only, although ".cap" also names packet captures and ".raw" raw data.
        QVERIFY(Engine::supportedExtensions().contains(QStringLiteral("cap")));
        for (const QString &type : types)
            QVERIFY2(type.startsWith(QStringLiteral("image/")), qPrintable(type));
        QVERIFY(!types.contains(QStringLiteral("application/vnd.tcpdump.pcap")));

        // Rewritten at every start; the user's associations stay as they are.
        QFile spoilt(entry);
        // Opening for writing empties the file, so the second registration finds just the word
        // "broken" and has to rebuild the entry.
        QVERIFY(spoilt.open(QIODevice::WriteOnly));
        spoilt.write("broken");
        spoilt.close();
        engine()->registerFileAssociations();
        QCOMPARE(QString::fromUtf8(readAll(entry)), text);
        QCOMPARE(readAll(mimeapps), QByteArray("[Default Applications]\nimage/jpeg=viewer.desktop\n"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/mimeapps.list")));
        QGuiApplication::setWindowIcon(QIcon());
    }

    // --- Clipboard and cache ---

    void clipboardWithoutPicture_data()
    {
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("open, text") << false << "text" << "!mimeData->hasImage()";
        QTest::newRow("paste, text") << true << "text" << "!mimeData->hasImage()";
        // Data under Qt's own image type makes hasImage() true although it does not decode, which
        // takes this row past the first check to the null picture.
        QTest::newRow("open, broken picture") << false << "broken" << "img.isNull()";
    }

    void clipboardWithoutPicture()
    {
        QFETCH(bool, paste);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        if (kind == QLatin1String("text")) {
            QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
        } else {
            auto *data = new QMimeData;
            data->setData(QStringLiteral("application/x-qt-image"), "not a picture");
            // The clipboard takes ownership of the data, so it is not deleted here.
            QGuiApplication::clipboard()->setMimeData(data);
        }
        QStringList opened;
        mainWindowLinks().openImageAction = [&](const QString &path, bool) { opened << path; };
        // Pasting would ask for the clipart tool and opening would call the link above. Watching
        // both lets one test body serve both ways.
        QSignalSpy clipart(engine(), &Engine::toolRequested);
        const QStringList before = cachedFiles();
        TestSupport::MessageCatcher messages;

        paste ? engine()->pasteImageFromClipboard() : engine()->openImageFromClipboard();

        QVERIFY(messages.contains(message));
        QVERIFY(messages.messages().join('\n').contains(QStringLiteral("\033[38;5;208m")));
        // An unchanged list shows that the picture is checked before something is stored.
        QCOMPARE(cachedFiles(), before);
        QVERIFY(opened.isEmpty());
        QCOMPARE(clipart.count(), 0);
    }

    void openFromClipboard()
    {
        const QImage picture = TestSupport::gradientImage(24, 16);
        QGuiApplication::clipboard()->setImage(picture);
        QStringList opened;
        QList<bool> fromTutor;
        mainWindowLinks().openImageAction = [&](const QString &path, bool tutor) {
            opened << path;
            fromTutor << tutor;
        };
        // Taken before the call, as a lower bound for the milliseconds in the file name.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();

        engine()->openImageFromClipboard();

        QCOMPARE(opened.size(), 1);
        QCOMPARE(fromTutor, QList<bool>({false}));
        const QFileInfo stored(opened.first());
        // absolutePath() gives no trailing slash while cacheFolder() has one.
        QCOMPARE(stored.absolutePath() + QLatin1Char('/'), cacheFolder());
        const QRegularExpressionMatch name =
            QRegularExpression(QStringLiteral("^clipboard_(\\d+)\\.png$")).match(stored.fileName());
        QVERIFY2(name.hasMatch(), qPrintable(stored.fileName()));
        QVERIFY(name.captured(1).toLongLong() >= before);
        // QImage's comparison takes the pixel format into account, so the picture read back is
        // converted first.
        QCOMPARE(QImage(opened.first()).convertToFormat(QImage::Format_RGB888), picture);
    }

    void pasteAsClipart_data()
    {
        QTest::addColumn<bool>("toolOpens");
        QTest::newRow("clipart tool opens") << true;
        QTest::newRow("clipart tool refused") << false;
    }

    void pasteAsClipart()
    {
        QFETCH(bool, toolOpens);
        ClipartWidget panel;
        panel.setTools(TestTools::tools());
        EngineLinks::clipart(engine(), &panel);
        Document *doc = EngineFixture::openDocument();
        doc->images[DocumentImage::Source] = TestSupport::gradientImage(40, 30);
        engine()->setMode(ToolMode::ColorCorrection);
        QGuiApplication::clipboard()->setImage(TestSupport::gradientImage(8, 8));
        // Plays the part of the main window, which answers the request by switching the mode. In
        // the refused case the mode stays at colour correction and no layer may appear.
        const auto opener = connect(engine(), &Engine::toolRequested, this, [toolOpens](int tool) {
            if (toolOpens && tool == ToolMode::Clipart)
                Engine::instance()->setMode(ToolMode::Clipart);
        });
        const int stored = cachedFiles().size();

        engine()->pasteImageFromClipboard();

        // The connection is bound to the test object, which lives through the whole run, so it
        // would go on answering requests in later tests.
        disconnect(opener);
        engine()->setMode(ToolMode::ColorCorrection);
        // The picture is stored whether or not the tool opens; the mode decides only about the
        // layer.
        QCOMPARE(cachedFiles().size(), stored + 1);
        // Copied because closing the documents below ends the life of doc.
        const QVector<ClipartPreset> layers = doc->preset.clipartPresets;
        // Closed here while the panel linked to the engine still exists; cleanup() runs only after
        // this local panel is destroyed.
        EngineFixture::closeAllDocuments();
        if (toolOpens) {
            QCOMPARE(layers.size(), 1);
            QVERIFY(QFile::exists(layers.first().image));
        } else {
            QVERIFY(layers.isEmpty());
        }
    }

    void saveImageToCacheReturnsThePath()
    {
        QDir(cacheFolder()).removeRecursively();
        const QString path = engine()->saveImageToCache(TestSupport::gradientImage(4, 4));
        QVERIFY(path.startsWith(cacheFolder() + QStringLiteral("clipboard_")));
        QVERIFY(QFile::exists(path));
        // A picture that cannot be written still names its place.
        const QString failed = engine()->saveImageToCache(QImage());
        QVERIFY(failed.endsWith(QStringLiteral(".png")));
        QVERIFY(failed != path);
        QVERIFY(!QFile::exists(failed));
        // Pictures stored within one millisecond keep their own files.
        QStringList paths;
        for (int i = 0; i < 5; ++i)
            paths << engine()->saveImageToCache(TestSupport::solidImage(2, 2, QColor(i * 50, 0, 0)));
        QCOMPARE(QSet<QString>(paths.begin(), paths.end()).size(), 5);
        // The red values 0, 50, 100, 150 and 200 tell the files apart, so a picture written over
        // another would show up even if the names differed.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(QImage(paths[i]).pixelColor(0, 0).red(), i * 50);
    }

    // A pasted picture in the cache reads back pixel for pixel, large or small, opaque or not.
    void cachedPictureReadsBackWhole_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("holes");
        QTest::newRow("small") << QSize(40, 30) << int(QImage::Format_RGB32) << false;
        QTest::newRow("large opaque") << QSize(1100, 1001) << int(QImage::Format_RGB32) << false;
        QTest::newRow("large, alpha channel, all opaque") << QSize(1100, 1001) << int(QImage::Format_ARGB32) << false;
        QTest::newRow("large with transparent pixels") << QSize(1100, 1001) << int(QImage::Format_ARGB32) << true;
    }
    void cachedPictureReadsBackWhole()
    {
        QFETCH(QSize, size);
        QFETCH(int, format);
        QFETCH(bool, holes);
        QImage picture(size, QImage::Format(format));
        // A fixed seed gives the same picture on every run. The unsigned arithmetic below wraps at
        // 32 bits, which is well defined.
        quint32 seed = 11;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The holes form blocks of 50 by 50 pixels, beginning with the top left one, where
                // 0 + 0 is divisible by 3. There the top three bits of the seed, 0 to 7, give an
                // alpha from 0 to 210, so no pixel in such a block is opaque.
                const int alpha = holes && (x / 50 + y / 50) % 3 == 0 ? int(seed >> 29) * 30 : 255;
                picture.setPixel(x, y, qRgba(x & 0xFF, int(seed >> 24), (x + y) & 0xFF, alpha));
            }
        const QString path = engine()->saveImageToCache(picture);
        const QImage back(path);
        QVERIFY(!back.isNull());
        // ARGB32 keeps colour and alpha apart, so even the colour of fully transparent pixels has
        // to survive.
        QCOMPARE(back.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
    }

    void copyToClipboard()
    {
        BakeFixture::RendererScope scope;
        Document *doc = EngineFixture::openDocument();
        BakeFixture::loadImage(*doc, BakeFixture::photo(48, 32));
        // With an edit in place, copying the untouched source picture would not pass.
        doc->preset.exposure.value = 30;
        const QImage expected = BakeFixture::referenceRender(*doc);
        QVERIFY(!expected.isNull());

        engine()->copyImageToClipboard();

        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB888), expected);
        // The renderer must not hold on to the full-size result after the copy.
        QVERIFY(!scope.renderer.resultImage());
    }

    void failedCopyLeavesTheClipboard()
    {
        // There is no RendererScope here, unlike in copyToClipboard(), and that is what makes the
        // render fail.
        Document *doc = EngineFixture::openDocument();
        BakeFixture::loadImage(*doc, BakeFixture::photo(48, 32));
        QGuiApplication::clipboard()->setText(QStringLiteral("keep me"));
        TestSupport::MessageCatcher messages;
        engine()->copyImageToClipboard(); // no CPU renderer: the render fails
        QVERIFY(messages.contains(QStringLiteral("copyImageToClipboard")));
        // The old text is still there, so the clipboard is not touched before a render has
        // succeeded.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep me"));
        QVERIFY(!QGuiApplication::clipboard()->mimeData()->hasImage());
    }

    void clearCache_data()
    {
        QTest::addColumn<QList<qint64>>("sizes"); // newest first
        QTest::addColumn<int>("kept");
        const qint64 MiB = 1024 * 1024;
        // The newest pictures stay while together within 512 MiB.
        QTest::newRow("300 + 200 + 200 MiB") << QList<qint64>{300 * MiB, 200 * MiB, 200 * MiB} << 2;
        // 300 + 250 = 550 MiB goes over the limit at the second file. The third goes as well,
        // although 300 + 200 would fit: from the first file that does not fit, older ones are
        // deleted too.
        QTest::newRow("300 + 250 + 200 MiB") << QList<qint64>{300 * MiB, 250 * MiB, 200 * MiB} << 1;
        // The limit itself is allowed: 256 + 256 = 512 MiB stays, and one byte more is too much.
        QTest::newRow("exactly 512 MiB") << QList<qint64>{256 * MiB, 256 * MiB, 1} << 2;
        QTest::newRow("small files") << QList<qint64>{1000, 2000, 3000} << 3;
        // The newest file gets no exception, and the 10 bytes behind it go too, although they
        // would fit alone.
        QTest::newRow("newest alone too large") << QList<qint64>{600 * MiB, 10} << 0;
        QTest::newRow("empty") << QList<qint64>{} << 0;
    }

    void clearCache()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, kept);
        QDir(cacheFolder()).removeRecursively();
        QVERIFY(QDir().mkpath(cacheFolder()));
        QStringList names;
        for (int i = 0; i < sizes.size(); ++i) {
            names << QStringLiteral("clipboard_%1.png").arg(i);
            // Ages of 100, 200, 300 seconds and so on make the list order the order of age, newest
            // first, with gaps far wider than the time the loop takes.
            QVERIFY(sparseFile(cacheFolder() + names.last(), sizes[i], 100 * (i + 1)));
        }
        QVERIFY(QDir().mkpath(cacheFolder() + QStringLiteral("folder")));

        engine()->clearCache();

        QStringList expected = names.mid(0, kept);
        // cachedFiles() sorts by name, so the expected names are put in the same order.
        expected.sort();
        QCOMPARE(cachedFiles(), expected);
        QVERIFY(QFileInfo(cacheFolder() + QStringLiteral("folder")).isDir());
    }

    // A cache folder that is a link to another folder: nothing there is deleted, and nothing is
    // written through the link.
    void clearCacheLeavesLinkedFolder()
    {
        const qint64 MiB = 1024 * 1024;
        QTemporaryDir other;
        QVERIFY(other.isValid());
        QDir(cacheFolder()).removeRecursively();
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            names << QStringLiteral("big_%1.bin").arg(i);
            // Three files of 300 MiB make 900 MiB, well over the limit, so cleaning through the
            // link would delete some of them.
            QVERIFY(sparseFile(other.filePath(names.last()), 300 * MiB, 100 * (i + 1)));
        }
        // The link takes the place of the cache folder itself, so its name must not end in a
        // slash.
        QVERIFY(QFile::link(other.path(), QDir::cleanPath(cacheFolder())));

        engine()->clearCache();
        // A picture stored through the link would appear as an extra name in the list compared
        // below.
        engine()->saveImageToCache(TestSupport::gradientImage(4, 4));
        QDir target(other.path());
        target.setSorting(QDir::Name);
        QCOMPARE(target.entryList(QDir::Files), names);
        // Removes the link and not the folder it points to, so later calls do not meet a linked
        // cache folder.
        QVERIFY(QFile::remove(QDir::cleanPath(cacheFolder())));
    }

    // --- File manager ---

    void showInExplorerWithoutFileManager()
    {
        const QString file = m_dir.filePath(QStringLiteral("shown.jpg"));
        QVERIFY(TestSupport::gradientImage(4, 4).save(file));
        // A bus without a file manager: the folder opens through the URL handler.
        showInExplorer(file);
        // The answer that no file manager exists comes over the bus, so the event loop has to run
        // first. What opens is the folder holding the file, not the file.
        QTRY_COMPARE(m_urls.urls, QList<QUrl>({QUrl::fromLocalFile(m_dir.path())}));

        // No bus at all.
        m_urls.urls.clear();
        showInExplorer(m_dir.path(), QDBusConnection(QStringLiteral("no such connection")));
        // Compared without waiting: with no connection the fallback happens within the call
        // itself.
        QCOMPARE(m_urls.urls, QList<QUrl>({QUrl::fromLocalFile(m_dir.path())}));
    }

    void showInExplorerOverDBus()
    {
        // A connection of its own makes the fake a separate client, so calls from the engine's
        // side really travel over the bus.
        QDBusConnection fake = QDBusConnection::connectToBus(m_busAddress, QStringLiteral("fake"));
        QVERIFY(fake.isConnected());
        FakeFileManager manager;
        // The object is in place before the service name is claimed, so a caller who finds the
        // name also finds something to answer. The interface name comes from the class info of
        // FakeFileManager.
        QVERIFY(fake.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                    QDBusConnection::ExportAllSlots));
        QVERIFY(fake.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        const QString file = m_dir.filePath(QStringLiteral("shown file.jpg"));
        QVERIFY(TestSupport::gradientImage(4, 4).save(file));
        showInExplorer(file);
        // The call does not wait for the file manager.
        QVERIFY(manager.items.isEmpty());
        // The slot runs on this same thread, so the call is delivered only while QTRY_COMPARE lets
        // the event loop turn.
        QTRY_COMPARE(manager.items, QStringList({QUrl::fromLocalFile(file).toString()}));

        // A folder is opened on its contents, with or without a trailing separator.
        showInExplorer(m_dir.path() + QStringLiteral("/"));
        // The expected URL has no trailing slash although the folder was passed with one.
        QTRY_COMPARE(manager.folders, QStringList({QUrl::fromLocalFile(m_dir.path()).toString()}));
        // Still the one entry from the file before: a folder goes to ShowFolders and not to
        // ShowItems.
        QCOMPARE(manager.items.size(), 1);
        // Leaves time for a late fallback to the URL handler, so that the empty list checked next
        // means something.
        QTest::qWait(50);
        QVERIFY(m_urls.urls.isEmpty());

        // The name is given up first, so the bus is again without a file manager before the object
        // behind it goes.
        fake.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        fake.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
};

// The classes marked Q_OBJECT are defined in this .cpp, so the generated moc code has to be
// included after them, as the last line does.
TESSARO_TEST_MAIN(TestServices)
#include "tst_services.moc"
