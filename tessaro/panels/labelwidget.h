#pragma once
// The text and sticker panel: adds text and sticker layers, deletes the selected one, and edits
// the selected text through a list of text styles or control by control. The panel writes its
// controls into the edit state's current-label record; the text tool copies that record into the
// selected layer when the engine computes.

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "panels/addtextpresetdialog.h"
#include "presets/labelpreset.h"
#include "presets/preset.h"

class QListWidget;
class QListWidgetItem;
class StickerWidget;
class ToolSet;

namespace Ui {
class LabelWidget;
}

class LabelWidget : public QWidget {
    Q_OBJECT
public:
    explicit LabelWidget(QWidget *parent = nullptr);
    ~LabelWidget() override;

    // The window's canvas tools (not owned): the text tool's new layers end the usage report of
    // the previous one.
    void setTools(ToolSet *tools);
    // Families the "English only" filter adds to the Cyrillic-capable ones.
    static const QStringList &extraFamilies();

    Ui::LabelWidget *form() const { return ui; }
    StickerWidget *popup() const;
    AddTextPresetDialog &presetDialog() { return saveDialog; }
    bool isManualChanged() const { return manualChanged; }
    const QMap<QListWidgetItem *, LabelPreset> &styleItems() const { return presetItems; }

    QMap<QListWidgetItem *, QString> stickerItems;
    QMap<QListWidgetItem *, QString> popupStickerItems;
    Preset backup;

    // Runs instead of the style dialog when set (returns whether the dialog was accepted).
    std::function<bool(AddTextPresetDialog &)> runPresetDialog;

    // Requests of the function search and the main window, in order.
    QStringList searchCalls;

signals:
    void completeButtonClicked();
    void valueChanged();
    void deleteLabel();
    void addLabel();
    void addSticker();
    void hided();
    void setQuestionLink(QString link);

public slots:
    void readPreset(Preset &preset);
    void setPreset(LabelPreset preset);
    void setDefault(Preset preset);
    void setDeleteButtonEnabled(bool value);
    void setTextSize(int size);
    void updateMaxSize();
    void setEnableControl(bool value);
    void onShow();
    void addPreset(QImage preview, LabelPreset preset);
    void addStickerPreset(QImage preview, QString name);
    void cancel();
    void stickerMode();
    void labelMode();
    void addText();
    void addStickerButton();
    void highlightTextField();
    void registerTracking();
    // A tile of the sticker popup clicked: the sticker becomes a new layer.
    void useSticker(QListWidgetItem *item);
    void hideEvent(QHideEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void on_angleSlider_valueChanged(int value);
    void on_angleSpinBox_valueChanged(double arg1);
    void on_fontComboBox_currentIndexChanged(const QString &arg1);
    void updateFonts(bool locale);
    void on_plainTextEdit_textChanged();
    void on_angleDialShadow_valueChanged(int value);
    void on_angleSpinBoxShadow_valueChanged(double arg1);
    void on_manualButton_clicked();
    void on_presetButton_clicked();
    void on_addPresetButton_clicked();
    void on_previewWidget_itemClicked(QListWidgetItem *item);
    void on_previewStickerWidget_itemClicked(QListWidgetItem *item);
    void outlineColorChanged();
    void shadowColorChanged();
    void colorChanged();
    void colorShadowClosed(bool ok);
    void colorOutlineClosed(bool ok);
    void checkLabels();
    void reset();
    void on_fontComboBox_currentIndexChanged(int index);
    void on_sizeSpinBox_valueChanged(int arg1);
    void on_localCheckBox_stateChanged(int arg1);
    void on_boldButton_clicked();
    void on_italicButton_clicked();
    void on_underlineButton_clicked();
    void on_strikeoutButton_clicked();
    void on_leftButton_clicked();
    void on_centerButton_clicked();
    void on_rightButton_clicked();
    void on_opacitySlider_valueChanged(int value);
    void on_opacitySpinBox_valueChanged(int arg1);
    void on_sizeSlider_valueChanged(int value);
    void on_sizeSliderOutline_valueChanged(int value);
    void on_sizeSpinBoxOutline_valueChanged(int arg1);
    void on_opacitySliderShadow_valueChanged(int value);
    void on_opacitySpinBoxShadow_valueChanged(int arg1);
    void on_softnessSliderShadow_valueChanged(int value);
    void on_softnessSpinBoxshadow_valueChanged(int arg1);
    void on_shiftSliderShadow_valueChanged(int value);
    void on_shiftSpinBoxShadow_valueChanged(int arg1);
    void on_addStickerButton_clicked();

private:
    void markManual() { manualChanged = true; }
    // The user's last choice becomes an undo step of its own.
    void recordStep();
    void appendTile(QListWidget *list, QListWidgetItem *item, const QImage &preview);
    int visibleTextSize() const;

    Ui::LabelWidget *ui;
    QMap<QListWidgetItem *, LabelPreset> presetItems;
    AddTextPresetDialog saveDialog;
    bool shadowAmountAuto = false;
    bool outlineWidthAuto = false;
    bool manualChanged = false;
    bool trackingPending = false;
    // A child of the window the panel is shown in; it may go first when the window closes.
    QPointer<StickerWidget> stickerWidget;
};
