/*
 * Builds the clipboard dialog in code and hands the user's choice to the engine. The two command
 * buttons reach their slots through their object names, and each slot runs the engine's action and
 * then accepts the dialog. Closing the window instead calls neither action.
 */
#include "shell/pastedialog.h"

#include "engine/engine.h"
#include "gui/commandlinkbutton.h"
#include "gui/drawwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>

PasteDialog::PasteDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasteDialog"));
    resize(431, 124);
    setWindowTitle(tr("Clipboard"));
    auto *grid3 = new QGridLayout(this);
    grid3->setObjectName(QStringLiteral("gridLayout_3"));
    grid3->setHorizontalSpacing(9);

    auto *grid2 = new QGridLayout;
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    // This expanding spacer and its twin in row 2 share the spare height, which keeps the picture
    // vertically centred.
    grid2->addItem(new QSpacerItem(20, 13, QSizePolicy::Minimum, QSizePolicy::Expanding), 0, 0);
    widget = new DrawWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setFixedWidth(36);
    widget->setMinimumHeight(36);
    grid2->addWidget(widget, 1, 0);
    grid2->addItem(new QSpacerItem(20, 13, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 0);
    grid3->addLayout(grid2, 0, 0);

    auto *label = new QLabel(tr("Choose what you want to do with the image from the clipboard"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setWordWrap(true);
    grid3->addWidget(label, 0, 1);

    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(7);
    openButton = new CommandLinkButton(this);
    // The slot on_openButton_clicked is found by this name; the same holds for pasteButton.
    openButton->setObjectName(QStringLiteral("openButton"));
    openButton->setText(tr("Open"));
    openButton->setIcon(QIcon(QStringLiteral(":/resources/icons/18/open.png")));
    openButton->setIconSize(QSize(24, 24));
    pasteButton = new CommandLinkButton(this);
    pasteButton->setObjectName(QStringLiteral("pasteButton"));
    pasteButton->setText(tr("Paste"));
    pasteButton->setIcon(QIcon(QStringLiteral(":/resources/icons/18/clipart.png")));
    pasteButton->setIconSize(QSize(24, 24));
    grid->addWidget(openButton, 0, 0);
    grid->addWidget(pasteButton, 0, 1);
    grid3->addLayout(grid, 1, 1);
    // Extra space goes to the text's cell, so the picture column and the button row do not
    // stretch.
    grid3->setRowStretch(0, 1);
    grid3->setColumnStretch(1, 1);

    // Has to follow the creation of the buttons: it searches the children that exist and are named
    // at this moment.
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    question = QImage(QStringLiteral(":/resources/icons/36/question.png"));
    // The picture is a member, so the address passed here stays valid after the constructor
    // returns.
    widget->setImage(&question, QPoint(0, 0), true);
    openButton->setDescription(tr("as new image"));
    pasteButton->setDescription(tr("as clipart"));
}

void PasteDialog::on_openButton_clicked()
{
    Engine::instance()->openImageFromClipboard();
    // Both choices end with the same Accepted result, so a caller cannot tell them apart by the
    // result code.
    accept();
}

void PasteDialog::on_pasteButton_clicked()
{
    Engine::instance()->pasteImageFromClipboard();
    accept();
}
