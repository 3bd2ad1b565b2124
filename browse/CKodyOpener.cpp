/*
 * Treats an unset window check as no window open, and an unset template call as failure.
 */
#include "CKodyOpener.h"

CKodyOpener::CKodyOpener() = default;
CKodyOpener::~CKodyOpener() = default;

bool CKodyOpener::Open()
{
    if (m_hasOpenWindow && m_hasOpenWindow())
        return false;
    if (m_setMainText)
        m_setMainText(QStringLiteral("Kody kreskowe"));
    return m_openTemplate && m_openTemplate();
}
