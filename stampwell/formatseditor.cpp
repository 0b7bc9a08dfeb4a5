/*
 * Lets the user edit a group of paper formats in a list with name, size, unit and preview fields.
 * LoadFromPageFormats fills PageFormatsManager and the list, and row i of the list always stands
 * for format i of the manager. A change in a field runs EditNameChange, which writes the fields
 * into the selected format and shows it again through ShowSelectedFormat. UpdatingComponents is
 * set while code fills the controls, so that their signals are not taken for user input. Modify
 * records unsaved changes, which save() writes out and done() asks about.
 */
#include "formatseditor.h"

#include "decimalspinedit.h"
#include "imageutils.h"
#include "localization.h"
#include "rounding.h"
#include "seams.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The order matters: a combo box index is cast to TPageUnits and also picks the row in the table
// of SetUnitLimits.
QStringList unitNames()
{
    return {TFormFormatsEditor::tr("cm"), TFormFormatsEditor::tr("mm"), TFormFormatsEditor::tr("pixels"),
            TFormFormatsEditor::tr("inches")};
}
} // namespace

TFormFormatsEditor::TFormFormatsEditor(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormFormatsEditor"));
    setWindowTitle(tr("Paper"));
    resize(640, 422);

    auto *formatsGroup = new QGroupBox(tr("Formats:"), this);
    ListFormats = new QListWidget(formatsGroup);
    ListFormats->setObjectName(QStringLiteral("ListFormats"));
    QFont listFont = ListFormats->font();
    listFont.setPixelSize(13);
    ListFormats->setFont(listFont);
    ListFormats->setUniformItemSizes(true);
    ListFormats->setStyleSheet(QStringLiteral("QListWidget::item { height: 20px; }"));
    auto *formatsLayout = new QVBoxLayout(formatsGroup);
    formatsLayout->addWidget(ListFormats);

    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    QFont bold = EditName->font();
    bold.setBold(true);
    EditName->setFont(bold);
    EditW = new TsTolvDecimalSpinEdit(this);
    EditW->setObjectName(QStringLiteral("EditW"));
    EditH = new TsTolvDecimalSpinEdit(this);
    EditH->setObjectName(QStringLiteral("EditH"));
    ComboBoxUnits1 = new QComboBox(this);
    ComboBoxUnits1->setObjectName(QStringLiteral("ComboBoxUnits1"));
    ComboBoxUnits2 = new QComboBox(this);
    ComboBoxUnits2->setObjectName(QStringLiteral("ComboBoxUnits2"));
    // The maximum is set once for both fields; SetUnitLimits later changes only decimals, minimum
    // and step.
    for (TsTolvDecimalSpinEdit *e : {EditW, EditH}) {
        e->lineEdit()->setMaxLength(6);
        e->setMaxValue(450);
    }
    for (QComboBox *c : {ComboBoxUnits1, ComboBoxUnits2})
        c->addItems(unitNames());

    auto *sizeRowW = new QHBoxLayout;
    sizeRowW->addWidget(EditW, 1);
    sizeRowW->addWidget(ComboBoxUnits1);
    auto *sizeRowH = new QHBoxLayout;
    sizeRowH->addWidget(EditH, 1);
    sizeRowH->addWidget(ComboBoxUnits2);
    auto *fields = new QFormLayout;
    fields->addRow(tr("Name:"), EditName);
    fields->addRow(tr("Width:"), sizeRowW);
    fields->addRow(tr("Height:"), sizeRowH);

    auto *previewGroup = new QGroupBox(tr("Preview:"), this);
    PreviewPanel = new QFrame(previewGroup);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    PreviewPanel->setMinimumSize(160, 160);
    // Not in a layout: UpdatePreviewShape places it by hand inside the panel.
    ShapePreview = new QFrame(PreviewPanel);
    ShapePreview->setObjectName(QStringLiteral("ShapePreview"));
    // The style selects by object name, so it stops applying if the name set above changes.
    ShapePreview->setStyleSheet(QStringLiteral("#ShapePreview { border: 1px solid grey; background: white; }"));
    auto *previewLayout = new QVBoxLayout(previewGroup);
    previewLayout->addWidget(PreviewPanel);

    ButtonAdd = new QPushButton(tr("Add"), this);
    ButtonDel = new QPushButton(tr("Delete"), this);
    ButtonSave = new QPushButton(tr("Save"), this);
    ButtonCancel = new QPushButton(tr("Cancel"), this);
    ButtonAdd->setObjectName(QStringLiteral("ButtonAdd"));
    ButtonDel->setObjectName(QStringLiteral("ButtonDel"));
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Without this, QDialog would let Enter in a field press one of these buttons.
    for (QPushButton *b : {ButtonAdd, ButtonDel, ButtonSave, ButtonCancel})
        b->setAutoDefault(false);

    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(ButtonAdd);
    listButtons->addWidget(ButtonDel);
    listButtons->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(formatsGroup, 1);
    left->addLayout(listButtons);
    auto *right = new QVBoxLayout;
    right->addLayout(fields);
    right->addWidget(previewGroup, 1);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(ButtonSave);
    bottom->addWidget(ButtonCancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(columns, 1);
    main->addLayout(bottom);

    // Connected last, because filling the combo boxes above changes their index and would already
    // call the handlers. The row signal also covers moving through the list with the keyboard.
    connect(ListFormats, &QListWidget::currentRowChanged, this, [this] { ListFormatsClick(); });
    connect(ListFormats, &QListWidget::itemDoubleClicked, this, [this] { ButtonSaveClick(); });
    connect(EditName, &QLineEdit::textChanged, this, [this] { EditNameChange(); });
    connect(EditW, &TsTolvDecimalSpinEdit::changed, this, [this] { EditNameChange(); });
    connect(EditH, &TsTolvDecimalSpinEdit::changed, this, [this] { EditNameChange(); });
    connect(ComboBoxUnits1, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { EditNameChange(); });
    connect(ComboBoxUnits2, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { ComboBoxUnits2Change(); });
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonDel, &QPushButton::clicked, this, [this] { ButtonDelClick(); });
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    // The Cancel button passes mrClose, which done() lets through without a question; the window's
    // own close button arrives there as mrCancel.
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { done(mrClose); });
    // Leaving the name, size or unit controls shows the format as stored.
    for (QWidget *w : {static_cast<QWidget *>(EditName), static_cast<QWidget *>(EditW),
                       static_cast<QWidget *>(EditH), static_cast<QWidget *>(ComboBoxUnits1),
                       static_cast<QWidget *>(ComboBoxUnits2)})
        w->installEventFilter(this);
    ListFormats->installEventFilter(this);
    PreviewPanel->installEventFilter(this);
}

bool TFormFormatsEditor::eventFilter(QObject *watched, QEvent *event)
{
    // ShowSelectedFormat skips a name or size field that has the focus, so the stored form can
    // only appear there once the focus has left.
    if (event->type() == QEvent::FocusOut && watched != ListFormats && watched != PreviewPanel)
        ListFormatsClick();
    // Handled here and not passed on. The key works even when the Delete button is disabled, which
    // is why ButtonDelClick checks the row count itself.
    if (watched == ListFormats && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        ButtonDelClick();
        return true;
    }
    // The layout can resize the panel on its own, and the shape has to follow.
    if (watched == PreviewPanel && event->type() == QEvent::Resize)
        UpdatePreviewShape();
    return QDialog::eventFilter(watched, event);
}

int TFormFormatsEditor::selectedIndex() const
{
    return ListFormats->currentRow();
}

// Reads from one file and remembers another for saving, so the formats can come from a different
// place than the one they are written to.
void TFormFormatsEditor::LoadFromPageFormats(int PageFormatIndex, int Group, const QString &LoadFileName,
                                             const QString &SaveFileName)
{
    PageFormatsGroup = Group;
    PageFormatsManagerFileName = SaveFileName;
    PageFormatsManager.ReadFromINI(LoadFileName, Group);
    // Clearing and filling the list can move the current row; the handlers must not react while
    // list and manager are out of step.
    UpdatingComponents = true;
    ListFormats->clear();
    for (TPageFormat *f : PageFormatsManager.Formats)
        ListFormats->addItem(f->FormatName);
    UpdatingComponents = false;
    // The row signal may already show the format; the direct call below covers a row that did not
    // change.
    ListFormats->setCurrentRow(PageFormatIndex);
    ShowSelectedFormat();
    Modify = false;
}

// Copies the selected format into the controls. It also runs after each keystroke, by way of
// EditNameChange, so it leaves the focused text field alone to keep the typing and the cursor
// undisturbed.
void TFormFormatsEditor::ShowSelectedFormat()
{
    const int index = selectedIndex();
    TPageFormat *f = PageFormatsManager.At(index);
    if (!f)
        return;
    // The former state is put back at the end, so a caller that has set the flag itself keeps it
    // set.
    const bool was = UpdatingComponents;
    UpdatingComponents = true;
    if (!EditName->hasFocus())
        EditName->setText(f->FormatName);
    // Goes before the values, so that each is set under the decimals and minimum of its own unit.
    SetUnitLimits(f->PageUnits);
    if (!EditW->hasFocus())
        EditW->SetValue(f->PageWidth);
    if (!EditH->hasFocus())
        EditH->SetValue(f->PageHeight);
    // A unit past puInc has no entry in the boxes and shows as blank; EditNameChange then leaves
    // the stored unit as it is.
    ComboBoxUnits1->setCurrentIndex(f->PageUnits <= puInc ? int(f->PageUnits) : -1);
    ComboBoxUnits2->setCurrentIndex(f->PageUnits <= puInc ? int(f->PageUnits) : -1);
    // Reads the size from the edit fields, so it has to follow SetValue.
    UpdatePreviewShape();
    // The last format cannot be deleted.
    ButtonDel->setEnabled(ListFormats->count() > 1);
    UpdatingComponents = was;
}

void TFormFormatsEditor::SetUnitLimits(int unit)
{
    struct Limits
    {
        int decimals;
        double minimum;
        double step;
    };
    // One row per unit in the order of unitNames. Inches, index 3, get two decimals, a minimum of
    // 1 and a step of 0.01. An index outside the table leaves the fields as they were.
    static const Limits table[] = {{1, 2, 1}, {0, 20, 1}, {0, 2, 10}, {2, 1, 0.01}};
    if (unit < 0 || unit > 3)
        return;
    for (TsTolvDecimalSpinEdit *e : {EditH, EditW}) {
        e->SetDecimalPlaces(table[unit].decimals);
        e->setMinValue(table[unit].minimum);
        e->setIncrement(table[unit].step);
    }
}

// Draws the paper upright whatever way round it was entered: 297 x 210 gives the same shape as 210
// x 297. In an area of 160 x 160 that is 113 wide and 160 high, starting 23 from the left.
void TFormFormatsEditor::UpdatePreviewShape()
{
    // FitSizeInRect takes whole numbers and only the ratio counts, so the factor keeps the
    // decimals: 8.27 becomes 8270.
    const int w = nearestInt(EditW->Value() * 1000);
    const int h = nearestInt(EditH->Value() * 1000);
    const QRect area = PreviewPanel->contentsRect();
    // QRect::right() and bottom() name the last pixel inside, while TRect is given the edge just
    // past it, hence the + 1.
    const TRect r = FitSizeInRect(TRect{area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                                  qMin(w, h), qMax(w, h), AlignCenter, AlignCenter);
    ShapePreview->setGeometry(r.Left, r.Top, r.width(), r.height());
}

void TFormFormatsEditor::ListFormatsClick()
{
    if (UpdatingComponents)
        return;
    ShowSelectedFormat();
}

// Shared by the name, both sizes and the first unit box. All fields are written at once, whichever
// of them changed.
void TFormFormatsEditor::EditNameChange()
{
    if (UpdatingComponents)
        return;
    TPageFormat *f = PageFormatsManager.At(selectedIndex());
    if (!f)
        return;
    f->FormatName = EditName->text();
    f->PageWidth = EditW->Value();
    f->PageHeight = EditH->Value();
    // A blank box, index -1, must not overwrite a unit the box cannot show.
    if (ComboBoxUnits1->currentIndex() >= 0)
        f->PageUnits = TPageUnits(ComboBoxUnits1->currentIndex());
    if (QListWidgetItem *item = ListFormats->item(selectedIndex()))
        item->setText(f->FormatName);
    // Brings the second unit box, the limits and the preview in line with the new values.
    ShowSelectedFormat();
    Modify = true;
}

void TFormFormatsEditor::ComboBoxUnits2Change()
{
    if (UpdatingComponents)
        return;
    // EditNameChange reads only the first box, so the choice is copied there first. With its
    // signal blocked the handler runs once, by the call below, and not a second time through the
    // signal.
    const QSignalBlocker block(ComboBoxUnits1);
    ComboBoxUnits1->setCurrentIndex(ComboBoxUnits2->currentIndex());
    EditNameChange();
}

void TFormFormatsEditor::ButtonAddClick()
{
    auto *f = new TPageFormat;
    f->FormatName = Texts::NewFormat();
    f->PageWidth = 210;
    f->PageHeight = 297;
    f->PageUnits = puMm;
    f->FormatGroup = PageFormatsGroup;
    f->PageDpi = 0;
    // The manager gets the format before the list gets its row, and `f` is read again below, so
    // Add has to keep this very object.
    PageFormatsManager.Add(f);
    UpdatingComponents = true;
    ListFormats->addItem(f->FormatName);
    ListFormats->setCurrentRow(ListFormats->count() - 1);
    UpdatingComponents = false;
    ShowSelectedFormat();
    Modify = true;
}

void TFormFormatsEditor::ButtonDelClick()
{
    const int index = selectedIndex();
    // Checked here because the Delete key gets here without passing the button's enabled state.
    if (UpdatingComponents || index < 0 || index >= PageFormatsManager.Count() || ListFormats->count() <= 1)
        return;
    if (ShowFormMessage(Texts::DeleteFormatQuestion(), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    PageFormatsManager.Remove(index);
    // Taking the item out moves the current row by itself; the flag holds back the handler until
    // the new row is chosen.
    UpdatingComponents = true;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListFormats->takeItem(index);
    // The next format moves up into the gap. Deleting row 4 of 5 leaves 4 rows, so the selection
    // falls back to row 3, the new last one.
    ListFormats->setCurrentRow(index < ListFormats->count() ? index : ListFormats->count() - 1);
    UpdatingComponents = false;
    ShowSelectedFormat();
    Modify = true;
}

bool TFormFormatsEditor::save()
{
    QString error;
    if (!PageFormatsManager.SaveToIni(PageFormatsManagerFileName, &error)) {
        // The editor stays open so nothing typed is lost.
        ShowFormMessage(Texts::CannotWriteFile() + QLatin1Char('\n') + PageFormatsManagerFileName
                            + (error.isEmpty() ? QString() : QStringLiteral("\n") + error),
                        QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    // Cleared only after a successful write, so a failed one still brings up the question on
    // closing.
    Modify = false;
    return true;
}

void TFormFormatsEditor::ButtonSaveClick()
{
    // Calls the base class directly, as there is nothing left to ask once the formats are written.
    if (save())
        QDialog::done(mrOk);
}

void TFormFormatsEditor::done(int result)
{
    if (result == mrOk || result == mrClose || !Modify) {
        QDialog::done(result);
        return;
    }
    const int answer = ShowFormMessage(Texts::FormatsChangedQuestion(), QMessageBox::Question,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Yes closes only if the write succeeds, and then with mrOk. No closes with the result first
    // asked for. Any other answer leaves the editor open with its changes.
    if (answer == QMessageBox::Yes)
        ButtonSaveClick();
    else if (answer == QMessageBox::No)
        QDialog::done(result);
}

void TFormFormatsEditor::keyPressEvent(QKeyEvent *event)
{
    // QDialog would turn Escape into reject(), which ends in done(mrCancel) and the question about
    // changes.
    if (event->key() == Qt::Key_Escape) {
        done(mrClose); // Escape is the Cancel button
        return;
    }
    QDialog::keyPressEvent(event);
}

void TFormFormatsEditor::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    UpdatePreviewShape();
}
