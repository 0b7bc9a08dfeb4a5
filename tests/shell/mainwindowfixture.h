#pragma once
// The main-window tests' stage: a fresh window shown and active, and the engine emptied of photos
// and back in its resting mode afterwards.

#include <QtTest/QtTest>
#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSize>
#include <memory>

#include "app/appconfig.h"
#include "documents.h"
#include "engine/engine.h"
#include "render/cpurenderer.h"
#include "app/globals.h"
#include "shell/mainwindow.h"

// A class, not a namespace, so the window can let it set what start-up sets.
class MainWindowStage {
public:
    // A new window on the CPU views, its notices already done; `filterEvents` hands it the
    // application's events as start-up does. False when it never became active.
    static bool show(std::unique_ptr<MainWindow> &window, const QSize &size, bool filterEvents = false)
    {
        AppConfig::instance().useGpu = false;
        window = std::make_unique<MainWindow>();
        window->noticesStarted = true;
        if (filterEvents)
            qApp->installEventFilter(window.get());
        window->showNormal();
        window->resize(size);
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Closes every photo and leaves the engine in the colour-correction mode with history on.
    static void closePhotos()
    {
        Engine *engine = Engine::instance();
        engine->waitRenderer();
        engine->setMode(ToolMode::ColorCorrection);
        engine->historyEnabled = true;
        closeAllDocuments();
    }

    // Until the CPU view (the main window's when none is given) has presented its last render.
    static void settle(CpuRenderer *view = nullptr)
    {
        Engine *engine = Engine::instance();
        if (!view)
            if (auto *window = qobject_cast<MainWindow *>(mainWindowInstance))
                view = window->cpuRenderer;
        for (int i = 0; i < 100 && view && !view->isIdle(); ++i) {
            engine->waitRenderer();
            QCoreApplication::processEvents();
        }
        engine->waitRenderer();
        QCoreApplication::processEvents();
    }

    // Press on the handle, one move to `fraction` of the groove, release.
    static void dragSlider(QSlider *slider, double fraction)
    {
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QPoint from = slider->style()
                                ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
                                .center();
        const QPoint to(int(fraction * (slider->width() - 1)), from.y());
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, slider->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
    }

    // closePhotos(), then the window goes (with its event filter, if it had one).
    static void tearDown(std::unique_ptr<MainWindow> &window)
    {
        if (window)
            qApp->removeEventFilter(window.get());
        closePhotos();
        window.reset();
    }
};
