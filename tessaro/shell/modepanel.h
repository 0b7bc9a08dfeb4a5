#pragma once
// The mode bar along the top of the main window: five tool-group buttons that act like radio
// buttons, the batch button, Save and Print; a Plugins and a Colorize button that stay hidden.

#include <QRect>
#include <QWidget>

namespace Ui {
class ModePanel;
}

class NewSticker;

class ModePanel : public QWidget {
    Q_OBJECT
public:
    explicit ModePanel(QWidget *parent = nullptr);
    ~ModePanel() override;

    // The six group buttons (Improvements to Plugins), Save and Print; batch and Colorize stay.
    void setGroupButtonsEnabled(bool enabled);

    // Programmatic clicks on the group buttons: the same path as the user's click.
    void clickImprovements();
    void clickComposition();
    void clickRetouch();
    void clickEffects();
    void clickDecor();
    // Checks the group button of the engine's current mode (none for 19 and 26).
    void syncCheckedButton();

    // Geometry for the guided tour's arrows, in the bar's coordinates.
    QRect groupButtonsGeometry() const;
    QRect compositionButtonGeometry() const;
    QRect retouchButtonGeometry() const;

    Ui::ModePanel *form() const { return ui; }
    // The "new" badge of the plugin button.
    NewSticker *pluginSticker() const { return m_pluginSticker; }

public slots:
    // Shows the plugin button's badge, but only while that button is shown.
    void onShowNewPlugin();
    void hideNewPlugin();

signals:
    void improvementsButtonClicked();
    void compositionButtonClicked();
    void retouchButtonClicked();
    void effectsButtonClicked();
    void decorButtonClicked();
    void printButtonClicked();
    void colorizeButtonClicked();
    void saveButtonClicked();
    void pluginButtonToggled();

private slots:
    void on_improvementsButton_clicked();
    void on_compositionButton_clicked();
    void on_retouchButton_clicked();
    void on_effectsButton_clicked();
    void on_decorButton_clicked();
    void on_pluginButton_clicked() { emit pluginButtonToggled(); }
    void on_colorizeButton_clicked();
    // Starts the engine's batch colorization.
    void on_batchProcessingBtn_clicked();

private:
    // Leaves the open tool; emits the signal when it may, otherwise puts the check mark back.
    void groupClicked(void (ModePanel::*signal)());

    Ui::ModePanel *ui;
    QString leftGroupSheet;
    QString middleGroupSheet;
    QString rightGroupSheet;
    NewSticker *m_pluginSticker = nullptr;
};
