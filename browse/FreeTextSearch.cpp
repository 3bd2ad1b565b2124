#include "FreeTextSearch.h"

#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"

namespace FreeTextSearch {

namespace {

struct IndexItem {
    const char* text;
    const char* view;
};
const IndexItem kIndexes[kIndexCount] = {{"*Całość opisu", "o_c"}, {"Autorzy", "o_a"}, {"Tytuły", "o_t"},
                                         {"Serie wydawnicze", "o_s"}, {"Hasła", "o_p"}, {"UKD", "o_u"}};

struct TypeItem {
    const char* text;
    int major;
};
const TypeItem kTypes[kTypeCount] = {{"*Wszystkie", 0},          {"Książka", 1},         {"Dokument dźwiękowy", 2},
                                     {"Dokument filmowy", 3},    {"Dokument elektroniczny", 4},
                                     {"Druk muzyczny", 5},       {"Dokument kartograficzny", 8},
                                     {"Kartoteka", 6},           {"Czasopismo", 7}};

bool KnownView(const QString& view)
{
    for (const IndexItem& item : kIndexes)
        if (view == QLatin1String(item.view))
            return true;
    return false;
}

} // namespace

QString IndexText(int item)
{
    return item >= 0 && item < kIndexCount ? QString::fromUtf8(kIndexes[item].text) : QString();
}

QString IndexView(int item)
{
    return QString::fromLatin1(kIndexes[item >= 0 && item < kIndexCount ? item : 1].view);
}

QString TypeText(int item)
{
    return item >= 0 && item < kTypeCount ? QString::fromUtf8(kTypes[item].text) : QString();
}

int MajorTypeOfItem(int item)
{
    return item >= 0 && item < kTypeCount ? kTypes[item].major : 0;
}

int ItemOfMajorType(int majorType)
{
    for (int i = 0; i < kTypeCount; ++i)
        if (kTypes[i].major == majorType)
            return i;
    return 0;
}

QString OperatorWord(int op)
{
    switch (op) {
    case CSzukSwobDoc::Or: return QStringLiteral(" or");
    case CSzukSwobDoc::AndNot: return QStringLiteral(" and not");
    default: return QStringLiteral(" and");
    }
}

QString LikeBody(const QString& term)
{
    QString body = QuoteSQL(term, false);
    body.replace(QLatin1Char('*'), QLatin1Char('%'));
    body.replace(QLatin1Char('?'), QLatin1Char('_'));
    return body;
}

QString BuildTermClause(const QString& op, const QString& term, const QString& view)
{
    // Only the six views of the index lists are ever named in the statement.
    if (term.isEmpty() || view.size() != 3 || !KnownView(view))
        return QString();
    const QString body = LikeBody(term);
    if (view == QLatin1String("o_c"))
        return op + QStringLiteral(" exists (select a.opis_id from opis a where a.opis_id=o.id and a.opis_dane like '%")
               + body + QStringLiteral("%')");
    return op + QStringLiteral(" exists (select a.id from ") + view + QStringLiteral(" a,") + view
           + QStringLiteral("r b where b.id2=o.id and b.id=a.id and a.txt like '") + body + QStringLiteral("%')");
}

QString BuildSelect(const CSzukSwobDoc& doc)
{
    QString terms[3];
    int indexes[3];
    for (int i = 0; i < 3; ++i) {
        terms[i] = doc.terms[i].trimmed();
        indexes[i] = doc.indexes[i] >= 0 && doc.indexes[i] < kIndexCount ? doc.indexes[i] : 1;
    }
    int op1 = doc.operators[0], op2 = doc.operators[1];
    // An empty first term: the other terms move up one place with their indexes.
    if (terms[0].isEmpty() && (!terms[1].isEmpty() || !terms[2].isEmpty())) {
        terms[0] = terms[1];
        indexes[0] = indexes[1];
        terms[1] = terms[2];
        indexes[1] = indexes[2];
        terms[2].clear();
        op1 = op2;
    }
    QString sql = QStringLiteral("select ID from o_opis o where (");
    if (doc.docType > 0)
        sql += QStringLiteral("o.typ::text like '%1_'").arg(doc.docType);
    else
        sql += QStringLiteral("o.typ >0");
    sql += BuildTermClause(QStringLiteral(" and"), terms[0], IndexView(indexes[0]));
    sql += BuildTermClause(OperatorWord(op1), terms[1], IndexView(indexes[1]));
    sql += BuildTermClause(OperatorWord(op2), terms[2], IndexView(indexes[2]));
    sql += QLatin1Char(')');
    if (!doc.yearFrom.isEmpty())
        sql += QStringLiteral(" and rok>=") + Sql::QuoteLiteral(doc.yearFrom);
    if (!doc.yearTo.isEmpty())
        sql += QStringLiteral(" and rok<=") + Sql::QuoteLiteral(doc.yearTo);
    return sql;
}

} // namespace FreeTextSearch

QString FreeTextResults::TableName()
{
    return QStringLiteral("opis_temp");
}

QString FreeTextResults::QualifiedName()
{
    return QStringLiteral("pg_temp.opis_temp");
}

bool FreeTextResults::Run(const QString& select, QString* error)
{
    if (!m_connection || !m_connection->IsConnected()) {
        if (error)
            *error = QStringLiteral("Brak połączenia z bazą danych");
        return false;
    }
    if (!Drop()) {
        if (error)
            *error = QStringLiteral("Nie można usunąć wyników poprzedniego wyszukiwania");
        return false;
    }
    if (!Sql::Exec(m_connection, QStringLiteral("CREATE TEMPORARY TABLE ") + TableName() + QStringLiteral(" (opis_id int PRIMARY KEY)"), error))
        return false;
    if (!Sql::Exec(m_connection, QStringLiteral("INSERT INTO ") + QualifiedName() + QStringLiteral(" (opis_id) ") + select, error)) {
        (void)Drop();
        return false;
    }
    return true;
}

bool FreeTextResults::Drop()
{
    if (!m_connection || !m_connection->IsConnected())
        return true;
    // Only the temporary table: the name qualified with pg_temp never reaches a table of the database.
    return Sql::Exec(m_connection, QStringLiteral("DROP TABLE IF EXISTS ") + QualifiedName());
}

bool FreeTextResults::Exists() const
{
    if (!m_connection || !m_connection->IsConnected())
        return false;
    int n = 0;
    return Sql::ScalarInt(m_connection,
                          QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'opis_temp' "
                                         "AND relnamespace = pg_my_temp_schema()"),
                          n)
           && n > 0;
}

int FreeTextResults::Count() const
{
    int n = -1;
    if (!m_connection || !Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM ") + QualifiedName(), n))
        return -1;
    return n;
}
