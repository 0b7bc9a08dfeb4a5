#pragma once
// The print dialog and main window of the print program: printer, paper and copy settings beside
// a page-by-page preview, with print, save-as and cancel.

#include "pagelayout.h"
#include "pageformats.h"
#include "seams.h"

#include <QDialog>
#include <QImage>
#include <QStyle>
#include <memory>

class PreviewView;
class PrinterProvider;
class PrintTarget;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TProgressForm;
class TsTolvDecimalSpinEdit;

class TFormPrint : public QDialog
{
    Q_OBJECT
public:
    // `arguments` as the program received them (the program's name first). The dialog does not
    // own `printers` when one is given.
    explicit TFormPrint(const QStringList &arguments, PrinterProvider *printers = nullptr,
                        QWidget *parent = nullptr);
    ~TFormPrint() override;

    // Both the photo path and the marker are present (not blank).
    bool argumentsComplete() const;

    // Where "Resources" lives (next to the executable unless set).
    static QString ResourcesFolder();
    static void SetResourcesFolder(const QString &folder);
    // The user's own formats file in the application-data folder.
    static QString UserFormatsFile();

    // Photo state.
    QString PathStr;
    QString Param2;
    int OriginalWidth = 0;
    int OriginalHeight = 0;
    int OriginalDPI = 300;
    QImage PrewIMG;
    QImage OrigIMG;

    TPageFormatsManager PageFormatsManager;
    std::shared_ptr<PreviewPages> Pages;
    bool UpdatingComponents = false;
    int PageNumberTag = -1; // index of the page on show
    SaveRequest SaveDialog;
    int SaveDialogTag = 100; // JPEG quality

    // Controls.
    QListWidget *PrintersBox;
    QPushButton *PrinterSettingsButton;
    QListWidget *FormatsBox;
    QPushButton *ButtonFormatsEditor;
    QComboBox *DpiBox;
    QComboBox *OrientationBox;
    TsTolvDecimalSpinEdit *CalendarsEdit;
    QComboBox *MarkersBox;
    TsTolvDecimalSpinEdit *FieldTop;
    TsTolvDecimalSpinEdit *FieldBottom;
    TsTolvDecimalSpinEdit *FieldLeft;
    TsTolvDecimalSpinEdit *FieldRight;
    TsTolvDecimalSpinEdit *FieldOffset;
    QWidget *ImagePanel;
    PreviewView *Image32;
    QToolButton *BackPageButton;
    QToolButton *NextPageButton;
    QLineEdit *PageNumberEdit;
    QLabel *PageNumberLabel;
    QLabel *WarningPanel;
    QFrame *ProgressPanel;
    QPushButton *PrintButton;
    QPushButton *CancelButton;
    QPushButton *SaveAsButton;
    QMenu *SaveAsPopupMenu;
    QTimer *UpdatePreviewTimer;
    QTimer *TimerStart;
    TProgressForm *ProgressForm;

    PrintTarget *currentPrinter() const { return m_printer.get(); }
    TPageFormat *selectedFormat() const;
    int previewRuns() const { return m_previewRuns; }

    // Routines.
    void LoadFormats();
    void UpdateOriginalSizes();
    void PageNumberEditChange();
    void ReadWindowSettings();
    void WriteWindowSettings();
    void ReadPrintSettings();
    void WritePrintSettings();
    LayoutOutcome DrawPages(int mode);
    LayoutInput layoutInput() const;

    // Handlers.
    void FormatsBoxChange();
    void FieldLeftChange();
    void PrintersBoxChange();
    void UpdatePreviewTimerTimer();
    void BackPageButtonClick();
    void NextPageButtonClick();
    void PrinterSettingsButtonClick();
    void PrintButtonClick();
    void SavePDFItemClick(int tag, int quality);
    void SaveDialogTypeChange();
    void ButtonFormatsEditorClick();
    void CancelButtonClick();
    void TimerStartTimer();
    // A start request handed over by a second copy of the program.
    void AppMessage();

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void ImagePanelResize();
    // False (after telling the user) when a print or save has nothing to lay out.
    bool checkLayout(int mode);
    // Asks once whether the files a save would replace may be replaced; false when not.
    bool confirmReplace();
    // A print or save run behind the progress window; false (after telling the user) when it
    // failed, which shows the dialog again.
    bool runPages(int mode, QStyle::StandardPixmap picture, const QString &caption, const QString &text);
    int typedPageNumber() const;
    // Where the save dialog opens.
    QString saveFolder() const;
    // The available area of the screen the dialog is on.
    QRect availableArea() const;

    std::unique_ptr<PrinterProvider> m_ownedPrinters;
    PrinterProvider *m_printers;
    std::unique_ptr<PrintTarget> m_printer;
    TFormats m_formats; // the entries of FormatsBox
    int m_previewRuns = 0;
    bool m_running = false; // a print or save run is in progress
    bool m_replaceExisting = false; // the user agreed to replace the save's existing files
    bool m_loadFailureShown = false; // the user was told the photo cannot be read
};
