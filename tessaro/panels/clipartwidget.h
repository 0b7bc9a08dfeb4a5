#pragma once
// The clipart panel.
//
// STAND-IN, to be completed by the clipart panel's own work: it records the previews and the
// pictures the engine hands it.

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

class ClipartWidget : public QWidget {
    Q_OBJECT
public:
    explicit ClipartWidget(QWidget *parent = nullptr) : QWidget(parent) {}

    struct Preview {
        QImage preview;
        QString name; // the picture's path
        QString category;
    };

    // One clipart picture of the catalogue, filed under its category.
    void addPreview(QImage preview, QString name, QString category)
    {
        previews.append({preview, name, category});
    }
    // The picture at the path becomes a new clipart layer of the current photo.
    void addImage(QString path) { addedImages.append(path); }

    QVector<Preview> previews;
    QStringList addedImages;
};
