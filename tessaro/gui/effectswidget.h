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

public slots:
    void addEffect(Effect effect) { Q_UNUSED(effect) }
    void prepareDummy(EffectList effects, QSize size) { Q_UNUSED(effects) Q_UNUSED(size) }
};
