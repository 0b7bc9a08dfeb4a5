#pragma once
// A label that acts as a link: pointing-hand cursor, underlined text, `clicked` on any press,
// which ends a gesture (gui/gesturehook.h) before and after it.

#include <QLabel>

class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget *parent = nullptr);

    // true: plain text that underlines only while the pointer is over it; false: always underlined.
    void setHoverUnderline(bool on);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void setUnderline(bool on);

    bool underlineOnHover = false;
};
