// The clipboard dialog: "Open" opens the clipboard image as a photo, "Paste" adds it to the photo
// as a clipart layer through the clipart tool; without an image neither does anything, and the
// dialog closes either way.
#include "testsupport.h"
#include "toolrig.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "shell/enginelinks.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "engine/mainwindowlinks.h"
#include "gui/commandlinkbutton.h"
#include "panels/clipartwidget.h"
#include "shell/pastedialog.h"
#include "../engine/enginefixture.h"

// Runs the dialog four times, once for each mix of image or no image and open or paste, and reads
// the outcome from the engine and the document. Each row wires a clipart panel to the shared
// engine, opens a document and fills the clipboard. Two hooks replace the main window: one records
// the paths to open, the other carries out the engine's request for a tool. They must be in place
// before the click and are removed before the checks.
class TestPasteDialog : public QObject {
    Q_OBJECT

private slots:
    void buttonsChooseTheEngineRoute_data()
    {
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<bool>("paste");
        QTest::newRow("open an image") << true << false;
        QTest::newRow("paste an image") << true << true;
        QTest::newRow("open without image") << false << false;
        QTest::newRow("paste without image") << false << true;
    }

    void buttonsChooseTheEngineRoute()
    {
        QFETCH(bool, withImage);
        QFETCH(bool, paste);
        Engine *engine = Engine::instance();
        ClipartWidget panel;
        panel.setTools(TestTools::tools());
        EngineLinks::clipart(engine, &panel);
        Document *doc = EngineFixture::openDocument();
        doc->images[DocumentImage::Source] = TestSupport::gradientImage(64, 48);
        doc->mainVisibleRect = QRectF(0, 0, 64, 48);
        // Composition is the starting mode so that the mode check below can tell a switch to the
        // clipart tool from no switch.
        engine->setMode(ToolMode::Composition);
        // The clipboard outlives a row, so the rows without an image put in empty data to displace
        // whatever an earlier row left. The clipboard takes ownership of that object.
        if (withImage)
            QGuiApplication::clipboard()->setImage(TestSupport::gradientImage(12, 8));
        else
            QGuiApplication::clipboard()->setMimeData(new QMimeData);
        QStringList opened;
        mainWindowLinks().openImageAction = [&](const QString &path, bool) { opened << path; };
        const auto opener = connect(engine, &Engine::toolRequested, this, [](int tool) {
            if (tool == ToolMode::Clipart)
                Engine::instance()->setMode(ToolMode::Clipart);
        });

        PasteDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Clipboard"));
        dialog.show();
        (paste ? dialog.pasteButton : dialog.openButton)->click();

        // Both hooks sit on objects that outlive this row. The open action holds a reference to
        // the local list, and the connection's context is the test object, so it would otherwise
        // pile up row by row.
        disconnect(opener);
        mainWindowLinks().openImageAction = nullptr;
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // The routes exclude each other: with an image and paste set, this expects 0 opened paths,
        // then 1 clipart preset and Clipart mode.
        QCOMPARE(opened.size(), withImage && !paste ? 1 : 0);
        QCOMPARE(doc->preset.clipartPresets.size(), withImage && paste ? 1 : 0);
        QCOMPARE(engine->mode(), int(withImage && paste ? ToolMode::Clipart : ToolMode::Composition));
        engine->setMode(ToolMode::ColorCorrection);
        EngineFixture::closeAllDocuments();
    }
};

TESSARO_TEST_MAIN(TestPasteDialog)
#include "tst_pastedialog.moc"
