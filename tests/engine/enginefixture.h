#pragma once
// Helpers shared by the engine tests: documents made without opening a file, and edit states
// told apart by their exposure value.

#include <QVector>

#include "algorithms/facerecognize.h"
#include "documents.h"
#include "presets/document.h"
#include "engine/engine.h"

namespace EngineFixture {

inline Preset state(int exposure, int mode = 0)
{
    Preset preset;
    preset.exposure.value = exposure;
    preset.mode = mode;
    return preset;
}

inline QVector<int> exposures(const QVector<Preset> &history)
{
    QVector<int> values;
    for (const Preset &preset : history)
        values.append(preset.exposure.value);
    return values;
}

using ::closeAllDocuments;

// Makes a fresh document the engine's current one.
inline Document *openDocument()
{
    closeAllDocuments();
    Engine *engine = Engine::instance();
    auto *document = new Document;
    engine->documents.append(document);
    engine->currentIndex = 0;
    // No detection runs here: faces a test puts into the document stay where it put them.
    if (FaceRecognize *faces = engine->faceRecognize())
        faces->setFilled(true);
    return document;
}

} // namespace EngineFixture
