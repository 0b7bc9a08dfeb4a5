#pragma once
// The effects catalogue panel: the catalogue's categories (the order file's, the user's own
// effects and the favourites) as grids of preview tiles; a click lays the effect over the
// document, a floating slider weakens it, each tile can be marked a favourite and Delete removes
// one of the user's own effects.

#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

#include "gui/drawwidget.h"
#include "gui/effectsslider.h"
#include "loaders/catalogueloader.h"
#include "panels/floatingstrength.h"
#include "presets/preset.h"

class PopupWidgetArrow;
class QIODevice;
class QListWidget;
class QListWidgetItem;

namespace Ui {
class EffectsWidget;
}

// One row of the catalogue. The list item belongs to the entry (copies share it) and is taken
// into and out of the list as categories change.
struct EffectEntry {
    Preset preset;
    QImage preview;
    QString path;
    // Null while the entry is a placeholder whose effect has not arrived.
    QString displayName;
    QString storedName;
    bool captionElided = false;
    std::shared_ptr<QListWidgetItem> item;
};

// One tile: the preview with a favourite button shown while the pointer is over it.
class EffectItemWidget : public DrawWidget {
    Q_OBJECT
public:
    explicit EffectItemWidget(QWidget *parent = nullptr);

    void setFavorChecked(bool checked);
    bool isFavorChecked() const;
    // Shows a copy of `picture`, owned by the tile; the previous one is freed.
    void replaceImage(const QImage &picture, const QPoint &offset);
    void updateFavorToolTip();
    QPushButton *favorButton() const { return m_favorButton; }

signals:
    void favorChecked(bool checked);

public slots:
    void innerFavorChecked(bool checked);

protected:
    bool event(QEvent *event) override;

private:
    QPushButton *m_favorButton;
};

class EffectsWidget : public QWidget {
    Q_OBJECT
public:
    explicit EffectsWidget(QWidget *parent = nullptr);
    ~EffectsWidget() override;

    // The text translated in this panel's context, so translation files can rename the
    // built-in looks. Safe from any thread.
    static QString trName(const QString &text) { return catalogueName(text); }

    // The effect laid over `effect` weakened to `value` percent (0..100); `reference` decides
    // whether faces take part.
    static Preset scaledEffect(const Preset &effect, const Preset &reference, int value);

    // The favourites file: a version 7 stream of a count and that many strings. Reading stops
    // at the first string the data cannot hold; returns false when nothing sound was read.
    static bool readFavoriteStream(QIODevice &device, QStringList &list);
    static bool writeFavoriteStream(QIODevice &device, const QStringList &list);

    // The question before a user effect is removed; true for yes. Tests replace it.
    static std::function<bool(QWidget *parent, const QString &text, const QString &title)> askYesNo;

    void setCategoryPopup(PopupWidgetArrow *popup) { categoryPopup = popup; }
    QComboBox *categoryBox() const;
    QListWidget *listWidget() const;
    // List to the top, strength slider placed and hidden, remembered category forgotten.
    void resetView();
    void clearSelection();
    bool isListEmpty() const;
    void placeStrengthSlider() { m_strength->place(); }
    void updateStrengthSlider() { placeStrengthSlider(); }
    void hideStrengthSlider() { m_strength->hide(); }
    // The window's preview strip (not owned): the strength bar stays above it.
    void setPreviewStrip(QWidget *strip) { m_strength->setPreviewStrip(strip); }
    void setCategory(const QString &text);
    void setStrengthToggleChecked(bool checked);
    void updateCategories() { fillCategories(); }
    // The category box texts except the user's own effects.
    QStringList categories() const;
    QString categoryKey(const QString &text) const;
    EffectsSlider *strengthSlider() const { return m_strength->slider(); }
    QPushButton *strengthToggle() const { return m_strength->toggle(); }
    Ui::EffectsWidget *form() const { return ui; }

    // The catalogue: category key ("Other" for none) to its rows in placeholder order.
    QMap<QString, QVector<EffectEntry>> catalogue;
    QStringList favorites;
    QStringList orderList;

    PopupWidgetArrow *categoryPopup = nullptr;
    // The edit state when the catalogue opened (Cancel goes back to it), the one the previews
    // were made from, the document's state with the clicked effect laid over it (the base of the
    // strength scaling) and the state at opening with the effect laid over it.
    Preset backup;
    Preset comparePreset;
    Preset strengthBase;
    Preset referencePreset;
    QString currentCategory;
    QString currentEffectName;

    void registerBuiltinNames();

signals:
    void completeButtonClicked();
    void cancel();
    void valueChanged(Preset &preset);
    void addButtonClicked();
    void categoryChanged(QStringList categories);
    void setQuestionLink(QString link);

public slots:
    void addEffect(Effect effect);
    void prepareDummy(EffectList effects, QSize size);
    // Replaces the whole catalogue shown (an empty list empties it).
    void setEffects(QVector<Effect> list);
    void addNewEffect(Effect effect);
    void strengthChanged();
    void on_listWidget_itemClicked(QListWidgetItem *item);
    void on_categoryBox_currentIndexChanged(const QString &text);
    void on_completeButton_clicked() {}
    void on_cancelButton_clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fileEntry(const QString &key, EffectEntry entry);
    void showEntry(const EffectEntry &entry);
    void takeRows();
    void addBoxItem(const QString &text);
    void fillCategories();
    void emitCategoryChanged();
    void addFavorite(const QString &path);
    void removeFavorite(const QString &path);
    void readFavorite();
    void writeFavorite();
    QString userFavoritePath() const;
    EffectEntry *entryOf(QListWidgetItem *item);

    Ui::EffectsWidget *ui;
    FloatingStrength *m_strength = nullptr;
    QMap<QListWidgetItem *, EffectItemWidget *> m_rowWidgets;
    QMap<QListWidgetItem *, int> m_strengths;
    QString m_scratch;
};
