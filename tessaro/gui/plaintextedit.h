#pragma once
// A plain-text editor that fades to 60 % while disabled.

#include <QPlainTextEdit>

class QGraphicsOpacityEffect;

class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PlainTextEdit(QWidget *parent = nullptr);

    qreal opacity() const;

public slots:
    void paintEvent(QPaintEvent *e) override;

private:
    QGraphicsOpacityEffect *opacityEffect;
};
