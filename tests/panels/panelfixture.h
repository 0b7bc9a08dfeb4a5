#pragma once
// The Basic tab and its options popup as the main window holds them, against the real engine: a
// host window (the popup's parent and mainWindowInstance), the colour-correction panel with the
// Basic tab, the CPU view and the curves and portrait panels. The engine's readPreset and
// setPreset broadcasts reach the panels the way the main window passes them on, and the panels'
// valueChanged starts a compute.

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include "shell/enginelinks.h"
#include "../algorithms/autofixture.h"
#include "../gui/guitest.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "panels/autowidget.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/curvewidget.h"
#include "panels/glamourwidget.h"
#include "gpu/cpuview.h"
#include "gui/gesturehook.h"
#include "toolrig.h"
#include "render/cpurenderer.h"

class PanelHarness {
public:
    QWidget *window = nullptr;
    ColorCorrectionWidget *colorCorrection = nullptr;
    BasicCorrectionWidget *basic = nullptr;
    AutoWidget *popup = nullptr;
    CurveWidget *curves = nullptr;
    GlamourWidget *glamour = nullptr;
    CpuView *view = nullptr;
    CpuRenderer *renderer = nullptr;
    QTemporaryDir dir;
    // Every usage report, as its texts.
    QVector<QStringList> reports;

    Engine *engine() const { return Engine::instance(); }

    // Controls of the Basic tab, then of the popup, by object name.
    template <class T = QWidget>
    T *control(const char *name) const
    {
        if (T *w = basic->findChild<T *>(QLatin1String(name)))
            return w;
        return GuiTest::child<T>(popup, name);
    }
    // The popup's own, for the names both forms use ("autoLabel", "line_2").
    template <class T = QWidget>
    T *popupControl(const char *name) const
    {
        return GuiTest::child<T>(popup, name);
    }
    QSlider *slider(const char *name) const { return control<QSlider>(name); }
    QSpinBox *spinBox(const char *name) const { return control<QSpinBox>(name); }
    QCheckBox *box(const char *name) const { return control<QCheckBox>(name); }
    Document *document() const { return engine()->currentDocument(); }

    void setUp()
    {
        GuiTest::useDarkLook();
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        window = new QWidget;
        window->resize(760, 520);
        mainWindowInstance = window;
        colorCorrection = new ColorCorrectionWidget(window);
        colorCorrection->setFixedWidth(320);
        renderer = new CpuRenderer(window);
        view = new CpuView(window);
        view->setRenderer(renderer);
        view->setRouter(TestTools::router());
        auto *layout = new QHBoxLayout(window);
        layout->addWidget(colorCorrection);
        layout->addWidget(view, 1);
        curves = new CurveWidget(window);
        curves->hide();
        glamour = new GlamourWidget(window);
        glamour->hide();
        glamour->setTools(TestTools::tools());
        basic = colorCorrection->basicCorrectionWidget();
        popup = basic->autoWidget();

        Engine *e = engine();
        { EditViews views; views.renderer = renderer; views.cpu = view; e->setViews(views); }
        EngineLinks::basicCorrection(e, basic);
        PanelLinks::corrections(colorCorrection, curves, glamour);
        QObject::connect(colorCorrection, &ColorCorrectionWidget::valueChanged, e, &Engine::compute);
        QObject::connect(e, &Engine::readPreset, colorCorrection, [this](Preset &p) {
            colorCorrection->readPreset(p);
            curves->readPreset(p);
        });
        QObject::connect(
            e, &Engine::setPreset, colorCorrection,
            [this](Preset p) {
                Document *doc = document();
                if (!doc)
                    return;
                doc->preset = p;
                colorCorrection->setPreset(doc->preset);
                curves->setPreset(doc->preset);
            },
            Qt::DirectConnection);
        Preset defaults;
        colorCorrection->setDefault(defaults);
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
        // As the window does: a slider let go is one undo step.
        GestureHook::set([](int delayMs) { Engine::instance()->gestureEnded(delayMs); });

        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            qWarning("the host window was not exposed");
        AutoFixture::photo(320, 240).save(dir.filePath("photo.png"));
    }

    void tearDown()
    {
        closePhoto();
        UsageTracker::setSink(nullptr);
        GestureHook::set(nullptr);
        Engine *e = engine();
        e->setViews(EditViews());
        delete window;
        mainWindowInstance = nullptr;
    }

    // Opens the generated photo as the main window does: the tuning panel seeds the exposure
    // tables, the panels show the state and the automatic block is closed.
    Document *openPhoto()
    {
        if (engine()->open(dir.filePath("photo.png")) != Engine::OpenSuccess)
            return nullptr;
        Document *doc = document();
        if (!AutoFixture::applyShippedTuning(doc->preset)
            || !AutoFixture::applyShippedTuning(doc->initialPreset))
            return nullptr;
        engine()->setMode(ToolMode::ColorCorrection);
        emit engine()->setPreset(doc->preset);
        basic->hideAutoControls();
        engine()->resetHistory();
        engine()->fitInView();
        settle();
        reports.clear();
        UsageTracker::instance()->resetAutoCorrection();
        return doc;
    }

    void closePhoto()
    {
        settle();
        engine()->closeDocument();
        engine()->currentIndex = -1;
        renderer->clear();
    }

    // Lets every started render finish and the queued events run.
    void settle()
    {
        for (int i = 0; i < 100 && !renderer->isIdle(); ++i) {
            engine()->waitRenderer();
            QCoreApplication::processEvents();
        }
        engine()->waitRenderer();
        QCoreApplication::processEvents();
    }

    // Mean of every byte the view shows.
    double viewBrightness() const
    {
        const QImage *image = renderer->frontImage();
        if (!image || image->isNull())
            return -1;
        const QImage rgb = image->convertToFormat(QImage::Format_RGB888);
        qint64 sum = 0;
        for (int y = 0; y < rgb.height(); ++y) {
            const uchar *row = rgb.constScanLine(y);
            for (int x = 0; x < rgb.width() * 3; ++x)
                sum += row[x];
        }
        return double(sum) / (double(rgb.width()) * rgb.height() * 3);
    }

    static QPoint handleCentre(QSlider *slider)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.state |= QStyle::State_Horizontal;
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        option.subControls = QStyle::SC_All;
        return slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    }

    // Presses the handle, drags it to the fraction of the slider's width and releases there.
    static void drag(QSlider *slider, double fraction)
    {
        const QPoint from = handleCentre(slider);
        const QPoint to(int(fraction * (slider->width() - 1)), from.y());
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
        GuiTest::sendDrag(slider, QPoint((from.x() + to.x()) / 2, from.y()));
        GuiTest::sendDrag(slider, to);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
    }
};
