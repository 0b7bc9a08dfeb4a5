/*
 * Builds the mode bar and turns clicks on its buttons into signals. The tool-group and Colorize
 * slots all go through groupClicked, which asks the main window to close the open mode first and
 * emits the signal only when that succeeds. If the main window refuses, syncCheckedButton restores
 * the check mark from the engine's mode, so the bar does not show a tool that was not opened.
 * Print and Save are passed on without that question, and the batch button starts its command
 * directly.
 */
#include "shell/modepanel.h"
#include "shell/batchcommand.h"

#include "app/globals.h"
#include "engine/engine.h"
#include "presets/toolmode.h"
#include "gui/newsticker.h"
#include "shell/fadedicons.h"
#include "shell/mainwindow.h"

#include "ui_modepanel.h"

namespace {

// The segmented group's style: one picture per button state, for the left end, the middle or the
// right end of the group.
QString groupSheet(const QString &part)
{
    // Order matters: when two rules are equally specific, the later one wins in a style sheet. A
    // checked button that is disabled matches both ":checked" and ":!enabled", so "NoActive" has
    // to come last to be seen.
    static const std::pair<const char *, const char *> rules[] = {
        {"QPushButton", "Normal"},
        {"QPushButton:pressed", "PressedHover"},
        {"QPushButton:!checked:hover:pressed", "PressedHover"},
        {"QPushButton:checked:hover:pressed", "PressedActiveHover"},
        {"QPushButton:hover", "Hover"},
        {"QPushButton:checked:hover", "ActiveHover"},
        {"QPushButton:checked", "Active"},
        {"QPushButton:!enabled", "NoActive"},
    };
    QString sheet;
    for (const auto &rule : rules) {
        const bool disabled = QLatin1String(rule.second) == QLatin1String("NoActive");
        // The selector, the part and the state fill the path: "left" with "Hover" gives
        // leftGroupButtonHover.png. Only the disabled rule gets the grey text.
        sheet += QStringLiteral("%1 {\tborder-image: url(:/styles/dark/resources/styles/dark/%2GroupButton%3.png);"
                                "\tcolor: %4;\tborder-width: 5px;\tmargin: 0px;\tpadding: 0px;\t}\n")
                     .arg(QLatin1String(rule.first), part, QLatin1String(rule.second),
                          disabled ? QStringLiteral("rgb(149, 151, 156)") : QStringLiteral("rgb(240, 242, 245)"));
    }
    return sheet;
}

} // namespace

ModePanel::ModePanel(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::ModePanel)
{
    // Also connects the on_..._clicked slots by object name, so renaming a button in the form or a
    // slot here silently breaks the link.
    ui->setupUi(this);
    connect(ui->printButton, &QPushButton::clicked, this, &ModePanel::printButtonClicked);
    connect(ui->saveButton, &QPushButton::clicked, this, &ModePanel::saveButtonClicked);

    leftGroupSheet = groupSheet(QStringLiteral("left"));
    middleGroupSheet = groupSheet(QStringLiteral("middle"));
    rightGroupSheet = groupSheet(QStringLiteral("right"));
    ui->improvementsButton->setStyleSheet(leftGroupSheet);
    for (QPushButton *button : {ui->compositionButton, ui->retouchButton, ui->effectsButton})
        button->setStyleSheet(middleGroupSheet);
    // Both buttons get the right-end pictures: with the plugin button hidden, the decor button is
    // the visible end of the group.
    ui->decorButton->setStyleSheet(rightGroupSheet);
    ui->pluginButton->setStyleSheet(rightGroupSheet);

    // The badge belongs to the plugin button's parent once attached, which then owns it.
    m_pluginSticker = new NewSticker();
    m_pluginSticker->attachTo(ui->pluginButton, QStringLiteral("pluginButton"));
    m_pluginSticker->xOffset = 7;
    m_pluginSticker->yOffset = -7;
    m_pluginSticker->placeOnTarget();
    m_pluginSticker->hide();
    ui->pluginButton->hide();
    ui->colorizeButton->hide();
    ui->batchProcessingBtn->setTexts(tr("Batch processing"), QString());
    ui->batchProcessingBtn->setIconFile(QStringLiteral(":/svg/resources/icons/svg/batch.svg"));
    fadeDisabledIcons({ui->improvementsButton, ui->compositionButton, ui->retouchButton, ui->effectsButton,
                       ui->decorButton, ui->pluginButton, ui->saveButton, ui->printButton});
}

ModePanel::~ModePanel() { delete ui; }

void ModePanel::onShowNewPlugin()
{
    // Asks whether the button itself is hidden within the bar, so the answer does not depend on
    // the bar being on screen yet.
    if (!ui->pluginButton->isVisibleTo(this))
        return;
    // Placed again on each showing, since the layout may have moved the button since the
    // constructor ran.
    m_pluginSticker->placeOnTarget();
    m_pluginSticker->show();
    m_pluginSticker->raise();
}

void ModePanel::hideNewPlugin() { m_pluginSticker->hide(); }

void ModePanel::setGroupButtonsEnabled(bool enabled)
{
    // The same eight buttons get faded icons in the constructor; keep both lists in step.
    const QList<QPushButton *> buttons = {ui->improvementsButton, ui->compositionButton, ui->retouchButton,
                                          ui->effectsButton,      ui->decorButton,       ui->pluginButton,
                                          ui->saveButton,         ui->printButton};
    for (QPushButton *button : buttons)
        button->setEnabled(enabled);
}

// click() does nothing on a disabled button, so these five have no effect after
// setGroupButtonsEnabled(false).
void ModePanel::clickImprovements() { ui->improvementsButton->click(); }
void ModePanel::clickComposition() { ui->compositionButton->click(); }
void ModePanel::clickRetouch() { ui->retouchButton->click(); }
void ModePanel::clickEffects() { ui->effectsButton->click(); }
void ModePanel::clickDecor() { ui->decorButton->click(); }

void ModePanel::groupClicked(void (ModePanel::*signal)())
{
    // Without a main window there is no mode to close, and the signal is emitted at once.
    auto *window = qobject_cast<MainWindow *>(mainWindowInstance);
    if (!window || window->closeCurrMode(true)) {
        emit(this->*signal)();
        return;
    }
    // The click has already moved the check mark, although the old mode is still open.
    syncCheckedButton();
}

void ModePanel::on_improvementsButton_clicked() { groupClicked(&ModePanel::improvementsButtonClicked); }
void ModePanel::on_compositionButton_clicked() { groupClicked(&ModePanel::compositionButtonClicked); }
void ModePanel::on_retouchButton_clicked() { groupClicked(&ModePanel::retouchButtonClicked); }
void ModePanel::on_effectsButton_clicked() { groupClicked(&ModePanel::effectsButtonClicked); }
void ModePanel::on_decorButton_clicked() { groupClicked(&ModePanel::decorButtonClicked); }
void ModePanel::on_colorizeButton_clicked() { groupClicked(&ModePanel::colorizeButtonClicked); }

void ModePanel::syncCheckedButton()
{
    // Mutes the panel's own signals only, not the buttons'. The earlier state is kept and
    // restored, so a caller's own block survives this call.
    const bool blocked = blockSignals(true);
    QPushButton *button = nullptr;
    // Tools inside a group map to their hub. With any other hub the pointer stays null and the
    // check marks are left as they are.
    switch (ToolMode::traits(Engine::instance()->mode()).hub) {
    case ToolMode::ColorCorrection:
        button = ui->improvementsButton;
        break;
    case ToolMode::Composition:
        button = ui->compositionButton;
        break;
    case ToolMode::EffectsMenu:
        button = ui->effectsButton;
        break;
    case ToolMode::Decor:
        button = ui->decorButton;
        break;
    case ToolMode::Retouch:
        button = ui->retouchButton;
        break;
    default:
        break;
    }
    if (button)
        button->setChecked(true);
    blockSignals(blocked);
}

QRect ModePanel::groupButtonsGeometry() const
{
    // The rectangle runs from the first button to the last one shown. With 60x40 buttons at (10,
    // 5) and (250, 5), the result starts at (10, 5) and measures 300x40.
    QWidget *last = ui->pluginButton->isVisibleTo(const_cast<ModePanel *>(this)) ? ui->pluginButton : ui->decorButton;
    const QPoint origin = ui->improvementsButton->mapTo(const_cast<ModePanel *>(this), QPoint());
    const QPoint end = last->mapTo(const_cast<ModePanel *>(this), QPoint());
    return QRect(origin, ui->improvementsButton->size()).united(QRect(end, last->size()));
}

QRect ModePanel::compositionButtonGeometry() const { return ui->compositionButton->geometry(); }

QRect ModePanel::retouchButtonGeometry() const { return ui->retouchButton->geometry(); }

void ModePanel::on_batchProcessingBtn_clicked()
{
    BatchCommand::run(Engine::instance(), window());
}
