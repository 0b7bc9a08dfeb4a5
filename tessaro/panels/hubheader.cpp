/*
 * Puts the hub's kind on the tool header while that exists.
 */
#include "panels/hubheader.h"

void HubHeader::pageShown()
{
    if (m_header) {
        m_header->setKind(m_kind);
        m_header->setVisible(true);
    }
}

void HubHeader::pageHidden()
{
    if (m_header)
        m_header->hide();
}
