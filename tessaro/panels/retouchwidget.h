#pragma once
// The "Retouch" group page: a column of large buttons, one per retouch tool. A click emits the
// tool's signal and the main window opens the tool; the page itself holds no edit state. While
// the page is shown the right-hand panel shows the "RETOUCH" header instead of the histogram.

#include <QRect>
#include <QWidget>

#include "panels/hubheader.h"

namespace Ui {
class RetouchWidget;
}

class RetouchWidget : public QWidget {
    Q_OBJECT
public:
    explicit RetouchWidget(QWidget *parent = nullptr);
    // The window\'s tool header, shown while the page is.
    void setToolHeader(ToolHeader *header) { m_hubHeader.setHeader(header); }
    ~RetouchWidget() override;

    // The rectangle the buttons occupy, in the page's own coordinates, centred where the
    // scrolled content's centre currently lies (for the guided tour).
    QRect mappedChildrenRect() const;

signals:
    void spotRemovalButtonClicked();
    void adjustmentBrushButtonClicked();
    void graduatedFilterButtonClicked();
    void healingBrushButtonClicked();
    void radialBrushButtonClicked();
    void glamourButtonClicked();
    void redEyesButtonClicked();
    void facePlasticButtonClicked();
    void patchButtonClicked();
    void coloringButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Ui::RetouchWidget *ui;
    HubHeader m_hubHeader{0};
};
