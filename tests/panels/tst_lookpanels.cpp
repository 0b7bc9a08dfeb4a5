// The film-grain, vignetting, toning and sun-rays panels: enabled rows, typed and double-clicked
// values, Reset all, Apply and Cancel with their usage reports, the search highlight, the
// toning panel's textures and blend list, and the sun-rays panel's opening.
#include "testsupport.h"

#include "../engine/enginefixture.h"
#include "../gui/guitest.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSlider>

#include "app/appconfig.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/clickablelabel.h"
#include "gui/colorwidget.h"
#include "gui/slider.h"
#include "panels/grainwidget.h"
#include "panels/sunrayswidget.h"
#include "panels/tonewidget.h"
#include "panels/vignettingwidget.h"
#include "tools/sunrays.h"

namespace {

// Finds a control by its object name and stops the program with that name if it is missing, which
// tells more than a crash on a null pointer. The names are those in the panels' forms, so renaming
// a control there breaks the tests at run time, not at build time. Without a type argument the
// control is returned as a plain QWidget, enough for checks of enabled and visible.
template <class T = QWidget>
T *child(QWidget *panel, const char *name)
{
    T *w = panel->findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no control %s", name);
    return w;
}

// Asks the style where it draws the handle, in the slider's own coordinates. The option is filled
// by hand because QSlider's own function for that is protected. The answer depends on range and
// position, so it has to be asked for after the value is set.
QPoint handleCentre(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

// Sends a single double-click event to the handle. No press or release comes with it, so the
// slider cannot be moved by the click before the double click is handled. A disabled slider
// ignores the event, so its row must be enabled first.
void doubleClickHandle(QSlider *slider)
{
    const QPoint at = handleCentre(slider);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(slider->mapTo(slider->window(), at)),
                    QPointF(slider->mapToGlobal(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once, so the event may live on the stack.
    QApplication::sendEvent(slider, &dbl);
}

// Replaces the box's text by `typed` as the user would.
void type(QSpinBox *box, const QString &typed)
{
    box->setFocus();
    // Typed characters replace the selection; without it they would be added to the old number.
    box->selectAll();
    QTest::keyClicks(box, typed);
    // Enter completes the edit, as leaving the box would.
    QTest::keyClick(box, Qt::Key_Enter);
}

// Builds a texture entry without a file on disk. The path follows from category and name: Colored
// and 2 give Textures/Colored/2.jpg, which the opacity test expects to find in the document.
Effect texture(const QString &category, const QString &name)
{
    Effect e;
    e.category = category;
    e.name = name;
    e.path = QStringLiteral("Textures/") + category + "/" + name + ".jpg";
    e.preview = TestSupport::solidImage(122, 80, Qt::darkYellow);
    return e;
}

QStringList itemsOf(QComboBox *box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

} // namespace

// The window lives for the whole run, while panels are made by makePanel() inside the tests and
// destroyed at their end. That happens before cleanup() closes the documents, so a panel does not
// outlive the photo it worked on. Reports are cleared before each test function and data row.
class TestLookPanels : public QObject {
    Q_OBJECT

    QWidget *m_window = nullptr;
    // One entry for each usage report; actions() turns them into short texts for comparing.
    QVector<QStringList> m_reports;

    // Opens a fixture document with a small gradient photo. The same photo goes into the current
    // and the opening state, because Reset all in some panels reads the opening state.
    Document *openPhoto()
    {
        Document *doc = EngineFixture::openDocument();
        const QImage photo = TestSupport::gradientImage(160, 120);
        doc->images[DocumentImage::Source] = photo;
        for (Preset *p : {&doc->preset, &doc->initialPreset}) {
            p->mainImg = photo;
            p->originImg = photo;
        }
        return doc;
    }

    // Makes a shown panel of the given type with the values of a new Preset as its defaults. The
    // panel is a child of the window, but the callers hold it in a unique_ptr. Deleting it there
    // also removes it from the window, so it is not deleted twice.
    template <class P>
    P *makePanel()
    {
        auto *panel = new P(m_window);
        panel->setGeometry(0, 0, 360, 300);
        // The window is already on screen, so the panel becomes visible here and isVisible() can
        // be used on its controls.
        panel->show();
        Preset defaults;
        panel->setDefault(defaults);
        return panel;
    }

    // Joins the first two fields of each report, for example Grain:Apply. value() gives an empty
    // text for a missing field, so a short report fails a comparison and does not crash.
    QStringList actions() const
    {
        QStringList out;
        for (const QStringList &r : m_reports)
            out << r.value(0) + ":" + r.value(1);
        return out;
    }

private slots:
    void initTestCase()
    {
        // The look is set before the window and the panels exist, so they are built with it.
        GuiTest::useDarkLook();
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        m_window = new QWidget;
        m_window->resize(400, 700);
        m_window->show();
        UsageTracker::setSink([this](const QStringList &report) { m_reports << report; });
    }
    void cleanupTestCase()
    {
        // The sink captures this object and must not be called once the object is gone.
        UsageTracker::setSink(nullptr);
        delete m_window;
    }
    void init() { m_reports.clear(); }
    void cleanup() { EngineFixture::closeAllDocuments(); }

    // --- Film grain ---

    void grainRows()
    {
        std::unique_ptr<GrainWidget> panel(makePanel<GrainWidget>());
        // The rows that have no effect while the strength is 0, and so are greyed until it is
        // raised.
        const char *const dependent[] = {"sizeSlider", "sizeSpinBox", "darkSlider", "darkSpinBox", "graySlider",
                                         "graySpinBox", "lightSlider", "lightSpinBox", "label_9", "label_6",
                                         "label_7", "label_8", "label_2"};
        QVERIFY(child(panel.get(), "strengthSlider")->isEnabled());
        for (const char *name : dependent)
            QVERIFY2(!child(panel.get(), name)->isEnabled(), name);

        // The size box refuses 0.
        QSpinBox *size = child<QSpinBox>(panel.get(), "sizeSpinBox");
        QCOMPARE(size->minimum(), 1);
        QCOMPARE(child<QSlider>(panel.get(), "sizeSlider")->minimum(), 1);

        QSignalSpy values(panel.get(), &GrainWidget::valueChanged);
        // One typed value has three effects, checked in turn: the slider follows, valueChanged is
        // sent, and the dependent rows become usable. The rows have to be enabled before the dark
        // value can be typed below.
        type(child<QSpinBox>(panel.get(), "strengthSpinBox"), QStringLiteral("40"));
        QCOMPARE(child<QSlider>(panel.get(), "strengthSlider")->value(), 40);
        QVERIFY(!values.isEmpty());
        for (const char *name : dependent)
            QVERIFY2(child(panel.get(), name)->isEnabled(), name);
        type(child<QSpinBox>(panel.get(), "darkSpinBox"), QStringLiteral("50"));
        Preset read;
        // The panel writes its control values into the given preset, so a value that was typed but
        // not taken over would show here.
        panel->readPreset(read);
        QCOMPARE(read.grainPreset.value, 40);
        QCOMPARE(read.grainPreset.dark, 50);

        QSlider *gray = child<QSlider>(panel.get(), "graySlider");
        gray->setValue(80);
        doubleClickHandle(gray);
        // A double click on the handle restores that row's default, 35 here, whatever value was
        // set before.
        QCOMPARE(gray->value(), 35);

        // Reset all: the defaults of a new edit state, the other rows greyed again.
        values.clear();
        // The object name is spelled resetBatton in the forms, and the lookup has to use the same
        // spelling. The label's clicked() is called directly in place of a mouse click.
        child<ClickableLabel>(panel.get(), "resetBatton")->clicked();
        // The same preset is read into again, so the 40 and 50 of the first reading have to be
        // overwritten.
        panel->readPreset(read);
        const GrainPreset &g = read.grainPreset;
        QCOMPARE(QVector<int>({g.value, g.size, g.dark, g.gray, g.light}), QVector<int>({0, 20, 25, 35, 10}));
        // Five values are reset but listeners hear of it once, so the photo is not computed again
        // for each row.
        QCOMPARE(values.size(), 1);
        for (const char *name : dependent)
            QVERIFY2(!child(panel.get(), name)->isEnabled(), name);
    }

    // --- Vignetting ---

    void vignettingRows_data()
    {
        QTest::addColumn<int>("amount");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("highlights");
        // The highlights row needs a negative amount, that is darkening. The other rows need an
        // amount other than 0, whatever its sign.
        QTest::newRow("darkening") << -20 << true << true;
        QTest::newRow("lightening") << 20 << true << false;
        QTest::newRow("off") << 0 << false << false;
    }
    void vignettingRows()
    {
        QFETCH(int, amount);
        QFETCH(bool, rows);
        QFETCH(bool, highlights);
        std::unique_ptr<VignettingWidget> panel(makePanel<VignettingWidget>());
        QStringList shown;
        for (const char *name : {"amountSpinBox", "midpointSpinBox", "roundnessSpinBox", "featherSpinBox",
                                 "highlightsSpinBox"})
            shown << child<QSpinBox>(panel.get(), name)->text();
        // The texts shown by a new panel, in the order amount, midpoint, roundness, feather,
        // highlights.
        QCOMPARE(shown, QStringList({"0", "50", "0", "50", "0"}));

        // In the row with amount 0 the slider does not move and sends nothing, so the rows must
        // already be greyed from the opening.
        child<QSlider>(panel.get(), "amountSlider")->setValue(amount);
        for (const char *name : {"midpointSlider", "midpointSpinBox", "midpointLabel", "roundnessSlider",
                                 "roundnessLabel", "featherSpinBox", "featherLabel"})
            QCOMPARE(child(panel.get(), name)->isEnabled(), rows);
        for (const char *name : {"highlightsSlider", "highlightsSpinBox", "highlightsLabel"})
            QCOMPARE(child(panel.get(), name)->isEnabled(), highlights);

        // Shown silently: amount 0 greys the rows without valueChanged.
        QSignalSpy values(panel.get(), &VignettingWidget::valueChanged);
        Preset p;
        p.vignettingPreset.amount = 0;
        // A greyed row still has to show the preset's value: 70 must appear in the box although
        // the amount is 0.
        p.vignettingPreset.feather = 70;
        panel->setPreset(p);
        // Showing a preset is not an edit. A signal here would make listeners treat the displayed
        // values as a new change.
        QVERIFY(values.isEmpty());
        QVERIFY(!child(panel.get(), "featherSlider")->isEnabled());
        QCOMPARE(child<QSpinBox>(panel.get(), "featherSpinBox")->value(), 70);
    }

    void vignettingResetAndDefaults()
    {
        std::unique_ptr<VignettingWidget> panel(makePanel<VignettingWidget>());
        QSlider *feather = child<QSlider>(panel.get(), "featherSlider");
        // The feather row is disabled at amount 0 and would ignore the double click, so the amount
        // is set first.
        child<QSlider>(panel.get(), "amountSlider")->setValue(-30);
        feather->setValue(90);
        doubleClickHandle(feather);
        QCOMPARE(feather->value(), 50);

        // Without a photo Reset all does nothing; with one it shows the photo's opening values.
        QSignalSpy values(panel.get(), &VignettingWidget::valueChanged);
        // No document is open yet. This panel takes its reset values from the document's opening
        // state, unlike the grain panel, whose reset works without a photo.
        child<ClickableLabel>(panel.get(), "resetBatton")->clicked();
        QVERIFY(values.isEmpty());
        Document *doc = openPhoto();
        // Just the opening state is changed, so the panel can get -15 and 35 from there and from
        // nowhere else.
        doc->initialPreset.vignettingPreset.amount = -15;
        doc->initialPreset.vignettingPreset.midpoint = 35;
        child<ClickableLabel>(panel.get(), "resetBatton")->clicked();
        QCOMPARE(values.size(), 1);
        Preset read;
        panel->readPreset(read);
        QCOMPARE(read.vignettingPreset.amount, -15);
        QCOMPARE(read.vignettingPreset.midpoint, 35);
        // The feather was not set in the opening state, so its default of 50 comes through.
        QCOMPARE(read.vignettingPreset.feather, 50);
    }

    // Apply and Cancel of both panels: the usage report first, Cancel's valueChanged before
    // completeButtonClicked, "No_Changed" without a change.
    void applyAndCancel_data()
    {
        QTest::addColumn<bool>("grain");
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("grain apply unchanged") << true << false << "completeButton" << "Grain:No_Changed";
        QTest::newRow("grain apply") << true << true << "completeButton" << "Grain:Apply";
        QTest::newRow("grain cancel") << true << true << "cancelButton" << "Grain:Cancel";
        // Cancel without a change is reported as No_Changed and not as Cancel; the report follows
        // the state of the document, not just the button.
        QTest::newRow("vignetting cancel unchanged") << false << false << "cancelButton" << "Vignetting:No_Changed";
        QTest::newRow("vignetting apply") << false << true << "completeButton" << "Vignetting:Apply";
    }
    void applyAndCancel()
    {
        QFETCH(bool, grain);
        QFETCH(bool, change);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        Document *doc = openPhoto();
        // Both panel types are held as QWidget, whose virtual destructor makes deleting through
        // the base pointer correct.
        std::unique_ptr<QWidget> panel(grain ? static_cast<QWidget *>(makePanel<GrainWidget>())
                                             : static_cast<QWidget *>(makePanel<VignettingWidget>()));
        QStringList order;
        if (grain) {
            auto *g = static_cast<GrainWidget *>(panel.get());
            // Records the state that Apply and Cancel compare with and that Cancel returns to. It
            // has to come before the change below, or the changed values would count as the
            // opening state.
            g->backupPreset();
            connect(g, &GrainWidget::valueChanged, g, [&] { order << "value"; });
            // The entry includes the reports known at the moment of the signal. A report sent
            // after completeButtonClicked would be missing from the text and fail the comparison.
            connect(g, &GrainWidget::completeButtonClicked, g, [&] { order << "complete:" + actions().join(","); });
        } else {
            auto *v = static_cast<VignettingWidget *>(panel.get());
            v->backupPreset();
            connect(v, &VignettingWidget::valueChanged, v, [&] { order << "value"; });
            connect(v, &VignettingWidget::completeButtonClicked, v, [&] { order << "complete:" + actions().join(","); });
        }
        // The change goes straight into the document and not through the controls, so the expected
        // signals come from the button alone. Both values are set; each panel looks at its own.
        if (change) {
            doc->preset.grainPreset.value = 30;
            doc->preset.vignettingPreset.amount = -30;
        }
        QTest::mouseClick(child<QPushButton>(panel.get(), button.toLatin1().constData()), Qt::LeftButton);
        // Exactly one report may be sent for a click.
        QCOMPARE(actions(), QStringList{expected});
        const QString complete = "complete:" + expected;
        // Cancel sends valueChanged even without a change, so the expected order is value and then
        // complete. Apply has nothing to restore and sends just the second.
        if (button == QLatin1String("cancelButton"))
            QCOMPARE(order, QStringList({"value", complete}));
        else
            QCOMPARE(order, QStringList{complete});
    }

    void highlightScrollsTheFirstRow()
    {
        for (bool grain : {true, false}) {
            std::unique_ptr<QWidget> panel(grain ? static_cast<QWidget *>(makePanel<GrainWidget>())
                                                 : static_cast<QWidget *>(makePanel<VignettingWidget>()));
            panel->resize(360, 150); // short enough to scroll
            // The resize has to pass through the layouts before the scroll bar has its new range.
            QCoreApplication::processEvents();
            if (grain)
                static_cast<GrainWidget *>(panel.get())->highlightStrength();
            else
                static_cast<VignettingWidget *>(panel.get())->highlightAmount();
            // The first row's label has a different object name in each of the two forms.
            QLabel *label = child<QLabel>(panel.get(), grain ? "label_5" : "amountLabel");
            auto *area = child<QScrollArea>(panel.get(), "scrollArea");
            // The row should end up 30 pixels below the top edge, as far as the scroll range
            // allows. A label at y = 20 would ask for -10 and gets 0; a label far down gets the
            // maximum. Its position is taken inside the scrolled content, so the current scroll
            // value does not disturb it.
            const int wanted = qBound(0, label->mapTo(area->widget(), QPoint(0, 0)).y() - 30,
                                      area->verticalScrollBar()->maximum());
            QCOMPARE(area->verticalScrollBar()->value(), wanted);
        }
    }

    // --- Toning ---

    void toneFreshPanel()
    {
        std::unique_ptr<ToneWidget> panel(makePanel<ToneWidget>());
        // A new panel opens on the colour page, and the controls for textures stay hidden until
        // the other button is clicked.
        QVERIFY(child(panel.get(), "toneColor")->isVisible());
        for (const char *name : {"categoryLabel", "categoryComboBox", "previewWidget"})
            QVERIFY2(!child(panel.get(), name)->isVisible(), name);
        QTest::mouseClick(child<QPushButton>(panel.get(), "textureButton"), Qt::LeftButton);
        // The two buttons exclude each other: choosing one page unchecks the button of the other.
        QVERIFY(!child<QPushButton>(panel.get(), "colorButton")->isChecked());
        QVERIFY(!child(panel.get(), "toneColor")->isVisible());
        QVERIFY(child(panel.get(), "previewWidget")->isVisible());

        // Opacity stops at 80; typing 95 is refused.
        QSpinBox *box = child<QSpinBox>(panel.get(), "toneOpacitySpinBox");
        QCOMPARE(child<QSlider>(panel.get(), "toneOpacitySlider")->maximum(), 80);
        type(box, QStringLiteral("60"));
        type(box, QStringLiteral("95"));
        // What remains in the box after the refused input is left open. The test asks for a value
        // within the limit and for a slider that agrees with it.
        QVERIFY(box->value() <= 80);
        QCOMPARE(child<QSlider>(panel.get(), "toneOpacitySlider")->value(), box->value());
    }

    void toneBlendList_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("read"); // what the panel writes back
        QTest::newRow("default") << 15 << "Overlay" << 15;
        QTest::newRow("difference") << 22 << "Difference" << 22;
        QTest::newRow("normal") << 0 << "Normal" << 0;
        // A blend number without an entry in the list shows an empty text and must survive a round
        // trip through the panel unchanged.
        QTest::newRow("not listed") << 12 << "" << 12;
    }
    void toneBlendList()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, read);
        std::unique_ptr<ToneWidget> panel(makePanel<ToneWidget>());
        QComboBox *blend = child<QComboBox>(panel.get(), "toneBlendComboBox");
        // The stored numbers are not positions in the list: it has 12 entries, while 15 and 22 are
        // valid values.
        QCOMPARE(blend->count(), 12);
        Preset p;
        p.tonePreset.blend = stored;
        panel->setPreset(p);
        QCOMPARE(blend->currentText(), shown);
        Preset out;
        // The output starts with the stored number, because with nothing selected the panel has no
        // number of its own to write.
        out.tonePreset.blend = stored;
        panel->readPreset(out);
        QCOMPARE(out.tonePreset.blend, read);
        blend->setCurrentText(QStringLiteral("Soft light"));
        panel->readPreset(out);
        // Choosing an entry replaces the number from each starting point, including the one that
        // was not listed.
        QCOMPARE(out.tonePreset.blend, 21);
    }

    // A texture click or a colour at opacity 0 lifts it to 40; otherwise it stays.
    void toneOpacityLift_data()
    {
        QTest::addColumn<int>("opacity");
        QTest::addColumn<bool>("byTexture");
        QTest::addColumn<int>("expected");
        // At opacity 0 a newly chosen texture or colour would be invisible, so it is raised to 40.
        // A value the user has already set, such as 25, is kept.
        QTest::newRow("texture at 0") << 0 << true << 40;
        QTest::newRow("texture at 25") << 25 << true << 25;
        QTest::newRow("colour at 0") << 0 << false << 40;
        QTest::newRow("colour at 25") << 25 << false << 25;
    }
    void toneOpacityLift()
    {
        QFETCH(int, opacity);
        QFETCH(bool, byTexture);
        QFETCH(int, expected);
        // The click on a texture writes its path into the current document, so one has to be open.
        Document *doc = openPhoto();
        std::unique_ptr<ToneWidget> panel(makePanel<ToneWidget>());
        Preset shown;
        shown.tonePreset.opacity = opacity;
        panel->setPreset(shown);
        panel->addTexture(texture(QStringLiteral("Colored"), QStringLiteral("1")));
        // Two textures are added and the second is clicked, so a panel that took the first entry
        // regardless would be caught by the path check.
        panel->addTexture(texture(QStringLiteral("Colored"), QStringLiteral("2")));
        QSignalSpy values(panel.get(), &ToneWidget::valueChanged);
        QSignalSpy textures(panel.get(), &ToneWidget::textureUpdate);
        if (byTexture) {
            QTest::mouseClick(child<QPushButton>(panel.get(), "textureButton"), Qt::LeftButton);
            // Signals from switching to the texture page are discarded, so the count of 1 belongs
            // to the click on the texture.
            textures.clear();
            auto *list = child<QListWidget>(panel.get(), "previewWidget");
            QCOMPARE(list->count(), 2);
            const QRect rect = list->visualItemRect(list->item(1));
            // Item rectangles are in viewport coordinates, so the click has to go to the viewport
            // and not to the list itself.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            QCOMPARE(doc->preset.tonePreset.imgName, QStringLiteral("Textures/Colored/2.jpg"));
            QCOMPARE(textures.size(), 1);
        } else {
            child<ColorWidget>(panel.get(), "toneColor")->setColor(rgb8{10, 200, 30});
            QVERIFY(!values.isEmpty());
        }
        // Slider and box are checked separately because both have to follow the raised value.
        QCOMPARE(child<QSlider>(panel.get(), "toneOpacitySlider")->value(), expected);
        QCOMPARE(child<QSpinBox>(panel.get(), "toneOpacitySpinBox")->value(), expected);
    }

    // Categories in arrival order, "Other" moved last, "Colored" made current.
    void toneCategories_data()
    {
        QTest::addColumn<QStringList>("arriving");
        QTest::addColumn<QStringList>("box");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("listed");
        // Colored arrives twice but gets one entry in the box; the 2 at the end is the number of
        // its textures in the list.
        QTest::newRow("shipped") << QStringList{"Classic", "Colored", "Colored", "Highlight", "Other", "Vintage"}
                                 << QStringList{"Classic", "Colored", "Highlight", "Vintage", "Other"} << "Colored"
                                 << 2;
        QTest::newRow("two") << QStringList{"Colored", "Other", "Colored"} << QStringList{"Colored", "Other"}
                             << "Colored" << 2;
        // The current "Other" moves away: the entry taking its place becomes current.
        QTest::newRow("none coloured") << QStringList{"Other", "Paper"} << QStringList{"Paper", "Other"} << "Paper"
                                       << 1;
    }
    void toneCategories()
    {
        QFETCH(QStringList, arriving);
        QFETCH(QStringList, box);
        QFETCH(QString, current);
        QFETCH(int, listed);
        std::unique_ptr<ToneWidget> panel(makePanel<ToneWidget>());
        int n = 0;
        // The running number gives each texture its own name, also when two share a category.
        for (const QString &category : arriving)
            panel->addTexture(texture(category, QString::number(++n)));
        // Called once after the last arrival, since a category added later would again stand
        // behind Other.
        panel->moveOtherCategoryLast();
        auto *categories = child<QComboBox>(panel.get(), "categoryComboBox");
        QCOMPARE(itemsOf(categories), box);
        QCOMPARE(categories->currentText(), current);
        auto *list = child<QListWidget>(panel.get(), "previewWidget");
        QCOMPARE(list->count(), listed);
        // Switching back and forth refills the list with fresh item widgets.
        categories->setCurrentIndex(categories->count() - 1);
        categories->setCurrentText(current);
        QCOMPARE(list->count(), listed);
        // Refilling a QListWidget destroys the widgets attached to the old items, so each new item
        // has to be given its own.
        for (int i = 0; i < list->count(); ++i)
            QVERIFY(list->itemWidget(list->item(i)));
    }

    void toneResetAndUsage()
    {
        Document *doc = openPhoto();
        std::unique_ptr<ToneWidget> panel(makePanel<ToneWidget>());
        Preset shown = doc->preset;
        panel->setPreset(shown);
        // The comparison point is set by hand. It equals the document's preset at this moment, so
        // Apply reports that nothing changed.
        panel->backup = doc->preset;
        // Apply right after opening: nothing changed.
        QTest::mouseClick(child<QPushButton>(panel.get(), "completeButton"), Qt::LeftButton);
        QCOMPARE(actions(), QStringList{"Tone:No_Changed"});

        // The texture path is set in the document and not in the preset shown below, to prove
        // later that the reset leaves it alone.
        doc->preset.tonePreset.imgName = QStringLiteral("Textures/Vintage/3.jpg");
        Preset edited;
        edited.tonePreset.opacity = 55;
        edited.tonePreset.color = rgb8{1, 2, 3};
        edited.tonePreset.blend = 20;
        edited.tonePreset.mode = 1;
        // Four values differ from the defaults, so a field forgotten by the reset would keep its
        // edited value and fail below.
        panel->setPreset(edited);
        QSignalSpy values(panel.get(), &ToneWidget::valueChanged);
        child<ClickableLabel>(panel.get(), "resetBatton")->clicked();
        // The whole reset is announced once, not once for each field.
        QCOMPARE(values.size(), 1);
        panel->readPreset(doc->preset);
        const TonePreset &t = doc->preset.tonePreset;
        // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
        // commas inside the braces.
        QCOMPARE(t.color, (rgb8{247, 223, 136}));
        QCOMPARE(t.opacity, 0);
        QCOMPARE(t.blend, 15);
        QCOMPARE(t.mode, 0);
        // Reset all covers colour, opacity, blend and mode; the chosen texture stays.
        QCOMPARE(t.imgName, QStringLiteral("Textures/Vintage/3.jpg"));
        QCOMPARE(child<QComboBox>(panel.get(), "toneBlendComboBox")->currentText(), QStringLiteral("Overlay"));
    }

    // --- Sun rays ---

    void sunraysPanel()
    {
        Document *doc = openPhoto();
        std::unique_ptr<SunraysWidget> panel(makePanel<SunraysWidget>());
        // The controls that are usable just while the amount is not 0. The same list is checked
        // after opening, after the tool is entered and after the amount returns to 0.
        const char *const others[] = {"smoothSlider", "lookSlider", "numberSlider", "lengthSlider",
                                      "raysTempSlider", "radiusSlider", "glowRadiusSlider", "glowAmountSlider",
                                      "sunTempSlider", "penetrationSlider", "randomSlider", "highlightsSpinBox_7",
                                      "highlightsSpinBox_4", "highlightsSpinBox_5", "highlightsSpinBox_6",
                                      "amountSpinBox", "amountSpinBox_3", "amountSpinBox_4", "amountSpinBox_5",
                                      "amountSpinBox_2", "highlightsSpinBox", "highlightsSpinBox_2"};
        for (const char *name : others)
            QVERIFY2(!child(panel.get(), name)->isEnabled(), name);
        QVERIFY(child(panel.get(), "amountLabel_6")->isEnabled());
        QVERIFY(!child(panel.get(), "label_2")->isVisible());

        // The first opening: amount 60 and the sun on the brightest point (the gradient's
        // bright corner); a second opening keeps the sun.
        panel->setPreset(doc->preset);
        QSignalSpy values(panel.get(), &SunraysWidget::valueChanged);
        // Copies the panel's values into the document at each change. Without it the checks on
        // doc->preset below would not see what the panel does. It is connected before enterTool()
        // so that the first opening's values arrive too.
        connect(panel.get(), &SunraysWidget::valueChanged, panel.get(), [&] { panel->readPreset(doc->preset); });
        panel->enterTool();
        QCOMPARE(doc->preset.sunraysPreset.amount, 60);
        QVERIFY(!values.isEmpty());
        // The exact place is left open; it just must have moved away from the unset position (0,
        // 0).
        const QPointF sun = doc->preset.sunraysPreset.pos;
        QVERIFY(sun != QPointF(0, 0));
        for (const char *name : others)
            QVERIFY2(child(panel.get(), name)->isEnabled(), name);
        // Stands for a sun the user has moved. The second opening must leave it there, and it also
        // becomes the state that Cancel returns to further down.
        doc->preset.sunraysPreset.pos = QPointF(0.1, 0.2);
        panel->enterTool();
        QCOMPARE(doc->preset.sunraysPreset.pos, QPointF(0.1, 0.2));

        // Steps: Randomize by 1, the others by 5; a negative radius typed becomes 0.
        QCOMPARE(child<QSlider>(panel.get(), "randomSlider")->singleStep(), 1);
        QCOMPARE(child<QSpinBox>(panel.get(), "highlightsSpinBox_2")->singleStep(), 1);
        QCOMPARE(child<QSlider>(panel.get(), "lookSlider")->singleStep(), 5);
        // The box takes -100, its slider stops at 0.
        QCOMPARE(child<QSpinBox>(panel.get(), "amountSpinBox_3")->minimum(), -100);
        // Starting from 0 is the hard case: limiting -35 to 0 does not move the slider, so it
        // sends no change that could correct the value. The document still has to receive 0.
        child<QSlider>(panel.get(), "radiusSlider")->setValue(0);
        type(child<QSpinBox>(panel.get(), "amountSpinBox_3"), QStringLiteral("-35"));
        QCOMPARE(child<QSlider>(panel.get(), "radiusSlider")->value(), 0);
        QCOMPARE(doc->preset.sunraysPreset.radius, 0);
        // The object names do not tell which box belongs to which slider: this one is paired with
        // lookSlider, as amountSpinBox_3 is with radiusSlider.
        type(child<QSpinBox>(panel.get(), "highlightsSpinBox_4"), QStringLiteral("40"));
        QCOMPARE(child<QSlider>(panel.get(), "lookSlider")->value(), 40);

        QSlider *length = child<QSlider>(panel.get(), "lengthSlider");
        length->setValue(20);
        doubleClickHandle(length);
        // The default length is 90, restored by the double click from 20.
        QCOMPARE(length->value(), 90);

        // Reset all: the opening state's values with amount 60, the sun kept.
        doc->initialPreset.sunraysPreset.look = 45;
        // Three sources meet in the result: the amount is the 60 of a first opening, the look is
        // the 45 set in the opening state just before, and the radius is the untouched 15 from
        // there. The sun is not reset.
        child<ClickableLabel>(panel.get(), "resetBatton")->clicked();
        QCOMPARE(doc->preset.sunraysPreset.amount, 60);
        QCOMPARE(doc->preset.sunraysPreset.look, 45);
        QCOMPARE(doc->preset.sunraysPreset.radius, 15);
        QCOMPARE(doc->preset.sunraysPreset.pos, QPointF(0.1, 0.2));

        // Cancel: the twelve values and the sun of the opening, then the tool closes.
        doc->preset.sunraysPreset.pos = QPointF(0.7, 0.7);
        QSignalSpy closed(panel.get(), &SunraysWidget::completeButtonClicked);
        // The click sends the report, restores the values and closes the tool, in one synchronous
        // call, so the results can be checked right away.
        QTest::mouseClick(child<QPushButton>(panel.get(), "cancelButton"), Qt::LeftButton);
        QCOMPARE(actions(), QStringList{"Sunrays:Cancel"});
        QCOMPARE(closed.size(), 1);
        QVERIFY(doc->preset.sunraysPreset.isEqual(panel->backup.sunraysPreset, true));
        // The backup dates from the second enterTool(), when the sun stood at (0.1, 0.2). A backup
        // from the first opening would give the automatic position.
        QCOMPARE(doc->preset.sunraysPreset.pos, QPointF(0.1, 0.2));
        // The look was typed as 40 and then reset to 45, both after the backup, so Cancel has to
        // return to the 30 of the opening.
        QCOMPARE(doc->preset.sunraysPreset.look, 30);

        // Amount 0 greys the others again.
        child<QSlider>(panel.get(), "amountSlider")->setValue(0);
        // Greying works in both directions: the rows enabled by the opening are disabled again
        // once the amount is back at 0.
        for (const char *name : others)
            QVERIFY2(!child(panel.get(), name)->isEnabled(), name);
    }
};

TESSARO_TEST_MAIN(TestLookPanels)
#include "tst_lookpanels.moc"
