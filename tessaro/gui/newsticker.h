#pragma once
// The small "new" badge in the top right corner of a control. It stays until the feature behind
// it has been used three times (use counts in the settings group "NewSticker").

#include <QFrame>
#include <QPointer>

class NewSticker : public QFrame {
    Q_OBJECT
public:
    explicit NewSticker(QWidget *parent = nullptr);

    // Puts the badge on `target` unless the feature under `key` was already used three times.
    void attachTo(QWidget *target, const QString &key);
    // Records one use; the third hides the badge for good.
    void countAndHide();
    void placeOnTarget();

    // Extra shift of the badge, set by the owner.
    int xOffset = 0;
    int yOffset = 0;

public slots:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The target may be destroyed while the application-wide filter still runs.
    QPointer<QWidget> target;
    QString settingsKey;
};
