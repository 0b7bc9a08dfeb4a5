#pragma once
// Fetching for the notices. Every request goes through SafeNetworkManager, which
// - sends only https requests with a host; anything else is refused before sending, logged, and
//   answered by a reply that finishes at once with an error and no body;
// - follows at most 5 redirects and never to a less safe scheme; TLS errors are never ignored;
// - ends every transfer that stays idle for 15 s, and every transfer not finished within 60 s
//   however slowly its bytes keep coming (tests shorten both);
// - aborts a reply whose announced or received size passes the request's byte limit.
// The body of a failed, refused, timed-out or over-limit reply reads as empty (replyBody).

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <atomic>

class QNetworkReply;

namespace NoticeLimits {
constexpr qint64 TextBytes = 64 * 1024;
constexpr qint64 CountBytes = 16;
constexpr qint64 PictureBytes = 8 * 1024 * 1024;
constexpr int PictureSide = 4096;
constexpr int MaxItems = 200;
constexpr int MaxNewsButtons = 64;
constexpr int TransferTimeoutMs = 15000;
constexpr int TransferDeadlineMs = 60000;
} // namespace NoticeLimits

class SafeNetworkManager : public QNetworkAccessManager {
    Q_OBJECT
public:
    // Request attribute holding the byte limit of the reply (qint64).
    static constexpr QNetworkRequest::Attribute MaxBytesAttribute = QNetworkRequest::User;

    explicit SafeNetworkManager(QObject *parent = nullptr);

    // A GET with the byte limit; redirects followed by the safe policy.
    QNetworkReply *getLimited(const QUrl &url, qint64 maxBytes);

    // The whole body of a finished reply, or empty when the reply failed at the network level,
    // was refused, timed out, was aborted or passed its limit. HTTP error statuses keep their body.
    static QByteArray replyBody(QNetworkReply *reply);
    // True when the reply was cut off because it passed its byte limit.
    static bool overLimit(QNetworkReply *reply);

    // Idle time-out of new requests; tests shorten it.
    static int transferTimeoutMs();
    static void setTransferTimeoutMs(int ms);
    // Time the whole transfer of a new request may take; tests change it.
    static int transferDeadlineMs();
    static void setTransferDeadlineMs(int ms);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;
};

// A PNG picture within the notices' limits: the size is read from the header first and a picture
// larger than PictureSide either way is not decoded. Returns a null image on any failure.
QImage decodeNoticePicture(const QByteArray &bytes);

// Blocking fetch for the catalogue's worker threads (never the GUI thread): runs a local event loop
// until the reply finishes. When `stop` becomes true the reply is aborted within about 50 ms; when it is already
// true nothing is sent.
struct FetchResult {
    QByteArray body;
    QDateTime lastModified; // invalid without a Last-Modified header
};
FetchResult fetchBlocking(SafeNetworkManager &manager, const QUrl &url, qint64 maxBytes,
                          const std::atomic<bool> *stop);
