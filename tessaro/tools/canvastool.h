#pragma once
// The input and overlay interface shared by the canvas tools: the engine routes the view's mouse
// and key events and the overlay painting of the current tool mode to one of these.
// Every handler does nothing unless the tool overrides it.

#include <QObject>

class Document;
struct EditViews;
class QKeyEvent;
class QMouseEvent;
class QWidget;

class CanvasTool : public QObject {
    Q_OBJECT
public:
    ~CanvasTool() override = 0;

    virtual void mousePressEvent(QMouseEvent *event, Document *document);
    virtual void mouseMoveEvent(QMouseEvent *event, Document *document);
    virtual void mouseReleaseEvent(QMouseEvent *event, Document *document);
    virtual void keyPressEvent(QKeyEvent *event, Document *document);
    // Paints the tool's overlay over the given view widget (inside its paint event).
    virtual void drawUi(QWidget *view, Document *document);

    // The window's views, kept by the tool set; the tool repaints the one the user sees.
    void setViews(const EditViews *views) { m_views = views; }

protected:
    explicit CanvasTool(QObject *parent = nullptr);
    // The view the user sees, or null before the window made its views.
    QWidget *activeView() const;

private:
    const EditViews *m_views = nullptr;
};
