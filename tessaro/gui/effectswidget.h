#pragma once
// The effects catalogue panel.
//
// STAND-IN, to be completed by the effects panel's own work: it carries only the slots the
// engine connects to the effects loader, and records the catalogue the engine sets.

#include <QCoreApplication>
#include <QSize>
#include <QWidget>

#include "presets/preset.h"

class EffectsWidget : public QWidget {
    Q_OBJECT
public:
    explicit EffectsWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    // The text translated in this panel's context, so translation files can rename the
    // built-in looks. Safe from any thread.
    static QString trName(const QString &text)
    {
        return QCoreApplication::translate("EffectsWidget", text.toUtf8().constData());
    }

    // Replaces the whole catalogue shown (an empty list empties it).
    void setEffects(QVector<Effect> list)
    {
        effects = list;
        ++setEffectsCalls;
    }

    QVector<Effect> effects;
    int setEffectsCalls = 0;

    // The category hint, anchored to the category box.
    void setCategoryPopup(QWidget *popup) { categoryPopup = popup; }
    QWidget *categoryBox() { return this; }
    // List to the top, strength slider hidden, current effect forgotten.
    void resetView() {}
    bool isListEmpty() const { return effects.isEmpty(); }
    // Places the floating strength slider over the view again.
    void updateStrengthSlider() {}

    QWidget *categoryPopup = nullptr;
    // The edit state when the catalogue opened (Cancel goes back to it), the one the previews
    // were made from, and the base of the strength scaling.
    Preset backup;
    Preset comparePreset;
    Preset strengthBase;

    // Selects the category whose shown name is `name`.
    void setCategory(const QString &name) { searchCalls << QStringLiteral("setCategory ") + name; }
    // The function search's requests, in order (the real panel outlines or selects controls).
    QStringList searchCalls;

signals:
    void completeButtonClicked();
    void cancel();
    void valueChanged(Preset &preset);
    void addButtonClicked();
    void categoryChanged(QStringList categories);

public slots:
    void addEffect(Effect effect) { Q_UNUSED(effect) }
    void prepareDummy(EffectList effects, QSize size) { Q_UNUSED(effects) Q_UNUSED(size) }
};
