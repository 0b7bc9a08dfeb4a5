#include "app/globals.h"

#include <QMetaObject>
#include <QWidget>

float dpiFactor = 1.0f;
QWidget *mainWindowInstance = nullptr;

void setMainWindowHistogramVisible(bool visible)
{
    QWidget *window = mainWindowInstance;
    if (!window || window->metaObject()->indexOfMethod("setHistogramVisible(bool)") < 0)
        return;
    QMetaObject::invokeMethod(window, "setHistogramVisible", Qt::DirectConnection, Q_ARG(bool, visible));
}
