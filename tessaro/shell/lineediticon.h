#pragma once
// A line edit with a small icon drawn at its left end.

#include <QIcon>
#include <QLineEdit>

class LineEditIcon : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEditIcon(QWidget *parent = nullptr) : QLineEdit(parent) {}

    // Keeps the text clear of the icon; a null icon takes the margin away again.
    void setIcon(const QIcon &icon);
    QIcon icon() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QIcon m_icon;
};
