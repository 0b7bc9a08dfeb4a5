/*
 * Replaces only the height of the inherited hint; the width stays QScrollArea's own.
 */
#include "gui/scrollarea.h"

QSize ScrollArea::sizeHint() const
{
    QSize hint = QScrollArea::sizeHint();
    if (sizeHintHeight >= 0)
        hint.setHeight(sizeHintHeight);
    return hint;
}
