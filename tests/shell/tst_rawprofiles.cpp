// The RAW profiles that ship with the editor, through the real window: opening a camera RAW file
// offers them with previews of the photo, the chosen one becomes the photo's state, and without any
// profile no empty dialog is shown.
#include "testsupport.h"

#include "../io/iofixtures.h"
#include "mainwindowfixture.h"
#include "modalanswer.h"

#include "presets/document.h"
#include "gui/drawwidget.h"
#include "panels/rawpresetwidget.h"

#include "ui_rawpresetwidget.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Means {
    double r = 0, g = 0, b = 0;
    int largestSpread = 0; // the largest difference between two channels of one pixel
};

// Over the upper half of a preview: the photo, away from the caption band at its foot.
Means means(const QImage &preview)
{
    Means m;
    const QImage rgb = preview.copy(0, 0, preview.width(), preview.height() / 2).convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            m.r += qRed(p);
            m.g += qGreen(p);
            m.b += qBlue(p);
            m.largestSpread = std::max({m.largestSpread, std::abs(qRed(p) - qGreen(p)),
                                        std::abs(qGreen(p) - qBlue(p)), std::abs(qRed(p) - qBlue(p))});
        }
    const double n = double(rgb.width()) * rgb.height();
    m.r /= n;
    m.g /= n;
    m.b /= n;
    return m;
}

} // namespace

class TestRawProfiles : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindow> window;
    QTemporaryDir dir;
    QString savedCurrent;

    Document *doc() { return Engine::instance()->currentDocument(); }

private slots:
    void initTestCase()
    {
        savedCurrent = QDir::currentPath();
        QVERIFY(dir.isValid());
    }
    void cleanupTestCase() { QDir::setCurrent(savedCurrent); }
    void cleanup() { MainWindowStage::tearDown(window); }

    void shippedProfilesAreOfferedAndApplied()
    {
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800)));
        const QString raw = dir.filePath(QStringLiteral("shot.dng"));
        QVERIFY(IoFixtures::writeDng(raw, 1, false));

        QStringList names;
        QMap<QString, QImage> previews;
        QString chosen;
        ModalAnswer<RawPresetWidget> answer([&](RawPresetWidget *dialog) {
            QListWidget *list = dialog->form()->listWidget;
            for (int i = 0; i < list->count(); ++i) {
                QListWidgetItem *item = list->item(i);
                names << item->text();
                auto *tile = qobject_cast<DrawWidget *>(list->itemWidget(item));
                if (tile && tile->currentImage())
                    previews.insert(item->text(), *tile->currentImage());
            }
            // The user picks "Black and white" with the mouse and applies it.
            const QList<QListWidgetItem *> found = list->findItems(QStringLiteral("Black and white"), Qt::MatchExactly);
            if (!found.isEmpty()) {
                list->scrollToItem(found.first());
                QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                  list->visualItemRect(found.first()).center());
                chosen = found.first()->text();
            }
            QTest::mouseClick(dialog->form()->completeButton, Qt::LeftButton);
        });
        window->openImageAction(raw);
        QVERIFY(answer.done);
        QCOMPARE(doc()->path, raw);

        // The shipped set, Neutral first (what "Apply" takes without a choice).
        for (const char *name : {"Neutral", "Vivid", "Portrait", "Landscape", "Black and white", "Warm"})
            QVERIFY2(names.contains(QLatin1String(name)), qPrintable(names.join(", ")));
        QCOMPARE(names.first(), QStringLiteral("Neutral"));
        // Every profile shows the photo rendered with it.
        QCOMPARE(previews.size(), names.size());
        for (auto it = previews.constBegin(); it != previews.constEnd(); ++it) {
            QVERIFY2(!it.value().isNull(), qPrintable(it.key()));
            QCOMPARE(it.value().width(), 240);
        }
        const Means neutral = means(previews.value(QStringLiteral("Neutral")));
        const Means mono = means(previews.value(QStringLiteral("Black and white")));
        const Means warm = means(previews.value(QStringLiteral("Warm")));
        QVERIFY2(neutral.largestSpread > 20, "the photo has colour");
        QVERIFY2(mono.largestSpread <= 3, qPrintable(QString::number(mono.largestSpread)));
        QVERIFY2(warm.r - warm.b > neutral.r - neutral.b + 5,
                 qPrintable(QStringLiteral("%1 %2 / %3 %4").arg(warm.r).arg(warm.b).arg(neutral.r).arg(neutral.b)));

        // The chosen profile is the photo's state now, and one undo step takes it back.
        QCOMPARE(chosen, QStringLiteral("Black and white"));
        QCOMPARE(doc()->preset.state, 1);
        QCOMPARE(doc()->historyPos, 1);
        Engine::instance()->undo();
        QCOMPARE(doc()->preset.state, 0);
    }

    void withoutProfilesNoDialogIsShown()
    {
        // A working folder without the "rawPresets" catalogue.
        QTemporaryDir empty;
        QVERIFY(QDir::setCurrent(empty.path()));
        QVERIFY(MainWindowStage::show(window, QSize(1200, 800)));
        const QString raw = dir.filePath(QStringLiteral("bare.dng"));
        QVERIFY(IoFixtures::writeDng(raw, 1, false));
        bool shown = false;
        ModalAnswer<RawPresetWidget> answer([&](RawPresetWidget *dialog) {
            shown = true;
            dialog->reject();
        });
        TestSupport::MessageCatcher catcher;
        window->openImageAction(raw);
        QCOMPARE(doc()->path, raw);
        QVERIFY(!shown);
        QVERIFY(catcher.contains(QStringLiteral("no RAW profiles")));
        QVERIFY(!window->findChild<RawPresetWidget *>()->isVisible());
        QDir::setCurrent(savedCurrent);
    }
};

TESSARO_TEST_MAIN(TestRawProfiles)
#include "tst_rawprofiles.moc"
