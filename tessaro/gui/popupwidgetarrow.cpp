/*
 * Places a bubble to the left of a target widget and stops showing it once it has been closed.
 * showNear looks up the dismissal by the label's text, so setText has to come first. A click, the
 * timer and hideAfter(0) end in innerHide, which stores the dismissal each time without asking. An
 * application-wide event filter makes the popup follow its target.
 */
#include "gui/popupwidgetarrow.h"

#include "gui/textkey.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QVariant>

namespace {
const char *const kGroup = "PopupArrow";
// Where the arrow of the bubble picture points, measured from the popup's top.
const int kArrowY = 33;

// A null widget on either side stands for global coordinates, which is what the position of a
// parentless widget already is.
QPoint mapPoint(const QWidget *from, const QPoint &p, const QWidget *to)
{
    const QPoint global = from ? from->mapToGlobal(p) : p;
    return to ? to->mapFromGlobal(global) : global;
}
} // namespace

PopupWidgetArrow::PopupWidgetArrow(QWidget *parent)
    : QFrame(parent), ui(new Widgets)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PopupWidgetArrow"));
    resize(305, 67);
    setWindowTitle(tr("Form"));
    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    const int left = style()->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, this);
    const int top = style()->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, this);
    const int right = style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, this);
    ui->gridLayout->setContentsMargins(left, top, right, 10);
    ui->label = new QLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    ui->label->setWordWrap(true);
    ui->gridLayout->addWidget(ui->label, 0, 0, 1, 2);

    setWindowFlags(Qt::FramelessWindowHint);
    connect(&hideTimer, &QTimer::timeout, this, &PopupWidgetArrow::innerHide);
    qApp->installEventFilter(this);
}

PopupWidgetArrow::~PopupWidgetArrow() { delete ui; }

void PopupWidgetArrow::setText(const QString &text) { ui->label->setText(text); }

void PopupWidgetArrow::showNear(QWidget *newTarget, int newXOffset)
{
    target = newTarget;
    xOffset = newXOffset;
    QVariant dismissed;
    if (rememberedValue(kGroup, ui->label->text(), &dismissed) && dismissed.toBool())
        return;
    placeNearTarget();
    show();
}

void PopupWidgetArrow::placeNearTarget()
{
    if (!target)
        return;
    const QPoint t = mapPoint(target->parentWidget(), target->pos(), parentWidget());
    // A target mapped to (500, 200), 30 high, with offset 10 and a popup 305 wide gives x 185 and
    // y 200 + 15 - 33 = 182, so the arrow points at 215, the target's middle.
    move(t.x() - width() - xOffset, t.y() + target->height() / 2 - kArrowY);
}

void PopupWidgetArrow::hideAfter(int msec)
{
    if (isHidden())
        return;
    if (msec == 0) {
        innerHide();
        return;
    }
    // A running timer keeps its first deadline: hideAfter(5000) followed by hideAfter(1000) still
    // hides after 5 seconds.
    if (!hideTimer.isActive())
        hideTimer.start(msec);
}

void PopupWidgetArrow::innerHide()
{
    // The timer repeats until it is stopped.
    hideTimer.stop();
    rememberValue(kGroup, ui->label->text(), true);
    hide();
}

void PopupWidgetArrow::mousePressEvent(QMouseEvent *) { innerHide(); }

bool PopupWidgetArrow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched) {
        if ((event->type() == QEvent::Resize && watched == parentWidget())
            || (target && watched == target))
            placeNearTarget();
    }
    return QFrame::eventFilter(watched, event);
}
