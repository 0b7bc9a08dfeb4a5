/*
 * Builds the question shown once a file is saved, with one button that opens the file and one that
 * shows it in its folder. Either button closes the dialog as accepted.
 */
#include "finalsave.h"

#include "localization.h"
#include "seams.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFormFinalSave::TFormFinalSave(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormFinalSave"));
    setWindowTitle(Texts::Print());
    resize(359, 118);
    auto *icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto *text = new QLabel(tr("The file was saved. Do you want to open it?"), this);
    text->setWordWrap(true);
    m_openFile = new QPushButton(tr("Open file"), this);
    m_openFolder = new QPushButton(tr("Open folder with the file"), this);
    // FileName is read at the click, not here, so the caller can set it after construction but
    // must do so before the dialog is used.
    connect(m_openFile, &QPushButton::clicked, this, [this] {
        Seams::openFile(FileName);
        accept();
    });
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        Seams::showInFolder(FileName);
        accept();
    });
    auto *top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_openFile);
    buttons->addWidget(m_openFolder);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);
    // Enter opens the file, as the default button also has the focus.
    m_openFile->setDefault(true);
    m_openFile->setFocus();
}
