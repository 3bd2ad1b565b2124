#include "FreeTextSearch.h"

#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"

#include <algorithm>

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

QString BuildTermSelect(const QString& term, const QString& view, bool linkTexts)
{
    // Only the six views of the index lists are ever named in the statement.
    if (term.isEmpty() || view.size() != 3 || !KnownView(view))
        return QString();
    // Both sides lower-cased: the search ignores letter case as the dictionaries' own comparisons do,
    // and the expressions are those of the search indexes (prefix and trigram) of the schema.
    const QString body = LikeBody(term);
    if (view == QLatin1String("o_c"))
        return QStringLiteral("select opis_id from opis where lower(opis_dane) like lower('%") + body + QStringLiteral("%')");
    // A term that begins with its text is the range of the entries that begin so.
    const bool range = !body.startsWith(QLatin1Char('%')) && !body.startsWith(QLatin1Char('_'));
    // Where the database keeps the lower-cased texts of the lists beside the descriptions they lead to,
    // the range is read there alone, its texts compared byte by byte as that table holds them.
    if (range && linkTexts)
        return QStringLiteral("select szk_opis_id from wyst_szuk where szk_rodzaj = '") + view.at(2)
               + QStringLiteral("' and szk_tekst like lower('") + body + QStringLiteral("%')");
    // Otherwise through the b-tree index of the list's lower-case texts; the comparison under the
    // byte-order collation is the same LIKE (the texts are lower-cased as before, in the database's own
    // collation), which the trigram index does not answer. Without that the server may take the trigram
    // index, and for a short beginning shared by many entries it reads the lists of every trigram of the
    // term. A term that begins with a wildcard has no such range and is left to the trigram index.
    return QStringLiteral("select b.id2 from ") + view + QStringLiteral(" a join ") + view
           + QStringLiteral("r b on b.id = a.id where lower(a.txt::text)") + (range ? QStringLiteral(" collate \"C\"") : QString())
           + QStringLiteral(" like lower('") + body + QStringLiteral("%')");
}

QString BuildSelect(const CSzukSwobDoc& doc, bool* linksByIndex, bool linkTexts)
{
    if (linksByIndex)
        *linksByIndex = false;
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
    const QString typeCondition = doc.docType > 0 ? QStringLiteral("o.typ::text like '%1_'").arg(doc.docType) : QStringLiteral("o.typ >0");
    QString years;
    if (!doc.yearFrom.isEmpty())
        years += QStringLiteral(" and rok>=") + Sql::QuoteLiteral(doc.yearFrom);
    if (!doc.yearTo.isEmpty())
        years += QStringLiteral(" and rok<=") + Sql::QuoteLiteral(doc.yearTo);

    // The type condition and the terms read left to right as one condition in which "and" and
    // "and not" bind before "or": a run of terms joined by "and" / "and not" is one group, the groups
    // are joined by "or", and the type condition belongs to the first group only. Each term is the set
    // of the description ids it finds; a group is the ids of its first set that are in each of its other
    // sets and in none of its "and not" sets, so the server starts from the sets and never tests every
    // description.
    struct Group {
        QStringList with;
        QStringList without;
    };
    QList<Group> groups;
    const int ops[3] = {CSzukSwobDoc::And, op1, op2};
    for (int i = 0; i < 3; ++i) {
        const QString set = BuildTermSelect(terms[i], IndexView(indexes[i]), linkTexts);
        if (set.isEmpty())
            continue;
        if (groups.isEmpty() || ops[i] == CSzukSwobDoc::Or)
            groups.append(Group());
        // The first term of a group is always one it must have.
        if (ops[i] == CSzukSwobDoc::AndNot && !groups.last().with.isEmpty())
            groups.last().without << set;
        else
            groups.last().with << set;
    }
    if (groups.isEmpty())
        return QStringLiteral("select ID from o_opis o where (") + typeCondition + QLatin1Char(')') + years;
    if (linksByIndex)
        *linksByIndex = std::all_of(groups.cbegin(), groups.cend(),
                                    [](const Group& g) { return g.with.size() == 1 && g.without.isEmpty(); });

    // Every id a term gives is a stored description (the link tables reference OPIS), so the type
    // condition of the first group is a test of the type alone: with no type chosen, the ids of the
    // descriptions without a type above 0 (a partial index holds them, normally none) are taken away.
    const QString typeTest =
        doc.docType > 0
            ? QStringLiteral("exists (select 1 from opis t where t.opis_id = x.id and t.opis_typ::text like '%1_')").arg(doc.docType)
            : QStringLiteral("not exists (select 1 from opis t where t.opis_id = x.id and (t.opis_typ is null or t.opis_typ <= 0))");
    QStringList selects;
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const Group& group = groups.at(g);
        QStringList conditions;
        for (qsizetype k = 1; k < group.with.size(); ++k)
            conditions << QStringLiteral("x.id in (") + group.with.at(k) + QLatin1Char(')');
        for (const QString& set : group.without)
            conditions << QStringLiteral("not exists (select 1 from (") + set + QStringLiteral(") y (id) where y.id = x.id)");
        if (g == 0)
            conditions << typeTest;
        selects << QStringLiteral("select x.id from (") + group.with.first() + QStringLiteral(") x (id)")
                       + (conditions.isEmpty() ? QString() : QStringLiteral(" where ") + conditions.join(QStringLiteral(" and ")));
    }
    // A description linked to two headings of a term comes once: "distinct" for one group, "union" for more.
    const QString ids = selects.size() == 1 ? QStringLiteral("select distinct") + selects.first().mid(6)
                                            : QLatin1Char('(') + selects.join(QStringLiteral(") union (")) + QLatin1Char(')');
    if (years.isEmpty())
        return ids;
    return QStringLiteral("select ID from o_opis o where o.id in (") + ids + QLatin1Char(')') + years;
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

QStringList FreeTextResults::Settings(bool linksByIndex)
{
    // The selection's "distinct" is done by sorting, so the rows come in the order of their ids: the
    // table is written in that order and its key filled in that order.
    QStringList settings{QStringLiteral("SET LOCAL enable_hashagg = off")};
    if (linksByIndex) {
        // Single terms: the descriptions of the matching index entries are looked up through the index
        // of the links, entry by entry. The server would rather read the whole link table into a hash,
        // which takes about twice as long once the catalogue is large.
        settings << QStringLiteral("SET LOCAL enable_hashjoin = off");
    } else {
        // Terms that meet or exclude each other: the index entries a term reads are in memory after the
        // first search, so a read out of order costs little more than one in order; at the server's
        // usual cost it reads every entry of the index lists instead of the range of entries that begin so.
        settings << QStringLiteral("SET LOCAL random_page_cost = 1.1");
    }
    // Nothing else: whether the selection is shared out among several server processes is left to the
    // server, which decides it as for the selection sent alone. Each such process is started for the
    // one statement and loads the libraries of the session (the compiler of expressions among them,
    // once any statement of the session has used it) before it reads a row; below about a million
    // descriptions that costs several times the search itself.
    //
    // The result table is the session's own and goes with it, so the commit that makes and fills it
    // need not wait until the log of its catalogue rows is on the disk.
    settings << QStringLiteral("SET LOCAL synchronous_commit = off");
    return settings;
}

bool FreeTextResults::Run(const QString& select, QString* error, bool linksByIndex)
{
    m_found = -1;
    m_columnNames.clear();
    m_columnTypes.clear();
    if (!m_connection || !m_connection->IsConnected()) {
        if (error)
            *error = QStringLiteral("Brak połączenia z bazą danych");
        return false;
    }
    // One batch, one round trip: the previous results go, the new ones are written from the selection,
    // and counted, all by the session's function FillFunction. The batch's last statement also describes
    // what the window's grid reads, without reading a row of it, so the grid need not ask again. Outside
    // a transaction the server runs the batch as one transaction, whose settings end with it.
    //
    // The function is made with the first search of these results (and again when the session that
    // had it is gone, the batch failing for it once); the server keeps the plans of its statements for
    // the session, where statements sent each time were planned each time.
    const bool ownTransaction = !m_connection->InTransaction();
    const QString fill = QStringLiteral("SELECT n.found, g.* FROM (SELECT pg_temp.vey_search_fill(") + Sql::QuoteLiteral(select)
                         + QStringLiteral(", ") + QString::number(kFewResults) + QStringLiteral(", ") + QString::number(kEmptyByDeleteBytes)
                         + QStringLiteral(") AS found) n LEFT JOIN (SELECT ")
                         + GridSelectList() + QStringLiteral(" FROM o_opis LIMIT 0) g ON true");
    CSQLQuery q;
    q.SetConnection(m_connection);
    q.SetBatch(true);
    bool ok = false;
    for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        if (attempt > 0) {
            if (!m_functionMade)
                break;
            q.Close();
            m_functionMade = false;
        }
        QStringList batch;
        if (!m_functionMade)
            batch << FillFunction();
        if (ownTransaction)
            batch << Settings(linksByIndex);
        batch << fill;
        ok = q.Execute(batch.join(QStringLiteral(";\n")), 1) && q.GetColumnCount() > 1 && q.ToFirst() == Fetched::Row;
        if (ok)
            m_functionMade = true;
    }
    if (!ok) {
        if (error)
            *error = q.GetErrorText().isEmpty() ? QStringLiteral("Nie można zapisać wyników wyszukiwania") : q.GetErrorText();
        q.Close();
        // A failed batch is taken back whole, the emptying of the previous results with it: they go
        // with their table, nothing is left behind.
        (void)Drop();
        return false;
    }
    m_found = q.GetInt(0);
    for (int c = 1; c < q.GetColumnCount(); ++c) {
        m_columnNames << q.GetColumnName(c);
        m_columnTypes << q.GetColumnType(c);
    }
    q.Close();
    return true;
}

QString FreeTextResults::FillFunction()
{
    // The result table is made at the session's first search and emptied and filled again for each
    // search after it: making a table (and its key) writes catalogue rows each time, which costs several
    // times the selection of a search that finds a few descriptions.
    //
    // Emptying: a temporary table is never vacuumed by the server. Rows deleted stay in its pages until
    // the table goes, so once it has grown past the size given (the rows of a large search, or of many
    // small ones deleted) it is made anew, and so is a table that has a key (the results of the last
    // search were many): the next search's rows are written faster without one. Otherwise the rows of
    // the previous search are deleted, which costs a fraction of making a table (its catalogue rows).
    //
    // Key: many results are read by the grid through the planner's way (JoinedTable), which wants the
    // key to join them with the catalogue; a key made after the rows are in is built at once from them,
    // which costs less than keeping it row by row. A few results are looked up by their ids and need none.
    //
    // The selection is run as the text given: it is the statement the search would otherwise send
    // itself. The making, the emptying and the key stay inside the function: the driver forgets every
    // table's columns it knows when a DROP TABLE, ALTER TABLE or the like goes by in a statement sent,
    // and would ask the catalogue for the view's columns once more before the grid's first block.
    return QStringLiteral(
               "CREATE OR REPLACE FUNCTION pg_temp.vey_search_fill(p_select text, p_few integer, p_bytes bigint) RETURNS integer "
               "LANGUAGE plpgsql AS $vey$\nDECLARE found integer;\nBEGIN\n"
               "  IF to_regclass('%1') IS NOT NULL AND (pg_total_relation_size(to_regclass('%1')) > p_bytes "
               "OR EXISTS (SELECT 1 FROM pg_index WHERE indrelid = to_regclass('%1'))) THEN\n"
               "    DROP TABLE %1;\n  END IF;\n"
               "  IF to_regclass('%1') IS NULL THEN\n    CREATE TEMPORARY TABLE %2 (opis_id integer);\n"
               "  ELSE\n    DELETE FROM %1;\n  END IF;\n"
               "  EXECUTE 'INSERT INTO %1 (opis_id) ' || p_select;\n"
               "  GET DIAGNOSTICS found = ROW_COUNT;\n"
               "  IF found > p_few THEN\n    ALTER TABLE %1 ADD PRIMARY KEY (opis_id);\n  END IF;\n"
               "  RETURN found;\nEND\n$vey$")
        .arg(QualifiedName(), TableName());
}

bool FreeTextResults::Run(const CSzukSwobDoc& doc, QString* error)
{
    if (m_linkTexts < 0 && m_connection && m_connection->IsConnected()) {
        int kept = 0;
        if (Sql::ScalarInt(m_connection, QStringLiteral("SELECT CAST(to_regclass('public.wyst_szuk') IS NOT NULL AS integer)"), kept))
            m_linkTexts = kept;
    }
    bool linksByIndex = false;
    const QString select = FreeTextSearch::BuildSelect(doc, &linksByIndex, m_linkTexts > 0);
    return Run(select, error, linksByIndex);
}

QString FreeTextResults::GridSelectList()
{
    return QStringLiteral("TYP, AUTOR, TYTUL, OZN, MWYD, WYDAW, rok, ID, (typ/10)-1 as typ2");
}

QString FreeTextResults::JoinedTable()
{
    return QualifiedName() + QStringLiteral(" inner join o_opis on o_opis.id = opis_temp.opis_id");
}

QString FreeTextResults::GridTable() const
{
    if (m_found < 0 || m_found > kFewResults)
        return JoinedTable();
    // A few results: each is looked up by its id, whatever the order of the window. Left to the
    // planner, the first screen of results sorted by author may be read by walking the whole catalogue
    // in that order, which is far when the results (an author search) sit together at its end.
    //
    // The table holds the rows counted, no more: the limit changes no result, it tells the planner their
    // number. The server knows the size of the table's files alone, which after rows deleted from it
    // (FillFunction) are those of the largest search since it was last made; planned for that
    // many lookups, a screen of a few results would be compiled to machine code first (the server's JIT,
    // for statements of a high cost), which takes several times their reading.
    return QStringLiteral("(select opis_id from %1 limit %2) opis_temp").arg(QualifiedName(), QString::number(m_found))
           + QStringLiteral(" cross join lateral (select * from o_opis d where d.id = opis_temp.opis_id offset 0) o_opis");
}

bool FreeTextResults::Drop()
{
    m_found = -1;
    m_columnNames.clear();
    m_columnTypes.clear();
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

QString FreeTextResults::CountStatement()
{
    return QStringLiteral("SELECT count(*) FROM ") + QualifiedName();
}

int FreeTextResults::Count() const
{
    int n = -1;
    if (!m_connection || !Sql::ScalarInt(m_connection, CountStatement(), n))
        return -1;
    return n;
}
