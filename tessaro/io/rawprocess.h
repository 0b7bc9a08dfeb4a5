#pragma once
// Runs the RAW helper process (tessaro-raw, beside the executable) on one file and collects its
// reply. Every LibRaw use on a file goes through here: a crash, a memory or time limit in the
// helper is a refusal of that file and nothing else. The reply is not trusted: its sizes are
// checked against what the command can give before anything is allocated or mapped. Safe to use
// from any thread; a run ends at once when its cancel is raised.

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

#include "io/rawprotocol.h"

// Stops the helper runs it is handed to, from any thread. Copies share one state; once raised it
// stays raised, and a run started with it afterwards ends at once.
class RawCancel {
public:
    RawCancel();
    void cancel() const;
    bool isCancelled() const;
    // Readable once raised (for poll).
    int descriptor() const;

    struct State;

private:
    friend class RawProcess;
    std::shared_ptr<State> d;
};

class RawProcess {
public:
    enum class Outcome {
        Replied,   // the helper answered: see reply.status
        Crashed,   // the helper ended without a whole reply (a crash, a signal, the memory limit)
        TimedOut,  // stopped after the deadline
        NoHelper,  // the helper could not be started
        BadReply,  // it answered something it cannot have made: sizes out of bounds, an unsealed memory file
        Cancelled, // stopped by its cancel
    };

    struct Result {
        Outcome outcome = Outcome::NoHelper;
        RawProtocol::RawReply reply{};
        QByteArray data; // the bytes after the reply (over the mapped memory file for pixels)
        std::shared_ptr<const void> mapping; // keeps the memory file's pixels mapped
        int signal = 0;     // the signal that ended a crashed helper
        QString errorText;  // the start of a crashed helper's error output; why a reply was bad
        // A short text for logs: why there is no reply.
        QString failure() const;
    };

    // What a command's reply may hold.
    struct Bounds {
        bool pixels = false;   // pixels (decode, thumb) rather than text (meta)
        qint64 maxData = 0;    // bytes after the reply
        qint64 maxWidth = 0;   // pixel replies: the longest sides
        qint64 maxHeight = 0;
        qint64 maxPixels = 0;  // and width x height
    };
    static Bounds decodeBounds();
    static Bounds thumbnailBounds(const QSize &cover);
    static Bounds metadataBounds();
    // Why a reply cannot be taken, or empty when its sizes hold together within the bounds. The
    // memory file's own size and seals are checked when it is mapped.
    static QString replyProblem(const RawProtocol::RawReply &reply, const Bounds &bounds);

    // The folder of the helper executable; empty (the default) means the editor's own folder.
    static void setHelperDirectory(const QString &directory);
    static QString helperPath();
    // Deadlines in milliseconds for the three commands (tests shorten them); 0 restores one.
    static void setDeadlines(int decodeMs, int thumbnailMs, int metadataMs);

    // The full decode for editing (RawReader): 8-bit pixels, camera white balance, upright.
    static Result decode(const QString &path, qint64 maxBytes, qint64 maxPixels,
                         const RawCancel &cancel = RawCancel());
    // The embedded preview or a small whole decode (RawThumbnailReader), reduced by the helper to
    // the smallest size that covers `cover` (within ThumbnailCoverFactor of it).
    static Result thumbnail(const QString &path, const QSize &cover = DefaultCover,
                            const RawCancel &cancel = RawCancel());
    // The camera data, as "key=value" lines in `data` (ImageReader).
    static Result metadata(const QString &path, const RawCancel &cancel = RawCancel());

    // Raises the cancel of every run going on (the editor closing).
    static void cancelAll();
    // Makes a request to end the process (SIGTERM, SIGINT or SIGHUP, unless it is ignored) kill
    // the helpers running at that moment before the process ends as the signal asks. The helper itself also ends with its parent; this covers a process that would not
    // end at once (a library's handler that calls exit() waits for the threads running helpers).
    // Called once by the program at start.
    static void endHelpersOnTermination();
    // Helpers running at this moment (for tests).
    static int running();
    // The process ids of the helpers started and not yet reaped (for tests).
    static QList<qint64> helperProcesses();

    static constexpr QSize DefaultCover = QSize(640, 640);

private:
    static Result run(const QStringList &arguments, int deadlineMs, const Bounds &bounds, const RawCancel &cancel);
};
