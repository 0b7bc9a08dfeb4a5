/*
 * Runs a small HTTPS server on the loopback address for tests, with a throwaway certificate made
 * by the openssl tool. HttpsServer is used from the test's thread, while its core and sockets live
 * on a thread of their own, so a blocked test does not stop the answers. For each request the core
 * records the path, looks up a prepared response and sends it at once, late, byte by byte or when
 * released. The response table and the request log are shared by both threads under one mutex. The
 * rest keeps other network traffic and opened links inside the test process.
 */
#include "httpsserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFile>
#include <QMutexLocker>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace TestSupport {

// The sockets and m_held are touched only on the server thread and need no lock, which is why
// HttpsServer reaches the slots through invokeMethod. In the other direction the core calls just
// record() and responseFor(), and both lock.
class HttpsServerCore : public QTcpServer {
    Q_OBJECT
public:
    HttpsServerCore(HttpsServer *owner, const QSslCertificate &cert, const QSslKey &key)
        : m_owner(owner), m_cert(cert), m_key(key)
    {
        setProxy(QNetworkProxy::NoProxy);
    }

public slots:
    quint16 start()
    {
        // Port 0 lets the system choose a free port, so parallel test runs do not collide. A
        // result of 0 can then stand for failure, since a listening server never has that port.
        if (!listen(QHostAddress::LocalHost, 0))
            return 0;
        return serverPort();
    }

    void releaseHeld()
    {
        // The list is copied and cleared before anything is sent, so each held request is answered
        // once. A client that has left shows as a null pointer and is passed over.
        const auto held = m_held;
        m_held.clear();
        for (const auto &h : held)
            if (h.first)
                answer(h.first, h.second);
    }

    void stop()
    {
        // Closing only ends listening; connections already accepted stay open, so the held ones
        // are aborted one by one.
        close();
        for (const auto &h : m_held)
            if (h.first)
                h.first->abort();
        m_held.clear();
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // Certificate and key have to be in place before startServerEncryption begins the
        // handshake. VerifyNone means that no certificate is asked of the client.
        socket->setLocalCertificate(m_cert);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, QOverload<const QList<QSslError> &>::of(&QSslSocket::sslErrors), socket,
                [socket](const QList<QSslError> &) { socket->abort(); });
        connect(socket, &QSslSocket::readyRead, this, [this, socket] { readRequest(socket); });
        socket->startServerEncryption();
    }

private:
    void readRequest(QSslSocket *socket)
    {
        // A request may arrive in several pieces, so the bytes are gathered on the socket until
        // the blank line that ends the headers. The answered mark keeps later bytes, such as a
        // body, from causing a second reply.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        if (socket->property("answered").toBool() || !buffer.contains("\r\n\r\n"))
            return;
        socket->setProperty("answered", true);
        // "GET /a?x=1 HTTP/1.1" splits into three parts, and the middle one, query included, is
        // the path. The method is ignored. A line without a second part gives an empty path.
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
        // Recording comes before the answer, so waitForRequest() also sees requests that are held
        // or delayed. The response is a copy taken now, and later changes to the table do not
        // affect it.
        m_owner->record(path);
        const HttpResponse response = m_owner->responseFor(path);
        // Holding takes precedence over a delay: once released, the answer goes out without
        // waiting delayMs.
        if (response.hold) {
            m_held.append({QPointer<QSslSocket>(socket), response});
            return;
        }
        if (response.delayMs > 0) {
            QPointer<QSslSocket> guard(socket);
            QTimer::singleShot(response.delayMs, this, [this, guard, response] {
                if (guard)
                    answer(guard, response);
            });
            return;
        }
        answer(socket, response);
    }

    void answer(QSslSocket *socket, const HttpResponse &response)
    {
        // The reason text depends only on the range: 204 gives OK, 302 gives Moved and 404 gives
        // Error.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " "
                          + (response.status < 300 ? "OK" : response.status < 400 ? "Moved" : "Error")
                          + "\r\n";
        for (const auto &header : response.headers)
            head += header.first + ": " + header.second + "\r\n";
        // Without a length the client can tell the end of the body only by the closing connection.
        if (!response.noContentLength)
            head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (response.dripMs > 0) {
            drip(QPointer<QSslSocket>(socket), response.body, response.dripMs);
            return;
        }
        socket->write(response.body);
        // disconnectFromHost lets the pending bytes go out before it closes, where abort would
        // drop them.
        socket->disconnectFromHost();
    }

    // Sends the rest one byte at a time until it is gone or the client left.
    void drip(QPointer<QSslSocket> socket, const QByteArray &rest, int ms)
    {
        // Each byte gets its own timer, so other connections are served in between. Three bytes at
        // 100 ms leave at 100, 200 and 300 ms, and the connection closes at 400 ms.
        QTimer::singleShot(ms, this, [this, socket, rest, ms] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (rest.isEmpty()) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(rest.left(1));
            drip(socket, rest.mid(1), ms);
        });
    }

    HttpsServer *m_owner;
    QSslCertificate m_cert;
    QSslKey m_key;
    QList<QPair<QPointer<QSslSocket>, HttpResponse>> m_held;
};

// A failure leaves its reason in m_error and returns before m_ready is set.
HttpsServer::HttpsServer()
{
    if (!makeCertificate())
        return;
    m_thread = new QThread();
    // The core gets no parent, because an object with one cannot be moved to another thread.
    m_core = new HttpsServerCore(this, m_certificate, m_key);
    m_core->moveToThread(m_thread);
    m_thread->start();
    // The blocking call needs the thread's event loop, so the thread is started first. Once it
    // returns, the port is known and origin() can be used.
    QMetaObject::invokeMethod(m_core, "start", Qt::BlockingQueuedConnection, Q_RETURN_ARG(quint16, m_port));
    if (m_port == 0) {
        m_error = QStringLiteral("the server could not listen on 127.0.0.1");
        return;
    }
    m_ready = true;
}

HttpsServer::~HttpsServer()
{
    if (m_thread) {
        // The order matters: sockets are aborted on their own thread, the core is deleted there as
        // the thread ends, and only after wait() may the thread object be deleted.
        QMetaObject::invokeMethod(m_core, "stop", Qt::BlockingQueuedConnection);
        m_core->deleteLater();
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
}

bool HttpsServer::makeCertificate()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // The key is left without a passphrase so that it can be loaded directly. Clients match an
    // address against the subject alternative name, hence the extra extension.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                   QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // This also covers a missing openssl program, since waiting for a process that did not start
    // returns false.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
        return false;
    }
    QFile certFile(cert), keyFile(key);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("certificate files missing");
        return false;
    }
    m_certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    // Both constructors report unreadable data only by giving a null object.
    if (m_certificate.isNull() || m_key.isNull()) {
        m_error = QStringLiteral("certificate or key unreadable");
        return false;
    }
    return true;
}

QString HttpsServer::origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

void HttpsServer::trustInThisProcess() const
{
    // The list of authorities is replaced, not extended: connections using the default
    // configuration from now on accept this certificate and no longer those of public servers.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setCaCertificates({m_certificate});
    QSslConfiguration::setDefaultConfiguration(conf);
}

void HttpsServer::setResponse(const QString &path, const HttpResponse &response)
{
    QMutexLocker lock(&m_mutex);
    // Replacing in place keeps one entry per path, so the first match found by responseFor() is
    // also the latest response.
    for (auto &entry : m_responses) {
        if (entry.first == path) {
            entry.second = response;
            return;
        }
    }
    m_responses.append({path, response});
}

void HttpsServer::setBody(const QString &path, const QByteArray &body, const QDateTime &lastModified)
{
    HttpResponse response;
    response.body = body;
    // GMT is literal text in the format, so the time has to be converted first: 14:00 at two hours
    // ahead is sent as 12:00:00. An invalid date leaves the header out.
    if (lastModified.isValid())
        response.headers.append({"Last-Modified",
                                 lastModified.toUTC().toString(QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1()});
    setResponse(path, response);
}

void HttpsServer::setRedirect(const QString &path, const QString &location, int status)
{
    HttpResponse response;
    response.status = status;
    response.headers.append({"Location", location.toUtf8()});
    setResponse(path, response);
}

void HttpsServer::setStatus(const QString &path, int status, const QByteArray &body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    setResponse(path, response);
}

void HttpsServer::removeResponse(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    for (int i = 0; i < m_responses.size(); ++i)
        if (m_responses.at(i).first == path)
            m_responses.removeAt(i--);
}

void HttpsServer::clearResponses()
{
    QMutexLocker lock(&m_mutex);
    m_responses.clear();
}

// Paths must match exactly, query included, and an unknown one gets a 404. A copy is returned
// because the entry may change once the lock is released.
HttpResponse HttpsServer::responseFor(const QString &path) const
{
    QMutexLocker lock(&m_mutex);
    for (const auto &entry : m_responses)
        if (entry.first == path)
            return entry.second;
    HttpResponse notFound;
    notFound.status = 404;
    return notFound;
}

void HttpsServer::record(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_requests.append(path);
}

QStringList HttpsServer::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

int HttpsServer::requestCount(const QString &path) const { return requests().count(path); }

void HttpsServer::clearRequests()
{
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}

bool HttpsServer::waitForRequest(const QString &path, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Requests recorded before the call count as well, so clearRequests() is needed to wait for a
    // new one. Events are processed in the loop because a client on this thread could not send
    // otherwise.
    while (!requests().contains(path)) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void HttpsServer::releaseHeld()
{
    if (m_core)
        QMetaObject::invokeMethod(m_core, "releaseHeld", Qt::QueuedConnection);
}

namespace {
class LoopbackOnlyProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        // A listening socket has no peer host, so it is recognised by the type of the query.
        if (query.queryType() == QNetworkProxyQuery::TcpServer || host == QLatin1String("127.0.0.1")
            || host == QLatin1String("localhost") || host == QLatin1String("::1"))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        // Nothing listens there: any other host fails at once.
        return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), 1)};
    }
};
} // namespace

void installLoopbackOnlyNetwork()
{
    // Qt takes ownership of the factory, and it applies to the whole process.
    QNetworkProxyFactory::setApplicationProxyFactory(new LoopbackOnlyProxyFactory());
}

// While this object lives, QDesktopServices::openUrl hands links of these three schemes to open()
// instead of starting a program. Other schemes, such as mailto, are not caught.
OpenedUrls::OpenedUrls()
{
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
}

OpenedUrls::~OpenedUrls()
{
    // Removing the handlers returns these schemes to the desktop once the object is gone.
    for (const char *scheme : {"https", "http", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void OpenedUrls::open(const QUrl &url) { urls.append(url); }

} // namespace TestSupport

#include "httpsserver.moc"
