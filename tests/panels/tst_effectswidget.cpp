// The effects panel: favourites and their file, categories from the order file and the
// catalogue, clicks on tiles, the strength scaling, deleting the user's own effects, the
// floating slider's place, and the effects menu page.

#include <QComboBox>
#include <QDataStream>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../engine/enginefixture.h"
#include "../gui/guitest.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/effectsslider.h"
#include "gui/toolheader.h"
#include "panels/effectsmenuwidget.h"
#include "panels/effectswidget.h"
#include "shell/preview.h"
#include "ui_effectsmenuwidget.h"
#include "ui_effectswidget.h"

#include "testsupport.h"

namespace {

// Builds a catalogue entry with a plain dark green 135 × 90 preview, the colour
// orderFileAndCategories later reads back from a tile. The preset keeps its defaults, and without
// a name argument the name is a null string, which is how placeholders are made.
Effect effect(const QString &path, const QString &category, const QString &name = QString())
{
    Effect e;
    e.path = path;
    e.category = category;
    e.name = name;
    e.preview = TestSupport::solidImage(135, 90, Qt::darkGreen);
    return e;
}

// Writes a whole file, replacing what was there. Relative paths land in the temporary folder,
// because init() makes that the current directory. QVERIFY returns from this helper alone, so
// after a failed open the test is marked as failed but its next lines still run.
void writeFile(const QString &path, const QByteArray &data)
{
    // QFile::open does not create missing folders, so the parent path has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestEffectsWidget : public QObject {
    Q_OBJECT

    QString m_startDir;
    // Replaced before each test. The process's current directory points into it while a test runs.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Qt parent of the strip and of each panel. It lives through all the tests, while the panel is
    // rebuilt for each one.
    QWidget *m_window = nullptr;
    Preview *m_strip = nullptr;
    EffectsWidget *m_panel = nullptr;

    Engine *engine() const { return Engine::instance(); }
    QString favoriteFile() const { return engine()->appDataPath() + QStringLiteral("effects/favorite.dat"); }

    // Replaces the panel with a new one placed at the right of the 1600 px window. Pointers taken
    // earlier from box(), list() or tile() belong to the old panel and must not be used
    // afterwards.
    EffectsWidget *makePanel()
    {
        // Deleting a child also takes it off its parent, so the window will not delete it a second
        // time. On the first call the pointer is null and this does nothing.
        delete m_panel;
        m_panel = new EffectsWidget(m_window);
        m_panel->setPreviewStrip(m_strip);
        m_panel->setGeometry(1250, 0, 344, 700);
        m_panel->show();
        return m_panel;
    }

    QComboBox *box() const { return m_panel->categoryBox(); }
    QListWidget *list() const { return m_panel->listWidget(); }
    QStringList boxTexts() const
    {
        QStringList texts;
        for (int i = 0; i < box()->count(); ++i)
            texts << box()->itemText(i);
        return texts;
    }

    // A catalogue of two categories and two user effects, every effect arrived.
    void fillCatalogue()
    {
        const EffectList dummies{effect("effects/Light/1.json", "Light"), effect("effects/Vintage/1.json", "Vintage"),
                                 effect("effects/Vintage/2.json", "Vintage"),
                                 effect(userPath("1.json"), "My effects"), effect(userPath("2.json"), "My effects")};
        // Placeholders have to come first: addEffect() fills an existing one and drops an effect
        // that has none, as effectWithoutPlaceholderDropped shows.
        m_panel->prepareDummy(dummies, QSize(135, 90));
        for (Effect e : dummies) {
            // The name joins file and category, so "effects/Vintage/1.json" becomes "1Vintage",
            // the text the usage report is checked for.
            e.name = QFileInfo(e.path).baseName() + e.category;
            // A contrast of 40 makes strengths easy to read from the document: 40 at full
            // strength, 20 at half.
            e.preset.contrast.value = 40;
            m_panel->addEffect(e);
        }
    }

    QString userPath(const QString &name) const
    {
        return engine()->appDataPath() + QStringLiteral("effects/") + name;
    }

    // Clicks the middle of a row. visualItemRect() gives viewport coordinates, so the event has to
    // go to the viewport and not to the list itself.
    void clickTile(int row)
    {
        QListWidgetItem *item = list()->item(row);
        QVERIFY(item);
        const QRect rect = list()->visualItemRect(item);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // Gives the widget shown in a row, or null if the row has none of this type.
    EffectItemWidget *tile(int row) const
    {
        return qobject_cast<EffectItemWidget *>(list()->itemWidget(list()->item(row)));
    }

    // Flips the favourite mark of a row as a user would. The hover event is sent by hand, so the
    // button appears wherever the real pointer happens to be.
    void toggleFavorite(int row)
    {
        EffectItemWidget *w = tile(row);
        QVERIFY(w);
        QEvent enter(QEvent::HoverEnter);
        QCoreApplication::sendEvent(w, &enter);
        QVERIFY(w->favorButton()->isVisible());
        QTest::mouseClick(w->favorButton(), Qt::LeftButton);
    }

    // Opens a document with a 300 × 200 photo as its source and as both images of both presets.
    // The presets are reached by pointer because a loop over copies would leave the document
    // unchanged.
    Document *openPhoto()
    {
        Document *doc = EngineFixture::openDocument();
        const QImage photo = TestSupport::gradientImage(300, 200);
        doc->images[DocumentImage::Source] = photo;
        for (Preset *p : {&doc->preset, &doc->initialPreset}) {
            p->mainImg = photo;
            p->originImg = photo;
        }
        return doc;
    }

private slots:
    void initTestCase()
    {
        registerPresetMetaTypes();
        GuiTest::useDarkLook();
        // The pixel positions and sizes checked in sliderPlacement and formDetails hold for a
        // factor of 1, whatever the screen.
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        // init() moves the current directory, so the starting one is kept for cleanup() to go back
        // to.
        m_startDir = QDir::currentPath();
        m_window = new QWidget;
        m_window->resize(1600, 900);
        mainWindowInstance = m_window;
        m_strip = new Preview(m_window);
        m_strip->hide();
        m_window->show();
    }

    // The panel goes before its parent window, so m_panel never points at a child the window has
    // already deleted. The global is cleared first so that it does not outlive the window it
    // points to.
    void cleanupTestCase()
    {
        delete m_panel;
        m_panel = nullptr;
        mainWindowInstance = nullptr;
        delete m_window;
    }

    // Prepares the folders before building the panel, because the panel has read both the order
    // file and the favourites by the time makePanel() returns. A file written later would need
    // another makePanel().
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(m_dir->path()));
        // Clears favourites and user effects left by an earlier test. Otherwise "Favorite" could
        // already be in the category box when a test expects it to be missing.
        QDir(engine()->appDataPath() + QStringLiteral("effects")).removeRecursively();
        writeFile(QStringLiteral("effects/order.dat"), "Vintage\n\nLight");
        EngineFixture::closeAllDocuments();
        // The hook is static and outlives the panel. Some tests install lambdas that refer to
        // their own locals, so each test starts again with a plain "yes".
        EffectsWidget::askYesNo = [](QWidget *, const QString &, const QString &) { return true; };
        makePanel();
    }

    // The panel goes first, while its documents and its folder are still there. Leaving the
    // temporary folder last means init() can delete it without the process standing in it.
    void cleanup()
    {
        delete m_panel;
        m_panel = nullptr;
        EngineFixture::closeAllDocuments();
        QDir::setCurrent(m_startDir);
    }

    void orderFileAndCategories()
    {
        // An empty line gives an empty item.
        QCOMPARE(boxTexts(), (QStringList{"Vintage", "", "Light"}));
        // The second prepareDummy() call below adds to this catalogue and does not replace it,
        // which is why "My effects" is still in the list that follows.
        fillCatalogue();
        m_panel->prepareDummy({effect("effects/top.json", QString()), effect("effects/New/1.json", "New")},
                              QSize(135, 90));
        // Top-level effects are filed as "Other"; unlisted folders come after the listed ones.
        QCOMPARE(boxTexts(), (QStringList{"Vintage", "", "Light", "My effects", "Other", "New"}));
        QVERIFY(m_panel->catalogue.contains(QStringLiteral("Other")));
        box()->setCurrentText(QStringLiteral("Other"));
        QCOMPARE(list()->count(), 1);
        // The arriving effect has an empty category too, so it must be looked up under "Other" to
        // find its placeholder.
        m_panel->addEffect(effect("effects/top.json", QString(), "Top"));
        QCOMPARE(m_panel->catalogue.value("Other").at(0).displayName, QStringLiteral("Top"));
        QCOMPARE(tile(0)->currentImage()->pixelColor(0, 0), QColor(Qt::darkGreen));
    }

    // A tile can be clicked before its effect has arrived. Such a click must not announce a
    // change; once addEffect() has filled the same row, the same click counts once.
    void placeholderClickDoesNothing()
    {
        openPhoto();
        m_panel->prepareDummy({effect("effects/Vintage/1.json", "Vintage")}, QSize(135, 90));
        QCOMPARE(box()->currentText(), QStringLiteral("Vintage"));
        QSignalSpy changed(m_panel, &EffectsWidget::valueChanged);
        clickTile(0);
        QCOMPARE(changed.count(), 0);
        m_panel->addEffect(effect("effects/Vintage/1.json", "Vintage", "One"));
        clickTile(0);
        QCOMPARE(changed.count(), 1);
    }

    // An effect whose path was never announced is logged and dropped, and no category is created
    // for it.
    void effectWithoutPlaceholderDropped()
    {
        TestSupport::MessageCatcher log;
        m_panel->addEffect(effect("effects/Vintage/9.json", "Vintage", "Stray"));
        QVERIFY(log.contains(QStringLiteral("i = -1")));
        QVERIFY(m_panel->catalogue.isEmpty());
    }

    // Follows one effect through its strengths. A first click applies it at 100, moving the slider
    // rescales it, and going to another tile and back brings its own strength of 50 back.
    void clickAppliesAndStrengthReturns()
    {
        Document *doc = openPhoto();
        fillCatalogue();
        box()->setCurrentText(QStringLiteral("Vintage"));
        QCOMPARE(list()->count(), 2);
        clickTile(0);
        QCOMPARE(doc->preset.contrast.value, 40);
        QCOMPARE(m_panel->strengthSlider()->value(), 100);
        m_panel->strengthSlider()->setValue(50);
        m_panel->strengthChanged();
        // Half of the effect's contrast of 40, counted from the neutral 0, is 20.
        QCOMPARE(doc->preset.contrast.value, 20);
        clickTile(1);
        QCOMPARE(m_panel->strengthSlider()->value(), 100);
        clickTile(0);
        QCOMPARE(m_panel->strengthSlider()->value(), 50);
        // Hiding the panel reports the category and the effect, and forgets the strengths.
        QVector<QStringList> reports;
        // The sink writes into a local vector, so it is taken out again right after the hide that
        // triggers the report.
        UsageTracker::setSink([&](const QStringList &report) { reports << report; });
        m_panel->hide();
        UsageTracker::setSink(nullptr);
        QVERIFY(!reports.isEmpty());
        // The first three fields are compared; later ones may differ without failing the test.
        QCOMPARE(reports.last().mid(0, 3), (QStringList{"Effects_Category", "Vintage", "1Vintage"}));
        m_panel->show();
        clickTile(0);
        QCOMPARE(m_panel->strengthSlider()->value(), 100);
    }

    void favoritesFile()
    {
        fillCatalogue();
        box()->setCurrentText(QStringLiteral("Vintage"));
        QVERIFY(!boxTexts().contains(QStringLiteral("Favorite")));
        toggleFavorite(1);
        QVERIFY(boxTexts().contains(QStringLiteral("Favorite")));
        QVERIFY(tile(1)->isFavorChecked());

        QFile file(favoriteFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QByteArray expected;
        QDataStream out(&expected, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_4_0);
        // The layout is a 32-bit count followed by the strings. Here that is 4 bytes of count, 4
        // of string length and 22 characters of 2 bytes each, 52 in all. The stream version is
        // fixed so that the bytes do not depend on the Qt in use.
        out << quint32(1) << QStringLiteral("effects/Vintage/2.json");
        QCOMPARE(bytes, expected);

        // A new panel reads them back.
        makePanel();
        // The paths are known before any effect is announced; the "Favorite" rows come once the
        // catalogue is filled.
        QCOMPARE(m_panel->favorites, QStringList{"effects/Vintage/2.json"});
        fillCatalogue();
        box()->setCurrentText(QStringLiteral("Favorite"));
        QCOMPARE(list()->count(), 1);

        // Removing the last one while shown switches to the first category and drops "Favorite".
        toggleFavorite(0);
        QCOMPARE(box()->currentIndex(), 0);
        QCOMPARE(box()->currentText(), QStringLiteral("Vintage"));
        QVERIFY(!boxTexts().contains(QStringLiteral("Favorite")));
        QCOMPARE(list()->count(), 2);
    }

    void favoriteStream_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QByteArray good;
        {
            QDataStream out(&good, QIODevice::WriteOnly);
            out.setVersion(QDataStream::Qt_4_0);
            // A sound stream of 14 bytes: the count takes 4, "a" takes 4 + 2, and the null string
            // is a 4-byte marker with no characters.
            out << quint32(2) << QStringLiteral("a") << QString();
        }
        QTest::newRow("sound") << good << true << 2;
        QTest::newRow("empty") << QByteArray() << false << 0;
        // The length is passed because the data hold zero bytes, where a plain C string would end.
        QTest::newRow("huge count") << QByteArray("\xff\xff\xff\xf0\0\0\0\0", 8) << false << 0;
        QTest::newRow("huge string") << QByteArray("\0\0\0\1\x7f\xff\xff\xfe", 8) << false << 0;
        // Cutting 2 bytes damages the second string alone. The read fails, yet the first entry
        // stays in the list, so a caller must check the result and not just the size.
        QTest::newRow("truncated second") << good.left(good.size() - 2) << false << 1;
    }

    void favoriteStream()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, ok);
        QFETCH(int, count);
        QBuffer buffer(&data);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QStringList list;
        QCOMPARE(EffectsWidget::readFavoriteStream(buffer, list), ok);
        QCOMPARE(list.size(), count);
    }

    // Delete on a user effect asks first, then removes the file, the tile and, with the last tile,
    // the category. After the first removal the second effect moves up, so row 0 is used again.
    void deleteUserEffects()
    {
        openPhoto();
        writeFile(userPath("1.json"), "{}");
        writeFile(userPath("2.json"), "{}");
        fillCatalogue();
        box()->setCurrentText(QStringLiteral("My effects"));
        QCOMPARE(list()->count(), 2);

        // "No" keeps everything.
        EffectsWidget::askYesNo = [](QWidget *, const QString &, const QString &) { return false; };
        list()->setCurrentRow(0);
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(list()->count(), 2);

        QString asked;
        EffectsWidget::askYesNo = [&](QWidget *, const QString &text, const QString &) {
            asked = text;
            return true;
        };
        list()->setCurrentRow(0);
        QTest::keyClick(list(), Qt::Key_Delete);
        QCOMPARE(asked, QStringLiteral("Are you sure you want to remove this effect?"));
        QCOMPARE(list()->count(), 1);
        QVERIFY(!QFile::exists(userPath("1.json")));
        QVERIFY(boxTexts().contains(QStringLiteral("My effects")));

        list()->setCurrentRow(0);
        QTest::keyClick(list(), Qt::Key_Delete);
        QVERIFY(!QFile::exists(userPath("2.json")));
        QVERIFY(!boxTexts().contains(QStringLiteral("My effects")));
    }

    // A "My effects" entry outside the user's folder (a shipped one shares the key) stays.
    void deleteOnlyInsideAppData()
    {
        openPhoto();
        writeFile(QStringLiteral("effects/My effects/1.json"), "{}");
        m_panel->prepareDummy({effect("effects/My effects/1.json", "My effects")}, QSize(135, 90));
        m_panel->addEffect(effect("effects/My effects/1.json", "My effects", "Shipped"));
        box()->setCurrentText(QStringLiteral("My effects"));
        list()->setCurrentRow(0);
        // The hook from init() answers "yes" here, so the file stays because of where it lies and
        // not because of the answer.
        TestSupport::MessageCatcher log;
        QTest::keyClick(list(), Qt::Key_Delete);
        QVERIFY(QFile::exists(QStringLiteral("effects/My effects/1.json")));
        QCOMPARE(list()->count(), 1);
        QVERIFY(log.contains(QStringLiteral("not a user effect")));
    }

    void deleteElsewhereDoesNothing()
    {
        openPhoto();
        fillCatalogue();
        box()->setCurrentText(QStringLiteral("Vintage"));
        bool asked = false;
        // The lambda notes that it was called and also agrees, so a question asked by mistake
        // would show in both checks below.
        EffectsWidget::askYesNo = [&](QWidget *, const QString &, const QString &) { return asked = true; };
        list()->setCurrentRow(0);
        QTest::keyClick(list(), Qt::Key_Delete);
        QVERIFY(!asked);
        QCOMPARE(list()->count(), 2);
    }

    void strength_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("contrast");
        QTest::addColumn<int>("expected");
        // 30 % of 7 is 2.1 and gives 2; the next row mirrors it, as -2.1 gives -2 where rounding
        // down would give -3.
        QTest::newRow("30 of 7") << 30 << 7 << 2;
        QTest::newRow("30 of -7") << 30 << -7 << -2;
        QTest::newRow("100 of 7") << 100 << 7 << 7;
        QTest::newRow("0 of 7") << 0 << 7 << 0;
    }

    void strength()
    {
        QFETCH(int, value);
        QFETCH(int, contrast);
        QFETCH(int, expected);
        Preset effect;
        effect.contrast.value = contrast;
        QCOMPARE(EffectsWidget::scaledEffect(effect, Preset(), value).contrast.value, expected);
    }

    // Black and white is an on/off state that cannot be halved. Below full strength the state is
    // off and saturation stands in for it: -50 at half strength, half of -100, and not 15, half of
    // the effect's own 30.
    void strengthOfBlackAndWhite()
    {
        Preset effect;
        effect.state = 1;
        effect.saturation.value = 30;
        const Preset none = EffectsWidget::scaledEffect(effect, Preset(), 0);
        QCOMPARE(none.state, 0);
        QCOMPARE(none.saturation.value, 0);
        const Preset half = EffectsWidget::scaledEffect(effect, Preset(), 50);
        QCOMPARE(half.state, 0);
        QCOMPARE(half.saturation.value, -50);
    }

    // Curves are blended with the straight diagonal. An inner point keeps its x and moves in y:
    // 0.5 + (0.7 - 0.5) / 2 = 0.6. End points on the border keep y and move in x, so 0.1 becomes
    // 0.05 and 0.9 becomes 0.95.
    void strengthOfCurves()
    {
        Preset effect;
        effect.curvePreset.rgb = QPolygonF(QVector<QPointF>{{0, 0}, {0.5, 0.7}, {1, 1}});
        effect.curvePreset.r = QPolygonF(QVector<QPointF>{{0.1, 0}, {0.9, 1}});
        const Preset half = EffectsWidget::scaledEffect(effect, Preset(), 50);
        QCOMPARE(half.curvePreset.rgb.at(0), QPointF(0, 0));
        QVERIFY(qAbs(half.curvePreset.rgb.at(1).y() - 0.6) < 1e-6);
        QCOMPARE(half.curvePreset.rgb.at(1).x(), 0.5);
        QCOMPARE(half.curvePreset.rgb.at(2), QPointF(1, 1));
        QVERIFY(qAbs(half.curvePreset.r.at(0).x() - 0.05) < 1e-6);
        QCOMPARE(half.curvePreset.r.at(0).y(), 0.0);
        QVERIFY(qAbs(half.curvePreset.r.at(1).x() - 0.95) < 1e-6);
        QCOMPARE(half.curvePreset.r.at(1).y(), 1.0);
    }

    // Light fades towards 255 and dark towards 0. At half strength 205 becomes 255 - 50 / 2 = 230,
    // and the dark 101 gives 50.5, which is cut to 50.
    void strengthOfColorBalance()
    {
        Preset effect;
        effect.colorBalancePreset.light = rgb8{205, 255, 155};
        effect.colorBalancePreset.dark = rgb8{50, 0, 101};
        const Preset half = EffectsWidget::scaledEffect(effect, Preset(), 50);
        QCOMPARE(half.colorBalancePreset.light, (rgb8{230, 255, 205}));
        QCOMPARE(half.colorBalancePreset.dark, (rgb8{25, 0, 50}));
    }

    void sliderPlacement()
    {
        EffectsSlider *slider = m_panel->strengthSlider();
        slider->resize(400, 60);
        m_panel->placeStrengthSlider();
        // Hidden, the slider waits 50 px to the right of its place for its slide in.
        QCOMPARE(slider->pos(), QPoint(480, 769));
        // Slider and toggle share a bottom edge at 829: 769 + 60 for the slider and 792 + 37 for
        // the toggle.
        QCOMPARE(m_panel->strengthToggle()->pos(), QPoint(1194, 792));
        slider->animateShow();
        QTRY_VERIFY_WITH_TIMEOUT(!slider->isAnimating(), 10000);
        QCOMPARE(slider->pos(), QPoint(430, 769));

        // A shown preview strip lifts both by its height.
        m_strip->resize(m_strip->width(), 120);
        m_strip->show();
        m_panel->placeStrengthSlider();
        // The strip serves all the tests, so it is hidden again before the checks, as a failed
        // check would leave the function early. The expected places are 120 px higher: 769 - 120 =
        // 649 and 792 - 120 = 672.
        m_strip->hide();
        QCOMPARE(slider->pos(), QPoint(430, 649));
        QCOMPARE(m_panel->strengthToggle()->pos(), QPoint(1194, 672));
    }

    void formDetails()
    {
        QCOMPARE(m_panel->form()->addButton->font().pixelSize(), 20);
        QCOMPARE(m_panel->strengthToggle()->size(), QSize(37, 37));
        // The toggle is a child of the window because it stands left of the panel, at 1194 against
        // the panel's 1250, where a child of the panel would be clipped.
        QCOMPARE(m_panel->strengthToggle()->parentWidget(), m_window);
    }

    // Copies of an entry share its row item. The item has to stay alive as long as one copy
    // exists, even after the entry it came from is gone.
    void copiedEntryOutlivesItsSource()
    {
        EffectEntry copy;
        {
            EffectEntry entry;
            entry.item = std::make_shared<QListWidgetItem>(QStringLiteral("row"));
            copy = entry;
        }
        QCOMPARE(copy.item->text(), QStringLiteral("row"));
    }

    void effectsMenuPage()
    {
        auto *header = new ToolHeader(m_window);
        auto *page = new EffectsMenuWidget(m_window);
        page->setToolHeader(header);
        // The page has not been shown yet, so isVisible() would be false for every button.
        // isVisibleTo() tells what would show with the page.
        QVERIFY(page->form()->effectsButton->isVisibleTo(page));
        QVERIFY(!page->form()->toneButton->isVisibleTo(page));
        QVERIFY(!page->form()->grainButton->isVisibleTo(page));
        QVERIFY(!page->form()->sunraysButton->isVisibleTo(page));
        QCOMPARE(page->form()->effectsButton->text(), QStringLiteral("Effects"));
        QCOMPARE(page->form()->effectsButton->badge(), QStringLiteral("HIT"));
        QCOMPARE(page->form()->effectsButton->descriptionText(), QStringLiteral("One click photo processing"));
        // A second header set to the same kind supplies the expected caption and picture, so
        // neither has to be repeated here.
        ToolHeader reference;
        reference.setKind(3);
        page->show();
        QVERIFY(header->isVisible());
        QCOMPARE(header->caption(), reference.caption());
        QVERIFY(header->picture() && *header->picture() == *reference.picture());
        QSignalSpy clicked(page, &EffectsMenuWidget::effectsButtonClicked);
        QTest::mouseClick(page->form()->effectsButton, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        page->hide();
        QVERIFY(!header->isVisible());
        // The page was given a pointer to the header, so it goes while the header still exists.
        delete page;
        delete header;
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its moc output included after it, as the next
// line does.
TESSARO_TEST_MAIN(TestEffectsWidget)
#include "tst_effectswidget.moc"
