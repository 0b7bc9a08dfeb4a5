#pragma once
// Estimates how large a JPEG of the rendered photo will be: writes it once into a temporary file
// with the requested quality, measures the file and deletes it.

#include <QImage>
#include <QString>
#include <QThread>

#include <atomic>

class ImageReader;

class ImageSizeCalculator : public QThread {
    Q_OBJECT
public:
    explicit ImageSizeCalculator(QObject *parent = nullptr) : QThread(parent) {}
    ~ImageSizeCalculator() override { wait(); }

    // A size in bytes as the dialog shows it: "1.46 MB", "999 KB", "1e+03 KB".
    static QString sizeText(qint64 bytes);

    // Set before the first start and never changed while a run may read it.
    QImage image;
    // The writer whose settings the measured file carries, and the folder of "tmp.jpg".
    ImageReader *writer = nullptr;
    QString folder;
    // Written by the GUI thread at any time; a run reads it once when it begins.
    std::atomic<int> quality{90};
    // The result of the last run; read only after the thread has finished.
    QString result;

protected:
    void run() override;
};
