#pragma once
// The toning panel.
//
// STAND-IN, to be completed by the toning panel's own work: it records the textures and
// categories the engine hands it.

#include <QStringList>
#include <QVector>
#include <QWidget>

#include "presets/preset.h"

class ToneWidget : public QWidget {
    Q_OBJECT
public:
    explicit ToneWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // One texture of the catalogue; its category joins the category box when new.
    void addTexture(const Effect &item)
    {
        textures.append(item);
        if (!categories.contains(item.category))
            categories.append(item.category);
    }
    // The category "Other" goes to the end of the category box.
    void moveOtherCategoryLast()
    {
        const QString other = QStringLiteral("Other");
        if (categories.removeAll(other) > 0)
            categories.append(other);
    }

    void readPreset(Preset &preset) { Q_UNUSED(preset) }
    void setPreset(Preset &preset) { Q_UNUSED(preset) }
    void setDefault(Preset &preset) { Q_UNUSED(preset) }

    QVector<Effect> textures;
    QStringList categories;
    // The edit state when the tool opened; Cancel goes back to it.
    Preset backup;

    void selectColorMode() { searchCalls << QStringLiteral("selectColorMode"); }
    void selectTextureMode() { searchCalls << QStringLiteral("selectTextureMode"); }
    // The function search's requests, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void valueChanged();
    void textureUpdate();
    void completeButtonClicked();
    void cancel();
};
