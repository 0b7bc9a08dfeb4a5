#pragma once
// The crop tests' stage: the common view stage (1000 x 800) with a crop panel handed to the
// engine and ratio lists written into the working folder.

#include "toolrig.h"
#include "viewstage.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMouseEvent>
#include <QTemporaryDir>

#include "app/appconfig.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "panels/cropwidget.h"
#include "render/cpurenderer.h"
#include "tools/crop.h"

class CropStage : public ViewStage {
public:
    CropWidget *panel = nullptr;

    // Ratio lists in the working folder: 3:2 and 1:1 landscape, 2:3 and 1:1 portrait.
    void setUp()
    {
        ViewStage::setUp(QSize(1000, 800));
        QDir().mkpath(QStringLiteral("cropRatio"));
        writeFile(QStringLiteral("cropRatio/horizontal.txt"), "3:2 Photo\n1:1 Square\n");
        writeFile(QStringLiteral("cropRatio/vertical.txt"), "2:3 Photo\n1:1 Square\n");
        panel = new CropWidget;
        panel->setTools(TestTools::tools());
    }

    void tearDown()
    {
        closePhoto();
        delete panel;
        dropView();
    }

    static void writeFile(const QString &path, const QByteArray &data)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(data);
    }

    // Opens the crop tool as the main window does: backup, mode 1, fit.
    void enterCrop()
    {
        Engine *engine = Engine::instance();
        panel->backupPreset();
        engine->setMode(ToolMode::Crop);
        engine->fitInView(0.99f);
    }

    // Selects the tile of the entry named `name` ("Free aspect ratio", "Photo", ...).
    bool selectRatio(const QString &name)
    {
        for (const CropRatio &entry : panel->ratios()) {
            if (entry.name == name && entry.item) {
                entry.item->listWidget()->setCurrentItem(entry.item);
                return true;
            }
        }
        return false;
    }

    // A pointer move over the view with the buttons held (QTest moves the cursor instead, which
    // reaches a widget without mouse tracking only while a platform button is down).
    void move(const QPoint &pos, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(view->mapToGlobal(pos)),
                          Qt::NoButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    }

    // A paint of the view, which runs the crop tool's draw (round trip and proportion re-fit).
    void paint()
    {
        view->repaint();
    }
};
