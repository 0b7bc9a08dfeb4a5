// The Basic tab and its automatic-improvement popup inside the real main window on the offscreen
// platform: sliders dragged with the mouse, the hidden auto block reached from code, the popup's
// boxes ticked with the mouse; the document's state and the CPU view follow.
#include "testsupport.h"
#include "documents.h"
#include "mainwindowfixture.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/autowidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "gpu/cpuview.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"
#include "tools/toolset.h"

#include "ui_mainwindow.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QToolButton>

#include <memory>

// Each test row gets a fresh window and a newly opened photo from init(), while the engine is one
// shared instance that cleanup() has to empty again. The tests act on widgets, call settle(), then
// compare the widget, the current document's preset and the CPU view's image or render count. The
// working directory and the usage sink are set once for the whole run.
class TestBasicWindow : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;
    // Filled by the sink from initTestCase(). init() clears it before building the window, so
    // reports made during set-up may still be in it; tests look at the last entry.
    QList<QStringList> reports;

    Engine *engine() const { return Engine::instance(); }
    QStackedLayout *controls() const { return qobject_cast<QStackedLayout *>(form()->controlWidget->layout()); }
    Ui::MainWindow *form() const { return window->form(); }
    // Returns a reference into the open document, so each call reads the live state. It needs an
    // open photo, which init() provides.
    Preset &preset() const { return engine()->currentDocument()->preset; }
    BasicCorrectionWidget *basic() const { return window->findChild<ColorCorrectionWidget *>()->basicCorrectionWidget(); }
    AutoWidget *popup() const { return basic()->autoWidget(); }
    CpuRenderer *view() const { return window->tools()->views().renderer; }
    // Searches the whole subtree by object name and gives null when nothing of that type matches,
    // so callers verify the result.
    template <class T = QWidget>
    T *child(QWidget *parent, const char *name) const
    {
        return parent->findChild<T *>(QLatin1String(name));
    }

    // Alternates between waiting for the renderer and running events until the view is idle. The
    // limit of 100 rounds keeps a view that stays busy from hanging the test; the last round runs
    // even if the view was idle from the start.
    void settle()
    {
        for (int i = 0; i < 100 && !view()->isIdle(); ++i) {
            engine()->waitRenderer();
            QCoreApplication::processEvents();
        }
        engine()->waitRenderer();
        QCoreApplication::processEvents();
    }

    // The deep copy keeps an earlier picture fixed for comparison while the view goes on
    // rendering. Without a front image the result is a null QImage.
    QImage shown() const { return view()->frontImage() ? view()->frontImage()->copy() : QImage(); }


    // Clicks near the left edge, on the indicator: a check box can be wider than its label, and a
    // click in the blank part, such as the centre of a wide box, does not toggle it.
    void tick(QCheckBox *box)
    {
        QVERIFY(box && box->isVisible());
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        // The tuning file and the other data files sit beside the built program.
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        UsageTracker::setSink([this](const QStringList &report) { reports << report; });
    }
    void cleanupTestCase()
    {
        // The sink's lambda holds this object's pointer, so it is removed before the object goes.
        UsageTracker::setSink({});
        QDir::setCurrent(savedCurrent);
    }
    void init()
    {
        reports.clear();
        // Settings and the GPU switch come before the window is made, so its construction already
        // sees them.
        QSettings().clear();
        AppConfig::instance().useGpu = false;
        window = std::make_unique<MainWindow>();
        window->showNormal();
        window->resize(1300, 900);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));

        const QString path = folder.filePath(QStringLiteral("photo.png"));
        if (!QFile::exists(path))
            QVERIFY(TestSupport::gradientImage(480, 320).save(path));
        // Opens the photo on the engine directly rather than through the window's command; the
        // lines after it bring the CPU view to the front, enable the panel and send out the preset
        // by hand.
        QCOMPARE(engine()->open(path), Engine::OpenSuccess);
        qobject_cast<QStackedLayout *>(form()->viewWidget->layout())->setCurrentWidget(window->tools()->views().cpu->widget());
        window->form()->controlWidget->setEnabled(true);
        emit engine()->setPreset(engine()->currentDocument()->preset);
        engine()->fitInView();
        engine()->precompute(true);
        // Ends the set-up renders, so the images and counts a test takes first belong to a
        // finished picture.
        settle();
        // The Basic tab is the panel's first page.
        auto *tabs = child<QTabWidget>(window->findChild<ColorCorrectionWidget *>(), "tabWidget");
        QVERIFY(tabs);
        // isAncestorOf() is false for the widget itself, hence the second case for a page that is
        // the Basic widget.
        QVERIFY(tabs->currentWidget()->isAncestorOf(basic()) || tabs->currentWidget() == basic());
        QVERIFY(basic()->isVisible());
    }
    // Runs after a failed test too, so the popup may still be open. The popup is reached through
    // the window, and the photos are closed while the window exists, so the window goes last.
    void cleanup()
    {
        if (popup())
            popup()->hide();
        engine()->waitRenderer();
        engine()->setMode(ToolMode::ColorCorrection);
        closeAllDocuments();
        window.reset();
    }

    void slidersDraggedByMouse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("report");
        QTest::newRow("exposure") << "exposureSlider" << "Basic_Exposure";
        QTest::newRow("contrast") << "contrastSlider" << "Basic_Contrast";
        QTest::newRow("saturation") << "saturationSlider" << "Basic_Saturation";
        QTest::newRow("shadows") << "shadowsSlider" << "Basic_Shadows";
    }
    // Follows one drag through the slider, its spin box, the preset, the view and the usage
    // report. The exact value depends on the slider's geometry, so only a value above 40 is asked
    // for and the rest is compared with the slider.
    void slidersDraggedByMouse()
    {
        QFETCH(QString, name);
        QFETCH(QString, report);
        auto *slider = child<QSlider>(basic(), qPrintable(name));
        QVERIFY(slider && slider->isVisible());
        const QImage before = shown();
        const int renders = view()->renderCount();

        MainWindowStage::dragSlider(slider, 0.9);
        settle();

        QVERIFY2(slider->value() > 40, qPrintable(QString::number(slider->value())));
        // Relies on paired object names: exposureSlider belongs to exposureSpinBox.
        auto *spin = child<QSpinBox>(basic(), qPrintable(QString(name).replace("Slider", "SpinBox")));
        QCOMPARE(spin->value(), slider->value());
        // Shadows have no field of their own here; they are entry 1 of partExp. Any new row
        // without its own branch would be compared with that entry as well.
        int stored = 0;
        if (name == "exposureSlider")
            stored = preset().exposure.value;
        else if (name == "contrastSlider")
            stored = preset().contrast.value;
        else if (name == "saturationSlider")
            stored = preset().saturation.value;
        else
            stored = preset().partExp[1].value;
        QCOMPARE(stored, slider->value());
        QTRY_VERIFY_WITH_TIMEOUT(view()->renderCount() > renders, 10000);
        QVERIFY(shown() != before);
        QVERIFY(!reports.isEmpty());
        // A report is the name followed by the value as text, so exposure at 75 would be
        // {"Basic_Exposure", "75"}.
        QCOMPARE(reports.last(), (QStringList{report, QString::number(slider->value())}));
    }

    void autoBlockAndPopupBoxes()
    {
        // The block is hidden in the shipped layout; the code reaches it.
        auto *strength = child<QSlider>(basic(), "autoSlider");
        auto *settings = child<QToolButton>(basic(), "autoSettingsButton");
        QVERIFY(strength && settings);
        const QImage plain = shown();

        auto *start = child<QPushButton>(basic(), "autoButton");
        QVERIFY(start);
        // A mouse click needs a visible widget, while click() also works on a hidden one.
        if (start->isVisible())
            QTest::mouseClick(start, Qt::LeftButton);
        else
            start->click();
        settle();
        strength->setValue(100);
        settle();
        QCOMPARE(preset().autoImprove.value, 100);
        QTRY_VERIFY_WITH_TIMEOUT(shown() != plain, 10000);

        settings->click();
        QTRY_VERIFY_WITH_TIMEOUT(popup()->isVisible(), 10000);
        auto *exposureBox = child<QCheckBox>(popup(), "exposureCheckBox");
        auto *skyBox = child<QCheckBox>(popup(), "skyCheckBox");
        QVERIFY(exposureBox && skyBox);

        // Exposure correction off: the user's exposure is back in the state and on the slider.
        QVERIFY(exposureBox->isChecked());
        // Read before the box is unticked, because this is the value that must come back.
        const int userExposure = preset().autoImprove.exposureOld;
        tick(exposureBox);
        settle();
        QVERIFY(!exposureBox->isChecked());
        QVERIFY(!preset().autoImprove.exposure);
        QCOMPARE(preset().exposure.value, userExposure);
        QCOMPARE(child<QSlider>(basic(), "exposureSlider")->value(), userExposure);
        // A click inside the popup must not close it; the sky box is ticked next in the same
        // popup.
        QVERIFY(popup()->isVisible());

        // Sky on: the flag reaches the state and the view renders again.
        const bool sky = skyBox->isChecked();
        // Counts renders instead of comparing pictures, so the check holds even if the flag
        // changes no pixel of this photo. The box's first state is not assumed either: the click
        // only has to invert it.
        const int renders = view()->renderCount();
        tick(skyBox);
        settle();
        QCOMPARE(skyBox->isChecked(), !sky);
        QCOMPARE(preset().autoImprove.sky, !sky);
        QTRY_VERIFY_WITH_TIMEOUT(view()->renderCount() > renders, 10000);
    }
};

TESSARO_TEST_MAIN(TestBasicWindow)
#include "tst_basicwindow.moc"
