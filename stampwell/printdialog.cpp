/*
 * Runs the print dialog: it loads a photo, takes the choice of printer, paper, margins and copies,
 * previews the layout, and prints it or saves it to files. A change of a layout control restarts a
 * timer, whose timeout gathers the controls into a LayoutInput and has the free function
 * DrawPages() make the preview. Printing and saving check the same input with PlanLayout() first
 * and then draw with the dialog hidden. Activating the window reloads the photo and refills the
 * controls in a fixed order: printer, margins, stored settings. m_running keeps both timers from
 * working during a run, and UpdatingComponents mutes the four margin fields while code sets them.
 */
#include "printdialog.h"

#include "appdatamanager.h"
#include "decimalspinedit.h"
#include "finalsave.h"
#include "formatseditor.h"
#include "localization.h"
#include "logs.h"
#include "pagewriters.h"
#include "previewview.h"
#include "printerprovider.h"
#include "printtarget.h"
#include "progressform.h"
#include "rounding.h"

#include "app/windowgeometry.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Empty means that ResourcesFolder() falls back to the folder beside the program.
QString g_resourcesFolder;

// LoadFormats() and the formats editor have to use the same group, or the list would not show what
// was edited.
const int kFormatGroup = 6;

// List entries: a gradient of the highlight colour when selected, a 24 x 24 icon, one line of
// text cut with an ellipsis.
class EntryDelegate : public QStyledItemDelegate
{
public:
    EntryDelegate(const QIcon &icon, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_icon(icon)
    {
    }

    // Draws the entry without the base class, so the selection, icon and text all come from here.
    // The painter is shared with the other entries, hence the save() and restore() around the
    // changes.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        const QRect r = option.rect;
        p->fillRect(r, option.palette.color(QPalette::Base));
        if (option.state & QStyle::State_Selected) {
            const QColor h = option.palette.color(QPalette::Highlight);
            QLinearGradient g(r.topLeft(), r.bottomLeft());
            g.setColorAt(0, h.lighter(170));
            g.setColorAt(1, h.lighter(130));
            p->fillRect(r, g);
        }
        m_icon.paint(p, QRect(r.left() + 5, r.top() + 1, 24, 24));
        // The text starts at 5 + 24 + 10 = 39 pixels; taking 44 off the width leaves 5 pixels free
        // at the right edge.
        const QRect textRect(r.left() + 5 + 24 + 10, r.top(), r.width() - 44, r.height());
        p->setFont(option.font);
        p->setPen(option.palette.color(QPalette::Text));
        const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
        p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The fixed height of 26 is the 24 pixel icon with one pixel above and below it.
        // buildControls() counts on the same 26 for the minimum heights of the lists.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 26);
    }

private:
    QIcon m_icon;
};

QListWidget *entryList(const QIcon &icon, QWidget *parent)
{
    auto *list = new QListWidget(parent);
    QFont f = list->font();
    f.setPixelSize(13);
    list->setFont(f);
    // A view does not take ownership of its delegate, so the list is made its parent and deletes
    // it.
    list->setItemDelegate(new EntryDelegate(icon, list));
    // Lets the view measure one entry and use that size for the rest, which holds because the
    // delegate gives each row the same height.
    list->setUniformItemSizes(true);
    return list;
}

// Makes a number field without decimals. maxLength limits the text apart from the range: the
// margin fields allow 99999 by value, but with a length of 3 no more than three characters can be
// typed.
TsTolvDecimalSpinEdit *wholeNumberEdit(const QString &name, double min, double max, int maxLength, double value,
                                       QWidget *parent)
{
    auto *e = new TsTolvDecimalSpinEdit(parent);
    e->setObjectName(name);
    e->SetDecimalPlaces(0);
    e->setMinValue(min);
    e->setMaxValue(max);
    e->setIncrement(1);
    e->lineEdit()->setMaxLength(maxLength);
    e->SetValue(value);
    return e;
}

// Follows the order of the entries in DpiBox. An index without its own case, such as -1 for no
// selection, gives 300.
int dpiOfIndex(int index)
{
    return index == 0 ? 200 : index == 2 ? 600 : 300;
}

} // namespace

QString TFormPrint::ResourcesFolder()
{
    if (!g_resourcesFolder.isEmpty())
        return g_resourcesFolder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Resources");
}

void TFormPrint::SetResourcesFolder(const QString &folder)
{
    g_resourcesFolder = folder;
}

QString TFormPrint::UserFormatsFile()
{
    // The file name is appended without a separator, so the data path has to end in one.
    return AppDataManager()->ApplicationDataPath() + QStringLiteral("PrintFormats.ini");
}

namespace {
// The user's own formats file when it exists, else the default one in "Resources".
QString formatsFileToRead()
{
    const QString user = TFormPrint::UserFormatsFile();
    // Asked anew on each load, so a user file that has appeared since the last load is picked up
    // by the next one.
    return QFileInfo::exists(user) ? user : TFormPrint::ResourcesFolder() + QStringLiteral("/PrintFormats.ini");
}
} // namespace

TFormPrint::TFormPrint(const QStringList &arguments, PrinterProvider *printers, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                  | Qt::WindowMaximizeButtonHint)
    , m_printers(printers)
{
    // Without a provider from the caller the dialog makes and owns one. A provider that was passed
    // in stays the caller's and has to outlive the dialog, since only a plain pointer is kept.
    if (!m_printers) {
        m_ownedPrinters = std::make_unique<QtPrinterProvider>();
        m_printers = m_ownedPrinters.get();
    }
    setObjectName(QStringLiteral("FormPrint"));
    // The save dialog's types.
    SaveDialog.filter = Texts::PdfFiles() + QStringLiteral("|*.pdf|") + Texts::TiffFiles()
        + QStringLiteral("|*.tiff;*.tif|") + Texts::PngFiles() + QStringLiteral("|*.png|") + Texts::JpgFiles()
        + QStringLiteral("|*.jpg;*.jpeg");
    setWindowTitle(Texts::Print());
    UpdatingComponents = false;
    // The controls have to exist before LoadFormats(), which fills FormatsBox.
    buildControls();
    LoadFormats();
    // value() gives an empty string for a missing argument, so a short list is no error here;
    // argumentsComplete() tells whether both were given.
    PathStr = arguments.value(1);
    Param2 = arguments.value(2);
    ProgressForm = new TProgressForm(this);
    SetMainForm(this);
}

TFormPrint::~TFormPrint()
{
    // The window state is stored when the dialog is destroyed, so it is kept after a cancelled
    // dialog too, unlike the print settings.
    WriteWindowSettings();
}

bool TFormPrint::argumentsComplete() const
{
    // An argument of nothing but spaces counts as missing.
    return !PathStr.trimmed().isEmpty() && !Param2.trimmed().isEmpty();
}

void TFormPrint::buildControls()
{
    resize(954, 652); // the layout's minimum size bounds it from below

    const QIcon printerIcon = style()->standardIcon(QStyle::SP_ComputerIcon);
    const QIcon pageIcon = style()->standardIcon(QStyle::SP_FileIcon);

    // Printer.
    auto *printerGroup = new QGroupBox(tr("Printer:"), this);
    PrintersBox = entryList(printerIcon, printerGroup);
    PrintersBox->setObjectName(QStringLiteral("PrintersBox"));
    PrinterSettingsButton = new QPushButton(tr("Properties"), printerGroup);
    PrinterSettingsButton->setObjectName(QStringLiteral("PrinterSettingsButton"));
    auto *printerLayout = new QVBoxLayout(printerGroup);
    printerLayout->addWidget(PrintersBox);
    printerLayout->addWidget(PrinterSettingsButton, 0, Qt::AlignRight);

    // Paper.
    auto *paperGroup = new QGroupBox(tr("Paper:"), this);
    FormatsBox = entryList(pageIcon, paperGroup);
    FormatsBox->setObjectName(QStringLiteral("FormatsBox"));
    ButtonFormatsEditor = new QPushButton(tr("Set up"), paperGroup);
    ButtonFormatsEditor->setObjectName(QStringLiteral("ButtonFormatsEditor"));
    DpiBox = new QComboBox(paperGroup);
    DpiBox->setObjectName(QStringLiteral("DpiBox"));
    // The order matters in three places: dpiOfIndex() turns the index into a resolution,
    // UpdateOriginalSizes() does the reverse, and the index itself is stored as PrintDlg_Dpi.
    DpiBox->addItems({tr("200 dpi - economy "), tr("300 dpi - standard "),
                      tr("600 dpi - premium")});
    DpiBox->setCurrentIndex(1);
    OrientationBox = new QComboBox(paperGroup);
    OrientationBox->setObjectName(QStringLiteral("OrientationBox"));
    // The index doubles as the orientation number given to the printer and the layout: 0 is
    // landscape, 1 is portrait. It is stored in the settings as well.
    OrientationBox->addItems({tr("Landscape"), tr("Portrait")});
    OrientationBox->setCurrentIndex(0);
    auto *paperGrid = new QGridLayout;
    paperGrid->addWidget(new QLabel(tr("Resolution:"), paperGroup), 0, 0);
    paperGrid->addWidget(DpiBox, 0, 1);
    paperGrid->addWidget(new QLabel(tr("Orientation:"), paperGroup), 1, 0);
    paperGrid->addWidget(OrientationBox, 1, 1);
    auto *paperLayout = new QVBoxLayout(paperGroup);
    paperLayout->addWidget(FormatsBox);
    paperLayout->addWidget(ButtonFormatsEditor, 0, Qt::AlignRight);
    paperLayout->addLayout(paperGrid);

    // Photos.
    auto *photoGroup = new QGroupBox(tr("Photos:"), this);
    CalendarsEdit = wholeNumberEdit(QStringLiteral("CalendarsEdit"), 1, 99, 2, 1, photoGroup);
    MarkersBox = new QComboBox(photoGroup);
    MarkersBox->setObjectName(QStringLiteral("MarkersBox"));
    MarkersBox->addItems({tr("None"), tr("Plain"), tr("Crosses"),
                          tr("Lines")});
    MarkersBox->setCurrentIndex(0);
    auto *photoGrid = new QGridLayout(photoGroup);
    photoGrid->addWidget(new QLabel(tr("Copies:"), photoGroup), 0, 0);
    photoGrid->addWidget(CalendarsEdit, 0, 1);
    photoGrid->addWidget(new QLabel(tr("Cut marks:"), photoGroup), 1, 0);
    photoGrid->addWidget(MarkersBox, 1, 1);

    // Margins.
    auto *fieldsGroup = new QGroupBox(tr("Margins (millimetres):"), this);
    // The lower limit of 0 holds until a printer is opened; PrintersBoxChange() then raises it to
    // the printer's own margin for each of the four sides. The spacing between copies keeps its
    // limit of 0.
    FieldTop = wholeNumberEdit(QStringLiteral("FieldTop"), 0, 99999, 3, 0, fieldsGroup);
    FieldBottom = wholeNumberEdit(QStringLiteral("FieldBottom"), 0, 99999, 3, 0, fieldsGroup);
    FieldLeft = wholeNumberEdit(QStringLiteral("FieldLeft"), 0, 99999, 3, 0, fieldsGroup);
    FieldRight = wholeNumberEdit(QStringLiteral("FieldRight"), 0, 99999, 3, 0, fieldsGroup);
    FieldOffset = wholeNumberEdit(QStringLiteral("FieldOffset"), 0, 99999, 3, 5, fieldsGroup);
    auto *fieldsGrid = new QGridLayout(fieldsGroup);
    fieldsGrid->addWidget(new QLabel(tr("Top:"), fieldsGroup), 0, 0);
    fieldsGrid->addWidget(FieldTop, 0, 1);
    fieldsGrid->addWidget(new QLabel(tr("Bottom:"), fieldsGroup), 0, 2);
    fieldsGrid->addWidget(FieldBottom, 0, 3);
    fieldsGrid->addWidget(new QLabel(tr("Left:"), fieldsGroup), 1, 0);
    fieldsGrid->addWidget(FieldLeft, 1, 1);
    fieldsGrid->addWidget(new QLabel(tr("Right:"), fieldsGroup), 1, 2);
    fieldsGrid->addWidget(FieldRight, 1, 3);
    fieldsGrid->addWidget(new QLabel(tr("Spacing between copies:"), fieldsGroup), 2, 0, 1, 3);
    fieldsGrid->addWidget(FieldOffset, 2, 3);

    // Room for two printer rows and three paper rows of 26 pixels, plus 4 for the frame.
    PrintersBox->setMinimumHeight(2 * 26 + 4);
    FormatsBox->setMinimumHeight(3 * 26 + 4);
    auto *settings = new QVBoxLayout;
    settings->setSpacing(4);
    settings->addWidget(printerGroup, 1);
    settings->addWidget(paperGroup, 2);
    settings->addWidget(photoGroup);
    settings->addWidget(fieldsGroup);

    // Preview with the warning and the page navigator.
    ImagePanel = new QWidget(this);
    ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
    Image32 = new PreviewView(ImagePanel);
    WarningPanel = new QLabel(Texts::FitWarning(), ImagePanel);
    WarningPanel->setObjectName(QStringLiteral("WarningPanel"));
    WarningPanel->setAlignment(Qt::AlignCenter);
    WarningPanel->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 12px;"));
    WarningPanel->hide();
    BackPageButton = new QToolButton(ImagePanel);
    BackPageButton->setObjectName(QStringLiteral("BackPageButton"));
    BackPageButton->setAutoRaise(true);
    BackPageButton->setArrowType(Qt::LeftArrow);
    BackPageButton->setEnabled(false);
    NextPageButton = new QToolButton(ImagePanel);
    NextPageButton->setObjectName(QStringLiteral("NextPageButton"));
    NextPageButton->setAutoRaise(true);
    NextPageButton->setArrowType(Qt::RightArrow);
    NextPageButton->setEnabled(false);
    PageNumberEdit = new QLineEdit(QStringLiteral("1"), ImagePanel);
    PageNumberEdit->setObjectName(QStringLiteral("PageNumberEdit"));
    PageNumberEdit->setAlignment(Qt::AlignCenter);
    // The pattern also accepts an empty text, so editingFinished still comes for a cleared field;
    // typedPageNumber() reads that as the last page.
    PageNumberEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")),
                                                                 PageNumberEdit));
    PageNumberEdit->setFixedWidth(40);
    PageNumberLabel = new QLabel(Texts::PagesOf() + QStringLiteral(" 1"), ImagePanel);
    PageNumberLabel->setObjectName(QStringLiteral("PageNumberLabel"));
    auto *navigator = new QHBoxLayout;
    navigator->addStretch(1);
    navigator->addWidget(BackPageButton);
    navigator->addWidget(PageNumberEdit);
    navigator->addWidget(PageNumberLabel);
    navigator->addWidget(NextPageButton);
    navigator->addStretch(1);
    auto *imageLayout = new QVBoxLayout(ImagePanel);
    imageLayout->setContentsMargins(0, 0, 0, 0);
    imageLayout->addWidget(Image32, 1);
    imageLayout->addWidget(WarningPanel);
    imageLayout->addLayout(navigator);
    // This panel is left out of imageLayout on purpose of position: it floats over the preview,
    // and ImagePanelResize() keeps it centred.
    ProgressPanel = new QFrame(ImagePanel);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    ProgressPanel->setFrameShape(QFrame::StyledPanel);
    ProgressPanel->setAutoFillBackground(true);
    auto *waitIcon = new QLabel(ProgressPanel);
    waitIcon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    auto *waitText = new QLabel(Texts::PleaseWait(), ProgressPanel);
    auto *waitLayout = new QHBoxLayout(ProgressPanel);
    waitLayout->addWidget(waitIcon);
    waitLayout->addWidget(waitText);
    ProgressPanel->adjustSize();
    ProgressPanel->hide();
    // The panel can change size without a resize of the dialog itself, so its own resize events
    // are watched too.
    ImagePanel->installEventFilter(this);

    for (QGroupBox *g : {printerGroup, paperGroup, photoGroup, fieldsGroup})
        g->setFixedWidth(370);
    auto *columns = new QHBoxLayout;
    columns->addLayout(settings, 0);
    columns->addWidget(ImagePanel, 1);

    // Buttons.
    SaveAsButton = new QPushButton(tr("Save layout as..."), this);
    SaveAsButton->setObjectName(QStringLiteral("SaveAsButton"));
    PrintButton = new QPushButton(Texts::Print(), this);
    PrintButton->setObjectName(QStringLiteral("PrintButton"));
    QFont bold = PrintButton->font();
    bold.setBold(true);
    PrintButton->setFont(bold);
    CancelButton = new QPushButton(tr("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // In a QDialog an auto-default button is pressed by Enter. With this off, Enter in a field
    // such as the page number does not start a print or close the dialog.
    for (QPushButton *b : {SaveAsButton, PrintButton, CancelButton, PrinterSettingsButton, ButtonFormatsEditor})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(SaveAsButton);
    buttons->addStretch(1);
    buttons->addWidget(PrintButton);
    buttons->addWidget(CancelButton);

    auto *main = new QVBoxLayout(this);
    main->addLayout(columns, 1);
    main->addLayout(buttons);

    SaveAsPopupMenu = new QMenu(this);
    SaveAsPopupMenu->setObjectName(QStringLiteral("SaveAsPopupMenu"));
    // One entry of the save menu; a null text stands for a separator. The tag is one less than the
    // SaveFilter number, so tag 2 becomes SavePng, which is 3.
    struct Item
    {
        const char *text;
        int tag;
        int quality;
    };
    const Item items[] = {{QT_TR_NOOP("PDF file"), 0, 100}, {QT_TR_NOOP("TIFF file"), 1, 100}, {nullptr, 0, 0},
                          {QT_TR_NOOP("PNG files"), 2, 100},          {nullptr, 0, 0},
                          {QT_TR_NOOP("JPEG files (quality 100%)"), 3, 100}, {QT_TR_NOOP("JPEG files (quality 90%)"), 3, 90},
                          {QT_TR_NOOP("JPEG files (quality 80%)"), 3, 80},   {QT_TR_NOOP("JPEG files (quality 65%)"), 3, 65}};
    for (const Item &it : items) {
        if (!it.text) {
            SaveAsPopupMenu->addSeparator();
            continue;
        }
        QAction *a = SaveAsPopupMenu->addAction(tr(it.text));
        // Copied into locals because the slot runs long after this loop, when the array is gone.
        const int tag = it.tag;
        const int quality = it.quality;
        connect(a, &QAction::triggered, this, [this, tag, quality] { SavePDFItemClick(tag, quality); });
    }

    UpdatePreviewTimer = new QTimer(this);
    UpdatePreviewTimer->setObjectName(QStringLiteral("UpdatePreviewTimer"));
    // Single-shot and restarted by each change, so a burst of changes ends in one preview, drawn
    // 1.5 seconds after the last of them.
    UpdatePreviewTimer->setSingleShot(true);
    UpdatePreviewTimer->setInterval(1500);
    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    TimerStart->setSingleShot(true);
    TimerStart->setInterval(1000);

    connect(FormatsBox, &QListWidget::currentRowChanged, this, [this] { FormatsBoxChange(); });
    connect(DpiBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { FormatsBoxChange(); });
    connect(MarkersBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { FormatsBoxChange(); });
    connect(FieldOffset, &TsTolvDecimalSpinEdit::changed, this, [this] { FormatsBoxChange(); });
    connect(CalendarsEdit, &TsTolvDecimalSpinEdit::changed, this, [this] { FormatsBoxChange(); });
    for (TsTolvDecimalSpinEdit *f : {FieldTop, FieldBottom, FieldLeft, FieldRight})
        connect(f, &TsTolvDecimalSpinEdit::changed, this, [this] { FieldLeftChange(); });
    // A new printer and a new orientation both need the margins read again, so they go to
    // PrintersBoxChange() and not just to the preview timer.
    connect(PrintersBox, &QListWidget::currentRowChanged, this, [this] { PrintersBoxChange(); });
    connect(OrientationBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { PrintersBoxChange(); });
    connect(UpdatePreviewTimer, &QTimer::timeout, this, [this] { UpdatePreviewTimerTimer(); });
    connect(TimerStart, &QTimer::timeout, this, [this] { TimerStartTimer(); });
    connect(BackPageButton, &QToolButton::clicked, this, [this] { BackPageButtonClick(); });
    connect(NextPageButton, &QToolButton::clicked, this, [this] { NextPageButtonClick(); });
    connect(PageNumberEdit, &QLineEdit::editingFinished, this, [this] { PageNumberEditChange(); });
    connect(PrinterSettingsButton, &QPushButton::clicked, this, [this] { PrinterSettingsButtonClick(); });
    connect(PrintButton, &QPushButton::clicked, this, [this] { PrintButtonClick(); });
    connect(SaveAsButton, &QPushButton::clicked, this, [this] {
        SaveAsPopupMenu->popup(SaveAsButton->mapToGlobal(SaveAsButton->rect().bottomLeft()));
    });
    connect(ButtonFormatsEditor, &QPushButton::clicked, this, [this] { ButtonFormatsEditorClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
}

// Null when no row is selected. LoadFormats() fills the list and m_formats in the same order,
// which is what lets a row serve as an index here.
TPageFormat *TFormPrint::selectedFormat() const
{
    const int row = FormatsBox->currentRow();
    return row >= 0 && row < m_formats.size() ? m_formats[row] : nullptr;
}

void TFormPrint::LoadFormats()
{
    LogSteps log(QStringLiteral("LoadFormats"));
    const QString file = formatsFileToRead();
    log.step(1);
    // Clearing and refilling would otherwise report row changes and start the preview timer while
    // the list is half built.
    const QSignalBlocker block(FormatsBox);
    FormatsBox->clear();
    // The old pointers are dropped before the manager reads the file again, so none of them is
    // used after the reload.
    m_formats.clear();
    PageFormatsManager.ReadFromINI(file, kFormatGroup);
    log.step(2);
    m_formats = PageFormatsManager.GetFormats(kFormatGroup);
    for (TPageFormat *f : m_formats)
        FormatsBox->addItem(f->FormatName);
    log.step(3);
    // Takes the first format whose name contains "A4" in capitals, else the first row. With "A5",
    // "A4" and "A4 photo" that is row 1; an empty list gives -1, no selection.
    int select = m_formats.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_formats.size(); ++i)
        if (m_formats[i]->FormatName.contains(QLatin1String("A4"), Qt::CaseSensitive)) {
            select = i;
            break;
        }
    FormatsBox->setCurrentRow(select);
}

// Loads the photo and sets the whole dialog up anew. It runs after the window becomes active and
// after AppMessage(), so a photo changed on disk meanwhile shows up.
void TFormPrint::TimerStartTimer()
{
    TimerStart->stop();
    if (m_running)
        return; // a reload now would change the controls under a print or save run
    LogSteps log(QStringLiteral("TimerStart"));
    OrigIMG = QImage();
    PrewIMG = QImage();
    log.step(1);
    QString error;
    LoadPictureToBitmap32(&PrewIMG, PathStr, -1, -1, error);
    WriteLog(QStringLiteral("LoadPictureToBitmap32 resule = ") + error);
    WriteLog(QStringLiteral("PathStr = ") + PathStr);
    WriteLog(QFileInfo::exists(PathStr) ? QStringLiteral("PathStr file exists ok")
                                        : QStringLiteral("PathStr file exists not ok"));
    log.step(2);
    // The size is noted before the image is reduced, because the layout works with the size of the
    // photo and not with that of the preview copy. A photo that did not load counts as 0 x 0.
    OriginalWidth = PrewIMG.isNull() ? 0 : PrewIMG.width();
    OriginalHeight = PrewIMG.isNull() ? 0 : PrewIMG.height();
    WriteLog(QStringLiteral("OriginalWidth = ") + QString::number(OriginalWidth));
    WriteLog(QStringLiteral("OriginalHeight = ") + QString::number(OriginalHeight));
    log.step(3);
    // The box for the preview copy follows the photo's shape: 4000 x 3000 is reduced for 800 x
    // 600, 3000 x 4000 for 600 x 800. A square photo takes the second one.
    if (OriginalWidth > OriginalHeight)
        ResizeBitmap32(&PrewIMG, 800, 600, true);
    else
        ResizeBitmap32(&PrewIMG, 600, 800, true);
    // A fixed value, so UpdateOriginalSizes() first selects the 300 dpi entry; a stored resolution
    // then replaces it.
    OriginalDPI = 300;
    log.step(4);
    UpdateOriginalSizes();
    log.step(5);
    // Refilling the controls has started this timer. The preview is drawn directly below, so a
    // second drawing is called off.
    UpdatePreviewTimer->stop();
    QCoreApplication::processEvents();
    DrawPages(ModePreview);
    // A photo that cannot be read (gone, a folder, a name the system's encoding cannot carry)
    // would otherwise show as an empty preview. Told once per start request: the box's closing
    // activates the dialog, which loads again.
    if (!error.isEmpty() && !m_loadFailureShown) {
        // Set before the box opens, because the reload that follows its closing must already find
        // it set.
        m_loadFailureShown = true;
        ShowFormMessage(Texts::PhotoUnreadable() + QLatin1Char('\n') + QDir::toNativeSeparators(PathStr),
                        QMessageBox::Warning, QMessageBox::Ok);
    } else if (error.isEmpty()) {
        // After a good load a later failure is told again.
        m_loadFailureShown = false;
    }
}

// Fills the controls from the photo, the printers and the settings. The order counts: the printer
// change resets the margin fields to the printer's minimum, so the stored margins have to be read
// after it or they would be lost.
void TFormPrint::UpdateOriginalSizes()
{
    LogSteps log(QStringLiteral("UpdateOriginalSizes"));
    DpiBox->setCurrentIndex(OriginalDPI == 200 ? 0 : OriginalDPI == 600 ? 2 : 1);
    log.step(1);
    {
        // The printer takes this orientation in the printer change below.
        const QSignalBlocker block(OrientationBox);
        // A photo as high as it is wide counts as portrait, as does one that failed to load, with
        // 0 by 0.
        OrientationBox->setCurrentIndex(OriginalHeight >= OriginalWidth ? 1 : 0);
    }
    log.step(2);
    ReadWindowSettings();
    log.step(3);
    {
        // Blocked so that clearing, filling and selecting do not each open a printer; the single
        // call of PrintersBoxChange() below does it once.
        const QSignalBlocker block(PrintersBox);
        PrintersBox->clear();
        const QStringList names = m_printers->printerNames();
        PrintersBox->addItems(names);
        log.step(4);
        if (!names.isEmpty()) {
            // A default printer that is not in the list gives -1, and the first printer is taken.
            int row = names.indexOf(m_printers->defaultPrinterName());
            PrintersBox->setCurrentRow(row >= 0 ? row : 0);
        }
    }
    log.step(5);
    PrintersBoxChange();
    log.step(6);
    // Keeps the stored margins from starting the preview through FieldLeftChange(). The other
    // controls still restart its timer, which TimerStartTimer() stops afterwards.
    UpdatingComponents = true;
    ReadPrintSettings();
    UpdatingComponents = false;
    log.step(7);
}

// Opens the selected printer, gives it the orientation, and takes its margins as the new limits of
// the margin fields. Without a selection the printer is released, and printing and its properties
// are disabled.
void TFormPrint::PrintersBoxChange()
{
    LogSteps log(QStringLiteral("PrintersBoxChange"));
    const QListWidgetItem *item = PrintersBox->currentItem();
    const bool selected = item && PrintersBox->currentRow() >= 0;
    PrintButton->setEnabled(selected);
    PrinterSettingsButton->setEnabled(selected);
    log.step(1);
    if (!selected) {
        m_printer.reset();
        return;
    }
    // Opened again only under another name, so a change of orientation or accepted properties keep
    // working on the same printer object.
    if (!m_printer || m_printer->name() != item->text())
        m_printer = m_printers->open(item->text());
    log.step(2);
    // When the printer cannot be opened, the margin fields keep their values and limits and no new
    // preview is scheduled.
    if (!m_printer) {
        log.line(QStringLiteral("EXCEPT 1"));
        return;
    }
    // Set before the margins are read, so that they are asked for with the chosen orientation in
    // place.
    m_printer->setOrientation(OrientationBox->currentIndex() == 0 ? 0 : 1);
    log.step(3);
    const PrinterMargins m = GetPrinterMargins(m_printer.get());
    log.step(4);
    // Each field set below reports a change; the flag makes FieldLeftChange() ignore them, and the
    // preview timer is started once at the end instead.
    UpdatingComponents = true;
    const struct
    {
        TsTolvDecimalSpinEdit *field;
        float inches;
    } sides[] = {{FieldLeft, m.Left}, {FieldTop, m.Top}, {FieldRight, m.Right}, {FieldBottom, m.Bottom}};
    for (const auto &s : sides) {
        // The printer's margin is turned from inches into millimetres and becomes the least the
        // field accepts: 0.25 inch is 6.35 mm. The value is then put on that minimum, which
        // discards a margin typed before.
        s.field->setMinValue(double(ConvertPageUnits(puInc, puMm, s.inches, float(m.DpiX))));
        s.field->SetValue(s.field->MinValue());
    }
    log.step(5);
    UpdatePreviewTimer->stop();
    UpdatePreviewTimer->start();
    UpdatingComponents = false;
    log.step(6);
}

// Schedules a new preview after a change of the layout. The orientation is handed on here too, as
// ReadPrintSettings() changes the box with its signals blocked. It works without a printer as
// well.
void TFormPrint::FormatsBoxChange()
{
    if (m_printer)
        m_printer->setOrientation(OrientationBox->currentIndex() == 0 ? 0 : 1);
    UpdatePreviewTimer->stop();
    UpdatePreviewTimer->start();
}

void TFormPrint::FieldLeftChange()
{
    // isHidden() tells whether the panel itself was hidden, and isVisible() would also be false
    // under a hidden dialog. So a change during a run, when the dialog is hidden but the panel is
    // shown, is ignored too.
    if (!ProgressPanel->isHidden() || UpdatingComponents)
        return;
    FormatsBoxChange();
}

void TFormPrint::UpdatePreviewTimerTimer()
{
    UpdatePreviewTimer->stop();
    // A run in progress uses the same controls and the same ProgressPanel, so no preview may start
    // within it.
    if (m_running)
        return;
    QCoreApplication::processEvents();
    DrawPages(ModePreview);
}

// Takes one snapshot of the controls and the photo for planning and drawing. The format may be
// null, which the callers check. The margin minimums travel along, so the layout can tell a chosen
// margin from the printer's limit.
LayoutInput TFormPrint::layoutInput() const
{
    LayoutInput in;
    in.format = selectedFormat();
    in.dpi = dpiOfIndex(DpiBox->currentIndex());
    in.orientation = OrientationBox->currentIndex() == 0 ? 0 : 1;
    in.fieldLeft = FieldLeft->Value();
    in.fieldTop = FieldTop->Value();
    in.fieldRight = FieldRight->Value();
    in.fieldBottom = FieldBottom->Value();
    in.minLeft = FieldLeft->MinValue();
    in.minTop = FieldTop->MinValue();
    in.minRight = FieldRight->MinValue();
    in.minBottom = FieldBottom->MinValue();
    in.gap = FieldOffset->Value();
    // The copies are cut to a whole number, not rounded.
    in.copies = truncInt(CalendarsEdit->Value());
    // No selection, -1, counts as the first entry, "None".
    in.markers = qMax(0, MarkersBox->currentIndex());
    in.originalWidth = OriginalWidth;
    in.originalHeight = OriginalHeight;
    // QImage shares its data, so this does not copy the pixels.
    in.preview = PrewIMG;
    in.photoPath = PathStr;
    const QScreen *screen = QGuiApplication::primaryScreen();
    // The geometry is in logical pixels; multiplied by the ratio it gives physical ones, so 1536
    // at 1.25 is 1920. The same 1920 stands in when there is no screen.
    in.screenWidth = screen ? nearestInt(screen->geometry().width() * screen->devicePixelRatio()) : 1920;
    in.fileName = SaveDialog.fileName;
    in.filterIndex = SaveDialog.filterIndex;
    in.jpegQuality = SaveDialogTag;
    in.replaceExisting = m_replaceExisting;
    return in;
}

// Wraps the free DrawPages() with the dialog's side of the work: waiting panel, warning and page
// navigator. Without a format it returns before any of these change, so the last preview stays.
LayoutOutcome TFormPrint::DrawPages(int mode)
{
    LayoutOutcome out;
    if (!selectedFormat()) {
        WriteLog(QStringLiteral("DrawPages - Start"));
        out.status = LayoutOutcome::NoFormat;
        return out;
    }
    ProgressPanel->show();
    ProgressPanel->raise();
    // repaint() draws at once, where update() would wait for the event loop, which does not run
    // before the drawing starts.
    ImagePanel->repaint();
    LayoutInput in = layoutInput();
    // The leading :: picks the free function; without it this method would be looked up. The
    // printer may be null here.
    out = ::DrawPages(mode, in, m_printer.get(), ProgressForm);
    // Only a preview run replaces the pages on show; printing and saving leave them as they are.
    if (mode == ModePreview) {
        Pages = out.preview;
        ++m_previewRuns;
    }
    WarningPanel->setVisible(out.warning);
    ProgressPanel->hide();
    // The number of pages may have changed, so the label, the page shown and the buttons are
    // brought in line, and a page number that is now too high is lowered.
    PageNumberEditChange();
    return out;
}

// The number in the field as typed, not yet limited. A text that is no number, such as an empty
// one, gives the page count and so leads to the last page.
int TFormPrint::typedPageNumber() const
{
    bool ok = false;
    const int n = PageNumberEdit->text().toInt(&ok);
    return ok ? n : (Pages ? Pages->count() : 0);
}

// Limits the typed number to the existing pages, shows that page and updates the navigator. The
// buttons and each drawing go through here, so they can put any number into the field first.
void TFormPrint::PageNumberEditChange()
{
    LogSteps log(QStringLiteral("PageNumberEditChange"), QStringLiteral("end"));
    const int count = Pages ? Pages->count() : 0;
    PageNumberLabel->setText(Texts::PagesOf() + QLatin1Char(' ') + QString::number(count));
    log.step(1);
    int index = typedPageNumber() - 1;
    // The lower limit is applied before the upper one, so that no pages at all ends in -1: with a
    // count of 0, index 0 is above -1 and is lowered to it. The preview is then empty, the field
    // shows 0, and the field and both buttons are off. With 5 pages, a typed 9 becomes index 4.
    if (index < 0)
        index = 0;
    if (index > count - 1)
        index = count - 1;
    log.step(2);
    // PageNumberTag still holds the index shown before. Going from 1 to 3 pushes upward, back from
    // 3 to 1 downward; a redraw of the same page gives 0 and does not slide.
    const int direction = index == PageNumberTag ? 0 : (index < PageNumberTag ? -1 : 1);
    Image32->setPage(index >= 0 ? Pages->page(index) : QImage(), direction);
    log.step(3);
    PageNumberTag = index;
    {
        const QSignalBlocker block(PageNumberEdit);
        PageNumberEdit->setText(QString::number(index + 1));
    }
    PageNumberEdit->setEnabled(index >= 0);
    BackPageButton->setEnabled(index > 0);
    NextPageButton->setEnabled(index < count - 1);
    log.step(4);
}

void TFormPrint::BackPageButtonClick()
{
    // Starts from the text in the field, so a number typed but not yet confirmed counts. Below the
    // first page PageNumberEditChange() puts it back to 1.
    PageNumberEdit->setText(QString::number(typedPageNumber() - 1));
    PageNumberEditChange();
}

void TFormPrint::NextPageButtonClick()
{
    PageNumberEdit->setText(QString::number(typedPageNumber() + 1));
    PageNumberEditChange();
}

void TFormPrint::PrinterSettingsButtonClick()
{
    if (!m_printer || PrintersBox->currentRow() < 0)
        return;
    QString error;
    // A refusal with an error text is reported; one without is taken as a cancel and passes
    // silently.
    const bool accepted = m_printers->showProperties(this, m_printer.get(), &error);
    if (!accepted && !error.isEmpty()) {
        ShowFormMessage(Texts::CannotApplyProperties() + QLatin1Char('\n') + error, QMessageBox::Information,
                        QMessageBox::Ok);
        return;
    }
    // The properties may have changed the margins, so they are read again, which also puts the
    // margin fields back to their minimum.
    if (accepted)
        PrintersBoxChange();
}

// Plans the layout without drawing it, so that one that does not fit is refused while the dialog
// is still open. Without a format it refuses without a message.
bool TFormPrint::checkLayout(int mode)
{
    LayoutInput in = layoutInput();
    if (!in.format)
        return false;
    const LayoutPlan plan = PlanLayout(mode, in, m_printer.get());
    if (plan.valid)
        return true;
    ShowFormMessage(LayoutRefusal(plan, in), QMessageBox::Information, QMessageBox::Ok);
    return false;
}

// Asks before files are replaced. True means go on, either because none of the names is taken or
// because the user agreed; m_replaceExisting tells the two apart.
bool TFormPrint::confirmReplace()
{
    // Cleared first, so that a yes to an earlier save does not carry over to this one.
    m_replaceExisting = false;
    const LayoutInput in = layoutInput();
    const LayoutPlan plan = PlanLayout(ModeSave, in, nullptr);
    QStringList existing;
    // The plan gives the number of pages and so the names to look for: three PNG pages of a.png
    // mean a.png, a_2.png and a_3.png. With a plan that is not valid just the first name is
    // checked.
    for (const QString &name : PageFileNames(in.filterIndex, in.fileName, plan.valid ? plan.pageCount() : 1)) {
        if (QFileInfo::exists(name))
            existing << QDir::toNativeSeparators(name);
    }
    // The flag stays false here, so a file that turns up at one of the names after this check is
    // not covered by any consent.
    if (existing.isEmpty())
        return true;
    constexpr int MaxListed = 10;
    // Keeps the box from outgrowing the screen: of 13 files the first 10 are listed, followed by a
    // line with (+3).
    if (existing.size() > MaxListed) {
        const int more = existing.size() - MaxListed;
        existing = existing.mid(0, MaxListed);
        existing << QStringLiteral("… (+%1)").arg(more);
    }
    // The whole list goes in through a single arg(), so a %1 within a file name is not taken for a
    // place to fill.
    if (ShowFormMessage(Texts::ReplaceFilesQuestion().arg(existing.join(QLatin1Char('\n'))), QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return false;
    // layoutInput() passes this on when the run takes its own snapshot.
    m_replaceExisting = true;
    return true;
}

void TFormPrint::PrintButtonClick()
{
    if (!m_printer || PrintersBox->currentRow() < 0) {
        // The reason is given only when the list is empty; a printer that merely is not selected
        // or did not open ends here without a message.
        if (PrintersBox->count() == 0)
            ShowFormMessage(Texts::NoPrinters(), QMessageBox::Information, QMessageBox::Ok);
        return;
    }
    // The printer may still hold the photo's orientation; the layout uses the box's.
    m_printer->setOrientation(OrientationBox->currentIndex() == 0 ? 0 : 1);
    // The check comes first, since runPages() hides the dialog. After a refusal or a failed run
    // the dialog stays open, and the settings are not written.
    if (!checkLayout(ModePrint) || !runPages(ModePrint, QStyle::SP_ComputerIcon, windowTitle(), windowTitle()))
        return;
    WritePrintSettings();
    close();
}

// Draws all pages for printing or saving with the progress form in place of the dialog. False only
// for a failed run, after the dialog is back and the error was shown; otherwise the dialog stays
// hidden and the caller closes it.
bool TFormPrint::runPages(int mode, QStyle::StandardPixmap picture, const QString &caption, const QString &text)
{
    hide();
    // Set before events are processed below, so that neither a timer nor an activation can start a
    // reload or a preview within the run. It is cleared before the error box, which needs the
    // dialog to work normally again.
    m_running = true;
    TimerStart->stop();
    UpdatePreviewTimer->stop();
    ProgressForm->SetImage(style()->standardIcon(picture).pixmap(48, 48));
    ProgressForm->SetCaption(caption);
    ProgressForm->SetText(text);
    ProgressForm->show();
    // Gives the progress form the chance to appear before the drawing takes over.
    QCoreApplication::processEvents();
    const LayoutOutcome out = DrawPages(mode);
    ProgressForm->hide();
    m_running = false;
    if (out.status == LayoutOutcome::Failed) {
        show();
        ShowFormMessage(out.error, QMessageBox::Warning, QMessageBox::Ok);
        return false;
    }
    return true;
}

// Keeps the default extension in step with the file type. A filter number without an extension
// leaves the last one in place.
void TFormPrint::SaveDialogTypeChange()
{
    const QString ext = SaveFilterExtension(SaveDialog.filterIndex);
    if (!ext.isEmpty())
        SaveDialog.defaultExt = ext;
}

// Saves the layout as files, from the menu entry to the closing of the dialog. The steps that can
// end it come in order: the save dialog, the layout check, the question about existing files, and
// the run itself.
void TFormPrint::SavePDFItemClick(int tag, int quality)
{
    // The tags count from 0 and the filters from 1: tag 3, a JPEG entry, gives filter 4.
    SaveDialog.filterIndex = tag + 1;
    SaveDialogTypeChange();
    // Reaches the layout as jpegQuality. It comes from the menu entry, so it stays the same when
    // another type is picked in the save dialog.
    SaveDialogTag = quality;
    SaveDialog.fileName = Texts::Print();
    SaveDialog.folder = saveFolder();
    if (!Seams::saveFile(this, SaveDialog))
        return;
    // Remembered as soon as a file is chosen, so the folder is kept even if the save is refused or
    // fails later.
    if (const auto settings = OpenSettingsKey())
        settings->setValue(QStringLiteral("PrintDlg_SaveFolder"), QFileInfo(SaveDialog.fileName).absolutePath());
    // Repeated because the type may have been changed in the save dialog.
    SaveDialogTypeChange();
    if (!checkLayout(ModeSave) || !confirmReplace()
        || !runPages(ModeSave, QStyle::SP_DialogSaveButton, Texts::Saving(), Texts::Preparing()))
        return;
    WritePrintSettings();
    // A run stopped by the user does not count as failed, so the settings are written and the
    // dialog closes, but the closing form about the saved file is left out.
    if (!ProgressForm->Stopped) {
        TFormFinalSave finalSave;
        finalSave.FileName = SaveDialog.fileName;
        Seams::execDialog(&finalSave);
    }
    close();
}

QString TFormPrint::saveFolder() const
{
    // The folder of the last save, else the user's pictures; never the program's own folder.
    if (const auto settings = OpenSettingsKey()) {
        const QString last = settings->value(QStringLiteral("PrintDlg_SaveFolder")).toString();
        // A folder that has been deleted or is out of reach since the last save is passed over.
        if (!last.isEmpty() && QFileInfo(last).isDir())
            return last;
    }
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

void TFormPrint::ButtonFormatsEditorClick()
{
    LogSteps log(QStringLiteral("ButtonFormatsEditorClick"), QStringLiteral("end"));
    TFormFormatsEditor editor(this);
    editor.LoadFromPageFormats(FormatsBox->currentRow(), kFormatGroup, formatsFileToRead(), UserFormatsFile());
    // After anything but OK the list is left alone.
    if (Seams::execDialog(&editor) == TFormFormatsEditor::mrOk) {
        const int selected = editor.selectedIndex();
        LoadFormats();
        // LoadFormats() has just chosen its own row, so the editor's choice is set afterwards.
        FormatsBox->setCurrentRow(selected);
        // Called directly because the format may have been edited while its row stayed the same,
        // in which case the list reports no change.
        FormatsBoxChange();
        FormatsBox->update();
    }
}

void TFormPrint::CancelButtonClick()
{
    close();
}

// Answers a new start request by bringing the dialog to the front and loading the photo again.
// Clearing the flag first lets a photo that still cannot be read be reported once more.
void TFormPrint::AppMessage()
{
    m_loadFailureShown = false;
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // Activating the window may have started this timer already; starting it over folds both into
    // one load.
    TimerStart->stop();
    TimerStart->start();
}

void TFormPrint::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Each activation reloads the photo after a second. Not during a run, where a reload would
    // change the controls being used.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_running) {
        TimerStart->stop();
        TimerStart->start();
    }
}

void TFormPrint::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ImagePanelResize();
}

bool TFormPrint::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImagePanel && event->type() == QEvent::Resize)
        ImagePanelResize();
    return QDialog::eventFilter(watched, event);
}

void TFormPrint::ImagePanelResize()
{
    // Both widgets are children of ImagePanel, so their coordinates can be mixed. In an area 500
    // wide starting at 0, a panel of 120 goes to 190.
    const QRect area = Image32->geometry();
    ProgressPanel->move(area.left() + (area.width() - ProgressPanel->width()) / 2,
                        area.top() + (area.height() - ProgressPanel->height()) / 2);
}

// Restores the state and, for a normal window, its size. With nothing stored the window stays as
// it is. As part of each load it also runs after the window was merely activated.
void TFormPrint::ReadWindowSettings()
{
    const auto s = OpenSettingsKey();
    if (!s)
        return;
    if (!s->contains(QStringLiteral("PrintDlg_WS")))
        return;
    const int state = s->value(QStringLiteral("PrintDlg_WS")).toInt();
    // The numbers are those of WriteWindowSettings(): 2 is maximized, 1 minimized, and anything
    // else is treated as normal.
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    } else if (state == 1) {
        setWindowState(Qt::WindowMinimized);
    } else {
        setWindowState(Qt::WindowNoState);
        bool okW = false, okH = false;
        const int w = s->value(QStringLiteral("PrintDlg_W")).toInt(&okW);
        const int h = s->value(QStringLiteral("PrintDlg_H")).toInt(&okH);
        // A size that is missing, no number, or not above zero is logged and dropped, so the
        // present size stays.
        if (!okW || !okH || w <= 0 || h <= 0) {
            WriteLog(QStringLiteral("ReadWindowSettings - size dropped: ") + s->value(QStringLiteral("PrintDlg_W")).toString()
                     + QStringLiteral(" x ") + s->value(QStringLiteral("PrintDlg_H")).toString());
            return;
        }
        // The stored size is only a wish: the window never gets larger than the screen it is on
        // (a window of any stored size would need a backing store of that size).
        const QRect area = availableArea();
        // Only the size of the result is used, so the rectangle can start at an empty point; the
        // position is dealt with below.
        const QSize fitted = usableWindowGeometry(QRect(QPoint(), QSize(w, h)), {area}, minimumSize()).size();
        if (fitted != QSize(w, h))
            WriteLog(QStringLiteral("ReadWindowSettings - size %1 x %2 limited to %3 x %4")
                         .arg(w).arg(h).arg(fitted.width()).arg(fitted.height()));
        resize(fitted);
        // Kept on the screen as well, with its frame.
        const QRect frame = frameGeometry();
        // The frame's present size is also passed as the minimum, so this step is about the
        // position. Comparing and moving by the frame's corner is right because move() on a window
        // counts the frame in.
        const QRect kept = usableWindowGeometry(frame, {area}, frame.size());
        if (kept.topLeft() != frame.topLeft())
            move(kept.topLeft());
    }
}

QRect TFormPrint::availableArea() const
{
    const QScreen *screen = this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

void TFormPrint::WriteWindowSettings()
{
    const auto s = OpenSettingsKey();
    if (!s)
        return;
    const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    // Width and height are stored in each state but read back only for a normal window.
    s->setValue(QStringLiteral("PrintDlg_WS"), state);
    s->setValue(QStringLiteral("PrintDlg_W"), width());
    s->setValue(QStringLiteral("PrintDlg_H"), height());
}

// Puts the stored choices into the controls, each one only if it is present and in range, so a
// damaged entry leaves its control as it was. It has to run after the lists are filled and the
// printer's margins are set.
void TFormPrint::ReadPrintSettings()
{
    const auto s = OpenSettingsKey();
    if (!s)
        return;
    // Writes to out only when the key exists and holds a whole number; the result tells this, so a
    // stored 0 differs from a missing entry.
    auto readInt = [&s](const char *key, int *out) {
        const QString k = QString::fromLatin1(key);
        if (!s->contains(k))
            return false;
        bool ok = false;
        const int v = s->value(k).toInt(&ok);
        if (ok)
            *out = v;
        return ok;
    };
    int v = 0;
    // -1, no selection, is let through here and turned into the first entry at the end.
    if (readInt("PrintDlg_Markers", &v) && v >= -1 && v < MarkersBox->count())
        MarkersBox->setCurrentIndex(v);
    const struct
    {
        const char *key;
        TsTolvDecimalSpinEdit *field;
    } fields[] = {{"PrintDlg_FieldTop", FieldTop},
                  {"PrintDlg_FieldRight", FieldRight},
                  {"PrintDlg_FieldLeft", FieldLeft},
                  {"PrintDlg_FieldBottom", FieldBottom},
                  {"PrintDlg_FieldOffset", FieldOffset}};
    for (const auto &f : fields)
        if (readInt(f.key, &v))
            f.field->SetValue(v);
    if (readInt("PrintDlg_Dpi", &v) && v >= 0 && v < DpiBox->count())
        DpiBox->setCurrentIndex(v);
    if (readInt("PrintDlg_Orientation", &v) && v >= 0 && v < OrientationBox->count()) {
        // Blocked because PrintersBoxChange() would put the margin fields, set just above, back to
        // the printer's minimum. The printer therefore still holds the old orientation until
        // FormatsBoxChange() or PrintButtonClick() hands on the new one.
        const QSignalBlocker block(OrientationBox);
        OrientationBox->setCurrentIndex(v);
    }
    if (s->contains(QStringLiteral("PrintDlg_Format"))) {
        const QString name = s->value(QStringLiteral("PrintDlg_Format")).toString();
        // Looked up by name, since the row may differ after the formats were edited. The first
        // match regardless of case wins; without one the choice made by LoadFormats() stays.
        for (int i = 0; i < FormatsBox->count(); ++i)
            if (FormatsBox->item(i)->text().compare(name, Qt::CaseInsensitive) == 0) {
                FormatsBox->setCurrentRow(i);
                break;
            }
    }
    if (MarkersBox->currentIndex() < 0 && MarkersBox->count() > 0)
        MarkersBox->setCurrentIndex(0);
}

// Stores the choices under the keys ReadPrintSettings() reads. The number of copies is not among
// them, so it starts at 1 in a new dialog.
void TFormPrint::WritePrintSettings()
{
    const auto s = OpenSettingsKey();
    if (!s)
        return;
    s->setValue(QStringLiteral("PrintDlg_Markers"), MarkersBox->currentIndex());
    // Rounded because the reading side takes whole numbers only: a margin of 6.35 is stored as 6.
    s->setValue(QStringLiteral("PrintDlg_FieldTop"), nearestInt(FieldTop->Value()));
    s->setValue(QStringLiteral("PrintDlg_FieldRight"), nearestInt(FieldRight->Value()));
    s->setValue(QStringLiteral("PrintDlg_FieldLeft"), nearestInt(FieldLeft->Value()));
    s->setValue(QStringLiteral("PrintDlg_FieldBottom"), nearestInt(FieldBottom->Value()));
    s->setValue(QStringLiteral("PrintDlg_FieldOffset"), nearestInt(FieldOffset->Value()));
    // Without a selected format an empty name is stored, rather than leaving the previous one in
    // place.
    s->setValue(QStringLiteral("PrintDlg_Format"), FormatsBox->currentItem() ? FormatsBox->currentItem()->text() : QString());
    s->setValue(QStringLiteral("PrintDlg_Dpi"), DpiBox->currentIndex());
    s->setValue(QStringLiteral("PrintDlg_Orientation"), OrientationBox->currentIndex());
}
