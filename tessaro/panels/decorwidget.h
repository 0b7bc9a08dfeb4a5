#pragma once
// The Text group page: "Text and stickers" opens the text tool, "Frame" has no tool yet. While the
// page is shown the right-hand panel shows the "TEXT AND FRAMES" header instead of the histogram.

#include <QWidget>

#include "panels/hubheader.h"

namespace Ui {
class DecorWidget;
}

class DecorWidget : public QWidget {
    Q_OBJECT
public:
    explicit DecorWidget(QWidget *parent = nullptr);
    // The window\'s tool header, shown while the page is.
    void setToolHeader(ToolHeader *header) { m_hubHeader.setHeader(header); }
    ~DecorWidget() override;

    Ui::DecorWidget *form() const { return ui; }

signals:
    void labelButtonClicked();
    void frameButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Ui::DecorWidget *ui;
    HubHeader m_hubHeader{2};
};
