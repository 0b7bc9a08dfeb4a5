/*
 * Tests colorizing, restoring and colouring through a real MainWindow: menu actions, the batch
 * button, the panel buttons and presses on the view. A test builds its window with makeWindow(),
 * drives it with clicks and then checks the document, the saved files or what a recording plugin
 * noted down. The engine is a singleton and the render factor a global, both of which outlast the
 * window, so cleanup() brings them back to a known state after each test. Clicks that open modal
 * dialogs block until these close, so the object answering them is always created before the
 * click.
 */
#include "testsupport.h"
#include "documents.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedLayout>
#include <QSettings>
#include <QSignalSpy>

#include "algorithms/colorize.h"
#include "app/appconfig.h"
#include "presets/document.h"
#include "gui/colorsheet.h"
#include "panels/coloringwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "algorithms/restorelib.h"
#include "app/globals.h"
#include "app/renderfactor.h"
#include "engine/engine.h"
#include "shell/mainwindow.h"
#include "shell/modepanel.h"
#include "../fixtureplugins/fixturerecord.h"
#include "gui/yesnodialog.h"
#include "modalanswer.h"
#include "panels/colorcorrectionwidget.h"

#include "ui_mainwindow.h"

namespace {

// Answers the batch command's two file dialogs from a timer: the photos, then the folder.
class FileDialogAnswerer : public QObject {
public:
    FileDialogAnswerer(QString photoFolder, QStringList photos, QString outFolder)
        : m_photoFolder(std::move(photoFolder)), m_photos(std::move(photos)), m_out(std::move(outFolder))
    {
        // The timer goes on firing in the dialogs' own event loops, while the click that opened
        // them has not yet returned.
        connect(&m_timer, &QTimer::timeout, this, &FileDialogAnswerer::poll);
        m_timer.start(20);
    }
    int answered = 0;

private:
    void poll()
    {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // The mark keeps a dialog that is still closing from being answered twice, which would
        // also throw off the count that tells the two dialogs apart.
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool())
            return;
        dialog->setProperty("answered", true);
        // The count before this dialog decides: 0 means the photo dialog, anything later the
        // folder dialog.
        if (answered++ == 0) {
            dialog->setDirectory(m_photoFolder);
            QStringList quoted;
            for (const QString &name : m_photos)
                quoted << QLatin1Char('"') + name + QLatin1Char('"');
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(quoted.join(' '));
        } else {
            dialog->setDirectory(m_out);
        }
        // QFileDialog makes accept() protected; through QDialog it can be called, and as a virtual
        // function it still runs the file dialog's version.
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
        // Set before the window is shown, so it already holds when the first show event arrives.
        window->noticesStarted = true;
        // The window also filters events for the whole application; cleanup() takes it off again
        // before destroying it.
        qApp->installEventFilter(window.get());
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

    // The quality choice is kept in QSettings, so a value left by one test would change the factor
    // the next one starts from.
    void init() { QSettings().clear(); }

    void cleanup()
    {
        // Runs after failed tests too, so the window may never have been made.
        if (window)
            qApp->removeEventFilter(window.get());
        Engine *engine = Engine::instance();
        // The renderer has to be idle before the documents it may be drawing are closed.
        engine->waitRenderer();
        // The mode is left while the document and the window still exist; only then are the
        // documents closed and, last, the window destroyed.
        engine->setMode(ToolMode::ColorCorrection);
        closeAllDocuments();
        window.reset();
        // A global that outlives the window. The quality test expects to begin at the default.
        renderFactor = DefaultRenderFactor;
    }

    void qualityMenuReachesTheLibrary()
    {
        const QString plugins = QStringLiteral(FIXTURE_PLUGIN_DIR "/recording");
        setPluginsFolder(plugins);
        // Opens the same file that the plugin loader will use. The system loads a library only
        // once for a path, so the record found here is the one the colorizer writes to.
        QLibrary library(plugins + QStringLiteral("/libcolorizer.so"));
        // fixtureRecord is an exported function: it is looked up, cast to its type and called at
        // once for the address of the record.
        auto *record = reinterpret_cast<FixtureRecord *(*)()>(library.resolve("fixtureRecord"))();
        QVERIFY(record);

        makeWindow();
        QImage photo = TestSupport::gradientImage(30, 20, QImage::Format_RGBA8888);
        QVERIFY(!Colorize::colorizeNew(photo).isNull());
        // With no quality stored, the library is given a factor of 33.
        QCOMPARE(record->factor, 33);

        window->form()->actionLowForSlowSystem->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("ColorizeQuality")).toInt(), 4);
        // The record changes only when the library runs, so the photo is colorized again after
        // each menu choice before the factor is compared.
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
        // Both photos are saved as grey, so colour in the results can only come from the
        // colorizer. They differ in orientation and file type as well.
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
        // The results are JPEG files whatever the source was: one.png becomes one_colorized.jpg.
        QCOMPARE(QDir(out).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("one_colorized.jpg"), QStringLiteral("two_colorized.jpg")}));
        // Colour from grey photos.
        const QImage result(out + QStringLiteral("/one_colorized.jpg"));
        QCOMPARE(result.size(), QSize(64, 48));
        bool coloured = false;
        // Walks along the middle row until one pixel shows colour. Grey has equal red and blue;
        // the margin of 8 keeps small JPEG deviations from counting as colour.
        for (int x = 0; x < 64 && !coloured; ++x) {
            const QRgb p = result.pixel(x, 24);
            coloured = std::abs(qRed(p) - qBlue(p)) > 8;
        }
        QVERIFY(coloured);
    }

    // The panel's two buttons run the real plugins on the open photo.
    void colorizeAndRestoreThroughThePanel()
    {
        setPluginsFolder(QStringLiteral(TEST_BIN_DIR "/plugins"));
        makeWindow();
        Engine *engine = Engine::instance();

        const QString grey = folder.filePath(QStringLiteral("grey.png"));
        QVERIFY(TestSupport::gradientImage(160, 120).convertToFormat(QImage::Format_Grayscale8).save(grey));
        window->openImageAction(grey);
        QVERIFY(engine->currentDocument());
        auto *colorize = window->colorCorrectionWidget->findChild<QPushButton *>(QStringLiteral("colorizeButton"));
        QVERIFY(colorize);
        // Colorizing ends with a yes/no question. Clicking "no" keeps the result without going on
        // to the Coloring mode, which is checked below.
        ModalAnswer<YesNoDialog> keep([](YesNoDialog *dialog) {
            dialog->findChild<QPushButton *>(QStringLiteral("noButton"))->click();
        });
        colorize->click();
        QVERIFY(keep.done);
        Document *doc = engine->currentDocument();
        // Colorizing also sets the document's tint and temperature, here to -8 and 4.
        QCOMPARE(doc->preset.tintPreset.value, -8);
        QCOMPARE(doc->preset.temp.value, 4);
        QVERIFY(engine->mode() != ToolMode::Coloring);
        bool coloured = false;
        const QImage result = doc->preset.mainImg.convertToFormat(QImage::Format_RGB888);
        // Every seventh row is enough to find colour, and both loops stop at the first hit.
        for (int y = 0; y < result.height() && !coloured; y += 7)
            for (int x = 0; x < result.width() && !coloured; ++x) {
                const QColor c = result.pixelColor(x, y);
                coloured = std::abs(c.red() - c.blue()) > 8;
            }
        QVERIFY(coloured);

        // A scratched print larger than the library works on keeps its size.
        QImage print = TestSupport::gradientImage(3000, 2000);
        {
            // The painter must be finished before the image is saved, hence the inner block.
            QPainter painter(&print);
            painter.setPen(QPen(Qt::white, 3));
            // Four slanted white lines, starting at x = 200, 900, 1600 and 2300, run from the top
            // edge to the bottom.
            for (int x = 200; x < 3000; x += 700)
                painter.drawLine(x, 0, x + 150, 2000);
        }
        const QString scratched = folder.filePath(QStringLiteral("scratched.png"));
        QVERIFY(print.save(scratched));
        window->openImageAction(scratched);
        // Shows that opening did not scale the photo, so the same check after the click speaks for
        // the restoring alone.
        QCOMPARE(engine->currentDocument()->preset.mainImg.size(), QSize(3000, 2000));
        window->colorCorrectionWidget->findChild<QPushButton *>(QStringLiteral("restoreButton"))->click();
        QCOMPARE(engine->currentDocument()->preset.mainImg.size(), QSize(3000, 2000));
    }

    // A palette colour, a press on the view: that pixel takes the colour; Cancel takes it back.
    void colouringPaintsWhereTheViewIsPressed()
    {
        // Set before the window is built; the test works on the CPU view.
        AppConfig::instance().useGpu = false;
        makeWindow();
        QImage rainbow(400, 300, QImage::Format_RGB888);
        // Hue runs with the column from 0 to 358 and lightness with the row from 60 to 159. Every
        // pixel thus has a definite colour of its own against which the brush can show.
        for (int x = 0; x < 400; ++x)
            for (int y = 0; y < 300; ++y)
                rainbow.setPixelColor(x, y, QColor::fromHsl(x * 359 / 400, 120, 60 + y / 3));
        const QString path = folder.filePath(QStringLiteral("rainbow.png"));
        QVERIFY(rainbow.save(path));
        Engine *engine = Engine::instance();
        // Opened through the engine and not by the window's command, so the steps that command
        // would add are done by hand below.
        QVERIFY(engine->open(path) == Engine::OpenSuccess);
        Document *doc = engine->currentDocument();
        window->viewLayout->setCurrentWidget(window->cpuView);
        // What the open command enables.
        window->form()->modePanel->setGroupButtonsEnabled(true);
        window->form()->controlWidget->setEnabled(true);
        // Pending layout events are handled first, so that fitInView() works with the view's final
        // size.
        QCoreApplication::processEvents();
        engine->fitInView();
        engine->waitRenderer();

        // The colouring panel as the tool's opening sets it up.
        ColoringWidget *panel = window->coloringWidget;
        QVERIFY(panel);
        window->controlLayout->setCurrentWidget(panel);
        panel->activate();
        engine->setMode(ToolMode::Coloring);
        window->cpuView->setCursor(Qt::BlankCursor);
        auto *sheet = panel->findChild<ColorSheet *>(QStringLiteral("colorSheet"));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, sheet->cellRect(5, 0).center().toPoint());
        // At full opacity the painted pixel takes the brush's hue and not a blend with the old
        // one, which the hue comparison below relies on.
        panel->findChild<QSlider *>(QStringLiteral("opacitySlider"))->setValue(100);
        // A deep copy, so painting into the document's image cannot reach it.
        const QImage before = doc->preset.mainImg.copy();

        const QPoint press(window->cpuView->width() / 2, window->cpuView->height() / 2);
        bool invertible = false;
        // mainTransform leads from photo to view, so its inverse tells which photo pixel lies
        // under the press.
        const QPoint pixel = doc->mainTransform.inverted(&invertible).map(QPointF(press)).toPoint();
        QVERIFY(invertible);
        // A press beside the photo would paint nothing, so the pixel must lie inside it.
        QVERIFY(before.rect().contains(pixel));
        QTest::mousePress(window->cpuView, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseRelease(window->cpuView, Qt::LeftButton, Qt::NoModifier, press);
        const rgb8 brush = panel->brushColor;
        const QColor painted = doc->preset.mainImg.pixelColor(pixel);
        QVERIFY(painted != before.pixelColor(pixel));
        // Hues are compared in groups of four degrees to allow for rounding: 121 and 123 both give
        // 30.
        QCOMPARE(painted.hslHue() / 4, QColor(brush.r, brush.g, brush.b).hslHue() / 4);

        // The spy records only what is emitted after it is made, so it comes before the click.
        QSignalSpy complete(panel, &ColoringWidget::completeButtonClicked);
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QCOMPARE(complete.size(), 1);
        QCOMPARE(doc->preset.mainImg.pixelColor(pixel), before.pixelColor(pixel));
        // The main window went back to the retouch tools.
        QCOMPARE(engine->mode(), int(ToolMode::Retouch));
    }
};

TESSARO_TEST_MAIN(TestColorizeGui)
#include "tst_colorizegui.moc"
