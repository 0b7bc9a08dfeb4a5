/*
 * Connects a bar of view, history and file buttons to the engine and keeps its zoom controls in
 * step with the current document. Zoom travels both ways: the slider and the box set the engine's
 * scale, and the engine's zoomChanged signal writes the resulting scale back into both with their
 * signals blocked, so that no loop starts. Many buttons have two receivers, one that does the
 * work, connected in the constructor, and an on_ slot that reports the usage. An application event
 * filter lets focused input controls keep the file navigation keys, and a resize switches the
 * buttons between text and icon only.
 */
#include "shell/viewcontrolpanel.h"

#include "app/busywait.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "panels/effectswidget.h"
#include "panels/lutwidget.h"
#include "shell/fadedicons.h"
#include "shell/preview.h"

#include "ui_viewcontrolpanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>

#include <cmath>

namespace {

// Controls whose value or cursor the arrow keys move. The folder strip is left out: its arrows
// are the file navigation itself.
bool takesArrowKeys(const QWidget *widget)
{
    if (qobject_cast<const QAbstractItemView *>(widget))
        return !qobject_cast<const Preview *>(widget->parentWidget());
    return qobject_cast<const QAbstractSlider *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

} // namespace

// setupUi comes first because everything after it works on the widgets it creates. It also
// connects the on_ slots by object name, so those need no connect call here, and renaming a button
// in the form would silently cut its slot off.
ViewControlPanel::ViewControlPanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ViewControlPanel)
{
    ui->setupUi(this);

    Engine *engine = Engine::instance();
    connect(ui->fitInViewButton, &QPushButton::clicked, engine, [engine] { engine->fitInView(0.99f); });
    connect(ui->view100Button, &QPushButton::clicked, engine, &Engine::view100);
    connect(ui->zoomInButton, &QPushButton::clicked, engine, &Engine::zoomIn);
    connect(ui->zoomOutButton, &QPushButton::clicked, engine, &Engine::zoomOut);
    connect(engine, &Engine::zoomChanged, this, &ViewControlPanel::zoomChanged);
    connect(ui->resetButton, &QPushButton::clicked, this, &ViewControlPanel::reset);
    // Press and release are passed on separately, so the receiver can tell how long the button is
    // held.
    connect(ui->normalViewButton, &QPushButton::pressed, this, &ViewControlPanel::normalViewButtonPressed);
    connect(ui->normalViewButton, &QPushButton::released, this, &ViewControlPanel::normalViewButtonReleased);
    connect(ui->splitViewButton, &QPushButton::toggled, this, &ViewControlPanel::splitViewButtonToggled);
    connect(ui->undoButton, &QPushButton::clicked, engine, &Engine::undo);
    connect(ui->redoButton, &QPushButton::clicked, engine, &Engine::redo);

    // zoom = (value / 10000)^20: 7672 is about 0.5 %, 11892 about 3200 %.
    ui->zoomSlider->setRange(7672, 11892);
    ui->zoomSlider->hide();
    // The box counts in percent and spans the same zoom as the slider: 0.5 stands for a scale of
    // 0.005 and 3200 for 32.
    ui->zoomSpinBox->setRange(0.5, 3200);

    // The reversed direction puts the icon to the right of the text.
    ui->redoButton->setLayoutDirection(Qt::RightToLeft);

    // Nothing to undo, redo or reset until a photo is open: the history enables them.
    setUndoEnabled(false);
    setRedoEnabled(false);
    setResetEnabled(false);
    fadeDisabledIcons(findChildren<QAbstractButton *>());
    zoomChanged();

    // Measured once, while the buttons still carry their texts. Taking the hint again in compact
    // form would give a smaller threshold, and the layout could flip back and forth.
    compactWidth = sizeHint().width() + 20;
    for (QPushButton *button : {ui->undoButton, ui->redoButton, ui->fitInViewButton, ui->resetButton})
        buttonTexts.insert(button, button->text());

    // The buttons' shortcuts hold for the whole window; a focused slider or box stepped with the
    // arrows must not open the folder's next photo.
    qApp->installEventFilter(this);
}

ViewControlPanel::~ViewControlPanel() { delete ui; }

void ViewControlPanel::setUndoEnabled(bool enabled) { ui->undoButton->setEnabled(enabled); }
void ViewControlPanel::setRedoEnabled(bool enabled) { ui->redoButton->setEnabled(enabled); }
void ViewControlPanel::setResetEnabled(bool enabled) { ui->resetButton->setEnabled(enabled); }

// Sets the button without running the handlers of its toggled signal, so neither the split view
// change nor the usage report is triggered. The earlier blocking state is put back rather than
// false, which keeps a block set by a caller in force.
void ViewControlPanel::setSplitViewChecked(bool checked)
{
    const bool blocked = ui->splitViewButton->blockSignals(true);
    ui->splitViewButton->setChecked(checked);
    ui->splitViewButton->blockSignals(blocked);
}

// Overwrites what setNextFileEnabled and setPreviousFileEnabled have set, so a state for one
// direction has to be set again after this call.
void ViewControlPanel::setFileButtonsEnabled(bool enabled)
{
    for (QPushButton *button : {ui->fileButton, ui->leftFileButton, ui->rightFileButton})
        button->setEnabled(enabled);
}

void ViewControlPanel::setNextFileEnabled(bool enabled) { ui->rightFileButton->setEnabled(enabled); }
void ViewControlPanel::setPreviousFileEnabled(bool enabled) { ui->leftFileButton->setEnabled(enabled); }

// Blocking the signal keeps on_fileButton_toggled, which itself calls this method, from running
// for a change made in code. The tooltip follows the state even when the button was already in it.
void ViewControlPanel::setFileButtonChecked(bool checked)
{
    const bool blocked = ui->fileButton->blockSignals(true);
    ui->fileButton->setChecked(checked);
    ui->fileButton->blockSignals(blocked);
    ui->fileButton->setToolTip(checked ? tr("Hide panel with photo")
                                       : tr("Show other photos from the folder"));
}

bool ViewControlPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ShortcutOverride before it tries the shortcuts; accepting it turns the key into an
    // ordinary key press for the focused widget.
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return QWidget::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    // The override climbs from the focused widget to its window: only its first receiver counts.
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus != widget && widget->isAncestorOf(focus))
        return false;
    if (widget->window() != window() || !takesArrowKeys(widget))
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Arrow keys can arrive with the keypad modifier set, as on macOS, and would then not equal
    // the plain shortcut. Other modifiers stay, so Ctrl with an arrow is a different key.
    const QKeySequence pressed(key->key() | int(key->modifiers() & ~Qt::KeypadModifier));
    // Comparing with the buttons' own shortcuts leaves other keys alone and follows a change of
    // those shortcuts.
    if (pressed != ui->leftFileButton->shortcut() && pressed != ui->rightFileButton->shortcut())
        return false;
    key->accept(); // the key now reaches the control as a key press
    return true;
}

QRect ViewControlPanel::normalViewButtonGeometry() const { return ui->normalViewButton->geometry(); }

// Bounding rectangle of both buttons in the panel's coordinates, including any gap between them.
// mapTo gives the right position even if the buttons sit in nested containers.
QRect ViewControlPanel::historyButtonsGeometry() const
{
    const auto *self = this;
    const QRect undo(ui->undoButton->mapTo(const_cast<ViewControlPanel *>(self), QPoint()), ui->undoButton->size());
    const QRect redo(ui->redoButton->mapTo(const_cast<ViewControlPanel *>(self), QPoint()), ui->redoButton->size());
    return undo.united(redo);
}

QRect ViewControlPanel::zoomButtonsGeometry() const
{
    auto *self = const_cast<ViewControlPanel *>(this);
    const QRect fit(ui->fitInViewButton->mapTo(self, QPoint()), ui->fitInViewButton->size());
    const QRect in(ui->zoomInButton->mapTo(self, QPoint()), ui->zoomInButton->size());
    return fit.united(in);
}

// Shows the engine's scale in both controls. Without the blocking, each setValue would call
// setScale again with a rounded value: scale 0.5 gives slider position 9659, which converts back
// to about 0.4996.
void ViewControlPanel::zoomChanged()
{
    const bool sliderBlocked = ui->zoomSlider->blockSignals(true);
    const bool boxBlocked = ui->zoomSpinBox->blockSignals(true);
    if (Document *doc = Engine::instance()->currentDocument()) {
        const double scale = doc->viewScale;
        // The power 0.05 is the inverse of the 20th power in on_zoomSlider_valueChanged; scale 1
        // lands on 10000.
        ui->zoomSlider->setValue(int(std::pow(scale, 0.05) * 10000));
        // The special text replaces the number at the minimum, so it must be empty here for a
        // photo at 0.5 % to show its zoom.
        ui->zoomSpinBox->setSpecialValueText(QString());
        ui->zoomSpinBox->setValue(scale * 100);
    } else {
        // No photo, no scale: the box's own minimum would read as a zoom of "1%". At its minimum
        // it shows the blank special text instead.
        ui->zoomSpinBox->setSpecialValueText(QStringLiteral(" "));
        ui->zoomSpinBox->setValue(ui->zoomSpinBox->minimum());
    }
    ui->zoomSlider->blockSignals(sliderBlocked);
    ui->zoomSpinBox->blockSignals(boxBlocked);
}

// The 20th power makes equal slider steps multiply the zoom by similar factors: 10000 gives scale
// 1, 11000 gives 1.1^20, about 6.73.
void ViewControlPanel::on_zoomSlider_valueChanged(int value)
{
    Engine::instance()->setScale(float(std::pow(value / 10000.0, 20)));
}

void ViewControlPanel::on_zoomSpinBox_valueChanged(double arg1)
{
    Engine::instance()->setScale(float(arg1 / 100));
}

void ViewControlPanel::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // If the size hint was 900, the threshold is 920: a width of 919 is compact, 920 shows the
    // texts.
    const bool compact = e->size().width() < compactWidth;
    for (QPushButton *button : {ui->undoButton, ui->redoButton, ui->resetButton}) {
        const int width = compact ? 38 : (button == ui->resetButton ? 100 : 110);
        // Equal minimum and maximum fix the width whatever the text. The fit button only loses its
        // text and keeps its own size limits.
        button->setMinimumWidth(width);
        button->setMaximumWidth(width);
    }
    for (QPushButton *button : {ui->undoButton, ui->redoButton, ui->fitInViewButton, ui->resetButton})
        button->setText(compact ? QString() : buttonTexts.value(button));
}

// Only reports the usage; the zoom itself comes from the constructor's connection to the engine.
// The same split holds for the zoom in, fit and 100 % buttons.
void ViewControlPanel::on_zoomOutButton_clicked() { UsageTracker::instance()->reportAction(QStringLiteral("ZoomOut")); }
void ViewControlPanel::on_zoomInButton_clicked() { UsageTracker::instance()->reportAction(QStringLiteral("ZoomIn")); }
void ViewControlPanel::on_normalViewButton_clicked()
{
    UsageTracker::instance()->reportAction(QStringLiteral("NormalView"));
}

void ViewControlPanel::on_splitViewButton_toggled(bool checked)
{
    // Only switching the split view on is counted, not switching it off.
    if (checked)
        UsageTracker::instance()->reportAction(QStringLiteral("SplitView"));
}

void ViewControlPanel::on_fitInViewButton_clicked()
{
    UsageTracker::instance()->reportAction(QStringLiteral("FitInView"));
}

void ViewControlPanel::on_view100Button_clicked() { UsageTracker::instance()->reportAction(QStringLiteral("View100")); }

void ViewControlPanel::on_leftFileButton_clicked()
{
    UsageTracker::instance()->reportEvent(QStringLiteral("Navigation"), QStringLiteral("Previous"));
    emit fileLeftButtonPressed();
}

void ViewControlPanel::on_rightFileButton_clicked()
{
    UsageTracker::instance()->reportEvent(QStringLiteral("Navigation"), QStringLiteral("Next"));
    emit fileRightButtonPressed();
}

void ViewControlPanel::on_fileButton_toggled(bool checked)
{
    UsageTracker::instance()->reportEvent(QStringLiteral("PreviewPanel"),
                                          checked ? QStringLiteral("Open") : QStringLiteral("Close"));
    // The button already has this state after the user's click, so the call only brings the
    // tooltip up to date.
    setFileButtonChecked(checked);
    emit fileButtonPressed(checked);
    Engine *engine = Engine::instance();
    // The strip's appearance resizes the view first.
    BusyWait::settle();
    // Comes last, so that the engine is told of the move after the strip has opened or closed and
    // the pending resize has been handled.
    engine->moved(true);
}
