/*
 * Paints an icon, a title, a description and an optional badge over the style's own button
 * background. buttonOption() hands the style an option without text or icon, and layout() measures
 * the two texts for both sizeHint() and paintEvent(). The measured rectangles start at the top of
 * the button; paintEvent() moves them into place, and the height in sizeHint() has to match those
 * moves.
 */
#include "gui/commandlinkbutton.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QStyleOptionButton>

CommandLinkButton::CommandLinkButton(QWidget *parent) : QPushButton(parent) {}

void CommandLinkButton::setDescription(const QString &text) { description = text; }

void CommandLinkButton::setBadgeText(const QString &text) { badgeText = text; }

void CommandLinkButton::setDescriptionOffset(int offset) { descriptionOffset = offset; }

QStyleOptionButton CommandLinkButton::buttonOption() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.features |= QStyleOptionButton::DefaultButton;
    // Title, description and icon are drawn by the button itself.
    option.text.clear();
    option.icon = QIcon();
    return option;
}

CommandLinkButton::Layout CommandLinkButton::layout(QPainter &painter,
                                                    const QStyleOptionButton &option) const
{
    Layout result;
    result.textFlags = Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this))
        result.textFlags |= Qt::TextHideMnemonic;

    const int pw = icon().actualSize(iconSize(), QIcon::Normal, QIcon::Off).width();
    QRect box;
    // Text starts 7 pixels after the icon, which paintEvent() draws at x 9: a 32-pixel icon fills
    // 9 to 40 and the text begins at 48.
    box.setLeft(pw + 16);
    box.setRight(width() - 10);
    box.setTop(0);
    // A fixed height rather than the button's, since sizeHint() measures before the button has its
    // final height.
    box.setBottom(998);

    // A font given in points has no pixel size of its own: measure the one it resolves to.
    const int pixelSize = QFontInfo(font()).pixelSize();
    result.titleFont = font();
    // 75 is bold and 50 is normal on the Qt 5 weight scale.
    result.titleFont.setWeight(75);
    result.titleFont.setPixelSize(pixelSize + 1);
    painter.setFont(result.titleFont);
    result.titleRect = painter.boundingRect(box, result.textFlags, text());

    result.descriptionFont = font();
    result.descriptionFont.setWeight(50);
    result.descriptionFont.setPixelSize(pixelSize);
    painter.setFont(result.descriptionFont);
    result.descriptionRect = painter.boundingRect(box, result.textFlags | Qt::AlignLeft, description);
    return result;
}

QSize CommandLinkButton::sizeHint() const
{
    // Only a device to measure on; nothing is drawn to it, so one pixel is enough.
    QImage scratch(1, 1, QImage::Format_ARGB32);
    QPainter painter(&scratch);
    painter.save();
    const Layout l = layout(painter, buttonOption());
    painter.restore();
    // 21 is 8 above the title, 3 between the texts and 10 below: a title 18 high and a description
    // 16 high give 55. The width comes from the base class, which does not know the description,
    // so a long one does not widen the button. descriptionOffset is not counted either.
    return QSize(QPushButton::sizeHint().width(),
                 l.titleRect.height() + l.descriptionRect.height() + 21);
}

void CommandLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QStyleOptionButton option = buttonOption();
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);

    const bool enabled = !testAttribute(Qt::WA_Disabled);
    if (!icon().isNull()) {
        const QSize size = icon().actualSize(iconSize());
        const QPixmap pixmap = icon().pixmap(size, enabled ? QIcon::Normal : QIcon::Disabled,
                                             isChecked() ? QIcon::On : QIcon::Off);
        painter.drawPixmap(9, (height() - pixmap.height()) / 2, pixmap);
    }

    Layout l = layout(painter, option);
    l.titleRect.translate(0, descriptionOffset + 8);
    l.descriptionRect.translate(0, descriptionOffset + l.titleRect.height() + 11);

    painter.setFont(l.titleFont);
    style()->drawItemText(&painter, l.titleRect, l.textFlags, option.palette, enabled, text(),
                          QPalette::ButtonText);

    // The opacity also applies to the badge, which is drawn later with the same painter.
    painter.setOpacity(0.85);
    painter.setFont(l.descriptionFont);
    style()->drawItemText(&painter, l.descriptionRect, l.textFlags | Qt::AlignLeft, option.palette,
                          enabled, description, QPalette::ButtonText);

    if (!badgeText.isEmpty()) {
        QPalette badgePalette = option.palette;
        badgePalette.setBrush(QPalette::All, QPalette::ButtonText, QBrush(Qt::black));
        QFont badgeFont = font();
        badgeFont.setBold(true);
        painter.setFont(badgeFont);
        QRect badgeBox;
        badgeBox.setLeft(width() - 51);
        badgeBox.setRight(width() - 12);
        badgeBox.setTop(12);
        badgeBox.setBottom(27);
        style()->drawItemText(&painter, badgeBox, Qt::AlignHCenter | Qt::AlignVCenter, badgePalette,
                              enabled, badgeText, QPalette::ButtonText);
    }
}
