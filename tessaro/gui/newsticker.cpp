/*
 * Ties a badge to a control and counts a feature's uses in QSettings. attachTo makes the badge a
 * sibling of the target, so both share one coordinate system, and stores the key that countAndHide
 * needs; an application-wide event filter then moves the badge along.
 */
#include "gui/newsticker.h"

#include <QApplication>
#include <QEvent>
#include <QSettings>

namespace {
const char *const kGroup = "NewSticker";
const int kUsesShown = 3;

int storedUses(const QString &key)
{
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kGroup));
    const int uses = settings.value(key, 0).toInt();
    settings.endGroup();
    return uses;
}
} // namespace

NewSticker::NewSticker(QWidget *parent)
    : QFrame(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    qApp->installEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("NewSticker"));
    resize(34, 15);
}

void NewSticker::attachTo(QWidget *newTarget, const QString &key)
{
    if (!newTarget)
        return;
    setParent(newTarget->parentWidget());
    placeOnTarget();
    settingsKey = key;
    if (storedUses(key) > kUsesShown - 1) {
        hide();
        target = nullptr;
        return;
    }
    target = newTarget;
    placeOnTarget();
    // Reparenting hides a widget: show the badge again now that it belongs to the target.
    show();
    raise();
}

void NewSticker::countAndHide()
{
    if (settingsKey.isEmpty())
        return;
    // The cap keeps the stored count at 3 however often the feature is used later.
    const int uses = qMin(storedUses(settingsKey) + 1, kUsesShown);
    QSettings settings;
    settings.beginGroup(QString::fromLatin1(kGroup));
    settings.setValue(settingsKey, uses);
    settings.endGroup();
    if (uses == kUsesShown) {
        target = nullptr;
        hide();
    }
}

void NewSticker::placeOnTarget()
{
    if (!target)
        return;
    // Target x 100 and width 80 with no offsets give 100 + 80 - 34 - 8 = 138, so the badge ends 8
    // px inside the right edge.
    move(target->x() + target->width() - width() + xOffset - 8, target->y() + yOffset + 7);
}

bool NewSticker::eventFilter(QObject *watched, QEvent *event)
{
    if (target && watched) {
        // Any event of the target places the badge again, which covers its moves and resizes.
        if ((event->type() == QEvent::Resize && watched == parentWidget()) || watched == target)
            placeOnTarget();
    }
    return QFrame::eventFilter(watched, event);
}
