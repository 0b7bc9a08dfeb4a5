#pragma once
// The colour-correction panel, the tool of the default mode.
//
// STAND-IN, to be completed by the colour-correction panel's own work: only the Basic tab, in a
// scroll area of a one-page tab widget, with its value signal forwarded and its hooks passed on.

#include <QWidget>

class BasicCorrectionWidget;
class Preset;
class QScrollArea;
class QTabWidget;

class ColorCorrectionWidget : public QWidget {
    Q_OBJECT
public:
    explicit ColorCorrectionWidget(QWidget *parent = nullptr);

    BasicCorrectionWidget *basicCorrectionWidget() const { return basic; }

    void readPreset(Preset &preset);
    void setPreset(Preset &preset);
    void setDefault(Preset &preset);

    // Sets the Basic tab's vertical scroll position.
    void scrollBasicTab(int value);
    // 0 basic, 1 colours, 2 sharpness.
    void setCurrentTab(int index) { currentTab = index; }
    int currentTab = 0;

signals:
    void valueChanged();
    void colorizeButtonClicked();
    void restoreButtonClicked();

private:
    QTabWidget *tabs = nullptr;
    QScrollArea *basicScrollArea = nullptr;
    BasicCorrectionWidget *basic = nullptr;
};
