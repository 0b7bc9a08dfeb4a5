#include "testsupport.h"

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
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};
} // namespace

// The help-articles submenu read from the links file in the working folder.
class TestLinksFile : public QObject {
    Q_OBJECT
private:
    QString savedCurrent;
    UrlSink sink;

    static void write(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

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
    void init() { sink.opened.clear(); }

    void pieces_data()
    {
        QTest::addColumn<QByteArray>("languageFile");
        QTest::addColumn<QByteArray>("commonFile");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("logged");
        const QByteArray none;
        QTest::newRow("language file wins") << QByteArray("Russian\nhttps://h.example/ru")
                                            << QByteArray("Common\nhttps://h.example/c") << QStringList{"Russian"} << QString();
        QTest::newRow("common file alone") << none << QByteArray("Common\nhttps://h.example/c")
                                           << QStringList{"Common"} << QString();
        QTest::newRow("separator") << none << QByteArray("A\nhttps://h.example/a\n\n---\n\nB\nhttps://h.example/b")
                                   << QStringList{"A", "---", "B"} << QString();
        QTest::newRow("four lines") << none << QByteArray("A\nhttps://h.example/a\nstar.png\nmore\n\nB\nhttps://h.example/b")
                                    << QStringList{"B"} << "wrong format";
        QTest::newRow("trailing line break") << none << QByteArray("A\nhttps://h.example/a\n")
                                             << QStringList{"A"} << QString();
        QTest::newRow("three-line entry, line break") << none << QByteArray("A\nhttps://h.example/a\nstar.png\n")
                                                      << QStringList{} << "wrong format";
        QTest::newRow("two empty lines") << none << QByteArray("A\nhttps://h.example/a\n\n\nB\nhttps://h.example/b")
                                         << QStringList{"A", ""} << QString();
        QTest::newRow("three empty lines") << none << QByteArray("A\nhttps://h.example/a\n\n\n\nB\nhttps://h.example/b")
                                           << QStringList{"A", "B"} << "wrong format";
        QTest::newRow("windows line ends") << none << QByteArray("A\r\nhttps://h.example/a\r\n\r\nB\r\nhttps://h.example/b")
                                           << QStringList{"A", "B"} << QString();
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
        if (!languageFile.isNull())
            write(QStringLiteral("tutorials/links_ru.txt"), languageFile);
        if (!commonFile.isNull())
            write(QStringLiteral("tutorials/links.txt"), commonFile);
        TestSupport::MessageCatcher catcher;
        MainWindow window;
        QCOMPARE(entries(window.form()->menuLearning_Articles), expected);
        if (!logged.isEmpty())
            QVERIFY2(catcher.contains(logged), qPrintable(catcher.messages().join('\n')));
        QVERIFY(!catcher.contains(QStringLiteral("cant open tutorials/")));
        // Read whenever a file opened: the menus get 12-pixel text.
        QCOMPARE(window.form()->menubar->font().pixelSize(), 12);
        QCOMPARE(window.form()->menuFile->font().pixelSize(), 12);
        QDir::setCurrent(savedCurrent);
    }

    void iconsFromTheirFolder()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        write(QStringLiteral("tutorials/links.txt"), "A\nhttps://h.example/a\nstar.png\n\nB\nhttps://h.example/b\n");
        QVERIFY(QDir().mkpath(QStringLiteral("tutorials/icons")));
        QVERIFY(TestSupport::solidImage(16, 16, Qt::red).save(QStringLiteral("tutorials/icons/star.png")));
        MainWindow window;
        const QList<QAction *> actions = window.form()->menuLearning_Articles->actions();
        QCOMPARE(actions.size(), 2);
        QVERIFY(!actions.at(0)->icon().isNull());
        QVERIFY(actions.at(1)->icon().isNull());
        QDir::setCurrent(savedCurrent);
    }

    void entriesOpenTheirArticle()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        write(QStringLiteral("tutorials/links.txt"),
              "Article\nhttps://h.example/article.php\n\nQuery\nhttps://h.example/a.php?x=1\n\n"
              "Plain\nhttp://h.example/b\n\nLocal\nfile:///etc/passwd");
        MainWindow window;
        const QList<QAction *> actions = window.form()->menuLearning_Articles->actions();
        QCOMPARE(actions.size(), 4);
        for (QAction *action : actions)
            action->trigger();
        // The suffix is appended as it stands; only https addresses with a host leave the program.
        QCOMPARE(sink.opened, (QList<QUrl>{
                                  QUrl("https://h.example/article.php?utm_source=help&utm_medium=articles"),
                                  QUrl("https://h.example/a.php?x=1?utm_source=help&utm_medium=articles")}));
        QDir::setCurrent(savedCurrent);
    }

    void missingFile()
    {
        QTemporaryDir dir;
        QVERIFY(QDir::setCurrent(dir.path()));
        TestSupport::MessageCatcher catcher;
        MainWindow window;
        QVERIFY(catcher.contains(QStringLiteral("cant open tutorials/links.txt")));
        QVERIFY(window.form()->menuLearning_Articles->actions().isEmpty());
        QCOMPARE(window.form()->menubar->font().pointSize(), 8);
        QCOMPARE(window.form()->menubar->font().pixelSize(), -1);
        QDir::setCurrent(savedCurrent);
    }
};

TESSARO_TEST_MAIN(TestLinksFile)
#include "tst_linksfile.moc"
