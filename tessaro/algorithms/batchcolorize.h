#pragma once
// Batch colorization: colorizes a list of photo files into JPEGs in one folder, in a thread of
// its own, reporting after each photo. Owned and started by the batch dialog.

#include <QStringList>
#include <QThread>

#include <atomic>

class BatchColorize : public QThread {
    Q_OBJECT
public:
    explicit BatchColorize(QObject *parent = nullptr) : QThread(parent) {}

    // The output file for one input: folder + "/" + base name (up to the first dot) + the
    // translated "_colorized" (path characters removed) + ".jpg", numbered " (2)", " (3)", … by the run
    // when an earlier photo of the same batch took that name.
    static QString outputName(const QString &folder, const QString &input);
    // The translated suffix without "/", "\" and "..", so a translation cannot leave the folder.
    static QString safeSuffix();

    QStringList files;
    QString outDir;
    bool useNew = false;
    // Raised by the dialog (GUI thread), read between photos.
    std::atomic<bool> cancel{false};

    // Photos whose colorized file could not be written in the last run.
    int failedSaves() const { return m_failedSaves.load(); }

signals:
    // `curr` is the index of the photo just handled (saved or failed), `max` the list's length.
    void setValueProgressBar(int curr, int max);

protected:
    void run() override;

private:
    std::atomic<int> m_failedSaves{0};
};
