#pragma once
// Proxy styles for push buttons: 18 px small icons, and a label layout that puts the icon of a
// button with text at its left edge and fades disabled icons.

#include <QProxyStyle>

class CenterBtnStyle : public QProxyStyle {
    Q_OBJECT
public:
    static CenterBtnStyle *instance();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;

private:
    CenterBtnStyle() = default;
};

// Small icons of 18 px; installed nowhere yet.
class iconSizeProxy : public QProxyStyle {
    Q_OBJECT
public:
    static iconSizeProxy *instance();

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    iconSizeProxy() = default;
};
