/*
 * Builds the SQL of earlier schema forms by replacing fragments in the final texts that View() and
 * Function() return, and hands out trigger statements from a fixed table. Each derived form first
 * checks that the fragments it expects are present, and an empty string reports that they are not
 * or that the name is unknown. Triggers(), Trigger() and TriggerTable() share kTriggers, so a name
 * listed by the first is accepted by the other two. Nothing here runs SQL.
 */
#include "SchemaObjects.h"

#include <initializer_list>
#include <utility>

namespace SchemaObjects {

namespace {

struct TriggerText {
    const char* name;
    const char* table;
    const char* sql;
};

// PostgreSQL looks up the table and the function when a trigger is created, so both must exist
// before one of these statements runs.
const TriggerText kTriggers[] = {
    {"trig_hasla", "HASLA_OS", "CREATE TRIGGER trig_hasla BEFORE INSERT ON HASLA_OS FOR EACH ROW EXECUTE FUNCTION trig_hasla()"},
    {"TRIG_WLASC", "SLOWA_KL", "CREATE TRIGGER TRIG_WLASC BEFORE INSERT ON SLOWA_KL FOR EACH ROW EXECUTE FUNCTION trig_wlasc()"},
    {"nadaj_numer_ksinw", "KSIEGA_INW",
     "CREATE TRIGGER nadaj_numer_ksinw BEFORE INSERT ON KSIEGA_INW FOR EACH ROW EXECUTE FUNCTION nadaj_numer_ksinw()"},
    {"nadaj_numer_rks", "RODZ_KS", "CREATE TRIGGER nadaj_numer_rks BEFORE INSERT ON RODZ_KS FOR EACH ROW EXECUTE FUNCTION nadaj_numer_rks()"},
    {"nadaj_numer_rub", "RODZ_UB", "CREATE TRIGGER nadaj_numer_rub BEFORE INSERT ON RODZ_UB FOR EACH ROW EXECUTE FUNCTION nadaj_numer_rub()"},
    {"nadaj_numer_spn", "SPOS_NAB",
     "CREATE TRIGGER nadaj_numer_spn BEFORE INSERT ON SPOS_NAB FOR EACH ROW EXECUTE FUNCTION nadaj_numer_spn()"},
    {"nadaj_numer_svr", "SERVER", "CREATE TRIGGER nadaj_numer_svr BEFORE INSERT ON SERVER FOR EACH ROW EXECUTE FUNCTION nadaj_numer_svr()"},
    {"nadaj_numer_usr", "USERS", "CREATE TRIGGER nadaj_numer_usr BEFORE INSERT ON USERS FOR EACH ROW EXECUTE FUNCTION nadaj_numer_usr()"},
    {"trig_rejestr", "uCZYTL", "CREATE TRIGGER trig_rejestr AFTER UPDATE ON uCZYTL FOR EACH ROW EXECUTE FUNCTION trig_rejestr()"},
    {"trig_wypoz", "uWYPOZ",
     "CREATE TRIGGER trig_wypoz BEFORE INSERT OR UPDATE OF WOL_ID, CZ_ID ON uWYPOZ FOR EACH ROW EXECUTE FUNCTION trig_wypoz()"},
};

// Case is ignored, as SQL does for unquoted names: trig_wlasc finds the row spelled TRIG_WLASC.
// The pointer refers to the static table and is not to be freed.
const TriggerText* FindTrigger(const QString& name)
{
    for (const TriggerText& t : kTriggers)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace

// The earlier forms are made from the final forms of the script by replacing the parts that later steps
// added. A part no longer found means the script changed under the step: the form is then empty, so that
// the step fails instead of silently installing the final form.
namespace {

// Applies the parts in order to its own copy, replacing every occurrence. With everyPart false
// some parts may be missing, but at least one must match.
QString Replaced(QString sql, std::initializer_list<std::pair<const char*, const char*>> parts, bool everyPart)
{
    if (sql.isEmpty())
        return QString();
    bool any = false;
    for (const auto& [from, to] : parts) {
        const QLatin1String f(from);
        if (sql.contains(f)) {
            sql.replace(f, QLatin1String(to));
            any = true;
        } else if (everyPart) {
            return QString();
        }
    }
    return any ? sql : QString();
}

} // namespace

QString ViewWithoutYearlyVolumes(const QString& name)
{
    // The views hold different fragments, hence everyPart is false: zasob_czas has only the
    // condition without "z.", KARWYP only the CASE giving 71.
    return Replaced(View(name),
                    {{"CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 71 ELSE o.OPIS_TYP END", "o.OPIS_TYP"},
                     {"CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 8 ELSE o.OPIS_TYP / 10 - 1 END", "o.OPIS_TYP / 10 - 1"},
                     {" AND z.ZAS_RCZ_ID IS NULL", ""},
                     {" AND ZAS_RCZ_ID IS NULL", ""}},
                    false);
}

QString KarwypBeforeRemarks()
{
    // The fragment spans the line break and the seven-space indent, so the comma after ZAL goes
    // together with the column.
    return Replaced(ViewWithoutYearlyVolumes(QStringLiteral("KARWYP")), {{" AS ZAL,\n       z.ZAS_UWAGI\n", " AS ZAL\n"}}, true);
}

QString ZasobKsinwBeforeOwnTitles()
{
    // The CAST around each COALESCE stays, so both columns remain citext.
    return Replaced(View(QStringLiteral("ZASOB_KSINW")),
                    {{"COALESCE(z.ZAS_AUTOR, o.OPIS_AUTOR)", "o.OPIS_AUTOR"}, {"COALESCE(z.ZAS_TYTUL, o.OPIS_TYTUL)", "o.OPIS_TYTUL"}},
                    true);
}

QString SlowaKlVw(const QString& readerFunction)
{
    const QString sql = View(QStringLiteral("SLOWA_KL_VW"));
    if (!sql.contains(QLatin1String("get_from_usmarc(")))
        return QString();
    return QString(sql).replace(QLatin1String("get_from_usmarc("), readerFunction + QLatin1Char('('));
}

QString GetFromUsmarcAs(const QString& name)
{
    const QString sql = Function(QStringLiteral("get_from_usmarc"));
    if (!sql.startsWith(QLatin1String("CREATE FUNCTION get_from_usmarc(")))
        return QString();
    // Only the head matches this longer text, so the body is left as it is.
    return QString(sql).replace(QLatin1String("CREATE FUNCTION get_from_usmarc("), QStringLiteral("CREATE FUNCTION %1(").arg(name));
}

QString Trigger(const QString& name)
{
    const TriggerText* t = FindTrigger(name);
    return t ? QString::fromUtf8(t->sql) : QString();
}

QString TriggerTable(const QString& name)
{
    const TriggerText* t = FindTrigger(name);
    return t ? QString::fromUtf8(t->table) : QString();
}

QStringList Triggers()
{
    QStringList names;
    for (const TriggerText& t : kTriggers)
        names << QString::fromUtf8(t.name);
    return names;
}

} // namespace SchemaObjects
