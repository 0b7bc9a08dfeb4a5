#pragma once
// Routes the photo views' mouse, key, double-click and overlay events to the canvas tool of the
// engine's current mode, through one mode -> tool table. Made by the main window and handed to
// the views.

#include <QObject>
#include <QVector>

#include <functional>

class CanvasTool;
class Document;
class Engine;
class QKeyEvent;
class QMouseEvent;
class QWidget;
class ToolSet;

class ToolRouter : public QObject {
    Q_OBJECT
public:
    // Which view a mode repaints after it handled an event.
    enum class Repaint { None, CpuView, ActiveView };
    // What a mode's canvas tool receives.
    struct Route {
        bool mouse = false;   // press, move and release
        bool key = false;
        bool baseKey = false; // the key goes to the region tools' common handler (Delete)
        bool overlay = false;
        Repaint repaint = Repaint::None;
    };
    static Route routeOf(int mode);

    // The magnifier of a panel (the sharpness tab's, the noise reduction's): the press and the
    // moves of its mode reach it, and it draws its frame over the view.
    struct Magnifier {
        std::function<void(QMouseEvent *event, Document *document, bool press)> mouse;
        std::function<void(QWidget *view, Document *document)> drawFrame;
    };

    ToolRouter(Engine *engine, ToolSet *tools, QObject *parent = nullptr);

    // The canvas tool a mode routes its events to, or null for modes without one.
    CanvasTool *canvasTool(int mode) const;
    // Routes a mode to another canvas tool (not owned; clear it with null before deleting it).
    void setCanvasTool(int mode, CanvasTool *tool);
    void setMagnifier(int mode, Magnifier magnifier);

    void mousePressEvent(QMouseEvent *event);
    void mouseMoveEvent(QMouseEvent *event);
    void mouseReleaseEvent(QMouseEvent *event);
    void keyPressEvent(QKeyEvent *event);
    void drawOverlay(QWidget *view);
    // A double click on a text or a clipart opens its tool with that object chosen.
    void mouseDoubleClickEvent(QMouseEvent *event);
    // True while the text, clipart or sun-rays tool drags with the mouse.
    bool isDragging() const;

signals:
    // A double click chose a clipart: its panel shows the object's settings.
    void clipartChosen();

private:
    enum class MouseStep { Press, Move, Release };
    void routeMouse(QMouseEvent *event, MouseStep step);
    void repaintView(Repaint repaint) const;
    // Before a render the label, region and patch tools copy their pending edit in.
    void takePendingEdit(Document *document);

    Engine *m_engine;
    ToolSet *m_tools;
    QVector<CanvasTool *> m_overrides;
    QVector<Magnifier> m_magnifiers;
};
