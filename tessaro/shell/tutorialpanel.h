#pragma once
// The guided tour: a frameless translucent window laid over the main window (a child of it where
// no compositor blends such windows) that dims it, leaves a framed hole over the control each of
// eight steps explains, points an arrow at it and shows a step box; a final page closes the tour.
// It drives the editor while it runs (sample photo, tool modes, an exposure demonstration, the
// search box, the unedited view).

#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

namespace Ui {
class TutorialPanel;
}

class BasicCorrectionWidget;
class CompositionWidget;
class HistogramWidget;
class ModePanel;
class RetouchWidget;
class SearchWidget;
class ViewControlPanel;

class TutorialPanel : public QWidget {
    Q_OBJECT
public:
    explicit TutorialPanel(QWidget *parent = nullptr);
    ~TutorialPanel() override;

    // Shows the panel over its parent window: a translucent window of its own where the windowing
    // system blends one, else a see-through child laid over the window's contents.
    void showOver();
    // Gives the panel its parent window's area again.
    void coverOwner();

    // Whether a translucent top-level window is blended with what lies below it: on X11 only while
    // a compositing manager owns the "_NET_WM_CM_S<screen>" selection; other platforms compose
    // windows themselves. Without one the see-through pixels come out black.
    static bool translucentWindows();
    // The X11 check alone, on `display` (DISPLAY when empty); false when no X server answers.
    static bool x11CompositorRunning(const QByteArray &display = QByteArray());
    // Replaces the answer of translucentWindows() (tests); an empty function restores it.
    static void setTranslucencyProbe(std::function<bool()> probe);

    // The window's parts the tour points at and drives (null: not there).
    struct Parts {
        ModePanel *modes = nullptr;
        ViewControlPanel *viewBar = nullptr;
        SearchWidget *search = nullptr;
        CompositionWidget *composition = nullptr;
        RetouchWidget *retouch = nullptr;
        BasicCorrectionWidget *basic = nullptr;
        HistogramWidget *histogram = nullptr;
    };
    void setParts(const Parts &parts) { m_parts = parts; }

    // Steps below 1 show step 1, above 9 the final page.
    void showStep(int n);
    int step() const { return currentStep; }
    QPoint arrowPosition(int k) const { return arrowPositions.value(k - 1); }
    QTimer *demonstrationTimer() { return &exposureTimer; }

    // The highlight frames of the current step, in the covered window's coordinates: holes in the
    // dimming with a blue outline.
    QVector<QRectF> frames() const;

    // The frame drawn around a w x h target: its centre rounded (halves upward), mapped from
    // `source` into the main window, grown by 3.5 on every side and rounded.
    static QRectF frameRect(const QRect &target, const QWidget *source, const QWidget *window);

    QString returnPath;
    QString tourOrigin;
    bool savedUseGpu = false;
    bool previewWasVisible = false;

signals:
    void beginButtonClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private slots:
    void on_tNextButton_clicked();
    void on_tBackButton_clicked();
    void skipButtonClicked();
    void on_tBeginButton_clicked();

private:
    void place();
    void exposureTick();
    // Scrolls the Basic tab so that the Exposure row the second step points at is in sight.
    void showExposureRow();
    // The window the panel lies over: its parent, else the main window.
    QWidget *coveredWindow() const;

    Ui::TutorialPanel *ui;
    int currentStep = 1;
    QImage iconImage;
    QVector<QImage> arrowImages;
    QVector<QPoint> arrowPositions;
    QTimer exposureTimer;
    Parts m_parts;
};
