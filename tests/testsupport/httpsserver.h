#pragma once
// A local HTTPS server for the network tests: QTcpServer + QSslSocket on 127.0.0.1 in a thread of
// its own, with a certificate made at start by the `openssl` command and trusted only inside the
// test process. It serves fixed answers by path (bodies, statuses, headers such as Last-Modified,
// redirects, slow, held and oversized replies) and records every request.
//
// Also here: the proxy factory that keeps tests on the loopback address, and the recorder of the
// addresses handed to the desktop (QDesktopServices).

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

class QThread;

namespace TestSupport {

struct HttpResponse {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMs = 0;              // answer this long after the request
    bool hold = false;            // answer only when releaseHeld() is called
    bool noContentLength = false; // the body ends when the connection closes
    int dripMs = 0;               // send the body one byte at a time, one every dripMs
};

class HttpsServerCore;

class HttpsServer : public QObject {
    Q_OBJECT
public:
    HttpsServer();
    ~HttpsServer() override;

    // False when the certificate could not be made or the server could not listen (see error()).
    bool isReady() const { return m_ready; }
    QString error() const { return m_error; }
    quint16 port() const { return m_port; }
    // "https://127.0.0.1:<port>"
    QString origin() const;
    QSslCertificate certificate() const { return m_certificate; }

    // Makes every TLS connection of this process trust the server's certificate (and nothing else).
    void trustInThisProcess() const;

    void setResponse(const QString &path, const HttpResponse &response);
    void setBody(const QString &path, const QByteArray &body, const QDateTime &lastModified = QDateTime());
    void setRedirect(const QString &path, const QString &location, int status = 302);
    void setStatus(const QString &path, int status, const QByteArray &body = QByteArray());
    void removeResponse(const QString &path);
    void clearResponses();

    // Paths (with query) of the requests received, in order.
    QStringList requests() const;
    int requestCount(const QString &path) const;
    void clearRequests();
    // Processes events until a request for `path` arrived (or the time is up).
    bool waitForRequest(const QString &path, int timeoutMs = 5000) const;
    // Answers the held requests.
    void releaseHeld();

    // Used by the server thread.
    HttpResponse responseFor(const QString &path) const;
    void record(const QString &path);

private:
    bool makeCertificate();

    QTemporaryDir m_dir;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QThread *m_thread = nullptr;
    HttpsServerCore *m_core = nullptr;
    quint16 m_port = 0;
    bool m_ready = false;
    QString m_error;

    mutable QMutex m_mutex;
    QList<QPair<QString, HttpResponse>> m_responses;
    QStringList m_requests;
};

// Loopback hosts go without a proxy; every other host gets a dead proxy, so no test can reach the
// internet even by mistake.
void installLoopbackOnlyNetwork();

// Records what the program hands to the desktop (https, http and file addresses) instead of
// opening it.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls();
    ~OpenedUrls() override;
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url);
};

} // namespace TestSupport
