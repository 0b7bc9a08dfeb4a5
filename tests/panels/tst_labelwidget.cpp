// The text panel against the real engine and text tool: font filter, coupled controls, colour
// pickers with automatic width and amount, text styles, the opacity caption, usage reports,
// Cancel, the sticker popup and the text-style writer with its loader.
#include "testsupport.h"
#include "toolrig.h"

#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>

#include "shell/enginelinks.h"
#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "gui/colordialog.h"
#include "loaders/labelpresetloader.h"
#include "panels/addtextpresetdialog.h"
#include "panels/labelwidget.h"
#include "panels/stickerwidget.h"
#include "tools/label.h"
#include "ui_labelwidget.h"
#include "../engine/enginefixture.h"

// One window and one panel serve the whole run, so control values and added styles carry over from
// test to test. cleanup() resets just the tool's selection, the documents and the reports; a test
// that changes the panel's size, page or sliders in a way others would notice has to put them back
// itself.
class TestLabelWidget : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Parent of the panel, so deleting the window deletes the panel too.
    QWidget *window = nullptr;
    LabelWidget *panel = nullptr;
    // One entry for each usage report, in order of arrival, filled by the sink set in
    // initTestCase().
    QVector<QStringList> reports;

    Ui::LabelWidget *ui() { return panel->form(); }
    Engine *engine() { return Engine::instance(); }

    // Opens a fixture document and gives it a photo and a view that agree with each other: 1600 x
    // 1200 at a scale of 0.5 fills a visible area of 800 x 600. Changing one of these values means
    // changing the others.
    Document *openDocument()
    {
        Document *doc = EngineFixture::openDocument();
        doc->images[DocumentImage::Source] = TestSupport::gradientImage(1600, 1200);
        // The preset's main image and the document's source have to be the same photo, so both are
        // replaced.
        doc->preset.mainImg = doc->images[DocumentImage::Source];
        doc->viewScale = 0.5f;
        doc->mainVisibleRect = QRectF(0, 0, 800, 600);
        doc->mainTransform = QTransform::fromScale(0.5, 0.5);
        return doc;
    }

    QStringList fontList()
    {
        // The cast is unchecked and holds as long as the combo box is filled through a
        // QStringListModel.
        return static_cast<QStringListModel *>(ui()->fontComboBox->model())->stringList();
    }

    void writeStyle(const QString &name, const QByteArray &json)
    {
        // The path is relative to the temporary folder made current in initTestCase(). QFile does
        // not create folders, so labelStyles has to exist already. The file is flushed and closed
        // when the object goes out of scope.
        QFile file(QStringLiteral("labelStyles/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    QStringList loadedStyleFonts()
    {
        LabelPresetLoader *loader = engine()->labelPresetLoader();
        loader->wait();
        QStringList fonts;
        for (const LabelPreset &p : loader->presets)
            fonts << p.font;
        return fonts;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Style files are addressed by relative paths such as labelStyles/1.json, and this sends
        // them into the temporary folder.
        QDir::setCurrent(dir.path());
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        window = new QWidget;
        window->resize(900, 700);
        mainWindowInstance = window;
        panel = new LabelWidget(window);
        panel->resize(360, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        EngineLinks::label(engine(), panel);
        panel->setTools(TestTools::tools());
        Label *label = TestTools::tools()->label();
        // These connections close the loop between panel and tool. A button asks the tool for a
        // layer, the tool answers with updateGui to fill the controls, and the engine's readPreset
        // lets the panel write its controls into the preset.
        connect(label, &Label::updateGui, panel, &LabelWidget::setPreset);
        connect(panel, &LabelWidget::addLabel, label, &Label::addLabel);
        connect(panel, &LabelWidget::addSticker, label, &Label::addSticker);
        connect(engine(), &Engine::readPreset, panel, &LabelWidget::readPreset);
        // The sink captures this object, so it must be removed before the object goes away.
        UsageTracker::setSink([this](const QStringList &r) { reports << r; });
    }

    void cleanupTestCase()
    {
        // The sink goes first, so that reports sent while things are closed do not reach this
        // object. The loader is waited for before the documents and the window disappear.
        UsageTracker::setSink(nullptr);
        engine()->labelPresetLoader()->wait();
        EngineFixture::closeAllDocuments();
        // Cleared before the delete, so the global does not point to a destroyed window.
        mainWindowInstance = nullptr;
        delete window;
    }

    void cleanup()
    {
        // The selection is an index into a document's layers, so it is dropped while the document
        // still exists.
        TestTools::tools()->label()->resetSelection();
        EngineFixture::closeAllDocuments();
        reports.clear();
    }

    void englishOnlyListsCyrillicFamiliesAndOurThree()
    {
        ui()->localCheckBox->setChecked(true);
        QStringList expected = QFontDatabase().families(QFontDatabase::Cyrillic);
        // These names are taken out by hand from what Qt reports. removeOne() does nothing for a
        // family the machine lacks, so the list works on systems without them.
        for (const char *legacy : {"Fixedsys", "Modern", "MS Serif", "Roman", "Script", "Small Fonts",
                                   "System", "Terminal"})
            expected.removeOne(QString::fromLatin1(legacy));
        // The extra families go at the end, and the comparison is sensitive to order.
        expected += LabelWidget::extraFamilies();
        QCOMPARE(fontList(), expected);
        // An extra that Qt already reported as Cyrillic would appear twice in the list.
        for (const QString &extra : LabelWidget::extraFamilies())
            QVERIFY(!QFontDatabase().families(QFontDatabase::Cyrillic).contains(extra));
        ui()->localCheckBox->setChecked(false);
        QCOMPARE(fontList().size(), QFontDatabase().families().size());
    }

    void coupledControlsAndTenthsOfADegree()
    {
        Preset preset;
        // The range starts at 1: the slider stops there and the box is corrected to match it.
        ui()->opacitySpinBox->setValue(0);
        QCOMPARE(ui()->opacitySlider->value(), 1);
        QCOMPARE(ui()->opacitySpinBox->value(), 1);
        LabelPreset record;
        record.angle = -12.37f;
        record.opacity = 100;
        panel->setPreset(record);
        // The slider counts tenths of a degree and the rest is cut off: -12.37 becomes -123, where
        // rounding would give -124. Reading back therefore gives -12.3.
        QCOMPARE(ui()->angleSlider->value(), -123);
        panel->readPreset(preset);
        QCOMPARE(preset.currentLabel.angle, -12.3f);
        ui()->angleSlider->setValue(125);
        panel->readPreset(preset);
        QCOMPARE(preset.currentLabel.angle, 12.5f);
        QCOMPARE(int(ui()->angleSpinBox->value()), 12);
    }

    void colourPickersRaiseWidthAndAmount_data()
    {
        QTest::addColumn<bool>("outline");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("end");
        // Choosing a colour for an effect of size 0 would show nothing, so the width is raised to
        // 35, or the shadow's amount to 75. Accepting the dialog keeps the raised value and
        // rejecting it restores 0.
        QTest::newRow("outline from 0, kept") << true << 0 << true << 35;
        QTest::newRow("outline from 0, rejected") << true << 0 << false << 0;
        // A width that is already set is left alone, both while choosing and after a rejection.
        QTest::newRow("outline at 20") << true << 20 << false << 20;
        QTest::newRow("shadow from 0, kept") << false << 0 << true << 75;
        QTest::newRow("shadow from 0, rejected") << false << 0 << false << 0;
    }

    void colourPickersRaiseWidthAndAmount()
    {
        QFETCH(bool, outline);
        QFETCH(int, start);
        QFETCH(bool, accepted);
        QFETCH(int, end);
        // Both branches are cast to QSlider so that the conditional has one type and the rest of
        // the test serves both effects.
        QSlider *slider = outline ? static_cast<QSlider *>(ui()->sizeSliderOutline)
                                  : static_cast<QSlider *>(ui()->opacitySliderShadow);
        ColorChooserWidget *chooser = outline ? ui()->colorOutline : ui()->colorShadow;
        slider->setValue(start);
        chooser->colorChanged(rgb8{200, 10, 10});
        // The value has to rise while the chooser is still open, before closed() tells whether the
        // colour is kept.
        QCOMPARE(slider->value(), start == 0 ? (outline ? 35 : 75) : start);
        emit chooser->closed(accepted);
        QCOMPARE(slider->value(), end);
        // The rows share the panel, so the slider is put back to 0.
        slider->setValue(0);
    }

    void styleKeepsTextSizeAndLayout()
    {
        Document *doc = openDocument();
        LabelPreset mine;
        mine.text = QStringLiteral("Mine");
        mine.size = 77;
        mine.opacity = 60;
        mine.angle = 15;
        mine.center = true;
        mine.left = false;
        mine.bold = mine.underline = true;
        // Puts the user's own text and layout into the controls; these are the values the style
        // must not replace.
        panel->setPreset(mine);
        LabelPreset style;
        // A family the combo lists, other than the one it shows.
        const QStringList fonts = fontList();
        QVERIFY(fonts.size() > 1);
        // Takes the last family unless the combo shows it already, and then the first. With an
        // unchanged font the check below would pass without the style being applied.
        style.font = fonts.last() == ui()->fontComboBox->currentText() ? fonts.first() : fonts.last();
        style.color = rgb8{1, 2, 3};
        style.outline = 7;
        style.shadowOpacity = 44;
        // The text and size stored in the style are there to be ignored: the result must still
        // read Mine at 77.
        style.text = QStringLiteral("Abc");
        style.size = 10;
        panel->addPreset(TestSupport::solidImage(85, 50, Qt::gray), style);
        panel->setEnableControl(true);
        ui()->presetButton->click();
        QListWidget *list = ui()->previewWidget;
        // The item's rectangle and the click below need a list that is on screen.
        QTRY_VERIFY_WITH_TIMEOUT(list->isVisible(), 10000);
        // New styles are appended, so the last item is this one even when the list already held
        // others.
        QListWidgetItem *item = list->item(list->count() - 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(item).center());
        panel->readPreset(doc->preset);
        const LabelPreset &r = doc->preset.currentLabel;
        QCOMPARE(r.font, style.font);
        QCOMPARE(r.color.b, uchar(3));
        QCOMPARE(r.outline, 7);
        QCOMPARE(r.shadowOpacity, 44);
        QCOMPARE(r.text, QStringLiteral("Mine"));
        QCOMPARE(r.size, 77.0f);
        QCOMPARE(r.opacity, 60);
        QCOMPARE(r.angle, 15.0f);
        QVERIFY(r.center && r.bold && r.underline && !r.italic && !r.strikeout);
        // Applying a style sets many controls, yet it must not count as a change by hand, which
        // the usage report distinguishes.
        QVERIFY(!panel->isManualChanged());
    }

    void opacityCaptionFollowsTheScrollBar()
    {
        panel->setEnableControl(true);
        ui()->manualButton->click();
        panel->resize(360, 300);
        // At a height of 300 the controls no longer fit. The scroll bar then takes some of the
        // width, and the caption is shortened.
        QTRY_VERIFY_WITH_TIMEOUT(ui()->scrollArea->verticalScrollBar()->isVisible(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(ui()->opacityLabel->text(), QStringLiteral("Opac."), 10000);
        panel->resize(360, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(ui()->opacityLabel->text(), QStringLiteral("Opacity"), 10000);
        // Later tests use the same panel, so its size and page are restored.
        panel->resize(360, 700);
        ui()->presetButton->click();
    }

    void usageReportsTellManualFromPreset()
    {
        openDocument();
        ui()->addButton->click();                 // text A
        ui()->sizeSpinBox->setValue(40);          // changed by hand
        ui()->addButton->click();                 // text B: reports A
        // The report for a layer comes when work on it ends, here by adding the next one. Just the
        // first two fields are compared.
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Label", "Manual"}));
        LabelPreset style;
        panel->addPreset(TestSupport::solidImage(8, 8, Qt::gray), style);
        QListWidget *list = ui()->previewWidget;
        panel->on_previewWidget_itemClicked(list->item(list->count() - 1));
        // Hiding the panel also ends the work on layer B, whose last change was a style.
        panel->hide();
        QCOMPARE(reports.last().mid(0, 2), QStringList({"Label", "Preset"}));
        panel->show();
    }

    void cancelRemovesLayersAddedSinceOpening()
    {
        Document *doc = openDocument();
        doc->preset.labelPresets = {LabelPreset()};
        // Marks the point Cancel returns to, so the layer placed in the document just before has
        // to survive: 1 + 2 added = 3, then back to 1.
        panel->onShow();
        ui()->addButton->click();
        ui()->addButton->click();
        QCOMPARE(doc->preset.labelPresets.size(), 3);
        QSignalSpy done(panel, &LabelWidget::completeButtonClicked);
        panel->cancel();
        QCOMPARE(doc->preset.labelPresets.size(), 1);
        QCOMPARE(done.count(), 1);
    }

    void stickerPopupAddsOneLayerAndHides()
    {
        const QString path = dir.filePath(QStringLiteral("sticker.png"));
        TestSupport::solidImage(40, 20, Qt::blue, QImage::Format_ARGB32).save(path);
        panel->addStickerPreset(TestSupport::solidImage(122, 81, Qt::blue), path);
        StickerWidget *popup = panel->popup();
        QListWidget *list = popup->listWidget();
        // Stickers are appended, so the last item belongs to the file added above.
        QListWidgetItem *item = list->item(list->count() - 1);

        // No photo: nothing happens, the popup stays.
        ui()->addStickerButton->click();
        QVERIFY(popup->isVisible());
        popup->on_previewStickerWidget_itemClicked(item);
        QVERIFY(popup->isVisible());

        Document *doc = openDocument();
        // The popup is still open from the attempt without a photo, so the same item can be used
        // again.
        popup->on_previewStickerWidget_itemClicked(item);
        QCOMPARE(doc->preset.labelPresets.size(), 1);
        QCOMPARE(doc->preset.labelPresets[0].sticker, path);
        QCOMPARE(TestTools::tools()->label()->selectedIndex, 0);
        QVERIFY(!popup->isVisible());
    }

    void popupHidesOnAReleaseOutsideOnly_data()
    {
        QTest::addColumn<bool>("pressInside");
        QTest::addColumn<bool>("stays");
        QTest::newRow("press inside, release outside") << true << false;
        QTest::newRow("press outside, release inside") << false << true;
    }

    void popupHidesOnAReleaseOutsideOnly()
    {
        QFETCH(bool, pressInside);
        QFETCH(bool, stays);
        StickerWidget *popup = panel->popup();
        ui()->addStickerButton->click();
        QVERIFY(popup->isVisible());
        const QPoint inside = popup->rect().center();
        // The point lies inside the 900 x 700 window but off the popup. It is expressed in popup
        // coordinates here and mapped back for the release.
        const QPoint outside = popup->mapFrom(window, QPoint(880, 680));
        if (pressInside) {
            QTest::mousePress(popup, Qt::LeftButton, Qt::NoModifier, inside);
            // The place of the release decides, not that of the press: this one must close the
            // popup although the press was inside.
            QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, popup->mapTo(window, outside));
        } else {
            QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(880, 680));
            QTest::mouseRelease(popup, Qt::LeftButton, Qt::NoModifier, inside);
        }
        if (stays) {
            // A popup that stays open gives no event to wait for, so the test allows 50 ms in
            // which a wrong hide would show.
            QTest::qWait(50);
            QVERIFY(popup->isVisible());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 10000);
        }
        popup->hide();
    }

    void savedStylesAreNumberedAndReadBack()
    {
        openDocument();
        // The loader may still be reading the folder that is removed next.
        engine()->labelPresetLoader()->wait();
        // No folder yet: the first save makes it and writes 1.json.
        QDir(QStringLiteral("labelStyles")).removeRecursively();
        // Replaces the modal dialog, which would block the test. The function fills the dialog's
        // controls and returns true, which stands for accepting it.
        panel->runPresetDialog = [](AddTextPresetDialog &dialog) {
            dialog.widget->setColor(rgb8{10, 20, 30});
            dialog.radioButton_3->setChecked(true);
            return true;
        };
        LabelPreset look;
        look.font = QStringLiteral("DejaVu Sans");
        // The numbers differ from field to field, so two fields swapped while writing or reading
        // would be noticed.
        look.color = rgb8{11, 22, 33};
        look.outline = 12;
        look.outlineColor = rgb8{4, 5, 6};
        look.shadowOpacity = 70;
        look.shadowSoftness = 15;
        look.shadowColor = rgb8{7, 8, 9};
        look.shadowAngle = 100.5f;
        look.shadowShift = 33;
        panel->setPreset(look);
        panel->on_addPresetButton_clicked();
        QVERIFY(QFile::exists(QStringLiteral("labelStyles/1.json")));
        QListWidget *list = ui()->previewWidget;
        // Styles that earlier tests put straight into the list are gone: after saving, the list
        // shows what the folder holds.
        QCOMPARE(list->count(), 1);
        const LabelPreset back = panel->styleItems().value(list->item(0));
        QJsonObject a, b;
        // Comparing the JSON forms checks the fields that make up a style and leaves out text,
        // size and layout.
        LabelPreset::effectToJson(a, look);
        LabelPreset::effectToJson(b, back);
        QCOMPARE(b, a);

        // 1, 2 and 10 load in that order; "notes" counts 0 and "3.old" 3 for the next number.
        writeStyle(QStringLiteral("2.json"), R"({"font":"Two","bgType":"Solid"})");
        writeStyle(QStringLiteral("10.json"), R"({"font":"Ten","bgType":"Disable","color.r":300})");
        writeStyle(QStringLiteral("3.old.json"), R"({"font":"Three"})");
        writeStyle(QStringLiteral("notes.json"), R"([])");
        panel->on_addPresetButton_clicked();
        // The highest number in the folder is 10, so the next file is 11.json; the gaps after 3
        // are not filled.
        QVERIFY(QFile::exists(QStringLiteral("labelStyles/11.json")));
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << panel->styleItems().value(list->item(i)).font;
        // The order is numeric: as text, 10 would come before 2. The style just saved comes later
        // and is not compared.
        QCOMPARE(names.mid(0, 4), QStringList({"DejaVu Sans", "Two", "Three", "Ten"}));
        // The panel outlives this test, so the replacement dialog is taken out again.
        panel->runPresetDialog = nullptr;
    }

    void previewBackgrounds()
    {
        const QSize size(85, 50);
        QJsonObject disable{{"bgType", "Disable"}, {"bgColor.r", 255}};
        // With Disable the stored colour is ignored and a fixed dark grey is used. A type that is
        // not known, as in the next case, gets the same grey.
        QCOMPARE(LabelPresetLoader::previewBackground(disable, size).pixelColor(40, 25), QColor(61, 63, 69));
        QJsonObject unknown{{"bgType", "Stripes"}, {"bgColor.g", 255}};
        QCOMPARE(LabelPresetLoader::previewBackground(unknown, size).pixelColor(40, 25), QColor(61, 63, 69));
        QJsonObject solid{{"bgType", "Solid"}, {"bgColor.r", 200}, {"bgColor.g", 100}, {"bgColor.b", 50}};
        QCOMPARE(LabelPresetLoader::previewBackground(solid, size).pixelColor(40, 25), QColor(200, 100, 50));
        LabelPreset colour;
        LabelPreset::jsonToEffect(QJsonObject{{"font", "x"}, {"color.r", 300}}, colour);
        // A component above 255 is not limited but wraps when stored in 8 bits: 300 - 256 = 44.
        QCOMPARE(int(colour.color.r), 44);
    }
};

TESSARO_TEST_MAIN(TestLabelWidget)
#include "tst_labelwidget.moc"
