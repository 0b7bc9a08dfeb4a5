// What every hub page does as it shows and hides: the histogram gives way to the tool header,
// which shows the hub's kind.
#pragma once

#include <QPointer>

#include "gui/toolheader.h"

class HubHeader {
public:
    explicit HubHeader(int kind) : m_kind(kind) {}
    // The window's tool header (none: only the histogram is hidden and shown).
    void setHeader(ToolHeader *header) { m_header = header; }
    void pageShown();
    void pageHidden();

private:
    int m_kind;
    QPointer<ToolHeader> m_header;
};
