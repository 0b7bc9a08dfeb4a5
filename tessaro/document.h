#pragma once
// One open photo: its edit state, its working images and its view geometry.
//
// SKELETON: only the members the document state file reads and writes; the engine's own work
// completes the record (path, modification time, before and initial states, history, view).

#include <QImage>

#include "presets/preset.h"

// The ten working images of a document; slot meanings belong to the engine.
class DocumentImages {
public:
    static constexpr int Count = 10;

    QImage &operator[](int slot) { return m_images[slot]; }
    const QImage &operator[](int slot) const { return m_images[slot]; }

private:
    QImage m_images[Count];
};

class Document {
public:
    // The current edit state.
    Preset preset;
    DocumentImages images;
    // Zoom of the views.
    float viewScale = 1.0f;
};
