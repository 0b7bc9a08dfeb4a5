#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>

#include "algorithms/colorize.h"
#include "algorithms/restorelib.h"
#include "app/globals.h"
#include "app/renderfactor.h"
#include "engine/engine.h"
#include "shell/mainwindow.h"
#include "../fixtureplugins/fixturerecord.h"

#include "ui_mainwindow.h"

namespace {

// Answers the batch command's two file dialogs from a timer: the photos, then the folder.
class FileDialogAnswerer : public QObject {
public:
    FileDialogAnswerer(QString photoFolder, QStringList photos, QString outFolder)
        : m_photoFolder(std::move(photoFolder)), m_photos(std::move(photos)), m_out(std::move(outFolder))
    {
        connect(&m_timer, &QTimer::timeout, this, &FileDialogAnswerer::poll);
        m_timer.start(20);
    }
    int answered = 0;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        if (answered++ == 0) {
            dialog->setDirectory(m_photoFolder);
            QStringList quoted;
            for (const QString &name : m_photos)
                quoted << QLatin1Char('"') + name + QLatin1Char('"');
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(' '));
        } else {
            dialog->setDirectory(m_out);
        }
        static_cast<QDialog *>(dialog)->accept();
    }

    QString m_photoFolder;
    QStringList m_photos;
    QString m_out;
    QTimer m_timer;
};

} // namespace

class TestColorizeGui : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;

    void makeWindow()
    {
        window = std::make_unique<MainWindow>();
        window->noticesStarted = true;
        window->showNormal();
        window->resize(1100, 800);
    }

private slots:
    void initTestCase()
    {
        qputenv("OPENCV_LOG_LEVEL", "SILENT");
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        // Models and plugins beside the executable, as start-up sets it.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        QVERIFY(folder.isValid());
    }

    void cleanupTestCase()
    {
        setPluginsFolder(QString());
        QDir::setCurrent(savedCurrent);
    }

    void init() { QSettings().clear(); }

    void cleanup()
    {
        window.reset();
        renderFactor = DefaultRenderFactor;
    }

    void qualityMenuReachesTheLibrary()
    {
        const QString plugins = QStringLiteral(FIXTURE_PLUGIN_DIR "/recording");
        setPluginsFolder(plugins);
        QLibrary library(plugins + QStringLiteral("/libcolorizer.so"));
        auto *record = reinterpret_cast<FixtureRecord *(*)()>(library.resolve("fixtureRecord"))();
        QVERIFY(record);

        makeWindow();
        QImage photo = TestSupport::gradientImage(30, 20, QImage::Format_RGBA8888);
        QVERIFY(!Colorize::colorizeNew(photo).isNull());
        QCOMPARE(record->factor, 33);

        window->form()->actionLowForSlowSystem->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("ColorizeQuality")).toInt(), 4);
        QVERIFY(!Colorize::colorizeNew(photo).isNull());
        QCOMPARE(record->factor, 23);

        window->form()->actionMaximum->trigger();
        QVERIFY(!Colorize::colorizeNew(photo).isNull());
        QCOMPARE(record->factor, 37);
    }

    void batchButtonColorizesTwoPhotos()
    {
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        const QString photos = folder.filePath(QStringLiteral("photos"));
        const QString out = folder.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(photos));
        QVERIFY(QDir().mkpath(out));
        QVERIFY(TestSupport::gradientImage(64, 48).convertToFormat(QImage::Format_Grayscale8)
                    .save(photos + QStringLiteral("/one.png")));
        QVERIFY(TestSupport::gradientImage(48, 64).convertToFormat(QImage::Format_Grayscale8)
                    .save(photos + QStringLiteral("/two.jpg")));

        makeWindow();
        auto *button = window->findChild<QAbstractButton *>(QStringLiteral("batchProcessingBtn"));
        QVERIFY(button);
        QVERIFY(button->isEnabled());
        FileDialogAnswerer answerer(photos, {QStringLiteral("one.png"), QStringLiteral("two.jpg")}, out);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(answerer.answered, 2);
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("one_colorized.jpg"), QStringLiteral("two_colorized.jpg")}));
        // Colour from grey photos.
        const QImage result(out + QStringLiteral("/one_colorized.jpg"));
        QCOMPARE(result.size(), QSize(64, 48));
        bool coloured = false;
        for (int x = 0; x < 64 && !coloured; ++x) {
            const QRgb p = result.pixel(x, 24);
            coloured = std::abs(qRed(p) - qBlue(p)) > 8;
        }
        QVERIFY(coloured);
    }
};

TESSARO_TEST_MAIN(TestColorizeGui)
#include "tst_colorizegui.moc"
