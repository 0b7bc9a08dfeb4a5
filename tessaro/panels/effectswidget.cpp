#include "panels/effectswidget.h"
#include "ui_effectswidget.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHideEvent>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollBar>
#include <QTextStream>

#include <cmath>

#include "app/globals.h"
#include "app/wholefile.h"
#include "app/logcolors.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/effectsslider.h"
#include "gui/itemdelegates.h"
#include "gui/popupwidgetarrow.h"
#include "gui/yesnodialog.h"
#include "panels/favoritefile.h"
#include "presets/glamourpreset.h"

namespace {

const QString OtherKey = QStringLiteral("Other");
const QString MyEffects = QStringLiteral("My effects");
const QString FavoriteKey = QStringLiteral("Favorite");

int roundHalfUp(double v)
{
    return int(std::floor(v + 0.5));
}

QSize tileHint(const QSize &size)
{
    return QSize(roundHalfUp(size.width() / dpiFactor) + 4, roundHalfUp(size.height() / dpiFactor) + 4);
}

QPoint tileOffset()
{
    const int r = roundHalfUp(2.0 * dpiFactor);
    return QPoint(r, r);
}

int scaled(float s, int value)
{
    return int(s * float(value));
}

// Interior points move towards the diagonal, the ends along it.
void scaleCurve(QPolygonF &curve, float s)
{
    const int n = curve.size();
    if (n < 2)
        return;
    for (int i = 0; i < n; ++i) {
        const float x = float(curve[i].x());
        const float y = float(curve[i].y());
        if (i == 0)
            curve[i] = QPointF(s * x, s * y);
        else if (i == n - 1)
            curve[i] = QPointF(s * x + 1.0f - s, s * y + 1.0f - s);
        else
            curve[i] = QPointF(x, s * y + (1.0f - s) * x);
    }
}

void scaleRegion(RegionPreset &r, float s)
{
    r.hue.value = scaled(s, r.hue.value);
    r.saturation.value = scaled(s, r.saturation.value);
    r.temp.value = scaled(s, r.temp.value);
    r.temp.updateColor();
    r.exposure.value = scaled(s, r.exposure.value);
    r.exposure.updateLut();
    for (PartExpPreset &p : r.partExp)
        p.value = scaled(s, p.value);
    r.unsharpMask.amount = s * r.unsharpMask.amount;
    r.tintPreset.value = scaled(s, r.tintPreset.value);
    r.blur.blend = scaled(s, r.blur.blend);
    r.contrast.value = scaled(s, r.contrast.value);
    r.tonePreset.opacity = scaled(s, r.tonePreset.opacity);
}

} // namespace

std::function<bool(QWidget *, const QString &, const QString &)> EffectsWidget::askYesNo =
    [](QWidget *parent, const QString &text, const QString &title) {
        YesNoDialog dialog(parent);
        dialog.setText(text);
        dialog.setWindowTitle(title);
        dialog.exec();
        return dialog.answer == 1;
    };

// --- EffectItemWidget ---

EffectItemWidget::EffectItemWidget(QWidget *parent)
    : DrawWidget(parent)
    , m_favorButton(new QPushButton(this))
{
    setAttribute(Qt::WA_Hover);
    m_favorButton->setObjectName(QStringLiteral("favorButton"));
    m_favorButton->setCheckable(true);
    m_favorButton->resize(20, 20);
    m_favorButton->move(int(float(previewIconSize()) / dpiFactor - 28), 5);
    m_favorButton->hide();
    connect(m_favorButton, &QPushButton::toggled, this, &EffectItemWidget::innerFavorChecked);
    updateFavorToolTip();
}

void EffectItemWidget::setFavorChecked(bool checked)
{
    const QSignalBlocker blocker(m_favorButton);
    m_favorButton->setChecked(checked);
    updateFavorToolTip();
}

void EffectItemWidget::replaceImage(const QImage &picture, const QPoint &at)
{
    QImage *old = ownsImage ? image : nullptr;
    setImage(new QImage(picture), at, false);
    ownsImage = true;
    delete old;
    update();
}

bool EffectItemWidget::isFavorChecked() const
{
    return m_favorButton->isChecked();
}

void EffectItemWidget::updateFavorToolTip()
{
    m_favorButton->setToolTip(m_favorButton->isChecked() ? tr("Remove from Favorite")
                                                         : tr("Add to Favorite"));
}

void EffectItemWidget::innerFavorChecked(bool checked)
{
    updateFavorToolTip();
    emit favorChecked(checked);
}

bool EffectItemWidget::event(QEvent *event)
{
    if (event->type() == QEvent::HoverEnter)
        m_favorButton->show();
    else if (event->type() == QEvent::HoverLeave)
        m_favorButton->hide();
    return DrawWidget::event(event);
}

// --- EffectsWidget ---

EffectsWidget::EffectsWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::EffectsWidget)
{
    ui->setupUi(this);

    // The bar floats over the photo: a child of the window this panel is made in.
    m_strength = new FloatingStrength(window(), this);
    connect(m_strength->slider(), &EffectsSlider::valueChanged, this, &EffectsWidget::strengthChanged);
    connect(ui->completeButton, &QPushButton::clicked, this, &EffectsWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, [this] {
        m_strength->hide();
        emit cancel();
    });
    connect(ui->addButton, &QPushButton::clicked, this, &EffectsWidget::addButtonClicked);
    connect(ui->categoryBox, &ComboBox::clicked, this, [this] {
        if (categoryPopup)
            categoryPopup->hideAfter(0);
    });
    connect(ui->header, &Header::arrowButtonClicked, this, &EffectsWidget::completeButtonClicked);
    connect(this, &EffectsWidget::setQuestionLink, ui->header, &Header::setQuestionLink);

    placeStrengthSlider();

    ui->categoryBox->setItemDelegate(new ComboBoxPopupItemDelegate(ui->categoryBox));
    ui->listWidget->setItemDelegate(new PreviewDelegate(ui->listWidget));
    QFont font = ui->addButton->font();
    font.setPixelSize(20);
    ui->addButton->setFont(font);
    ui->header->setText(tr("Choose effect"));

    QFile order(QStringLiteral("effects/order.dat"));
    if (order.open(QIODevice::ReadOnly)) {
        QTextStream in(&order);
        orderList = in.readAll().split(QLatin1Char('\n'));
        const QSignalBlocker blocker(ui->categoryBox);
        for (const QString &line : qAsConst(orderList))
            ui->categoryBox->addItem(tr(line.trimmed().toUtf8().constData()));
    } else {
        qDebug().noquote() << LogColor::Warning << "cant open order.dat";
    }
    readFavorite();
}

EffectsWidget::~EffectsWidget()
{
    // The entries own the items: none may stay in the list the form deletes.
    takeRows();
    catalogue.clear();
    delete ui;
}

QComboBox *EffectsWidget::categoryBox() const
{
    return ui->categoryBox;
}

QListWidget *EffectsWidget::listWidget() const
{
    return ui->listWidget;
}

bool EffectsWidget::isListEmpty() const
{
    return ui->listWidget->count() == 0;
}

void EffectsWidget::takeRows()
{
    QListWidget *list = ui->listWidget;
    while (list->count() > 0)
        list->takeItem(0);
    list->clear();
    m_rowWidgets.clear();
}

void EffectsWidget::addBoxItem(const QString &text)
{
    if (ui->categoryBox->findText(text) < 0)
        ui->categoryBox->addItem(text);
}

void EffectsWidget::fileEntry(const QString &key, EffectEntry entry)
{
    catalogue[key].append(std::move(entry));
    addBoxItem(trName(key));
}

void EffectsWidget::setEffects(QVector<Effect> list)
{
    takeRows();
    catalogue.clear();
    if (list.isEmpty())
        return;
    ui->listWidget->setIconSize(list.first().preview.size());
    for (const Effect &effect : qAsConst(list)) {
        const QString key = effect.category.isEmpty() ? OtherKey : effect.category;
        EffectEntry entry;
        entry.item = std::make_shared<QListWidgetItem>(effect.name);
        entry.item->setSizeHint(tileHint(effect.preview.size()));
        entry.path = effect.path;
        entry.preview = effect.preview;
        entry.preset = effect.preset;
        entry.displayName = key == MyEffects ? effect.name : trName(effect.name);
        entry.storedName = effect.name;
        entry.captionElided = effect.captionElided;
        fileEntry(key, entry);
    }
    ui->listWidget->setDragEnabled(false);
    if (ui->categoryBox->count() > 0) {
        if (!favorites.isEmpty())
            addBoxItem(tr("Favorite"));
        ui->categoryBox->setCurrentIndex(0);
        on_categoryBox_currentIndexChanged(ui->categoryBox->currentText());
        emitCategoryChanged();
    }
}

void EffectsWidget::prepareDummy(EffectList effects, QSize size)
{
    takeRows();
    catalogue.clear();
    m_strengths.clear();
    ui->listWidget->setDragEnabled(false);
    for (const Effect &effect : qAsConst(effects)) {
        const QString key = effect.category.isEmpty() ? OtherKey : effect.category;
        EffectEntry entry;
        entry.item = std::make_shared<QListWidgetItem>();
        entry.item->setSizeHint(tileHint(size));
        entry.path = effect.path;
        entry.preview = effect.preview;
        fileEntry(key, entry);
        const EffectEntry &filed = catalogue[key].last();
        if (favorites.contains(effect.path)) {
            addBoxItem(tr("Favorite"));
            if (ui->categoryBox->currentText() == tr("Favorite"))
                showEntry(filed);
        }
        if (ui->categoryBox->currentText() == trName(key))
            showEntry(filed);
    }
}

void EffectsWidget::addEffect(Effect effect)
{
    const QString key = effect.category.isEmpty() ? OtherKey : effect.category;
    auto it = catalogue.find(key);
    EffectEntry *entry = nullptr;
    if (it != catalogue.end()) {
        for (EffectEntry &e : it.value()) {
            if (e.path == effect.path) {
                entry = &e;
                break;
            }
        }
    }
    if (!entry) {
        qDebug().noquote() << LogColor::Warning << "i = -1";
        return;
    }
    if (!entry->item) {
        qDebug().noquote() << LogColor::Warning << "item == nullptr";
        return;
    }
    entry->preview = effect.preview;
    entry->preset = effect.preset;
    entry->displayName = key == MyEffects ? effect.name : trName(effect.name);
    // A null display name marks a placeholder: an empty name must not.
    if (entry->displayName.isNull())
        entry->displayName = QLatin1String("");
    entry->storedName = effect.name;
    entry->captionElided = effect.captionElided;
    EffectItemWidget *widget = m_rowWidgets.value(entry->item.get());
    if (effect.captionElided && widget)
        widget->setToolTip(effect.name);

    addBoxItem(trName(key));
    if (favorites.contains(effect.path))
        addBoxItem(tr("Favorite"));
    if (widget)
        widget->replaceImage(effect.preview, tileOffset());
}

void EffectsWidget::addNewEffect(Effect effect)
{
    const QString key = effect.category.isEmpty() ? OtherKey : effect.category;
    EffectEntry entry;
    entry.item = std::make_shared<QListWidgetItem>();
    entry.item->setSizeHint(tileHint(effect.preview.size()));
    entry.path = effect.path;
    entry.preview = effect.preview;
    entry.preset = effect.preset;
    entry.displayName = key == MyEffects ? effect.name : trName(effect.name);
    entry.storedName = effect.name;
    entry.captionElided = effect.captionElided;
    fileEntry(key, entry);
    ui->categoryBox->setCurrentText(trName(key));
    on_categoryBox_currentIndexChanged(trName(key));
    ui->listWidget->setDragEnabled(false);
    emitCategoryChanged();
}

void EffectsWidget::showEntry(const EffectEntry &entry)
{
    QListWidgetItem *item = entry.item.get();
    if (!item || item->listWidget() == ui->listWidget)
        return;
    ui->listWidget->addItem(item);
    auto *widget = new EffectItemWidget;
    widget->drawAsPixmap = true;
    widget->setFavorChecked(favorites.contains(entry.path));
    widget->replaceImage(entry.preview, tileOffset());
    m_rowWidgets.insert(item, widget);
    if (entry.captionElided)
        widget->setToolTip(entry.displayName);
    const QString path = entry.path;
    connect(widget, &EffectItemWidget::favorChecked, this, [this, path](bool checked) {
        if (checked)
            addFavorite(path);
        else
            removeFavorite(path);
    });
    ui->listWidget->setItemWidget(item, widget);
}

void EffectsWidget::on_categoryBox_currentIndexChanged(const QString &text)
{
    if (categoryPopup)
        categoryPopup->hideAfter(0);
    takeRows();
    if (text == tr("Favorite")) {
        for (const QString &path : qAsConst(favorites)) {
            bool found = false;
            for (auto it = catalogue.cbegin(); it != catalogue.cend() && !found; ++it) {
                for (const EffectEntry &entry : it.value()) {
                    if (entry.path == path) {
                        showEntry(entry);
                        found = true;
                        break;
                    }
                }
            }
        }
    } else {
        for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
            if (trName(it.key()) == text) {
                for (const EffectEntry &entry : it.value())
                    showEntry(entry);
                break;
            }
        }
    }
    ui->listWidget->scrollToTop();
}

EffectEntry *EffectsWidget::entryOf(QListWidgetItem *item)
{
    for (auto it = catalogue.begin(); it != catalogue.end(); ++it)
        for (EffectEntry &entry : it.value())
            if (entry.item.get() == item)
                return &entry;
    return nullptr;
}

void EffectsWidget::on_listWidget_itemClicked(QListWidgetItem *item)
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc || !item)
        return;
    const QString shown = ui->categoryBox->currentText();
    EffectEntry *clicked = nullptr;
    for (auto it = catalogue.begin(); it != catalogue.end(); ++it) {
        if (trName(it.key()) == shown)
            currentCategory = it.key();
        for (EffectEntry &entry : it.value())
            if (!clicked && entry.item.get() == item)
                clicked = &entry;
    }
    if (!clicked || clicked->displayName.isNull())
        return;
    const Preset effect = clicked->preset;
    currentEffectName = clicked->storedName;
    if (shown == tr("Favorite"))
        currentCategory = FavoriteKey;

    {
        const QSignalBlocker blocker(strengthSlider());
        strengthSlider()->setValue(m_strengths.value(item, 100));
    }
    placeStrengthSlider();
    m_strength->showToggleState();
    ui->cancelButton->setEnabled(true);
    ui->completeButton->setEnabled(true);

    const QSize size = doc->preset.mainImg.size();
    QJsonObject json;
    effect.effectToJson(json, size);
    strengthBase = doc->preset;
    strengthBase.jsonToEffect(json, size);
    referencePreset = doc->initialPreset;
    referencePreset.jsonToEffect(json, size);

    // Sharpening radii were chosen for a photo of about 2500 pixels a side.
    const float f = float(size.width() + size.height()) / 5000.0f;
    strengthBase.unsharpMask.radius *= f;
    for (RegionPreset &region : strengthBase.graduatedPreset)
        region.unsharpMask.radius *= f;

    if (strengthBase.autoImprove.value != 0) {
        engine->waitRenderer();
        QImage none;
        Engine::computeAutoImprove(strengthBase, QSize(768, 768), none);
        const Preset opening = doc->initialPreset;
        strengthBase.autoImprove.saveCurrent(opening);
        strengthBase.autoImprove.applyTo(strengthBase);
    }
    strengthBase.prepare();
    strengthChanged();
}

Preset EffectsWidget::scaledEffect(const Preset &effect, const Preset &reference, int value)
{
    const float s = float(value) / 100.0f;
    Preset r = effect;
    for (HslPreset &h : r.hsl) {
        h.hue = scaled(s, h.hue);
        h.saturation = scaled(s, h.saturation);
        h.lightness = scaled(s, h.lightness);
    }
    for (BwPreset &b : r.bw)
        b.value = scaled(s, b.value);
    r.contrast.value = scaled(s, r.contrast.value);
    for (PartExpPreset &p : r.partExp)
        p.value = scaled(s, p.value);
    if (effect.state != 1)
        r.saturation.value = scaled(s, r.saturation.value);
    r.blur.blend = scaled(s, r.blur.blend);
    r.unsharpMask.amount = s * r.unsharpMask.amount;
    r.vignettingPreset.amount = scaled(s, r.vignettingPreset.amount);
    r.tonePreset.opacity = scaled(s, r.tonePreset.opacity);
    r.lutPreset.opacity = scaled(s, r.lutPreset.opacity);
    r.grainPreset.value = scaled(s, r.grainPreset.value);
    r.clarityPreset.value = scaled(s, r.clarityPreset.value);
    for (RegionPreset &region : r.graduatedPreset)
        scaleRegion(region, s);
    for (RegionPreset &region : r.radialPreset)
        scaleRegion(region, s);

    if (effect.state == 1) {
        r.state = 0;
        r.saturation.value = int(-100.0f * s);
    }
    auto light = [s](uchar v) { return uchar(int(255.0f - s * (255.0f - float(v)))); };
    auto dark = [s](uchar v) { return uchar(int(s * float(v))); };
    r.colorBalancePreset.light = {light(effect.colorBalancePreset.light.r),
                                  light(effect.colorBalancePreset.light.g),
                                  light(effect.colorBalancePreset.light.b)};
    r.colorBalancePreset.dark = {dark(effect.colorBalancePreset.dark.r),
                                 dark(effect.colorBalancePreset.dark.g),
                                 dark(effect.colorBalancePreset.dark.b)};

    scaleCurve(r.curvePreset.rgb, s);
    scaleCurve(r.curvePreset.r, s);
    scaleCurve(r.curvePreset.g, s);
    scaleCurve(r.curvePreset.b, s);

    if (!reference.glamourPresets.isEmpty()) {
        const QVector<GlamourPreset> defaults(effect.glamourPresets.size());
        blendGlamourPresets(defaults, effect.glamourPresets, r.glamourPresets, s);
    }
    return r;
}

void EffectsWidget::strengthChanged()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    const int value = strengthSlider()->value();
    if (QListWidgetItem *item = ui->listWidget->currentItem())
        m_strengths.insert(item, value);
    const QString oldTexture = doc->preset.tonePreset.imgName;
    Preset result = scaledEffect(strengthBase, referencePreset, value);
    doc->preset = result;
    doc->preset.prepare();
    const TonePreset &tone = doc->preset.tonePreset;
    if (tone.opacity != 0 && tone.mode == 1 && tone.imgName != oldTexture)
        engine->toneTextureUpdate(false);
    emit valueChanged(doc->preset);
}

void EffectsWidget::resetView()
{
    ui->listWidget->scrollToTop();
    placeStrengthSlider();
    hideStrengthSlider();
    currentCategory.clear();
    currentEffectName.clear();
}

void EffectsWidget::clearSelection()
{
    ui->cancelButton->setEnabled(false);
    ui->completeButton->setEnabled(false);
    ui->listWidget->clearSelection();
}

void EffectsWidget::setCategory(const QString &text)
{
    const int index = ui->categoryBox->findText(text);
    if (index >= 0)
        ui->categoryBox->setCurrentIndex(index);
}

void EffectsWidget::setStrengthToggleChecked(bool checked)
{
    m_strength->setToggleChecked(checked);
}

QStringList EffectsWidget::categories() const
{
    QStringList list;
    for (int i = 0; i < ui->categoryBox->count(); ++i)
        if (ui->categoryBox->itemText(i) != tr("My effects"))
            list << ui->categoryBox->itemText(i);
    return list;
}

QString EffectsWidget::categoryKey(const QString &text) const
{
    if (text == tr("Other"))
        return QString();
    for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it)
        if (trName(it.key()) == text)
            return it.key();
    return text;
}

void EffectsWidget::fillCategories()
{
    const QString current = ui->categoryBox->currentText();
    ui->categoryBox->clear();
    for (const QString &line : qAsConst(orderList))
        ui->categoryBox->addItem(tr(line.trimmed().toUtf8().constData()));
    if (!catalogue.value(MyEffects).isEmpty())
        ui->categoryBox->addItem(tr("My effects"));
    if (!favorites.isEmpty())
        ui->categoryBox->addItem(tr("Favorite"));
    const int index = ui->categoryBox->findText(current);
    if (index >= 0)
        ui->categoryBox->setCurrentIndex(index);
}

void EffectsWidget::emitCategoryChanged()
{
    QStringList list;
    for (int i = 0; i < ui->categoryBox->count(); ++i)
        list << ui->categoryBox->itemText(i);
    emit categoryChanged(list);
}

void EffectsWidget::addFavorite(const QString &path)
{
    const int scroll = ui->listWidget->verticalScrollBar()->value();
    favorites.append(path);
    if (ui->categoryBox->findText(tr("Favorite")) < 0) {
        ui->categoryBox->addItem(tr("Favorite"));
        emitCategoryChanged();
    }
    fillCategories();
    writeFavorite();
    ui->listWidget->verticalScrollBar()->setValue(scroll);
}

void EffectsWidget::removeFavorite(const QString &path)
{
    const int scroll = ui->listWidget->verticalScrollBar()->value();
    favorites.removeAll(path);
    const QString favorite = tr("Favorite");
    // The view frees the row's widget (the sender) only later, so the rebuild is safe here.
    if (ui->categoryBox->currentText() == favorite)
        on_categoryBox_currentIndexChanged(favorite);
    const int index = ui->categoryBox->findText(favorite);
    if (favorites.isEmpty() && index >= 0) {
        if (ui->categoryBox->currentIndex() == index)
            ui->categoryBox->setCurrentIndex(0);
        ui->categoryBox->removeItem(ui->categoryBox->findText(favorite));
        emitCategoryChanged();
    }
    fillCategories();
    writeFavorite();
    ui->listWidget->verticalScrollBar()->setValue(scroll);
}

QString EffectsWidget::userFavoritePath() const
{
    return Engine::instance()->appDataPath() + QStringLiteral("effects/favorite.dat");
}

bool EffectsWidget::readFavoriteStream(QIODevice &device, QStringList &list)
{
    return FavoriteFile::read(device, list);
}

bool EffectsWidget::writeFavoriteStream(QIODevice &device, const QStringList &list)
{
    return FavoriteFile::write(device, list);
}

void EffectsWidget::readFavorite()
{
    QString path = userFavoritePath();
    if (!QFile::exists(path)) {
        path = QStringLiteral("effects/favorite.dat");
        if (!QFile::exists(path))
            return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << LogColor::Warning << "cant open favorite.dat";
        return;
    }
    if (!readFavoriteStream(file, favorites))
        qDebug().noquote() << LogColor::Warning << "damaged favorite.dat" << path;
}

void EffectsWidget::writeFavorite()
{
    const QString path = userFavoritePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (!WholeFile::write(path, [this](QIODevice &device) { return writeFavoriteStream(device, favorites); }, &error))
        qDebug().noquote() << LogColor::Warning << "cant write favorite.dat" << error;
}

void EffectsWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Delete) {
        event->ignore();
        return;
    }
    QListWidgetItem *item = ui->listWidget->currentItem();
    if (ui->categoryBox->currentText() != tr("My effects") || !item)
        return;
    if (!askYesNo(this, tr("Are you sure you want to remove this effect?"), tr("Remove effect")))
        return;
    QVector<EffectEntry> &entries = catalogue[MyEffects];
    int index = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).item.get() == item)
            index = i;
    if (index < 0 || entries.at(index).displayName.isNull()) {
        if (entries.isEmpty())
            catalogue.remove(MyEffects);
        return;
    }
    // A shipped "My effects" folder shares the key: only the user's own files may go.
    const QString userFolder =
        QFileInfo(Engine::instance()->appDataPath() + QStringLiteral("effects")).canonicalFilePath();
    const QString file = QFileInfo(entries.at(index).path).canonicalFilePath();
    if (file.isEmpty() || userFolder.isEmpty()
        || !file.startsWith(userFolder + QLatin1Char('/'))) {
        qWarning().noquote() << LogColor::Warning << "not a user effect:" << entries.at(index).path;
        return;
    }
    if (!QFile::remove(file)) {
        qWarning().noquote() << LogColor::Warning << "cant remove" << file;
        return;
    }
    m_rowWidgets.remove(item);
    m_strengths.remove(item);
    ui->listWidget->takeItem(ui->listWidget->row(item));
    entries.remove(index);
    if (entries.isEmpty())
        catalogue.remove(MyEffects);
    ui->listWidget->update();
    if (ui->listWidget->count() == 0)
        fillCategories();
}

void EffectsWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    if (!currentCategory.isEmpty())
        UsageTracker::instance()->reportEvent(QStringLiteral("Effects_Category"), currentCategory,
                                              currentEffectName);
    m_strengths.clear();
    hideStrengthSlider();
}

void EffectsWidget::on_cancelButton_clicked()
{
    currentCategory.clear();
    currentEffectName.clear();
}

void EffectsWidget::registerBuiltinNames()
{
    // The shipped catalogue's category and effect names, so they reach the translation catalogue.
    m_scratch = tr("Popular");
    m_scratch = tr("Quick improvements");
    m_scratch = tr("Toning");
    m_scratch = tr("Vintage");
    m_scratch = tr("Movies");
    m_scratch = tr("Photographic films");
    m_scratch = tr("Perfect portrait");
    m_scratch = tr("Light");
    m_scratch = tr("Other");
    m_scratch = tr("Warm");
    m_scratch = tr("Cool");
    m_scratch = tr("Faded");
    m_scratch = tr("Sepia");
    m_scratch = tr("Mono");
    m_scratch = tr("Contrast");
    m_scratch = tr("Warm look");
    m_scratch = tr("Auto boost");
    m_scratch = tr("Vivid");
    m_scratch = tr("Old paper");
    m_scratch = tr("Film grain");
    m_scratch = tr("Faded memories");
    m_scratch = tr("Silver");
    m_scratch = tr("Sepia tone");
    m_scratch = tr("Cold blue");
    m_scratch = tr("Bright");
    m_scratch = tr("Soft light");
    m_scratch = tr("Low key");
    m_scratch = tr("Clarity");
}
