// The main window's stored state and the choice of preview renderer: geometry, the folder strip,
// the colorize quality, the interface language and the one question about the GPU preview.
#include "shell/mainwindow.h"
#include "shell/tutorialpanel.h"

#include "app/appconfig.h"
#include "app/logcolors.h"
#include "app/renderfactor.h"
#include "app/windowgeometry.h"
#include "engine/engine.h"
#include "gpu/glwidget.h"
#include "gui/popupwidget.h"
#include "gui/yesnodialog.h"
#include "gpu/cpuview.h"
#include "panels/effectswidget.h"
#include "panels/lutwidget.h"
#include "render/cpurenderer.h"
#include "shell/preferenceswidget.h"

#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStackedLayout>

namespace {

// Writes the window's choices to QSettings and brings them back at a later start, the geometry in
// a group of its own and the rest as plain keys. For the colorize quality the checked menu action
// is the source: restoring checks an action first, and setRenderFactor then derives the factor
// from it. A change of renderer recomputes the open photo and swaps the views, and on the GPU side
// ends with the question whether the picture looks right.
const char *const WindowGroup = "MainWindow";

// Ties a menu action to the number kept in the settings and to the factor used for rendering. The
// action is a pointer to a member, resolved through ui->*, so the table needs no window to exist.
// Changing a value would give settings already stored another meaning.
struct Quality {
    QAction *Ui::MainWindow::*action;
    int value;
    int factor;
};

const Quality qualities[] = {
    {&Ui::MainWindow::actionMaximum, 1, 37},
    {&Ui::MainWindow::actionOptimum, 2, 33},
    {&Ui::MainWindow::actionNormal, 3, 29},
    {&Ui::MainWindow::actionLowForSlowSystem, 4, 23},
};

} // namespace

void MainWindow::restoreWindowGeometry()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(WindowGroup));
    if (settings.contains(QStringLiteral("geometry"))) {
        // A stored geometry is only a wish: a window larger than the screens would need a
        // backing store of that size, and one off the screens could not be reached.
        const QVariant value = settings.value(QStringLiteral("geometry"));
        const QRect stored = value.toRect();
        const QRect usable = usableWindowGeometry(stored, minimumSize());
        if (usable.isNull()) {
            qDebug().noquote() << LogColor::Warning << "stored window geometry dropped:" << value;
            // The size of a first start instead.
            const QScreen *screen = QGuiApplication::primaryScreen();
            resize(firstStartSize(screen ? screen->availableGeometry() : QRect()));
        } else {
            if (usable != stored)
                qDebug().noquote() << LogColor::Warning << "stored window geometry" << stored << "limited to" << usable;
            setGeometry(usable);
        }
    }
    // Only a stored false keeps the geometry just set. With true or no key the window starts
    // maximized, and the resize below gives the size it returns to when it is restored.
    if (settings.contains(QStringLiteral("maximized")) && !settings.value(QStringLiteral("maximized")).toBool())
        return;

    // First start, or closed maximized: a normal size that fits a small screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    resize(firstStartSize(screen ? screen->geometry() : QRect()));
    setWindowState(Qt::WindowMaximized);
}

QSize MainWindow::firstStartSize(const QRect &screen)
{
    int width = 1280;
    int height = 720;
    // QRect::right() is left + width - 1, so a 1280 by 720 screen measures 1279 and 719 here and
    // gives a window of 1270 by 638. On 1920 by 1080 both tests fail and 1280 by 720 stays. Width
    // and height are limited independently.
    if (screen.right() - screen.left() <= 1288)
        width = screen.right() - screen.left() - 9;
    if (screen.bottom() - screen.top() <= 800)
        height = screen.bottom() - screen.top() - 81;
    return QSize(width, height);
}

void MainWindow::saveWindowGeometry()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(WindowGroup));
    settings.setValue(QStringLiteral("maximized"), isMaximized());
    // normalGeometry() is the unmaximized rectangle even while the window is maximized, so the
    // screen-filling size is not stored as the normal one.
    settings.setValue(QStringLiteral("geometry"), normalGeometry());
}

void MainWindow::setPreviewVisible(bool visible)
{
    ui->previewWidget->setVisible(visible);
    QSettings().setValue(QStringLiteral("previewWidgetVisible"), visible);
    // The popups move after the strip has changed, since their corner depends on it. One that does
    // not exist is passed over: qobject_cast returns null for null.
    for (QWidget *hint : {static_cast<QWidget *>(navigatePopup), static_cast<QWidget *>(miniViewPopup), static_cast<QWidget *>(resizePopup),
                          static_cast<QWidget *>(storePopup)})
        if (auto *popup = qobject_cast<PopupWidget *>(hint))
            popup->moveToPreviewCorner();
}

void MainWindow::fileButtonPressed(bool checked)
{
    setPreviewVisible(checked);
    // The strip changes the view's height: the sliders over the view follow.
    effectsWidget->updateStrengthSlider();
    lutWidget->updateOpacitySlider();
}

void MainWindow::setRenderFactor()
{
    // With actionOptimum checked this stores 2 and sets renderFactor to 33. With no action
    // checked, both the stored value and the factor stay untouched.
    for (const Quality &quality : qualities) {
        if (!(ui->*quality.action)->isChecked())
            continue;
        QSettings().setValue(QStringLiteral("ColorizeQuality"), quality.value);
        renderFactor = quality.factor;
    }
}

void MainWindow::restoreRenderFactor()
{
    // Without a stored choice the value is 2, which is actionOptimum.
    const int value = QSettings().value(QStringLiteral("ColorizeQuality"), 2).toInt();
    // An unknown value leaves every action unchecked, so the factor stays as it is.
    const bool exclusive = colorizeQualityGroup && colorizeQualityGroup->isExclusive();
    // The group's rule of one checked action is lifted during the loop, so each action takes just
    // the state worked out for it; the former setting is put back afterwards.
    if (colorizeQualityGroup)
        colorizeQualityGroup->setExclusive(false);
    for (const Quality &quality : qualities)
        (ui->*quality.action)->setChecked(quality.value == value);
    if (colorizeQualityGroup)
        colorizeQualityGroup->setExclusive(exclusive);
    setRenderFactor();
}

void MainWindow::languageActionTriggered(const QString &code)
{
    // Only stored here: the running interface keeps its language, and the dialog asks for a
    // restart.
    QSettings().setValue(QStringLiteral("lang"), code);
    YesNoDialog dialog(this);
    dialog.setText(tr("Interface language changed. Restart the software to apply changes."));
    dialog.setWindowTitle(windowTitle());
    dialog.setInformationMode();
    dialog.exec();
    updateLanguageActions();
}

void MainWindow::rendererChanged()
{
    Engine *engine = Engine::instance();
    Document *doc = engine->currentDocument();
    if (!doc)
        return;
    if (AppConfig::instance().useGpu && glWidget) {
        viewLayout->setCurrentWidget(glWidget);
        normalViewLayout->setCurrentWidget(glWidgetOrigin);
        // The GPU view is raised and repainted before it is handed its textures. The CPU branch
        // goes the other way round and raises its view once waitForRender() has returned.
        repaint();
        glWidgetOrigin->setSourceImage(doc->images[DocumentImage::Source]);
        glWidget->setRaysTexture(doc->images[DocumentImage::Rays]);
        engine->precompute(true);
        engine->moved(true);
        checkGpuWindow();
        return;
    }
    engine->precompute(true);
    engine->moved(true);
    cpuRenderer->waitForRender();
    viewLayout->setCurrentWidget(cpuView);
    normalViewLayout->setCurrentWidget(cpuRendererOrigin);
    repaint();
}

void MainWindow::checkGpuWindow()
{
    // Returning here stores nothing, so the question is only put off until a later call without
    // the tutorial.
    if (tutorialPanel && tutorialPanel->isVisible())
        return;
    QSettings settings;
    if (settings.contains(QStringLiteral("CheckGpuWindow")))
        return;
    if (!AppConfig::instance().useGpu)
        return;

    YesNoDialog dialog(this);
    dialog.setText(tr("Is the photo displayed correctly?\n"));
    dialog.setWindowTitle(tr("Acceleration of the program"));
    // The close button is taken away so that the user picks one of the two answers.
    dialog.setWindowFlags((dialog.windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    dialog.setShowBoxVisible(false);
    dialog.setYesHighlighted(true);
    dialog.setYesText(tr("Yes, correct"));
    dialog.setNoText(tr("Not correct"));
    dialog.exec();
    // Any answer but 1 counts as a wrong picture. The menu action and the preferences box are both
    // cleared before the preferences are saved, so the two agree.
    if (dialog.answer != 1) {
        ui->actionUse_GPU->setChecked(false);
        preferencesWidget->setGpuChecked(false);
        PreferencesWidget::savePreferences();
    }
    // Stored after either answer. Only the presence of the key is tested above, so the question is
    // not put again.
    settings.setValue(QStringLiteral("CheckGpuWindow"), true);
}
