// The RAW profile dialog: camera labels, the preset grid and the edit state it prepares.
#include "testsupport.h"

#include "../engine/bakefixture.h"
#include "../engine/enginefixture.h"

#include "app/globals.h"
#include "gui/drawwidget.h"
#include "panels/rawpresetwidget.h"

#include "ui_rawpresetwidget.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

// Only saturation and the unsharp mask radius vary between tests. The default 240 x 160 preview is
// also the icon size that gridGeometry() expects.
Effect rawPreset(const QString &name, int saturation, float radius, QSize preview = QSize(240, 160))
{
    Effect effect;
    effect.name = name;
    effect.preview = TestSupport::solidImage(preview.width(), preview.height(), Qt::darkCyan);
    effect.preset.saturation.value = saturation;
    effect.preset.unsharpMask.amount = 40;
    effect.preset.unsharpMask.radius = radius;
    return effect;
}

// Saturation is 10 plus the index, so the value found in a dialog's preset tells which tile was
// applied: 11 means item 1 and 13 means item 3.
QVector<Effect> presets(int n)
{
    QVector<Effect> list;
    for (int i = 0; i < n; ++i)
        list.append(rawPreset(QStringLiteral("p%1").arg(i), 10 + i, 1.3f));
    return list;
}

} // namespace

class TestRawPresetWidget : public QObject {
    Q_OBJECT
private:
    // The returned document stays open until cleanup() closes it. The photo's size matters to
    // callers, because the sharpening radius is scaled by width plus height.
    Document *openPhoto(int width, int height)
    {
        Document *doc = EngineFixture::openDocument();
        BakeFixture::loadImage(*doc, BakeFixture::photo(width, height));
        return doc;
    }

private slots:
    // Runs after each test, even one that a failed comparison left early. dpiFactor is a global
    // that gridGeometry() changes, so without the reset later dialogs would be laid out at 1.5.
    void cleanup()
    {
        dpiFactor = 1.0f;
        EngineFixture::closeAllDocuments();
    }

    void cameraLabels_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("camera");
        QTest::addColumn<QString>("exposure");
        QTest::addColumn<QString>("shot");
        const QStringList all = {"Make", "Model", "FNumber", "ExposureTime", "ISOSpeedRatings", "FocalLength",
                                 "Resolution", "DateTime"};
        QTest::newRow("everything") << all << "Kam K5" << "f/5.6  1/125sec  ISO-200  35mm"
                                    << "Size: 4000 x 3000  Date: 2024:05:01 10:00:00";
        QStringList noMake = all;
        noMake.removeAll("Make");
        // The space between make and model stays when the make is absent, so the expected label
        // starts with a blank.
        QTest::newRow("no make") << noMake << " K5" << "f/5.6  1/125sec  ISO-200  35mm"
                                 << "Size: 4000 x 3000  Date: 2024:05:01 10:00:00";
        QStringList noAperture = all;
        noAperture.removeAll("FNumber");
        noAperture.removeAll("Resolution");
        // Each exposure part after the first brings its own two-space separator, so dropping the
        // f-number leaves the text starting with two spaces. The date behaves the same way when
        // the size is gone.
        QTest::newRow("no f-number, no size") << noAperture << "Kam K5" << "  1/125sec  ISO-200  35mm"
                                              << "  Date: 2024:05:01 10:00:00";
        QTest::newRow("nothing") << QStringList() << "" << "" << "";
    }

    void cameraLabels()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, camera);
        QFETCH(QString, exposure);
        QFETCH(QString, shot);
        const QMap<QString, QString> values = {{"Make", "Kam"}, {"Model", "K5"}, {"FNumber", "5.6"},
                                               {"ExposureTime", "1/125"}, {"ISOSpeedRatings", "200"},
                                               {"FocalLength", "35"}, {"Resolution", "4000 x 3000"},
                                               {"DateTime", "2024:05:01 10:00:00"}};
        QMap<QString, QString> info;
        // A key that is left out is absent from the map, which is a different case from a key with
        // an empty value.
        for (const QString &key : keys)
            info.insert(key, values.value(key));
        RawPresetWidget dialog;
        dialog.setCameraInfo(info);
        QCOMPARE(dialog.form()->metadataLabel->text(), camera);
        QCOMPARE(dialog.form()->metadataLabel_2->text(), exposure);
        QCOMPARE(dialog.form()->metadataLabel_3->text(), shot);
    }

    void gridGeometry_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::newRow("nine") << 9 << 3;
        // Three tiles go in a row and a partly filled row counts in full: nine tiles need 3 rows,
        // ten need 4.
        QTest::newRow("ten") << 10 << 4;
        QTest::newRow("one") << 1 << 1;
    }

    void gridGeometry()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        openPhoto(60, 40);
        // The factor is set before the dialog is built, so both its construction and setPresets()
        // see 1.5.
        dpiFactor = 1.5f;
        RawPresetWidget dialog;
        QVector<Effect> list = presets(count);
        dialog.setPresets(list);
        QListWidget *grid = dialog.form()->listWidget;
        QCOMPARE(grid->count(), count);
        QCOMPARE(grid->iconSize(), QSize(240, 160));
        for (int i = 0; i < count; ++i) {
            QCOMPARE(grid->item(i)->text(), list.at(i).name);
            // The 240 x 160 preview divided by 1.5 is 160 x 106.67, rounded to a tile of 160 x
            // 107. The item is 4 pixels larger each way, giving 164 x 111.
            QCOMPARE(grid->item(i)->sizeHint(), QSize(164, 111));
            auto *tile = qobject_cast<DrawWidget *>(grid->itemWidget(grid->item(i)));
            QVERIFY(tile);
            QCOMPARE(tile->size(), QSize(160, 107));
            QCOMPARE(tile->imageOffset(), QPoint(3, 3));
        }
        // The width is 240 * 3 / 1.5 + 41 = 521 whatever the count. The height follows the rows
        // and is truncated: 3 rows give 320 + 15 + 133 = 468, and 4 rows give 426.67 + 20 + 133,
        // cut to 579.
        QCOMPARE(dialog.size(), QSize(int(240 * 3 / 1.5 + 41), int(160.0 * rows / 1.5 + rows * 5 + 133)));
    }

    void applyWithoutClickTakesFirst()
    {
        Document *doc = openPhoto(4000, 3000);
        // A crop that the presets don't carry, set on the document first so that its survival in
        // the dialog's result can be checked.
        doc->preset.cropPreset.rect = QRectF(10, 10, 100, 100);
        RawPresetWidget dialog;
        QVector<Effect> list = {rawPreset("a", 30, 1.3f, QSize(30, 20)), rawPreset("b", 60, 2.5f, QSize(30, 20))};
        dialog.setPresets(list);
        dialog.show();
        // No tile has been clicked, so accepting must yield the first entry, with saturation 30
        // and not 60.
        QTest::mouseClick(dialog.form()->completeButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.preset.saturation.value, 30);
        // Radius scaled by (4000 + 3000) / 5000; what the preset leaves out stays the document's.
        QVERIFY(qAbs(dialog.preset.unsharpMask.radius - 1.82f) < 1e-5f);
        QCOMPARE(dialog.preset.cropPreset.rect, QRectF(10, 10, 100, 100));
        QVERIFY(!dialog.preset.mainImg.isNull());
        // The document itself is untouched.
        QCOMPARE(doc->preset.saturation.value, 0);
    }

    // The factor is (4000 + 3000) / 5000 = 1.4, so a graduated region's radius goes from 1.3 to
    // 1.82. A radial region's radius is expected to come through unscaled at 1.3.
    void regionRadiiScaled()
    {
        openPhoto(4000, 3000);
        RegionPreset region;
        region.unsharpMask.radius = 1.3f;
        Preset raw;
        raw.graduatedPreset = {region};
        raw.radialPreset = {region};
        RawPresetWidget dialog;
        dialog.applyPreset(raw);
        QCOMPARE(dialog.preset.graduatedPreset.size(), 1);
        QCOMPARE(dialog.preset.radialPreset.size(), 1);
        QVERIFY(qAbs(dialog.preset.graduatedPreset.at(0).unsharpMask.radius - 1.82f) < 1e-5f);
        QCOMPARE(dialog.preset.radialPreset.at(0).unsharpMask.radius, 1.3f);
    }

    void clicksThenCancelChangeNothingOnTheDocument()
    {
        Document *doc = openPhoto(300, 200);
        // A copy taken before the dialog exists, to compare with the document after the clicks and
        // Cancel.
        const Preset before = doc->preset;
        RawPresetWidget dialog;
        QVector<Effect> list = presets(4);
        dialog.setPresets(list);
        dialog.show();
        QListWidget *grid = dialog.form()->listWidget;
        // The item rectangles used below depend on the list having been laid out, so the window
        // has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Two clicks in turn show that the later one replaces the earlier: item 1 is clicked last,
        // so saturation ends at 10 + 1 = 11.
        for (int i : {2, 1}) {
            const QRect rect = grid->visualItemRect(grid->item(i));
            // Item views take their mouse events on the viewport, and visualItemRect() is in
            // viewport coordinates as well.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        }
        QCOMPARE(dialog.preset.saturation.value, 11);
        QTest::mouseClick(dialog.form()->cancelButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(doc->preset.isEqual(before, false, true, false));

        // A double click applies and accepts.
        dialog.show();
        const QRect rect = grid->visualItemRect(grid->item(3));
        // A plain click comes before the double click, as it does with a real mouse. Item 3 then
        // gives 10 + 3 = 13.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.preset.saturation.value, 13);
    }

    void emptyListAndClear()
    {
        openPhoto(60, 40);
        RawPresetWidget dialog;
        QVector<Effect> list = presets(2);
        dialog.setPresets(list);
        QVector<Effect> none;
        dialog.setPresets(none);
        // Passing an empty list doesn't empty the grid: the two earlier tiles remain, and clear()
        // is what removes them.
        QCOMPARE(dialog.form()->listWidget->count(), 2);
        // A new photo starts from nothing: no earlier result can be applied to it.
        dialog.clear();
        QCOMPARE(dialog.form()->listWidget->count(), 0);
        QVERIFY(dialog.preset.mainImg.isNull());
        dialog.setPresets(none);
        // With the grid cleared and no presets given, there is no first entry to fall back on, so
        // the result stays without an image.
        QVERIFY(dialog.preset.mainImg.isNull());
    }

    void noDocumentAppliesNothing()
    {
        EngineFixture::closeAllDocuments();
        RawPresetWidget dialog;
        QVector<Effect> list = presets(1);
        dialog.setPresets(list);
        // A preset was supplied, but there is no document to build on. The null main image is how
        // the dialog's result shows that nothing was prepared.
        QVERIFY(dialog.preset.mainImg.isNull());
        QCOMPARE(dialog.windowFlags() & (Qt::Window | Qt::WindowCloseButtonHint),
                 Qt::WindowFlags(Qt::Window | Qt::WindowCloseButtonHint));
        // Qt 5 gives dialogs the context help button by default, so its absence has to be checked
        // separately from the flags that are present.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
    }
};

TESSARO_TEST_MAIN(TestRawPresetWidget)
#include "tst_rawpresetwidget.moc"
