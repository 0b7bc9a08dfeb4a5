/*
 * The button's own text stays empty: two labels on a child widget carry the words, and paintEvent
 * draws the icon over the base button. paintEvent also places the labels again, so they follow a
 * resize or a new icon size.
 */
#include "gui/multilinebutton.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {
const char *const kLabelSheet = "QLabel { color: rgba(228, 228, 228, 255); }"
                                "QLabel:!enabled  { color: rgba(228, 228, 228, 150); }";
}

// The labels are declared after textWidget, so they are destroyed first and leave it before it
// would delete its children.
MultiLineButton::MultiLineButton(QWidget *parent)
    : QPushButton(parent), textWidget(this), titleLabel(&textWidget), secondLabel(&textWidget)
{
    textWidget.setStyleSheet(QStringLiteral("background: none"));
    auto *layout = new QVBoxLayout(&textWidget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QLabel *label : {&titleLabel, &secondLabel}) {
        label->setStyleSheet(QString::fromLatin1(kLabelSheet));
        layout->addWidget(label, 0, Qt::AlignCenter);
    }
    setText(QString());
}

void MultiLineButton::setTexts(const QString &title, const QString &second)
{
    titleLabel.setText(title);
    secondLabel.setText(second);
    secondLabel.setVisible(!second.isEmpty());
    updateLabelGeometry();
    // The size hint depends on the texts, so the parent layout has to ask for it again.
    updateGeometry();
}

void MultiLineButton::setIconFile(const QString &path)
{
    iconFile = QIcon(path);
    updateLabelGeometry();
    repaint();
}

void MultiLineButton::updateLabelGeometry()
{
    const int iw = iconSize().width();
    // With a 16 px icon, a button of 120 by 40 gives the labels x 22, width 92 and height 34.
    textWidget.setGeometry(iw + 6, 3, width() - iw - 12, height() - 6);
}

QSize MultiLineButton::sizeHint() const
{
    QSize hint = QPushButton::sizeHint();
    // A 16 px icon and labels 50 and 80 wide give 80 + 16 + 24 = 120; without texts, 28.
    const int iw = iconSize().width();
    if (titleLabel.text().isEmpty() && secondLabel.text().isEmpty())
        hint.setWidth(iw + 12);
    else
        hint.setWidth(qMax(titleLabel.sizeHint().width(), secondLabel.sizeHint().width()) + iw + 24);
    return hint;
}

void MultiLineButton::paintEvent(QPaintEvent *event)
{
    updateLabelGeometry();
    QPushButton::paintEvent(event);

    QPainter painter(this);
    const QIcon::Mode mode = testAttribute(Qt::WA_Disabled) ? QIcon::Disabled : QIcon::Normal;
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
    const QPixmap pixmap = iconFile.pixmap(iconSize(), mode, state);
    painter.drawPixmap(6, height() / 2 - iconSize().height() / 2, pixmap);
}
