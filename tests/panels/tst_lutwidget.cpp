// The LUT panel: tiles and their opacities, "Open LUT...", "Reset all", usage reports, the
// floating slider's place and the form's details.

#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "../engine/enginefixture.h"
#include "../gui/guitest.h"

#include "app/appconfig.h"
#include "app/globals.h"
#include "app/usagetracker.h"
#include "engine/engine.h"
#include "gui/clickablelabel.h"
#include "gui/drawwidget.h"
#include "gui/effectsslider.h"
#include "loaders/lutloader.h"
#include "panels/lutwidget.h"
#include "shell/preview.h"
#include "ui_lutwidget.h"

#include "testsupport.h"

namespace {

// The eight rows are the corners of a 2 × 2 × 2 cube with red changing fastest, and each holds the
// opposite corner: the second row, for input (1, 0, 0), gives 0 1 1.
const QByteArray Inverting = "LUT_3D_SIZE 2\n1 1 1\n0 1 1\n1 0 1\n0 0 1\n1 1 0\n0 1 0\n1 0 0\n0 0 0\n";

// QVERIFY returns from the enclosing function, so this helper has to be void, and a failed open
// ends only the helper while its caller goes on.
void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

Effect tile(const QString &path, const QString &name = QString())
{
    Effect e;
    e.path = path;
    e.name = name;
    e.preview = TestSupport::solidImage(135, 90, Qt::darkRed);
    return e;
}

} // namespace

// Qt Test runs initTestCase and cleanupTestCase once, and init and cleanup around each test. The
// window, the strip and the report sink therefore last for the whole run, while the temporary
// directory and the panel are renewed per test.
class TestLutWidget : public QObject {
    Q_OBJECT

    QString m_startDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    QWidget *m_window = nullptr;
    Preview *m_strip = nullptr;
    LutWidget *m_panel = nullptr;
    QVector<QStringList> m_reports;

    Engine *engine() const { return Engine::instance(); }
    QListWidget *list() const { return m_panel->previewList(); }
    EffectsSlider *slider() const { return m_panel->opacitySlider(); }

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

    // addEffect finds its row by path, so both calls must repeat the paths given to prepareDummy;
    // previewForUnknownPath shows what happens otherwise.
    void fillTiles()
    {
        m_panel->prepareDummy({tile("lut/a.cube.bin"), tile("lut/b.cube.bin")}, QSize(135, 90));
        m_panel->addEffect(tile("lut/a.cube.bin", "a"));
        m_panel->addEffect(tile("lut/b.cube.bin", "b"));
    }

    // visualItemRect is in viewport coordinates and the viewport receives the list's mouse events,
    // so the click goes there. The row must exist.
    void clickTile(int row)
    {
        const QRect rect = list()->visualItemRect(list()->item(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

private slots:
    void initTestCase()
    {
        registerPresetMetaTypes();
        GuiTest::useDarkLook();
        // Tests compare sizes and positions such as 37 and (1194, 792) as exact pixels, which
        // needs a fixed factor.
        dpiFactor = 1.0f;
        AppConfig::instance().useGpu = false;
        m_startDir = QDir::currentPath();
        m_window = new QWidget;
        m_window->resize(1600, 900);
        mainWindowInstance = m_window;
        m_strip = new Preview(m_window);
        m_strip->hide();
        m_window->show();
        UsageTracker::setSink([this](const QStringList &report) { m_reports << report; });
    }

    void cleanupTestCase()
    {
        UsageTracker::setSink(nullptr);
        mainWindowInstance = nullptr;
        delete m_window;
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        // The file paths below are relative, so the directory has to change first. convert() gets
        // no path either and must run after both .cube files exist.
        QVERIFY(QDir::setCurrent(m_dir->path()));
        writeFile(QStringLiteral("lut/a.cube"), Inverting);
        writeFile(QStringLiteral("lut/b.cube"), Inverting);
        LutLoader::convert();
        QSettings().remove(QStringLiteral("lutLastPath"));
        m_panel = new LutWidget(m_window);
        m_panel->setPreviewStrip(m_strip);
        m_panel->setGeometry(1200, 0, 390, 693);
        m_panel->show();
        Preset defaults;
        m_panel->setDefault(defaults);
        m_reports.clear();
    }

    void cleanup()
    {
        delete m_panel;
        m_panel = nullptr;
        EngineFixture::closeAllDocuments();
        // Leaves the temporary directory, because the next init() deletes it when it resets m_dir,
        // and some systems refuse to remove the current directory.
        QDir::setCurrent(m_startDir);
    }

    // Follows one tile's opacity: it starts at 100, is remembered as 40 while another tile is
    // picked and through a hide from the window system, and falls back to 100 after hide() and
    // show().
    void tileOpacities()
    {
        Document *doc = openPhoto();
        fillTiles();
        QSignalSpy changed(m_panel, &LutWidget::valueChanged);
        clickTile(0);
        QCOMPARE(slider()->value(), 100);
        QCOMPARE(doc->preset.lutPreset.name(), QStringLiteral("lut/a.cube.bin"));
        QCOMPARE(m_panel->currentName(), QStringLiteral("a"));
        QVERIFY(!m_panel->fromFile);
        QCOMPARE(changed.count(), 1);

        slider()->setValue(40);
        // A user's move reaches the panel through the slider's signal.
        emit slider()->valueChanged(40);
        clickTile(1);
        QCOMPARE(slider()->value(), 100);
        clickTile(0);
        QCOMPARE(slider()->value(), 40);
        // A hide from the window system keeps it.
        QHideEvent spontaneous;
        // QSpontaneKeyEvent is Qt Test's helper with access to the event's private flag. Without
        // it a hand-made QHideEvent isn't spontaneous and would look to the panel like a plain
        // hide().
        QSpontaneKeyEvent::setSpontaneous(&spontaneous);
        // (sendEvent would clear the flag.)
        qApp->notify(m_panel, &spontaneous);
        // Going to the other tile and back makes the panel set the slider again; otherwise 40
        // could just be what the slider still shows.
        clickTile(1);
        clickTile(0);
        QCOMPARE(slider()->value(), 40);
        // Leaving and re-entering the tool forgets it.
        m_panel->hide();
        m_panel->show();
        clickTile(0);
        QCOMPARE(slider()->value(), 100);
    }

    void previewForUnknownPath()
    {
        fillTiles();
        TestSupport::MessageCatcher log;
        // No placeholder has this path: the panel logs the miss and adds no row, so the count
        // stays at 2.
        m_panel->addEffect(tile("lut/zz.cube.bin", "zz"));
        QVERIFY(log.contains(QStringLiteral("item == nullptr")));
        QCOMPARE(list()->count(), 2);
        auto *widget = qobject_cast<DrawWidget *>(list()->itemWidget(list()->item(0)));
        QVERIFY(widget);
        QCOMPARE(widget->currentImage()->pixelColor(5, 5), QColor(Qt::darkRed));
        m_panel->clearList();
        QCOMPARE(list()->count(), 0);
    }

    void resetAll()
    {
        Document *doc = openPhoto();
        fillTiles();
        clickTile(0);
        QVERIFY(doc->preset.lutPreset.isSet());
        QTRY_VERIFY_WITH_TIMEOUT(!slider()->isAnimating(), 10000);
        QVERIFY(slider()->isVisible());
        QTest::mouseClick(m_panel->form()->resetButton, Qt::LeftButton);
        QVERIFY(!doc->preset.lutPreset.isSet());
        // There is no wait here: the slider and its toggle have to be gone as soon as the click
        // returns.
        QVERIFY(!slider()->isVisible());
        QVERIFY(!m_panel->opacityToggle()->isVisible());
        QVERIFY(m_panel->currentName().isEmpty());
    }

    void openUserFile()
    {
        Document *doc = openPhoto();
        QString offered;
        QString answer = QStringLiteral("/nowhere/missing.cube");
        QString filterAsked;
        // Takes the place of the file dialog, which would block the test. The reply is captured by
        // reference, so assigning answer later changes what the next click gets.
        LutWidget::chooseFile = [&](QWidget *, const QString &, const QString &folder,
                                    const QString &filter) -> QString {
            offered = folder;
            filterAsked = filter;
            return answer;
        };
        QString warning;
        LutWidget::warn = [&](QWidget *, const QString &, const QString &text) { warning = text; };

        // A failed load must leave the stored path alone, so a known value is put there first. The
        // same value is what the dialog should be offered as its folder.
        QSettings().setValue(QStringLiteral("lutLastPath"), QStringLiteral("/kept"));
        QTest::mouseClick(m_panel->form()->openButton, Qt::LeftButton);
        QCOMPARE(warning, QStringLiteral("Can't load LUT /nowhere/missing.cube"));
        QCOMPARE(filterAsked, QStringLiteral("*.cube"));
        QCOMPARE(offered, QStringLiteral("/kept"));
        QCOMPARE(QSettings().value(QStringLiteral("lutLastPath")).toString(), QStringLiteral("/kept"));
        QVERIFY(!doc->preset.lutPreset.isSet());

        answer = QDir::current().absoluteFilePath(QStringLiteral("lut/a.cube"));
        warning.clear();
        QTest::mouseClick(m_panel->form()->openButton, Qt::LeftButton);
        QVERIFY(warning.isEmpty());
        QVERIFY(doc->preset.lutPreset.isSet());
        QVERIFY(m_panel->fromFile);
        QCOMPARE(QSettings().value(QStringLiteral("lutLastPath")).toString(), answer);

        // Apply compares the preset with backup. The initial preset has no LUT, so the loaded one
        // counts as a change; with equal presets the report would be No_Changed.
        m_panel->backup = doc->initialPreset;
        QTest::mouseClick(m_panel->form()->completeButton, Qt::LeftButton);
        QVERIFY(!m_reports.isEmpty());
        QCOMPARE(m_reports.last().mid(0, 3), (QStringList{"Lut", "Apply", "From_File"}));
    }

    void unchangedApplyAndCancel()
    {
        Document *doc = openPhoto();
        m_panel->backup = doc->preset;
        QTest::mouseClick(m_panel->form()->completeButton, Qt::LeftButton);
        QCOMPARE(m_reports.last().mid(0, 2), (QStringList{"Lut", "No_Changed"}));
        fillTiles();
        clickTile(0);
        QSignalSpy cancelled(m_panel, &LutWidget::cancel);
        QTest::mouseClick(m_panel->form()->cancelButton, Qt::LeftButton);
        QCOMPARE(m_reports.last().mid(0, 2), (QStringList{"Lut", "Cancel"}));
        QCOMPARE(cancelled.count(), 1);
    }

    void sliderPlacement()
    {
        // The slider gets a fixed size before it is placed, because the expected points are plain
        // pixel numbers. Changing the window size or the panel geometry in init() can move them
        // too.
        slider()->resize(400, 60);
        m_panel->placeOpacitySlider();
        QCOMPARE(m_panel->opacityToggle()->pos(), QPoint(1194, 792));
        slider()->animateShow();
        QTRY_VERIFY_WITH_TIMEOUT(!slider()->isAnimating(), 10000);
        QCOMPARE(slider()->pos(), QPoint(430, 769));
    }

    void formDetails()
    {
        // The panel and its window are already shown, so isVisible() isn't false merely because a
        // parent window is hidden.
        QVERIFY(!m_panel->form()->convertButton->isVisible());
        QCOMPARE(m_panel->form()->openButton->height(), 37);
        QCOMPARE(m_panel->opacityToggle()->size(), QSize(37, 37));
    }
};

TESSARO_TEST_MAIN(TestLutWidget)
#include "tst_lutwidget.moc"
