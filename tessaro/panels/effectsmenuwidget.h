#pragma once
// The Effects group page: the effects catalogue, and (hidden, reached by menus and search) sun
// rays, toning and film grain. While the page is shown the right-hand panel shows the "EFFECTS"
// header instead of the histogram.

#include <QWidget>

namespace Ui {
class EffectsMenuWidget;
}

class EffectsMenuWidget : public QWidget {
    Q_OBJECT
public:
    explicit EffectsMenuWidget(QWidget *parent = nullptr);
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
};
