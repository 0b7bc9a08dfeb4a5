#pragma once
// The Effects group page: the effects catalogue, and (hidden, reached by menus and search) sun
// rays, toning and film grain. While the page is shown the right-hand panel shows the "EFFECTS"
// header instead of the histogram.

#include <QWidget>

#include "panels/hubheader.h"

namespace Ui {
class EffectsMenuWidget;
}

class EffectsMenuWidget : public QWidget {
    Q_OBJECT
public:
    explicit EffectsMenuWidget(QWidget *parent = nullptr);
    // The window\'s tool header, shown while the page is.
    void setToolHeader(ToolHeader *header) { m_hubHeader.setHeader(header); }
    ~EffectsMenuWidget() override;

    Ui::EffectsMenuWidget *form() const { return ui; }

signals:
    void effectsButtonClicked();
    void toneButtonClicked();
    void grainButtonClicked();
    void sunraysButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Ui::EffectsMenuWidget *ui;
    HubHeader m_hubHeader{3};
};
