#pragma once
// The editing engine: one process-wide object reached through Engine::instance().
//
// SKELETON: only what the widget kit calls exists so far; the engine itself (documents, history,
// modes, open and save, input routing) is built by the engine's own work.

#include <QObject>

class Document;

class Engine : public QObject {
    Q_OBJECT
public:
    static Engine *instance();

    // The open document, or null when no photo is open.
    Document *currentDocument() const { return nullptr; }

public slots:
    // Records the current edit state as an undo step.
    void addToHistory() {}

private:
    Engine() = default;
};
