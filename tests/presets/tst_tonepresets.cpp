/*
 * Exercises the tone adjustment records: how they are written to and read from JSON, how they
 * compare, and how they derive a mean, a lookup table or a colour. Table-driven slots feed them
 * rows of input and expected results. The exposure tests also steer a callback through two
 * file-level globals, and init() resets these and the registered callback so that no row sees what
 * an earlier one left. The reader tests give their targets marker values first, which separates a
 * field read as 0 from one left untouched.
 */
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstring>

#include "app/logcolors.h"
#include "presets/tonepresets.h"

namespace {

// A constant table makes the expected result the same at every index, so one number per test row
// can describe the whole lut.
QVector<float> table(float v)
{
    return QVector<float>(ExposurePreset::LutSize, v);
}

// Stands in for the open document in updateLut(): the initial exposure it hands out.
bool g_documentOpen = false;
// Handed out by fakeInitialSource() only while g_documentOpen is true; updateLutFallback() fills
// its tables and later compares the preset against it.
ExposurePreset g_initial;

// On false the argument is left as it was, so the caller must look at the result before using it.
bool fakeInitialSource(ExposurePreset &initial)
{
    if (!g_documentOpen)
        return false;
    initial = g_initial;
    return true;
}

} // namespace

class TestTonePresets : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and again before each data row. The callback
    // and the globals outlive a single row, so without the reset a source installed by one
    // fallback row would still answer in the "no source" case.
    void init()
    {
        g_documentOpen = false;
        g_initial = ExposurePreset();
        ExposurePreset::setInitialSource(nullptr);
    }

    void writersAndRoundTrip()
    {
        // Every record gets a nonzero value in its stored fields, and several also get one in a
        // tuning field that must not reach the JSON. Reading into fresh records then shows both
        // what was kept and what was dropped.
        HslPreset hsl[HslPreset::Count];
        BwPreset bw[BwPreset::Count];
        PartExpPreset partExp[PartExpPreset::Count];
        // One loop fills both arrays, which relies on HslPreset::Count and BwPreset::Count being
        // equal; the size checks below expect 8 for each.
        for (int i = 0; i < HslPreset::Count; ++i) {
            hsl[i].hue = i - 4;
            hsl[i].saturation = 10 * i;
            hsl[i].lightness = -3 * i;
            hsl[i].position = 40 * i; // tuning: never written
            bw[i].value = 7 * i - 20;
        }
        for (int i = 0; i < PartExpPreset::Count; ++i) {
            partExp[i].value = 25 * i - 50;
            partExp[i].level = 9;
        }
        ContrastPreset contrast;
        contrast.value = 33;
        // Differs from the 127 that a fresh record holds, so the check on contrast2.mean below
        // would fail if the mean were saved.
        contrast.mean = 90;
        ExposurePreset exposure;
        exposure.value = -40;
        exposure.up = table(0.5f);
        SaturationPreset saturation;
        saturation.value = 12;
        HuePreset hue;
        hue.value = -8;
        TempPreset temp;
        temp.value = 55;
        ClarityPreset clarity;
        clarity.value = 70;
        VibrancePreset vibrance;
        vibrance.value = -15;

        QJsonObject json;
        // An entry placed before the writers run; it must still be among the keys afterwards, as
        // each writer adds to the object and does not replace it.
        json.insert(QStringLiteral("name"), QStringLiteral("kept"));
        HslPreset::effectToJson(json, hsl);
        BwPreset::effectToJson(json, bw);
        PartExpPreset::effectToJson(json, partExp);
        ContrastPreset::effectToJson(json, contrast);
        ExposurePreset::effectToJson(json, exposure);
        SaturationPreset::effectToJson(json, saturation);
        HuePreset::effectToJson(json, hue);
        TempPreset::effectToJson(json, temp);
        ClarityPreset::effectToJson(json, clarity);
        VibrancePreset::effectToJson(json, vibrance);

        QStringList keys = json.keys();
        keys.sort();
        // The exact key list guards the file format. Clarity is stored under the flat name
        // "clarity.value", where the other single-value records use a bare word.
        QCOMPARE(keys, QStringList({"bw", "clarity.value", "contrast", "exposure", "hsl", "hue", "name",
                                    "partExp", "saturation", "temp", "vibrance"}));
        QCOMPARE(json.value("hsl").toArray().size(), 8);
        // QJsonObject returns its keys sorted, so this order does not depend on the writer.
        // Position is absent although it was set above.
        QCOMPARE(json.value("hsl").toArray().at(3).toObject().keys(),
                 QStringList({"hue", "lightness", "saturation"}));
        QCOMPARE(json.value("bw").toArray().size(), 8);
        // The four values come from 25 * i - 50, stored as plain numbers; level, set to 9, has no
        // place in this form.
        QCOMPARE(json.value("partExp").toArray(), QJsonArray({-50, -25, 0, 25}));
        QCOMPARE(json.value("contrast").toInt(), 33);
        QCOMPARE(json.value("clarity.value").toInt(), 70);

        HslPreset hsl2[HslPreset::Count];
        BwPreset bw2[BwPreset::Count];
        PartExpPreset partExp2[PartExpPreset::Count];
        ContrastPreset contrast2;
        ExposurePreset exposure2;
        SaturationPreset saturation2;
        HuePreset hue2;
        TempPreset temp2;
        ClarityPreset clarity2;
        VibrancePreset vibrance2;
        HslPreset::jsonToEffect(json, hsl2);
        BwPreset::jsonToEffect(json, bw2);
        PartExpPreset::jsonToEffect(json, partExp2);
        ContrastPreset::jsonToEffect(json, contrast2);
        ExposurePreset::jsonToEffect(json, exposure2);
        SaturationPreset::jsonToEffect(json, saturation2);
        HuePreset::jsonToEffect(json, hue2);
        TempPreset::jsonToEffect(json, temp2);
        ClarityPreset::jsonToEffect(json, clarity2);
        VibrancePreset::jsonToEffect(json, vibrance2);

        for (int i = 0; i < HslPreset::Count; ++i) {
            // isEqual() ignores the tuning fields, so position needs its own check on the next
            // line: it was 40 * i in the source and must stay 0 here.
            QVERIFY(hsl2[i].isEqual(hsl[i]));
            QCOMPARE(hsl2[i].position, 0);
            QVERIFY(bw2[i].isEqual(bw[i]));
        }
        for (int i = 0; i < PartExpPreset::Count; ++i) {
            QVERIFY(partExp2[i].isEqual(partExp[i]));
            QCOMPARE(partExp2[i].level, 0);
        }
        QVERIFY(contrast2.isEqual(contrast));
        QCOMPARE(contrast2.mean, 127);
        QVERIFY(exposure2.isEqual(exposure));
        QVERIFY(exposure2.up.isEmpty());
        QVERIFY(saturation2.isEqual(saturation));
        QVERIFY(hue2.isEqual(hue));
        QVERIFY(temp2.isEqual(temp));
        QVERIFY(clarity2.isEqual(clarity));
        QVERIFY(vibrance2.isEqual(vibrance));
    }

    // Whole-number readers: only integral JSON numbers count; everything else reads as 0, and an
    // absent key leaves the value alone.
    void wholeNumberReaders_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("expected");
        QTest::newRow("contrast int") << "contrast" << QByteArray(R"({"contrast": 12})") << 12;
        QTest::newRow("contrast fraction") << "contrast" << QByteArray(R"({"contrast": 12.5})") << 0;
        QTest::newRow("contrast string") << "contrast" << QByteArray(R"({"contrast": "12"})") << 0;
        // JSON has a single number type, so 12.0 is as integral as 12 and is accepted, while 12.5
        // is not rounded but read as 0.
        QTest::newRow("contrast whole double") << "contrast" << QByteArray(R"({"contrast": 12.0})") << 12;
        // A null value still counts as a present key, so the result is 0 and not the starting -7.
        QTest::newRow("contrast null") << "contrast" << QByteArray(R"({"contrast": null})") << 0;
        QTest::newRow("contrast absent") << "contrast" << QByteArray(R"({"other": 5})") << -7;
        QTest::newRow("exposure") << "exposure" << QByteArray(R"({"exposure": -30})") << -30;
        QTest::newRow("saturation bool") << "saturation" << QByteArray(R"({"saturation": true})") << 0;
        QTest::newRow("hue") << "hue" << QByteArray(R"({"hue": 17})") << 17;
        QTest::newRow("temp") << "temp" << QByteArray(R"({"temp": -100})") << -100;
        QTest::newRow("clarity flat key") << "clarity" << QByteArray(R"({"clarity.value": 44})") << 44;
        // The reader looks up the literal key "clarity.value" and does not walk into a nested
        // object, so this input counts as an absent key.
        QTest::newRow("clarity nested is not the key")
            << "clarity" << QByteArray(R"({"clarity": {"value": 44}})") << -7;
        QTest::newRow("vibrance") << "vibrance" << QByteArray(R"({"vibrance": 3})") << 3;
    }
    void wholeNumberReaders()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, json);
        QFETCH(int, expected);
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        int value = 0;
        if (key == "contrast") {
            ContrastPreset p;
            // The start value of -7, used in every branch, appears in no input row; seeing it
            // afterwards means that the reader did not write.
            p.value = -7;
            ContrastPreset::jsonToEffect(o, p);
            value = p.value;
        } else if (key == "exposure") {
            ExposurePreset p;
            p.value = -7;
            ExposurePreset::jsonToEffect(o, p);
            value = p.value;
        } else if (key == "saturation") {
            SaturationPreset p;
            p.value = -7;
            SaturationPreset::jsonToEffect(o, p);
            value = p.value;
        } else if (key == "hue") {
            HuePreset p;
            p.value = -7;
            HuePreset::jsonToEffect(o, p);
            value = p.value;
        } else if (key == "temp") {
            TempPreset p;
            p.value = -7;
            TempPreset::jsonToEffect(o, p);
            value = p.value;
        } else if (key == "clarity") {
            ClarityPreset p;
            p.value = -7;
            ClarityPreset::jsonToEffect(o, p);
            value = p.value;
        } else {
            // Any key not named above ends up here, so a row for a new record needs its own branch
            // or it would silently test vibrance.
            VibrancePreset p;
            p.value = -7;
            VibrancePreset::jsonToEffect(o, p);
            value = p.value;
        }
        QCOMPARE(value, expected);
    }

    // Array readers: a wrong size changes nothing; a malformed hsl element stops reading there.
    void arrayReaders_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // Expected hue of the eight hsl entries, the eight bw values and the four partExp values
        // (all start at -1).
        QTest::addColumn<QVector<int>>("hue");
        QTest::addColumn<QVector<int>>("bw");
        QTest::addColumn<QVector<int>>("partExp");
        const QVector<int> none8(8, -1), none4(4, -1);
        // An absent array is silent, unlike one of the wrong size, which is reported.
        QTest::newRow("empty object") << QByteArray("{}") << QString() << none8 << none8 << none4;
        QTest::newRow("hsl seven")
            << QByteArray(R"({"hsl": [{"hue":1,"saturation":1,"lightness":1},{"hue":1,"saturation":1,"lightness":1},
                {"hue":1,"saturation":1,"lightness":1},{"hue":1,"saturation":1,"lightness":1},
                {"hue":1,"saturation":1,"lightness":1},{"hue":1,"saturation":1,"lightness":1},
                {"hue":1,"saturation":1,"lightness":1}]})")
            << "Loading from json: hsl array wrong size" << none8 << none8 << none4;
        // The first two elements keep what was read, 10 and 11. The third is rejected as a whole:
        // its hue of 12 is not stored even though that key is present. The valid elements after it
        // are not reached.
        QTest::newRow("hsl third lacks lightness")
            << QByteArray(R"({"hsl": [{"hue":10,"saturation":1,"lightness":1},{"hue":11,"saturation":1,"lightness":1},
                {"hue":12,"saturation":1},{"hue":13,"saturation":1,"lightness":1},
                {"hue":14,"saturation":1,"lightness":1},{"hue":15,"saturation":1,"lightness":1},
                {"hue":16,"saturation":1,"lightness":1},{"hue":17,"saturation":1,"lightness":1}]})")
            << "Loading from json: hsl element wrong format" << QVector<int>({10, 11, -1, -1, -1, -1, -1, -1})
            << none8 << none4;
        // All eight elements are bad, yet a single message is expected, because reading ends at
        // the first one.
        QTest::newRow("hsl element not an object")
            << QByteArray(R"({"hsl": [5, 1, 2, 3, 4, 5, 6, 7]})") << "Loading from json: hsl element wrong format"
            << none8 << none8 << none4;
        // A key that is present but holds no array is reported as a wrong size, not treated as
        // absent.
        QTest::newRow("hsl not an array")
            << QByteArray(R"({"hsl": {"hue": 3}})") << "Loading from json: hsl array wrong size" << none8 << none8
            << none4;
        // The size is right, so bad elements do not stop the reading: 4.5 and "5" each become 0
        // and the 6 after them is still stored.
        QTest::newRow("bw eight")
            << QByteArray(R"({"bw": [1, 2, 3, 4.5, "5", 6, 7, 8]})") << QString() << none8
            << QVector<int>({1, 2, 3, 0, 0, 6, 7, 8}) << none4;
        QTest::newRow("bw nine")
            << QByteArray(R"({"bw": [1, 2, 3, 4, 5, 6, 7, 8, 9]})") << "Loading from json: bw array wrong size"
            << none8 << none8 << none4;
        // The readers are independent: the rejected partExp array does not keep the bw values in
        // the same object from being applied.
        QTest::newRow("partExp three, rest still read")
            << QByteArray(R"({"partExp": [1, 2, 3], "bw": [1, 1, 1, 1, 1, 1, 1, 1]})")
            << "Loading from json: partExp array wrong size" << none8 << QVector<int>(8, 1) << none4;
        QTest::newRow("partExp four")
            << QByteArray(R"({"partExp": [-5, 0, 5, 100]})") << QString() << none8 << none8
            << QVector<int>({-5, 0, 5, 100});
    }
    void arrayReaders()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        QFETCH(QVector<int>, hue);
        QFETCH(QVector<int>, bw);
        QFETCH(QVector<int>, partExp);

        HslPreset hsl[HslPreset::Count];
        BwPreset bwPresets[BwPreset::Count];
        PartExpPreset parts[PartExpPreset::Count];
        // The marker -1 is what the tables expect for entries that were not written; it differs
        // from the 0 that a malformed number yields.
        for (auto &h : hsl)
            h.hue = -1;
        for (auto &b : bwPresets)
            b.value = -1;
        for (auto &p : parts)
            p.value = -1;

        // Created before the readers run so that it sees their warnings; the check below demands
        // either none or exactly one, including its colour prefix.
        TestSupport::MessageCatcher catcher;
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        HslPreset::jsonToEffect(o, hsl);
        BwPreset::jsonToEffect(o, bwPresets);
        PartExpPreset::jsonToEffect(o, parts);

        if (message.isEmpty())
            QVERIFY(catcher.messages().isEmpty());
        else
            QCOMPARE(catcher.messages(), QStringList({LogColor::Warning + message}));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(hsl[i].hue, hue[i]);
            QCOMPARE(bwPresets[i].value, bw[i]);
        }
        for (int i = 0; i < 4; ++i)
            QCOMPARE(parts[i].value, partExp[i]);
    }

    void equality()
    {
        HslPreset a, b;
        // Position, range and smooth are tuning and must not make two records differ; only the
        // change of lightness further down does.
        b.position = 5;
        b.range = 6;
        b.smooth = 7;
        QVERIFY(a.isEqual(b));
        b.lightness = 1;
        QVERIFY(!a.isEqual(b));

        ContrastPreset c1, c2;
        c2.mean = 12;
        QVERIFY(c1.isEqual(c2));

        TempPreset t1, t2;
        // The colour is derived from the value by updateColor(), so a different r alone is no
        // difference between settings.
        t2.r = 9;
        QVERIFY(t1.isEqual(t2));
        t2.value = 1;
        QVERIFY(!t1.isEqual(t2));

        ExposurePreset e1, e2;
        // Tables and lut are working data too. Were they compared, a preset whose lut has been
        // built would differ from the same setting freshly loaded.
        e2.up = table(1.0f);
        e2.lut[3] = 5;
        QVERIFY(e1.isEqual(e2));

        PartExpPreset p1, p2;
        p2.level = 3;
        p2.compression = 4;
        TestSupport::MessageCatcher catcher;
        // Asking for messages while only tuning fields differ must stay silent; the text appears
        // only when the flag is set and the values differ.
        QVERIFY(p1.isEqual(p2, true));
        QVERIFY(catcher.messages().isEmpty());
        p2.value = -12;
        QVERIFY(!p1.isEqual(p2, false));
        QVERIFY(catcher.messages().isEmpty());
        QVERIFY(!p1.isEqual(p2, true));
        // The message lists the value of the object the call was made on first, 0, and then the
        // argument's, -12.
        QCOMPARE(catcher.messages(), QStringList({QStringLiteral("\033[0m 0 -12")}));
    }

    void computeMean_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<int>("mean");
        // The record starts with a mean of 1, so 127 here shows that an empty image resets the
        // mean to the neutral value and does not keep the old one.
        QTest::newRow("null") << QImage() << 127;
        QTest::newRow("white 4x1 rgb") << TestSupport::solidImage(4, 1, Qt::white) << 255;
        QImage bytes(4, 1, QImage::Format_RGB888); // 12 bytes 0..11: 66 / 12 = 5.5, rounded down
        for (int i = 0; i < 12; ++i)
            bytes.bits()[i] = uchar(i);
        QTest::newRow("rounded down") << bytes << 5;
        // 5 pixels make 15 bytes in a 16-byte line: the padding byte counts, as a zero, whatever
        // the memory under it holds.
        QImage padded(5, 1, QImage::Format_RGB888);
        // The 15 pixel bytes sum to 15 * 32 = 480, and 480 / 16 = 30. Counting the 255 written
        // into the padding would give 735 / 16, or 45; leaving the padding out of the divisor
        // would give 32.
        padded.fill(QColor(32, 32, 32));
        padded.bits()[15] = 255;
        QTest::newRow("padding counts as zero") << padded << 30;
        // Each black pixel has the bytes 0, 0, 0 and 255, and 255 / 4 = 63.75 is cut to 63. The
        // mean is taken over bytes, not over colour channels.
        QTest::newRow("argb counts alpha")
            << TestSupport::solidImage(2, 2, QColor(0, 0, 0), QImage::Format_ARGB32) << 63;
        // Large enough to be summed in parallel: a quarter of the rows white, 255 / 4 = 63.75.
        QImage photo(1024, 400, QImage::Format_RGB888);
        photo.fill(Qt::black);
        // White rows are 0, 4, 8 up to 396, spread over the full height, so a block of rows that
        // is lost or summed twice would change the result. A line has 3072 bytes and needs no
        // padding.
        for (int y = 0; y < 100; ++y)
            std::memset(photo.scanLine(y * 4), 255, size_t(photo.bytesPerLine()));
        QTest::newRow("photo, rows spread") << photo << 63;
    }
    void computeMean()
    {
        QFETCH(QImage, image);
        QFETCH(int, mean);
        ContrastPreset p;
        p.mean = 1;
        p.computeMean(image);
        QCOMPARE(p.mean, mean);
    }

    void updateLut_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<float>("up");
        QTest::addColumn<float>("down");
        QTest::addColumn<int>("entry");
        // The sign of the value picks the table, up for positive and down for negative. Here 50 /
        // 100 * 0.5 * 255 = 63.75, cut to 63; using down by mistake would give 114.
        QTest::newRow("brighten half") << 50 << 0.5f << 0.9f << 63;
        // The fraction is cut towards zero, so -63.75 becomes -63 and not -64.
        QTest::newRow("darken half") << -50 << 0.9f << 0.5f << -63;
        QTest::newRow("full up") << 100 << 1.0f << 0.0f << 255;
        QTest::newRow("full down") << -100 << 0.0f << 1.0f << -255;
        // The table entry is limited to 1 before scaling: 0.5 * 1 * 255 = 127.5 gives 127, where
        // an unlimited 3.0 would reach 255.
        QTest::newRow("above one counts as one") << 50 << 3.0f << 0.0f << 127;
        QTest::newRow("below zero counts as zero") << -50 << 1.0f << -0.4f << 0;
        // The limit applies to the result, not to the value: cutting the value to 100 first would
        // give 0.75 * 255, about 191, instead of 255.
        QTest::newRow("huge value stays in range") << 2000000000 << 0.75f << 1.0f << 255;
        QTest::newRow("huge negative value stays in range") << -2000000000 << 0.75f << 1.0f << -255;
    }
    void updateLut()
    {
        QFETCH(int, value);
        QFETCH(float, up);
        QFETCH(float, down);
        QFETCH(int, entry);
        ExposurePreset p;
        p.value = value;
        p.up = table(up);
        p.down = table(down);
        p.updateLut();
        for (int i = 0; i < ExposurePreset::LutSize; ++i)
            QCOMPARE(p.lut[i], entry);
        // A copy has to carry the finished lut along with the tables, so that it can be used
        // without another updateLut().
        const ExposurePreset copy(p);
        QCOMPARE(copy.lut[200], entry);
        QCOMPARE(copy.up, p.up);
    }

    // Missing tables or a zero value take the tuning of the open document's initial state;
    // tables that are still incomplete give a table of zeros, never stale entries.
    void updateLutFallback_data()
    {
        QTest::addColumn<bool>("installSource");
        QTest::addColumn<bool>("documentOpen");
        QTest::addColumn<bool>("initialTables");
        QTest::addColumn<bool>("ownTables");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("entry"); // every lut entry (they start at 99)
        QTest::addColumn<bool>("tablesCopied");
        QTest::newRow("no source, empty tables") << false << false << false << false << 50 << 0 << false;
        QTest::newRow("no document, empty tables") << true << false << false << false << 50 << 0 << false;
        QTest::newRow("no document, value 0") << true << false << false << true << 0 << 0 << false;
        // The source succeeds but its own tables are empty. They are still taken over, and the lut
        // becomes all zeros.
        QTest::newRow("document, both empty") << true << true << false << false << 50 << 0 << true;
        // Only the tuning is taken from the document. The value stays 50, which with tables of 0.5
        // gives 63; a copied value of 0 would give 0.
        QTest::newRow("document supplies tables") << true << true << true << false << 50 << 63 << true;
        // The preset has complete tables of 0.2, but a value of 0 makes it take the document's 0.5
        // tables all the same.
        QTest::newRow("document, value 0") << true << true << true << true << 0 << 0 << true;
        // With full tables and a nonzero value no document is needed: 0.5 * 0.2 * 255 = 25.5, cut
        // and negated to -25.
        QTest::newRow("own tables, no document") << true << false << false << true << -50 << -25 << false;
    }
    void updateLutFallback()
    {
        QFETCH(bool, installSource);
        QFETCH(bool, documentOpen);
        QFETCH(bool, initialTables);
        QFETCH(bool, ownTables);
        QFETCH(int, value);
        QFETCH(int, entry);
        QFETCH(bool, tablesCopied);

        if (installSource)
            ExposurePreset::setInitialSource(fakeInitialSource);
        g_documentOpen = documentOpen;
        if (initialTables) {
            g_initial.up = table(0.5f);
            g_initial.down = table(0.5f);
            g_initial.upCurve = QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 0.5)});
        }
        ExposurePreset p;
        p.value = value;
        if (ownTables) {
            p.up = table(0.2f);
            p.down = table(0.2f);
        }
        // Marks the whole lut with a number that no row expects, so entries that updateLut() skips
        // are caught.
        std::fill(std::begin(p.lut), std::end(p.lut), 99);
        p.updateLut();
        for (int i = 0; i < ExposurePreset::LutSize; ++i)
            QCOMPARE(p.lut[i], entry);
        if (tablesCopied) {
            QCOMPARE(p.upCurve, g_initial.upCurve);
            QCOMPARE(p.up, g_initial.up);
            QCOMPARE(p.down, g_initial.down);
        } else {
            // Without a document the preset's own tables must survive the call, whether they are
            // filled or empty.
            QCOMPARE(p.up, ownTables ? table(0.2f) : QVector<float>());
        }
    }

    void temperatureRamp()
    {
        const QImage ramp(QStringLiteral(":/resources/temperature.png"));
        QCOMPARE(ramp.size(), QSize(200, 1));
        // Samples every tenth pixel, plus the last one and both middle ones. Pixels 99 and 100
        // share the neutral colour, so the middle reads the same from either side.
        const QVector<QPair<int, QRgb>> samples = {
            {0, qRgb(255, 177, 54)},   {10, qRgb(247, 174, 59)},  {20, qRgb(235, 169, 65)},
            {30, qRgb(222, 164, 73)},  {40, qRgb(207, 158, 82)},  {50, qRgb(191, 152, 92)},
            {60, qRgb(175, 146, 101)}, {70, qRgb(160, 140, 110)}, {80, qRgb(146, 135, 117)},
            {90, qRgb(135, 131, 124)}, {99, qRgb(127, 127, 128)}, {100, qRgb(127, 127, 128)},
            {110, qRgb(127, 128, 133)}, {120, qRgb(126, 130, 144)}, {130, qRgb(126, 133, 158)},
            {140, qRgb(126, 136, 173)}, {150, qRgb(125, 139, 189)}, {160, qRgb(125, 142, 205)},
            {170, qRgb(124, 145, 221)}, {180, qRgb(122, 147, 235)}, {190, qRgb(121, 147, 247)},
            {199, qRgb(118, 147, 254)}};
        for (const auto &s : samples)
            QCOMPARE(ramp.pixel(s.first, 0), s.second);
        // updateColor() delivers only r, g and b, so the ramp has to be fully opaque for these to
        // be the complete colour.
        for (int x = 0; x < ramp.width(); ++x)
            QCOMPARE(qAlpha(ramp.pixel(x, 0)), 255);
        QCOMPARE(temperatureImage().size(), QSize(200, 1));
    }

    void updateColor_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QColor>("color");
        QTest::newRow("neutral") << 0 << QColor(127, 127, 128);
        // The ends of the value range meet the ends of the ramp: -100 gives the colour of pixel 0
        // and 100 that of pixel 199.
        QTest::newRow("warmest") << -100 << QColor(255, 177, 54);
        QTest::newRow("coolest") << 100 << QColor(118, 147, 254);
        // Values outside -100 to 100 take the nearest end pixel, so they never index past the
        // 200-pixel ramp.
        QTest::newRow("beyond coolest takes the end") << 150 << QColor(118, 147, 254);
        QTest::newRow("beyond warmest takes the end") << -300 << QColor(255, 177, 54);
    }
    void updateColor()
    {
        QFETCH(int, value);
        QFETCH(QColor, color);
        TempPreset p;
        p.value = value;
        p.updateColor();
        QCOMPARE(QColor(p.r, p.g, p.b), color);
        // Only the lookup is limited; the stored value must stay 150 or -300 as it was set.
        QCOMPARE(p.value, value);
    }
};

TESSARO_TEST_MAIN(TestTonePresets)
#include "tst_tonepresets.moc"
