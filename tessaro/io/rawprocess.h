#pragma once
// Runs the RAW helper process (tessaro-raw, beside the executable) on one file and collects its
// reply. Every LibRaw use on a file goes through here: a crash, a memory or time limit in the
// helper is a refusal of that file and nothing else. Safe to use from any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "io/rawprotocol.h"

class RawProcess {
public:
    enum class Outcome {
        Replied,   // the helper answered: see reply.status
        Crashed,   // the helper ended without a whole reply (a crash, a signal, the memory limit)
        TimedOut,  // stopped after the deadline
        NoHelper,  // the helper could not be started
    };

    struct Result {
        Outcome outcome = Outcome::NoHelper;
        RawProtocol::RawReply reply{};
        QByteArray data; // the bytes after the reply (over the mapped memory file for pixels)
        std::shared_ptr<const void> mapping; // keeps the memory file's pixels mapped
        int signal = 0;     // the signal that ended a crashed helper
        QString errorText;  // the start of a crashed helper's error output
        // A short text for logs: why there is no reply.
        QString failure() const;
    };

    // The folder of the helper executable; empty (the default) means the editor's own folder.
    static void setHelperDirectory(const QString &directory);
    static QString helperPath();
    // Deadlines in milliseconds for the three commands (tests shorten them); 0 restores one.
    static void setDeadlines(int decodeMs, int thumbnailMs, int metadataMs);

    // The full decode for editing (RawReader): 8-bit pixels, camera white balance, upright.
    static Result decode(const QString &path, qint64 maxBytes, qint64 maxPixels);
    // The embedded preview or a small whole decode (RawThumbnailReader).
    static Result thumbnail(const QString &path);
    // The camera data, as "key=value" lines in `data` (ImageReader).
    static Result metadata(const QString &path);

private:
    static Result run(const QStringList &arguments, int deadlineMs, qint64 maxData, bool pixels);
};
