#pragma once
// Shared set-up of the notices' tests: the local HTTPS server, trusted only here, the loopback-only
// network, the three sites pointed at the server, and helpers to write the files it serves.

#include "httpsserver.h"
#include "testsupport.h"

#include "notices/noticeclock.h"
#include "notices/safenetwork.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QSettings>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace NoticeTest {

inline QByteArray utf16le(const QString &text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Lines joined with `ending`, as UTF-16 LE bytes.
inline QByteArray utf16File(const QStringList &lines, const QString &ending = QStringLiteral("\n"))
{
    return utf16le(lines.join(ending));
}

inline QByteArray pngBytes(int width, int height, QColor colour = QColor(40, 90, 160))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

class Server {
public:
    Server()
    {
        TestSupport::installLoopbackOnlyNetwork();
        server.trustInThisProcess();
    }

    // The product site at "/product", the maker's at "/maker", the probe at "/probe".
    void pointSitesHere() const
    {
        QSettings settings;
        settings.setValue(QStringLiteral("NoticeSites/Product"), server.origin() + QStringLiteral("/product"));
        settings.setValue(QStringLiteral("NoticeSites/Maker"), server.origin() + QStringLiteral("/maker"));
        settings.setValue(QStringLiteral("NoticeSites/Probe"), server.origin() + QStringLiteral("/probe"));
    }
    QString url(const QString &path) const { return server.origin() + path; }

    TestSupport::HttpsServer server;
};

// A click at `pos` of `top`, delivered to the child under it (QTest sends to the widget it is given).
inline void clickAt(QWidget *top, const QPoint &pos)
{
    QWidget *target = top->childAt(pos);
    if (!target)
        target = top;
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(top, pos));
}

// Runs `action` on the active modal dialog once one is up (polling), e.g. to close an exec() loop.
inline void whenModal(std::function<void(QWidget *)> action, int tries = 200)
{
    QTimer::singleShot(10, qApp, [action, tries] {
        if (QWidget *modal = QApplication::activeModalWidget())
            action(modal);
        else if (tries > 0)
            whenModal(action, tries - 1);
    });
}

inline void rejectModal()
{
    whenModal([](QWidget *w) {
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
    });
}

// A fixed moment for the notices' clock; restored when it goes.
class FixedClock {
public:
    explicit FixedClock(const QDateTime &at) : m_at(at)
    {
        NoticeClock::setNow([this] { return m_at; });
    }
    ~FixedClock() { NoticeClock::setNow(nullptr); }
    void set(const QDateTime &at) { m_at = at; }
    void advanceDays(int days) { m_at = m_at.addDays(days); }

private:
    QDateTime m_at;
};

} // namespace NoticeTest
