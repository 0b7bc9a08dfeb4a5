/*
 * Builds a catalogue of picture tiles and turns clicks on them into clipart layers of the current
 * document's preset. Tiles are filed by translated category, and choosing a category refills one
 * list widget from that store. Which layer is being edited is not kept here: the canvas tool holds
 * the selection, so methods ask it and check the index against the layer list. Edits write the
 * list, have the painter refresh and then emit valueChanged; control values reach a layer through
 * readPreset. enterTool must run first, as it takes the backup used for cancelling and reporting.
 */
#include "panels/clipartwidget.h"
#include "tools/toolset.h"
#include "ui_clipartwidget.h"

#include "app/globals.h"
#include "app/logcolors.h"
#include "app/picturesfolder.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/drawwidget.h"
#include "gui/itemdelegates.h"
#include "render/clipartpainter.h"
#include "tools/clipart.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QSignalBlocker>
#include <QTextStream>

const QString ClipartWidget::CustomMarker = QStringLiteral("___custom___");

namespace {

// Names the translators see; nothing reads this list at run time.
[[maybe_unused]] const char *const CategoryNames[] = {
    QT_TRANSLATE_NOOP("ClipartWidget", "All"),      QT_TRANSLATE_NOOP("ClipartWidget", "Festive"),
    QT_TRANSLATE_NOOP("ClipartWidget", "Kids"),     QT_TRANSLATE_NOOP("ClipartWidget", "Romance"),
    QT_TRANSLATE_NOOP("ClipartWidget", "Thematic"), QT_TRANSLATE_NOOP("ClipartWidget", "Universal")};

// The picture is in device pixels and the widget in logical ones: 288 pixels at a dpiFactor of 2
// give a tile 144 wide.
DrawWidget *tileFor(const QImage &picture)
{
    auto *tile = new DrawWidget;
    tile->drawAsPixmap = true;
    tile->setImage(new QImage(picture), QPoint(qRound(2 * dpiFactor), qRound(2 * dpiFactor)), false);
    tile->ownsImage = true;
    tile->resize(qRound(picture.width() / dpiFactor), qRound(picture.height() / dpiFactor));
    return tile;
}

} // namespace

ClipartWidget::ClipartWidget(QWidget *parent) : QWidget(parent), ui(new Ui::ClipartWidget)
{
    // setupUi also connects the on_..._... slots by name. They are connected before the lines
    // below, so they run first: on_cancelButton_clicked compares the presets before cancel() acts.
    ui->setupUi(this);
    ui->previewWidget->setResizeMode(QListView::Adjust);
    ui->previewWidget->setItemDelegate(new PreviewDelegate(ui->previewWidget));

    connect(ui->resetButton, &ClickableLabel::clicked, this, &ClipartWidget::reset);
    connect(ui->completeButton, &QPushButton::clicked, this, &ClipartWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ClipartWidget::cancel);
    // The casts give the list one element type, as the sliders are of classes derived from
    // QSlider.
    for (QSlider *slider : {static_cast<QSlider *>(ui->opacitySlider),
                            static_cast<QSlider *>(ui->sOpacitySlider),
                            static_cast<QSlider *>(ui->sSoftessSlider),
                            static_cast<QSlider *>(ui->sAngleSlider),
                            static_cast<QSlider *>(ui->sShiftSlider)})
        connect(slider, &QSlider::valueChanged, this, &ClipartWidget::valueChanged);
    ui->categoryBox->setItemDelegate(new ComboBoxPopupItemDelegate(this));

    QStringList categories;
    // A relative path, so it is looked up from the working directory.
    QFile order(QStringLiteral("cliparts/order.dat"));
    if (!order.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << LogColor::Warning << "cant open order.dat";
    } else {
        for (const QString &part : readOrder(order.readAll()))
            categories << tr(part.toUtf8().constData());
        // Filling the box can select its first entry and run the category handler, which empties
        // the list. The custom tile therefore has to be added after this loop.
        for (const QString &name : qAsConst(categories))
            ui->categoryBox->addItem(name);
    }

    ui->addButton_2->hide();
    ui->header->setText(tr("Insert Picture"));
    connect(ui->header, &Header::arrowButtonClicked, this, [this] { emit completeButtonClicked(); });
    connect(this, &ClipartWidget::setQuestionLink, ui->header, &Header::setQuestionLink);
    ui->contentWidget->hide();

    auto *custom = new QListWidgetItem;
    paths.insert(custom, CustomMarker);
    const QImage picture = customTilePicture();
    // At a dpiFactor of 1.5, w is 216 and the height 144, which gives a logical size of 144 x 96
    // and a hint of 148 x 100.
    const int w = int(144 * dpiFactor);
    const QSize tileSize(qRound(w / dpiFactor), qRound((2 * w) / 3 / dpiFactor));
    custom->setSizeHint(tileSize + QSize(4, 4));
    ui->previewWidget->addItem(custom);
    ui->previewWidget->setItemWidget(custom, tileFor(picture));
    // One item is shared by the categories; that works because the list shows a single category at
    // a time.
    for (const QString &name : qAsConst(categories))
        categoryItems[name].append({picture, CustomMarker, custom});
}

ClipartWidget::~ClipartWidget()
{
    // Items taken out of the list by a rebuild belong to the panel.
    QSet<QListWidgetItem *> owned;
    // paths holds every item the panel has created, whether or not it is in the list now.
    for (auto it = paths.cbegin(); it != paths.cend(); ++it)
        owned.insert(it.key());
    // The list widget deletes the items it still holds, so deleting them here too would free them
    // twice. It is still alive, as child widgets go after this destructor's body.
    for (int i = 0; i < ui->previewWidget->count(); ++i)
        owned.remove(ui->previewWidget->item(i));
    qDeleteAll(owned);
    delete ui;
}

QImage ClipartWidget::customTilePicture() const
{
    const int w = int(144 * dpiFactor);
    const int h = (2 * w) / 3;
    QImage picture = QImage(QStringLiteral(":/resources/clipartImageBg.png"))
                         .scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A painter cannot draw on a null image, so a plain grey one stands in when the resource does
    // not load.
    if (picture.isNull()) {
        picture = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(80, 82, 88));
    }
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont font;
    // pixelSize() is -1 for a font set in points; QFontInfo then supplies the size in pixels.
    const int appPixels = QApplication::font().pixelSize() > 0
        ? QApplication::font().pixelSize()
        : QFontInfo(QApplication::font()).pixelSize();
    font.setPixelSize(std::max(1, int(appPixels * dpiFactor)));
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    painter.setFont(font);
    painter.setPen(QColor(224, 224, 224, 255));
    // The caption sits in the lower half: with h = 96 it starts at 48 and is 43 high.
    painter.drawText(QRect(0, int(0.5 * h), w, int(0.45 * h)), Qt::AlignCenter, tr("Choose from file"));
    return picture;
}

// Gives -1 without a tool, which callers treat like having no selected layer.
int ClipartWidget::selection() const { return tool() ? tool()->selection() : -1; }

void ClipartWidget::refresh()
{
    Document *doc = Engine::instance()->currentDocument();
    if (ClipartPainter *pictures = Engine::instance()->clipartPainter(); doc && pictures)
        pictures->refreshPictures(doc, doc->preset.clipartPresets);
}

// A new tile widget is made each time because the list drops an item's widget when the item is
// taken out. The item must be in the list before setItemWidget can find it.
void ClipartWidget::appendTile(QListWidgetItem *item, const QImage &picture)
{
    ui->previewWidget->addItem(item);
    ui->previewWidget->setItemWidget(item, tileFor(picture));
}

// --- Catalogue ---

void ClipartWidget::addPreview(QImage preview, QString name, QString category)
{
    ui->previewWidget->setDragEnabled(false);
    auto *item = new QListWidgetItem;
    // Remembers the first catalogue picture, not the custom tile, for on_addButton_clicked.
    if (!firstItem)
        firstItem = item;
    item->setSizeHint(QSize(qRound(preview.width() / dpiFactor), qRound(preview.height() / dpiFactor))
                      + QSize(4, 4));
    paths.insert(item, name);
    const QString translated = tr(category.toUtf8().constData());
    const QString all = tr("All");
    // The same item is filed under its own category and under "All", so it keeps one entry in
    // paths.
    categoryItems[translated].append({preview, name, item});
    categoryItems[all].append({preview, name, item});
    const QString current = ui->categoryBox->currentText();
    // Otherwise the item stays outside the list, owned by the panel, until its category is chosen.
    if (current == translated || current == all)
        appendTile(item, preview);
}

void ClipartWidget::on_categoryBox_currentIndexChanged(const QString &arg1)
{
    QListWidget *list = ui->previewWidget;
    // Items are taken out rather than cleared, because clear() would delete them while paths and
    // categoryItems still point at them.
    while (list->count() > 0)
        list->takeItem(0);
    list->clear();
    // value() returns an empty list for an unknown category without adding an entry to the map.
    const QVector<ClipartItem> items = categoryItems.value(arg1);
    for (const ClipartItem &tile : items)
        appendTile(tile.item, tile.preview);
    list->verticalScrollBar()->setValue(0);
}

void ClipartWidget::on_previewWidget_itemClicked(QListWidgetItem *item)
{
    if (!paths.contains(item)) {
        qDebug().noquote() << LogColor::Warning << "!paths.contains(item)";
        return;
    }
    const QString path = paths.value(item);
    // The marker is no picture path, so it must be caught before the path is stored in a layer.
    if (path == CustomMarker) {
        openCustomImage();
        return;
    }
    Document *doc = Engine::instance()->currentDocument();
    if (!doc || !tool())
        return;
    QVector<ClipartPreset> &list = doc->preset.clipartPresets;
    const int index = selection();
    // With a layer selected the click replaces its picture: position, opacity and shadow stay, and
    // only the size is dropped with the old picture.
    if (index >= 0 && index < list.size()) {
        list[index].image = path;
        list[index].size = QSizeF(0, 0);
    } else {
        ClipartPreset layer;
        layer.image = path;
        const QRectF view = doc->mainVisibleRect;
        // Maps the centre of the visible area back through the view transform. For a view of 800 x
        // 600 at the origin and a plain scale of 2, the centre (400, 300) becomes (200, 150).
        layer.pos = doc->mainTransform.inverted().map(
            QPointF(view.x() + view.width() * 0.5, view.y() + view.height() * 0.5));
        list.append(layer);
        // Selects the new layer, which is last: with three layers that is index 2. It must follow
        // the append for the index to exist.
        tool()->setCurrSelection(list.size() - 1, list);
    }
    refresh();
    checkUiEnable();
    emit valueChanged();
}

// Appends a layer even when one is selected, unlike a click on a catalogue tile, which then
// replaces the picture.
void ClipartWidget::addImage(QString path)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc || !tool())
        return;
    ClipartPreset layer;
    layer.image = path;
    const QRectF view = doc->mainVisibleRect;
    layer.pos = doc->mainTransform.inverted().map(
        QPointF(view.x() + view.width() * 0.5, view.y() + view.height() * 0.5));
    QVector<ClipartPreset> &list = doc->preset.clipartPresets;
    list.append(layer);
    tool()->setCurrSelection(list.size() - 1, list);
    refresh();
    checkUiEnable();
    emit valueChanged();
}

// Returns false only when no file was chosen.
bool ClipartWidget::openCustomImage()
{
    QSettings settings;
    QString start = settings.value(QStringLiteral("clipartLastPath")).toString();
    if (start.isEmpty())
        start = PicturesFolder::path();
    const QStringList extensions = Engine::imageExtensions();
    QString filter = tr("All images") + QStringLiteral(" (");
    // For the extensions jpg and png the filter ends up as "All images (*.jpg *.png)", with the
    // first words translated.
    for (int i = 0; i < extensions.size(); ++i)
        filter += (i == 0 ? QStringLiteral("*.") : QStringLiteral(" *.")) + extensions.at(i);
    filter += QLatin1Char(')');
    const QString file = chooseFile
        ? chooseFile(start, filter)
        : QFileDialog::getOpenFileName(this, tr("Open clipart"), start, filter);
    if (file.isEmpty())
        return false;
    addImage(file);
    // Opens the settings page for the new layer. setChecked does not emit clicked, so the slot is
    // called directly.
    on_settingsButton_clicked();
    ui->settingsButton->setChecked(true);
    // Stores the whole file path; passed as the start next time, it opens the dialog in that
    // folder with the file selected.
    settings.setValue(QStringLiteral("clipartLastPath"), QFileInfo(file).absoluteFilePath());
    return true;
}

// --- Shadow controls ---

void ClipartWidget::shadowLevelRule(int value)
{
    // A shadow at zero opacity would not show the change, so it is raised to 50. A value of 0
    // leaves it alone, so clearing a control does not switch the shadow on.
    if (value != 0 && ui->sOpacitySlider->value() == 0)
        ui->sOpacitySlider->setValue(50);
}

void ClipartWidget::on_sShiftSlider_valueChanged(int value) { shadowLevelRule(value); }

void ClipartWidget::on_sSoftessSlider_valueChanged(int value) { shadowLevelRule(value); }

void ClipartWidget::on_sAngleSlider_valueChanged(int value)
{
    shadowLevelRule(value);
    {
        // The spin box gets whole units: 455 shows as 45. Unblocked, it would send 45 back and
        // move the slider to 450.
        const QSignalBlocker block(ui->sAngleSpinBox);
        ui->sAngleSpinBox->setValue(value / 10);
    }
    emit valueChanged();
}

void ClipartWidget::on_sAngleSpinBox_valueChanged(double arg1)
{
    {
        // The blocked slider emits nothing, so valueChanged is emitted by hand below.
        const QSignalBlocker block(ui->sAngleSlider);
        ui->sAngleSlider->setValue(int(arg1 * 10));
    }
    emit valueChanged();
}

// --- Settings transfer ---

void ClipartWidget::readPreset(Preset &preset)
{
    const int index = selection();
    // Without a valid selection the preset is left untouched.
    if (index < 0 || index >= preset.clipartPresets.size())
        return;
    ClipartPreset &c = preset.clipartPresets[index];
    c.opacity = ui->opacitySlider->value();
    c.shadowOpacity = ui->sOpacitySlider->value();
    c.shadowSoftness = ui->sSoftessSlider->value();
    // The slider counts tenths: 455 is stored as 45.5.
    c.shadowAngle = ui->sAngleSlider->value() / 10.0f;
    c.shadowShift = ui->sShiftSlider->value();
}

void ClipartWidget::setPreset(Preset preset)
{
    const int index = selection();
    // The tool's selection is used as an index into the preset passed in; if it has no such layer,
    // the controls keep their values.
    if (index >= 0 && index < preset.clipartPresets.size())
        setSinglePreset(preset.clipartPresets.at(index));
}

void ClipartWidget::setSinglePreset(ClipartPreset preset)
{
    // Blocks the panel's own signals only. The sliders still emit, which lets the angle slot
    // update the spin box.
    const QSignalBlocker block(this);
    ui->opacitySlider->setValue(preset.opacity);
    ui->sSoftessSlider->setValue(preset.shadowSoftness);
    ui->sAngleSlider->setValue(int(preset.shadowAngle * 10));
    ui->sShiftSlider->setValue(preset.shadowShift);
    // Must come last: the setters above can run shadowLevelRule, which may raise a zero opacity to
    // 50. Setting it here restores the layer's real value.
    ui->sOpacitySlider->setValue(preset.shadowOpacity);
}

void ClipartWidget::setDefault(Preset preset)
{
    const int index = selection();
    // With no selected layer the defaults are those of a newly constructed one.
    const ClipartPreset c = index >= 0 && index < preset.clipartPresets.size()
        ? preset.clipartPresets.at(index)
        : ClipartPreset();
    ui->opacitySlider->setDefaultValue(c.opacity);
    ui->sOpacitySlider->setDefaultValue(c.shadowOpacity);
    ui->sSoftessSlider->setDefaultValue(c.shadowSoftness);
    ui->sAngleSlider->setDefaultValue(int(c.shadowAngle * 10));
    ui->sShiftSlider->setDefaultValue(c.shadowShift);
}

// Has to be called after the selection changes, since nothing here watches the tool for that.
void ClipartWidget::checkUiEnable() { ui->contentWidget->setEnabled(selection() >= 0); }

// --- Pages ---

void ClipartWidget::on_clipartButton_clicked()
{
    ui->contentWidget->hide();
    ui->previewWidget->show();
    ui->categoryBox->show();
    // Dropping the selection makes the next tile click add a layer instead of replacing a picture.
    if (tool())
        tool()->resetSelection();
    checkUiEnable();
}

void ClipartWidget::on_settingsButton_clicked()
{
    ui->previewWidget->hide();
    ui->categoryBox->hide();
    ui->contentWidget->show();
}

void ClipartWidget::settingsMode()
{
    ui->settingsButton->setChecked(true);
    on_settingsButton_clicked();
}

void ClipartWidget::on_addButton_2_clicked()
{
    ui->clipartButton->setChecked(true);
    on_clipartButton_clicked();
}

void ClipartWidget::clipartMode() { on_addButton_2_clicked(); }

// --- Layer operations ---

void ClipartWidget::on_addButton_clicked()
{
    if (firstItem) {
        // A selected layer would have its picture replaced by the call below, so the selection is
        // dropped first. Before any preview has arrived, firstItem is null and nothing is added.
        if (tool())
            tool()->resetSelection();
        on_previewWidget_itemClicked(firstItem);
    }
    checkUiEnable();
}

void ClipartWidget::on_loadButton_clicked() { openCustomImage(); }

void ClipartWidget::on_deleteButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (doc && tool()) {
        QVector<ClipartPreset> &list = doc->preset.clipartPresets;
        const int index = selection();
        if (index >= 0 && index < list.size()) {
            list.remove(index);
            // Later layers move down by one, so the old index would now mean the next layer: after
            // removing 1 of 0 to 2, the former 2 is 1.
            tool()->resetSelection();
            refresh();
            emit valueChanged();
        }
    }
    checkUiEnable();
}

void ClipartWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc || !tool())
        return;
    // Shows the selected layer as it was in the initial preset, looked up before the tool's reset
    // handles the list.
    setPreset(doc->initialPreset);
    tool()->reset(doc->preset.clipartPresets);
    checkUiEnable();
    emit valueChanged();
}

// --- Leaving ---

void ClipartWidget::on_completeButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    if (tool())
        tool()->resetSelection();
    // Compares with the state saved by enterTool, so opening and closing without an edit counts as
    // unchanged.
    const bool same = doc->preset.isEqual(backup, false, false, false);
    UsageTracker::instance()->reportEvent(QStringLiteral("Clipart"),
                                          same ? QStringLiteral("No_Changed") : QStringLiteral("Apply"));
}

void ClipartWidget::on_cancelButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const bool same = doc->preset.isEqual(backup, false, false, false);
    UsageTracker::instance()->reportEvent(QStringLiteral("Clipart"),
                                          same ? QStringLiteral("No_Changed") : QStringLiteral("Cancel"));
}

void ClipartWidget::cancel()
{
    if (!Engine::instance()->currentDocument()) {
        // The signal is sent even without a document, so a listener still learns that the panel is
        // done.
        emit completeButtonClicked();
        return;
    }
    setPreset(backup);
    refresh();
    checkUiEnable();
    emit valueChanged();
    emit completeButtonClicked();
}

void ClipartWidget::enterTool()
{
    if (!Engine::instance()->currentDocument())
        return;
    ui->previewWidget->verticalScrollBar()->setValue(0);
    ui->previewWidget->clearSelection();
    // Called directly, because the box emits nothing while its index stays the same.
    on_categoryBox_currentIndexChanged(ui->categoryBox->currentText());
    // A full copy, taken before the user can edit anything in this session.
    backup = Engine::instance()->currentDocument()->preset;
    if (tool())
        tool()->resetSelection();
    checkUiEnable();
    ui->clipartButton->setChecked(true);
    on_clipartButton_clicked();
}

Clipart *ClipartWidget::tool() const
{
    // Null until setTools has been called, so callers check the result before use.
    return m_tools ? m_tools->clipart() : nullptr;
}
