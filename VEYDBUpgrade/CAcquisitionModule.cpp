#include "CAcquisitionModule.h"

bool CAcquisitionModule::Upgrade101to102()
{
    // Each index is created only when no index of that name exists.
    const QStringList statements{
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IX_KSINW_NAZWA ON KSIEGA_INW (KSINW_NAZWA)"),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IX_RUB_TEKST ON RODZ_UB (RUB_TEKST)"),
        QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS IX_SPN_TEKST ON SPOS_NAB (SPN_TEKST)"),
    };
    for (const QString& sql : statements) {
        const bool ok = m_query.Execute(sql);
        m_query.Close();
        if (!ok)
            return false;
    }
    return true;
}
