/*
 * Builds the retouch masks of a synthetic 68-landmark face and checks that they exist, where they
 * sit, how large they are and which skin colour is measured. The tests lay out landmarks in photo
 * pixels, turn them into a Face, paint a photo from the same points and pass both to
 * FaceMasks::createMasks, which writes its results into the Face. Face and photo must come from
 * the same points and size, or the masks would miss the painted parts. The stop flag outlives a
 * single test, so cleanup() resets it.
 */
#include "testsupport.h"

#include <atomic>

#include "app/tuning.h"
#include "../tools/facefixture.h"
#include "algorithms/facemasks.h"

using namespace FaceFixture;

class TestFaceMasks : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this after a test function even when a failed check made it return early.
    // stopFlagOnEntry points the flag at a local variable, which would otherwise dangle in the
    // next test.
    void cleanup() { FaceMasks::stopFlag = nullptr; }

    void allSlotsBuilt_data()
    {
        QTest::addColumn<QPointF>("origin");
        QTest::newRow("inside") << QPointF(100, 170);
        // Half the face past the left edge: every slot still exists.
        QTest::newRow("left edge") << QPointF(-100, 170);
    }
    void allSlotsBuilt()
    {
        QFETCH(QPointF, origin);
        const QSize size(400, 400);
        const QPolygonF pixels = pixelLandmarks(origin);
        Face face = faceFromPixels(pixels, size);
        const QImage photo = facePhoto(size, pixels);
        TestSupport::MessageCatcher log;
        FaceMasks::createMasks(face, photo);
        for (int s = 0; s < Face::MaskCount; ++s)
            QVERIFY2(!face.masks[s].mask.isNull(), qPrintable(QString::number(s)));
        QVERIFY(!face.wrinklesMask.isNull());
        QCOMPARE(face.wrinklesMask.size(), face.masks[Face::skinMask].mask.size());
        QCOMPARE(face.landmarks.size(), 68);
        QVERIFY(log.contains(QStringLiteral("Face::createMasks")));
        QVERIFY(log.contains(QStringLiteral(" ms")));
    }

    void masksSitOnTheirParts()
    {
        const QSize size(400, 400);
        const QPolygonF pixels = pixelLandmarks();
        Face face = faceFromPixels(pixels, size);
        FaceMasks::createMasks(face, facePhoto(size, pixels));
        const auto value = [&face](int slot, QPointF p) {
            const FaceMask &m = face.masks[slot];
            const QPoint local = (p - m.pos).toPoint();
            // A point beside the mask counts as 0. The "greater than" checks below therefore fail
            // on a misplaced mask, while the "less than" checks also accept a point the mask does
            // not cover.
            if (!m.mask.rect().contains(local))
                return 0;
            return qGray(m.mask.pixel(local));
        };
        const QPointF cheek = pixels.at(3) * 0.5 + pixels.at(30) * 0.5;
        const QPointF eyeCentre = (pixels.at(36) + pixels.at(39)) / 2;
        const QPointF lips = (pixels.at(51) + pixels.at(62)) / 2;
        QVERIFY2(value(Face::skinMask, cheek) > 200, "cheek is skin");
        QVERIFY2(value(Face::skinMask, eyeCentre) < 40, "eye is not skin");
        QVERIFY2(value(Face::eyeMask1, eyeCentre) > 200, "eye mask on the eye");
        QVERIFY2(value(Face::eyeAreaMask1, eyeCentre) < 60, "surround without the eye");
        QVERIFY2(value(Face::lipsMask, lips) > 150, "lips");
        // The skin colour comes from the painted skin.
        QVERIFY2(qAbs(face.skinColor.r - 214) < 25 && qAbs(face.skinColor.g - 160) < 25,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(face.skinColor.r).arg(face.skinColor.g).arg(face.skinColor.b)));
        QVERIFY(face.lipsMean < face.eyesMean + 200);
    }

    void flatEyeStillMasked()
    {
        const QSize size(400, 400);
        QPolygonF pixels = pixelLandmarks();
        // Points 36 to 41 outline one eye; with one y for all six, their bounding box has no
        // height.
        for (int i = 36; i <= 41; ++i)
            pixels[i].setY(175);
        Face face = faceFromPixels(pixels, size);
        FaceMasks::createMasks(face, facePhoto(size, pixels));
        // The flat eye counts as one pixel high: its masks exist and keep their place.
        for (int slot : {int(Face::eyeMask1), int(Face::eyeAreaMask1), int(Face::underEyeMask1)}) {
            const FaceMask &m = face.masks[slot];
            QVERIFY(!m.mask.isNull());
            // The blur widens a mask on both sides: for the eye, 40 × 0.27 = 10.8 px a side gives
            // about 62 px across and 1 + 21.6 = 22.6, rounded to 23, px down.
            QVERIFY(m.mask.width() > 40 && m.mask.height() >= 1);
        }
        // eye mask: 40 x 1 px with a blur of 40 × 0.27 on each side.
        QCOMPARE(face.masks[Face::eyeMask1].mask.height(), qRound(1 + 2 * 40 * 0.27f));
    }

    void browRadiusAndShift()
    {
        // A jaw of 1000 px makes brows 5 × 16 × 4 = 320 px wide; squeeze them to 200 px.
        const QSize size(2000, 2000);
        QPolygonF pixels = pixelLandmarks(QPointF(500, 800), 1000);
        // Landmarks 17 to 21 and 22 to 26 are the brows. They now span x 520 to 720 and 1040 to
        // 1240, with y alternating between 700 and 690, so each box is 200 px wide with its top at
        // 690.
        for (int b = 0; b < 2; ++b)
            for (int i = 0; i < 5; ++i)
                pixels[17 + 5 * b + i] = QPointF(520 + 520 * b + 50 * i, 700 - 10 * (i % 2));
        const QImage photo = facePhoto(size, pixels);
        Face face = faceFromPixels(pixels, size);
        FaceMasks::createMasks(face, photo);
        // radius = 200 × 0.06 = 12, blur = 200 × 0.13 = 26, shift = 0.65 × 12 = 7.8.
        for (int b = 0; b < 2; ++b) {
            const FaceMask &m = face.masks[Face::browMask1 + b];
            // The mask starts radius plus blur before the brow: 520 - 38 = 482 for the first and
            // 1040 - 38 = 1002 for the second. Its top is 690 - 38 + 7.8 = 659.8.
            QCOMPARE(m.pos.x(), 520.0 + 520 * b - 12 - 26);
            QVERIFY(qAbs(m.pos.y() - (690.0 - 12 - 26 + 7.8)) < 1e-3);
            QCOMPARE(m.mask.width(), qRound(200 + 24 + 52.0));
        }
    }

    void ovalOfLevelFace()
    {
        const QSize size(400, 400);
        const QPolygonF pixels = pixelLandmarks();
        Face face = faceFromPixels(pixels, size);
        const QPolygonF oval = face.ovalPolygon(size.width(), size.height());
        QCOMPARE(oval.size(), 32);
        const double lineY = pixels.at(0).y();
        // The oval is the 17 jaw points followed by 15 added ones, which run back from jaw point
        // 15 to 1. Each mirrors its jaw point across the line through point 0 at 0.75 of the
        // distance: 40 px below the line becomes 30 px above it, at the same x.
        for (int k = 0; k < 15; ++k) {
            const int i = 15 - k;
            const QPointF added(oval.at(17 + k).x() * 400, oval.at(17 + k).y() * 400);
            QVERIFY(qAbs(added.x() - pixels.at(i).x()) < 1e-3);
            QVERIFY(qAbs((lineY - added.y()) - 0.75 * (pixels.at(i).y() - lineY)) < 1e-3);
        }
    }

    void stopFlagOnEntry()
    {
        const QSize size(400, 400);
        const QPolygonF pixels = pixelLandmarks();
        Face face = faceFromPixels(pixels, size);
        const QRectF rect = face.rect;
        std::atomic<bool> stop{true};
        FaceMasks::stopFlag = &stop;
        TestSupport::MessageCatcher log;
        FaceMasks::createMasks(face, facePhoto(size, pixels));
        // A stop seen on entry leaves the face without landmarks, jaw or masks, yet keeps its
        // rectangle, and the timing message is not logged.
        QVERIFY(face.landmarks.isEmpty());
        QVERIFY(face.jaw.isEmpty());
        for (const FaceMask &m : face.masks)
            QVERIFY(m.mask.isNull());
        QCOMPARE(face.rect, rect);
        QVERIFY(!log.contains(QStringLiteral("Face::createMasks")));
    }
};

TESSARO_TEST_MAIN(TestFaceMasks)
#include "tst_facemasks.moc"
