/*
 * Lays a caption label over a picture of fixed height and switches both together by group number.
 * The constructor loads all four pictures from the resources once; setKind only passes a pointer
 * to one of these members, which live as long as the header.
 */
#include "gui/toolheader.h"

#include "gui/drawwidget.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>

ToolHeader::ToolHeader(QWidget *parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ToolHeader"));
    resize(328, 69);
    ui.gridLayout = new QGridLayout(this);
    ui.gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui.gridLayout->setSpacing(0);
    ui.gridLayout->setContentsMargins(0, 0, 0, 0);
    ui.widget = new DrawWidget(this);
    ui.widget->setObjectName(QStringLiteral("widget"));
    ui.widget->setMinimumSize(0, 69);
    // Equal minimum and maximum heights fix the height at 69, while the width follows the layout.
    ui.widget->setMaximumSize(9999, 69);
    // A child of the picture widget and not in the layout, so it is painted over the picture and
    // keeps the geometry set here.
    ui.label = new QLabel(ui.widget);
    ui.label->setObjectName(QStringLiteral("label"));
    ui.label->setGeometry(13, 20, 281, 31);
    ui.label->setStyleSheet(QStringLiteral("color:  rgb(229,229,229);"));
    QFont labelFont;
    labelFont.setPixelSize(15);
    ui.label->setFont(labelFont);
    ui.gridLayout->addWidget(ui.widget, 0, 0);
    setWindowTitle(QCoreApplication::translate("ToolHeader", "Form"));
    // caption() returns this text until the first setKind.
    ui.label->setText(QCoreApplication::translate("ToolHeader", "TextLabel"));
    QMetaObject::connectSlotsByName(this);

    retouchImage.load(QStringLiteral("://resources/toolHeaderRetouch.png"));
    toolsImage.load(QStringLiteral("://resources/toolHeaderIntrument.png"));
    textImage.load(QStringLiteral("://resources/toolHeaderText.png"));
    effectsImage.load(QStringLiteral("://resources/toolHeaderEffects.png"));
}

void ToolHeader::setKind(int kind)
{
    QImage *image = nullptr;
    // QT_TR_NOOP only marks the literals for the translation tools; the lookup happens in tr()
    // below, in the language active at that moment.
    const char *caption = nullptr;
    switch (kind) {
    case 0: image = &retouchImage; caption = QT_TR_NOOP("RETOUCH"); break;
    case 1: image = &toolsImage; caption = QT_TR_NOOP("TOOLS"); break;
    case 2: image = &textImage; caption = QT_TR_NOOP("TEXT AND FRAMES"); break;
    case 3: image = &effectsImage; caption = QT_TR_NOOP("EFFECTS"); break;
    default: return;
    }
    ui.widget->setImage(image, QPoint(0, 0), true);
    ui.label->setText(tr(caption));
}

QString ToolHeader::caption() const { return ui.label->text(); }

const QImage *ToolHeader::picture() const { return ui.widget->currentImage(); }
