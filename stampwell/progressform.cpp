/*
 * Builds the progress window and keeps its bar, text and stop flag up to date for a run that works
 * on the same thread. The run calls start once, advance after a step, and processEvents in between
 * so that clicks and key presses arrive. Cancel, Escape and closing the window set Stopped, which
 * the run reads through stopped(). The flag is cleared both when the window is shown and when
 * start is called.
 */
#include "progressform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("ProgressForm"));
    setWindowTitle(tr("Printing..."));
    setFixedSize(430, 140);
    auto *group = new QGroupBox(this);
    m_picture = new QLabel(group);
    m_picture->setFixedSize(48, 48);
    m_label = new QLabel(tr("Page..."), group);
    QFont f = m_label->font();
    f.setPixelSize(13);
    m_label->setFont(f);
    m_bar = new QProgressBar(group);
    m_bar->setTextVisible(false);
    auto *right = new QVBoxLayout;
    right->addWidget(m_label);
    right->addWidget(m_bar);
    auto *row = new QHBoxLayout(group);
    row->addWidget(m_picture);
    row->addLayout(right, 1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { Stopped = true; });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    auto *main = new QVBoxLayout(this);
    main->addWidget(group);
    main->addLayout(buttons);
}

void TProgressForm::SetImage(const QPixmap &picture)
{
    m_picture->setPixmap(picture.scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TProgressForm::SetText(const QString &text)
{
    // The dots become part of the label, so text() returns "Page 1..." after SetText("Page 1").
    m_label->setText(text + QStringLiteral("..."));
}

void TProgressForm::SetCaption(const QString &caption)
{
    setWindowTitle(caption + QStringLiteral("..."));
}

QString TProgressForm::text() const
{
    return m_label->text();
}

void TProgressForm::start(int maximum, const QString &text)
{
    // A negative maximum is raised to 0. With the range 0 to 0 the bar shows a busy indicator
    // instead of a share.
    m_bar->setRange(0, qMax(0, maximum));
    m_bar->setValue(0);
    SetText(text);
    Stopped = false;
    // Paints at once instead of queueing, so the new text shows before the run next processes
    // events.
    repaint();
}

void TProgressForm::advance()
{
    // In a non-empty range QProgressBar ignores values past the maximum, so surplus calls leave
    // the bar full.
    m_bar->setValue(m_bar->value() + 1);
}

void TProgressForm::processEvents()
{
    QCoreApplication::processEvents();
}

void TProgressForm::showEvent(QShowEvent *event)
{
    Stopped = false;
    if (QWidget *owner = parentWidget()) {
        const QRect o = owner->frameGeometry();
        // Centres the window on its owner: with the owner at left 200 and 1000 wide, 200 + (1000 -
        // 430) / 2 = 485.
        move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

void TProgressForm::closeEvent(QCloseEvent *event)
{
    Stopped = true;
    // QDialog's handler calls reject(), which here leaves the window visible, and so it ignores
    // the close event.
    QDialog::closeEvent(event);
}

void TProgressForm::reject()
{
    // Escape and the close button only ask the run to stop; the run hides the window.
    Stopped = true;
}
