#pragma once
// Disabled buttons of the dark style keep their light icons: the style's own disabled pixmap
// stays light on a dark palette, so a disabled Undo or Save looked ready to press. These buttons
// get a faded copy of their icon for the disabled state.

#include <QList>

class QAbstractButton;

void fadeDisabledIcons(const QList<QAbstractButton *> &buttons);
