/*
 * Checks how MainWindow fills its help-articles submenu from text files under tutorials/, and
 * which links get out when the entries are triggered. The paths are relative, so a test first
 * makes its folder current and writes the files, and only then constructs the window, which reads
 * them while being built. Results are taken from the submenu's actions, the messages caught during
 * construction and the menu fonts. Opened links land in one shared UrlSink instead of the
 * desktop's browser. The working folder belongs to the whole process, so tests put it back when
 * they end.
 */
#include "testsupport.h"

#include "engine/appservices.h"
#include "shell/mainwindow.h"

#include "ui_mainwindow.h"

#include <QDesktopServices>
#include <QMenuBar>
#include <QUrl>

namespace {
// Takes the addresses the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening, so a test can compare the whole list, duplicates included.
    QList<QUrl> opened;
public slots:
    // Has to stay a slot with a single QUrl argument: QDesktopServices looks it up by the name
    // "open" at run time.
    void open(const QUrl &url) { opened << url; }
};
} // namespace

// The help-articles submenu read from the links file in the working folder.
class TestLinksFile : public QObject {
    Q_OBJECT
private:
    QString savedCurrent;
    // A member because QDesktopServices keeps a pointer to it from initTestCase() until
    // cleanupTestCase() unregisters it.
    UrlSink sink;

    // Resolves a relative path against the current folder, so call it after setCurrent(). A failed
    // QVERIFY here marks the test as failed but returns from this helper only; the caller runs on.
    static void write(const QString &path, const QByteArray &text)
    {
        // QFile does not create folders, so tutorials/ has to exist before the open.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The data is flushed and the file closed when the local QFile goes out of scope, before a
        // window reads it.
        file.write(text);
    }

    // Flattens the menu to text in menu order. A separator becomes "---", while an entry with an
    // empty title stays "", so the two can be told apart.
    static QStringList entries(QMenu *menu)
    {
        QStringList list;
        for (QAction *action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("---") : action->text());
        return list;
    }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        // http and file are caught as well as https, so a link that should have been held back
        // would show up in the sink and fail the comparison.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    }
    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDir::setCurrent(savedCurrent);
    }
    // Qt Test runs this before each data row too, not just before each test function.
    void init() { sink.opened.clear(); }

    void pieces_data()
    {
        QTest::addColumn<QByteArray>("languageFile");
        QTest::addColumn<QByteArray>("commonFile");
        QTest::addColumn<QStringList>("expected");
        // An empty string means the row makes no claim about format messages; it does not assert
        // silence.
        QTest::addColumn<QString>("logged");
        // Default-constructed, therefore null, which pieces() takes as "do not write this file".
        // QByteArray("") in the "empty file" row is empty but not null, so that file is written.
        const QByteArray none;
        // The two lists are not merged: with both present, the common entry does not appear.
        QTest::newRow("language file wins") << QByteArray("Russian\nhttps://h.example/ru")
                                            << QByteArray("Common\nhttps://h.example/c") << QStringList{"Russian"} << QString();
        QTest::newRow("common file alone") << none << QByteArray("Common\nhttps://h.example/c")
                                           << QStringList{"Common"} << QString();
        QTest::newRow("separator") << none << QByteArray("A\nhttps://h.example/a\n\n---\n\nB\nhttps://h.example/b")
                                   << QStringList{"A", "---", "B"} << QString();
        // A malformed piece costs only itself: A is dropped and logged, B is still listed.
        QTest::newRow("four lines") << none << QByteArray("A\nhttps://h.example/a\nstar.png\nmore\n\nB\nhttps://h.example/b")
                                    << QStringList{"B"} << "wrong format";
        // The final break leaves an empty third line, which is accepted as an entry without an
        // icon.
        QTest::newRow("trailing line break") << none << QByteArray("A\nhttps://h.example/a\n")
                                             << QStringList{"A"} << QString();
        // The same final break after an icon line makes a fourth, empty line, so the piece counts
        // as four lines and is refused.
        QTest::newRow("three-line entry, line break") << none << QByteArray("A\nhttps://h.example/a\nstar.png\n")
                                                      << QStringList{} << "wrong format";
        // Cutting at the first empty line leaves a second piece of "", "B" and the address. That
        // is three lines, so it is accepted with an empty title.
        QTest::newRow("two empty lines") << none << QByteArray("A\nhttps://h.example/a\n\n\nB\nhttps://h.example/b")
                                         << QStringList{"A", ""} << QString();
        // Here an empty piece is left between the two entries; it is logged as malformed and both
        // neighbours survive.
        QTest::newRow("three empty lines") << none << QByteArray("A\nhttps://h.example/a\n\n\n\nB\nhttps://h.example/b")
                                           << QStringList{"A", "B"} << "wrong format";
        QTest::newRow("windows line ends") << none << QByteArray("A\r\nhttps://h.example/a\r\n\r\nB\r\nhttps://h.example/b")
                                           << QStringList{"A", "B"} << QString();
        QTest::newRow("empty file") << none << QByteArray("") << QStringList{} << QString();
        QTest::newRow("blank lines only") << none << QByteArray("\n\n\n") << QStringList{} << QString();
        // Refusing the icon does not refuse the entry.
        QTest::newRow("icon outside its folder") << none << QByteArray("A\nhttps://h.example/a\n../../secret.png")
                                                 << QStringList{"A"} << "icon name refused";
    }
    void pieces()
    {
        QFETCH(QByteArray, languageFile);
        QFETCH(QByteArray, commonFile);
        QFETCH(QStringList, expected);
        QFETCH(QString, logged);
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        // isNull() and not isEmpty(), or the empty-file case would turn into a missing-file case.
        if (!languageFile.isNull())
            write(QStringLiteral("tutorials/links_") + uiLanguage() + QStringLiteral(".txt"), languageFile);
        if (!commonFile.isNull())
            write(QStringLiteral("tutorials/links.txt"), commonFile);
        // Has to exist before the window, whose constructor writes the messages.
        TestSupport::MessageCatcher catcher;
        MainWindow window;
        QCOMPARE(entries(window.form()->menuLearning_Articles), expected);
        if (!logged.isEmpty())
            QVERIFY2(catcher.contains(logged), qPrintable(catcher.messages().join('\n')));
        // Every row writes at least one file. The text covers both names, so falling back from a
        // missing language file must be silent too.
        QVERIFY(!catcher.contains(QStringLiteral("cant open tutorials/")));
        // Read whenever a file opened: the menus get 12-pixel text.
        QCOMPARE(window.form()->menubar->font().pixelSize(), 12);
        QCOMPARE(window.form()->menuFile->font().pixelSize(), 12);
        // Leaves the folder before QTemporaryDir deletes it. A failed check returns earlier;
        // cleanupTestCase() still restores the path in the end.
        QDir::setCurrent(savedCurrent);
    }

    void iconsFromTheirFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        write(QStringLiteral("tutorials/links.txt"), "A\nhttps://h.example/a\nstar.png\n\nB\nhttps://h.example/b\n");
        // QImage::save() does not create folders.
        QVERIFY(QDir().mkpath(QStringLiteral("tutorials/icons")));
        QVERIFY(TestSupport::solidImage(16, 16, Qt::red).save(QStringLiteral("tutorials/icons/star.png")));
        MainWindow window;
        const QList<QAction *> actions = window.form()->menuLearning_Articles->actions();
        QCOMPARE(actions.size(), 2);
        QVERIFY(!actions.at(0)->icon().isNull());
        // B has no icon name, just the empty line left by the final break.
        QVERIFY(actions.at(1)->icon().isNull());
        QDir::setCurrent(savedCurrent);
    }

    void entriesOpenTheirArticle()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        write(QStringLiteral("tutorials/links.txt"),
              "Article\nhttps://help.tessaro-photo.net/article.php\n\nQuery\nhttps://help.tessaro-photo.net/a.php?x=1\n\n"
              "Plain\nhttp://help.tessaro-photo.net/b\n\nLocal\nfile:///etc/passwd\n\n"
              "Placeholder\nhttps://www.tessaro.example/c\n\nReserved\nhttps://docs.example.org/d");
        MainWindow window;
        const QList<QAction *> actions = window.form()->menuLearning_Articles->actions();
        // All six are listed: addresses are judged when an entry is triggered, not when the file
        // is read.
        QCOMPARE(actions.size(), 6);
        for (QAction *action : actions)
            action->trigger();
        // The suffix is appended as it stands; only https addresses with a real host leave the
        // program: never a placeholder site's.
        QCOMPARE(sink.opened, (QList<QUrl>{
                                  QUrl("https://help.tessaro-photo.net/article.php?utm_source=help&utm_medium=articles"),
                                  QUrl("https://help.tessaro-photo.net/a.php?x=1?utm_source=help&utm_medium=articles")}));
        QDir::setCurrent(savedCurrent);
    }

    // Without either file the window is still built; the complaint names the common file, the last
    // one tried.
    void missingFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        TestSupport::MessageCatcher catcher;
        MainWindow window;
        QVERIFY(catcher.contains(QStringLiteral("cant open tutorials/links.txt")));
        QVERIFY(window.form()->menuLearning_Articles->actions().isEmpty());
        // The menus get their size all the same.
        QCOMPARE(window.form()->menubar->font().pixelSize(), 12);
        QCOMPARE(window.form()->menuFile->font().pixelSize(), 12);
        QDir::setCurrent(savedCurrent);
    }

    // The program's own folder: the shipped list is read without a complaint.
    void shippedFile()
    {
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        // Makes sure the list is really there, so the silence checked below comes from reading it.
        QVERIFY(QFile::exists(QStringLiteral("tutorials/links.txt")));
        TestSupport::MessageCatcher catcher;
        MainWindow window;
        // Matches any file name, so another file that the constructor failed to open with this
        // message would fail here as well.
        QVERIFY2(!catcher.contains(QStringLiteral("cant open")), qPrintable(catcher.messages().join('\n')));
        QVERIFY2(!catcher.contains(QStringLiteral("wrong format")), qPrintable(catcher.messages().join('\n')));
        QCOMPARE(window.form()->menubar->font().pixelSize(), 12);
        QDir::setCurrent(savedCurrent);
    }
};

TESSARO_TEST_MAIN(TestLinksFile)
#include "tst_linksfile.moc"
