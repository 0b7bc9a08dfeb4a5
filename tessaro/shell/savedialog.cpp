#include "shell/savedialog.h"
#include "ui_savedialog.h"

#include "app/busywait.h"
#include "app/globals.h"
#include "engine/engine.h"
#include "gui/loadingdialog.h"
#include "io/imagereader.h"
#include "io/saveresize.h"
#include "render/cpurenderer.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>

SaveDialog::SaveDialog(QWidget *parent)
    : QDialog(parent), ui(new Ui::SaveDialog)
{
    ui->setupUi(this);
    authorOpacity = new QGraphicsOpacityEffect(ui->authorEdit);
    authorOpacity->setOpacity(1.0);
    commentOpacity = new QGraphicsOpacityEffect(ui->commentTextEdit);
    commentOpacity->setOpacity(1.0);
    ui->authorEdit->setAutoFillBackground(true);
    ui->authorEdit->setGraphicsEffect(authorOpacity);
    ui->commentTextEdit->setAutoFillBackground(true);
    ui->commentTextEdit->setGraphicsEffect(commentOpacity);
    setModal(true);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    connect(&calculator, &QThread::finished, this, &SaveDialog::imageSizeCalculatorFinish);

    for (QWidget *widget : {static_cast<QWidget *>(ui->EXIFcheckBox), static_cast<QWidget *>(ui->GPScheckBox),
                            static_cast<QWidget *>(ui->label_6), static_cast<QWidget *>(ui->label_7),
                            static_cast<QWidget *>(ui->authorEdit), static_cast<QWidget *>(ui->commentTextEdit)})
        widget->hide();
    setMinimumHeight(155);
    setMaximumHeight(155);
}

SaveDialog::~SaveDialog()
{
    // A render nobody took would keep a full-size result in the renderer.
    if (renderPending)
        takeRender(false);
    calculator.wait();
    delete ui;
}

QImage SaveDialog::asSaved(const QImage &rendered)
{
    const Engine *engine = Engine::instance();
    if (engine->resizeUnit == SaveResize::NoResize)
        return rendered;
    const QSize target = SaveResize::targetSize(rendered.size(), engine->resizeUnit, engine->resizeDpi,
                                                engine->resizeWidth, engine->resizeHeight);
    // The save refuses such a size; the estimate has nothing to measure either.
    if (target.isEmpty())
        return QImage();
    return SaveResize::resize(rendered, target, engine->resizeInterpolation, engine->resizeSharpen);
}

void SaveDialog::prepare()
{
    LoadingDialog wait;
    wait.setText(QWidget::tr("Please wait ... Processing is in progress."));
    wait.setCancelVisible(false);
    if (mainWindowInstance) {
        const QRect g = mainWindowInstance->geometry();
        const qint64 x = (qint64(g.left()) + g.right()) / 2 - 160 - wait.width() / 2;
        const qint64 y = (qint64(g.top()) + g.bottom()) / 2 - wait.height() / 2;
        wait.move(int(x), int(y));
    }
    wait.show();
    BusyWait::settle();

    startPreparing();
    if (renderPending)
        takeRender(true);
    wait.hide();
}

void SaveDialog::startPreparing()
{
    Engine *engine = Engine::instance();
    document = engine->currentDocument();
    ImageReader *writer = engine->imageReader();
    calculator.writer = writer;
    calculator.folder = engine->appDataPath();
    if (writer) {
        ui->authorEdit->setText(writer->author());
        ui->commentTextEdit->setPlainText(writer->comment());
    }
    if (!engine->startRenderFinal())
        return;
    renderPending = true;
    ui->sizeLabel->setText(tr("Calculating..."));
    // Before the dialog shows (the render may start while the file is chosen) there is nobody
    // to read an estimate: it starts when the dialog shows.
    connect(engine, &Engine::finalRenderDone, this, [this] {
        if (renderPending)
            takeRender(isVisible());
    });
}

void SaveDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!renderPending && !saved.isNull() && !estimateStarted)
        calculateSize();
}

void SaveDialog::finishPreparing()
{
    if (renderPending)
        takeRender(false);
}

void SaveDialog::takeRender(bool estimate)
{
    renderPending = false;
    Engine *engine = Engine::instance();
    disconnect(engine, &Engine::finalRenderDone, this, nullptr);
    QImage rendered = engine->takeFinalRender("save options");
    saved = rendered.isNull() ? QImage() : asSaved(rendered);
    rendered = QImage();
    // The estimator only reads it (its write takes a copy).
    calculator.image = saved;
    // A failed render gives no estimate: the size stays blank rather than showing a made-up 0.
    if (calculator.image.isNull()) {
        calculationPending = false;
        ui->sizeLabel->clear();
        return;
    }
    if (estimate)
        calculateSize();
}

bool SaveDialog::writeSaved(const QString &path, int flags) const
{
    Engine *engine = Engine::instance();
    ImageReader *writer = engine->imageReader();
    if (saved.isNull() || !writer || !engine->currentDocument() || engine->currentDocument() != document)
        return false;
    // The file records the resolution the size was computed for; the photo keeps its own for
    // later saves.
    const int ownDpi = writer->dpi();
    if (engine->resizeUnit != SaveResize::NoResize)
        writer->setDpi(engine->resizeDpi);
    // The writer may convert its image in place: the shared copy detaches then.
    QImage pixels = saved;
    // A large photo's encode runs aside with the window painting.
    bool written = false;
    BusyWait::aside([&] { written = writer->save(&pixels, path, flags); });
    writer->setDpi(ownDpi);
    return written;
}

void SaveDialog::waitSizeCalculator()
{
    if (renderPending)
        takeRender(true);
    calculator.wait();
}

void SaveDialog::calculateSize()
{
    // The estimate starts, with the slider's quality then, once the render is in.
    if (renderPending) {
        ui->sizeLabel->setText(tr("Calculating..."));
        return;
    }
    if (calculator.image.isNull())
        return;
    calculator.quality = ui->qualitySlider->sliderPosition();
    estimateStarted = true;
    ui->sizeLabel->setText(tr("Calculating..."));
    if (calculatorIdle) {
        calculatorIdle = false;
        calculator.start(QThread::InheritPriority);
    } else {
        calculationPending = true;
    }
}

void SaveDialog::on_qualitySlider_actionTriggered(int action)
{
    Q_UNUSED(action)
    calculateSize();
}

void SaveDialog::imageSizeCalculatorFinish()
{
    calculatorIdle = true;
    if (calculationPending) {
        calculatorIdle = false;
        calculator.start(QThread::InheritPriority);
        calculationPending = false;
        return;
    }
    ui->sizeLabel->setText(calculator.result);
}

void SaveDialog::on_completeButton_clicked()
{
    quality = ui->qualitySlider->value();
    // Pressed before the render ended: the save needs the picture, not an estimate of it.
    finishPreparing();
    // The estimator's write reads the writer's settings: let it end before they change.
    calculationPending = false;
    calculator.wait();
    if (ImageReader *writer = Engine::instance()->imageReader()) {
        writer->setAuthor(ui->authorEdit->text());
        writer->setComment(ui->commentTextEdit->toPlainText());
        writer->setDeleteExif(ui->EXIFcheckBox->isChecked());
        writer->setDeleteGps(ui->GPScheckBox->isChecked());
        writer->setDeleteMetadata(ui->IPTCcheckBox->isChecked());
    }
    accept();
}

void SaveDialog::on_cancelButton_clicked()
{
    reject();
}

void SaveDialog::on_EXIFcheckBox_toggled(bool checked)
{
    ui->authorEdit->setEnabled(!checked);
    ui->commentTextEdit->setEnabled(!checked);
    authorOpacity->setOpacity(checked ? 0.6 : 1.0);
    commentOpacity->setOpacity(checked ? 0.6 : 1.0);
}
