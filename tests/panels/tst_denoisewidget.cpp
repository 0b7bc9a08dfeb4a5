// The noise reduction: the full passes (no blocks, off the GUI thread, stoppable) and the panel's
// timing, driven with the keyboard and real window-system mouse events (the panel asks which
// buttons are held).
#include "testsupport.h"
#include "toolrig.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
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
#include "panels/denoisewidget.h"
#include "tools/denoise.h"

namespace {

// Grey noise over a gradient.
QImage noisy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    // A fixed seed makes the image the same on each run, and two calls with the same size give
    // equal pixels. The multiplication wraps at 32 bits, which is well defined for unsigned
    // numbers.
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < 3 * width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // x counts bytes, so x / 3 is the pixel column and the gradient runs from 60 to 159.
            // The top five bits give 0 to 31, hence noise from -64 to 60. The clamp matters at the
            // dark end, where 60 - 64 = -4 would wrap to 252 as a byte.
            row[x] = uchar(std::clamp(60 + (x / 3) * 100 / width + int(seed >> 27) * 4 - 64, 0, 255));
        }
    }
    return image;
}

// Mean absolute difference of horizontal neighbours: what the denoise takes away; about 43 for
// the noisy file image.
double roughness(const QImage &image)
{
    // The figure of 43 follows from the noise: two independent draws from 32 levels differ by (32
    // * 32 - 1) / (3 * 32), about 10.7 levels, and a level is worth 4.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar *p = image.constScanLine(y);
        // Starts at the second pixel and steps back three bytes, so a channel is compared with the
        // same channel of its left neighbour.
        for (int x = 3; x < 3 * image.width(); ++x)
            sum += std::abs(int(p[x]) - int(p[x - 3]));
    }
    // Matches the number of differences summed: three channels for each of width - 1 pairs per
    // row. The image must be at least two pixels wide, or the divisor is zero.
    return sum / (3.0 * (image.width() - 1) * image.height());
}

// A smooth photo with fine noise, as a scan of a print has.
QImage smoothNoisy(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    quint32 seed = 99;
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0; // about normal, σ ≈ 12
                for (int k = 0; k < 4; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    // Four draws of 0 to 255 add up to 0 to 1020 with a mean of about 510.
                    // Subtracting 510 below centres the noise, so it leaves the average brightness
                    // of the photo alone.
                    sum += int(seed >> 24);
                }
                // At 600 x 400 the smooth part climbs from 80 to about 210 and the noise can add
                // or remove up to 81.6, so rare extremes leave the byte range and need the clamp.
                row[3 * x + c] = uchar(std::clamp(int(80 + x * 0.15 + y * 0.1 + (sum - 510) * 0.16), 0, 255));
            }
    }
    return image;
}

// How much more neighbours differ across some 8-pixel grid line than on average: 1 for a photo
// without blocks. Every phase is measured, so a grid shifted by any amount shows too.
double blockiness(const QImage &image)
{
    // The result is the worse of both directions. Each of the eight phases must occur, so the
    // image has to be at least 9 pixels wide and high, and it must not be flat, or a division by
    // zero follows.
    double worst = 0;
    for (bool vertical : {false, true}) {
        double sum[8] = {};
        double count[8] = {};
        for (int y = 1; y < image.height(); ++y)
            for (int x = 1; x < image.width(); ++x) {
                // Only the first channel is read, which is enough to find a grid that runs through
                // the picture.
                const int here = image.constScanLine(y)[3 * x];
                const int before = vertical ? image.constScanLine(y - 1)[3 * x] : image.constScanLine(y)[3 * x - 3];
                // Differences are sorted by the position of the later pixel modulo 8, so the edges
                // of an 8-pixel grid gather in a single phase wherever the grid starts.
                const int phase = (vertical ? y : x) % 8;
                sum[phase] += std::abs(here - before);
                count[phase] += 1;
            }
        double mean = 0, most = 0;
        for (int p = 0; p < 8; ++p) {
            // If seven phases average 2 and one averages 4, the mean is 18 / 8 = 2.25 and the
            // ratio is 4 / 2.25, about 1.78. If the whole difference sat in one phase, the ratio
            // would be 8.
            mean += sum[p] / count[p] / 8;
            most = std::max(most, sum[p] / count[p]);
        }
        worst = std::max(worst, most / mean);
    }
    return worst;
}

// Asks the style where the handle is drawn, since that depends on the platform. The option is
// filled by hand because QSlider's own function for it is protected. The point is in slider
// coordinates, so callers must map it to the window.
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

// One window and one panel serve the whole run, while init() opens a new document and takes a new
// backup for each test. A pass works in the background, so no test may end while one is still at
// work; cleanup() waits for that.
class TestDenoiseWidget : public QObject {
    Q_OBJECT
    QWidget *window = nullptr;
    // Owned by the window, which deletes it in cleanupTestCase().
    DenoiseWidget *panel = nullptr;
    Document *doc = nullptr;
    QImage file;
    // One entry per usage report, in order; tests look at the last one.
    QVector<QStringList> reports;

    Engine *engine() const { return Engine::instance(); }
    QSlider *slider() const { return GuiTest::child<QSlider>(panel, "valueSlider"); }
    QSpinBox *spin() const { return GuiTest::child<QSpinBox>(panel, "valueSpinBox"); }
    // The file image denoised at `strength` by the full pass, as a reference.
    QImage reference(int strength)
    {
        // The pass works on the open document itself, so its preset is saved and put back. The
        // result stays valid afterwards, because QImage shares its pixels by reference count.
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
        // The sink captures this, so it has to be removed before the test object goes away.
        UsageTracker::setSink([this](const QStringList &texts) { reports.append(texts); });
        window = new QWidget;
        mainWindowInstance = window;
        panel = new DenoiseWidget(window);
        panel->setTools(TestTools::tools());
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(panel);
        window->resize(420, 700);
        // Writes each preset the engine sends into the current document, which is why the tests
        // can read the outcome in doc->preset. Without a document the preset is dropped.
        connect(engine(), &Engine::setPreset, this, [this](Preset p) {
            if (Document *d = engine()->currentDocument())
                d->preset = p;
        });
        file = noisy(240, 160);
    }
    void init()
    {
        // The four images share one pixel buffer with file and therefore have its cacheKey().
        // Tests use that to tell an untouched image from a processed copy with equal pixels.
        doc = EngineFixture::openDocument();
        for (QImage *image : {&doc->preset.mainImg, &doc->preset.originImg, &doc->preset.mainFileImg,
                              &doc->preset.croppedFileImg})
            *image = file;
        engine()->setMode(ToolMode::Denoise);
        panel->setPreset(doc->preset);
        // Records the state that Cancel returns to, so it must follow the assignment of the
        // images. The history is then emptied and given this state as its first step.
        panel->backupPreset();
        engine()->resetHistory();
        engine()->addToHistory();
        window->show();
        // Mouse events sent through the window system need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Last, so that reports caused by the setup are not taken for those of the test.
        reports.clear();
    }
    void cleanup()
    {
        // The timer goes first; otherwise it could fire during the wait below and start a new pass
        // after stop().
        panel->computeTimer.stop();
        TestTools::tools()->denoise()->stop();
        // stop() does not wait for the worker, so working() can stay true for a while. The next
        // test must not begin with the old pass still computing.
        QTRY_VERIFY_WITH_TIMEOUT(!TestTools::tools()->denoise()->working(), 60000);
    }
    void cleanupTestCase()
    {
        // Done before the window is deleted, so nothing that happens while it closes is reported
        // to this object.
        UsageTracker::setSink(nullptr);
        EngineFixture::closeAllDocuments();
        delete window;
        mainWindowInstance = nullptr;
    }

    void noBlocks_data()
    {
        QTest::addColumn<int>("strength");
        for (int strength : {16, 48, 100})
            QTest::newRow(qPrintable(QString::number(strength))) << strength;
    }
    void noBlocks()
    {
        QFETCH(int, strength);
        const QImage photo = smoothNoisy(600, 400);
        // The photo itself must be free of a grid, or the limit below would measure the input
        // rather than the denoise.
        QVERIFY(blockiness(photo) < 1.05);
        const QImage result = Denoise::denoised(photo, photo.rect(), strength);
        // Guards against passing by doing nothing: an unchanged photo has no blocks either, but it
        // keeps its roughness.
        QVERIFY(roughness(result) < roughness(photo) / 3);
        const double blocks = blockiness(result);
        QVERIFY2(blocks < 1.1, qPrintable(QString::number(blocks)));
    }

    void strengthZeroTakesTheFileImage()
    {
        // Small images of another size, so the comparisons below fail if the pass leaves the old
        // ones in place.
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
        // Down from about 43 in the file image.
        QVERIFY(roughness(doc->preset.mainImg) < 3);
        QCOMPARE(doc->preset.mainFileImg, file);
        QCOMPARE(doc->preset.originImg, file);
        // A weak strength after a strong one starts again from the file image.
        doc->preset.denoisePreset.strength = 5;
        // The strong result is already below 3, and smoothing it again could not bring the noise
        // back. A roughness between 3 and 20 therefore shows that the pass began with the noisy
        // file image.
        QVERIFY(TestTools::tools()->denoise()->denoiseScaled());
        const double weak = roughness(doc->preset.mainImg);
        QVERIFY2(weak > 3 && weak < 20, qPrintable(QString::number(weak)));
    }
    // A pass over a 24 MP photo: the panel returns at once and the window takes input while it
    // runs; the result and its history step come when it is done.
    void windowAnswersWhileALargePassRuns()
    {
        const QImage large = noisy(6000, 4000);
        doc->preset.mainFileImg = large;
        doc->preset.mainImg = large;
        doc->preset.originImg = large;
        // The number of history steps before the pass, since one finished pass must add exactly
        // one.
        const int steps = doc->history.size();
        // Lives on the stack although the window is its parent: it is destroyed first, at the end
        // of the test, and then takes itself out of the window and its layout.
        QLineEdit other(window);
        window->layout()->addWidget(&other);
        other.show();
        QPushButton button(window);
        window->layout()->addWidget(&button);
        button.show();
        QSignalSpy clicked(&button, &QPushButton::clicked);
        bool typedWhileRunning = false;
        // Notes whether the pass was still running at the moment the text arrived, so a pass that
        // had already ended before the key press cannot make the test succeed.
        connect(&other, &QLineEdit::textChanged, this,
                [&] { typedWhileRunning = TestTools::tools()->denoise()->isRunning(); });
        // Also ends the wait for the progress bar below, in case a fast machine finishes before
        // the bar appears.
        QSignalSpy done(TestTools::tools()->denoise(), &Denoise::passDone);

        slider()->setValue(100);
        // Called directly, so the pass starts at once instead of after the calm period of the
        // timer.
        panel->compute();
        QVERIFY(TestTools::tools()->denoise()->isRunning());
        other.setFocus();
        QTest::keyClick(&other, Qt::Key_A);
        QVERIFY(typedWhileRunning);
        QCOMPARE(other.text(), QStringLiteral("a"));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // Its progress shows while it runs.
        QTRY_VERIFY_WITH_TIMEOUT(panel->progressBar()->isVisible() || !done.isEmpty(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 120000);
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(!panel->progressBar()->isVisible());
        QCOMPARE(doc->history.size(), steps + 1);
        // Recording, paused while the pass ran, is back on.
        QVERIFY(engine()->historyEnabled);
        QCOMPARE(doc->preset.mainImg.size(), large.size());
        // A corner is enough to show the smoothing and spares a walk over 24 million pixels.
        QVERIFY(roughness(doc->preset.mainImg.copy(0, 0, 600, 400)) < 3);
        QCOMPARE(doc->preset.mainFileImg, large);
    }

    // Cancel leaves the tool with the photo of its opening; Stop keeps the last finished result.
    // Neither lets the stopped pass land later.
    void stoppingAPass_data()
    {
        QTest::addColumn<QString>("button");
        // Whether the button also closes the tool, seen as one completeButtonClicked.
        QTest::addColumn<bool>("leaves");
        QTest::newRow("cancel") << "cancelButton" << true;
        QTest::newRow("stop") << "stopButton" << false;
    }
    void stoppingAPass()
    {
        QFETCH(QString, button);
        QFETCH(bool, leaves);
        // One finished small pass first: what Stop keeps.
        slider()->setValue(20);
        panel->compute();
        QTRY_VERIFY_WITH_TIMEOUT(!TestTools::tools()->denoise()->isRunning(), 10000);
        const QImage kept = doc->preset.mainImg;
        // Without a visible change by the small pass, the comparison after Stop could not tell the
        // kept result from the file image.
        QVERIFY(kept != file);
        const int steps = doc->history.size();

        const QImage large = noisy(6000, 4000);
        // Only the source of the pass grows; the shown image stays the finished small result. The
        // pass then lasts long enough to be stopped halfway.
        doc->preset.mainFileImg = large;
        // Taken before the slider moves to 100, so it holds the strength of 20 that Stop must
        // bring back.
        const Preset before = doc->preset;
        QSignalSpy done(TestTools::tools()->denoise(), &Denoise::passDone);
        QSignalSpy left(panel, &DenoiseWidget::completeButtonClicked);
        slider()->setValue(100);
        panel->compute();
        QVERIFY(TestTools::tools()->denoise()->isRunning());
        // The button has to be on screen to be clicked, so the test waits until the running pass
        // shows its progress.
        QTRY_VERIFY_WITH_TIMEOUT(panel->progressBar()->isVisible(), 60000);
        QPushButton *stop = GuiTest::child<QPushButton>(panel, button.toLatin1().constData());
        QVERIFY(stop->isVisible());
        QTest::mouseClick(stop, Qt::LeftButton);
        // The pass counts as ended right after the click, although the worker may go on for a
        // while; working() covers that rest.
        QVERIFY(!TestTools::tools()->denoise()->isRunning());
        QVERIFY(!panel->progressBar()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!TestTools::tools()->denoise()->working(), 60000);
        // Delivers whatever the worker may have queued before it ended. Without this, a late
        // result could arrive after the checks and go unnoticed.
        QCoreApplication::processEvents();
        QCOMPARE(done.size(), 0);
        QCOMPARE(doc->history.size(), steps);
        QVERIFY(engine()->historyEnabled);
        QCOMPARE(left.size(), leaves ? 1 : 0);
        if (leaves) {
            // The panel's backup dates from init(), so Cancel also undoes the large file image set
            // above, not just the strength.
            QCOMPARE(doc->preset.mainImg, file);
            QCOMPARE(doc->preset.mainFileImg, file);
            QCOMPARE(doc->preset.denoisePreset.strength, 0);
        } else {
            // Equal keys mean the very image from before the stopped pass, not one computed again.
            QCOMPARE(doc->preset.mainImg.cacheKey(), before.mainImg.cacheKey());
            QCOMPARE(doc->preset.mainFileImg.cacheKey(), large.cacheKey());
            QCOMPARE(doc->preset.denoisePreset.strength, 20);
            QCOMPARE(slider()->value(), 20);
        }
    }

    // Another photo opened while a pass runs: the pass's result is dropped, and the new photo's
    // opened state still becomes its first undo step although recording was paused for the pass.
    void photoOpenedDuringAPassKeepsItsFirstStep()
    {
        const QImage large = noisy(6000, 4000);
        doc->preset.mainFileImg = large;
        slider()->setValue(100);
        panel->compute();
        QVERIFY(TestTools::tools()->denoise()->isRunning());
        // The pass's photo is closed, another one opened in its place.
        Document *other = EngineFixture::openDocument();
        // The member has to follow, because the document it pointed to is closed by now.
        doc = other;
        other->preset.mainImg = other->preset.mainFileImg = file;
        // Deliberately called while the pass still runs and recording is paused; the first step of
        // the new photo may then appear only once the pass has ended.
        engine()->resetHistory();
        QTRY_VERIFY_WITH_TIMEOUT(!TestTools::tools()->denoise()->isRunning(), 120000);
        QCOMPARE(other->history.size(), 1);
        QCOMPARE(other->historyPos, 0);
        // An unchanged key shows that the result for the closed photo was not written into this
        // one.
        QCOMPARE(other->preset.mainImg.cacheKey(), file.cacheKey());
        QVERIFY(engine()->historyEnabled);
    }

    void keyboardStepRunsOneFullPassAfterCalm()
    {
        const int steps = doc->history.size();
        slider()->setFocus();
        QTest::keyClick(slider(), Qt::Key_Right);
        // One key press moves the slider from 0 to 5. The spin box and the strength in the preset
        // follow at once, while the image waits for the timer.
        QCOMPARE(slider()->value(), 5);
        QCOMPARE(spin()->value(), 5);
        QCOMPARE(doc->preset.denoisePreset.strength, 5);
        QVERIFY(panel->computeTimer.isActive());
        QCOMPARE(doc->preset.mainImg.cacheKey(), file.cacheKey());
        // The step is recorded when the pass is finished, so waiting for it covers both the timer
        // and the pass.
        QTRY_COMPARE_WITH_TIMEOUT(doc->history.size(), steps + 1, 10000);
        QVERIFY(!panel->computeTimer.isActive());
        const double weak = roughness(doc->preset.mainImg);
        QVERIFY2(weak > 3 && weak < 20, qPrintable(QString::number(weak)));
    }

    void typingRestartsTheTimer()
    {
        const int steps = doc->history.size();
        spin()->setFocus();
        // Selecting the old text makes the digits replace it; otherwise they would be inserted
        // next to the existing 0.
        spin()->selectAll();
        // Sent key by key, so the value is first 2 and then 25. The second digit has to restart
        // the timer, or a pass with strength 2 would run and leave much more noise.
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
        // Events sent to the QWindow pass through the application, which then knows the left
        // button as held; events sent straight to the widget would not tell it. The handle exists
        // because init() has shown the window.
        QWindow *win = window->windowHandle();
        const int steps = doc->history.size();
        const QPoint from = slider()->mapTo(window, handleCentre(slider()));
        // Three quarters along the slider, well beyond the strength of 25 that the last checks ask
        // for.
        const QPoint to = slider()->mapTo(window, QPoint(slider()->width() * 3 / 4, handleCentre(slider()).y()));
        QTest::mousePress(win, Qt::LeftButton, Qt::NoModifier, from);
        // A stop halfway produces at least two value changes during one drag, and neither may
        // start the timer.
        QTest::mouseMove(win, QPoint((from.x() + to.x()) / 2, from.y()));
        QTest::mouseMove(win, to);
        QVERIFY(slider()->value() > 0);
        QCOMPARE(doc->preset.denoisePreset.strength, slider()->value());
        QVERIFY(!panel->computeTimer.isActive());
        QCOMPARE(doc->history.size(), steps);
        // The strength already follows the handle, but the picture is still the untouched file
        // image.
        QCOMPARE(doc->preset.mainImg.cacheKey(), file.cacheKey());
        QTest::mouseRelease(win, Qt::LeftButton, Qt::NoModifier, to);
        // One step, and only once the picture matches the strength.
        QTRY_VERIFY_WITH_TIMEOUT(!TestTools::tools()->denoise()->isRunning(), 10000);
        // The wait above would also succeed if nothing had started, so this count is what proves
        // that the release ran a pass.
        QCOMPARE(doc->history.size(), steps + 1);
        // A step recorded at the release, before the pass was done, would still contain the old
        // picture.
        QCOMPARE(doc->history.last().mainImg, doc->preset.mainImg);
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
        // Only the first two texts are compared, as a report may hold more. No_Changed follows
        // from the strength, which reference() has put back to its opening value of 0.
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Denoise", "No_Changed"}));
        QCOMPARE(done.size(), 1);
        // The argument is false when the tool is left with a commit and true when it is cancelled.
        QCOMPARE(done.first().first().toBool(), false);
        for (const QImage *base : {&doc->preset.originImg, &doc->preset.mainFileImg, &doc->preset.croppedFileImg})
            QCOMPARE(*base, doc->preset.mainImg);
    }

    // The header's arrow leaves like Apply, commit included.
    void arrowCommits()
    {
        slider()->setFocus();
        // A single step of 5 is enough here, as the test only needs a picture that differs from
        // the file image.
        QTest::keyClick(slider(), Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->computeTimer.isActive() && !TestTools::tools()->denoise()->isRunning(), 10000);
        const QImage denoised = doc->preset.mainImg;
        QVERIFY(denoised != file);
        QSignalSpy done(panel, &DenoiseWidget::completeButtonClicked);
        // The signal is sent on the header's behalf, so the test does not depend on where the
        // arrow is drawn.
        emit GuiTest::child<Header>(panel, "header")->arrowButtonClicked();
        QCOMPARE(done.size(), 1);
        QCOMPARE(reports.last().mid(0, 2), (QStringList{"Denoise", "Apply"}));
        QCOMPARE(doc->preset.originImg, denoised);
        QCOMPARE(doc->preset.mainFileImg, denoised);
    }

    void cancelReturnsTheOpeningState()
    {
        // A copy of the preset keeps the opening images alive while the passes below replace those
        // of the document.
        const Preset opening = doc->preset;
        // Two finished passes, so that returning to the previous step would not be enough: Cancel
        // has to go back past both.
        for (int strength : {30, 60}) {
            spin()->setFocus();
            spin()->selectAll();
            QTest::keyClicks(spin(), QString::number(strength));
            // Both conditions are needed: isRunning() is false while the timer still counts, and
            // an idle timer says nothing about the pass it has started.
            QTRY_VERIFY_WITH_TIMEOUT(!panel->computeTimer.isActive() && !TestTools::tools()->denoise()->isRunning(), 10000);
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
        // From here on doc points to a closed document and must not be used.
        EngineFixture::closeAllDocuments();
        QSignalSpy done(panel, &DenoiseWidget::completeButtonClicked);
        panel->cancel();
        panel->compute();
        // Moves the slider without a document. The value may change, but no timer may start, as
        // there is nothing to compute.
        QTest::keyClick(slider(), Qt::Key_Right);
        QVERIFY(!panel->computeTimer.isActive());
        QCOMPARE(done.size(), 0);
    }
};

TESSARO_TEST_MAIN(TestDenoiseWidget)
#include "tst_denoisewidget.moc"
