// The JPEG options dialog with its size estimate, and the resize dialog with its presets.
#include "testsupport.h"

#include "../engine/bakefixture.h"
#include "../engine/enginefixture.h"

#include "io/imagereader.h"
#include "shell/imagesizecalculator.h"
#include "shell/resizedialog.h"
#include "io/saveresize.h"
#include "shell/savedialog.h"

#include "ui_resizedialog.h"
#include "ui_savedialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace BakeFixture;

namespace {

// Writes a small file, replacing an old one and making its folder first. A relative path lands in
// the working folder, which initTestCase() sets to the temporary one. The file is closed when the
// function returns, so the text can be read right afterwards.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// The two shown sizes of the resize dialog, as the boxes print them.
QString shown(ResizeDialog &dialog)
{
    // The text keeps the number of decimals of the current unit and the decimal sign of the
    // locale, which is why unitConversions() turns commas into points before it compares.
    return dialog.form()->wSpinBox->text() + QLatin1Char('x') + dialog.form()->hSpinBox->text();
}

} // namespace

// Checks the two dialogs of the save command at their forms: controls are set or clicked, and
// labels, stored values and thread starts are compared. The size estimate is held against files
// really written at the same quality. The engine and its image reader are shared by the tests, so
// those that change author, comment, stripping or resize settings put them back at the end. Many
// expected numbers rest on a slider that starts at 90 and moves by 5 per key press.
class TestSaveDialogs : public QObject {
    Q_OBJECT
private:
    // Holds the probe files and is also the working folder during the run, so relative paths such
    // as the one of the resize presets end up here.
    QTemporaryDir dir;
    // The working folder is set back to this one before `dir` is deleted, since some systems
    // refuse to remove a folder that is in use as the working folder.
    QString startFolder;

    // Sets author, comment and all three stripping switches on the engine's image reader. The
    // reader outlives the single test, so tests that change it call this again with empty texts
    // and false.
    void writer(const QString &author, const QString &comment, bool flags)
    {
        ImageReader *w = Engine::instance()->imageReader();
        w->setAuthor(author);
        w->setComment(comment);
        w->setDeleteExif(flags);
        w->setDeleteGps(flags);
        w->setDeleteMetadata(flags);
    }

    // The size label's text for `image` written as JPEG at `quality` (empty when it cannot be).
    QString sizeOf(QImage image, int quality)
    {
        // Saves through the same reader the dialog uses, so author, comment and stripping count in
        // the size as well. The result equals an estimate only while those settings are the same
        // as when the estimate ran.
        const QString probe = dir.filePath(QStringLiteral("probe.jpg"));
        if (!Engine::instance()->imageReader()->save(&image, probe, quality))
            return QString();
        return ImageSizeCalculator::sizeText(QFileInfo(probe).size());
    }

    // A 1600 × 1200 scene open in a new document, saved without author, comment or stripping.
    Document *openScene()
    {
        Document *doc = EngineFixture::openDocument();
        loadImage(*doc, scene(1600, 1200));
        writer(QString(), QString(), false);
        return doc;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        startFolder = QDir::currentPath();
        // The resize presets are read relative to the working folder.
        QVERIFY(QDir::setCurrent(dir.path()));
    }

    void cleanupTestCase()
    {
        QDir::setCurrent(startFolder);
        EngineFixture::closeAllDocuments();
    }

    // --- save dialog ---

    void sizeText_data()
    {
        // The rows show sizes divided by 1024 and printed with three significant digits: 500 /
        // 1024 = 0.48828 gives 0.488, and 1536000 bytes are 1.4648 MB, printed as 1.46.
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << qint64(0) << "0 KB";
        QTest::newRow("500") << qint64(500) << "0.488 KB";
        QTest::newRow("5 KiB") << qint64(5120) << "5 KB";
        QTest::newRow("below exponent") << qint64(1023487) << "999 KB";
        // 1023488 / 1024 is exactly 999.5. It rounds up to a fourth digit, and the three-digit
        // format then changes to an exponent; one byte less is 999.499 and still prints as 999.
        QTest::newRow("exponent starts") << qint64(1023488) << "1e+03 KB";
        // The unit follows the byte count and not the rounded number: 1048575 bytes are one short
        // of a full MB and stay in KB.
        QTest::newRow("last KB") << qint64(1048575) << "1.02e+03 KB";
        QTest::newRow("1 MiB") << qint64(1048576) << "1 MB";
        QTest::newRow("1.46 MB") << qint64(1536000) << "1.46 MB";
    }

    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(ImageSizeCalculator::sizeText(bytes), text);
    }

    void estimateFoldsSliderActionsIntoOneRerun()
    {
        RendererScope scope;
        Document *doc = EngineFixture::openDocument();
        loadImage(*doc, scene(1600, 1200));
        // Set before prepare(), because the dialog's edits must show the reader's author and
        // comment.
        writer(QStringLiteral("Ann"), QStringLiteral("old"), false);

        SaveDialog dialog;
        // The size calculator is a thread, so each start of it is one estimate. The spy is
        // attached before prepare(), which starts the first.
        QSignalSpy runs(&dialog.sizeCalculator(), &QThread::started);
        dialog.prepare();
        dialog.show();
        Ui::SaveDialog *ui = dialog.form();
        QCOMPARE(ui->authorEdit->text(), QStringLiteral("Ann"));
        QCOMPARE(ui->commentTextEdit->toPlainText(), QStringLiteral("old"));
        // Key presses are slider actions; none of them lets the running estimate report.
        ui->qualitySlider->setFocus();
        // Six presses of 5 take the slider from 90 to 60. They come while the first estimate runs,
        // and the label must go on saying that it is calculating.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(ui->qualitySlider, Qt::Key_Left);
        QCOMPARE(ui->qualitySlider->value(), 60);
        QCOMPARE(ui->sizeLabel->text(), QStringLiteral("Calculating..."));
        QTRY_VERIFY_WITH_TIMEOUT(ui->sizeLabel->text() != QStringLiteral("Calculating..."), 20000);
        // One start from prepare() and one for all six key presses together. A start per press
        // would give seven.
        QCOMPARE(runs.count(), 2);

        // The label shows the size of a file written at the last quality.
        QCOMPARE(ui->sizeLabel->text(), sizeOf(scene(1600, 1200), 60));
        QVERIFY(!QFile::exists(Engine::instance()->appDataPath() + QStringLiteral("tmp.jpg")));

        // Typing a quality moves the slider but starts no estimate; Save still stores it.
        const QString estimate = ui->sizeLabel->text();
        ui->qualitySpinBox->setFocus();
        ui->qualitySpinBox->selectAll();
        // The typed digits replace the selected text, and Enter commits the value to the slider.
        QTest::keyClicks(ui->qualitySpinBox, QStringLiteral("35"));
        QTest::keyClick(ui->qualitySpinBox, Qt::Key_Enter);
        QCOMPARE(ui->qualitySlider->value(), 35);
        // "Delete meta data" changes no estimate either.
        QTest::mouseClick(ui->IPTCcheckBox, Qt::LeftButton);
        // Gives an estimate started by mistake the time to show up in the spy and in the label
        // before both are compared.
        QTest::qWait(50);
        QCOMPARE(ui->sizeLabel->text(), estimate);
        QCOMPARE(runs.count(), 2);

        // Hidden controls are stored as well.
        ui->GPScheckBox->setChecked(true);
        ui->authorEdit->setText(QStringLiteral("Bo"));
        ui->commentTextEdit->setPlainText(QStringLiteral("new"));
        QTest::mouseClick(ui->completeButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The typed 35 is stored although the label still shows the estimate for 60.
        QCOMPARE(dialog.quality, 35);
        ImageReader *w = Engine::instance()->imageReader();
        QCOMPARE(w->author(), QStringLiteral("Bo"));
        QCOMPARE(w->comment(), QStringLiteral("new"));
        QVERIFY(w->deleteGps());
        QVERIFY(w->deleteMetadata());
        // The EXIF box was not touched, so its switch stays off while the other two are on. This
        // shows that each box is stored under its own switch.
        QVERIFY(!w->deleteExif());
        writer(QString(), QString(), false);
    }

    // "Resize and save" to 200 x 200: the estimate measures the file the save writes.
    // "tmp.jpg" in the program's folder linked to a file of the user's: the estimate writes a
    // file of its own there and the user's file stays as it was.
    void estimateDoesNotWriteThroughALink()
    {
        // Two folders, so that the calculator's own folder holds nothing but the link, and the
        // linked file lies outside it.
        QTemporaryDir own;
        QTemporaryDir elsewhere;
        const QString users = elsewhere.filePath(QStringLiteral("mine.jpg"));
        writeText(users, "the user's file");
        QVERIFY(QFile::link(users, own.filePath(QStringLiteral("tmp.jpg"))));
        ImageSizeCalculator calculator;
        calculator.image = photo(64, 48);
        calculator.writer = Engine::instance()->imageReader();
        // The folder is handed over with its closing slash, the same form in which appDataPath()
        // is joined with a file name in these tests.
        calculator.folder = own.path() + QLatin1Char('/');
        calculator.start();
        // The result may be read only after the thread has ended, and a QThread must not be
        // destroyed while it runs.
        QVERIFY(calculator.wait(60000));
        // "0 KB" would mean that nothing was measured, and the test would then pass without any
        // file having been written.
        QVERIFY(calculator.result != ImageSizeCalculator::sizeText(0));
        QFile file(users);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the user's file"));
        // exists() follows links and the user's file is still there, so a link left behind would
        // also fail this check.
        QVERIFY(!QFileInfo::exists(own.filePath(QStringLiteral("tmp.jpg"))));
    }

    void estimateMeasuresTheResizedImage()
    {
        RendererScope scope;
        openScene();
        Engine *engine = Engine::instance();
        // The engine's resize settings are in place before prepare(), which makes the picture to
        // be measured. The target of 200 x 200 does not share the 4 : 3 shape of the scene, so a
        // resize that kept the aspect would show up in the size.
        engine->resizeUnit = SaveResize::Pixels;
        engine->resizeDpi = 72;
        engine->resizeWidth = 200;
        engine->resizeHeight = 200;
        engine->resizeInterpolation = 3;
        engine->resizeSharpen = 0;
        SaveDialog dialog;
        dialog.prepare();
        Ui::SaveDialog *ui = dialog.form();
        QTRY_VERIFY_WITH_TIMEOUT(ui->sizeLabel->text() != QStringLiteral("Calculating..."), 20000);
        QCOMPARE(dialog.sizeCalculator().image.size(), QSize(200, 200));

        QString saved = dir.filePath(QStringLiteral("resized.jpg"));
        // Saved at 90, the quality at which the untouched dialog starts, so both files are made
        // with the same settings.
        QVERIFY(engine->save(saved, 90));
        // The engine is shared, so the resize is switched off as soon as the file is written and
        // ahead of the comparisons, any of which could end the test.
        engine->resizeUnit = SaveResize::NoResize;
        QCOMPARE(QImage(saved).size(), QSize(200, 200));
        QCOMPARE(ui->sizeLabel->text(), ImageSizeCalculator::sizeText(QFileInfo(saved).size()));
    }

    void cancelStoresNothing()
    {
        RendererScope scope;
        Document *doc = EngineFixture::openDocument();
        loadImage(*doc, photo(320, 240));
        writer(QStringLiteral("Ann"), QStringLiteral("note"), false);
        SaveDialog dialog;
        dialog.prepare();
        dialog.show();
        Ui::SaveDialog *ui = dialog.form();
        // Moves the slider to 85. The check for 90 further down therefore shows that Cancel drops
        // the change, and not that there was none.
        QTest::keyClick(ui->qualitySlider, Qt::Key_Left);
        QTest::mouseClick(ui->IPTCcheckBox, Qt::LeftButton);
        ui->authorEdit->setText(QStringLiteral("Bo"));
        QTest::mouseClick(ui->cancelButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.quality, 90);
        ImageReader *w = Engine::instance()->imageReader();
        QCOMPARE(w->author(), QStringLiteral("Ann"));
        QCOMPARE(w->comment(), QStringLiteral("note"));
        QVERIFY(!w->deleteMetadata());
        // Puts the shared reader back, since Cancel rightly left "Ann" and "note" in it.
        writer(QString(), QString(), false);
    }

    // The window's road: the dialog is usable while its render runs. Quality changes meanwhile
    // lead to one estimate at the last quality once the picture is in.
    void estimateFollowsTheRender()
    {
        RendererScope scope;
        openScene();
        SaveDialog dialog;
        // Returns while the render is still under way, unlike prepare() in the tests above, so the
        // key presses that follow reach a dialog without a picture.
        dialog.startPreparing();
        dialog.show();
        Ui::SaveDialog *ui = dialog.form();
        // The dialog counts as estimating from the start of the render, before the calculator has
        // anything to measure.
        QVERIFY(dialog.isEstimating());
        QCOMPARE(ui->sizeLabel->text(), QStringLiteral("Calculating..."));
        ui->qualitySlider->setFocus();
        // Three presses of 5 lead from 90 to 75, the quality the single estimate must use.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(ui->qualitySlider, Qt::Key_Left);
        QCOMPARE(ui->qualitySlider->value(), 75);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isEstimating(), 20000);

        QCOMPARE(ui->sizeLabel->text(), sizeOf(scene(1600, 1200), 75));
        QCOMPARE(dialog.savedImage().size(), QSize(1600, 1200));
    }

    // Save before the render has ended takes the render's picture and starts no estimate; a
    // dialog closed before its render ended leaves no full-size result in the renderer.
    void saveOrCancelBeforeTheRenderEnds()
    {
        RendererScope scope;
        Document *doc = openScene();
        // The reference is rendered before the dialogs start their own render, so the two do not
        // get in each other's way.
        const QImage expected = referenceRender(*doc);
        {
            SaveDialog dialog;
            QSignalSpy runs(&dialog.sizeCalculator(), &QThread::started);
            // Pressed straight away: no event has been handled since the render started.
            dialog.startPreparing();
            // The click is handled before click() returns. Save therefore has to wait for the
            // running render by itself, as no event loop runs in between to deliver it.
            dialog.form()->completeButton->click();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(!dialog.isEstimating());
            // With Save pressed, nobody will read the label any more, so the picture is kept and
            // the calculator is not started.
            QCOMPARE(runs.count(), 0);
            QCOMPARE(dialog.savedImage(), expected);
        }
        {
            // This dialog is cancelled and destroyed at the end of the block, while its render may
            // still be running.
            SaveDialog dialog;
            dialog.startPreparing();
            dialog.form()->cancelButton->click();
        }
        // Delivers whatever the render queued on ending after the dialog was gone. The check for a
        // left-over result means something only after that.
        QCoreApplication::processEvents();
        QVERIFY(!scope.renderer.resultImage());
    }

    // The save command starts the render before the file is chosen: a render that ends before
    // the dialog shows gives its picture but no estimate nobody sees; showing the dialog starts
    // the estimate of that picture.
    void renderEndedBeforeTheDialogShows()
    {
        RendererScope scope;
        Document *doc = openScene();
        const QImage expected = referenceRender(*doc);
        SaveDialog dialog;
        QSignalSpy runs(&dialog.sizeCalculator(), &QThread::started);
        dialog.startPreparing();
        // The polling handles events, which lets the end of the render reach the hidden dialog and
        // hand over its picture.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.savedImage().isNull(), 20000);
        QCOMPARE(dialog.savedImage(), expected);
        QVERIFY(!dialog.isEstimating());
        QCOMPARE(runs.count(), 0);

        dialog.show();
        // Checked directly after show(), with no polling: showing the dialog must itself start the
        // estimate of the waiting picture.
        QVERIFY(dialog.isEstimating());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isEstimating(), 20000);
        QCOMPARE(runs.count(), 1);
        // The reference render is measured at whatever quality the slider holds, so this check
        // does not depend on the starting value.
        QCOMPARE(dialog.form()->sizeLabel->text(), sizeOf(expected, dialog.form()->qualitySlider->value()));
    }

    void failedRenderGivesNoEstimate()
    {
        RendererScope scope;
        EngineFixture::openDocument(); // no pixels: the render fails
        SaveDialog dialog;
        QSignalSpy runs(&dialog.sizeCalculator(), &QThread::started);
        dialog.prepare();
        // A quality change normally asks for a new estimate. Without a picture it must start none,
        // and the label has to stay empty instead of promising a result.
        QTest::keyClick(dialog.form()->qualitySlider, Qt::Key_Left);
        QTest::qWait(50);
        QCOMPARE(dialog.form()->sizeLabel->text(), QString());
        QCOMPARE(runs.count(), 0);
    }

    void formAndExifSwitch()
    {
        SaveDialog dialog;
        Ui::SaveDialog *ui = dialog.form();
        // Equal minimum and maximum fix the dialog's height at 155.
        QCOMPARE(dialog.minimumHeight(), 155);
        QCOMPARE(dialog.maximumHeight(), 155);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        for (QWidget *hidden : {static_cast<QWidget *>(ui->EXIFcheckBox), static_cast<QWidget *>(ui->GPScheckBox),
                                static_cast<QWidget *>(ui->authorEdit), static_cast<QWidget *>(ui->commentTextEdit)})
            QVERIFY(hidden->isHidden());
        // The cast is not checked, so both edits must carry an opacity effect from the start, also
        // while they are enabled at full opacity.
        auto opacity = [](QWidget *w) { return static_cast<QGraphicsOpacityEffect *>(w->graphicsEffect())->opacity(); };
        // Stripping EXIF leaves no place for author and comment, so ticking the box disables and
        // dims both edits, and clearing it brings them back.
        ui->EXIFcheckBox->setChecked(true);
        QVERIFY(!ui->authorEdit->isEnabled());
        QVERIFY(!ui->commentTextEdit->isEnabled());
        QCOMPARE(opacity(ui->authorEdit), 0.6);
        QCOMPARE(opacity(ui->commentTextEdit), 0.6);
        ui->EXIFcheckBox->setChecked(false);
        QVERIFY(ui->authorEdit->isEnabled());
        QCOMPARE(opacity(ui->commentTextEdit), 1.0);
    }

    // --- resize dialog ---

    void unitConversions_data()
    {
        // All rows describe 4000 x 3000 pixels at 300 dpi. The width is 4000 / 300 = 13.33 inches,
        // and times 25.4 that is 338.7 mm; the height is 10 inches or 254.0 mm.
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("text");
        QTest::newRow("millimetres") << int(ResizeDialog::Millimeters) << "338.7x254.0";
        QTest::newRow("centimetres") << int(ResizeDialog::Centimeters) << "33.87x25.40";
        QTest::newRow("inches") << int(ResizeDialog::Inches) << "13.33x10.00";
        QTest::newRow("percent") << int(ResizeDialog::Percent) << "100.00x100.00";
        QTest::newRow("pixels") << int(ResizeDialog::Pixels) << "4000x3000";
    }

    void unitConversions()
    {
        QFETCH(int, unit);
        QFETCH(QString, text);
        ResizeDialog dialog;
        dialog.setImageSize(4000, 3000, 300);
        QComboBox *units = dialog.form()->unitsComboBox;
        // Through every other unit first: the stored pixels keep the way back exact.
        for (int u : {4, 1, 3, 2})
            units->setCurrentIndex(u);
        // The unit's value doubles as its index in the box. In the row for unit 2 the box already
        // stands there after the loop, so this line changes nothing.
        units->setCurrentIndex(unit);
        QCOMPARE(shown(dialog).replace(QLatin1Char(','), QLatin1Char('.')), text);
        QCOMPARE(dialog.form()->label->text(), units->currentText());
        // Reading the pixels back from the shown text would lose one: 13.33 inches x 300 dpi is
        // 3999. The dialog has to keep the pixels apart from what the boxes print.
        QCOMPARE(dialog.chosenPixelWidth(), 4000);
        QCOMPARE(dialog.chosenPixelHeight(), 3000);
    }

    void lockAndDpi()
    {
        ResizeDialog dialog;
        dialog.show();
        // A resolution of -1 makes the dialog fall back to 300 dpi.
        dialog.setImageSize(4000, 3000, -1); // no resolution in the file
        Ui::ResizeDialog *ui = dialog.form();
        QCOMPARE(ui->dpiSpinBox->value(), 300);
        QVERIFY(ui->lockButton->isChecked());
        ui->wSpinBox->setValue(2000);
        QCOMPARE(ui->hSpinBox->value(), 1500.0);
        ui->unitsComboBox->setCurrentIndex(ResizeDialog::Inches);
        // 2000 / 300 = 6.67 and 1500 / 300 = 5.00 inches.
        QCOMPARE(shown(dialog), QStringLiteral("6.67x5.00"));
        // A new DPI moves no shown value; the next conversion uses it.
        ui->dpiSpinBox->setValue(100);
        QCOMPARE(shown(dialog), QStringLiteral("6.67x5.00"));
        // Going to pixels and back makes the dialog convert again, now with 100 dpi: 2000 / 100 =
        // 20 and 1500 / 100 = 15 inches.
        ui->unitsComboBox->setCurrentIndex(ResizeDialog::Pixels);
        ui->unitsComboBox->setCurrentIndex(ResizeDialog::Inches);
        QCOMPARE(shown(dialog), QStringLiteral("20.00x15.00"));

        // Percent: the height follows the width one to one.
        ui->unitsComboBox->setCurrentIndex(ResizeDialog::Percent);
        ui->wSpinBox->setValue(37.5);
        QCOMPARE(ui->hSpinBox->value(), 37.5);
        // The percentage refers to the photo's own height: 37.5 % of 3000 is 1125.
        QCOMPARE(dialog.chosenPixelHeight(), 1125);

        // Unlocking still sets the height from the width at the photo's aspect.
        ui->unitsComboBox->setCurrentIndex(ResizeDialog::Pixels);
        ui->lockButton->setChecked(false);
        ui->wSpinBox->setValue(2000);
        // With the lock off the height can be set freely, here far from the aspect, so that the
        // correction below is visible.
        ui->hSpinBox->setValue(10);
        ui->lockButton->setChecked(true);
        // A real click, because setChecked() emits toggled() but not clicked(). It opens the lock,
        // and the height becomes 2000 x 3000 / 4000 = 1500.
        QTest::mouseClick(ui->lockButton, Qt::LeftButton);
        QVERIFY(!ui->lockButton->isChecked());
        QCOMPARE(ui->hSpinBox->value(), 1500.0);
        QCOMPARE(dialog.chosenPixelHeight(), 1500);
    }

    void storedCodes_data()
    {
        // One index is used for both boxes. The codes are not the indexes: the interpolation box
        // gives 1, 3, 5 and 6, the sharpness box 0, 50, 100 and 200.
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("interpolation");
        QTest::addColumn<int>("sharpen");
        QTest::newRow("nearest, none") << 0 << 1 << 0;
        QTest::newRow("linear, small") << 1 << 3 << 50;
        QTest::newRow("bicubic, medium") << 2 << 5 << 100;
        QTest::newRow("lanczos, strong") << 3 << 6 << 200;
    }

    void storedCodes()
    {
        QFETCH(int, index);
        QFETCH(int, interpolation);
        QFETCH(int, sharpen);
        ResizeDialog dialog;
        dialog.show();
        // A new dialog starts with the third entry, which the table above stores as code 5.
        QCOMPARE(dialog.form()->interpolationComboBox->currentIndex(), 2);
        dialog.setImageSize(800, 600, 72);
        dialog.form()->interpolationComboBox->setCurrentIndex(index);
        dialog.form()->sharpnessComboBox->setCurrentIndex(index);
        dialog.form()->unitsComboBox->setCurrentIndex(ResizeDialog::Centimeters);
        QTest::mouseClick(dialog.form()->completeButton, Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.interpolation, interpolation);
        QCOMPARE(dialog.sharpen, sharpen);
        QCOMPARE(dialog.unit, int(ResizeDialog::Centimeters));
        QCOMPARE(dialog.dpi, 72);
        // The stored width is the number shown in the chosen unit, not pixels: 800 pixels at 72
        // dpi are 28.22 cm. The box holds a double and the field a float, hence the cast.
        QCOMPARE(dialog.width, float(dialog.form()->wSpinBox->value()));

        // Cancel keeps the values of the last Apply.
        dialog.form()->sharpnessComboBox->setCurrentIndex((index + 1) % 4);
        QTest::mouseClick(dialog.form()->cancelButton, Qt::LeftButton);
        QCOMPARE(dialog.sharpen, sharpen);
    }

    void zeroSideKeepsOnePixel()
    {
        ResizeDialog dialog;
        // A width of 0 must not upset the arithmetic with the aspect. The resolution of 0 falls
        // back to 300 dpi, as -1 does in lockAndDpi(), and 50 % of the height of 300 is 150.
        dialog.setImageSize(0, 300, 0);
        dialog.form()->unitsComboBox->setCurrentIndex(ResizeDialog::Percent);
        dialog.form()->wSpinBox->setValue(50);
        QCOMPARE(dialog.form()->dpiSpinBox->value(), 300);
        QCOMPARE(dialog.chosenPixelHeight(), 150);
    }

    void presets()
    {
        // Written before the dialog is built, as its constructor reads the list. A line consists
        // of a number, a unit and the name, each separated by one space.
        writeText(QStringLiteral("resizePresets/resizePresets.txt"),
                  "1080 p Viewing on the FHD monitor\n"
                  "50 % Further processing\n"
                  "1080  p two spaces\n"
                  "\n"
                  "12 cm centimetres mean pixels\n"
                  "10 sm Print\n");
        // Must exist before the dialog to catch the messages of its constructor.
        TestSupport::MessageCatcher log;
        ResizeDialog dialog;
        Ui::ResizeDialog *ui = dialog.form();
        // Six lines give five presets: the empty one is reported as wrongly formed and left out,
        // which moves the last two up to places 3 and 4.
        QCOMPARE(dialog.presetList().size(), 5);
        QVERIFY(log.contains(QStringLiteral("wrong format:")));
        QCOMPARE(ui->presetComboBox->itemText(ui->presetComboBox->count() - 1), QStringLiteral("Custom..."));
        // The second space ends an empty unit, so "p" becomes part of the name, and a unit the
        // dialog does not know counts as pixels. "cm" is read the same way; "sm" is the word for
        // centimetres.
        QCOMPARE(dialog.presetList().at(2).name, QStringLiteral("p two spaces"));
        QCOMPARE(dialog.presetList().at(2).unit, int(ResizeDialog::Pixels));
        QCOMPARE(dialog.presetList().at(3).unit, int(ResizeDialog::Pixels));
        QCOMPARE(dialog.presetList().at(4).unit, int(ResizeDialog::Centimeters));

        dialog.setImageSize(4000, 3000, 300);
        QCOMPARE(ui->presetComboBox->currentIndex(), ui->presetComboBox->count() - 1);
        ui->presetComboBox->setCurrentIndex(0);
        // The preset's number is the height, and the width follows the photo: 1080 x 4000 / 3000 =
        // 1440.
        QCOMPARE(shown(dialog), QStringLiteral("1440x1080"));
        QCOMPARE(dialog.chosenPixelWidth(), 1440);
        ui->presetComboBox->setCurrentIndex(1);
        QCOMPARE(ui->unitsComboBox->currentIndex(), int(ResizeDialog::Percent));
        QCOMPARE(ui->label->text(), QStringLiteral("Percent"));
        QCOMPARE(shown(dialog), QStringLiteral("50.00x50.00"));
        QCOMPARE(dialog.chosenPixelHeight(), 1500);
        // Changing a size returns to "Custom...".
        ui->wSpinBox->setValue(40);
        // The last entry is "Custom...". It must be selected again because 40 % no longer matches
        // the chosen preset.
        QCOMPARE(ui->presetComboBox->currentIndex(), ui->presetComboBox->count() - 1);
    }

    void missingPresetsFile()
    {
        // An earlier test may have left the file behind. The return value does not matter, as a
        // missing file is just what is wanted.
        QFile::remove(QStringLiteral("resizePresets/resizePresets.txt"));
        TestSupport::MessageCatcher log;
        ResizeDialog dialog;
        QVERIFY(log.contains(QStringLiteral("cant open")));
        // Without the file the box stays entirely empty, with no "Custom..." entry either, so code
        // that selects the last entry meets a count of 0.
        QCOMPARE(dialog.form()->presetComboBox->count(), 0);
        dialog.setImageSize(4000, 3000, 300);
        dialog.form()->wSpinBox->setValue(1000);
        // The sizes work without presets: 1000 x 3000 / 4000 = 750.
        QCOMPARE(dialog.form()->hSpinBox->value(), 750.0);
    }
};

TESSARO_TEST_MAIN(TestSaveDialogs)
#include "tst_savedialogs.moc"
