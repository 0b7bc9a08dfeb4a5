/*
 * Connects the curve editor, the channel and preset boxes and the buttons to the current
 * document's preset. A mouse edit or a chosen preset ends in innerValueChanged, which records the
 * curves in the automatic improvement's data and emits valueChanged; readPreset is where the
 * view's curves are copied into a preset. backupPreset must run when editing starts, because
 * cancel restores from that copy and the usage report compares with it. The entries of the preset
 * box and presetCurves share their indices, and entry 0 stands for the default curves.
 */
#include "panels/curvewidget.h"
#include "ui_curvewidget.h"

#include "app/logcolors.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/enterstrdialog.h"
#include "gui/itemdelegates.h"
#include "panels/basiccorrectionwidget.h"
#include "panels/colorcorrectionwidget.h"
#include "panels/numberedjson.h"
#include "presets/curvepresetfile.h"

#include <QCollator>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QJsonDocument>
#include <QMessageBox>
#include <QSettings>
#include <QSignalBlocker>

#include <algorithm>
#include <climits>

// Relative, so it resolves against the working directory. loadPresets appends file names directly
// to it and needs the trailing slash.
const char *const CurveWidget::PresetFolder = "curvePresets/";

namespace {

// The shipped presets' names, translated through this context when listed.
const char *const shippedNames[] = {
    QT_TRANSLATE_NOOP("CurveWidget", "Increase contrast"),
    QT_TRANSLATE_NOOP("CurveWidget", "Decrease contrast"),
    QT_TRANSLATE_NOOP("CurveWidget", "Increase brightness"),
    QT_TRANSLATE_NOOP("CurveWidget", "Decrease brightness"),
    QT_TRANSLATE_NOOP("CurveWidget", "In blue tones"),
    QT_TRANSLATE_NOOP("CurveWidget", "Vanilla effect"),
    QT_TRANSLATE_NOOP("CurveWidget", "Separate toning"),
    QT_TRANSLATE_NOOP("CurveWidget", "Negative"),
};

const QString settingsKey = QStringLiteral("Preferences/curveAllChannel");

// File names in numeric order (2.json before 10.json): runs of digits compare by value, the rest
// through the collator. Done by hand because the collator's numeric mode needs ICU.
bool numericLess(const QCollator &collator, const QString &a, const QString &b)
{
    // Walks both names run by run; i and j mark the start of the unread rest. For 2.json and
    // 10.json the first runs are "2" and "10", and the shorter one sorts first.
    int i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            int ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringRef da = a.midRef(i, ei - i), db = b.midRef(j, ej - j);
            // Leading zeros don't count, but one digit stays, so "000" becomes "0". Without zeros
            // the longer run is the larger number, which spares a conversion that could overflow.
            // 007.json and 7.json therefore compare as equal.
            while (da.size() > 1 && da.startsWith(QLatin1Char('0')))
                da = da.mid(1);
            while (db.size() > 1 && db.startsWith(QLatin1Char('0')))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (const int c = da.compare(db))
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        // At least one side starts with a non-digit here, so at least one index moves on and the
        // loop ends. The other side's run may be empty, when it stands at a digit.
        int ei = i, ej = j;
        while (ei < a.size() && !a[ei].isDigit())
            ++ei;
        while (ej < b.size() && !b[ej].isDigit())
            ++ej;
        if (const int c = collator.compare(a.mid(i, ei - i), b.mid(j, ej - j)))
            return c < 0;
        i = ei;
        j = ej;
    }
    // One name is used up and equal so far; the one with less left sorts first, and two finished
    // names are equal.
    return a.size() - i < b.size() - j;
}

} // namespace

CurveWidget::CurveWidget(QWidget *parent) : QWidget(parent), ui(new Ui::CurveWidget)
{
    // The array exists for the translation tools, which collect the marked strings; this keeps the
    // compiler from warning that it is unused.
    Q_UNUSED(shippedNames)
    ui->setupUi(this);
    ui->addButton->hide();
    QFont font = ui->addButton->font();
    font.setPixelSize(20);
    ui->addButton->setFont(font);

    connect(ui->completeButton, &QPushButton::clicked, this, &CurveWidget::completeButtonClicked);
    connect(ui->cancelButton, &QPushButton::clicked, this, &CurveWidget::cancel);
    connect(ui->resetButton, &ClickableLabel::clicked, this, &CurveWidget::reset);
    connect(ui->curveView, &CurveView::valueChanged, this, &CurveWidget::innerValueChanged);
    connect(ui->curveView, &CurveView::manualValueChanged, this, &CurveWidget::resetPresetComboBox);
    connect(ui->curveView, &CurveView::manualValueChanged, this, [this] {
        // A curve edited by hand ends the Colors tab's automatic colour correction. Its box
        // follows, or the next read of the colour panel would switch the correction back on.
        if (Document *doc = Engine::instance()->currentDocument()) {
            doc->preset.autoImproveCb.value = false;
            emit colorAutoCorrectionEnded();
        }
    });
    // The header's arrow counts as Apply: it reports the usage first and then leaves the panel.
    connect(ui->header, &Header::arrowButtonClicked, this, [this] {
        on_completeButton_clicked();
        emit completeButtonClicked();
    });
    connect(this, &CurveWidget::setQuestionLink, ui->header, &Header::setQuestionLink);

    ui->channelComboBox->setItemDelegate(new ComboBoxPopupItemDelegate(ui->channelComboBox));
    ui->presetsComboBox->setItemDelegate(new ComboBoxPopupItemDelegate(ui->presetsComboBox));
    ui->header->setText(tr("Curves"));

    QSettings settings;
    ui->allChannelCheckBox->setChecked(
        settings.value(settingsKey, ui->allChannelCheckBox->isChecked()).toBool());
    // Passed on explicitly, because the check box emits toggled only when its state changes, and
    // the stored value may equal the one it already had.
    ui->curveView->setShowAllChannels(ui->allChannelCheckBox->isChecked());
    loadPresets();
}

CurveWidget::~CurveWidget()
{
    delete ui;
}

CurveView *CurveWidget::curveView() const
{
    return ui->curveView;
}

CurvePreset CurveWidget::currentCurves() const
{
    return ui->curveView->curvePreset();
}

void CurveWidget::readPreset(Preset &preset)
{
    preset.curvePreset = ui->curveView->curvePreset();
}

// Showing a preset is not an edit, so panel and view stay silent. A caller that wants the change
// announced emits the signal itself, as reset and cancel do.
void CurveWidget::setPreset(Preset &preset)
{
    const QSignalBlocker blockPanel(this);
    const QSignalBlocker blockView(ui->curveView);
    ui->curveView->setCurvePreset(preset.curvePreset);
}

void CurveWidget::setDefault(Preset &preset)
{
    ui->curveView->setCurvePreset(preset.curvePreset);
}

// Copies the whole preset, not just the curves, because reportUsage compares all of it. Without a
// document the previous backup stays.
void CurveWidget::backupPreset()
{
    if (Document *doc = Engine::instance()->currentDocument())
        backup = doc->preset;
}

// Leaves the box's signals on, unlike resetPresetComboBox, so a new index is announced like a
// choice by the user.
void CurveWidget::selectPreset(int index)
{
    ui->presetsComboBox->setCurrentIndex(index);
}

void CurveWidget::resetChannelBox()
{
    ui->channelComboBox->setCurrentIndex(0);
}

// The blocker matters: entry 0 holds the default curves, and announcing the switch to it would
// replace the curves just edited by hand with them.
void CurveWidget::resetPresetComboBox()
{
    const QSignalBlocker block(ui->presetsComboBox);
    ui->presetsComboBox->setCurrentIndex(0);
}

void CurveWidget::innerValueChanged()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    // The value set by hand ends the basic tab's automatic improvement.
    if (m_basic)
        m_basic->resetAuto();
    // Written after resetAuto, so the curves now in the view are what remains stored here.
    doc->preset.autoImprove.curveOld = ui->curveView->curvePreset();
    emit valueChanged();
}

void CurveWidget::on_channelComboBox_currentIndexChanged(int index)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // The channel comes first, because setCurvePreset then checks and redraws for the new one. The
    // curves are taken from the document, so edits not yet read into its preset are replaced.
    ui->curveView->setChannel(index);
    ui->curveView->setCurvePreset(doc->preset.curvePreset);
    innerValueChanged();
}

void CurveWidget::on_presetsComboBox_currentIndexChanged(int index)
{
    // The index is -1 while the box is empty. The upper bound protects the lookup while
    // loadPresets refills the box, when an entry is added before its curves.
    if (!Engine::instance()->currentDocument() || index < 0 || index >= presetCurves.size())
        return;
    {
        const QSignalBlocker block(this);
        ui->curveView->setCurvePreset(presetCurves[index]);
    }
    // The view sends no manualValueChanged for curves set by code, so the box keeps showing the
    // chosen preset.
    innerValueChanged();
}

void CurveWidget::reset()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    Preset defaults;
    // The document gets the defaults before innerValueChanged emits, so listeners already find
    // them there. Of the document's preset, this function itself replaces only the curves.
    doc->preset.curvePreset = defaults.curvePreset;
    resetPresetComboBox();
    setPreset(defaults);
    innerValueChanged();
}

void CurveWidget::on_allChannelCheckBox_toggled(bool checked)
{
    QSettings().setValue(settingsKey, checked);
    ui->curveView->setShowAllChannels(checked);
}

void CurveWidget::reportUsage(const QString &action)
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    // Compares with the backup, so Apply or Cancel without an effective change is reported as
    // No_Changed.
    const bool unchanged = doc->preset.isEqual(backup, false, false);
    UsageTracker::instance()->reportEvent(QStringLiteral("Curve"),
                                          unchanged ? QStringLiteral("No_Changed") : action);
}

void CurveWidget::on_completeButton_clicked()
{
    reportUsage(QStringLiteral("Apply"));
}

// Has to run before cancel(), which puts the backup's curves back; afterwards a change to the
// curves alone would be reported as No_Changed.
void CurveWidget::on_cancelButton_clicked()
{
    reportUsage(QStringLiteral("Cancel"));
}

void CurveWidget::cancel()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    resetPresetComboBox();
    // Restored before the signals, so listeners read the old curves. valueChanged is emitted
    // directly because innerValueChanged would treat the restoration as an edit and end the basic
    // tab's automatic improvement.
    doc->preset.curvePreset = backup.curvePreset;
    setPreset(backup);
    emit valueChanged();
    emit completeButtonClicked();
}

void CurveWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    ui->curveView->updateCurves();
}

void CurveWidget::loadPresets()
{
    // Clearing and refilling changes the current index, which must not look like a choice by the
    // user. The first entry added to the empty box becomes current, so the box ends up on
    // "Custom...".
    const QSignalBlocker block(ui->presetsComboBox);
    const QString folder = QString::fromLatin1(PresetFolder);
    QStringList names = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), [&collator](const QString &a, const QString &b) {
        return numericLess(collator, a, b);
    });

    presetCurves.clear();
    ui->presetsComboBox->clear();
    ui->presetsComboBox->addItem(tr("Custom..."));
    presetCurves.append(CurvePreset());

    for (const QString &fileName : qAsConst(names)) {
        const QString path = folder + fileName;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qDebug().noquote() << LogColor::Warning << "Couldn't open file:" << path
                               << file.errorString();
            continue;
        }
        const QByteArray content = file.readAll();
        file.close();
        QString name;
        QString error;
        CurvePreset curves;
        // Each continue moves on to the next file before anything is appended, so box and
        // presetCurves stay in step. If 2.json of 1, 2 and 10 is broken, 10.json gets index 2 in
        // both.
        switch (CurvePresetFile::parse(content, name, curves, error)) {
        case CurvePresetFile::Result::NotJson:
            qDebug().noquote() << LogColor::Warning << tr("Json is empty:") << path << error;
            continue;
        case CurvePresetFile::Result::NoName:
            qDebug().noquote() << LogColor::Warning << tr("Json: missed name:") << path;
            continue;
        case CurvePresetFile::Result::Ok:
            break;
        }
        const QByteArray title = name.toUtf8();
        // Looked up at run time: a shipped name finds its translation, and a name without one is
        // shown as it is.
        ui->presetsComboBox->addItem(tr(title.constData()));
        presetCurves.append(curves);
    }
}

// Saves the curves held by the document's preset under a name the user types. Cancelling the
// dialog or leaving the name empty writes nothing.
void CurveWidget::on_addButton_clicked()
{
    Document *doc = Engine::instance()->currentDocument();
    if (!doc)
        return;
    EnterStrDialog dialog(this);
    dialog.setLabelText(tr("Name:"));
    dialog.setWindowTitle(tr("Save curve"));
    dialog.setCategoryVisible(false);
    dialog.setModal(true);
    dialog.exec();
    if (!dialog.accepted)
        return;
    const QString name = dialog.text();
    if (name.isEmpty()) {
        QMessageBox::warning(this, tr("Warning"), tr("The name must be entered"), QMessageBox::Ok);
        return;
    }

    const QString folder = QDir(QString::fromLatin1(PresetFolder)).absolutePath();
    QDir().mkpath(folder + QLatin1Char('/'));
    // One more than the largest number in use; numbers that no int can follow are skipped.
    qint64 n = 1;
    const QStringList entries = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files,
                                                       QDir::Unsorted);
    for (const QString &entry : entries) {
        bool ok = false;
        // Only the text before the first dot counts: 12.old.json reserves 12, and a name such as
        // foo.json is skipped.
        const qint64 number = entry.section(QLatin1Char('.'), 0, 0).toLongLong(&ok);
        if (!ok || number < 0 || number >= INT_MAX)
            continue;
        // n - 1 is the largest number so far. With 3.json and 10.json n goes from 1 to 4 to 11.
        // The largest number let through is INT_MAX - 1, so n still fits the int cast below.
        n = std::max(n - 1, number) + 1;
    }

    // Never replaces a file that appeared meanwhile.
    QString error;
    // An empty result means nothing was written; the preset list then stays as it is.
    if (writeNewNumberedJson(folder, int(n), CurvePresetFile::write(name, doc->preset.curvePreset), &error).isEmpty()) {
        qDebug().noquote() << LogColor::Warning << "Couldn't open save file:" << folder << error;
        return;
    }
    // Reads the whole folder again, so the new file appears at its sorted place. The box returns
    // to "Custom..." while the curves in the view stay unchanged.
    loadPresets();
}

// The tab is not owned; the destructor leaves it alone. Until this is called with a tab,
// innerValueChanged skips the call to resetAuto.
void CurveWidget::setBasicTab(BasicCorrectionWidget *basic) { m_basic = basic; }
