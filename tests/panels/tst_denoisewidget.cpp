// The noise reduction: its G'MIC command, the full passes and the panel's timing, driven with
// the keyboard and real window-system mouse events (the panel asks which buttons are held).
#include "testsupport.h"
#include "toolrig.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "../engine/enginefixture.h"
#include "../gui/guitest.h"

#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/toolmode.h"
#include "gui/header.h"
#include "gui/loadingdialog.h"
#include "panels/denoisewidget.h"
#include "tools/denoise.h"

namespace {

// Grey noise over a gradient.
QImage noisy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            row[x] = uchar(std::clamp(60 + (x / 3) * 100 / width + int(seed >> 27) * 4 - 64, 0, 255));
        }
    }
    return image;
}

// Mean absolute difference of horizontal neighbours: what the denoise takes away. G'MIC's Haar
// denoise shifts its wavelets at random, so results are compared by this measure: about 43 for
// the noisy file image, about 10 at strengths up to 10 (σ = 1) and below 1 from 25 on.
double roughness(const QImage &image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *p = image.constScanLine(y);
        for (int x = 3; x < 3 * image.width(); ++x)
            sum += std::abs(int(p[x]) - int(p[x - 3]));
    }
    return sum / (3.0 * (image.width() - 1) * image.height());
}

QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

} // namespace

class TestDenoiseWidget : public QObject {
    Q_OBJECT
    QWidget *window = nullptr;
    DenoiseWidget *panel = nullptr;
    Document *doc = nullptr;
    QImage file;
    QVector<QStringList> reports;

    Engine *engine() const { return Engine::instance(); }
    QSlider *slider() const { return GuiTest::child<QSlider>(panel, "valueSlider"); }
    QSpinBox *spin() const { return GuiTest::child<QSpinBox>(panel, "valueSpinBox"); }
    // The file image denoised at `strength` by the full pass, as a reference.
    QImage reference(int strength)
    {
        const Preset keep = doc->preset;
        doc->preset.denoisePreset.strength = strength;
        TestTools::tools()->denoise()->denoiseScaled();
        const QImage result = doc->preset.mainImg;
        doc->preset = keep;
        return result;
    }

private slots:
    void initTestCase()
    {
        dpiFactor = 1.0f;
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
        window = new QWidget;
        mainWindowInstance = window;
        panel = new DenoiseWidget(window);
        panel->setTools(TestTools::tools());
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(panel);
        window->resize(420, 700);
        engine()->setDenoiseWidget(panel);
        connect(engine(), &Engine::setPreset, this, [this](Preset p) {
            if (Document *d = engine()->currentDocument())
                d->preset = p;
        });
        file = noisy(240, 160);
    }
    void init()
    {
        doc = EngineFixture::openDocument();
        for (QImage *image : {&doc->preset.mainImg, &doc->preset.originImg, &doc->preset.mainFileImg,
                              &doc->preset.croppedFileImg})
            *image = file;
        engine()->setMode(ToolMode::Denoise);
        panel->setPreset(doc->preset);
        panel->backupPreset();
        engine()->resetHistory();
        engine()->addToHistory();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        reports.clear();
    }
    void cleanup() { panel->computeTimer.stop(); }
    void cleanupTestCase()
    {
        engine()->setDenoiseWidget(nullptr);
        UsageTracker::setSink(nullptr);
        EngineFixture::closeAllDocuments();
        delete window;
        mainWindowInstance = nullptr;
    }

    void command_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<QString>("command");
        QTest::newRow("5") << 5 << "-denoise_haar 1,0,2";
        QTest::newRow("11") << 11 << "-denoise_haar 1.1,0,2";
        QTest::newRow("25") << 25 << "-denoise_haar 2.5,0,2";
        QTest::newRow("44") << 44 << "-denoise_haar 4.4,0,2";
        QTest::newRow("45") << 45 << "-denoise_haar 4.5,0,3";
        QTest::newRow("59") << 59 << "-denoise_haar 5.9,0,3";
        QTest::newRow("60") << 60 << "-denoise_haar 6,0,4";
        QTest::newRow("75") << 75 << "-denoise_haar 7.5,0,5";
        QTest::newRow("89") << 89 << "-denoise_haar 8.9,0,5";
        QTest::newRow("90") << 90 << "-denoise_haar 9,0,6";
        QTest::newRow("100") << 100 << "-denoise_haar 10,0,6";
    }
    void command()
    {
        QFETCH(int, strength);
        QFETCH(QString, command);
        QCOMPARE(Denoise::command(strength), command);
    }

    void strengthZeroTakesTheFileImage()
    {
        doc->preset.mainImg = noisy(10, 10);
        doc->preset.originImg = noisy(10, 10);
        doc->preset.denoisePreset.strength = 0;
        QVERIFY(TestTools::tools()->denoise()->denoiseScaled());
        // The very file image, not a processed copy.
        QCOMPARE(doc->preset.mainImg.cacheKey(), doc->preset.mainFileImg.cacheKey());
        QCOMPARE(doc->preset.originImg.cacheKey(), doc->preset.mainFileImg.cacheKey());
    }

    void fullPassSmoothsFromTheFileImage()
    {
        doc->preset.denoisePreset.strength = 35;
        QVERIFY(TestTools::tools()->denoise()->denoiseScaled());
        QCOMPARE(doc->preset.mainImg.size(), file.size());
        QVERIFY(roughness(doc->preset.mainImg) < 3);
        QCOMPARE(doc->preset.mainFileImg, file);
        QCOMPARE(doc->preset.originImg, file);
        // A weak strength after a strong one starts again from the file image.
        doc->preset.denoisePreset.strength = 5;
        QVERIFY(TestTools::tools()->denoise()->denoiseScaled());
        const double weak = roughness(doc->preset.mainImg);
        QVERIFY2(weak > 3 && weak < 20, qPrintable(QString::number(weak)));
    }
    void busyBoxWithoutCancel()
    {
        doc->preset.mainFileImg = noisy(800, 600);
        doc->preset.denoisePreset.strength = 25;
        QString text;
        bool cancelShown = true;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<LoadingDialog *>(w);
                if (!box || !box->isVisible())
                    continue;
                if (QLabel *label = box->findChild<QLabel *>())
                    text = label->text();
                cancelShown = false;
                for (QPushButton *button : box->findChildren<QPushButton *>())
                    cancelShown = cancelShown || button->isVisible();
            }
        });
        probe.start(5);
        QVERIFY(TestTools::tools()->denoise()->denoiseScaled());
        probe.stop();
        QCOMPARE(text, QStringLiteral("Please wait ... Processing is in progress."));
        QVERIFY(!cancelShown);
    }

    void keyboardStepRunsOneFullPassAfterCalm()
    {
        const int steps = doc->history.size();
        slider()->setFocus();
        QTest::keyClick(slider(), Qt::Key_Right);
        QCOMPARE(slider()->value(), 5);
        QCOMPARE(spin()->value(), 5);
        QCOMPARE(doc->preset.denoisePreset.strength, 5);
        QVERIFY(panel->computeTimer.isActive());
        QCOMPARE(doc->preset.mainImg.cacheKey(), file.cacheKey());
        QTRY_COMPARE_WITH_TIMEOUT(doc->history.size(), steps + 1, 10000);
        QVERIFY(!panel->computeTimer.isActive());
        const double weak = roughness(doc->preset.mainImg);
        QVERIFY2(weak > 3 && weak < 20, qPrintable(QString::number(weak)));
    }

    void typingRestartsTheTimer()
    {
        const int steps = doc->history.size();
        spin()->setFocus();
        spin()->selectAll();
        QTest::keyClicks(spin(), QStringLiteral("25"));
        QCOMPARE(slider()->value(), 25);
        QVERIFY(panel->computeTimer.isActive());
        QTRY_COMPARE_WITH_TIMEOUT(doc->history.size(), steps + 1, 10000);
        QVERIFY(!panel->computeTimer.isActive());
        // 25, not the 2 typed first.
        QVERIFY(roughness(doc->preset.mainImg) < 3);
    }

    void heldDragWaitsForTheRelease()
    {
        QWindow *win = window->windowHandle();
        const int steps = doc->history.size();
        const QPoint from = slider()->mapTo(window, handleCentre(slider()));
        const QPoint to = slider()->mapTo(window, QPoint(slider()->width() * 3 / 4, handleCentre(slider()).y()));
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(win, QPoint((from.x() + to.x()) / 2, from.y()));
        QTest::mouseMove(win, to);
        QVERIFY(slider()->value() > 0);
        QCOMPARE(doc->preset.denoisePreset.strength, slider()->value());
        QVERIFY(!panel->computeTimer.isActive());
        QCOMPARE(doc->history.size(), steps);
        QCOMPARE(doc->preset.mainImg.cacheKey(), file.cacheKey());
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(doc->history.size(), steps + 1);
        QVERIFY(slider()->value() >= 25);
        QVERIFY(roughness(doc->preset.mainImg) < 3);
        QVERIFY(!panel->computeTimer.isActive());
    }

    void applyUnchangedStillCommits()
    {
        // A denoised working image whose strength equals the opening's.
        doc->preset.mainImg = reference(40);
        QSignalSpy done(panel, &DenoiseWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(panel, "completeButton"), Qt::LeftButton);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Denoise", "No_Changed"}));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), false);
        for (const QImage *base : {&doc->preset.originImg, &doc->preset.mainFileImg, &doc->preset.croppedFileImg})
            QCOMPARE(*base, doc->preset.mainImg);
    }

    // The header's arrow leaves like Apply, commit included.
    void arrowCommits()
    {
        slider()->setFocus();
        QTest::keyClick(slider(), Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->computeTimer.isActive(), 10000);
        const QImage denoised = doc->preset.mainImg;
        QVERIFY(denoised != file);
        QSignalSpy done(panel, &DenoiseWidget::completeButtonClicked);
        emit GuiTest::child<Header>(panel, "header")->arrowButtonClicked();
        QCOMPARE(done.size(), 1);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Denoise", "Apply"}));
        QCOMPARE(doc->preset.originImg, denoised);
        QCOMPARE(doc->preset.mainFileImg, denoised);
    }

    void cancelReturnsTheOpeningState()
    {
        const Preset opening = doc->preset;
        for (int strength : {30, 60}) {
            spin()->setFocus();
            spin()->selectAll();
            QTest::keyClicks(spin(), QString::number(strength));
            QTRY_VERIFY_WITH_TIMEOUT(!panel->computeTimer.isActive(), 10000);
        }
        QVERIFY(doc->preset.mainImg != file);
        QSignalSpy done(panel, &DenoiseWidget::completeButtonClicked);
        QTest::mouseClick(GuiTest::child<QPushButton>(panel, "cancelButton"), Qt::LeftButton);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Denoise", "Cancel"}));
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toBool(), true);
        QCOMPARE(doc->preset.mainImg, opening.mainImg);
        QCOMPARE(doc->preset.originImg, opening.originImg);
        QCOMPARE(doc->preset.mainFileImg, opening.mainFileImg);
        QCOMPARE(doc->preset.denoisePreset.strength, 0);
    }

    void withoutADocumentNothingHappens()
    {
        EngineFixture::closeAllDocuments();
        QSignalSpy done(panel, &DenoiseWidget::completeButtonClicked);
        panel->cancel();
        panel->compute();
        QTest::keyClick(slider(), Qt::Key_Right);
        QVERIFY(!panel->computeTimer.isActive());
        QCOMPARE(done.size(), 0);
    }
};

TESSARO_TEST_MAIN(TestDenoiseWidget)
#include "tst_denoisewidget.moc"
