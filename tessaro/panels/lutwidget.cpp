/*
 * Shows 3D LUTs as a list of tiles, loads the clicked one or a chosen .cube file into the current
 * document's preset, and keeps an opacity for it. Tiles arrive in two steps: prepareDummy lays out
 * grey placeholders tied to file paths, then addEffect finds a tile by its path and swaps in the
 * real preview. The per-tile maps are keyed by list item pointers, so they have to be emptied
 * together with the items. A choice changes the document's preset first and emits valueChanged
 * last, while the opacity stays in the slider until readPreset copies it out.
 */
#include "panels/lutwidget.h"
#include "app/busywait.h"
#include "ui_lutwidget.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QHideEvent>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

#include "app/globals.h"
#include "app/logcolors.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/drawwidget.h"
#include "gui/effectsslider.h"
#include "gui/itemdelegates.h"
#include "loaders/lutloader.h"

namespace {

// Halves go up, towards positive infinity: a factor of 1.25 makes the 2-unit margin 2.5, which
// becomes 3, while -2.5 would become -2.
int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

void report(const QString &action, const QString &value = QString())
{
    UsageTracker::instance()->reportEvent(QStringLiteral("Lut"), action, value);
}

} // namespace

// The three dialogs are replaceable function objects, so the panel can run without opening a modal
// window. A replacement for this one must return an empty string for a cancelled choice, as
// on_openButton_clicked stops on that.
std::function<QString(QWidget *, const QString &, const QString &, const QString &)>
    LutWidget::chooseFile = [](QWidget *parent, const QString &caption, const QString &folder,
                               const QString &filter) {
        return QFileDialog::getOpenFileName(parent, caption, folder, filter);
    };

std::function<void(QWidget *, const QString &, const QString &)> LutWidget::warn =
    [](QWidget *parent, const QString &title, const QString &text) {
        QMessageBox::warning(parent, title, text, QMessageBox::Ok);
    };

std::function<void(QWidget *, const QString &)> LutWidget::inform =
    [](QWidget *parent, const QString &text) {
        QMessageBox::information(parent, QString(), text, QMessageBox::Ok);
    };

LutWidget::LutWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::LutWidget)
{
    ui->setupUi(this);
    // The bar floats over the photo: a child of the window this panel is made in.
    m_strength = new FloatingStrength(window(), this);
    // Each change is remembered under the current tile, which lets on_previewWidget_itemClicked
    // bring the value back when that tile is clicked again.
    connect(slider(), &EffectsSlider::valueChanged, this, [this](int) {
        m_itemOpacities.insert(ui->previewWidget->currentItem(), slider()->value());
        emit valueChanged();
    });

    slider()->setLabels(tr("Opacity"), QString());
    slider()->setEffectLabelVisible(false);
    placeOpacitySlider();

    ui->previewWidget->setItemDelegate(new PreviewDelegate(ui->previewWidget));

    connect(ui->completeButton, &QPushButton::clicked, this, &LutWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, [this] {
        opacityToggle()->hide();
        slider()->animateHide();
        emit cancel();
    });
    connect(ui->resetButton, &ClickableLabel::clicked, this, &LutWidget::reset);
    // The arrow is a second way to accept. It bypasses the button, so the usage report is called
    // by hand, before the signal's receivers run.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &LutWidget::setQuestionLink, ui->header, &Header::setQuestionLink);

    ui->header->setText(tr("3D LUT"));
    ui->convertButton->hide();
}

LutWidget::~LutWidget()
{
    // Must come before the form is deleted, because clearList works on the form's list widget.
    clearList();
    delete ui;
}

QListWidget *LutWidget::previewList() const
{
    return ui->previewWidget;
}

void LutWidget::clearList()
{
    // takeItem hands ownership of the item to the caller, so each one is deleted here.
    QListWidget *list = ui->previewWidget;
    while (list->count() > 0)
        delete list->takeItem(0);
    list->clear();
    m_itemFiles.clear();
    m_itemWidgets.clear();
    m_itemOpacities.clear();
    // The names of freed items must not match a later item at the same address.
    m_itemNames.clear();
}

// Empties the maps but not the list, so clearList has to run first if old tiles are still there.
void LutWidget::prepareDummy(EffectList effects, QSize size)
{
    m_itemOpacities.clear();
    m_itemFiles.clear();
    m_itemWidgets.clear();
    ui->previewWidget->setDragEnabled(false);
    const int r = roundHalfUp(2.0 * dpiFactor);
    // The incoming size is in device pixels and the widget's is in logical ones: 150 pixels at a
    // factor of 1.5 are shown as 100.
    const QSize shown(roundHalfUp(size.width() / dpiFactor), roundHalfUp(size.height() / dpiFactor));
    for (const Effect &effect : qAsConst(effects)) {
        auto *item = new QListWidgetItem;
        m_itemFiles.insert(item, effect.path);
        auto *widget = new DrawWidget;
        widget->drawAsPixmap = true;
        // An empty size would give a null image that cannot be filled, so each side is at least
        // one pixel.
        auto *picture = new QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
        picture->fill(Qt::gray);
        widget->setImage(picture, QPoint(r, r), false);
        widget->ownsImage = true;
        widget->resize(shown);
        m_itemWidgets.insert(item, widget);
        item->setSizeHint(shown + QSize(4, 4));
        ui->previewWidget->addItem(item);
        ui->previewWidget->setItemWidget(item, widget);
    }
}

void LutWidget::addEffect(Effect effect)
{
    QListWidgetItem *item = nullptr;
    for (auto it = m_itemFiles.cbegin(); it != m_itemFiles.cend(); ++it) {
        if (it.value() == effect.path) {
            item = it.key();
            break;
        }
    }
    // An unknown path leaves the item null, and the lookup then yields a null widget. The preview
    // is logged and dropped, for example when the list was cleared before it arrived.
    DrawWidget *widget = m_itemWidgets.value(item);
    if (!item || !widget) {
        qDebug().noquote() << LogColor::Warning << "item == nullptr";
        return;
    }
    m_itemNames.insert(item, effect.name);
    // The old picture is fetched before setImage replaces it and deleted only afterwards, so the
    // widget is not left pointing at freed memory.
    const QImage *old = widget->currentImage();
    const int r = roundHalfUp(2.0 * dpiFactor);
    widget->setImage(new QImage(effect.preview), QPoint(r, r), false);
    delete old;
    widget->update();
}

void LutWidget::refresh()
{
    QListWidget *list = ui->previewWidget;
    const int height = list->height();
    // Qt sends no resize event for an unchanged size, so the height goes down by one pixel and
    // back to make the list lay itself out again.
    list->resize(list->width(), height - 1);
    list->hide();
    repaint();
    BusyWait::settle();
    list->resize(list->width(), height);
    list->show();
}

void LutWidget::showToggleState()
{
    m_strength->showToggleState();
    placeOpacitySlider();
}

void LutWidget::on_previewWidget_itemClicked(QListWidgetItem *item)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // A tile whose opacity has not been changed since the map was last emptied starts at 100.
    slider()->setValue(m_itemOpacities.value(item, 100));
    showToggleState();
    doc->preset.lutPreset.load(m_itemFiles.value(item));
    fromFile = false;
    if (m_itemNames.contains(item))
        m_currentName = m_itemNames.value(item);
    emit valueChanged();
}

void LutWidget::on_openButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    QSettings settings;
    QString folder = settings.value(QStringLiteral("lutLastPath")).toString();
    if (folder.isEmpty())
        folder = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0);
    const QString path = chooseFile(this, tr("Open LUT"), folder, QStringLiteral("*.cube"));
    if (path.isEmpty())
        return;
    // A failed load returns before the settings and fromFile change, so the last good path is
    // still offered next time.
    if (!doc->preset.lutPreset.load(path)) {
        warn(this, tr("Warning"), tr("Can't load LUT ") + path);
        return;
    }
    settings.setValue(QStringLiteral("lutLastPath"), QFileInfo(path).absoluteFilePath());
    fromFile = true;
    showToggleState();
    emit valueChanged();
}

void LutWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    m_currentName.clear();
    slider()->resetToDefault();
    hideOpacitySlider();
    doc->preset.lutPreset.load(QString());
    emit valueChanged();
}

void LutWidget::on_completeButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    if (doc->preset.isEqual(backup, false, false, false))
        report(QStringLiteral("No_Changed"));
    else
        report(QStringLiteral("Apply"),
               fromFile ? QStringLiteral("From_File") : QStringLiteral("From_Catalog"));
}

void LutWidget::on_cancelButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    report(doc->preset.isEqual(backup, false, false, false) ? QStringLiteral("No_Changed")
                                                             : QStringLiteral("Cancel"));
}

void LutWidget::on_convertButton_clicked()
{
    LutLoader::convert();
    inform(this, QStringLiteral("        Done        "));
}

void LutWidget::resetView()
{
    ui->previewWidget->scrollToTop();
    m_currentName.clear();
    placeOpacitySlider();
    hideOpacitySlider();
}

void LutWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the window system, such as minimising, and must not lose the
    // opacities. Only a hide made by the program forgets them.
    if (event->spontaneous())
        return;
    m_itemOpacities.clear();
    hideOpacitySlider();
}

void LutWidget::readPreset(Preset &preset)
{
    preset.lutPreset.opacity = slider()->value();
}

void LutWidget::setPreset(Preset &preset)
{
    slider()->setValue(preset.lutPreset.opacity);
}

void LutWidget::setDefault(Preset &preset)
{
    slider()->setDefaultValue(preset.lutPreset.opacity);
}
