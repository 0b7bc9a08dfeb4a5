#pragma once
// The frameless popups of the panels (the automatic-improvement settings, the sticker catalogue)
// lie over the whole window, as children of it. A panel is built before it sits in a window, so
// it makes its popup without a parent and hands it to its window once it is shown.

#include <QWidget>

inline void adoptPopup(QWidget *popup, QWidget *panel)
{
    QWidget *window = panel ? panel->window() : nullptr;
    if (!popup || !window || window == panel || popup->parentWidget() == window)
        return;
    // Without a parent the popup was a window of its own: as a child it keeps only its hints.
    popup->setParent(window, popup->windowFlags() & ~Qt::WindowType_Mask);
}
