#include "SchemaObjects.h"

namespace SchemaObjects {

namespace {

struct TriggerText {
    const char* name;
    const char* table;
    const char* sql;
};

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
};

const TriggerText* FindTrigger(const QString& name)
{
    for (const TriggerText& t : kTriggers)
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

} // namespace

QString ViewWithoutYearlyVolumes(const QString& name)
{
    QString sql = View(name);
    sql.replace(QLatin1String("CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 71 ELSE o.OPIS_TYP END"), QLatin1String("o.OPIS_TYP"));
    sql.replace(QLatin1String("CASE WHEN z.ZCZ_ISROCZNIK = 1 THEN 8 ELSE o.OPIS_TYP / 10 - 1 END"),
                QLatin1String("o.OPIS_TYP / 10 - 1"));
    sql.replace(QLatin1String(" AND z.ZAS_RCZ_ID IS NULL"), QString());
    sql.replace(QLatin1String(" AND ZAS_RCZ_ID IS NULL"), QString());
    return sql;
}

QString KarwypBeforeRemarks()
{
    QString sql = ViewWithoutYearlyVolumes(QStringLiteral("KARWYP"));
    sql.replace(QLatin1String(" AS ZAL,\n       z.ZAS_UWAGI\n"), QLatin1String(" AS ZAL\n"));
    return sql;
}

QString ZasobKsinwBeforeOwnTitles()
{
    QString sql = View(QStringLiteral("ZASOB_KSINW"));
    sql.replace(QLatin1String("COALESCE(z.ZAS_AUTOR, o.OPIS_AUTOR)"), QLatin1String("o.OPIS_AUTOR"));
    sql.replace(QLatin1String("COALESCE(z.ZAS_TYTUL, o.OPIS_TYTUL)"), QLatin1String("o.OPIS_TYTUL"));
    return sql;
}

QString SlowaKlVw(const QString& readerFunction)
{
    QString sql = View(QStringLiteral("SLOWA_KL_VW"));
    sql.replace(QLatin1String("get_from_usmarc("), readerFunction + QLatin1Char('('));
    return sql;
}

QString GetFromUsmarcAs(const QString& name)
{
    QString sql = Function(QStringLiteral("get_from_usmarc"));
    sql.replace(QLatin1String("CREATE FUNCTION get_from_usmarc("), QStringLiteral("CREATE FUNCTION %1(").arg(name));
    return sql;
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

} // namespace SchemaObjects
