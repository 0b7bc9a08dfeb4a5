#pragma once
// The Text group page: "Text and stickers" opens the text tool, "Frame" has no tool yet. While the
// page is shown the right-hand panel shows the "TEXT AND FRAMES" header instead of the histogram.

#include <QWidget>

namespace Ui {
class DecorWidget;
}

class DecorWidget : public QWidget {
    Q_OBJECT
public:
    explicit DecorWidget(QWidget *parent = nullptr);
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
};
