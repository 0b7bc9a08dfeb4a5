// What every hub page does as it shows and hides: the tool header shows the hub's kind (the
// window hides its histogram meanwhile).
#pragma once

#include <QPointer>

#include "gui/toolheader.h"

class HubHeader {
public:
    explicit HubHeader(int kind) : m_kind(kind) {}
    // The window's tool header (none: nothing to show).
    void setHeader(ToolHeader *header) { m_header = header; }
    void pageShown();
    void pageHidden();

private:
    int m_kind;
    QPointer<ToolHeader> m_header;
};
