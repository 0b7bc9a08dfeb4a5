#pragma once
// The picture header of the right-hand panel area: one picture and caption per group page.

#include <QImage>
#include <QWidget>

class QGridLayout;
class QLabel;
class DrawWidget;

class ToolHeader : public QWidget {
    Q_OBJECT
public:
    explicit ToolHeader(QWidget *parent = nullptr);

    // 0 retouch, 1 tools, 2 text and frames, 3 effects; any other value changes nothing.
    void setKind(int kind);

    QString caption() const;
    // The picture shown, or null before the first setKind.
    const QImage *picture() const;

private:
    struct Form {
        QGridLayout *gridLayout = nullptr;
        DrawWidget *widget = nullptr;
        QLabel *label = nullptr;
    };
    Form ui;
    QImage retouchImage;
    QImage toolsImage;
    QImage textImage;
    QImage effectsImage;
};
