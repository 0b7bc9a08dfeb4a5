/*
 * Ties the brush size slider and the Apply, Cancel and reset controls to the current document's
 * red-eye preset. activate() takes the snapshot in savedPreset and must run before either exit:
 * both compare the document with it, and cancelling restores it. zoomToEyes() derives the brush
 * size and the view from the detected faces. Apply and Cancel both end in completeButtonClicked,
 * so a listener to that signal alone cannot tell them apart.
 */
#include "panels/redeyeswidget.h"

#include "app/busywait.h"
#include "ui_redeyeswidget.h"

#include "algorithms/facerecognize.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/panelhistory.h"
#include "presets/preset.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

const QString Tag = QStringLiteral("RedEyes");

} // namespace

RedEyesWidget::RedEyesWidget(QWidget *parent) : QWidget(parent), ui(new Ui::RedEyesWidget)
{
    ui->setupUi(this);
    ui->header->setText(tr("Red eyes corrector"));
    // setupUi() has already connected the on_..._clicked slots by name, and Qt calls slots in
    // connection order. A click on Cancel therefore runs on_cancelButton_clicked() first, while
    // the edited state is still there to compare, and cancel() after it.
    connect(ui->completeButton, &QPushButton::clicked, this, &RedEyesWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &RedEyesWidget::cancel);
    connect(ui->resetBatton, &ClickableLabel::clicked, this, &RedEyesWidget::reset);
    // The header arrow counts as Apply. No slot is connected to it by name, so the usage report is
    // called here, before the closing signal.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &RedEyesWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    connect(ui->sizeSlider, &QSlider::valueChanged, this, [this] { emit valueChanged(); });
}

RedEyesWidget::~RedEyesWidget()
{
    delete ui;
}

int RedEyesWidget::size() const
{
    return ui->sizeSlider->value();
}

void RedEyesWidget::readPreset(Preset &preset)
{
    preset.redEyesPreset.size = ui->sizeSlider->value();
}

void RedEyesWidget::setPreset(const RedEyesPreset &preset)
{
    // Only this widget's own signals are blocked. The slider still emits, so whatever follows it
    // stays in step, while the forwarded valueChanged goes nowhere.
    const QSignalBlocker block(this);
    ui->sizeSlider->setValue(preset.size);
}

void RedEyesWidget::setPreset(const Preset &preset)
{
    setPreset(preset.redEyesPreset);
}

void RedEyesWidget::setDefaultPreset(const Preset &preset)
{
    // Unlike setPreset(), this lets valueChanged out when the slider really moves.
    ui->sizeSlider->setValue(preset.redEyesPreset.size);
}

void RedEyesWidget::changeSize(int delta)
{
    ui->sizeSlider->setValue(ui->sizeSlider->value() + delta);
    // At the end of the range setValue() changes nothing and the slider stays silent, so this
    // emission still informs listeners. When the slider does move they hear valueChanged twice.
    emit valueChanged();
}

void RedEyesWidget::activate()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // The slider's size goes into the document before the snapshot is taken; otherwise a size left
    // over in the panel would later count as a change.
    doc->preset.redEyesPreset.size = ui->sizeSlider->value();
    savedPreset = doc->preset.redEyesPreset;
    scaleBeforeZoom = doc->viewScale;
}

void RedEyesWidget::zoomToEyes()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    BusyWait::settle();
    if (FaceRecognize *faces = engine->faceRecognize())
        faces->waitAndFillPreset();
    // The document is fetched again because the current one may have changed or closed during the
    // wait.
    doc = engine->currentDocument();
    if (!doc)
        return;

    const QVector<GlamourPreset> &faces = doc->preset.glamourPresets;
    const QSize image = doc->preset.mainImg.size();
    // Points 1 and 5 of the first eye are read below, hence at least six points; of the second eye
    // only point 0 is needed.
    if (!faces.isEmpty() && faces.first().face.eye1.size() >= 6 && faces.first().face.eye2.size() >= 1
        && !image.isEmpty()) {
        const QPolygonF &p = faces.first().face.eye1;
        // Eye points are fractions of the image, so the brush is half the eye's opening in pixels:
        // a gap of 0.02 on a 4000 pixel high image gives 80, halved to 40. The slider limits the
        // result to its range.
        ui->sizeSlider->setValue(int(float(image.height() * std::abs(p[1].y() - p[5].y())) * 0.5f));

        double left = p[0].x(), right = p[0].x(), top = p[0].y(), bottom = p[0].y();
        for (const GlamourPreset &g : faces) {
            for (const QPolygonF *eye : {&g.face.eye1, &g.face.eye2}) {
                for (const QPointF &q : *eye) {
                    left = std::min(left, q.x());
                    right = std::max(right, q.x());
                    top = std::min(top, q.y());
                    bottom = std::max(bottom, q.y());
                }
            }
        }
        // The margin is 0.3 of the horizontal distance between the first face's eyes. Eyes at 0.40
        // and 0.60 give 0.06, used as a fraction on both axes: on a 6000 by 4000 image that is 360
        // pixels sideways and 240 up and down.
        const double m = float(std::abs(p[0].x() - faces.first().face.eye2[0].x())) * 0.3f;
        left -= m;
        top -= m;
        const double width = right - left + m; // the original width plus 2m
        const double height = bottom - top + m;
        const double w = image.width(), h = image.height();
        const double l = w * left, t = h * top;
        engine->fitRectInView(QRectF(l, t, w * (left + width) - l, h * (top + height) - t));
    }
    // Recorded without faces too; it is then simply the scale the view already had.
    if ((doc = engine->currentDocument()))
        scaleAfterZoom = doc->viewScale;
}

void RedEyesWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // A fresh preset drops the regions, and the slider's size is put back so the brush stays as it
    // is. savedPreset is not touched, so Cancel can still undo a reset.
    doc->preset.redEyesPreset = RedEyesPreset();
    doc->preset.redEyesPreset.size = ui->sizeSlider->value();
    emit valueChanged();
}

void RedEyesWidget::on_completeButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const bool same = doc->preset.redEyesPreset.isEqual(savedPreset);
    UsageTracker::instance()->reportEvent(Tag, same ? QStringLiteral("No_Changed") : QStringLiteral("Apply"));
}

void RedEyesWidget::on_cancelButton_clicked()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    const bool same = doc->preset.redEyesPreset.isEqual(savedPreset);
    UsageTracker::instance()->reportEvent(Tag, same ? QStringLiteral("No_Changed") : QStringLiteral("Cancel"));
    // Back to the saved state before the history closes, so the cancelled eyes make no step.
    doc->preset.redEyesPreset = savedPreset;
    engine->localHistoryClose();
    if (PanelHistory::dropGeometryStep(doc))
        emit engine->setPreset(doc->preset);
}

void RedEyesWidget::cancel()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    doc->preset.redEyesPreset = savedPreset;
    {
        // With the slider silenced nothing passes its value on, so the spin box is set separately
        // and listeners get the single valueChanged below.
        const QSignalBlocker block(ui->sizeSlider);
        ui->sizeSlider->setValue(savedPreset.size);
        ui->sizeSpinBox->setValue(savedPreset.size);
    }
    emit valueChanged();
    emit completeButtonClicked();
}
