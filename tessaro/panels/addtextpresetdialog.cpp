/*
 * Asks for the background of a text preset: a colour and one of three types. The constructor
 * builds the form in code and connects Add and Cancel by object name, and these only accept or
 * reject. The choices are not stored anywhere else, so the caller reads them from the getters
 * while the dialog still exists.
 */
#include "panels/addtextpresetdialog.h"

#include "gui/colorchooserwidget.h"
#include "gui/colordialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

AddTextPresetDialog::AddTextPresetDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AddTextPresetDialog"));
    resize(366, 130);
    setWindowTitle(tr("Dialog"));
    auto *grid3 = new QGridLayout(this);
    grid3->setObjectName(QStringLiteral("gridLayout_3"));

    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *label = new QLabel(tr("Background color:"), this);
    label->setObjectName(QStringLiteral("label"));
    widget = new ColorChooserWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setColor(rgb8{127, 127, 127});
    grid->addWidget(label, 0, 0);
    grid->addWidget(widget, 0, 1);
    grid->setColumnStretch(1, 1);
    grid3->addLayout(grid, 0, 0, 1, 2);

    auto *grid2 = new QGridLayout;
    grid2->setObjectName(QStringLiteral("gridLayout_2"));
    auto *label2 = new QLabel(tr("Background type:"), this);
    label2->setObjectName(QStringLiteral("label_2"));
    radioButton = new QRadioButton(tr("Disable"), this);
    radioButton->setObjectName(QStringLiteral("radioButton"));
    radioButton_2 = new QRadioButton(tr("Blur"), this);
    radioButton_2->setObjectName(QStringLiteral("radioButton_2"));
    // The three radio buttons share the dialog as parent, which makes them exclusive whatever
    // layout they are in; checking this one makes Blur the starting choice.
    radioButton_2->setChecked(true);
    radioButton_3 = new QRadioButton(tr("Solid"), this);
    radioButton_3->setObjectName(QStringLiteral("radioButton_3"));
    grid2->addWidget(label2, 0, 0);
    grid2->addWidget(radioButton, 0, 1);
    grid2->addWidget(radioButton_2, 0, 2);
    grid2->addWidget(radioButton_3, 0, 3);
    grid3->addLayout(grid2, 1, 0, 1, 2);

    pushButton = new QPushButton(tr("Add"), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setMaximumHeight(37);
    pushButton_2 = new QPushButton(tr("Cancel"), this);
    pushButton_2->setObjectName(QStringLiteral("pushButton_2"));
    pushButton_2->setMaximumHeight(37);
    grid3->addWidget(pushButton, 2, 0);
    grid3->addWidget(pushButton_2, 2, 1);

    // Relies on the names pushButton and pushButton_2 set above matching the slots' names.
    QMetaObject::connectSlotsByName(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
}

// Gives the chooser's colour whatever type is selected, so the caller has to look at
// backgroundType() as well.
rgb8 AddTextPresetDialog::backgroundColor() const { return widget->color(); }

// The numbers do not follow the order on screen: Disable is 1, Blur is 2 and Solid, the remaining
// case, is 0. A dialog accepted untouched therefore returns 2.
int AddTextPresetDialog::backgroundType() const
{
    if (radioButton->isChecked())
        return 1;
    if (radioButton_2->isChecked())
        return 2;
    return 0;
}

void AddTextPresetDialog::on_pushButton_clicked() { accept(); }

void AddTextPresetDialog::on_pushButton_2_clicked() { reject(); }
