#include "panels/hubheader.h"

#include "app/globals.h"

void HubHeader::pageShown()
{
    setMainWindowHistogramVisible(false);
    if (m_header) {
        m_header->setKind(m_kind);
        m_header->setVisible(true);
    }
}

void HubHeader::pageHidden()
{
    setMainWindowHistogramVisible(true);
    if (m_header)
        m_header->hide();
}
