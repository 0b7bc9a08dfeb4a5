#pragma once
// One running copy per user: the first copy listens on a per-user local socket; a later copy
// hands its start over with the message "WM_MYSELF_MSG" and ends. No other message is accepted.

#include <QObject>
#include <QString>

class QLocalServer;

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum Role { Primary, HandedOver, Alone };

    // `name` is the server name; empty uses the program's fixed per-user name.
    explicit SingleInstance(const QString &name = QString(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the listening copy, or hands the start over to the running one. A server name left
    // by a copy that is gone is removed and tried again a bounded number of times; when that
    // fails the program runs Alone.
    Role acquire(int attempts = 5, int retryDelayMs = 500);

    // Sends the start message to the running copy; false when none answers.
    static bool notifyRunning(const QString &serverName, int timeoutMs = 2000);

    QString serverName() const { return m_name; }
    static QString defaultServerName();
    static QByteArray message();

signals:
    // A second copy was started.
    void startRequested();

private:
    void onConnection();

    QString m_name;
    QLocalServer *m_server = nullptr;
};
