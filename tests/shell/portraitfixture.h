#pragma once
// The portrait tests' stage: the astronaut photo, face detection on, photos opened through the
// main window's own command with their faces found, the view settled after each step, and a
// slider dragged as the user drags it.

#include "testsupport.h"
#include "mainwindowfixture.h"

#include "algorithms/facerecognize.h"
#include "app/globals.h"
#include "presets/document.h"
#include "engine/engine.h"
#include "render/cpurenderer.h"
#include "shell/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <memory>

class PortraitStage {
public:
    static QString astronautPath() { return QStringLiteral(TEST_PHOTO_DIR "/astronaut.png"); }
    static QImage astronaut() { return QImage(astronautPath()).convertToFormat(QImage::Format_RGB888); }

    // Before the first window: the model, the preset files and the auto-portrait values sit beside
    // the built program, and the faces are searched for.
    static bool prepare(QString &savedCurrent)
    {
        dpiFactor = 1.0f;
        savedCurrent = QDir::currentPath();
        qunsetenv("TESSARO_NO_FACE_DETECTION");
        return QDir::setCurrent(QStringLiteral(TEST_BIN_DIR));
    }
    static void finish(const QString &savedCurrent)
    {
        Engine::instance()->waitAllProcess(true);
        QDir::setCurrent(savedCurrent);
    }

    // A fresh window on fresh settings; `filterEvents` as in MainWindowStage::show.
    static bool show(std::unique_ptr<MainWindow> &window, bool filterEvents = false)
    {
        QSettings().clear();
        return MainWindowStage::show(window, QSize(1300, 900), filterEvents);
    }
    static void tearDown(std::unique_ptr<MainWindow> &window)
    {
        Engine::instance()->waitAllProcess(true);
        MainWindowStage::tearDown(window);
    }

    // Until the CPU view has shown the last request.
    static void settle() { MainWindowStage::settle(); }

    // The image written once into the folder; empty when it could not be.
    static QString save(const QTemporaryDir &folder, const QString &name, const QImage &image)
    {
        const QString path = folder.filePath(name);
        if (!QFile::exists(path) && !image.save(path))
            return QString();
        return path;
    }

    // Opens through the window's own command and waits until the faces are in the document; null
    // when the photo did not open or holds another number of faces.
    static Document *openWithFaces(MainWindow *window, const QString &path, int faces)
    {
        window->openImageAction(path);
        Engine *engine = Engine::instance();
        Document *doc = engine->currentDocument();
        if (!doc)
            return nullptr;
        FaceRecognize *recognizer = engine->faceRecognize();
        if (!QTest::qWaitFor([recognizer] { return recognizer->isFilled(); }, 60000))
            return nullptr;
        if (doc->preset.glamourPresets.size() != faces)
            return nullptr;
        settle();
        return doc;
    }

};
