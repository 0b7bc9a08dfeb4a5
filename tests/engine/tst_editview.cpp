#include "testsupport.h"

#include <QWidget>

#include "app/appconfig.h"
#include "engine/editview.h"
#include "engine/engine.h"
#include "enginefixture.h"
#include "presets/document.h"

using namespace EngineFixture;

namespace {

// A view that only writes down what the engine asks of it.
class RecordingView : public EditView {
public:
    RecordingView(QString name, QStringList *log) : name(std::move(name)), log(log) {}

    void renderDocument(Document *) override { log->append(name); }
    void setBaseImage(const QImage &) override { log->append(name + ":base"); }
    bool usable() const override { return working; }
    QWidget *widget() override { return &surface; }

    QString name;
    QStringList *log;
    bool working = true;
    QWidget surface;
};

} // namespace

// The engine drives its views through the view interface only: which view is asked to render
// follows the GPU preference, whether the GL view works and the split view.
class TestEditView : public QObject {
    Q_OBJECT

    QStringList m_log;
    RecordingView m_gpu{"gpu", &m_log};
    RecordingView m_gpuBefore{"gpuBefore", &m_log};
    RecordingView m_cpu{"cpu", &m_log};
    RecordingView m_cpuBefore{"cpuBefore", &m_log};
    EditViews m_views;
    QObject m_context;

    Engine *engine() { return Engine::instance(); }

    QStringList renders() const
    {
        QStringList out;
        for (const QString &entry : m_log)
            if (!entry.contains(':'))
                out.append(entry);
        out.removeDuplicates();
        return out;
    }

private slots:
    void initTestCase()
    {
        EditViews views;
        views.gpu = &m_gpu;
        views.gpuBefore = &m_gpuBefore;
        views.cpu = &m_cpu;
        views.cpuBefore = &m_cpuBefore;
        m_views = views;
        engine()->setViews(views);
        // Stands in for the main window: a restored state becomes the document's state.
        connect(engine(), &Engine::setPreset, &m_context, [this](const Preset &preset) {
            if (Document *doc = engine()->currentDocument())
                doc->preset = preset;
        });
    }

    void cleanup()
    {
        closeAllDocuments();
        engine()->splitView = false;
        m_gpu.working = true;
        m_log.clear();
    }

    void cleanupTestCase()
    {
        engine()->setViews(EditViews());
        AppConfig::instance().useGpu = false;
    }

    void viewsAsked_data()
    {
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("glWorks");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("cpu") << false << true << false << QStringList{"cpu"};
        QTest::newRow("cpu split") << false << true << true << QStringList{"cpu", "cpuBefore"};
        QTest::newRow("gpu") << true << true << false << QStringList{"gpu"};
        QTest::newRow("gpu split") << true << true << true << QStringList{"gpu", "gpuBefore"};
        // The preference is on but the GL view never started: the CPU path shows the photo.
        QTest::newRow("gpu broken") << true << false << true << QStringList{"cpu", "cpuBefore"};
    }
    void viewsAsked()
    {
        QFETCH(bool, preference);
        QFETCH(bool, glWorks);
        QFETCH(bool, split);
        QFETCH(QStringList, expected);
        AppConfig::instance().useGpu = preference;
        m_gpu.working = glWorks;
        Document *doc = openDocument();
        const QImage photo = TestSupport::gradientImage(40, 30);
        doc->images[DocumentImage::Source] = photo;
        doc->preset.originImg = doc->preset.mainImg = photo;
        engine()->splitView = split;

        engine()->computeOnly();
        QCOMPARE(renders(), expected);
        QCOMPARE(m_views.activeWidget(), expected.first() == "gpu" ? m_gpu.widget() : m_cpu.widget());

        // A history restore shows the restored state on the same views.
        engine()->addToHistory();
        doc->preset.exposure.value = 30;
        engine()->addToHistory();
        m_log.clear();
        engine()->undo();
        QCOMPARE(doc->preset.exposure.value, 0);
        QCOMPARE(renders(), expected);
    }
};

TESSARO_TEST_MAIN(TestEditView)
#include "tst_editview.moc"
