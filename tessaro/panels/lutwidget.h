#pragma once
// The LUT catalogue panel: a grid of previews of the photo through each catalogue table, "Open
// LUT..." for a Cube file of the user's, "Reset all", and the LUT opacity on a floating slider
// over the photo.

#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QWidget>

#include <functional>

#include "gui/effectsslider.h"
#include "panels/floatingstrength.h"
#include "presets/preset.h"

class DrawWidget;
class QListWidget;
class QListWidgetItem;

namespace Ui {
class LutWidget;
}

class LutWidget : public QWidget {
    Q_OBJECT
public:
    explicit LutWidget(QWidget *parent = nullptr);
    ~LutWidget() override;

    // Dialogs, replaced by tests: the file chooser (empty when cancelled), and the two boxes.
    static std::function<QString(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter)>
        chooseFile;
    static std::function<void(QWidget *parent, const QString &title, const QString &text)> warn;
    static std::function<void(QWidget *parent, const QString &text)> inform;

    // Removes every item of the preview list.
    void clearList();
    void resetView();
    void placeOpacitySlider() { m_strength->place(); }
    // Places the floating opacity slider over the view again.
    void updateOpacitySlider() { placeOpacitySlider(); }
    void hideOpacitySlider() { m_strength->hide(); }
    // The window's preview strip (not owned): the opacity bar stays above it.
    void setPreviewStrip(QWidget *strip) { m_strength->setPreviewStrip(strip); }
    void readPreset(Preset &preset);
    void setPreset(Preset &preset);
    void setDefault(Preset &preset);

    QListWidget *previewList() const;
    EffectsSlider *opacitySlider() const { return m_strength->slider(); }
    QPushButton *opacityToggle() const { return m_strength->toggle(); }
    Ui::LutWidget *form() const { return ui; }
    const QString &currentName() const { return m_currentName; }

    // The edit state when the tool opened; Cancel goes back to it.
    Preset backup;
    // The applied LUT was opened from a user's file rather than the catalogue.
    bool fromFile = false;

signals:
    void valueChanged();
    void completeButtonClicked();
    void cancel();
    void setQuestionLink(QString link);

public slots:
    void addEffect(Effect effect);
    void prepareDummy(EffectList effects, QSize size);
    void refresh();
    void reset();
    void on_previewWidget_itemClicked(QListWidgetItem *item);
    void on_cancelButton_clicked();
    void on_completeButton_clicked();
    void on_openButton_clicked();
    void on_convertButton_clicked();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void showToggleState();
    EffectsSlider *slider() const { return m_strength->slider(); }

    Ui::LutWidget *ui;
    QMap<QListWidgetItem *, QString> m_itemFiles;
    QMap<QListWidgetItem *, QString> m_itemNames;
    QMap<QListWidgetItem *, int> m_itemOpacities;
    QString m_currentName;
    QMap<QListWidgetItem *, DrawWidget *> m_itemWidgets;
    FloatingStrength *m_strength = nullptr;
};
