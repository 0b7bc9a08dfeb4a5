#pragma once
// The progress window of batch colorization and of other long jobs.
//
// STAND-IN, to be completed by the batch colorization's own work: it keeps the job it is handed
// and colorizes nothing; running it logs "not built" and returns rejected, so no caller takes
// the job for done.

#include <QDialog>
#include <QStringList>

class BatchLoadingDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchLoadingDialog(QWidget *parent = nullptr);

    // The photos, in order, the folder the results go to and whether the colorizer library is
    // used.
    void setBatch(const QStringList &files, const QString &outDir, bool useNew);

    int exec() override;

    // No Cancel button; the bar moves by its own timer while the caller's worker runs.
    void setBusyMode()
    {
        busy = true;
        resize(width(), 114);
    }
    void setText(const QString &caption) { text = caption; }
    bool busy = false;
    QString text;
    // Easing rate of the bar's animation.
    double speed = 0.0014;

    QStringList files;
    QString outDir;
    bool useNew = false;

    // What the last run saw, for the callers' tests.
    struct Run {
        QStringList files;
        QString outDir;
        bool useNew = false;
        QString title;
        QPoint pos;
        QSize size;
        QWidget *parent = nullptr;
    };
    static Run lastRun;
    static int runs;
};
