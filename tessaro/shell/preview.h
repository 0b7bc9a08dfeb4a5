#pragma once
// The folder strip under the view: thumbnails of the other photos of the open photo's folder.
//
// STAND-IN, to be completed with the folder strip: an empty widget the main window's form places
// and hides; it keeps what the main window sets up and carries the signals it connects.

#include <QAbstractItemDelegate>
#include <QSize>
#include <QString>
#include <QWidget>

class Preview : public QWidget {
    Q_OBJECT
public:
    explicit Preview(QWidget *parent = nullptr) : QWidget(parent) {}

    // Whether the folder holds a photo after or before the current one.
    bool hasNextItem() const { return nextItem; }
    bool hasPreviousItem() const { return previousItem; }

    // Placeholder and edited-mark pictures, thumbnail size and the strip's own further settings.
    void connectControls(const QString &dummy, const QString &edited, int width, int height, int limit,
                         QWidget *none, bool flag)
    {
        Q_UNUSED(dummy) Q_UNUSED(edited) Q_UNUSED(limit) Q_UNUSED(none) Q_UNUSED(flag)
        thumbnailSize = QSize(width, height);
    }
    void setNavigationVisible(bool visible) { navigationVisible = visible; }
    // The delegate is not owned.
    void setItemDelegate(QAbstractItemDelegate *delegate) { itemDelegate = delegate; }

    // Lists the photos of the folder; the stand-in only keeps the folder.
    void loadFolder(const QString &path) { folder = path; }
    void setNavigationEnabled(bool enabled) { navigationEnabled = enabled; }
    void selectFile(const QString &path) { selected = path; }
    // Select and open the previous or next photo of the folder.
    void setBackCurrentItem() { ++backCalls; }
    void setNextCurrentItem() { ++nextCalls; }

    bool nextItem = false;
    bool previousItem = false;
    QSize thumbnailSize;
    bool navigationVisible = false;
    QAbstractItemDelegate *itemDelegate = nullptr;
    QString folder;
    QString selected;
    bool navigationEnabled = true;
    int backCalls = 0;
    int nextCalls = 0;

signals:
    void emitCurrPathChanged(QString path);
    void allFormats();
    void checkIcon(QString path);
};
