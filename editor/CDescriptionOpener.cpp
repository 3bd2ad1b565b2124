/*
 * Chooses a view and a path for a description and passes both to the installed hook.
 */
#include "CDescriptionOpener.h"

CDescriptionOpener::View CDescriptionOpener::ViewFor(int type, int bankFlag)
{
    if (bankFlag)
        return BankView;
    // Integer division, so 60 to 69 give the card catalogue.
    return type / 10 == 6 ? CardCatalogueView : CatalogueView;
}

QString CDescriptionOpener::PathFor(int descriptionId, int bankFlag)
{
    return bankFlag ? QStringLiteral("%1|b").arg(descriptionId) : QString::number(descriptionId);
}

bool CDescriptionOpener::Open(int descriptionId, int type, int bankFlag)
{
    // Recorded before the hook check, so LastView() changes even when Open returns false.
    m_lastView = ViewFor(type, bankFlag);
    if (!m_openView)
        return false;
    return m_openView(m_lastView, PathFor(descriptionId, bankFlag));
}
