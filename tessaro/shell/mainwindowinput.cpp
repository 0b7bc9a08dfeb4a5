// The main window filters every event of the program (start-up installs it on the application):
// input pauses become undo steps, drags pan, the wheel zooms or resizes the brush, Space and Shift
// lend the brush tools a hand tool, Alt picks a screen colour while colouring, and clicks elsewhere
// close the search and the folder tip.
#include "shell/mainwindow.h"
#include "tools/toolrouter.h"

#include "app/globals.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "gui/popupwidget.h"
#include "notices/noticescheduler.h"
#include "shell/tutorialwidget.h"
#include "panels/adjustmentbrushwidget.h"
#include "panels/coloringwidget.h"
#include "panels/fgextractwidget.h"
#include "panels/redeyeswidget.h"
#include "panels/spotremovalwidget.h"
#include "gpu/cpuview.h"
#include "shell/searchwidget.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWheelEvent>

#include <cmath>

namespace {

// Modes whose view shows the tool's own brush cursor.
bool isBrushMode(int mode)
{
    switch (mode) {
    case ToolMode::SpotRemoval:
    case ToolMode::HealingBrush:
    case ToolMode::AdjustmentBrush:
    case ToolMode::GraduatedFilter:
    case ToolMode::RadialFilter:
    case ToolMode::RedEyes:
    case ToolMode::FgExtract:
    case ToolMode::Sunrays:
    case ToolMode::Patch:
    case ToolMode::Coloring:
        return true;
    default:
        return false;
    }
}

// Crop and geometry own the view: it never pans there.
bool isPanLocked(int mode)
{
    return ToolMode::traits(mode).ownsView;
}

// Modes where the wheel over the view changes the brush size.
bool wheelSizesBrush(int mode)
{
    switch (mode) {
    case ToolMode::SpotRemoval:
    case ToolMode::HealingBrush:
    case ToolMode::AdjustmentBrush:
    case ToolMode::RedEyes:
    case ToolMode::FgExtract:
    case ToolMode::Coloring:
        return true;
    default:
        return false;
    }
}

bool cursorOver(const QWidget *widget)
{
    return widget && widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

bool isNavigationKey(const QEvent *event)
{
    const int key = static_cast<const QKeyEvent *>(event)->key();
    return key == Qt::Key_Space || key == Qt::Key_Shift;
}

// Halves away from zero, also for negative coordinates.
int roundAway(double value)
{
    return int(std::lround(value));
}


bool isModifierKey(int key)
{
    return key == Qt::Key_Control || key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr;
}
} // namespace

void MainWindow::changeBrushSize(int mode, int step)
{
    switch (mode) {
    case ToolMode::AdjustmentBrush:
        if (adjustmentBrushWidget)
            adjustmentBrushWidget->changeSize(step);
        break;
    case ToolMode::SpotRemoval:
        if (spotRemovalWidget)
            spotRemovalWidget->changeSize(step);
        break;
    case ToolMode::HealingBrush:
        if (healingBrushWidget)
            healingBrushWidget->changeSize(step);
        break;
    case ToolMode::FgExtract:
        if (fgExtractWidget)
            fgExtractWidget->changeBrushSize(step);
        break;
    case ToolMode::RedEyes:
        if (redEyesWidget)
            redEyesWidget->changeSize(step / 3);
        break;
    case ToolMode::Coloring:
        if (coloringWidget)
            coloringWidget->changeSize(step);
        break;
    default:
        break;
    }
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == this && type == QEvent::WindowActivate && !noticesStarted) {
        NoticeScheduler::instance()->showOthersDialogs(gpuAvailable);
        noticesStarted = true;
    }

    // Input reaches the window handle first and the widget after it: seen twice, a press and its
    // release would clear the pressed state before the release reaches the widget.
    if (!watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);

    Engine *engine = Engine::instance();
    const bool gpu = engine->usesGpu() && glWidget;
    QWidget *mainView = gpu ? static_cast<QWidget *>(glWidget) : cpuView;
    QWidget *beforeView = gpu ? static_cast<QWidget *>(glWidgetOrigin) : cpuRendererOrigin;
    Document *doc = engine->currentDocument();
    if (!doc || !mainView)
        return QMainWindow::eventFilter(watched, event);

    // A release a widget ignored travels on to its parents as copies with the same time stamp;
    // the copies belong to the release that ended the press.
    bool releaseCopy = false;
    if (type == QEvent::MouseButtonPress) {
        releaseStampValid = false;
    } else if (type == QEvent::MouseButtonRelease) {
        const ulong stamp = static_cast<QMouseEvent *>(event)->timestamp();
        releaseCopy = releaseStampValid && !event->spontaneous() && stamp == releaseStamp;
        releaseStamp = stamp;
        releaseStampValid = true;
    }

    // Input pauses become undo steps: every request restarts the engine's one-shot timer.
    // A press of the mouse starts another action: the input still waiting for its pause is a step
    // of its own before the press takes effect. Dropped, it would merge into the clicked change,
    // or be lost when the click is Undo.
    if (type == QEvent::MouseButtonPress)
        engine->flushQueueHistory();
    QWidget *focus = QApplication::focusWidget();
    if (!qobject_cast<QPlainTextEdit *>(focus)) {
        // A key press goes on with the typing, which stays one step. A modifier alone starts
        // nothing: the shortcut it leads to (Ctrl+Z) must still find the step the last input left
        // pending, or that input is lost.
        const bool modifierOnly = type == QEvent::KeyPress
            && isModifierKey(static_cast<QKeyEvent *>(event)->key());
        if (type == QEvent::KeyPress && !modifierOnly)
            engine->discardQueueHistory();
        // The release that ends a press still finds mousePressed set and schedules nothing.
        if (!mousePressed && !releaseCopy) {
            if (type == QEvent::KeyRelease) {
                if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab)
                    engine->addToHistory();
                else
                    engine->addToQueueHistory(750);
            } else if (type == QEvent::Wheel || type == QEvent::MouseButtonRelease) {
                engine->addToQueueHistory(250);
            }
        }
    }

    const bool toMain = watched == mainView;
    const bool toBefore = beforeView && watched == beforeView;
    const bool overMain = toMain && cursorOver(mainView);
    const bool overBefore = toBefore && cursorOver(beforeView);
    if (type == QEvent::MouseButtonPress && overMain)
        mainView->setFocus(Qt::OtherFocusReason);

    const int mode = engine->mode();
    const bool brush = isBrushMode(mode);
    const bool panLocked = isPanLocked(mode);
    const bool searchFocused = searchWidget && searchWidget->lineEdit()->hasFocus();

    // Alt picks a screen colour while colouring.
    bool keyHandled = false;
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Alt) {
        if (type == QEvent::KeyPress) {
            if (watched == this && mode == ToolMode::Coloring && coloringWidget && !coloringWidget->picking) {
                coloringWidget->pickScreenColor();
                cpuView->setCursor(Qt::CrossCursor);
                coloringWidget->picking = true;
                cpuView->update();
                keyHandled = true;
            }
        } else {
            if (coloringWidget && coloringWidget->picking) {
                coloringWidget->endColorPickingWithOldColor();
                coloringWidget->picking = false;
                cpuView->update();
            }
            keyHandled = true;
        }
    }

    // Space and Shift go to the view under the cursor unless the user is typing.
    if (!keyHandled && (type == QEvent::KeyPress || type == QEvent::KeyRelease) && isNavigationKey(event)
        && !qobject_cast<QTextEdit *>(focus) && !qobject_cast<QAbstractSpinBox *>(focus)
        && !qobject_cast<QPlainTextEdit *>(focus) && !searchFocused) {
        if (overMain)
            mainView->setFocus();
        if (overBefore)
            beforeView->setFocus();
    }

    const auto panBy = [this, engine, doc](const QPoint &at) {
        const double s = doc->viewScale;
        engine->addPos(QPointF((lastPanPos.x() - at.x()) / s, (lastPanPos.y() - at.y()) / s), true);
        lastPanPos = at;
    };

    switch (type) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (searchFocused && watched->isWidgetType()) {
            QLineEdit *edit = searchWidget->lineEdit();
            if (!cursorOver(edit)) {
                const QString text = edit->text().trimmed();
                if (searchWidget->isNotFoundVisible() && !SearchWidget::hasLatinLetters(edit->text())
                    && !text.isEmpty())
                    UsageTracker::instance()->reportEvent(QStringLiteral("Search"), QStringLiteral("Not_Found"),
                                                          text, QString(), QString(), QString(), QString(),
                                                          QString(), QString());
                searchWidget->clearSearch();
            }
        }
        if (searchWidget)
            searchWidget->hideRecentIfMouseOutside();
        if (tutorialWidget && tutorialWidget->folderTip && tutorialWidget->isVisible() && !cursorOver(tutorialWidget))
            tutorialWidget->hide();
        mousePressed = true;

        if (toMain) {
            if (!panLocked && (!brush || (engine->panning && overMain))) {
                mainView->setCursor(Qt::ClosedHandCursor);
                panning = true;
                lastPanPos = mouse->pos();
            }
        } else if (toBefore) {
            beforeView->setCursor(Qt::ClosedHandCursor);
            if (overBefore && !panLocked) {
                panning = true;
                lastPanPos = mouse->pos();
                return true;
            }
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (toMain && !toolRouter->isDragging()) {
            if (mousePressed && !panLocked && (!brush || engine->panning)) {
                if (brush && navigatePopup && navigatePopup->isVisible()) {
                    navigatePopup->hideAfter(10000);
                    navigatePopup->markShown();
                }
                panBy(mouse->pos());
                // Portrait retouch and reshaping also follow the pointer while panning.
                if (mode != ToolMode::Glamour && mode != ToolMode::FacePlastic)
                    return true;
            }
        } else if (toBefore) {
            if (panning && !panLocked) {
                panBy(mouse->pos());
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        mousePressed = false;
        if (toMain && !toolRouter->isDragging()) {
            if (!((brush && !engine->panning) || panLocked))
                mainView->setCursor(engine->panning ? Qt::OpenHandCursor : Qt::ArrowCursor);
            panning = false;
        } else if (toBefore) {
            if (!panLocked)
                beforeView->setCursor(engine->panning ? Qt::OpenHandCursor : Qt::ArrowCursor);
            panning = false;
        }
        break;
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (toMain)
            handleKeyPress(key, watched);
        if (toMain && brush && overMain && isNavigationKey(event) && !mousePressed && !searchFocused) {
            // Held down, or a second key while the hand is already on: the saved cursor stays.
            if (key->isAutoRepeat() || engine->panning)
                return true;
            engine->panning = true;
            savedViewCursor = mainView->cursor();
            mainView->setCursor(Qt::OpenHandCursor);
            mainView->update();
            mainView->setFocus();
            return true;
        }
        break;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isNavigationKey(event) && brush && engine->panning && !searchFocused) {
            if (key->isAutoRepeat())
                return true;
            engine->panning = false;
            mainView->setCursor(savedViewCursor);
            mainView->update();
            return true;
        }
        break;
    }
    case QEvent::Wheel: {
        if (toolRouter->isDragging())
            break;
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint angle = wheel->angleDelta();
        const int delta = angle.y() != 0 ? angle.y() : angle.x();
        if (overMain && wheelSizesBrush(mode)) {
            if (!mousePressed)
                changeBrushSize(mode, delta > 0 ? 3 : -3);
            return true;
        }
        if (overMain || overBefore) {
            QWidget *view = overMain ? mainView : beforeView;
            const QPoint at = view->mapFromGlobal(QCursor::pos());
            const QPointF shift(qRound(at.x() - view->width() / 2.0), qRound(at.y() - view->height() / 2.0));
            if (delta > 0)
                engine->zoomInShift(shift);
            else
                engine->zoomOutShift(shift);
            return true;
        }
        break;
    }
    case QEvent::WindowActivate:
        // A key released while the window was inactive was never seen.
        if (engine->panning) {
            engine->panning = false;
            mainView->setCursor(Qt::BlankCursor);
            mainView->update();
        }
        break;
    default:
        break;
    }

    // Manual colouring paints with presses and moves the pan did not take.
    if (toMain && mode == ToolMode::Coloring && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove)
        && mousePressed && !panning && !engine->panning) {
        const QPointF at = static_cast<QMouseEvent *>(event)->localPos() * double(dpiFactor);
        engine->paintColoring(QPoint(roundAway(at.x()), roundAway(at.y())));
    }

    return QMainWindow::eventFilter(watched, event);
}
