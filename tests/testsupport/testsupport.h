#pragma once
// Helpers shared by every test executable.
//
// TESSARO_TEST_MAIN(TestClass) replaces QTEST_MAIN: before the application object exists it points
// HOME and the XDG folders at a fresh temporary folder and turns on QStandardPaths' test mode, so no
// test reads or writes the user's real settings, trash or application data.

#include <QtTest/QtTest>
#include <QApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace TestSupport {

// Creates the temporary home and sets HOME, XDG_* and TMPDIR. Call before any Q*Application.
void isolateEnvironment();
// The temporary home made by isolateEnvironment().
QString homeDir();
// Sets organisation and application names and QStandardPaths' test mode, and keeps the network on
// the loopback address (installLoopbackOnlyNetwork).
void configureApplication(const char *appName);

// Records every message that passes through Qt's message handler while it lives.
class MessageCatcher {
public:
    MessageCatcher();
    ~MessageCatcher();
    QStringList messages() const;
    // True when some message contains `text` (colour escapes are ignored).
    bool contains(const QString &text) const;
    void clear();
};

// Small image fixtures.
QImage gradientImage(int width, int height, QImage::Format format = QImage::Format_RGB888);
QImage solidImage(int width, int height, QColor color, QImage::Format format = QImage::Format_RGB888);
// Largest difference of any channel between two images of the same size (-1 if sizes differ).
int maxChannelDifference(const QImage &a, const QImage &b);
// True when any colour channel of any pixel is not zero.
bool anyLit(const QImage &image);

} // namespace TestSupport

#define TESSARO_TEST_MAIN_APP(TestObject, AppName)                                                \
    int main(int argc, char *argv[])                                                              \
    {                                                                                             \
        TestSupport::isolateEnvironment();                                                        \
        QApplication app(argc, argv);                                                             \
        TestSupport::configureApplication(AppName);                                               \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                  \
        TestObject tc;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }

#define TESSARO_TEST_MAIN(TestObject) TESSARO_TEST_MAIN_APP(TestObject, TESTSUPPORT_APP_NAME)
