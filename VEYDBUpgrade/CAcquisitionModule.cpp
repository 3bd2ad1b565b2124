#include "CAcquisitionModule.h"

bool CAcquisitionModule::Upgrade101to102()
{
    // Each index is created only when no index of that name exists; names stored twice (in any letter
    // case) are logged and keep their index from being built.
    return CreateUniqueIndex(QStringLiteral("IX_KSINW_NAZWA"), QStringLiteral("KSIEGA_INW"), QStringLiteral("KSINW_ID"),
                             {QStringLiteral("KSINW_NAZWA")}) &&
           CreateUniqueIndex(QStringLiteral("IX_RUB_TEKST"), QStringLiteral("RODZ_UB"), QStringLiteral("RUB_ID"),
                             {QStringLiteral("RUB_TEKST")}) &&
           CreateUniqueIndex(QStringLiteral("IX_SPN_TEKST"), QStringLiteral("SPOS_NAB"), QStringLiteral("SPN_ID"),
                             {QStringLiteral("SPN_TEKST")});
}
