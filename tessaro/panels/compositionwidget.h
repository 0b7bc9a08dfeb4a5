#pragma once
// The "Tools" group page: one large button per tool of the group. A click emits the tool's
// signal and the main window opens the tool; "Foreground Extraction" opens a web page instead.
// While the page is shown the right-hand panel shows the "TOOLS" header instead of the
// histogram.

#include <QRect>
#include <QWidget>

#include "panels/hubheader.h"

namespace Ui {
class CompositionWidget;
}

class CompositionWidget : public QWidget {
    Q_OBJECT
public:
    explicit CompositionWidget(QWidget *parent = nullptr);
    // The window\'s tool header, shown while the page is.
    void setToolHeader(ToolHeader *header) { m_hubHeader.setHeader(header); }
    ~CompositionWidget() override;

    // Where the visible buttons are, in the page's own coordinates (for the guided tour).
    QRect toolButtonsRect() const;
    // The page opened by "Foreground Extraction" (translatable, so a language may have its own).
    static QString fgExtractPage();

signals:
    void cropButtonClicked();
    void geometryButtonClicked();
    void vignettingButtonClicked();
    void curveButtonClicked();
    void fgExtractButtonClicked();
    void denoiseButtonClicked();
    void lutButtonClicked();
    void clipartButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Ui::CompositionWidget *ui;
    HubHeader m_hubHeader{1};
};
