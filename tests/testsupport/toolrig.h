#pragma once
// The canvas tools for tests: the main window's tool set and router when a window exists, else
// one set and router of the test's own, made once and listening to the engine as the window's do.

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "engine/engine.h"
#include "shell/mainwindow.h"
#include "tools/toolrouter.h"
#include "tools/toolset.h"

namespace TestTools {

inline MainWindow *window()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<MainWindow *>(widget))
            return main;
    return nullptr;
}

inline ToolSet *tools()
{
    if (MainWindow *main = window())
        return main->tools();
    static QPointer<ToolSet> own;
    if (!own)
        own = new ToolSet(Engine::instance(), qApp);
    return own;
}

inline ToolRouter *router()
{
    if (MainWindow *main = window())
        return main->router();
    static QPointer<ToolRouter> own;
    if (!own)
        own = new ToolRouter(Engine::instance(), tools(), qApp);
    return own;
}

} // namespace TestTools
