// A window manager's close (WM_DELETE_WINDOW, sent from a connection of the test's own as a window
// manager sends it) arriving while the window's work runs is carried out once the work is done,
// with no other input; the closing poll closed so refuses, as its close button does, and the
// window goes on to close. Needs the X display.
#include "testsupport.h"
#include "mainwindowfixture.h"
#include "modalanswer.h"

#include "app/busywait.h"
#include "engine/engine.h"
#include "gui/loadingdialog.h"
#include "notices/socialpoll.h"
#include "shell/mainwindow.h"

#include <QAbstractNativeEventFilter>
#include <QMessageBox>
#include <QSemaphore>
#include <QSettings>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// The window manager's side: its own connection to the display.
class WindowManager {
public:
    WindowManager()
    {
        const QByteArray display = qgetenv("DISPLAY");
        connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
        protocols = atom("WM_PROTOCOLS");
        deleteWindow = atom("WM_DELETE_WINDOW");
        marker = atom("TESSARO_TEST_MARKER");
    }
    ~WindowManager() { xcb_disconnect(connection); }

    bool connected() const { return !xcb_connection_has_error(connection); }

    void close(QWidget *window) { send(window, protocols, deleteWindow); }

    // Sent after a close: once the program has read it, it has read the close too.
    void mark(QWidget *window) { send(window, marker, 0); }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // The window types a window manager reads.
    QVector<xcb_atom_t> windowTypes(QWidget *window)
    {
        QVector<xcb_atom_t> types;
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom("_NET_WM_WINDOW_TYPE"),
                             XCB_ATOM_ATOM, 0, 32),
            nullptr);
        if (reply) {
            const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            types = QVector<xcb_atom_t>(values, values + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return types;
    }

    xcb_atom_t marker = XCB_ATOM_NONE;

private:
    void send(QWidget *window, xcb_atom_t type, xcb_atom_t first)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(window->winId());
        event.type = type;
        event.data.data32[0] = first;
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        xcb_flush(connection);
    }

    xcb_connection_t *connection = nullptr;
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow = XCB_ATOM_NONE;
};

// Counts the markers the program has read.
class MarkerWatch : public QAbstractNativeEventFilter {
public:
    explicit MarkerWatch(xcb_atom_t marker) : marker(marker) { qApp->installNativeEventFilter(this); }
    ~MarkerWatch() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray &type, void *message, long *) override
    {
        const auto *event = static_cast<const xcb_client_message_event_t *>(message);
        if (type == "xcb_generic_event_t" && (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
            && event->type == marker)
            ++seen;
        return false;
    }

    int seen = 0;

private:
    xcb_atom_t marker;
};

} // namespace

class TestCloseRequests : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    QString savedCurrent;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowManager> wm;

    // A photo of its own per row, edited: the close stores its state.
    QString openEdited()
    {
        const QString path = folder.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".png"));
        TestSupport::gradientImage(300, 200).save(path);
        window->openImageAction(path);
        Document *doc = Engine::instance()->currentDocument();
        if (!doc)
            return QString();
        doc->preset.contrast.value = 12;
        Engine::instance()->addToHistory();
        return path;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X display");
        dpiFactor = 1.0f;
        QVERIFY(folder.isValid());
        savedCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        wm = std::make_unique<WindowManager>();
        QVERIFY(wm->connected());
    }

    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }

    void init()
    {
        QSettings().clear();
        QSettings().setValue(QStringLiteral("SocialPollCount"), 2);
        QVERIFY(MainWindowStage::show(window, QSize(900, 600)));
    }

    void cleanup() { MainWindowStage::tearDown(window); }

    // The close arrives while work set aside runs, in its wait or while its busy box is up; the
    // work ends once the program has read the close. Nothing else reaches the program after.
    void carriedOutAfterTheWork_data()
    {
        QTest::addColumn<bool>("busyBox");
        QTest::newRow("in the wait") << false;
        QTest::newRow("busy box up") << true;
    }
    void carriedOutAfterTheWork()
    {
        QFETCH(bool, busyBox);
        const QString path = openEdited();
        QVERIFY(!path.isEmpty());
        QVERIFY(!Engine::instance()->canRestored(path));

        MarkerWatch watch(wm->marker);
        QSemaphore go;
        std::unique_ptr<QThread> worker(QThread::create([&] { go.acquire(); }));
        bool sent = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (!sent) {
                sent = true;
                wm->close(window.get());
                wm->mark(window.get());
            } else if (watch.seen > 0 && go.available() == 0) {
                go.release();
            }
        });
        worker->start();
        tick.start(5);
        if (busyBox) {
            LoadingDialog box;
            box.watchThread(worker.get());
            box.exec();
        } else {
            BusyWait::quietly(worker.get(), -1);
        }
        tick.stop();
        worker->wait();
        QVERIFY(sent);
        QVERIFY(window->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
        QVERIFY(Engine::instance()->canRestored(path));
    }

    // Behind a dialog the user answers (not a busy box) the close is dropped, as on any desktop:
    // once the dialog is answered and the requests held meanwhile have run, the window stays.
    void droppedBehindADialog_data()
    {
        QTest::addColumn<Qt::WindowModality>("modality");
        QTest::newRow("application-modal") << Qt::ApplicationModal;
        QTest::newRow("window-modal") << Qt::WindowModal;
    }
    void droppedBehindADialog()
    {
        QFETCH(Qt::WindowModality, modality);
        MarkerWatch watch(wm->marker);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), QStringLiteral("Go on?"),
                        QMessageBox::Yes | QMessageBox::No, window.get());
        box.setWindowModality(modality);
        bool sent = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            if (QApplication::activeModalWidget() != &box || !box.isVisible())
                return;
            if (!sent) {
                sent = true;
                wm->close(window.get());
                wm->mark(window.get());
            } else if (watch.seen > 0) {
                box.done(QMessageBox::No);
            }
        });
        tick.start(5);
        box.exec();
        tick.stop();
        QVERIFY(sent);
        // Requests run in order: once this one has, whatever the dialog held back has too.
        const auto ran = std::make_shared<bool>(false);
        BusyWait::whenFree(this, [ran] { *ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(*ran, 60000);
        QVERIFY(window->isVisible());
    }

    // The poll is a window the window manager may close, and so closed it refuses: counted as
    // its close button counts, and the window closes.
    void pollClosedByTheWindowManager()
    {
        QSettings().setValue(QStringLiteral("SocialPollCount"), 0);
        QVector<xcb_atom_t> types;
        ModalAnswer<SocialPoll> answer([&](SocialPoll *poll) {
            types = wm->windowTypes(poll);
            wm->close(poll);
        });
        wm->close(window.get());
        QTRY_VERIFY_WITH_TIMEOUT(answer.done && !window->isVisible(), 60000);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(!types.isEmpty());
        QVERIFY(!types.contains(wm->atom("_NET_WM_WINDOW_TYPE_SPLASH")));
        QCOMPARE(QSettings().value(QStringLiteral("SocialPollCount")).toInt(), 1);
    }
};

TESSARO_TEST_MAIN(TestCloseRequests)
#include "tst_x11_closerequests.moc"
