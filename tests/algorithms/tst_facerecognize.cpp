#include "testsupport.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QPainter>
#include <QSignalSpy>

#include "../engine/enginefixture.h"
#include "algorithms/facelandmarks.h"
#include "algorithms/facerecognize.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "loaders/glamourloader.h"
#include "presets/preset.h"

namespace {

QImage astronaut()
{
    return QImage(QStringLiteral(TEST_PHOTO_DIR "/astronaut.png")).convertToFormat(QImage::Format_RGB888);
}

QImage sideBySide(const QImage &photo)
{
    QImage both(photo.width() * 2, photo.height(), QImage::Format_RGB888);
    QPainter painter(&both);
    painter.drawImage(0, 0, photo);
    painter.drawImage(photo.width(), 0, photo);
    return both;
}

Document *openPhoto(const QImage &photo)
{
    Document *doc = EngineFixture::openDocument();
    doc->images[DocumentImage::Source] = photo;
    doc->preset.originImg = photo;
    doc->preset.mainImg = photo;
    doc->initialPreset = doc->preset;
    return doc;
}

// Closes the next modal box and remembers its title.
void closeNextBox(QString *title)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, title] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *title = box->windowTitle();
            box->close();
            timer->deleteLater();
        }
    });
    timer->start(20);
}

// dlib's integer encoding: a control byte (the byte count, 0x80 for negative), then the
// magnitude's bytes, lowest first.
QByteArray dlibInt(qint64 value)
{
    QByteArray bytes(1, '\0');
    quint64 magnitude = quint64(value < 0 ? -value : value);
    do {
        bytes += char(magnitude & 0xFF);
        magnitude >>= 8;
    } while (magnitude != 0);
    bytes[0] = char((bytes.size() - 1) | (value < 0 ? 0x80 : 0));
    return bytes;
}

// A double as dlib writes it: mantissa and exponent, each an integer.
QByteArray dlibDouble(qint64 mantissa, qint64 exponent)
{
    return dlibInt(mantissa) + dlibInt(exponent);
}

// A detector whose fields agree with each other as far as dlib's reader checks them (the
// dimension count it computes for the window), but whose 40000 x 40000 window has one weight:
// with the cache's tag and checksum, 105 bytes that made dlib read past its weights.
QByteArray plantedDetector()
{
    QByteArray p;
    p += dlibInt(2) + dlibInt(1);               // detector and scanner versions
    p += dlibInt(0) + dlibInt(0);               // no feature pyramid
    p += dlibInt(8) + dlibInt(1);               // cell size, padding
    p += dlibInt(40000) + dlibInt(40000);       // the window
    p += dlibInt(1000) + dlibInt(40) + dlibInt(40); // pyramid levels, smallest layer
    p += dlibDouble(0, 0);                      // nuclear norm
    p += dlibInt(775620124);                    // 5002 x 5002 cells x 31 features
    p += dlibDouble(1, -1) + dlibDouble(1, 0);  // box overlap thresholds
    p += dlibInt(1);                            // one detector
    p += dlibInt(-1) + dlibInt(-1) + dlibDouble(1, 0); // its weight vector: one weight
    return p;
}

} // namespace

class TestFaceRecognize : public QObject {
    Q_OBJECT
    FaceRecognize *recognizer = nullptr;

    void detectOn(const QImage &photo)
    {
        openPhoto(photo);
        recognizer->recognize(photo);
        recognizer->waitAndFillPreset();
    }

private slots:
    void initTestCase()
    {
        if (!QFile::exists(QStringLiteral(TEST_PHOTO_DIR "/astronaut.png")))
            QSKIP("astronaut.png missing: run scripts/install-deps.sh");
        QVERIFY(QDir::setCurrent(QStringLiteral(TEST_BIN_DIR)));
        if (!QFile::exists(QStringLiteral("faces.dat")))
            QSKIP("faces.dat missing: install libdlib-data");
        recognizer = Engine::instance()->faceRecognize();
        QVERIFY(recognizer);
        // No auto-portrait values unless a test asks for them.
        recognizer->autoPortraitFile = QStringLiteral("no-such-folder/portrait.json");
        recognizer->startLoader();
        QVERIFY(recognizer->waitLoader());
    }

    void cleanupTestCase() { EngineFixture::closeAllDocuments(); }

    void faceCount_data()
    {
        QTest::addColumn<QImage>("photo");
        QTest::addColumn<int>("faces");
        const QImage one = astronaut();
        QTest::newRow("astronaut") << one << 1;
        QTest::newRow("two copies") << sideBySide(one) << 2;
        QTest::newRow("gradient") << TestSupport::gradientImage(300, 200) << 0;
    }
    void faceCount()
    {
        QFETCH(QImage, photo);
        QFETCH(int, faces);
        TestSupport::MessageCatcher log;
        detectOn(photo);
        QCOMPARE(recognizer->faces().size(), faces);
        Document *doc = Engine::instance()->currentDocument();
        QCOMPARE(doc->preset.glamourPresets.size(), faces);
        for (const GlamourPreset &g : doc->preset.glamourPresets) {
            QCOMPARE(g.face.landmarks.size(), 68);
            QVERIFY(!g.face.masks[Face::skinMask].mask.isNull());
        }
        QVERIFY(log.contains(QStringLiteral("GlamourWidget::recognizeFinished %1").arg(faces)));
        if (faces > 0) {
            // The portrait presets are rendered again, on these faces of this photo.
            GlamourLoader *loader = Engine::instance()->glamourLoader();
            loader->wait();
            QCOMPARE(loader->faces.size(), faces);
            QCOMPARE(loader->faces.first().face.rect, doc->preset.glamourPresets.first().face.rect);
            QCOMPARE(loader->basePreset.mainImg.size(), photo.size());
        }
    }

    void astronautRect()
    {
        detectOn(astronaut());
        QCOMPARE(recognizer->faces().size(), 1);
        const QRectF r = recognizer->faces().first().rect;
        QVERIFY2(qAbs(r.x() - 0.352) < 0.02 && qAbs(r.y() - 0.171) < 0.02 && qAbs(r.width() - 0.180) < 0.02 &&
                     qAbs(r.height() - 0.178) < 0.02,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
    }

    void landmarksAreFractionsOfTheSearchedSize()
    {
        // The left copy's landmarks are the single photo's, halved in x.
        detectOn(astronaut());
        const QRectF single = recognizer->faces().first().rect;
        detectOn(sideBySide(astronaut()));
        QRectF left = recognizer->faces().at(0).rect;
        if (left.x() > 0.5)
            left = recognizer->faces().at(1).rect;
        QVERIFY(qAbs(left.x() * 2 - single.x()) < 0.01);
        QVERIFY(qAbs(left.y() - single.y()) < 0.01);
    }

    void portraitCorrectionPrepared()
    {
        Document *doc = openPhoto(astronaut());
        doc->history.append(doc->preset);
        doc->historyPos = 0;
        QSignalSpy spy(Engine::instance(), &Engine::setPreset);
        recognizer->recognize(doc->preset.mainImg);
        recognizer->waitAndFillPreset();
        const AutoImprovePreset &a = doc->preset.autoImprove;
        QVERIFY(a.portrait && a.curve && a.contrast);
        QVERIFY(!a.hdr && !a.exposure && !a.vibrance && !a.sky);
        const AutoImprovePreset &opening = doc->initialPreset.autoImprove;
        QVERIFY(opening.portrait && opening.curve && opening.contrast && !opening.hdr && !opening.sky);
        QVERIFY(doc->history.last().autoImprove.portrait);
        QCOMPARE(spy.count(), 1);

        // A second fill after the same detection writes nothing.
        doc->preset.glamourPresets.clear();
        recognizer->waitAndFillPreset();
        QVERIFY(doc->preset.glamourPresets.isEmpty());
        QCOMPARE(spy.count(), 1);
    }

    void strengthAboveZeroLeavesCorrectionAlone()
    {
        Document *doc = openPhoto(astronaut());
        doc->preset.autoImprove.value = 30;
        doc->preset.autoImprove.hdr = true;
        QSignalSpy spy(Engine::instance(), &Engine::setPreset);
        recognizer->recognize(doc->preset.mainImg);
        recognizer->waitAndFillPreset();
        QCOMPARE(doc->preset.glamourPresets.size(), 1);
        QVERIFY(doc->preset.autoImprove.hdr);
        QVERIFY(!doc->preset.autoImprove.portrait);
        QCOMPARE(spy.count(), 0);
    }

private:
    // A recogniser of its own, with the shared one's model files, searching `doc` showing `photo`.
    void searchOf(Document &doc, FaceRecognize &own, const QImage &photo)
    {
        doc.preset.originImg = photo;
        doc.preset.mainImg = photo;
        doc.initialPreset = doc.preset;
        own.detectorCache = recognizer->detectorCache;
        own.autoPortraitFile = recognizer->autoPortraitFile;
        own.setDocumentSource([&doc] { return &doc; });
    }

private slots:
    // A recogniser of its own fills the document its owner names and says what it found, in this
    // order; it shows nothing.
    void saysWhatItFound()
    {
        const QImage photo = astronaut();
        Document doc;
        FaceRecognize own;
        searchOf(doc, own, photo);
        QStringList said;
        QImage searched;
        connect(&own, &FaceRecognize::autoPortraitChosen, this, [&](Preset &p) {
            QCOMPARE(&p, &doc.preset);
            said << QStringLiteral("chosen");
        });
        connect(&own, &FaceRecognize::autoPortraitApplied, this, [&](Preset &p) {
            QCOMPARE(&p, &doc.preset);
            said << QStringLiteral("applied");
        });
        connect(&own, &FaceRecognize::facesFilled, this, [&](const Preset &p, const QImage &image) {
            QCOMPARE(p.glamourPresets.size(), 1);
            searched = image;
            said << QStringLiteral("filled");
        });
        QSignalSpy enginePresets(Engine::instance(), &Engine::setPreset);
        own.startLoader();
        QVERIFY(own.waitLoader());
        own.recognize(photo);
        own.waitAndFillPreset();
        QCOMPARE(said, QStringList({"chosen", "applied", "filled"}));
        QCOMPARE(doc.preset.glamourPresets.size(), 1);
        QVERIFY(doc.preset.autoImprove.portrait);
        QCOMPARE(searched.size(), photo.size());
        QCOMPARE(enginePresets.count(), 0);

        // Without a document to fill, nothing is written and nothing said.
        said.clear();
        own.setDocumentSource({});
        own.recognize(photo);
        own.waitAndFillPreset();
        QVERIFY(said.isEmpty());
    }

    // The first search can come before anyone loaded the model (a photo opened at start, from
    // the command line): it loads the model itself and waits for nothing; the faces arrive once
    // the model is in, brought by the event loop or waited for by whoever needs them.
    void searchBeforeTheModelLoaded_data()
    {
        QTest::addColumn<bool>("waitForThem");
        QTest::newRow("brought by the event loop") << false;
        QTest::newRow("waited for") << true;
    }
    void searchBeforeTheModelLoaded()
    {
        QFETCH(bool, waitForThem);
        const QImage photo = astronaut();
        Document doc;
        FaceRecognize own;
        searchOf(doc, own, photo);
        QSignalSpy filled(&own, &FaceRecognize::facesFilled);
        own.recognize(photo);
        if (waitForThem)
            own.waitAndFillPreset();
        else
            QTRY_COMPARE_WITH_TIMEOUT(filled.count(), 1, 120000);
        QCOMPARE(filled.count(), 1);
        QCOMPARE(doc.preset.glamourPresets.size(), 1);
        QCOMPARE(own.faces().size(), 1);
        QVERIFY(own.loaderError().isEmpty());
    }

    void autoPortraitFileOnNoFaces()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("portrait.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"glamourJson": {"skinSmooth": 35}})");
        file.close();
        recognizer->autoPortraitFile = file.fileName();
        detectOn(TestSupport::gradientImage(200, 100));
        Document *doc = Engine::instance()->currentDocument();
        QVERIFY(doc->preset.glamourPresets.isEmpty());
        QCOMPARE(doc->preset.autoImprove.portraits.size(), 1);
        QCOMPARE(doc->preset.autoImprove.portraits.first().skinSmooth, 35);
        QVERIFY(!recognizer->autoPortraitValues().isEmpty());
        recognizer->autoPortraitFile = QStringLiteral("no-such-folder/portrait.json");
    }

    // A new search while one runs, or the document going away, drops the running search's
    // faces: they never reach the document open after it, and nothing waits for the search.
    void abandonedSearchFillsNothing_data()
    {
        QTest::addColumn<QImage>("first");
        QTest::addColumn<QImage>("second");
        QTest::addColumn<bool>("closeFirst");
        QTest::addColumn<int>("faces");
        const QImage one = astronaut();
        const QImage none = TestSupport::gradientImage(300, 200);
        QTest::newRow("faces, then a photo without") << one << none << false << 0;
        QTest::newRow("none, then two faces") << none << sideBySide(one) << false << 2;
        QTest::newRow("document closed, then a photo without") << sideBySide(one) << none << true << 0;
    }
    void abandonedSearchFillsNothing()
    {
        QFETCH(QImage, first);
        QFETCH(QImage, second);
        QFETCH(bool, closeFirst);
        QFETCH(int, faces);
        Engine *engine = Engine::instance();
        openPhoto(first);
        recognizer->recognize(first);
        if (closeFirst) {
            engine->closeDocument();
            QVERIFY(!recognizer->isRunning());
            QVERIFY(recognizer->isFilled());
        }
        Document *doc = openPhoto(second);
        recognizer->recognize(second);
        recognizer->waitAndFillPreset();
        QCOMPARE(recognizer->faces().size(), faces);
        QCOMPARE(doc->preset.glamourPresets.size(), faces);
        // The abandoned search ends on its own; its end changes nothing.
        QTRY_COMPARE_WITH_TIMEOUT(recognizer->abandonedCount(), 0, 60000);
        QCoreApplication::processEvents();
        QCOMPARE(doc->preset.glamourPresets.size(), faces);
        QCOMPARE(recognizer->faces().size(), faces);
        engine->glamourLoader()->wait();
    }

    void missingModel()
    {
        QTemporaryDir dir;
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QString title;
        closeNextBox(&title);
        TestSupport::MessageCatcher log;
        {
            FaceRecognize broken;
            broken.startLoader();
            QVERIFY(!broken.waitLoader());
            QCOMPARE(broken.loaderError(), QStringLiteral("Unable to open faces.dat for reading."));
            QTRY_COMPARE_WITH_TIMEOUT(title, QStringLiteral("Error"), 10000);
            broken.recognize(astronaut());
            QVERIFY(!broken.isRunning());
            QVERIFY(broken.faces().isEmpty());
        }
        QVERIFY(log.contains(QStringLiteral("Unable to open faces.dat for reading.")));
        QVERIFY(QDir::setCurrent(before));
    }

    // The decoded detector is kept between starts: a second start reads it back instead of
    // decoding dlib's built-in model, and finds the same faces. A damaged or foreign cache is
    // never used: the model is decoded again and the cache written anew.
    void detectorKeptBetweenStarts_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<int>("decodes");
        QTest::newRow("intact") << "" << 0;
        QTest::newRow("a byte changed") << "flip" << 1;
        QTest::newRow("cut short") << "truncate" << 1;
        QTest::newRow("written by another dlib") << "tag" << 1;
        QTest::newRow("not ours") << "garbage" << 1;
        QTest::newRow("planted: tag and checksum right, a huge window and one weight") << "planted" << 1;
    }

    void detectorKeptBetweenStarts()
    {
        QFETCH(QString, spoil);
        QFETCH(int, decodes);
        QTemporaryDir dir;
        const QString cache = dir.filePath(QStringLiteral("cache/faceDetector.dat"));
        QString error;
        FaceLandmarks first;
        const int before = FaceLandmarks::builtInDecodes();
        QVERIFY2(first.loadDetector(error, cache), qPrintable(error));
        QCOMPARE(FaceLandmarks::builtInDecodes(), before + 1);
        QFile file(cache);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 1000);
        if (spoil == "flip")
            bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x10);
        else if (spoil == "truncate")
            bytes.chop(bytes.size() / 3);
        else if (spoil == "tag")
            bytes.replace(QByteArrayLiteral("dlib "), QByteArrayLiteral("dlib 1"));
        else if (spoil == "garbage")
            bytes = QByteArray(4096, 'x');
        else if (spoil == "planted")
            bytes = bytes.left(bytes.indexOf('\n') + 1) + QCryptographicHash::hash(plantedDetector(), QCryptographicHash::Sha1)
                + plantedDetector();
        QVERIFY(file.resize(0));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        file.close();

        FaceLandmarks second;
        QVERIFY2(second.loadPredictor(QStringLiteral("faces.dat"), error), qPrintable(error));
        QVERIFY2(second.loadDetector(error, cache), qPrintable(error));
        QCOMPARE(FaceLandmarks::builtInDecodes(), before + 1 + decodes);
        // Whatever was found there, the cache is sound again afterwards.
        FaceLandmarks third;
        QVERIFY2(third.loadDetector(error, cache), qPrintable(error));
        QCOMPARE(FaceLandmarks::builtInDecodes(), before + 1 + decodes);

        // The same faces as with the model decoded in place.
        FaceLandmarks decoded;
        QVERIFY2(decoded.loadPredictor(QStringLiteral("faces.dat"), error), qPrintable(error));
        QVERIFY2(decoded.loadDetector(error), qPrintable(error));
        const QImage grey = astronaut().convertToFormat(QImage::Format_Grayscale8);
        const QVector<QPolygon> expected = decoded.detect(grey);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(second.detect(grey), expected);
    }
};

TESSARO_TEST_MAIN(TestFaceRecognize)
#include "tst_facerecognize.moc"
