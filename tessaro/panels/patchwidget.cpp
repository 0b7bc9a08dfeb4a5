/*
 * Links the patch panel's buttons to the open document's patch list and to the canvas tool.
 * activate() has to run when the tool opens, because cancelling restores the list it saves. Apply
 * leaves the document's list alone, reports the outcome and resets the tool's region. Without an
 * open document these actions change nothing. A counter in the settings decides whether the
 * tutorial animation still appears.
 */
#include "panels/patchwidget.h"
#include "tools/toolset.h"
#include "ui_patchwidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMovie>
#include <QSettings>

#include "app/appconfig.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/header.h"
#include "panels/panelhistory.h"
#include "panels/regionlist.h"
#include "tools/patch.h"

namespace {

const char TutorCountKey[] = "PatchTutorCount";

Document *openDocument()
{
    return Engine::instance()->currentDocument();
}

QString tutorialFile()
{
    const QDir dir(QCoreApplication::applicationDirPath());
    const QString localised = dir.filePath(QStringLiteral("tutorials/patch_") + uiLanguage() + QStringLiteral(".gif"));
    if (QFile::exists(localised))
        return localised;
    // The fallback is not checked for existence.
    return dir.filePath(QStringLiteral("tutorials/patch.gif"));
}

} // namespace

PatchWidget::PatchWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::PatchWidget)
{
    ui->setupUi(this);
    infoImage = QImage(QStringLiteral(":/styles/dark/resources/styles/dark/i.png"));
    ui->info->setImage(&infoImage, QPoint(0, 0), true);

    connect(ui->resetBatton, &ClickableLabel::clicked, this, &PatchWidget::reset);
    // setupUi() connects on_completeButton_clicked() by its name, so that slot runs first and this
    // only adds the signal.
    connect(ui->completeButton, &QPushButton::clicked, this, [this] { emit completeButtonClicked(); });
    connect(ui->cancelButton, &QPushButton::clicked, this, &PatchWidget::cancel);
    // The header's arrow acts as Apply. No slot is connected to it by name, so the slot is called
    // here before the signal.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &PatchWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    ui->header->setText(tr("Patch"));

    QSettings settings;
    if (settings.value(QLatin1String(TutorCountKey), 0).toInt() > 2) {
        ui->label_2->hide();
    } else {
        tutorialMovie = new QMovie(tutorialFile());
        ui->label_2->setMovie(tutorialMovie);
        tutorialMovie->start();
    }
}

PatchWidget::~PatchWidget()
{
    delete ui;
    // The movie was made without a parent, so the panel has to free it.
    delete tutorialMovie;
}

QWidget *PatchWidget::tutorialLabel() const
{
    return ui->label_2;
}

void PatchWidget::activate(const QVector<RegionPreset> &patches)
{
    Document *doc = openDocument();
    if (!doc)
        return;
    {
        QSettings settings;
        // Counts before testing: the first two openings store 1 and 2 and keep the animation, the
        // third stores 3 and hides it. From then on the constructor doesn't load it either.
        settings.setValue(QLatin1String(TutorCountKey), settings.value(QLatin1String(TutorCountKey), 0).toInt() + 1);
        if (settings.value(QLatin1String(TutorCountKey), 0).toInt() > 2) {
            ui->label_2->hide();
            if (tutorialMovie)
                tutorialMovie->stop();
        }
    }
    savedPatches = patches;
    savedHistoryPos = doc->historyPos;
}

bool PatchWidget::isUnchanged(const QVector<RegionPreset> &patches) const
{
    return sameRegions(patches, savedPatches);
}

void PatchWidget::on_completeButton_clicked()
{
    Document *doc = openDocument();
    if (!doc)
        return;
    UsageTracker::instance()->reportEvent(QStringLiteral("Patch"),
                                          isUnchanged(doc->preset.patchPreset) ? QStringLiteral("No_Changed")
                                                                               : QStringLiteral("Apply"));
    resetTool();
}

void PatchWidget::on_cancelButton_clicked()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // Compared before the saved list is put back, since afterwards the two would always match.
    UsageTracker::instance()->reportEvent(QStringLiteral("Patch"),
                                          isUnchanged(doc->preset.patchPreset) ? QStringLiteral("No_Changed")
                                                                               : QStringLiteral("Cancel"));
    doc->preset.patchPreset = savedPatches;
    engine->localHistoryClose();
    // The position saved at opening protects the entry that was current then: opened at 4 and
    // still at 4, nothing is dropped.
    PanelHistory::dropGeometryStep(doc, savedHistoryPos);
    engine->showBaseImage(doc);
    resetTool();
    emit valueChanged();
    emit completeButtonClicked();
}

void PatchWidget::cancel()
{
    Document *doc = openDocument();
    if (!doc)
        return;
    doc->preset.patchPreset = savedPatches;
    resetTool();
    emit valueChanged();
    emit completeButtonClicked();
}

// `savedPatches` stays as it was, so Cancel can still bring the patches back after a reset.
void PatchWidget::reset()
{
    Document *doc = openDocument();
    if (!doc)
        return;
    doc->preset.patchPreset.clear();
    if (Patch *tool = (m_tools ? m_tools->patch() : nullptr))
        tool->reset();
    emit valueChanged();
    emit resetSignal();
}

void PatchWidget::resetTool()
{
    // The tools are null until setTools() has been called.
    if (Patch *tool = m_tools ? m_tools->patch() : nullptr)
        tool->resetRegion();
}
