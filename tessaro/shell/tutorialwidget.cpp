/*
 * Runs one reusable frame that shows either a tip with a link or a message with a folder to open.
 * Both forms share the label and the folderTip flag, and end with place, show and raise. The link
 * form first passes a counter kept in QSettings under a key made from its text: each showing adds
 * one, while closing it or opening its link writes 2, which ends it. An event filter on the
 * application puts the frame back in position whenever its parent is resized.
 */
#include "shell/tutorialwidget.h"

#include "app/pathkey.h"
#include "engine/appservices.h"
#include "gui/helplink.h"
#include "shell/mainwindow.h"

#include "ui_tutorialwidget.h"

#include <QApplication>
#include <QEvent>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace {
const int FolderTipMs = 6000;
const int RightGap = 355;
const int Top = 87;

QString tipKey(const QString &text) { return pathKey(text); }
} // namespace

TutorialWidget::TutorialWidget(QWidget *parent) : QFrame(parent), ui(new Ui::TutorialWidget)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("TutorialWidget"));
    setWindowFlags(Qt::FramelessWindowHint);
    connect(ui->popupCloseButton, &QPushButton::clicked, this, [this] { endTip(); });
    connect(ui->videoButton, &QPushButton::clicked, this, [this] {
        QSettings settings;
        settings.beginGroup(QStringLiteral("Tutorial"));
        settings.setValue(tipKey(ui->label->text()), 2);
        settings.endGroup();
        openUrl();
        hide();
    });
    qApp->installEventFilter(this);
}

TutorialWidget::~TutorialWidget() { delete ui; }

QString TutorialWidget::text() const { return ui->label->text(); }

QPoint TutorialWidget::placement() const
{
    const QWidget *owner = parentWidget();
    // With a parent 1600 wide and a tip 300 wide, x is 1600 - 300 - 355 = 945.
    return owner ? QPoint(owner->width() - width() - RightGap, Top) : QPoint(0, Top);
}

void TutorialWidget::place() { move(placement()); }

bool TutorialWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == parentWidget())
        place();
    // The resize is only observed: returning true would keep it from the parent.
    return false;
}

void TutorialWidget::showTip(const QString &text, const QString &link)
{
    auto *window = qobject_cast<MainWindow *>(parentWidget());
    if (window && window->isTutorialPanelVisible())
        return;
    ui->openFolderButton->hide();
    // A placeholder page would open nothing: the tip keeps its advice without the button.
    ui->videoButton->setVisible(!isPlaceholderAddress(QUrl(link, QUrl::TolerantMode)));
    folderTip = false;

    QSettings settings;
    settings.beginGroup(QStringLiteral("Tutorial"));
    const int shown = settings.value(tipKey(text), 0).toInt();
    // Stored counts 0 and 1 let the text through and become 1 and 2; the third call reads 2 and
    // returns before link and label change.
    if (shown > 1)
        return;
    settings.setValue(tipKey(text), shown + 1);
    settings.endGroup();

    videoLink = link;
    ui->label->setText(text);
    place();
    show();
    raise();
}

void TutorialWidget::showFolderTip(const QString &text, const QString &path)
{
    ui->openFolderButton->show();
    ui->videoButton->hide();
    folderTip = true;
    folderPath = path;
    ui->label->setText(text);
    place();
    show();
    raise();
    // Not cancelled by later showings: it hides whatever the tip shows when it fires.
    QTimer::singleShot(FolderTipMs, this, &QWidget::hide);
}

void TutorialWidget::endTip()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Tutorial"));
    // This also runs for a folder message, but showFolderTip does not read the count, so that
    // message can appear again.
    settings.setValue(tipKey(ui->label->text()), 2);
    settings.endGroup();
    hide();
}

void TutorialWidget::openUrl() { openHelpLink(videoLink); }

void TutorialWidget::on_openFolderButton_clicked() { showInExplorer(folderPath); }
