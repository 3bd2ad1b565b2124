#include "DescriptionLinks.h"

#include "MaintenanceSql.h"
#include "backup/UpgradeWorkLeft.h"
#include "catalog/CatalogTransaction.h"
#include "catalog/OpisIndexWriter.h"
#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/SqlPrepared.h"
#include "db/SqlStatement.h"
#include "db/StatementRollback.h"
#include "db/TransactionMark.h"
#include "db/WorkstationLock.h"

#include <algorithm>

using namespace MaintenanceSql;

namespace {

struct LinkTable {
    const char* links;  // the link table
    const char* column; // its dictionary column
};
const LinkTable kLinks[] = {{"WYST_TYT", "WST_KTYT_ID"}, {"WYST_UKD", "WST_KUKD_ID"}, {"WYST_SER", "WST_SER_ID"},
                            {"WYST_HOS", "WST_HOS_ID"},  {"WYST_SKL", "WST_SKL_ID"}};

bool RunAll(CSQLConnection* connection, const QStringList& statements, QString* error)
{
    for (const QString& sql : statements)
        if (!Exec(connection, sql, error))
            return false;
    return true;
}

// The flags text with the flag of the major type set, as the index writer sets it when it links
// (OpisIndexWriter::WithKindFlag: the same place of the kind's digit).
QString FlagSet(const QString& column, int major)
{
    return QStringLiteral("overlay(COALESCE(NULLIF(CAST(%1 AS text), ''), '100000000') placing '1' from %2 for 1)")
        .arg(column, QString::number(OpisIndexWriter::KindFlagPosition(major)));
}

} // namespace

namespace DescriptionLinks {

bool OpenRunConnection(CSQLConnection* given, CSQLConnection& own, QString* error)
{
    // The role the given session acts as (the library's owner, for a login that is a member of it).
    QString role;
    bool same = false;
    if (!Sql::Scalar(given, QStringLiteral("SELECT current_user::text WHERE current_user <> session_user"), role, &same, error))
        return false;
    own.SetDSN(given->m_dsn);
    own.SetLogin(given->m_user, given->m_password);
    own.SetDatabase(given->m_database);
    own.SetCatalogSearchPath(given->CatalogSearchPath());
    StatementRollback::SetOff(&own);
    if (!own.Open()) {
        if (error)
            *error = own.m_lastConnectMessage.isEmpty() ? QStringLiteral("Brak połączenia z bazą danych") : own.m_lastConnectMessage;
        return false;
    }
    if (!same && !Sql::Exec(&own, QStringLiteral("SET ROLE %1").arg(QuoteIdentifier(role)), error)) {
        own.Close();
        return false;
    }
    return true;
}

int RunAlone(CSQLConnection* given, const QString& job, int failed, QString& error, const std::function<int(CSQLConnection* run)>& work)
{
    const WorkstationLock::Alone alone(given, job);
    if (!alone.Taken()) {
        error = alone.Error();
        return failed;
    }
    CSQLConnection run;
    if (!OpenRunConnection(given, run, &error))
        return failed;
    // What is sent for each description is prepared once for the whole run.
    const Sql::KeepPrepared prepared(&run);
    return work(&run);
}

Part RunPart(CSQLConnection* connection, const std::function<int(QString& failure)>& work, QString& failure)
{
    CatalogTransaction unit(connection);
    if (!unit.Begin()) {
        failure = QStringLiteral("SAVEPOINT: ") + unit.Error();
        return Stop;
    }
    // The saves inside take no savepoints of their own: this one takes the part back whole.
    int result = 0;
    {
        const CatalogTransaction::WholePart part(connection);
        result = work(failure);
        if (result > 0 && part.Failed())
            result = -1;
    }
    if (result > 0) {
        if (unit.Commit())
            return Kept;
        // Taken back by the failed release, unless the transaction itself is lost.
        failure = unit.Error();
        return TransactionMark::Intact(connection) ? TakenBack : Stop;
    }
    if (!unit.Rollback()) {
        failure = unit.Error();
        return Stop;
    }
    return result == 0 ? Gone : TakenBack;
}

bool PutOffLinkTexts(CSQLConnection* connection, QString* error)
{
    // Transaction-local: a run taken back, or any later transaction of the connection, keeps the texts
    // by the triggers again.
    return Exec(connection, QStringLiteral("SELECT set_config('vey.szuk_odlozone', 'on', true)"), error);
}

bool RewriteLinkTexts(CSQLConnection* connection, QString* error)
{
    return Exec(connection,
                QStringLiteral("DO $$BEGIN IF to_regclass('wyst_szuk') IS NOT NULL THEN PERFORM vey_szuk_odnow(); END IF; END$$"),
                error);
}

bool ResetFlags(CSQLConnection* connection, QString* error)
{
    return RunAll(connection,
                  {QStringLiteral("UPDATE KAT_TYTUL SET KTYT_TYP_DOK = '100000000'"),
                   QStringLiteral("UPDATE KAT_UKD SET KUKD_TYP_DOK = '100000000'"),
                   QStringLiteral("UPDATE HASLA_OS SET HOS_TYP_DOK = '100000000', HOS_KATAL = 'F'"),
                   QStringLiteral("UPDATE SLOWA_KL SET SKL_TYP_DOK = '100000000', SKL_KATAL = 'F'")},
                  error);
}

bool Empty(CSQLConnection* connection, int descriptionId, QString* error)
{
    // One statement for the five link tables.
    static const QString sql = [] {
        QStringList deletes;
        for (const LinkTable& t : kLinks)
            deletes << QStringLiteral("d%1 AS (DELETE FROM %2 WHERE WST_OPIS_ID = ?)").arg(QString::number(deletes.size()), QLatin1String(t.links));
        return QStringLiteral("WITH ") + deletes.join(QStringLiteral(", ")) + QStringLiteral(" SELECT 1");
    }();
    return Sql::Exec(connection, sql, {descriptionId, descriptionId, descriptionId, descriptionId, descriptionId}, error);
}

bool Finish(CSQLConnection* connection, const QList<int>& kept, QString* error)
{
    QStringList statements;
    // A link the old index held twice is kept once, as the link indexes want it.
    for (const int id : kept)
        for (const LinkTable& t : kLinks)
            statements << QStringLiteral("DELETE FROM %1 a USING %1 b WHERE a.WST_OPIS_ID = %3 AND b.WST_OPIS_ID = %3 AND "
                                         "a.%2 = b.%2 AND a.ctid > b.ctid")
                              .arg(QLatin1String(t.links), QLatin1String(t.column), QString::number(id));
    // The flags of every linked row at once, as the index writer sets them link by link: a heading's
    // group (every form of a subject heading) is in the catalogue and takes the types of the descriptions
    // linked to any of it, the linked heading gets its use bit, a title or classification number the
    // types of its descriptions.
    const QString personalGroups = QStringLiteral("SELECT COALESCE(h.HOS_NUM_GR, h.HOS_ID) FROM HASLA_OS h JOIN WYST_HOS w ON "
                                                  "w.WST_HOS_ID = h.HOS_ID JOIN OPIS o ON o.OPIS_ID = w.WST_OPIS_ID");
    const QString subjectGroups = QStringLiteral("SELECT w.WST_SKL_ID FROM WYST_SKL w JOIN OPIS o ON o.OPIS_ID = w.WST_OPIS_ID");
    statements << QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = 'T' WHERE COALESCE(HOS_NUM_GR, HOS_ID) IN (%1)").arg(personalGroups)
               << QStringLiteral("UPDATE SLOWA_KL SET SKL_KATAL = 'T' WHERE COALESCE(SKL_WLASC, SKL_ID) IN (%1)").arg(subjectGroups)
               << QStringLiteral("UPDATE HASLA_OS SET HOS_ICON = COALESCE(HOS_ICON, 0) | 1 WHERE COALESCE(HOS_ICON, 0) & 1 = 0 AND "
                                 "HOS_ID IN (SELECT WST_HOS_ID FROM WYST_HOS)")
               << QStringLiteral("UPDATE SLOWA_KL SET SKL_ICON = COALESCE(SKL_ICON, 0) | 1 WHERE COALESCE(SKL_ICON, 0) & 1 = 0 AND "
                                 "SKL_ID IN (SELECT WST_SKL_ID FROM WYST_SKL)");
    for (int major = 1; major <= 8; ++major) {
        const QString ofType = QStringLiteral(" WHERE o.OPIS_TYP / 10 = %1)").arg(major);
        statements << QStringLiteral("UPDATE KAT_TYTUL SET KTYT_TYP_DOK = %1 WHERE KTYT_ID IN (SELECT w.WST_KTYT_ID FROM WYST_TYT w "
                                     "JOIN OPIS o ON o.OPIS_ID = w.WST_OPIS_ID")
                              .arg(FlagSet(QStringLiteral("KTYT_TYP_DOK"), major)) +
                          ofType
                   << QStringLiteral("UPDATE KAT_UKD SET KUKD_TYP_DOK = %1 WHERE KUKD_ID IN (SELECT w.WST_KUKD_ID FROM WYST_UKD w "
                                     "JOIN OPIS o ON o.OPIS_ID = w.WST_OPIS_ID")
                              .arg(FlagSet(QStringLiteral("KUKD_TYP_DOK"), major)) +
                          ofType
                   << QStringLiteral("UPDATE HASLA_OS SET HOS_TYP_DOK = %1 WHERE COALESCE(HOS_NUM_GR, HOS_ID) IN (%2")
                              .arg(FlagSet(QStringLiteral("HOS_TYP_DOK"), major), personalGroups) +
                          ofType
                   << QStringLiteral("UPDATE SLOWA_KL SET SKL_TYP_DOK = %1 WHERE COALESCE(SKL_WLASC, SKL_ID) IN (%2")
                              .arg(FlagSet(QStringLiteral("SKL_TYP_DOK"), major), subjectGroups) +
                          ofType;
    }
    // Title and classification rows that no description links any longer go, as the index writer drops
    // them; a title row that a description names as its variant title stays.
    bool read = false;
    const int variantColumn = Int(connection,
                                  QStringLiteral("SELECT count(*) FROM information_schema.columns WHERE table_schema = current_schema() "
                                                 "AND table_name = 'opis' AND column_name = 'opis_tytul_odmienny_id'"),
                                  0, &read);
    if (!read) {
        if (error)
            *error = QStringLiteral("OPIS_TYTUL_ODMIENNY_ID");
        return false;
    }
    statements << QStringLiteral("DELETE FROM KAT_TYTUL k WHERE NOT EXISTS (SELECT 1 FROM WYST_TYT w WHERE w.WST_KTYT_ID = k.KTYT_ID)") +
                      (variantColumn > 0 ? QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM OPIS o WHERE o.OPIS_TYTUL_ODMIENNY_ID = k.KTYT_ID)")
                                         : QString())
               << QStringLiteral("DELETE FROM KAT_UKD k WHERE NOT EXISTS (SELECT 1 FROM WYST_UKD w WHERE w.WST_KUKD_ID = k.KUKD_ID)");
    // The descriptions that kept their old links are kept in the library with them, until a later run saves
    // them: the next update, the start-up and the rebuild find them there.
    return RunAll(connection, statements, error) && UpgradeWorkLeft::RecordDescriptions(connection, kept, error);
}

} // namespace DescriptionLinks
