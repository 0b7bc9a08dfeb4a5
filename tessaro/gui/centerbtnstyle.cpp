/*
 * Draws the labels of push buttons itself and reports one fixed small icon size, leaving other
 * metrics and controls to the base style. With an icon, the pixmap is fetched and placed first and
 * the text position is derived from it; without one, the text is centred. Both parts then shift
 * when the button is pressed or checked. The two styles are shared instances that hold no state of
 * their own.
 */
#include "gui/centerbtnstyle.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace {
constexpr int kSmallIconSize = 18;
}

// The style is built on the first call and lives until the program exits. Callers must not delete
// it or pass it to an owner such as QApplication::setStyle().
CenterBtnStyle *CenterBtnStyle::instance()
{
    static CenterBtnStyle style;
    return &style;
}

int CenterBtnStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                const QWidget *widget) const
{
    if (metric == PM_SmallIconSize)
        return kSmallIconSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void CenterBtnStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButtonLabel || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }

    int flags = Qt::AlignVCenter | Qt::TextShowMnemonic;
    if (!proxy()->styleHint(SH_UnderlineShortcut, button, widget))
        flags |= Qt::TextHideMnemonic;
    QRect textRect = button->rect;
    const bool shifted = button->state & (State_On | State_Sunken);

    if (button->icon.isNull()) {
        flags |= Qt::AlignHCenter;
    } else {
        const bool enabled = button->state & State_Enabled;
        QIcon::Mode mode = QIcon::Disabled;
        if (enabled)
            mode = (button->state & State_HasFocus) ? QIcon::Active : QIcon::Normal;
        const QIcon::State iconState = (button->state & State_On) ? QIcon::On : QIcon::Off;
        QPixmap pixmap = button->icon.pixmap(button->iconSize, mode, iconState);
        if (!enabled) {
            // Fade: alpha times 150/255.
            QImage faded = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // DestinationIn keeps the icon's own pixels and scales them by the fill's alpha, so
            // the white of the fill never shows. The painter has to end before the image is turned
            // back into a pixmap.
            QPainter fade(&faded);
            fade.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            fade.fillRect(faded.rect(), QColor(255, 255, 255, 150));
            fade.end();
            const qreal ratio = pixmap.devicePixelRatio();
            pixmap = QPixmap::fromImage(faded);
            pixmap.setDevicePixelRatio(ratio);
        }

        // A pixmap is measured in device pixels, the layout in logical ones: 36 pixels at ratio 2
        // count as 18.
        const int pixmapWidth = static_cast<int>(pixmap.width() / pixmap.devicePixelRatio());
        const int pixmapHeight = static_cast<int>(pixmap.height() / pixmap.devicePixelRatio());
        int labelWidth = pixmapWidth;
        if (!button->text.isEmpty())
            labelWidth += button->fontMetrics.boundingRect(button->rect, flags, button->text).width() + 4;

        // Centres icon and text as one block. In a button 100 wide, an 18 px icon and a text of 40
        // give 18 + 40 + 4 = 62, so the icon starts at 19.
        QRect iconRect(button->rect.x() + (button->rect.width() - labelWidth) / 2,
                       button->rect.y() + (button->rect.height() - pixmapHeight) / 2, pixmapWidth,
                       pixmapHeight);
        iconRect = visualRect(button->direction, button->rect, iconRect);
        flags |= Qt::AlignLeft;

        const bool autoButton = widget && widget->objectName() == QLatin1String("autoButton");
        // Continuing that example, right() is 36, so the text starts at 41 for autoButton and at
        // 36 + 5 - 3 = 38 for other buttons.
        const int textLeft = autoButton ? iconRect.right() + 5
                                        : iconRect.right() + 5 - iconRect.width() / 6;
        textRect.moveLeft(textLeft);

        // This must follow the computation of textLeft: the icon goes to the left edge while the
        // text stays where the centred block put it.
        if (!autoButton && !button->text.isEmpty())
            iconRect.moveLeft(9);
        iconRect.translate(0, 1);
        if (shifted)
            iconRect.translate(proxy()->pixelMetric(PM_ButtonShiftHorizontal, option, widget),
                               proxy()->pixelMetric(PM_ButtonShiftVertical, option, widget));
        painter->drawPixmap(iconRect, pixmap);
    }

    if (shifted)
        textRect.translate(proxy()->pixelMetric(PM_ButtonShiftHorizontal, option, widget),
                           proxy()->pixelMetric(PM_ButtonShiftVertical, option, widget));
    if (button->features & QStyleOptionButton::HasMenu)
        textRect.setRight(textRect.right() - proxy()->pixelMetric(PM_MenuButtonIndicator, button, widget));
    proxy()->drawItemText(painter, textRect, flags, button->palette, button->state & State_Enabled,
                          button->text, QPalette::ButtonText);
}

iconSizeProxy *iconSizeProxy::instance()
{
    static iconSizeProxy style;
    return &style;
}

int iconSizeProxy::pixelMetric(PixelMetric metric, const QStyleOption *option,
                               const QWidget *widget) const
{
    if (metric == PM_SmallIconSize)
        return kSmallIconSize;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
