#pragma once
// The toning panel: lays a flat colour or a texture picture from the toning catalogue over the
// photo, with an opacity and a blend mode. The texture picture itself is loaded by the engine
// from the path the panel stores in the edit state.

#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

#include "presets/preset.h"

class QListWidgetItem;

namespace Ui {
class ToneWidget;
}

class ToneWidget : public QWidget {
    Q_OBJECT
public:
    explicit ToneWidget(QWidget *parent = nullptr);
    ~ToneWidget() override;

    // Colour, opacity, blend and mode; the texture path is written by a texture click only.
    void readPreset(Preset &preset);
    // Shows the values; nothing the panel emits meanwhile leaves it.
    void setPreset(const Preset &preset);
    // Double-click opacity, colour and blend of a new edit state; not blocked.
    void setDefault(const Preset &preset);

    // One catalogue texture; a new category joins the category box.
    void addTexture(const Effect &effect);
    // "Other" goes to the end of the category box and "Colored" becomes current.
    void moveOtherCategoryLast();

    void selectColorMode();
    void selectTextureMode();

    // The edit state when the tool opened; Cancel goes back to it.
    Preset backup;

signals:
    void completeButtonClicked();
    void cancel();
    void valueChanged();
    void textureUpdate();
    void setQuestionLink(QString link);

public slots:
    void colorChanged();
    void reset();

private slots:
    void on_toneOpacitySlider_valueChanged(int value);
    void on_colorButton_toggled(bool checked);
    void on_textureButton_toggled(bool checked);
    void on_previewWidget_itemClicked(QListWidgetItem *item);
    void on_categoryComboBox_currentIndexChanged(const QString &arg1);
    void on_completeButton_clicked();
    void on_cancelButton_clicked();

private:
    void showModeControls(bool texture);
    void updateTypeSpacer();
    void addItemWidget(QListWidgetItem *item);
    // Makes the shipped category names translatable; nothing calls it.
    void registerCategoryNames();

    struct Texture {
        QListWidgetItem *item = nullptr;
        QString path;
        QString category; // the untranslated sub-folder name
        QImage preview;
    };
    const Texture *textureOf(const QListWidgetItem *item) const;

    Ui::ToneWidget *ui;
    QVector<int> blendModes;
    // In the order they arrived: a category is listed in that order. The panel owns the items.
    QVector<Texture> textures;
    QString scratch;
};
