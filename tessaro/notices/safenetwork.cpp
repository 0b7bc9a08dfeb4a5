/*
 * Bounds each fetch by wiring the limits to the reply when it is created. createRequest either
 * hands back a RefusedReply or sends the request and connects size, time and redirect checks, each
 * of which ends in an abort. The byte limit and the over-limit mark travel as dynamic properties
 * on the reply, so the static replyBody can judge it later without the manager. fetchBlocking
 * chains getLimited, a local event loop and replyBody.
 */
#include "notices/safenetwork.h"

#include "notices/noticelog.h"
#include "app/siteaddress.h"
#include "io/guardedimage.h"

#include <QBuffer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QTimer>

namespace {

// Atomic because requests may be created on several threads. createRequest reads both values once,
// so a change leaves running transfers as they are.
std::atomic<int> g_timeoutMs{NoticeLimits::TransferTimeoutMs};
std::atomic<int> g_deadlineMs{NoticeLimits::TransferDeadlineMs};
const char *const OverLimitProperty = "noticeOverLimit";
const char *const MaxBytesProperty = "noticeMaxBytes";

// The answer to a refused request: finishes on the next turn of the event loop, without a body.
class RefusedReply : public QNetworkReply {
public:
    RefusedReply(const QNetworkRequest &request, QObject *parent) : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        setError(QNetworkReply::ProtocolUnknownError, QStringLiteral("refused: not an https address"));
        open(QIODevice::ReadOnly);
        // Queued, so that the caller receives the pointer and can connect to finished before it
        // fires; emitted directly from the constructor, the signal would reach nobody.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFinished(true);
                emit errorOccurred(QNetworkReply::ProtocolUnknownError);
                emit finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    // ProtocolUnknownError has a code above 200, so replyBody does not drop this reply by its
    // error; its body is empty because nothing can be read here.
    qint64 readData(char *, qint64) override { return -1; }
};

void cutOff(QNetworkReply *reply)
{
    if (reply->property(OverLimitProperty).toBool())
        return;
    // The mark goes on before abort(), which can emit finished at once: a slot that calls
    // overLimit or replyBody from there must already see it. It also makes a second signal for the
    // same reply return early.
    reply->setProperty(OverLimitProperty, true);
    noticeWarning(QStringLiteral("reply over its size limit, aborted: ") + reply->url().toString());
    reply->abort();
}

} // namespace

SafeNetworkManager::SafeNetworkManager(QObject *parent) : QNetworkAccessManager(parent)
{
    setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QNetworkReply *SafeNetworkManager::getLimited(const QUrl &url, qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setAttribute(MaxBytesAttribute, maxBytes);
    return get(request);
}

QNetworkReply *SafeNetworkManager::createRequest(Operation op, const QNetworkRequest &original,
                                                 QIODevice *outgoingData)
{
    if (op != GetOperation || !Sites::isSafe(original.url())) {
        noticeWarning(QStringLiteral("request refused (only https GET is sent): ")
                      + original.url().toString());
        return new RefusedReply(original, this);
    }
    QNetworkRequest request(original);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(transferTimeoutMs());
    const qint64 maxBytes = original.attribute(MaxBytesAttribute).isValid()
                                ? original.attribute(MaxBytesAttribute).toLongLong()
                                : NoticeLimits::TextBytes;

    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    reply->setProperty(MaxBytesProperty, maxBytes);
    // Catches a reply by its announced length before the body is downloaded; the progress check
    // below covers a missing or understated length. A size equal to the limit passes both.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            cutOff(reply);
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        if (received > maxBytes)
            cutOff(reply);
    });
    // The idle time-out alone lets a server that drips a byte now and then hold a reply for ever.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [reply] {
        noticeWarning(QStringLiteral("transfer took too long, aborted: ") + reply->url().toString());
        reply->abort();
    });
    // Keeps a finished reply that still waits for deletion from being aborted. The timer is not
    // restarted, so redirects share the one deadline.
    connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(transferDeadlineMs());
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl &to) {
        if (!Sites::isSafe(to)) {
            noticeWarning(QStringLiteral("redirect refused: ") + to.toString());
            reply->abort();
        }
    });
    return reply;
}

bool SafeNetworkManager::overLimit(QNetworkReply *reply)
{
    return reply && reply->property(OverLimitProperty).toBool();
}

QByteArray SafeNetworkManager::replyBody(QNetworkReply *reply)
{
    if (!reply || overLimit(reply))
        return QByteArray();
    // For example, an aborted transfer has code 5 and yields nothing, while a 404 has code 203 and
    // its page is returned.
    const int error = reply->error();
    // Codes below 200 are transport failures (connection, TLS, time-out, cancel, proxy, redirects);
    // from 200 on they are HTTP answers, whose body is kept.
    if (error > 0 && error < 200)
        return QByteArray();
    const QVariant limit = reply->property(MaxBytesProperty);
    const qint64 maxBytes = limit.isValid() ? limit.toLongLong() : NoticeLimits::TextBytes;
    // Reading consumes the reply, so a second call returns empty. An oversized body is dropped
    // whole, not cut: with a limit of 16, 16 bytes are returned and 17 give nothing.
    const QByteArray body = reply->readAll();
    if (body.size() > maxBytes)
        return QByteArray();
    return body;
}

int SafeNetworkManager::transferTimeoutMs() { return g_timeoutMs.load(); }
void SafeNetworkManager::setTransferTimeoutMs(int ms) { g_timeoutMs.store(ms); }
int SafeNetworkManager::transferDeadlineMs() { return g_deadlineMs.load(); }
void SafeNetworkManager::setTransferDeadlineMs(int ms) { g_deadlineMs.store(ms); }

QImage decodeNoticePicture(const QByteArray &bytes)
{
    if (bytes.isEmpty() || bytes.size() > NoticeLimits::PictureBytes)
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const ImageOpen::Declared declared = GuardedImage::declare(buffer);
    if (declared.format != "png" || !declared.size.isValid() || declared.size.width() > NoticeLimits::PictureSide
        || declared.size.height() > NoticeLimits::PictureSide)
        return QImage();
    GuardedImage::Options options = GuardedImage::thumbnail(QSize(), true);
    options.limits.maxBytes = qint64(NoticeLimits::PictureSide) * NoticeLimits::PictureSide * 3;
    return GuardedImage::read(buffer, QStringLiteral("notice picture"), options).image;
}

FetchResult fetchBlocking(SafeNetworkManager &manager, const QUrl &url, qint64 maxBytes,
                          const std::atomic<bool> *stop)
{
    FetchResult result;
    if (stop && stop->load())
        return result;
    QNetworkReply *reply = manager.getLimited(url, maxBytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    if (stop) {
        // The abort makes the reply emit finished, which is what ends the loop below.
        QObject::connect(&poll, &QTimer::timeout, reply, [reply, stop] {
            if (stop->load())
                reply->abort();
        });
        poll.start(50);
    }
    // A reply that has already finished will not emit again, and the loop would then never quit.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    // Checked again after the loop: a stop that came during the transfer gives an empty result
    // even if the bytes arrived.
    if (!(stop && stop->load())) {
        result.body = SafeNetworkManager::replyBody(reply);
        if (!result.body.isEmpty())
            result.lastModified = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    }
    reply->deleteLater();
    return result;
}
