#pragma once
// The bridge to the restoration library: the photo is reduced to the tuning panel's maximum size,
// handed over as RGBA8888 and the library's result comes back at that reduced size; the thread
// carries that repair back to the photo at its own size, with the damage found and repaired on
// pieces of the full-size photo, each within the maximum size too.
//
// The outside libraries (restoration and colorizer) are plugins loaded only by their absolute path
// in the "plugins" folder beside the executable, never through the system's library search, so a
// library planted elsewhere on the search path is never run.

#include <QImage>
#include <QString>
#include <QThread>

#include <functional>

class QLibrary;

// The folder the outside libraries are loaded from: "plugins" beside the executable unless a test
// set another one.
QString pluginsFolder();
// Empty restores the default. For tests: the fixture libraries live elsewhere.
void setPluginsFolder(const QString &folder);
// The library of that short name ("restore", "colorizer") in pluginsFolder(), as an absolute path.
QString pluginPath(const QString &name);

// Where a model file is read: the application-data "models" folder when the file is there (a
// user's model wins), else "models/" relative to the working folder (the shipped one).
QString modelsPath(const QString &fileName);

// The model path as the libraries take it: UTF-16, NUL-terminated.
std::u16string modelPathArgument(const QString &path);

// Fetches the library's message through its getLastError and logs it with "Error in
// executeImage"; without that export logs "Error getLastError" first.
void logLibraryError(QLibrary &library);

// The progress callback handed to the restoration library: the percentage of a restoration made
// by one call of the library (a photo within the bound).
void restoreProgress(int value);

class RestoreLib {
public:
    // Runs the library on one picture within the maximum size: the library's result in
    // RGBA8888, or null on a failure (logged).
    using Repair = std::function<QImage(const QImage &)>;

    // The restored picture in RGBA8888 at most the maximum size per side, or null on any failure
    // (logged). `handed` (may be null) gets the picture the library was given.
    static QImage restore(QImage image, QImage *handed = nullptr);

    // The photo restored at its own size, or null on any failure. A photo within the bound comes
    // back as the library's RGBA8888 result; a larger one through carryRepair, every call of the
    // library still on a picture within the bound.
    static QImage restoreFullSize(const QImage &image);

    // How far the restoration running now has come, 0..100 (any thread may ask): the library's
    // own steps for a photo within the bound, the pieces repaired and the blemishes carried for a
    // larger one. 0 when none has started.
    static int progress();

    // The library's repair of `handed` (the photo reduced) into `repaired`, carried to the
    // full-size photo:
    //  - the change spread over the picture (its cell medians) arrives as a smooth change, the
    //    photo's texture kept;
    //  - `repairPiece` (may be empty) repairs pieces of the full-size photo of at most
    //    `pieceSize` per side; where it changed a piece by more than its own spread change and
    //    noise (the damage found at full size), its pixels replace the photo's;
    //  - what the reduced repair changed locally replaces the photo's pixels only where the
    //    full-size photo shows a blemish there that the pieces did not repair, sharp-edged for
    //    the size it was found at, stark (a long thin run or a round speck standing far out) or a
    //    round soft-edged speck of one tone over most of it: a thin thing of the photo with a soft
    //    or faint profile at full size is not damage, nor a soft highlight with dust in it (the
    //    edge must be steep along most of it, not only at the specks). Where the pieces repaired
    //    part of such a blemish, what lies beyond that part is judged piece by piece on the photo
    //    with their repairs, its edge on the photo as it was;
    //  - a speck the reduced repair (or a halved picture's) found beside a border between pieces,
    //    where the pieces left it, is repaired again on a piece centred on it: the pieces saw it
    //    without its surroundings.
    // Up to `concurrent` pieces are repaired at once. RGB888, or RGBA8888 (the photo's alpha)
    // when the photo has an alpha channel; null when a piece's repair failed.
    static QImage carryRepair(const QImage &full, const QImage &handed, const QImage &repaired,
                              const Repair &repairPiece = Repair(), int pieceSize = 0, int concurrent = 1);

private:
    // carryRepair with the repair of `handed` made by `repairHanded` beside the pieces' repairs;
    // null when it fails.
    static QImage carryOver(const QImage &full, const QImage &handed, const std::function<QImage()> &repairHanded,
                            const Repair &repairPiece, int pieceSize, int concurrent);
};

class RestoreLibThread : public QThread {
    Q_OBJECT
public:
    explicit RestoreLibThread(QObject *parent = nullptr) : QThread(parent) {}

    // Set before start(); only read, so it may share the document's pixels.
    QImage input;
    // Read after the thread finished: the restored photo at the input's size; null when the
    // restoration failed.
    QImage output;

protected:
    void run() override;
};
