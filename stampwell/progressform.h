#pragma once
// The progress window of a print or save run: a picture, a text, a bar and Cancel, which only
// raises the stop flag that the run polls.

#include "pagelayout.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class TProgressForm : public QDialog, public LayoutProgress
{
    Q_OBJECT
public:
    explicit TProgressForm(QWidget *owner);

    void SetImage(const QPixmap &picture);
    void SetText(const QString &text);
    void SetCaption(const QString &caption);
    QString text() const;
    QProgressBar *bar() const { return m_bar; }
    QPushButton *cancelButton() const { return m_cancel; }

    bool Stopped = false;

    // LayoutProgress
    void start(int maximum, const QString &text) override;
    void advance() override;
    void setText(const QString &text) override { SetText(text); }
    bool stopped() const override { return Stopped; }
    void processEvents() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    QLabel *m_picture;
    QLabel *m_label;
    QProgressBar *m_bar;
    QPushButton *m_cancel;
};
