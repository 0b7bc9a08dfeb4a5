#pragma once
// The function search field in the menu bar: the user types a few letters of what they want to
// do and picks one of the matching phrases of the search map; the phrase's action opens the tool
// and often sets a value. Also the popup of recent searches and suggestions, the "Not found..."
// note, the search history ("lastSearch") and the guided tour's preview.

#include <QHash>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

#include "shell/searchdummy.h"

class LineEditIcon;
class QCompleter;
class QListWidgetItem;
class QStandardItemModel;

// What the field asks of the main window. The defaults reach mainWindowInstance; tests that
// have no main window install their own.
class BasicCorrectionWidget;
class ColorCorrectionWidget;
class CropWidget;
class CurveWidget;
class DenoiseWidget;
class EffectsWidget;
class FacePlasticWidget;
class GeometryWidget;
class GlamourWidget;
class GrainWidget;
class LabelWidget;
class SharpnessWidget;
class ToneWidget;
class VignettingWidget;

struct SearchLinks {
    // Leaves the open tool, asking the user when needed; false when refused.
    std::function<bool()> closeCurrMode;
    // Whether the guided tour's panel is showing: its demonstrations report nothing.
    std::function<bool()> tutorialPanelVisible;
    // The panels the value entries write to and outline (null: not there).
    struct Panels {
        BasicCorrectionWidget *basicCorrection = nullptr;
        ColorCorrectionWidget *colorCorrection = nullptr;
        CropWidget *crop = nullptr;
        CurveWidget *curve = nullptr;
        DenoiseWidget *denoise = nullptr;
        EffectsWidget *effects = nullptr;
        FacePlasticWidget *facePlastic = nullptr;
        GeometryWidget *geometry = nullptr;
        GlamourWidget *glamour = nullptr;
        GrainWidget *grain = nullptr;
        LabelWidget *label = nullptr;
        SharpnessWidget *sharpness = nullptr;
        ToneWidget *tone = nullptr;
        VignettingWidget *vignetting = nullptr;
    } panels;
};
SearchLinks &searchLinks();
void resetSearchLinks();

class SearchWidget : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit SearchWidget(QWidget *parent = nullptr);
    ~SearchWidget() override;

    QSize sizeHint() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLineEdit *lineEdit() const;
    QCompleter *completer() const { return m_completer; }
    SearchDummy *recentPopupWidget() const { return recentPopup; }
    SearchDummy *previewPopupWidget() const { return previewPopup; }
    SearchWidgetDummy *notFoundPopupWidget() const { return notFoundPopup; }
    // The entries' phrases in registration order.
    QStringList entryPhrases() const;

    // Hides the "not found" note and the tour's preview, empties the field and lets go of the
    // keyboard.
    void clearSearch();
    // Hides the recent-searches popup when the mouse is outside it.
    void hideRecentIfMouseOutside();
    bool isNotFoundVisible() const;
    // Shows or hides the "not found" note under the field.
    void setNotFoundVisible(bool visible);
    // Whether the field's text holds a letter a to z or A to Z.
    bool hasLatinLetters() const;
    static bool hasLatinLetters(const QString &text);
    // The guided tour's demonstration: the text in the field and, when a phrase starts with it,
    // that phrase in a preview under the field.
    void setSearchText(const QString &text);

    // Puts the phrase first in the history "lastSearch" (no duplicates, at most three).
    static void addLastSearch(const QString &phrase);

public slots:
    void activated(const QString &text);
    void on_searchLineEdit_textChanged(const QString &arg1);

private slots:
    void showRecentPopup();

private:
    // Reads the search map, registers its entries and makes the completer.
    void fillPopup();
    void addEntry(const QString &display, const QIcon &icon, const Action &action);
    void checkNotFound();
    // Puts a popup of the main window right under the field, as wide as the field.
    void placeBelow(QWidget *popup, int height);
    void restoreToolTip();
    static void reportSearch(const QString &action, const QString &text);

    LineEditIcon *searchLineEdit = nullptr;
    QHash<QString, Action> phraseActions;
    QCompleter *m_completer = nullptr;
    QStandardItemModel *model = nullptr;
    // Children of the main window, which may be gone before the field.
    QPointer<SearchWidgetDummy> notFoundPopup;
    QPointer<SearchDummy> recentPopup;
    QPointer<SearchDummy> previewPopup;
    QTimer recentTimer;
    // Templates the popups copy; never shown themselves.
    QVector<QListWidgetItem *> entryItems;
    QVector<Action> entryActions;
    bool justActivated = false;
    QString lastText;
};
