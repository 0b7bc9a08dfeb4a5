// The main menu: every action's connection, the exclusive colorize-quality choice and the
// help-articles submenu read from the links file.
#include "shell/mainwindow.h"

#include "app/appconfig.h"
#include "app/logcolors.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "shell/tutorialpanel.h"
#include "gui/centerbtnstyle.h"
#include "gui/helplink.h"
#include "notices/noticescheduler.h"
#include "notices/startupwidget.h"
#include "shell/linksfile.h"
#include "shell/preferenceswidget.h"

#include "panels/labelwidget.h"

#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QUrl>

namespace {
// Starts with "?" and is joined to the article address as plain text, so it suits addresses in the
// links file that carry no query of their own.
const char *const kArticleQuery = "?utm_source=help&utm_medium=articles";
// Relative, so it resolves against the working directory of the process. The closing slash matters
// because the icon name is appended directly.
const char *const kArticleIcons = "tutorials/icons/";

// The icon names come from a text file: a plain file name inside the icon folder, nothing else.
bool isPlainFileName(const QString &name)
{
    // "photo.png" passes, while "sub/photo.png" and "../photo.png" fail. The ".." test matches
    // anywhere in the name, so "a..b.png" is refused too. An empty name would pass; the caller
    // rules it out first.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QLatin1String(".."));
}
} // namespace

// Meant to run once per window, after the ui is set up: a second run would connect every action
// again, and each click would then act twice. Most lambdas read their widgets when clicked, but
// startupWidget is read during the call, so it must already be set for its tutorial button to be
// updated.
void MainWindow::initMainMenu()
{
    ui->menubar->setStyle(CenterBtnStyle::instance());
    ui->actionExit->setShortcut(QKeySequence(Qt::ALT + Qt::Key_F4));

    Engine *engine = Engine::instance();
    // close() sends a close event, so leaving through the menu takes the same path as the window's
    // own close button.
    connect(ui->actionExit, &QAction::triggered, this, &QWidget::close);
    connect(ui->menuEdit, &QMenu::aboutToShow, this, &MainWindow::checkPasteAction);
    connect(ui->actionPaste, &QAction::triggered, this, [engine] { engine->openImageFromClipboard(); });
    connect(ui->actionCopy, &QAction::triggered, this, [this] { copyAction(); });
    connect(ui->actionOpen, &QAction::triggered, this, [this] { openImageAction(QString()); });
    // Save and "Resize and save" share one method and differ only in the second argument. The
    // export entries further down pass a suffix and keep that argument false.
    connect(ui->actionSave, &QAction::triggered, this, [this] { saveImageAction(QString(), false); });
    connect(ui->actionResize_and_save, &QAction::triggered, this,
            [this] { saveImageAction(QString(), true); });
    const std::pair<QAction *, const char *> exports[] = {
        {ui->actionJPEG, "jpg"}, {ui->actionPNG, "png"}, {ui->actionBMP_2, "bmp"}, {ui->actionTIFF, "tiff"}};
    for (const auto &format : exports) {
        // The lambda captures its own copy of the suffix. The table is local and the loop
        // reference lasts one pass, so a capture by reference would dangle by the time of the
        // click.
        const QString suffix = QString::fromLatin1(format.second);
        connect(format.first, &QAction::triggered, this, [this, suffix] { saveImageAction(suffix, false); });
    }

    updateLanguageActions();
    const std::pair<QAction *, const char *> languages[] = {
        {ui->actionEnglish, "en"}, {ui->actionFrancais, "fr"}, {ui->actionItalian, "it"},
        {ui->actionDeutsch, "de"}, {ui->actionPolish, "pl"},   {ui->actionSpanish, "es"}};
    for (const auto &language : languages) {
        const QString code = QString::fromLatin1(language.second);
        connect(language.first, &QAction::triggered, this, [this, code] { languageActionTriggered(code); });
    }

    // The pointer is tested at the click, not here, so the preferences widget may be created after
    // the menu.
    connect(ui->actionPreferencese, &QAction::triggered, this, [this] {
        if (preferencesWidget)
            preferencesWidget->show();
    });
    connect(ui->actionPrint, &QAction::triggered, this, &MainWindow::print);
    connect(ui->actionSet_as_wallpaper, &QAction::triggered, this, &MainWindow::setAsWallpaper);

    // The window is the group's parent and deletes it. In an exclusive group, checking one
    // checkable action unchecks the one checked before.
    colorizeQualityGroup = new QActionGroup(this);
    colorizeQualityGroup->setExclusive(true);
    for (QAction *action : {ui->actionMaximum, ui->actionOptimum, ui->actionNormal, ui->actionLowForSlowSystem}) {
        colorizeQualityGroup->addAction(action);
        connect(action, &QAction::triggered, this, &MainWindow::setRenderFactor);
    }

    // Positive angles turn right and negative ones left.
    connect(ui->action90ToTheRight, &QAction::triggered, this, [this] { rotateImage(90); });
    connect(ui->action90ToTheLeft, &QAction::triggered, this, [this] { rotateImage(-90); });
    connect(ui->action180ToTheRight, &QAction::triggered, this, [this] { rotateImage(180); });

    // One row per tool that needs nothing beyond openTool(). The two Label entries stay out of the
    // table because each has a second step after the tool is open.
    const std::pair<QAction *, int> tools[] = {
        {ui->actionCrop_and_rotate, ToolMode::Crop},
        {ui->actionForeground_extraction, ToolMode::FgExtract},
        {ui->actionDenoise, ToolMode::Denoise},
        {ui->actionDistortion_correction, ToolMode::Geometry},
        {ui->actionVignetting, ToolMode::Vignetting},
        {ui->actionTone_mapping, ToolMode::Tone},
        {ui->action3D_LUT, ToolMode::Lut},
        {ui->actionInsert_Picture, ToolMode::Clipart},
        {ui->actionSunrays, ToolMode::Sunrays},
        {ui->actionEffects, ToolMode::Effects},
        {ui->actionFilm_grain, ToolMode::Grain},
        {ui->actionCurves, ToolMode::Curve},
        {ui->actionHealing_brush, ToolMode::HealingBrush},
        {ui->actionStamp_removing_objects, ToolMode::SpotRemoval},
        {ui->actionPatch, ToolMode::Patch},
        {ui->actionAdjustment_brush, ToolMode::AdjustmentBrush},
        {ui->actionColoring, ToolMode::Coloring},
        {ui->actionLinear_gradient, ToolMode::GraduatedFilter},
        {ui->actionRadial_gradient, ToolMode::RadialFilter},
        {ui->actionGlamour, ToolMode::Glamour},
        {ui->actionFace_plastic, ToolMode::FacePlastic},
        {ui->actionRed_eyes_correction, ToolMode::RedEyes},
    };
    for (const auto &tool : tools) {
        // Copied out of the row so that the lambda holds the value itself and not a reference into
        // the local table.
        const int mode = tool.second;
        connect(tool.first, &QAction::triggered, this, [this, mode] { openTool(mode); });
    }
    // The tool is opened first, so the text is added with Label already the requested mode. The
    // sticker entry follows the same order.
    connect(ui->actionAdd_text, &QAction::triggered, this, [this] {
        openTool(ToolMode::Label);
        labelWidget->addText();
    });
    connect(ui->actionAdd_sticker, &QAction::triggered, this, [this] {
        openTool(ToolMode::Label);
        labelWidget->addStickerButton();
    });

    connect(ui->actionFit_in_view, &QAction::triggered, this, [engine] { engine->fitInView(0.99f); });
    connect(ui->action100, &QAction::triggered, engine, &Engine::view100);
    connect(ui->actionZoom_in, &QAction::triggered, engine, &Engine::zoomIn);
    connect(ui->actionZoom_out, &QAction::triggered, engine, &Engine::zoomOut);
    connect(ui->actionUndo, &QAction::triggered, engine, &Engine::undo);
    connect(ui->actionRedo, &QAction::triggered, engine, &Engine::redo);
    connect(ui->actionReturn_to_original, &QAction::triggered, this, &MainWindow::reset);

    // setChecked() emits toggled but not triggered, so showing the stored setting here doesn't run
    // the handler below and saves nothing.
    ui->actionUse_GPU->setChecked(AppConfig::instance().useGpu);
    connect(ui->actionUse_GPU, &QAction::triggered, this, [this](bool checked) {
        // The new state goes into the preferences widget before the save, which is a static call
        // that receives no value itself.
        preferencesWidget->setGpuChecked(checked);
        PreferencesWidget::savePreferences();
    });

    NoticeScheduler *notices = NoticeScheduler::instance();
    // The scheduler is the context object: Qt drops the connection if it is destroyed, so the
    // lambda can't run on a dead pointer.
    connect(ui->actionAboute, &QAction::triggered, notices, [this, notices] { notices->showAbout(this); });
    connect(ui->actionCheck_update, &QAction::triggered, notices, [this, notices] { notices->checkUpdates(this); });
    // Each name is a key used twice, by openWebPage() at the click and by webPageAddress() right
    // here, so both must know it.
    const std::pair<QAction *, const char *> pages[] = {
        {ui->actionOnline_tutorial, "tutorial"}, {ui->actionSamples, "samples"},
        {ui->actionWebsite, "website"},          {ui->actionYouTube_tutorials, "youtube"},
        {ui->actionSupport, "support"},          {ui->actionSuggest_a_new_feature, "feature"}};
    for (const auto &page : pages) {
        const QString name = QString::fromLatin1(page.second);
        connect(page.first, &QAction::triggered, this, [this, name] { openWebPage(name); });
        // A build without real sites carries placeholder addresses: their entries would open
        // nothing, so they are not offered.
        const QUrl address(webPageAddress(name), QUrl::TolerantMode);
        // Entries are only ever hidden here, never shown again. The loop has to finish before the
        // start screen copies the tutorial entry's visibility.
        if (address.isEmpty() || isPlaceholderAddress(address))
            page.first->setVisible(false);
    }
    // The start screen's tutorial button opens the same page as the menu entry.
    if (startupWidget)
        startupWidget->setTutorialButtonShown(ui->actionOnline_tutorial->isVisible());
    // The path of the open document is stored before the tutorial starts. Without a document or a
    // tutorial panel, returnPath keeps its former value and the tutorial starts all the same.
    connect(ui->actionBeginTutorial, &QAction::triggered, this, [this] {
        if (Document *doc = Engine::instance()->currentDocument(); doc && tutorialPanel)
            tutorialPanel->returnPath = doc->path;
        startTutorial(QStringLiteral("Late_Tutorial"));
    });

    // The menus get their size whether or not the help-articles list could be read.
    fillLearningArticles();
    QFont font = ui->menubar->font();
    font.setPixelSize(12);
    ui->menubar->setFont(font);
    // Menus are windows of their own, and Qt doesn't hand a parent's font down to windows, so
    // setting the bar's font alone would not reach them. Each child keeps its family and weight;
    // only the size changes. Widgets added to the bar later are not covered.
    for (QWidget *child : ui->menubar->findChildren<QWidget *>()) {
        QFont own = child->font();
        own.setPixelSize(12);
        child->setFont(own);
    }
}

// If uiLanguage() returns "de", tutorials/links_de.txt is used when it exists, otherwise
// tutorials/links.txt. The fallback is returned unchecked, so the caller must cope with a file
// that won't open.
QString MainWindow::linksFilePath()
{
    const QString localized = QStringLiteral("tutorials/links_") + uiLanguage() + QStringLiteral(".txt");
    return QFileInfo::exists(localized) ? localized : QStringLiteral("tutorials/links.txt");
}

// Appends to the submenu without clearing it, so a second call would list the articles twice.
// False means only that the file couldn't be opened; malformed entries and refused icons still end
// in true.
bool MainWindow::fillLearningArticles()
{
    const QString path = linksFilePath();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << LogColor::Warning << "cant open" << path;
        return false;
    }
    QMenu *menu = ui->menuLearning_Articles;
    // Entries are added in the order the parser returns them, which becomes the order in the menu.
    for (const LinkEntry &entry : parseLinksFile(QString::fromUtf8(file.readAll()))) {
        if (entry.kind == LinkEntry::Separator) {
            menu->addSeparator();
            continue;
        }
        // A malformed entry costs only itself: it is logged and the loop goes on with the next.
        if (entry.kind == LinkEntry::WrongFormat) {
            qDebug().noquote() << LogColor::Warning << "wrong format" << entry.piece;
            continue;
        }
        QAction *action = menu->addAction(entry.title);
        if (!entry.icon.isEmpty()) {
            // A refused icon name doesn't drop the article, which stays in the menu without a
            // picture and still opens.
            if (isPlainFileName(entry.icon))
                action->setIcon(QIcon(QLatin1String(kArticleIcons) + entry.icon));
            else
                qDebug().noquote() << LogColor::Warning << "icon name refused:" << entry.icon;
        }
        // Built once per entry and captured by value, since the entry is gone when the user
        // clicks.
        const QString address = entry.address + QLatin1String(kArticleQuery);
        connect(action, &QAction::triggered, this, [address] { openHelpLink(address); });
    }
    return true;
}
