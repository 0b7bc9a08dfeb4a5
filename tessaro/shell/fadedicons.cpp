/*
 * Gives each button's icon a translucent copy of its normal pixmap for the disabled state,
 * separately for Off and On.
 */
#include "shell/fadedicons.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace {

// About as light as the disabled text beside the icon.
constexpr qreal DisabledIconOpacity = 0.4;

QPixmap fadedPixmap(const QPixmap &source)
{
    QPixmap faded(source.size());
    // size() counts device pixels: 32×32 at ratio 2 draws as 16×16. Without the same ratio the
    // copy would be filled only in part.
    faded.setDevicePixelRatio(source.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter painter(&faded);
    painter.setOpacity(DisabledIconOpacity);
    painter.drawPixmap(0, 0, source);
    return faded;
}

} // namespace

void fadeDisabledIcons(const QList<QAbstractButton *> &buttons)
{
    for (QAbstractButton *button : buttons) {
        QIcon icon = button->icon();
        if (icon.isNull())
            continue;
        for (QIcon::State state : {QIcon::Off, QIcon::On}) {
            const QPixmap normal = icon.pixmap(button->iconSize(), QIcon::Normal, state);
            if (!normal.isNull())
                icon.addPixmap(fadedPixmap(normal), QIcon::Disabled, state);
        }
        // icon is a copy, so the button needs it back.
        button->setIcon(icon);
    }
}
