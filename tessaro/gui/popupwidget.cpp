/*
 * A hint that looks up its dismissal by its text, so setText has to come before showHint and
 * markShown. The close button, the timer and hideAfter(0) meet in innerHide, which stores the
 * dismissal only when the checkbox is ticked. An application-wide event filter keeps the popup in
 * its corner.
 */
#include "gui/popupwidget.h"
#include "ui_popupwidget.h"

#include "gui/textkey.h"

#include <QApplication>
#include <QEvent>
#include <QVariant>

namespace {
const char *const kGroup = "Popup";
}

PopupWidget::PopupWidget(QWidget *parent)
    : QFrame(parent), ui(new Ui::PopupWidget)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint);
    connect(ui->popupCloseButton, &QPushButton::clicked, this, &PopupWidget::innerHide);
    connect(&hideTimer, &QTimer::timeout, this, &PopupWidget::innerHide);
    qApp->installEventFilter(this);
}

PopupWidget::~PopupWidget() { delete ui; }

void PopupWidget::setText(const QString &text) { ui->label->setText(text); }

void PopupWidget::setShowAgainVisible(bool visible) { ui->showAgainCheckbox->setVisible(visible); }

void PopupWidget::setPreviewStrip(QWidget *strip) { previewStrip = strip; }

void PopupWidget::setTutorialPanel(QWidget *panel) { tutorialPanel = panel; }

void PopupWidget::showHint()
{
    if (tutorialPanel && tutorialPanel->isVisible())
        return;
    QVariant dismissed;
    if (rememberedValue(kGroup, ui->label->text(), &dismissed) && dismissed.toBool())
        return;
    moveToPreviewCorner();
    show();
}

void PopupWidget::markShown()
{
    rememberValue(kGroup, ui->label->text(), true);
}

void PopupWidget::moveToPreviewCorner()
{
    const QWidget *owner = parentWidget();
    if (!owner)
        return;
    // In a parent of 1000 by 700, a popup of 300 by 80 gets x 345 and y 560; a visible strip 100
    // high lifts it to 460.
    int y = owner->height() - height() - 60;
    if (previewStrip && previewStrip->isVisible())
        y -= previewStrip->height();
    move(owner->width() - width() - 355, y);
}

void PopupWidget::hideAfter(int msec)
{
    if (isHidden())
        return;
    if (msec == 0) {
        innerHide();
        return;
    }
    if (!hideTimer.isActive())
        hideTimer.start(msec);
}

void PopupWidget::innerHide()
{
    // The timer repeats, so it has to be stopped here or it would fire again.
    hideTimer.stop();
    if (ui->showAgainCheckbox->isChecked())
        markShown();
    hide();
}

bool PopupWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Only the parent's resize is watched: a strip shown or hidden later needs its own call to
    // moveToPreviewCorner.
    if (event->type() == QEvent::Resize && watched && watched == parentWidget())
        moveToPreviewCorner();
    return QFrame::eventFilter(watched, event);
}
