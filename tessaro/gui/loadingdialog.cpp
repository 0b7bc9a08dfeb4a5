/*
 * A modal dialog that waits for a thread, and a holder that shows the same dialog after a delay.
 * watchThread starts the poll and exec records the event-loop level it was called at; each tick
 * compares the two levels before it accepts.
 */
#include "gui/loadingdialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <algorithm>

LoadingDialog::LoadingDialog(QWidget *parent)
    : QDialog(parent), ui(new Widgets)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LoadingDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(300, 55);
    setWindowTitle(QString());

    ui->gridLayout = new QGridLayout(this);
    ui->gridLayout->setObjectName(QStringLiteral("gridLayout"));
    ui->label = new QLabel(this);
    ui->label->setObjectName(QStringLiteral("label"));
    ui->label->setMinimumHeight(37);
    ui->label->setMaximumHeight(37);
    ui->label->setAlignment(Qt::AlignCenter);
    ui->label->setText(tr("Processing..."));
    ui->gridLayout->addWidget(ui->label, 0, 0);
    ui->pushButton = new QPushButton(this);
    ui->pushButton->setObjectName(QStringLiteral("pushButton"));
    ui->pushButton->setFixedSize(100, 37);
    ui->pushButton->setText(tr("Cancel"));
    ui->gridLayout->addWidget(ui->pushButton, 0, 1);

    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setModal(true);
    // Cancel only ends the dialog with Rejected; nothing here stops the worker.
    connect(ui->pushButton, &QPushButton::clicked, this, &QDialog::reject);

    QFont font = ui->label->font();
    font.setPixelSize(14);
    ui->label->setFont(font);
}

// Frees only the struct of pointers; the layout, label and button are children of the dialog.
LoadingDialog::~LoadingDialog() { delete ui; }

void LoadingDialog::setText(const QString &text) { ui->label->setText(text); }

void LoadingDialog::setCancelVisible(bool visible) { ui->pushButton->setVisible(visible); }

void LoadingDialog::watchThread(QThread *thread)
{
    // A thread deleted while watched reads as finished rather than as a dangling pointer.
    QPointer<QThread> watched(thread);
    // A thread not yet started counts as unfinished and keeps the poll going; a null one counts as
    // done.
    connect(&pollTimer, &QTimer::timeout, this, [this, watched] {
        if (watched && !watched->isFinished())
            return;
        // Showing a splash-type window processes pending events before exec's own loop runs;
        // accepting then would hide the dialog before that loop starts and it would never end.
        if (execLoopLevel >= 0 && QThread::currentThread()->loopLevel() <= execLoopLevel)
            return;
        pollTimer.stop();
        accept();
    });
    pollTimer.start(20);
}

int LoadingDialog::exec()
{
    const int outer = execLoopLevel;
    // Called at level 1, this stores 1: a tick during the show still reads 1 and waits, while a
    // tick in exec's own loop reads 2 and may accept.
    execLoopLevel = QThread::currentThread()->loopLevel();
    const int result = QDialog::exec();
    execLoopLevel = outer;
    return result;
}

void LoadingDialog::swallowKey(QKeyEvent *event)
{
    // Never handed to QDialog: Escape must not reject the box while the worker runs.
    if (ui->pushButton->isHidden() && event->key() == Qt::Key_Escape)
        event->accept();
}

void LoadingDialog::keyPressEvent(QKeyEvent *event) { swallowKey(event); }

void LoadingDialog::keyReleaseEvent(QKeyEvent *event) { swallowKey(event); }

DelayedBusyBox::DelayedBusyBox(QWidget *window, int delayMs)
{
    box.setText(QWidget::tr("Please wait ... Processing is in progress."));
    box.setCancelVisible(false);
    // Sized before the move, which reads the width and height.
    box.adjustSize();
    if (window) {
        const QPoint c = window->geometry().center();
        // The box's middle lands 160 px left of the window's: centre x 800 and width 300 give 800
        // - 160 - 150 = 490.
        box.move(c.x() - 160 - box.width() / 2, c.y() - box.height() / 2);
    }
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &box, [this] {
        wasShown = true;
        box.show();
    });
    // A negative delay counts as 0, which shows the box once the event loop next turns.
    timer.start(std::max(0, delayMs));
}

DelayedBusyBox::~DelayedBusyBox()
{
    timer.stop();
    box.hide();
}
