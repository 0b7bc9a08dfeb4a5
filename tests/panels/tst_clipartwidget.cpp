// The clipart panel against the real engine and clipart tool: categories from order.dat, adding
// and replacing pictures, the shadow-level rule, Apply/Cancel reports, Reset all and the
// remembered folder of the file dialog.
#include "testsupport.h"
#include "toolrig.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/clipartwidget.h"
#include "render/clipartpainter.h"
#include "tools/clipart.h"
#include "ui_clipartwidget.h"
#include "../engine/enginefixture.h"

// Engine, clipart tool and the process's current directory are shared by the tests, while each
// test builds its own panel. What a test leaves in the shared objects therefore has to be undone
// in cleanup().
class TestClipartWidget : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Filled by the sink that initTestCase() installs, one list of fields for each report. It is
    // emptied after each test, so reports.last() needs a report from the running test.
    QVector<QStringList> reports;

    Engine *engine() { return Engine::instance(); }

    // Writes to a path relative to the current directory, which initTestCase() has moved into the
    // temporary folder. Call it before the panel gets its tools, because the categories are
    // checked straight after setTools(). The file is closed, and so flushed, when the helper
    // returns.
    static void writeOrder(const QByteArray &text)
    {
        QDir().mkpath(QStringLiteral("cliparts"));
        QFile file(QStringLiteral("cliparts/order.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // Builds a 1600 x 1200 photo shown at half size, which gives the visible rectangle of 800 x
    // 600. Scale, rectangle and transform have to agree: the middle of the photo, (800, 600), is
    // where a new picture is expected to land.
    Document *openDocument()
    {
        Document *doc = EngineFixture::openDocument();
        doc->images[DocumentImage::Source] = TestSupport::gradientImage(1600, 1200);
        doc->preset.mainImg = doc->images[DocumentImage::Source];
        // Copied after the main image is set, so the document starts with a preset equal to its
        // initial one.
        doc->initialPreset = doc->preset;
        doc->viewScale = 0.5f;
        doc->mainVisibleRect = QRectF(0, 0, 800, 600);
        doc->mainTransform = QTransform::fromScale(0.5, 0.5);
        return doc;
    }

    // Saves a small picture under the temporary folder and returns its full path. A repeated name
    // overwrites the earlier file, so pictures that must be told apart need names of their own.
    QString picture(const QString &name, QColor colour = Qt::red)
    {
        const QString path = dir.filePath(name);
        TestSupport::solidImage(40, 20, colour, QImage::Format_ARGB32).save(path);
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QDir::setCurrent(dir.path());
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        // The sink captures this object, so cleanupTestCase() has to take it off before the object
        // goes away.
        UsageTracker::setSink([this](const QStringList &r) { reports << r; });
    }

    void cleanupTestCase() { UsageTracker::setSink(nullptr); }

    void cleanup()
    {
        // The selection is dropped while the document is still open. The reports are cleared last,
        // so that anything sent during these steps does not reach the next test.
        TestTools::tools()->clipart()->resetSelection();
        EngineFixture::closeAllDocuments();
        reports.clear();
    }

    void categoriesFollowOrderDat_data()
    {
        QTest::addColumn<QByteArray>("order");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("two lines") << QByteArray("All\nFestive") << QStringList({"All", "Festive"});
        // The text after the last line break counts as an entry, so two names with a final break
        // give three categories, the third with an empty name. The carriage returns must not end
        // up in the names.
        QTest::newRow("trailing break") << QByteArray("All\r\nFestive\r\n")
                                        << QStringList({"All", "Festive", ""});
    }

    void categoriesFollowOrderDat()
    {
        QFETCH(QByteArray, order);
        QFETCH(QStringList, entries);
        writeOrder(order);
        ClipartWidget panel;
        panel.setTools(TestTools::tools());
        QComboBox *box = panel.form()->categoryBox;
        QStringList shown;
        for (int i = 0; i < box->count(); ++i)
            shown << box->itemText(i);
        QCOMPARE(shown, entries);
        // Before any picture is added, each category holds one item, the marker for a custom
        // picture. That is why the counts below are 2 after one picture: the marker plus f.png.
        for (const QString &name : entries) {
            const QVector<ClipartWidget::ClipartItem> items = panel.categories().value(name);
            QCOMPARE(items.size(), 1);
            QCOMPARE(items.first().path, ClipartWidget::CustomMarker);
        }
        // A picture of a listed category shows under it and under "All".
        panel.addPreview(TestSupport::solidImage(144, 96, Qt::green), picture("f.png"), QStringLiteral("Festive"));
        QCOMPARE(panel.categories().value(QStringLiteral("Festive")).size(), 2);
        QCOMPARE(panel.categories().value(QStringLiteral("All")).size(), 2);
        QCOMPARE(panel.form()->previewWidget->count(), 2);
    }

    void firstClickAddsNextClickReplaces()
    {
        writeOrder("All\nFestive");
        ClipartWidget panel;
        panel.setTools(TestTools::tools());
        connect(engine(), &Engine::readPreset, &panel, &ClipartWidget::readPreset);
        Document *doc = openDocument();
        const QString first = picture("first.png");
        const QString second = picture("second.png", Qt::blue);
        panel.addPreview(TestSupport::solidImage(144, 96, Qt::red), first, QStringLiteral("Festive"));
        panel.addPreview(TestSupport::solidImage(144, 96, Qt::blue), second, QStringLiteral("Festive"));
        panel.enterTool();
        QListWidget *list = panel.form()->previewWidget;
        // The marker entry takes row 0, so the two pictures are rows 1 and 2.
        QCOMPARE(list->count(), 3);

        panel.on_previewWidget_itemClicked(list->item(1));
        engine()->compute();
        QCOMPARE(doc->preset.clipartPresets.size(), 1);
        // A reference into the vector, good only while the vector is left alone. The checks after
        // the second click index the vector again.
        const ClipartPreset &added = doc->preset.clipartPresets[0];
        QCOMPARE(added.image, first);
        QCOMPARE(added.pos, QPointF(800, 600));
        QCOMPARE(added.opacity, 100);
        QCOMPARE(added.shadowOpacity, 0);
        QCOMPARE(added.shadowSoftness, 30);
        QCOMPARE(added.shadowAngle, 135.0f);
        QCOMPARE(added.shadowShift, 30);
        QVERIFY(!added.size.isEmpty());
        QVERIFY(panel.form()->contentWidget->isEnabled());

        // An angle no new picture would have: if the second click added or rebuilt the picture
        // instead of swapping its image, the 20 degrees would be lost.
        doc->preset.clipartPresets[0].angle = 20;
        panel.on_previewWidget_itemClicked(list->item(2));
        QCOMPARE(doc->preset.clipartPresets.size(), 1);
        QCOMPARE(doc->preset.clipartPresets[0].image, second);
        QCOMPARE(doc->preset.clipartPresets[0].angle, 20.0f);
        disconnect(engine(), &Engine::readPreset, &panel, &ClipartWidget::readPreset);
    }

    void shadowLevelRisesWithItsControls_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("level");
        QTest::newRow("softness") << "sSoftessSlider" << 50;
        QTest::newRow("shift") << "sShiftSlider" << 50;
        QTest::newRow("angle slider") << "sAngleSlider" << 50;
        // Typing an angle moves the angle slider too, yet must leave the level at 0, unlike a move
        // of the slider itself.
        QTest::newRow("angle typed") << "sAngleSpinBox" << 0;
    }

    void shadowLevelRisesWithItsControls()
    {
        QFETCH(QString, control);
        QFETCH(int, level);
        ClipartWidget panel;
        panel.setTools(TestTools::tools());
        Ui::ClipartWidget *ui = panel.form();
        // Starts from no shadow, so a level of 50 afterwards can come only from the control under
        // test.
        ui->sOpacitySlider->setValue(0);
        if (control == QLatin1String("sAngleSpinBox")) {
            ui->sAngleSpinBox->setValue(47);
            // The slider counts tenths of a degree: 47 typed gives 470.
            QCOMPARE(ui->sAngleSlider->value(), 470);
        } else {
            // A slider signals only a real change, so the number must differ from the value it
            // already shows.
            panel.findChild<QSlider *>(control)->setValue(77);
        }
        QCOMPARE(ui->sOpacitySlider->value(), level);
    }

    void applyCancelAndResetAll()
    {
        writeOrder("All");
        ClipartWidget panel;
        panel.setTools(TestTools::tools());
        Document *doc = openDocument();
        // With a picture already there, Apply without edits must still report No_Changed: the
        // report depends on what happened since enterTool(), not on whether pictures exist.
        doc->preset.clipartPresets.append(ClipartPreset()); // placed before the tool opened
        panel.enterTool();
        panel.form()->completeButton->click();
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Clipart", "No_Changed"}));

        panel.enterTool();
        panel.addImage(picture("a.png"));
        panel.form()->completeButton->click();
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Clipart", "Apply"}));

        panel.enterTool();
        panel.addImage(picture("b.png"));
        QSignalSpy done(&panel, &ClipartWidget::completeButtonClicked);
        panel.form()->cancelButton->click();
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Clipart", "Cancel"}));
        // The three are the picture placed beforehand, a.png from the applied round and b.png from
        // the cancelled one.
        QCOMPARE(doc->preset.clipartPresets.size(), 3);
        QCOMPARE(done.count(), 1);

        panel.reset();
        QVERIFY(doc->preset.clipartPresets.isEmpty());
        QVERIFY(engine()->clipartPainter()->cachedPictures().isEmpty());
    }

    void chosenFileIsAddedAndRemembered()
    {
        writeOrder("All");
        ClipartWidget panel;
        panel.setTools(TestTools::tools());
        Document *doc = openDocument();
        QSettings().remove(QStringLiteral("clipartLastPath"));
        QString filter;
        // Stands in for the file dialog. An empty path means the user closed it without choosing,
        // and then openCustomImage() returns false and adds nothing.
        panel.chooseFile = [&filter](const QString &, const QString &f) {
            filter = f;
            return QString();
        };
        QVERIFY(!panel.openCustomImage());
        QVERIFY(doc->preset.clipartPresets.isEmpty());
        QCOMPARE(filter, QStringLiteral("All images (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff)"));
        const QString file = picture("chosen.png");
        QString start;
        panel.chooseFile = [&](const QString &s, const QString &) {
            start = s;
            return file;
        };
        QVERIFY(panel.openCustomImage());
        QCOMPARE(doc->preset.clipartPresets.size(), 1);
        QVERIFY(panel.form()->settingsButton->isChecked());
        QCOMPARE(QSettings().value(QStringLiteral("clipartLastPath")).toString(), file);
        // The second opening shows what was remembered: the dialog is handed the full path of the
        // chosen file as its start, not just the folder.
        panel.openCustomImage();
        QCOMPARE(start, file);
    }
};

TESSARO_TEST_MAIN(TestClipartWidget)
#include "tst_clipartwidget.moc"
