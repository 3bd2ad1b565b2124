#include "StocktakingState.h"

#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

namespace {

// The error box and the same text in the log, with the database's own words after it.
void Report(const QString& text, const QString& error)
{
    VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    log.WriteLine(error.isEmpty() ? text : text + QLatin1Char(' ') + error);
}

} // namespace

namespace StocktakingState {

int GetParamInt(CSQLConnection& connection)
{
    CSQLQuery q;
    q.SetConnection(&connection);
    int value = 0;
    if (!q.ExecScalarInt(value, QStringLiteral("select par_int from param where param.par_id = %1").arg(14))) {
        Report(QStringLiteral("Błąd dostępu do bazy (SK_001_param)!"), q.GetErrorText());
        return -1;
    }
    return value > 0 ? 1 : 0;
}

int GetHoldingCheckCount(CSQLConnection& connection)
{
    CSQLQuery q;
    q.SetConnection(&connection);
    int count = 0;
    if (!q.ExecScalarInt(count, QStringLiteral("select count(*) from HOLDINGCHECK")) || count < 0) {
        Report(QStringLiteral("Błąd dostępu do bazy (SK_001_cnt)!"), q.GetErrorText());
        return -1;
    }
    return count;
}

int IsLegacySkontrumOpen(CSQLConnection& connection)
{
    CSQLQuery q;
    q.SetConnection(&connection);
    int count = 0;
    if (!q.ExecScalarInt(count, QStringLiteral("SELECT count(*) FROM SKONTRUM_INFO WHERE SKI_STATUS > 0"))) {
        // Not "none open": an upgrade is refused on a count it does not know.
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("LegacySkontrumOpen: fail to read count. ") + q.GetErrorText());
        return -1;
    }
    return count;
}

} // namespace StocktakingState
