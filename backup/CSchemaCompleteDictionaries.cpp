// The completion of the schema at 2.27 for the dictionaries that hold one row per text: the free
// dictionaries of the description editor (publishers, places of publication, statements of
// responsibility) and the series. A library made before their unique keys may hold a text twice: the
// rows are merged into the oldest one first (a series with its links, record texts and flags), then the
// keys are added.

#include "CSchemaUpgrade.h"

#include "CSchemaStepRunner.h"
#include "SchemaObjects.h"
#include "db/Logger.h"

#include <QStringList>

#include <iterator>

namespace {

struct FreeDictionary {
    const char* table;
    const char* prefix;
};
const FreeDictionary kFreeDictionaries[] = {{"SLOWN_WYD", "SLWYD"}, {"SLOWN_MSCWYD", "SLMSCWYD"}, {"SLOWN_OZNODP", "SLOZNODP"}};

// The series stored twice: each later row with the oldest row of its title.
bool MergeSeries(CSchemaStepRunner& r)
{
    bool ok = false;
    const QList<QStringList> pairs =
        r.Rows(QStringLiteral("SELECT s.SER_ID, k.SER_ID FROM SERIA s JOIN LATERAL (SELECT min(o.SER_ID) AS SER_ID FROM SERIA o "
                              "WHERE o.SER_DODAT = s.SER_DODAT AND o.SER_TEKST = s.SER_TEKST) k ON k.SER_ID <> s.SER_ID "
                              "ORDER BY s.SER_ID"),
               &ok);
    if (!ok)
        return false;
    for (const QStringList& pair : pairs) {
        const QString dup = pair.value(0);
        const QString kept = pair.value(1);
        // A record text naming both loses the later series' field; one naming only the later series
        // names the kept one.
        const QString field = QStringLiteral("chr(10) || '440  a%1' || chr(13)");
        ok = r.Exec(QStringLiteral("UPDATE OPIS SET OPIS_DANE = regexp_replace(OPIS_DANE, '\\n440  a%1\\r[^\\n]*\\n', E'\\n', 'g') "
                                   "WHERE strpos(OPIS_DANE, %2) > 0 AND strpos(OPIS_DANE, %3) > 0")
                        .arg(dup, field.arg(dup), field.arg(kept))) &&
             r.Exec(QStringLiteral("UPDATE OPIS SET OPIS_DANE = replace(OPIS_DANE, %1, %2) WHERE strpos(OPIS_DANE, %1) > 0")
                        .arg(field.arg(dup), field.arg(kept))) &&
             r.Exec(QStringLiteral("DELETE FROM WYST_SER WHERE WST_SER_ID = %1 AND WST_OPIS_ID IN "
                                   "(SELECT WST_OPIS_ID FROM WYST_SER WHERE WST_SER_ID = %2)")
                        .arg(dup, kept)) &&
             r.Exec(QStringLiteral("UPDATE WYST_SER SET WST_SER_ID = %2 WHERE WST_SER_ID = %1").arg(dup, kept)) &&
             // The kept series is marked for every kind of document either was, and used when either was.
             r.Exec(QStringLiteral("UPDATE SERIA k SET SER_TYP_DOK = CASE WHEN k.SER_TYP_DOK ~ '^[01]{9}$' AND d.SER_TYP_DOK ~ '^[01]{9}$' "
                                   "THEN CAST(CAST(CAST(k.SER_TYP_DOK AS text) AS bit(9)) | CAST(CAST(d.SER_TYP_DOK AS text) AS bit(9)) AS text) "
                                   "ELSE COALESCE(k.SER_TYP_DOK, d.SER_TYP_DOK) END, "
                                   "SER_ICON = GREATEST(k.SER_ICON, d.SER_ICON) FROM SERIA d WHERE k.SER_ID = %2 AND d.SER_ID = %1")
                        .arg(dup, kept)) &&
             r.Exec(QStringLiteral("DELETE FROM SERIA WHERE SER_ID = %1").arg(dup));
        if (!ok)
            return false;
    }
    if (!pairs.isEmpty())
        r.Log(QStringLiteral("[Upgrade] Połączono serie zapisane dwukrotnie: %1.").arg(pairs.size()));
    return true;
}

} // namespace

int CompleteDictionaryKeys(int& transactionOpen, CSQLQuery& query, Logger& logger)
{
    CSchemaStepRunner r(query, logger, transactionOpen);
    QStringList indexes{QStringLiteral("IX_UNIQUE_SERIA")};
    for (const FreeDictionary& d : kFreeDictionaries)
        indexes << QStringLiteral("IX_UNIQUE_%1").arg(QLatin1String(d.prefix));
    QStringList checks;
    for (const QString& index : indexes)
        checks << QStringLiteral("CAST(to_regclass('%1') IS NULL AS integer)").arg(index.toLower());
    bool ok = false;
    const QStringList missing = r.Rows(QStringLiteral("SELECT ") + checks.join(QStringLiteral(", ")), &ok).value(0);
    if (!ok || missing.size() != indexes.size())
        return -1;
    if (!missing.contains(QStringLiteral("1")))
        return 1;
    if (!r.Begin())
        return -1;
    ok = missing.at(0) != QLatin1String("1") ||
         (r.Exec(QStringLiteral("LOCK TABLE SERIA, WYST_SER, OPIS IN SHARE ROW EXCLUSIVE MODE")) && MergeSeries(r) &&
          r.Exec(SchemaObjects::Index(indexes.at(0))));
    for (int i = 0; ok && i < int(std::size(kFreeDictionaries)); ++i) {
        if (missing.at(i + 1) != QLatin1String("1"))
            continue;
        const QString t = QLatin1String(kFreeDictionaries[i].table);
        const QString p = QLatin1String(kFreeDictionaries[i].prefix);
        // The rows of the dictionaries are looked up by their text alone: a later row of a text is dropped.
        ok = r.Exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(t)) &&
             r.Exec(QStringLiteral("DELETE FROM %1 a USING %1 b WHERE a.%2_DODAT = b.%2_DODAT AND a.%2_TEXT = b.%2_TEXT "
                                   "AND a.%2_ID > b.%2_ID")
                        .arg(t, p)) &&
             r.Exec(SchemaObjects::Index(indexes.at(i + 1)));
    }
    if (!ok || !r.Commit()) {
        r.Rollback();
        logger.WriteLine(QStringLiteral("[Upgrade] Uzupełnienie schematu bazy nie powiodło się."));
        return -1;
    }
    return 1;
}
