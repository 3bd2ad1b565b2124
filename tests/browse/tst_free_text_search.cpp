// Free-text search: the selection built from the conditions (as text), the search run over a small
// catalogue, two connections searching at the same moment, the statement procedures reading a session's
// own results, and a failing search reported as a failure.
#include "BrowseTestCase.h"
#include "FreeSearchCatalogue.h"
#include "FreeSearchFixture.h"

#include "browse/CSelectedStatement.h"
#include "browse/FreeTextSearch.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"

#include <QSet>
#include <QThread>

#include <atomic>
#include <thread>

using namespace FreeTextSearch;

Q_DECLARE_METATYPE(CSzukSwobDoc)

namespace {

CSzukSwobDoc Doc(const QString& t1, int i1, const QString& t2 = QString(), int i2 = 2, const QString& t3 = QString(),
                 int i3 = 0, int op1 = 0, int op2 = 0, int type = 0, const QString& from = QString(),
                 const QString& to = QString())
{
    CSzukSwobDoc d;
    d.terms[0] = t1;
    d.terms[1] = t2;
    d.terms[2] = t3;
    d.indexes[0] = i1;
    d.indexes[1] = i2;
    d.indexes[2] = i3;
    d.operators[0] = op1;
    d.operators[1] = op2;
    d.docType = type;
    d.yearFrom = from;
    d.yearTo = to;
    return d;
}

QSet<int> Found(CSQLConnection* c)
{
    QList<int> ids;
    if (!Sql::Ints(c, QStringLiteral("SELECT opis_id FROM pg_temp.opis_temp"), ids))
        return {-1};
    return QSet<int>(ids.begin(), ids.end());
}

// The plan the server picks for a statement, without its costs, one line a step.
bool Plan(CSQLConnection* c, const QString& sql, QString& plan)
{
    QList<QStringList> rows;
    if (!Sql::Rows(c, QStringLiteral("EXPLAIN (COSTS OFF) ") + sql, rows))
        return false;
    QStringList lines;
    for (const QStringList& row : rows)
        lines << row.value(0);
    plan = lines.join(QLatin1Char('\n'));
    return true;
}

// What a plan shares out among server processes: its Gather nodes and the workers each plans, in order.
QString Workers(const QString& plan)
{
    QStringList out;
    for (const QString& line : plan.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("Workers Planned")))
            out << t;
        else if (const qsizetype at = t.indexOf(QLatin1String("Gather")); at >= 0)
            out << t.mid(at);
    }
    return out.isEmpty() ? QStringLiteral("(one process)") : out.join(QLatin1String(" / "));
}

// The size of the generated catalogue of the benchmark's searches in the test: each of them finds
// something in it.
constexpr int kGeneratedDescriptions = 20000;

} // namespace

class TestFreeTextSearch : public BrowseTestCase {
    Q_OBJECT

    bool NeedsBank() const override { return false; }
    void Prepare() override
    {
        if (QTest::currentTestFunction() == QLatin1String("benchmarkSearchesAsTheirBareSelection"))
            QVERIFY(FreeSearchCatalogue::Fill(*m_db, 0, kGeneratedDescriptions) && m_db->exec(QStringLiteral("VACUUM ANALYZE")));
        else
            QVERIFY(FreeSearchFixture::Load(*m_db));
    }

private slots:
    void termSelect_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QString>("select");
        QTest::newRow("author with star") << "Kow*ski" << "o_a"
            << "select b.id2 from o_a a join o_ar b on b.id = a.id where lower(a.txt::text) collate \"C\" like lower('Kow%ski%')";
        QTest::newRow("question mark") << "Kowal?ki" << "o_t"
            << "select b.id2 from o_t a join o_tr b on b.id = a.id where lower(a.txt::text) collate \"C\" like lower('Kowal_ki%')";
        QTest::newRow("own wildcards and apostrophe") << "50%_O'B\\" << "o_s"
            << "select b.id2 from o_s a join o_sr b on b.id = a.id where lower(a.txt::text) collate \"C\" like lower('50\\%\\_O''B\\\\%')";
        QTest::newRow("leading wildcards") << "*ski" << "o_a"
            << "select b.id2 from o_a a join o_ar b on b.id = a.id where lower(a.txt::text) like lower('%ski%')";
        QTest::newRow("one leading character") << "?owalski" << "o_u"
            << "select b.id2 from o_u a join o_ur b on b.id = a.id where lower(a.txt::text) like lower('_owalski%')";
        QTest::newRow("whole record") << "prawda" << "o_c"
            << "select opis_id from opis where lower(opis_dane) like lower('%prawda%')";
        QTest::newRow("empty term") << "" << "o_a" << "";
        QTest::newRow("view of four characters") << "x" << "o_ab" << "";
        QTest::newRow("unknown view") << "x" << "o_x" << "";
    }
    void termSelect()
    {
        QFETCH(QString, term);
        QFETCH(QString, view);
        QFETCH(QString, select);
        QCOMPARE(BuildTermSelect(term, view), select);
    }

    void selection_data()
    {
        const QString lalka = QStringLiteral("select b.id2 from o_t a join o_tr b on b.id = a.id where lower(a.txt::text) collate \"C\" like lower('Lalka%')");
        const QString prus = QStringLiteral("select b.id2 from o_a a join o_ar b on b.id = a.id where lower(a.txt::text) collate \"C\" like lower('Prus%')");
        const QString epopeja = QStringLiteral("select b.id2 from o_p a join o_pr b on b.id = a.id where lower(a.txt::text) collate \"C\" like lower('Epopeja%')");
        QTest::addColumn<CSzukSwobDoc>("doc");
        QTest::addColumn<QString>("select");
        QTest::newRow("nothing") << Doc("", 1, "", 2) << "select ID from o_opis o where (o.typ >0)";
        QTest::newRow("type and years with an apostrophe")
            << Doc("", 1, "", 2, "", 0, 0, 0, 8, "19'90", "2000")
            << "select ID from o_opis o where (o.typ::text like '8_') and rok>='19''90' and rok<='2000'";
        const QString typed = QStringLiteral("not exists (select 1 from opis t where t.opis_id = x.id and (t.opis_typ is null or t.opis_typ <= 0))");
        QTest::newRow("empty first term moves the others up")
            << Doc("", 1, "Lalka", 2, "Prus", 1, 0, 1)
            << "(select x.id from (" + lalka + ") x (id) where " + typed + ") union (select x.id from (" + prus + ") x (id))";
        QTest::newRow("index outside the list reads authors")
            << Doc("Prus", 17) << "select distinct x.id from (" + prus + ") x (id) where " + typed;
        QTest::newRow("and, and not, years")
            << Doc("Lalka", 2, "Prus", 1, "Epopeja", 4, 0, 2, 1, "1800")
            << "select ID from o_opis o where o.id in (select distinct x.id from (" + lalka + ") x (id) where x.id in (" + prus
                   + ") and not exists (select 1 from (" + epopeja + ") y (id) where y.id = x.id) and exists (select 1 from opis t "
                     "where t.opis_id = x.id and t.opis_typ::text like '1_')) and rok>='1800'";
    }
    void selection()
    {
        QFETCH(CSzukSwobDoc, doc);
        QFETCH(QString, select);
        QCOMPARE(BuildSelect(doc), select);
    }

    void typeItems()
    {
        QCOMPARE(MajorTypeOfItem(6), 8);
        QCOMPARE(MajorTypeOfItem(7), 6);
        QCOMPARE(MajorTypeOfItem(8), 7);
        for (int item = 0; item < kTypeCount; ++item)
            QCOMPARE(ItemOfMajorType(MajorTypeOfItem(item)), item);
        QCOMPARE(TypeText(6), QStringLiteral("Dokument kartograficzny"));
    }

    void search_data()
    {
        QTest::addColumn<CSzukSwobDoc>("doc");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("all") << Doc("", 1, "", 2) << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("all books") << Doc("", 1, "", 2, "", 0, 0, 0, 1) << QList<int>{1, 2, 4, 6};
        QTest::newRow("years") << Doc("", 1, "", 2, "", 0, 0, 0, 0, "1890", "2001") << QList<int>{2, 3, 6};
        QTest::newRow("Kow*ski") << Doc("Kow*ski", 1) << QList<int>{4, 5};
        QTest::newRow("Kowal?ki") << Doc("Kowal?ki", 1) << QList<int>{4};
        QTest::newRow("percent matches itself") << Doc("100%", 1) << QList<int>{5};
        QTest::newRow("underscore matches itself") << Doc("10_0", 1) << QList<int>{};
        QTest::newRow("apostrophe") << Doc("O'Brien", 1) << QList<int>{6};
        QTest::newRow("heading group") << Doc("Mickiewicz, A.", 1) << QList<int>{1};
        // Both forms of the heading begin with the term: the description is found once.
        QTest::newRow("both forms of a heading") << Doc("Mickiewicz", 1) << QList<int>{1};
        QTest::newRow("title prefix, case ignored") << Doc("ko", 2) << QList<int>{3, 4, 5};
        QTest::newRow("title prefix of books") << Doc("Ko", 2, "", 2, "", 0, 0, 0, 1) << QList<int>{4};
        QTest::newRow("second term alone with its index") << Doc("", 1, "Lalka", 2) << QList<int>{2};
        QTest::newRow("series") << Doc("biblioteka", 3) << QList<int>{1, 2};
        QTest::newRow("rejected subject form") << Doc("Poemat", 4) << QList<int>{1};
        QTest::newRow("classification") << Doc("821", 5) << QList<int>{1, 2};
        QTest::newRow("whole record anywhere") << Doc("prawda", 0) << QList<int>{1};
        QTest::newRow("whole record, own wildcards") << Doc("50%_r", 0) << QList<int>{5};
        QTest::newRow("or: type binds to the first term") << Doc("Lalka", 2, "Anonim", 1, "", 0, 1, 0, 1) << QList<int>{2, 3};
        QTest::newRow("and not") << Doc("Biblioteka", 3, "Prus", 1, "", 0, 2) << QList<int>{1};
        QTest::newRow("three terms") << Doc("Biblioteka", 3, "821", 5, "Lalka", 2) << QList<int>{2};
        QTest::newRow("or, then and not") << Doc("Lalka", 2, "Biblioteka", 3, "Prus", 1, 1, 2) << QList<int>{1, 2};
        QTest::newRow("and not, then or") << Doc("Biblioteka", 3, "Prus", 1, "Kowadło", 2, 2, 1, 1) << QList<int>{1, 5};
        // Letter case is ignored everywhere, the whole record text included, Polish letters too.
        QTest::newRow("whole record, lower case") << Doc("tadeusz", 0) << QList<int>{1};
        QTest::newRow("whole record, upper case") << Doc("TADEUSZ", 0) << QList<int>{1};
        QTest::newRow("whole record, Polish upper case") << Doc("CAŁA PRAWDA", 0) << QList<int>{1};
        QTest::newRow("whole record, Polish lower case") << Doc("żółw i łoś", 0) << QList<int>{4};
        QTest::newRow("whole record, mixed case with star") << Doc("żÓŁw*Łoś", 0) << QList<int>{4};
        QTest::newRow("title, Polish upper case") << Doc("KOWADŁO", 2) << QList<int>{5};
        QTest::newRow("author, Polish lower case") << Doc("prus, bolesław", 1) << QList<int>{2};
    }
    void search()
    {
        QFETCH(CSzukSwobDoc, doc);
        QFETCH(QList<int>, ids);
        FreeTextResults results(Main());
        QString error;
        // As the window runs it: a search of single terms reads their links entry by entry.
        QVERIFY2(results.Run(doc, &error), qPrintable(error));
        QCOMPARE(Found(Main()), QSet<int>(ids.begin(), ids.end()));
        QCOMPARE(results.Count(), int(ids.size()));
        // The same through the views of the lists and their links, as in a database without the texts
        // kept beside the links.
        QVERIFY2(results.Run(BuildSelect(doc), &error), qPrintable(error));
        QCOMPARE(Found(Main()), QSet<int>(ids.begin(), ids.end()));
    }

    // Only a search whose groups are single terms reads its links entry by entry; the settings that
    // make the server read a search one way or the other end with the search, also when it fails.
    void searchSettingsEndWithTheSearch()
    {
        const QList<QPair<CSzukSwobDoc, bool>> cases{{Doc("Prus", 1), true},
                                                     {Doc("Lalka", 2, "Prus", 1, "", 0, 1), true},
                                                     {Doc("Lalka", 2, "Prus", 1), false},
                                                     {Doc("Lalka", 2, "Prus", 1, "", 0, 2), false}};
        for (const auto& [doc, expected] : cases) {
            bool linksByIndex = !expected;
            (void)BuildSelect(doc, &linksByIndex);
            QCOMPARE(linksByIndex, expected);
        }
        const QString show = QStringLiteral("SELECT current_setting('enable_hashjoin') || current_setting('min_parallel_table_scan_size') "
                                            "|| current_setting('parallel_setup_cost') || current_setting('parallel_tuple_cost') "
                                            "|| current_setting('enable_hashagg') || current_setting('max_parallel_workers_per_gather') "
                                            "|| current_setting('random_page_cost') || current_setting('synchronous_commit')");
        QString before;
        QVERIFY(Sql::Scalar(Main(), show, before));
        FreeTextResults results(Main());
        for (const auto& [doc, found] : QList<QPair<CSzukSwobDoc, QSet<int>>>{{Doc("Prus", 1), {2}}, {Doc("Lalka", 2, "Prus", 1), {2}}}) {
            bool linksByIndex = false;
            (void)BuildSelect(doc, &linksByIndex);
            QVERIFY(results.Run(doc));
            QCOMPARE(Found(Main()), found);
            QString after;
            QVERIFY(Sql::Scalar(Main(), show, after));
            QCOMPARE(after, before);
            QString error;
            QVERIFY(!results.Run(QStringLiteral("select 1 / (opis_id - opis_id) from opis"), &error, linksByIndex));
            QVERIFY(!error.isEmpty());
            QVERIFY(!Main()->InTransaction());
            QVERIFY(!results.Exists());
            QVERIFY(Sql::Scalar(Main(), show, after));
            QCOMPARE(after, before);
        }
    }

    // Descriptions without a type above 0 are left out of the first group of terms only, as the type
    // condition binds to it; a chosen type leaves them out as well.
    void descriptionsWithoutType()
    {
        QVERIFY(m_db->exec("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES "
                           " (7, NULL, 'Bez typu', 'Kowalski, Jan'), (8, 0, 'Typ zero', 'Kowalski, Jan');"
                           "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) VALUES (103, 7, 103), (103, 8, 103)"));
        const QList<QPair<CSzukSwobDoc, QSet<int>>> cases{
            {Doc("Kowalski", 1), {4}},
            {Doc("Kowalski", 1, "", 2, "", 0, 0, 0, 1), {4}},
            {Doc("Kowalski", 1, "Lalka", 2, "", 0, 2), {4}},
            {Doc("Lalka", 2, "Kowalski", 1, "", 0, 1), {2, 4, 7, 8}},
            {Doc("", 1, "", 2), {1, 2, 3, 4, 5, 6}}};
        FreeTextResults results(Main());
        for (const auto& [doc, ids] : cases) {
            QString error;
            QVERIFY2(results.Run(BuildSelect(doc), &error), qPrintable(error));
            QCOMPARE(Found(Main()), ids);
        }
    }

    // A second search replaces the first one's table; Drop removes it and leaves the database's own
    // work table of the same name alone.
    void replaceAndDrop()
    {
        QVERIFY(m_db->exec("INSERT INTO OPIS_TEMP (OPIS_ID) VALUES (77)"));
        FreeTextResults results(Main());
        QVERIFY(!results.Exists());
        QVERIFY(results.Drop());
        QVERIFY(results.Run(BuildSelect(Doc("Prus", 1))));
        QVERIFY(results.Run(BuildSelect(Doc("Kow*", 1))));
        QCOMPARE(Found(Main()), (QSet<int>{4, 5}));
        QVERIFY(results.Exists());
        QVERIFY(results.Drop());
        QVERIFY(!results.Exists());
        QVERIFY(results.Drop());
        QCOMPARE(m_db->scalar("SELECT string_agg(opis_id::text, ',') FROM public.opis_temp"), QStringLiteral("77"));
    }

    // A search inside a transaction the caller opened runs in it, counted as the search runs it; its
    // table goes with the transaction's rollback, and a failed search leaves the transaction usable.
    void searchInsideATransaction()
    {
        FreeTextResults results(Main());
        QVERIFY(Main()->BeginTrans());
        QVERIFY(results.Run(BuildSelect(Doc("Kow*", 1))));
        QCOMPARE(results.Found(), 2);
        QCOMPARE(results.Count(), 2);
        QCOMPARE(Found(Main()), (QSet<int>{4, 5}));
        QVERIFY(Main()->InTransaction());
        QString error;
        QVERIFY(!results.Run(QStringLiteral("select 1 / (opis_id - opis_id) from opis"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(results.Found(), -1);
        QVERIFY(results.Run(BuildSelect(Doc("Prus", 1))));
        QCOMPARE(results.Found(), 1);
        Main()->RollbackTrans();
        QVERIFY(!results.Exists());
        // What the search made in the session went with the transaction taken back: the next search
        // makes it again.
        QVERIFY(results.Run(BuildSelect(Doc("Kow*", 1))));
        QCOMPARE(results.Found(), 2);
        QCOMPARE(Found(Main()), (QSet<int>{4, 5}));
    }

    // Two workstations search at the same moment, again and again: each sees only its own results, and
    // one dropping its results leaves the other's in place.
    void twoConnectionsAtOnce()
    {
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        const QString selectA = BuildSelect(Doc("Kow*ski", 1));
        const QString selectB = BuildSelect(Doc("", 1, "", 2, "", 0, 0, 0, 1));
        std::atomic<int> failures{0};
        for (int round = 0; round < 15; ++round) {
            std::thread a([&] {
                FreeTextResults r(Main());
                if (!r.Run(selectA) || Found(Main()) != QSet<int>{4, 5})
                    ++failures;
            });
            std::thread b([&] {
                FreeTextResults r(&second);
                if (!r.Run(selectB) || Found(&second) != QSet<int>{1, 2, 4, 6})
                    ++failures;
            });
            a.join();
            b.join();
        }
        QCOMPARE(failures.load(), 0);
        FreeTextResults a(Main()), b(&second);
        QVERIFY(a.Drop());
        QVERIFY(!a.Exists());
        QVERIFY(b.Exists());
        QCOMPARE(Found(&second), (QSet<int>{1, 2, 4, 6}));
        // Nothing of either search is visible as a table of the database.
        QCOMPARE(m_db->scalar("SELECT count(*) FROM pg_tables WHERE tablename LIKE 'opis\\_temp\\_%' OR "
                              "(tablename = 'opis_temp' AND schemaname NOT LIKE 'pg\\_temp%' AND schemaname <> 'public')"),
                 QStringLiteral("0"));
        second.Close();
    }

    // Results left by a workstation that ends (or breaks off) go with its session.
    void resultsGoWithTheSession()
    {
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        FreeTextResults results(&second);
        QVERIFY(results.Run(BuildSelect(Doc("Prus", 1))));
        const QString temporary = QStringLiteral("SELECT count(*) FROM pg_class WHERE relname = 'opis_temp' AND relpersistence = 't'");
        QCOMPARE(m_db->scalar(temporary), QStringLiteral("1"));
        QVERIFY(second.Close());
        QTRY_COMPARE(m_db->scalar(temporary), QStringLiteral("0"));
    }

    // "Add all" of the results goes through the statement procedures, which read the session's results.
    void statementProceduresReadTheSessionsResults()
    {
        QVERIFY(m_db->exec("INSERT INTO OPIS_TEMP (OPIS_ID) VALUES (3)"));
        const int zst = m_db->scalar("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Wyniki') RETURNING ZST_ID").toInt();
        CSelectedStatement holder;
        holder.SetConnection(Main());
        holder.SetSelected(zst, QStringLiteral("Wyniki"));
        FreeTextResults results(Main());
        QVERIFY(results.Run(BuildSelect(Doc("Kow*ski", 1))));
        QCOMPARE(holder.CountNotIn(FreeTextResults::TableName(), QStringLiteral("opis_id > 0"), -1), 2);
        QStringList messages;
        QCOMPARE(holder.AddAll(FreeTextResults::TableName(), QStringLiteral("opis_id > 0"), -1, &messages), 0);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(wst_opis_id::text, ',' ORDER BY wst_opis_id) FROM wyst_zst "
                                             "WHERE wst_zst_id = %1").arg(zst)),
                 QStringLiteral("4,5"));
        QCOMPARE(holder.CountNotIn(FreeTextResults::TableName(), QStringLiteral("opis_id > 0"), -1), 0);
    }

    // A term that begins with its text is read as a range of the index of the texts kept beside the
    // links, read alone; without them, as a range of the b-tree index of the lists' lower-case texts,
    // never through the trigram index, even where that is the only index left; a term that begins with
    // a wildcard is read through the trigram index.
    void beginningsAreRangesOfTheIndex()
    {
        QString trigram;
        QVERIFY(Sql::Scalar(Main(), QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_ktyt_tekst_trgm'"), trigram));
        if (trigram != QLatin1String("1"))
            QSKIP("the server has no trigram extension");
        const auto plan = [this](const QString& term, bool linkTexts = false) {
            QList<QStringList> rows;
            if (!Sql::Rows(Main(), QStringLiteral("EXPLAIN (COSTS OFF) ") + BuildTermSelect(term, QStringLiteral("o_t"), linkTexts), rows))
                return QStringLiteral("no plan");
            QString text;
            for (const QStringList& row : rows)
                text += row.value(0) + QLatin1Char('\n');
            return text;
        };
        QVERIFY(Main()->BeginTrans());
        QVERIFY(Sql::Exec(Main(), QStringLiteral("SET LOCAL enable_seqscan = off")));
        QString text = plan(QStringLiteral("Lal"));
        QVERIFY2(text.contains(QLatin1String("ix_ktyt_tekst_szuk")) && !text.contains(QLatin1String("trgm")), qPrintable(text));
        text = plan(QStringLiteral("Lal"), true);
        QVERIFY2(text.contains(QLatin1String("Index Only Scan using ix_wyst_szuk_tekst")), qPrintable(text));
        text = plan(QStringLiteral("*alka"));
        QVERIFY2(text.contains(QLatin1String("ix_ktyt_tekst_trgm")), qPrintable(text));
        QVERIFY(Sql::Exec(Main(), QStringLiteral("DROP INDEX ix_ktyt_tekst_szuk")));
        text = plan(QStringLiteral("Lal"));
        QVERIFY2(!text.contains(QLatin1String("trgm")), qPrintable(text));
        QVERIFY(Main()->RollbackTrans());
        FreeTextResults results(Main());
        for (const auto& [doc, ids] : QList<QPair<CSzukSwobDoc, QSet<int>>>{{Doc("LAL", 2), {2}}, {Doc("kolę", 2), {3}}, {Doc("Kow?", 2), {4, 5}}}) {
            QVERIFY(results.Run(doc));
            QCOMPARE(Found(Main()), ids);
        }
    }

    // The texts kept beside the links are, after every kind of change of the links and the lists, the
    // pairs of the lists' views: a new link, a renamed entry, a form added to an author's group, moved to
    // another group and removed, a rejected subject form added and pointed elsewhere, a link moved and
    // removed, a change of the kinds of documents only, a description's links removed, a table emptied.
    void keptTextsFollowEveryChange()
    {
        const QString pairs = QStringLiteral(
            "SELECT 'a'::\"char\", a.id, b.id2, lower(a.txt::text) FROM o_a a JOIN o_ar b ON b.id = a.id UNION ALL "
            "SELECT 't', a.id, b.id2, lower(a.txt::text) FROM o_t a JOIN o_tr b ON b.id = a.id UNION ALL "
            "SELECT 's', a.id, b.id2, lower(a.txt::text) FROM o_s a JOIN o_sr b ON b.id = a.id UNION ALL "
            "SELECT 'p', a.id, b.id2, lower(a.txt::text) FROM o_p a JOIN o_pr b ON b.id = a.id UNION ALL "
            "SELECT 'u', a.id, b.id2, lower(a.txt::text) FROM o_u a JOIN o_ur b ON b.id = a.id");
        const QString kept = QStringLiteral("SELECT szk_rodzaj, szk_klucz, szk_opis_id, szk_tekst FROM wyst_szuk");
        const QString differences = QStringLiteral("SELECT count(*) FROM ((") + kept + QStringLiteral(" EXCEPT ALL (") + pairs
                                    + QStringLiteral(")) UNION ALL ((") + pairs + QStringLiteral(") EXCEPT ALL ") + kept
                                    + QStringLiteral(")) d");
        QCOMPARE(m_db->scalar(differences), QStringLiteral("0"));
        QVERIFY(m_db->scalar(QStringLiteral("SELECT count(*) FROM wyst_szuk")).toInt() > 10);
        const QStringList changes{
            "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (202, 4)",
            "UPDATE KAT_TYTUL SET KTYT_TEKST = 'Łąka' WHERE KTYT_ID = 202",
            "INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_TEKST) VALUES (111, 102, 'T', 'Głowacki, Aleksander')",
            "UPDATE HASLA_OS SET HOS_NUM_GR = 103 WHERE HOS_ID = 110",
            "DELETE FROM HASLA_OS WHERE HOS_ID = 111",
            "INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEKST) VALUES (403, 401, 'T', 'Epos')",
            "UPDATE SLOWA_KL SET SKL_WLASC = 403 WHERE SKL_ID = 402",
            "UPDATE WYST_SER SET WST_OPIS_ID = 3 WHERE WST_OPIS_ID = 2",
            "DELETE FROM WYST_UKD WHERE WST_OPIS_ID = 1",
            "UPDATE HASLA_OS SET HOS_TYP_DOK = '110000000'",
            "DELETE FROM WYST_HOS WHERE WST_OPIS_ID = 6; DELETE FROM WYST_TYT WHERE WST_OPIS_ID = 6",
            "TRUNCATE WYST_SER"};
        for (const QString& change : changes) {
            QVERIFY2(m_db->exec(change), qPrintable(change));
            QVERIFY2(m_db->scalar(differences) == QLatin1String("0"), qPrintable(change));
        }
        FreeTextResults results(Main());
        for (const auto& [doc, ids] : QList<QPair<CSzukSwobDoc, QSet<int>>>{
                 {Doc("łąk", 2), {2, 4}}, {Doc("Lalka", 2), {}}, {Doc("mickiewicz, a.", 1), {4}}, {Doc("Głowacki", 1), {}},
                 {Doc("epos", 4), {1}}, {Doc("Poemat", 4), {}}, {Doc("O'Brien", 1), {}}, {Doc("Biblioteka", 3), {}}}) {
            QVERIFY(results.Run(doc));
            QCOMPARE(Found(Main()), ids);
        }
    }

    // An entry renamed while a link to it is being written waits for the link, and then writes the new
    // text for it as well; else the link would keep the old text once both have ended. A link of another
    // description to the same entry does not wait.
    void renameWaitsForALinkUnderWay()
    {
        CSQLConnection second;
        second.SetDSN(m_db->connectionString());
        QVERIFY(second.Open());
        int secondPid = 0;
        QVERIFY(Sql::ScalarInt(&second, QStringLiteral("SELECT pg_backend_pid()"), secondPid));
        QVERIFY(Main()->BeginTrans());
        QVERIFY(Sql::Exec(Main(), QStringLiteral("INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (201, 3)")));
        QVERIFY(Sql::Exec(&second, QStringLiteral("SET statement_timeout = '5s'")));
        QVERIFY(Sql::Exec(&second, QStringLiteral("INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (201, 4)")));
        QVERIFY(Sql::Exec(&second, QStringLiteral("SET statement_timeout = 0")));
        std::atomic<bool> renamed{false}, done{false};
        std::thread rename([&] {
            renamed = Sql::Exec(&second, QStringLiteral("UPDATE KAT_TYTUL SET KTYT_TEKST = 'Pan Tadeusz, czyli ostatni zajazd' "
                                                        "WHERE KTYT_ID = 201"));
            done = true;
        });
        // Until the rename waits for the link, or has ended without waiting.
        CSQLConnection watcher;
        watcher.SetDSN(m_db->connectionString());
        QVERIFY(watcher.Open());
        const QString waiting =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = %1 AND wait_event_type = 'Lock'").arg(secondPid);
        int waits = 0;
        for (int i = 0; i < 1000 && !done && waits == 0; ++i) {
            if (!Sql::ScalarInt(&watcher, waiting, waits))
                break;
            if (waits == 0)
                QThread::msleep(10);
        }
        const bool waited = waits > 0;
        QVERIFY(Main()->CommitTrans());
        rename.join();
        QVERIFY(renamed);
        QVERIFY(waited);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT string_agg(szk_opis_id || ':' || szk_tekst, ',' ORDER BY szk_opis_id) "
                                             "FROM wyst_szuk WHERE szk_rodzaj = 't' AND szk_klucz = 201")),
                 QStringLiteral("1:pan tadeusz, czyli ostatni zajazd,3:pan tadeusz, czyli ostatni zajazd,"
                                "4:pan tadeusz, czyli ostatni zajazd"));
        watcher.Close();
        second.Close();
    }

    // A transaction that links many descriptions one by one (a rebuild of the lists) ends up holding the
    // whole table of texts instead of a lock for each description and entry, which would fill the
    // server's table of locks; the texts still follow every link.
    void manyLinksInOneTransactionHoldTheTable()
    {
        QString values;
        for (int i = 0; i < 600; ++i)
            values += QStringLiteral("%1(%2, %3, '%4')").arg(i ? "," : "", QString::number(1000 + i), QString::number(11), QStringLiteral("Opis %1").arg(i));
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES ") + values));
        QVERIFY(Main()->BeginTrans());
        for (int i = 0; i < 600; ++i)
            QVERIFY(Sql::Exec(Main(), QStringLiteral("INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (%1, %2)")
                                          .arg(QString::number(201 + i % 6), QString::number(1000 + i))));
        int advisory = -1, table = -1;
        QVERIFY(Sql::ScalarInt(Main(), QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = pg_backend_pid() AND locktype = 'advisory'"),
                               advisory));
        QVERIFY(Sql::ScalarInt(Main(), QStringLiteral("SELECT count(*) FROM pg_locks WHERE pid = pg_backend_pid() AND granted "
                                                      "AND relation = 'wyst_szuk'::regclass AND mode = 'ShareRowExclusiveLock'"),
                               table));
        QVERIFY(Main()->CommitTrans());
        QVERIFY2(advisory <= 1000, qPrintable(QString::number(advisory)));
        QCOMPARE(table, 1);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM wyst_szuk WHERE szk_rodzaj = 't' AND szk_opis_id >= 1000")),
                 QStringLiteral("600"));
    }

    // The search indexes answer as the tables do, also right after the texts change: with the planner
    // kept off whole-table reads, a changed record text, title and heading are found by their new
    // texts only.
    void changedTextsAreFoundThroughTheIndexes()
    {
        QVERIFY(Sql::Exec(Main(), QStringLiteral("SET enable_seqscan = off")));
        FreeTextResults results(Main());
        QVERIFY(results.Run(BuildSelect(Doc("żółw", 0))));
        QCOMPARE(Found(Main()), QSet<int>{4});
        QVERIFY(m_db->exec(QStringLiteral("UPDATE OPIS SET OPIS_DANE = '245  aLalka\r\n520  aŻÓŁTY KOT\r\n' WHERE OPIS_ID = 2;"
                                          "UPDATE OPIS SET OPIS_DANE = '245  aKowalski w szkole\r\n' WHERE OPIS_ID = 4;"
                                          "UPDATE KAT_TYTUL SET KTYT_TEKST = 'Łąka' WHERE KTYT_ID = 202;"
                                          "UPDATE HASLA_OS SET HOS_TEKST = 'Żeromski, Stefan' WHERE HOS_ID = 102")));
        const QList<QPair<CSzukSwobDoc, QSet<int>>> cases{
            {Doc("żółw", 0), {}},          {Doc("żółty kot", 0), {2}}, {Doc("ŁĄK", 2), {2}},
            {Doc("Lalka", 2), {}},         {Doc("żeromski", 1), {2}},  {Doc("Prus", 1), {}},
            {Doc("łąka", 2, "ŻEROM", 1), {2}}};
        for (const auto& [doc, ids] : cases) {
            QVERIFY(results.Run(BuildSelect(doc)));
            QCOMPARE(Found(Main()), ids);
        }
        QVERIFY(Sql::Exec(Main(), QStringLiteral("SET enable_seqscan = on")));
    }

    // The benchmark's searches over its generated catalogue: the window's results are the rows of the
    // bare selection it sends, each once, and the server reads a search whose terms meet or exclude
    // each other as it reads the selection sent alone (a search of single terms is read link by link on
    // purpose).
    void benchmarkSearchesAsTheirBareSelection()
    {
        // The ranges of the index a term reads count as large enough to be shared out among several
        // server processes, as in a catalogue of a few hundred thousand descriptions.
        QVERIFY(Sql::Exec(Main(), QStringLiteral("SET min_parallel_index_scan_size = 0")));
        FreeTextResults results(Main());
        for (const FreeSearchCatalogue::Search& search : FreeSearchCatalogue::Searches()) {
            bool linksByIndex = false;
            const QString select = BuildSelect(search.doc, &linksByIndex, true);
            QList<int> bare;
            QVERIFY(Sql::Ints(Main(), select, bare));
            const QSet<int> found(bare.begin(), bare.end());
            QVERIFY2(!found.isEmpty(), search.name);
            QCOMPARE(found.size(), bare.size());
            QString error;
            QVERIFY2(results.Run(search.doc, &error), qPrintable(error));
            QCOMPARE(Found(Main()), found);
            QCOMPARE(results.Count(), int(bare.size()));
            if (linksByIndex)
                continue;
            QString alone, inSearch;
            QVERIFY(Plan(Main(), select, alone));
            QVERIFY(Main()->BeginTrans());
            const bool planned = Sql::Exec(Main(), FreeTextResults::Settings(false).join(QStringLiteral("; ")))
                                 && Plan(Main(), QStringLiteral("CREATE TEMPORARY TABLE zz_plan AS ") + select, inSearch);
            Main()->RollbackTrans();
            QVERIFY(planned);
            // The window's settings may choose another join or distinct, never other workers than the bare selection's.
            QVERIFY2(Workers(inSearch) == Workers(alone),
                     qPrintable(QString::fromUtf8(search.name) + QStringLiteral("\n") + inSearch + QStringLiteral("\n--- alone:\n") + alone));
        }
    }

    // A search that cannot run is a failure with the server's text, never an empty result.
    void failureIsReported()
    {
        QVERIFY(m_db->exec("DROP VIEW o_ar"));
        FreeTextResults results(Main());
        QString error;
        QVERIFY(!results.Run(BuildSelect(Doc("Prus", 1)), &error));
        QVERIFY2(error.contains(QStringLiteral("o_ar")), qPrintable(error));
        QVERIFY(!results.Exists());
        // The other indexes still work.
        QVERIFY(results.Run(BuildSelect(Doc("Lalka", 2))));
        QCOMPARE(Found(Main()), QSet<int>{2});
    }
};

QTEST_MAIN(TestFreeTextSearch)
#include "tst_free_text_search.moc"
