/*
 * Runs the crop panel: a list of proportions, a guide grid, and a rotation slider and spin box
 * kept in step. m_ratios is the base of the list: the constructor fills it, updateRatioList()
 * makes tiles for the entries of the chosen orientation, and entryOf() leads from a tile back to
 * its entry. The selected entry's sides and the grid index are pushed to the crop tool, while
 * rotation reaches it through angleChanged(). backupPreset() has to run when the tool opens,
 * because it copies the state cancel() returns to and rebuilds the tiles. setTools() must come
 * before anything can reach the tool.
 */
#include "panels/cropwidget.h"
#include "tools/toolset.h"
#include "ui_cropwidget.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QTransform>

#include <algorithm>
#include <cmath>

#include "app/globals.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/drawwidget.h"
#include "gui/frameoutline.h"
#include "gui/itemdelegates.h"
#include "panels/cropratiofile.h"
#include "panels/enterproportiondialog.h"
#include "panels/usagereport.h"
#include "tools/crop.h"

namespace {

// The language's own list when it exists, else the plain one (never both).
QString ratioFilePath(const QString &stem)
{
    // The path is relative, so the lists are looked for in the process's working directory.
    const QString localised = QStringLiteral("cropRatio/%1_%2.txt").arg(stem, uiLanguage());
    if (QFileInfo::exists(localised))
        return localised;
    return QStringLiteral("cropRatio/%1.txt").arg(stem);
}

int iconSide()
{
    return int(80 * dpiFactor);
}

// Alpha is 0, so the icons are transparent around their picture.
const QColor IconBackground(61, 63, 69, 0);

QImage pictureIcon(const QString &path)
{
    const int m = iconSide();
    QImage icon(m, m, QImage::Format_ARGB32);
    icon.fill(IconBackground);
    // A picture that cannot be loaded gives an empty transparent icon, and the tile still appears
    // with its caption.
    QImage picture(path);
    if (picture.isNull())
        return icon;
    const float f = dpiFactor;
    // Resamples only when the factor differs from 1 by more than float rounding: 1.25 gives 25000
    // against a limit of 1, so the picture is scaled, while exactly 1 gives 0 and skips the
    // smoothing.
    if (!(std::abs(f - 1.0f) * 100000.0f <= std::min(std::abs(f), 1.0f)))
        picture = picture.scaled(qRound(picture.width() * f), qRound(picture.height() * f),
                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&icon);
    painter.drawImage((m - picture.width()) / 2, (m - picture.height()) / 2, picture);
    return icon;
}

// A grey rectangle of the entry's proportion, upright for the portrait list.
QImage ratioIcon(int width, int height, bool vertical)
{
    const int m = iconSide();
    QImage icon(m, m, QImage::Format_ARGB32);
    icon.fill(IconBackground);
    double rw, rh;
    // The side that leads in this orientation is fixed at 60 % of the tile and the other follows
    // from the proportion. With m = 80, a landscape 16:9 becomes 48 by 27, and a portrait 9:16
    // becomes 27 by 48. The divisions need sides above zero, which parseCropRatios() ensures.
    if (vertical) {
        rh = 0.6 * m;
        rw = 0.6 * m * width / height;
    } else {
        rw = 0.6 * m;
        rh = 0.6 * m * height / width;
    }
    const double x = (m - rw) / 2;
    const double y = (m - rh) / 2;
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(QRectF(x, y, rw, rh), QColor(75, 75, 75));
    painter.setPen(QPen(QColor(228, 228, 228), 4 * dpiFactor, Qt::SolidLine, Qt::RoundCap,
                        Qt::BevelJoin));
    painter.drawRect(QRect(qRound(x), qRound(y), qRound(rw), qRound(rh)));
    return icon;
}

// The next multiple of 90 clockwise (right) or counter-clockwise; 180 and -180 are one place.
int nextQuarter(int d, bool right)
{
    // An angle outside the half turns is handed back unchanged.
    if (d < -180 || d > 180)
        return d;
    // The tests run from the highest angle down, so each needs only its lower bound: 37 goes to
    // 90, 90 to 180, 180 to -90, -135 to -90 and -90 to 0.
    if (right) {
        if (d == 180 || d == -180)
            return -90;
        if (d >= 90)
            return 180;
        if (d >= 0)
            return 90;
        if (d >= -90)
            return 0;
        return -90;
    }
    // The same ladder the other way: 135 goes to 90, 37 to 0, 0 to -90, and -90 or -135 to 180.
    if (d == 180 || d == -180)
        return 90;
    if (d > 90)
        return 90;
    if (d > 0)
        return 0;
    if (d > -90)
        return -90;
    return 180;
}

} // namespace

CropWidget::CropWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::CropWidget)
{
    ui->setupUi(this);
    ui->cropListWidget->setResizeMode(QListView::Adjust);
    ui->cropListWidget->setItemDelegate(new PreviewDelegate(ui->cropListWidget));
    ui->gridComboBox->setItemDelegate(new ComboBoxPopupItemDelegate(ui->gridComboBox));
    ui->header->setText(tr("Crop"));

    // A dialog stays a window of its own: parented to the panel it centres over the panel's
    // window and goes with the panel.
    m_dialog = new EnterProportionDialog(this);

    // The dialog edits the custom entry, which is the last one. Its tile stays selected while the
    // sides change, so no selection signal comes and the ratio has to be pushed here.
    connect(m_dialog, &EnterProportionDialog::valueChanged, this, [this](int w, int h) {
        if (m_ratios.isEmpty())
            return;
        m_ratios.last().width = w;
        m_ratios.last().height = h;
        pushRatio();
        emit valueChanged();
    });
    connect(m_dialog, &EnterProportionDialog::closed, this, &CropWidget::enterProportionDialogClosed);
    connect(ui->completeButton, &QPushButton::clicked, this, &CropWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &CropWidget::cancel);
    // The tool reads both on every paint and drag step: they are pushed before the repaint.
    connect(ui->gridComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CropWidget::pushGrid);
    connect(ui->gridComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CropWidget::valueChanged);
    connect(ui->cropListWidget, &QListWidget::currentItemChanged, this, &CropWidget::pushRatio);
    connect(ui->rotateSlider, &QSlider::valueChanged, this, &CropWidget::valueChanged);
    // Selecting the free entry pushes its ratio, so the tool already has it when reset() arrives.
    connect(ui->resetButton, &ClickableLabel::clicked, this, [this] {
        resetRatio();
        emit reset();
    });
    // The arrow finishes the tool like the Apply button, so it makes the same usage report first.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    // The list is rebuilt before the signal, so listeners find the new orientation's ratio already
    // pushed.
    connect(ui->verticalCheckBox, &QCheckBox::toggled, this, [this] {
        updateRatioList();
        emit valueChanged();
    });

    // This fills the entries only; their tiles wait for updateRatioList().
    readRatio();
    hideProportionRow();
}

CropWidget::~CropWidget()
{
    // The tool outlives the panel in tests: it falls back to no proportion and no guide.
    if (m_pushTarget) {
        // The same pair as the free entry carries.
        m_pushTarget->setRatio(QSize(-1, 0));
        m_pushTarget->setGrid(0);
    }
    // The controls go after this body: what they still emit must not reach the panel.
    disconnect(ui->cropListWidget, nullptr, this, nullptr);
    disconnect(ui->gridComboBox, nullptr, this, nullptr);
    delete ui;
}

// --- Ratio entries ---

void CropWidget::readRatio()
{
    // The order is relied on elsewhere: free is 0, keep is 1 and custom is last, with the file
    // entries between them. The pairs -1, 0 and 0, -1 are markers that no file line can produce,
    // since the parser drops sides of zero or less. The edit state stores a position in this list
    // as ratioIndex, so moving an entry changes what a stored index selects.
    m_ratios.clear();
    CropRatio free;
    free.width = -1;
    free.height = 0;
    free.name = tr("Free aspect ratio");
    free.icon = pictureIcon(QStringLiteral("://resources/icons/cropFree.png"));
    m_ratios.append(free);
    CropRatio keep;
    keep.width = 0;
    keep.height = -1;
    keep.name = tr("Keep aspect ratio");
    keep.icon = pictureIcon(QStringLiteral("://resources/icons/cropKeep.png"));
    m_ratios.append(keep);

    readRatioFile(false, ratioFilePath(QStringLiteral("horizontal")));
    readRatioFile(true, ratioFilePath(QStringLiteral("vertical")));

    CropRatio custom;
    custom.width = 1;
    custom.height = 1;
    custom.name = tr("Custom proportions");
    custom.icon = pictureIcon(QStringLiteral("://resources/icons/cropNew.png"));
    m_ratios.append(custom);
}

void CropWidget::readRatioFile(bool vertical, const QString &path)
{
    QFile file(path);
    // A missing list costs only its own entries; the free, keep and custom ones are added
    // regardless.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << LogColor::Warning << "cant open" << path;
        return;
    }
    for (const CropRatioLine &line : parseCropRatios(file.readAll(), path)) {
        CropRatio entry;
        entry.width = line.width;
        entry.height = line.height;
        // The name from the file is the lookup key, so it must match the translation source
        // exactly; otherwise it is shown as written.
        entry.name = QCoreApplication::translate("CropWidget", line.name.toUtf8().constData());
        entry.vertical = vertical;
        entry.icon = ratioIcon(line.width, line.height, vertical);
        m_ratios.append(entry);
    }
}

int CropWidget::entryOf(const QListWidgetItem *item) const
{
    // Entries without a tile hold a null item, so without this test "nothing selected" would match
    // the first hidden entry.
    if (!item)
        return -1;
    for (int i = 0; i < m_ratios.size(); ++i) {
        if (m_ratios.at(i).item == item)
            return i;
    }
    return -1;
}

void CropWidget::updateRatioList()
{
    if (m_ratios.isEmpty())
        return;
    QListWidget *list = ui->cropListWidget;
    // The tiles are about to be deleted, so the selection is remembered by name. A name that
    // stands in both lists thus stays selected when the orientation changes.
    const int noted = entryOf(list->currentItem());
    const QString notedName = noted >= 0 ? m_ratios.at(noted).name : QString();
    const int scroll = list->verticalScrollBar()->value();

    // clear() deletes the items. The pointers go first, so a lookup made while the list empties
    // cannot match a deleted tile.
    for (CropRatio &entry : m_ratios)
        entry.item = nullptr;
    list->clear();

    const bool portrait = ui->verticalCheckBox->isChecked();
    // The icon is in scaled pixels, the tile in unscaled ones: at a factor of 1.5 the icon side is
    // 120, while the tile is 80 wide and 100 high, the extra 20 being for the caption.
    const int m = iconSide();
    const int w = int(m / dpiFactor);
    const int h = int(m / dpiFactor + 20);
    const int inset = qRound(2 * dpiFactor);
    const int last = m_ratios.size() - 1;
    QListWidgetItem *selected = nullptr;
    for (int i = 0; i < m_ratios.size(); ++i) {
        CropRatio &entry = m_ratios[i];
        // The free, keep and custom entries appear in both orientations. A skipped entry keeps its
        // null item, which setPreset() reads as "not shown".
        if (entry.vertical != portrait && i != 0 && i != 1 && i != last)
            continue;
        auto *item = new QListWidgetItem;
        auto *tile = new DrawWidget;
        tile->drawAsPixmap = true;
        tile->ownsImage = true;
        // The tile gets a copy, so the entry's icon is still there for the next rebuild after
        // clear() has removed the tile.
        tile->setImage(new QImage(entry.icon), QPoint(inset, inset), false);
        tile->resize(w, h);
        auto *caption = new QLabel(entry.name, tile);
        caption->setWordWrap(true);
        caption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        caption->setGeometry(2, 0, w, h);
        item->setSizeHint(QSize(w + 4, h + 4));
        // The item must be in the list before a widget can be set on it.
        list->addItem(item);
        list->setItemWidget(item, tile);
        entry.item = item;
        if (noted >= 0 && entry.name == notedName)
            selected = item;
    }
    // If the remembered name is not in this orientation, the free entry takes over; it has a tile
    // in both.
    list->setCurrentItem(selected ? selected : m_ratios.first().item);
    list->verticalScrollBar()->setValue(scroll);
    list->setDragEnabled(false);
    pushRatio();
}

void CropWidget::updateProportionRow()
{
    hideProportionRow();
}

void CropWidget::hideProportionRow()
{
    ui->pLabel_2->hide();
    ui->wSpinBox->hide();
    ui->pLabel_1->hide();
    ui->hSpinBox->hide();
}

QSize CropWidget::currentRatio() const
{
    // Nothing selected counts as the free proportion.
    const int index = entryOf(ui->cropListWidget->currentItem());
    if (index < 0)
        return QSize(-1, 0);
    int width = m_ratios.at(index).width;
    int height = m_ratios.at(index).height;
    // Limits extreme proportions. 100:3 divides to 33, so the height becomes int(100 / 25.0 + 1) =
    // 5 and the result is 100:5; 3:100 becomes 5:100 in the next test. The tests for a side above
    // zero prevent a division by zero and let the free and keep markers through unchanged.
    if (height > 0 && width / height > 25)
        height = int(width / 25.0 + 1);
    if (width > 0 && height / width > 25)
        width = int(height / 25.0 + 1);
    return QSize(width, height);
}

int CropWidget::gridIndex() const
{
    return ui->gridComboBox->currentIndex();
}

void CropWidget::resetRatio()
{
    // Before the tiles are built there is nothing to select, and the call does nothing.
    if (!m_ratios.isEmpty() && m_ratios.first().item)
        ui->cropListWidget->setCurrentItem(m_ratios.first().item);
}

void CropWidget::setVerticalChecked(bool on)
{
    ui->verticalCheckBox->setChecked(on);
}

// --- Tool-panel pattern ---

void CropWidget::readPreset(Preset &preset)
{
    CropPreset &crop = preset.cropPreset;
    // With no selection entryOf() gives -1, which is stored as the free entry, 0.
    crop.ratioIndex = std::max(0, entryOf(ui->cropListWidget->currentItem()));
    if (!m_ratios.isEmpty()) {
        crop.customWidth = m_ratios.last().width;
        crop.customHeight = m_ratios.last().height;
    }
    crop.verticalProportion = ui->verticalCheckBox->isChecked();
}

void CropWidget::setPreset(const Preset &preset)
{
    const CropPreset &crop = preset.cropPreset;
    // Showing a state must not come back as an edit, so the panel's own signals are held. The
    // child controls still signal, so their handlers run.
    const bool wasBlocked = blockSignals(true);
    if (!m_ratios.isEmpty()) {
        m_ratios.last().width = crop.customWidth;
        m_ratios.last().height = crop.customHeight;
    }
    {
        // Each control is blocked while it is set, so that neither rewrites the other. An angle of
        // 5 gives slider position 70, which would read back as 4.9.
        const bool spinBlocked = ui->rotateSpinBox->blockSignals(true);
        ui->rotateSpinBox->setValue(crop.angle);
        ui->rotateSpinBox->blockSignals(spinBlocked);
        const bool sliderBlocked = ui->rotateSlider->blockSignals(true);
        ui->rotateSlider->setValue(angleToSlider(crop.angle));
        ui->rotateSlider->blockSignals(sliderBlocked);
    }
    // A changed tick rebuilds the list, so this must come before the tile pointers are used below.
    ui->verticalCheckBox->setChecked(crop.verticalProportion);
    if (!m_ratios.isEmpty()) {
        // An index from a damaged or foreign state, or an entry this orientation does not show,
        // selects the free proportion.
        int index = crop.ratioIndex;
        if (index < 0 || index >= m_ratios.size() || !m_ratios.at(index).item)
            index = 0;
        if (m_ratios.at(index).item)
            ui->cropListWidget->setCurrentItem(m_ratios.at(index).item);
    }
    // The custom entry's sides may have changed under the same tile.
    pushRatio();
    blockSignals(wasBlocked);
}

void CropWidget::setDefault(const Preset &preset)
{
    ui->rotateSlider->setDefaultValue(angleToSlider(preset.cropPreset.angle));
    ui->verticalCheckBox->setChecked(preset.cropPreset.verticalProportion);
}

void CropWidget::backupPreset()
{
    const Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // Copied before the list rebuild, which pushes a ratio to the tool.
    m_backup = doc->preset;
    updateRatioList();
    ui->cropListWidget->scrollToTop();
    updateProportionRow();
}

void CropWidget::cancel()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const CropPreset &saved = m_backup.cropPreset;
    // An empty saved rectangle means there is no earlier crop to return to, so the tool is reset
    // instead.
    if (saved.rect.width() == 0 && saved.rect.height() == 0) {
        emit reset();
        emit completeButtonClicked();
        return;
    }
    // The document is restored first, then the controls. setPreset() emits nothing from the panel,
    // so the tool is called directly afterwards.
    doc->preset.cropPreset = saved;
    setPreset(m_backup);
    if (Crop *tool = (m_tools ? m_tools->cropTool() : nullptr))
        tool->rotate();
    emit completeButtonClicked();
}

void CropWidget::cancelOnHistoryRestore()
{
    // This slot only makes the usage report; cancel() does the restoring.
    on_cancelButton_clicked();
    cancel();
}

// --- Rotation ---

double CropWidget::sliderToAngle(int value)
{
    // A signed square makes the slider finer near zero: 100 gives 10 degrees, 200 gives 40 and
    // -200 gives -40.
    return double(value) * std::abs(value) / 1000.0;
}

int CropWidget::angleToSlider(float angle)
{
    const double sign = angle < 0 ? -1.0 : 1.0;
    // The inverse of sliderToAngle(), cut towards zero to a whole step: 90 gives exactly 300, but
    // 180 gives 424, which reads back as 179.776.
    return int(sign * std::sqrt(1000.0 * std::abs(double(angle))));
}

float CropWidget::sliderAngle() const
{
    // Positions beyond 424 pass the half turn, as 425 gives 180.625, so the result is limited.
    return float(std::clamp(sliderToAngle(ui->rotateSlider->value()), -180.0, 180.0));
}

void CropWidget::on_rotateSlider_valueChanged(int value)
{
    const long double angle = std::clamp(static_cast<long double>(value) * std::abs(value) / 1000.0L,
                                         -180.0L, 180.0L);
    const float a = float(angle);
    // Blocked so that the spin box does not set the slider in return and announce the angle a
    // second time.
    const bool blocked = ui->rotateSpinBox->blockSignals(true);
    ui->rotateSpinBox->setValue(a);
    ui->rotateSpinBox->blockSignals(blocked);
    emit angleChanged(a);
}

void CropWidget::on_rotateSpinBox_valueChanged(double arg1)
{
    const float a = float(arg1);
    const bool blocked = ui->rotateSlider->blockSignals(true);
    ui->rotateSlider->setValue(angleToSlider(a));
    ui->rotateSlider->blockSignals(blocked);
    // The entered angle is sent on, not the slider's coarser step.
    emit angleChanged(a);
}

void CropWidget::quarterTurn(bool right)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    const int d = int(std::lround(float(ui->rotateSpinBox->value())));
    const int n = nextQuarter(d, right);

    // The controls' own slots run, but what they emit is swallowed.
    const bool wasBlocked = blockSignals(true);
    // The slider goes first and the spin box last. For 180 the slider's slot leaves 179.776 in the
    // spin box, and the second call puts the full 180 back.
    ui->rotateSlider->setValue(angleToSlider(float(n)));
    ui->rotateSpinBox->setValue(n);
    blockSignals(wasBlocked);

    // The swallowed signals have not reached the tool, so the document still holds the angle from
    // before the turn. The rectangle is copied now because the handlers of the emissions below may
    // change it.
    const int before = int(doc->preset.cropPreset.angle);
    const QRectF rect = doc->preset.cropPreset.rect;
    const double w = rect.width();
    const double h = rect.height();
    // Swapping the sides while shifting by half their difference keeps the centre: 100 by 60 at
    // (0, 0) becomes 60 by 100 at (20, -20), and both are centred on (50, 30).
    if (before % 90 != 0) {
        // Not straight: the rectangle turns about its own centre.
        doc->preset.cropPreset.rect = QRectF(rect.x() + (w - h) / 2, rect.y() + (h - w) / 2, h, w);
        emit angleChanged(float(n));
    } else {
        // Straight: the rectangle follows the photo around the photo's centre.
        const double mw = doc->preset.mainImg.width();
        const double mh = doc->preset.mainImg.height();
        QTransform turn;
        // The steps apply to a point in reverse: the photo's centre moves to the origin, the point
        // turns, then moves to the centre of the turned photo, whose sides are swapped. For a 400
        // by 300 photo, a right turn takes (100, 100) to (-100, -50), then (50, -100), then (200,
        // 100).
        turn.translate(mh / 2, mw / 2);
        turn.rotate(right ? 90 : -90);
        turn.translate(-mw / 2, -mh / 2);
        const QPointF centre = turn.map(rect.center());
        emit angleChanged(float(n));
        // The document is fetched again because the emission's handlers have run in between. The
        // rectangle is written after them so that they cannot overwrite it, and only for the free
        // proportion. The last emission then goes out with it in place.
        if (Document *current = Engine::instance()->currentDocument()) {
            if (current->preset.cropPreset.ratioIndex == 0)
                current->preset.cropPreset.rect =
                    QRectF(centre.x() - h / 2, centre.y() - w / 2, h, w);
        }
    }
    emit angleChanged(float(n));
}

void CropWidget::on_rotateRightButton_clicked()
{
    quarterTurn(true);
}

void CropWidget::on_rotateLeftButton_clicked()
{
    quarterTurn(false);
}

void CropWidget::rotateRight()
{
    on_rotateRightButton_clicked();
}

void CropWidget::rotateLeft()
{
    on_rotateLeftButton_clicked();
}

// --- The hidden custom row ---

void CropWidget::on_wSpinBox_valueChanged(int)
{
    // Both boxes share one handler, which reads the two values itself and ignores its argument.
    on_hSpinBox_valueChanged(ui->hSpinBox->value());
}

void CropWidget::on_hSpinBox_valueChanged(int)
{
    // The row, were it shown, would edit the custom entry.
    if (m_ratios.size() <= 2)
        return;
    m_ratios.last().width = ui->wSpinBox->value();
    m_ratios.last().height = ui->hSpinBox->value();
    pushRatio();
    emit valueChanged();
}

// --- List, dialog, Apply, Cancel ---

void CropWidget::on_cropListWidget_itemClicked(QListWidgetItem *item)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    updateProportionRow();
    // Tied to the click rather than to a selection change, so clicking the custom tile opens the
    // dialog even when it is already selected.
    if (!m_ratios.isEmpty() && m_ratios.last().item
        && ui->cropListWidget->currentItem() == m_ratios.last().item)
        m_dialog->show();

    CropPreset &crop = doc->preset.cropPreset;
    // The choice goes straight into the document, in the same four fields readPreset() fills.
    // last() needs a filled list, which readRatio() provides in the constructor.
    crop.ratioIndex = std::max(0, entryOf(item));
    crop.customWidth = m_ratios.last().width;
    crop.customHeight = m_ratios.last().height;
    crop.verticalProportion = ui->verticalCheckBox->isChecked();

    // The frame is re-fitted to the new proportion at the view's next paint.
    emit viewRepaintRequested();
    emit angleChanged(sliderAngle());
}

void CropWidget::enterProportionDialogClosed()
{
    if (Crop *tool = (m_tools ? m_tools->cropTool() : nullptr))
        tool->refreshCursor();
}

void CropWidget::on_completeButton_clicked()
{
    // Only the report is made here; the constructor connects the button to completeButtonClicked()
    // separately.
    PanelUsage::reportTool(QStringLiteral("Crop"), QStringLiteral("Apply"), m_backup);
}

void CropWidget::on_cancelButton_clicked()
{
    PanelUsage::reportTool(QStringLiteral("Crop"), QStringLiteral("Cancel"), m_backup);
}

// --- Search highlights ---

void CropWidget::highlightRotate()
{
    FrameOutline::highlight(ui->rotateLabel, ui->rotateSpinBox, 0);
    // Scrolls until the label is 30 pixels below the top, as far as the scroll range allows.
    ui->scrollArea->verticalScrollBar()->setValue(ui->rotateLabel->y() - 30);
}

void CropWidget::highlightRotateLeft()
{
    FrameOutline::highlight(ui->rotateLeftButton, ui->rotateLeftButton, 0);
}

void CropWidget::highlightRotateRight()
{
    FrameOutline::highlight(ui->rotateRightButton, ui->rotateRightButton, 0);
}

void CropWidget::setTools(ToolSet *tools)
{
    m_tools = tools;
    // Without a crop tool, only m_tools changes.
    Crop *crop = tools ? tools->cropTool() : nullptr;
    if (!crop)
        return;
    m_pushTarget = crop;
    // The tool gets the current ratio and grid at once, since the later pushes come only with
    // changes.
    pushRatio();
    pushGrid();
    connect(crop, &Crop::presetShown, this, &CropWidget::setPreset, Qt::DirectConnection);
    // The direct connection matters to quarterTurn(): the tool has finished rotating when the
    // emission returns, so the rectangle written next is not overtaken.
    connect(this, &CropWidget::angleChanged, crop, &Crop::rotateAndUpdate, Qt::DirectConnection);
    connect(this, &CropWidget::reset, crop, &Crop::reset);
}

void CropWidget::pushRatio()
{
    // Before setTools() there is no target, so pushes made while the panel is being set up do
    // nothing.
    if (m_pushTarget)
        m_pushTarget->setRatio(currentRatio());
}

void CropWidget::pushGrid()
{
    if (m_pushTarget)
        m_pushTarget->setGrid(gridIndex());
}
