#include "singleinstance.h"

#include "logs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <unistd.h>

namespace {
// The same in every copy; with the user id it is unique per user on the machine.
const char *const kInstanceId = "Swprintsingleinstance2k9q7";
const int kMaxMessage = 64;
} // namespace

QString SingleInstance::defaultServerName()
{
    // The socket lives in a folder only this user can enter: the runtime folder, or a folder of
    // our own under the temporary folder.
    const QString id = QString::fromLatin1(kInstanceId) + QLatin1Char('-') + QString::number(uint(getuid()));
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QLatin1Char('/') + id;
    const QString folder = QDir::tempPath() + QLatin1Char('/') + id;
    QDir().mkdir(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QFileInfo info(folder);
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    if (!info.isDir() || info.isSymLink() || info.ownerId() != getuid() || (info.permissions() & others))
        return QString(); // someone else's folder: no single instance
    return folder + QStringLiteral("/instance");
}

QByteArray SingleInstance::message()
{
    return QByteArrayLiteral("WM_MYSELF_MSG\n");
}

SingleInstance::SingleInstance(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name.isEmpty() ? defaultServerName() : name)
{
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::notifyRunning(const QString &serverName, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(serverName, QIODevice::WriteOnly);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(message());
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

SingleInstance::Role SingleInstance::acquire(int attempts, int retryDelayMs)
{
    if (m_name.isEmpty())
        return Alone;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // No socket options: with them the server would replace a running copy's socket file
        // instead of failing; the folder already keeps other users out.
        auto *server = new QLocalServer(this);
        if (server->listen(m_name)) {
            m_server = server;
            connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
            return Primary;
        }
        delete server;
        if (notifyRunning(m_name))
            return HandedOver;
        // Nobody answers: the name was left by a copy that is gone.
        WriteLog(QStringLiteral("SingleInstance - stale server, retry ") + QString::number(attempt + 1));
        QLocalServer::removeServer(m_name);
        QCoreApplication::processEvents();
        if (attempt > 0)
            QThread::msleep(ulong(retryDelayMs));
    }
    return Alone;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray data = socket->peek(kMaxMessage + 1);
            if (data.size() > kMaxMessage) {
                socket->abort();
                return;
            }
            if (!data.contains('\n'))
                return; // wait for the whole line
            const QByteArray line = socket->readLine(kMaxMessage + 1);
            socket->disconnectFromServer();
            if (line == message())
                emit startRequested();
        });
    }
}
