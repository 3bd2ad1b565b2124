// The grid's SQL as a pure function of its members: count, key-list and data queries.
#include "ui/CVEYGridCursor.h"
#include "ui/CVEYGridQuery.h"

#include <QtTest>

// Compares the SQL text built by CVEYGridQuery and by two static helpers of CVEYGridCursor with
// expected strings, without a database. For each test, QtTest first runs the slot of the same name
// ending in _data, if there is one, and then runs the test once per row of that table. QFETCH and
// QTEST find their values by column name, so names and types must match the addColumn calls.
// Comparison is exact, so double spaces in the expected strings count. Each run builds its own
// query object, so no state passes between rows.
class TestGridSql : public QObject {
    Q_OBJECT
private slots:
    void build_data();
    void build();
    void reverseOrder_data();
    void reverseOrder();
    void searchValue();
    void columnWithoutNulls();
    void sortExpression_data();
    void sortExpression();
    void splitTrailingOrder_data();
    void splitTrailingOrder();
};

// The query settings of one row, packed into one copyable value that build() copies field by field
// into a CVEYGridQuery. A row sets only what differs from the defaults, which give SELECT A, B
// FROM T sorted ascending by the first column.
struct Members {
    QString table = QStringLiteral("T");
    QString select = QStringLiteral("A, B");
    QString filter;
    QString group;
    QString order;
    QString full;
    // Zero-based index into the select list; -1 means no sort column.
    int sort = 0;
    bool asc = true;
    bool numeric = false;
    bool prefix = false;
    // Matters when a descending sort meets a search text: true gives A LIKE 'ab%', false gives
    // A<='ab'.
    bool descPrefix = true;
};
// Lets QVariant carry the struct, which addColumn<Members> and QFETCH need. It has to follow the
// complete type.
Q_DECLARE_METATYPE(Members)

void TestGridSql::build_data()
{
    // Every row below must stream its values in this column order. Bare literals are stored as
    // QString.
    QTest::addColumn<Members>("m");
    QTest::addColumn<QString>("col");     // name of the sort column in the result ("" = not in it)
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("keyList");
    QTest::addColumn<QString>("data");

    Members m;
    m.filter = "B > 0";
    // In PostgreSQL an ascending order puts NULLs last, so the rows from the anchor onward include
    // them and the condition needs its IS NULL branch. The count and key list ignore the search
    // text.
    QTest::newRow("anchored ascending, apostrophe doubled")
        << m << "A" << true << "O'Br" << true << "SELECT Count(*) FROM T WHERE (B > 0)"
        << "SELECT  A FROM T WHERE (B > 0) ORDER BY A ASC"
        << "SELECT A, B FROM T WHERE (A>='O''Br' OR A IS NULL) AND (B > 0) ORDER BY A ASC";
    // Going backward flips >= to <= and drops the NULL branch, since NULLs sort after K. The ORDER
    // BY itself stays ascending.
    QTest::newRow("backward re-query") << m << "A" << true << "K" << false << "SELECT Count(*) FROM T WHERE (B > 0)"
                                       << "SELECT  A FROM T WHERE (B > 0) ORDER BY A ASC"
                                       << "SELECT A, B FROM T WHERE (A<='K') AND (B > 0) ORDER BY A ASC";
    // A filter with OR stays one condition beside the search condition.
    Members orf;
    // AND binds tighter than OR: without the parentheses, every row with B = 2 would pass whatever
    // its A is.
    orf.filter = "B = 1 OR B = 2";
    QTest::newRow("filter with OR") << orf << "A" << true << "x" << true
                                    << "SELECT Count(*) FROM T WHERE (B = 1 OR B = 2)"
                                    << "SELECT  A FROM T WHERE (B = 1 OR B = 2) ORDER BY A ASC"
                                    << "SELECT A, B FROM T WHERE (A>='x' OR A IS NULL) AND (B = 1 OR B = 2) ORDER BY A ASC";
    Members nosort;
    nosort.sort = -1;
    nosort.filter = "B > 0";
    // The search text abc has no column to apply to and is dropped; the key list falls back to the
    // whole select list.
    QTest::newRow("no sort column: no order, no condition")
        << nosort << "" << true << "abc" << true << "SELECT Count(*) FROM T WHERE (B > 0)"
        << "SELECT  A, B FROM T WHERE (B > 0)" << "SELECT A, B FROM T WHERE (B > 0)";
    // Without a search text the filter stands alone, still whole: a block condition may join it.
    QTest::newRow("filter with OR, no search text")
        << orf << "A" << true << "" << true << "SELECT Count(*) FROM T WHERE (B = 1 OR B = 2)"
        << "SELECT  A FROM T WHERE (B = 1 OR B = 2) ORDER BY A ASC"
        << "SELECT A, B FROM T WHERE (B = 1 OR B = 2) ORDER BY A ASC";
    // An alias is not seen in WHERE: conditions, orders and the key list use the column's expression.
    Members alias;
    alias.select = "id, upper(name) AS \"Nazwa\", B";
    alias.sort = 1;
    alias.filter = "B > 0";
    QTest::newRow("aliased expression") << alias << "Nazwa" << true << "k" << true << "SELECT Count(*) FROM T WHERE (B > 0)"
                                        << "SELECT  (upper(name)) FROM T WHERE (B > 0) ORDER BY (upper(name)) ASC"
                                        << "SELECT id, upper(name) AS \"Nazwa\", B FROM T WHERE ((upper(name))>='k' OR "
                                           "(upper(name)) IS NULL) AND (B > 0) ORDER BY (upper(name)) ASC";
    Members grp;
    grp.select = "A, Count(*)";
    grp.group = "A";
    // With GROUP BY, a plain Count(*) would return one row per group instead of the number of
    // groups, so the grouped query is counted from outside.
    QTest::newRow("grouped: the count counts groups")
        << grp << "A" << true << "" << true << "SELECT Count(*) FROM (SELECT 1 FROM T GROUP BY A) AS vey_grid_groups"
        << "SELECT  A FROM T GROUP BY A ORDER BY A ASC" << "SELECT A, Count(*) FROM T GROUP BY A ORDER BY A ASC";
    Members pre;
    pre.prefix = true;
    QTest::newRow("prefix on text, wildcards literal")
        << pre << "A" << true << "5%_\\" << true << "SELECT Count(*) FROM T" << "SELECT  A FROM T ORDER BY A ASC"
        << "SELECT A, B FROM T WHERE ((A LIKE '5\\%\\_\\\\%') OR (length(rtrim(A))=0))  ORDER BY A ASC";
    Members preNum = pre;
    preNum.numeric = true;
    preNum.select = "id, B";
    // LIKE needs text, hence the cast. An empty text stays empty here and becomes '%', unlike the
    // range search below, where it turns into 0.
    QTest::newRow("prefix on a number column: cast to text; empty number matches all")
        << preNum << "id" << false << "" << true << "SELECT Count(*) FROM T" << "SELECT  id FROM T ORDER BY id ASC"
        << "SELECT id, B FROM T WHERE ((CAST(id AS text) LIKE '%') OR (length(CAST(id AS text))=0))  ORDER BY id ASC";
    Members num;
    num.numeric = true;
    QTest::newRow("numeric: decimal comma") << num << "A" << false << "12,5" << true << "SELECT Count(*) FROM T"
                                            << "SELECT  A FROM T ORDER BY A ASC"
                                            << "SELECT A, B FROM T WHERE (A>='12.5' OR A IS NULL) ORDER BY A ASC";
    // Empty input still yields a condition, so the result starts at 0 and leaves out negative
    // values.
    QTest::newRow("numeric: empty is 0") << num << "A" << false << "" << true << "SELECT Count(*) FROM T"
                                         << "SELECT  A FROM T ORDER BY A ASC"
                                         << "SELECT A, B FROM T WHERE (A>='0' OR A IS NULL) ORDER BY A ASC";
    Members desc;
    desc.asc = false;
    desc.filter = "B > 0";
    QTest::newRow("descending with text: prefix filter")
        << desc << "A" << true << "ab" << true << "SELECT Count(*) FROM T WHERE (B > 0)"
        << "SELECT  A FROM T WHERE (B > 0) ORDER BY A DESC"
        << "SELECT A, B FROM T WHERE ((A LIKE 'ab%') OR (length(rtrim(A))=0))  AND (B > 0) ORDER BY A DESC";
    Members descNg = desc;
    descNg.descPrefix = false;
    // In descending order the rows from ab onward are those not greater than it, so the comparison
    // is <=.
    QTest::newRow("descending with text: not greater")
        << descNg << "A" << true << "ab" << true << "SELECT Count(*) FROM T WHERE (B > 0)"
        << "SELECT  A FROM T WHERE (B > 0) ORDER BY A DESC"
        << "SELECT A, B FROM T WHERE ((A<='ab') OR (length(rtrim(A))=0))  AND (B > 0) ORDER BY A DESC";
    Members ord;
    ord.order = "B DESC, A";
    // The text goes into both ordered queries as it stands, while the key list still selects the
    // sort column A.
    QTest::newRow("order-by text replaces the sort order")
        << ord << "A" << true << "" << true << "SELECT Count(*) FROM T" << "SELECT  A FROM T ORDER BY B DESC, A"
        << "SELECT A, B FROM T ORDER BY B DESC, A";
    Members beyond;
    beyond.sort = 5;
    // The empty data string also makes build() skip its checks of describe and body.
    QTest::newRow("sort column not in the result") << beyond << "" << true << "" << true << "SELECT Count(*) FROM T"
                                                   << "SELECT   FROM T" << "";
    Members full;
    full.full = "SELECT x FROM y ORDER BY x";
    QTest::newRow("full SQL verbatim") << full << "A" << true << "q" << true << "" << "" << "SELECT x FROM y ORDER BY x";
}

void TestGridSql::build()
{
    QFETCH(Members, m);
    QFETCH(QString, col);
    QFETCH(bool, isText);
    QFETCH(QString, search);
    QFETCH(bool, forward);
    CVEYGridQuery g;
    g.m_table = m.table;
    g.m_selectList = m.select;
    g.m_filter = m.filter;
    g.m_groupBy = m.group;
    g.m_orderBy = m.order;
    g.m_fullSQL = m.full;
    g.m_sortColumn = m.sort;
    g.m_ascending = m.asc;
    g.m_numericSort = m.numeric;
    g.m_prefixSearch = m.prefix;
    g.m_descPrefix = m.descPrefix;
    const CVEYGridQuery::Sql sql = g.BuildSQL(forward, col, isText, search);
    // A failing QTEST leaves the function, so a wrong count hides the results of the two checks
    // after it.
    QTEST(sql.count, "count");
    QTEST(sql.keyList, "keyList");
    QTEST(sql.data, "data");
    // LIMIT 0 returns the column descriptions without rows. Body and order must join back into
    // exactly the data query; an order added to one but not the other breaks this.
    if (!sql.data.isEmpty() && m.full.isEmpty()) {
        QVERIFY(sql.describe.endsWith(" LIMIT 0"));
        QCOMPARE(sql.order.isEmpty() ? sql.body : sql.body + " ORDER BY " + sql.order, sql.data);
    }
}

void TestGridSql::reverseOrder_data()
{
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("reversed");
    // No direction means ascending, so the reverse has to spell out DESC.
    QTest::newRow("plain") << "A" << "A DESC";
    QTest::newRow("two with directions") << "a ASC, b desc" << "a DESC, b ASC";
    // NULLS FIRST and NULLS LAST swap along with the direction; otherwise the NULLs would stay at
    // the same end and the result would not be a true reversal.
    QTest::newRow("nulls") << "x NULLS FIRST, y DESC NULLS LAST" << "x DESC NULLS LAST, y ASC NULLS FIRST";
    // Only the comma outside parentheses and quotes separates the two terms.
    QTest::newRow("functions keep their commas") << "coalesce(a, 'x, y'), f(b)" << "coalesce(a, 'x, y') DESC, f(b) DESC";
    QTest::newRow("column named like a word") << "last, first" << "last DESC, first DESC";
}

void TestGridSql::reverseOrder()
{
    QFETCH(QString, order);
    QTEST(CVEYGridCursor::ReverseOrder(order), "reversed");
}

void TestGridSql::searchValue()
{
    CVEYGridQuery g;
    g.m_searchText = "50%_'x";
    // The apostrophe is doubled in both calls, but wildcards are escaped only when the second
    // argument of SearchValue is true.
    QCOMPARE(g.GetSearchSQLValue(), QString("50%_''x"));
    QCOMPARE(g.SearchValue(g.m_searchText, true), QString("50\\%\\_''x"));
    g.m_numericSort = true;
    g.m_searchText = "";
    QCOMPARE(g.GetSearchSQLValue(), QString("0"));
    // Leading blanks are skipped and reading stops at the first character after the digits;
    // without digits the result is 0.
    QCOMPARE(CVEYGridQuery::StrToInt("  -42abc"), -42);
    QCOMPARE(CVEYGridQuery::StrToInt("x"), 0);
}

// A sort column without NULLs needs no "IS NULL" branch, so an index on it serves the search.
void TestGridSql::columnWithoutNulls()
{
    CVEYGridQuery g;
    g.m_table = "T";
    g.m_selectList = "A, B";
    g.m_sortColumn = 0;
    g.m_filter = "B > 0";
    // The last argument false says the column has no NULLs. build() omits it and gets the IS NULL
    // branch.
    CVEYGridQuery::Sql sql = g.BuildSQL(true, "A", true, "k", false);
    QCOMPARE(sql.data, QString("SELECT A, B FROM T WHERE (A>='k') AND (B > 0) ORDER BY A ASC"));
    // The head ends before ORDER BY, and headHasWhere tells whether a further condition has to
    // join with AND or start its own WHERE.
    QCOMPARE(sql.head, QString("SELECT A, B FROM T WHERE (A>='k') AND (B > 0)"));
    QVERIFY(sql.headHasWhere);
    sql = g.BuildSQL(true, "A", true, "", false);
    QCOMPARE(sql.head, QString("SELECT A, B FROM T WHERE (B > 0)"));
    g.m_filter.clear();
    // The head also ends before GROUP BY, where a WHERE condition must go, while the body keeps
    // the grouping.
    g.m_groupBy = "A, B";
    sql = g.BuildSQL(true, "A", true, "", false);
    QCOMPARE(sql.head, QString("SELECT A, B FROM T"));
    QVERIFY(!sql.headHasWhere);
    QCOMPARE(sql.body, QString("SELECT A, B FROM T GROUP BY A, B"));
}

void TestGridSql::sortExpression_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("col");
    QTest::addColumn<QString>("expr");
    QTest::newRow("plain column") << "id, title, klasa" << 1 << "title" << "title";
    QTest::newRow("qualified column") << "b.id, b.title" << 1 << "title" << "b.title";
    QTest::newRow("alias") << "id, name AS nazwa" << 1 << "nazwa" << "name";
    QTest::newRow("alias without AS") << "id, b.name n" << 1 << "n" << "b.name";
    QTest::newRow("quoted alias") << "id, name AS \"Tytuł\"" << 1 << "Tytuł" << "name";
    QTest::newRow("expression with alias") << "id, price * 2 AS podwojna" << 1 << "podwojna" << "(price * 2)";
    // PostgreSQL names an unnamed expression ?column?, so that name is accepted for an item
    // without an alias.
    QTest::newRow("expression without a name") << "id, name || '!'" << 1 << "?column?" << "(name || '!')";
    QTest::newRow("function without a name") << "id, upper(name)" << 1 << "upper" << "(upper(name))";
    QTest::newRow("cast keeps its AS") << "id, CAST(x AS int)" << 1 << "x" << "(CAST(x AS int))";
    // NULL is part of the expression here, although a trailing word can be an alias, as in b.name
    // n above.
    QTest::newRow("words at the end are no alias") << "id, x IS NULL" << 1 << "?column?" << "(x IS NULL)";
    QTest::newRow("commas inside a call") << "coalesce(a, b) AS c, d" << 1 << "d" << "d";
    QTest::newRow("distinct") << "DISTINCT name AS n, id" << 0 << "n" << "name";
    QTest::newRow("distinct on") << "DISTINCT ON (grp) grp AS g, id" << 0 << "g" << "grp";
    // A star stands for an unknown number of columns, so index 1 can't be matched to a list item
    // and the result name is used instead.
    QTest::newRow("a star: the name") << "*, name AS n" << 1 << "n" << "n";
    // The item's alias differs from the result column, so its expression is not trusted to be the
    // same column.
    QTest::newRow("another alias: the name") << "id, name AS other" << 1 << "nazwa" << "nazwa";
    QTest::newRow("beyond the list") << "id" << 3 << "x" << "x";
}

void TestGridSql::sortExpression()
{
    QFETCH(QString, select);
    QFETCH(int, index);
    QFETCH(QString, col);
    QTEST(CVEYGridQuery::SortExpression(select, index, col), "expr");
}

void TestGridSql::splitTrailingOrder_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("order");
    // The trailing semicolon is dropped, so it ends up in neither part.
    QTest::newRow("order") << "SELECT a, b FROM t WHERE x = 1 ORDER BY b DESC, a;" << true
                           << "SELECT a, b FROM t WHERE x = 1" << "b DESC, a";
    QTest::newRow("no order") << "SELECT a FROM t" << true << "SELECT a FROM t" << "";
    // Only the last ORDER BY is at the top level, and it is found in lower case too.
    QTest::newRow("orders inside parentheses and quotes")
        << "SELECT a, row_number() OVER (ORDER BY b) FROM t WHERE c = 'x ORDER BY y' order by a" << true
        << "SELECT a, row_number() OVER (ORDER BY b) FROM t WHERE c = 'x ORDER BY y'" << "a";
    // Under a LIMIT the order decides which rows come back, so the statement is refused instead of
    // split.
    QTest::newRow("own limit") << "SELECT a FROM t ORDER BY a LIMIT 10" << false << "" << "";
    QTest::newRow("limit without order") << "SELECT a FROM t LIMIT 10" << false << "" << "";
    QTest::newRow("for update") << "SELECT a FROM t FOR UPDATE" << false << "" << "";
    QTest::newRow("order using") << "SELECT a FROM t ORDER BY a USING >" << false << "" << "";
    QTest::newRow("join using") << "SELECT a FROM t JOIN u USING (id)" << true << "SELECT a FROM t JOIN u USING (id)"
                                << "";
    // FOR inside the parentheses belongs to substring and is not taken for a locking clause.
    QTest::newRow("substring from for") << "SELECT substring(a FROM 1 FOR 2) FROM t ORDER BY 1" << true
                                        << "SELECT substring(a FROM 1 FOR 2) FROM t" << "1";
}

void TestGridSql::splitTrailingOrder()
{
    QFETCH(QString, sql);
    QString body, order;
    QTEST(CVEYGridCursor::SplitTrailingOrder(sql, body, order), "ok");
    QFETCH(bool, ok);
    // When the split is refused, body and order go unchecked, so callers can't rely on what they
    // hold.
    if (ok) {
        QTEST(body, "body");
        QTEST(order, "order");
    }
}

// Runs on a QCoreApplication, so no display is needed. The moc include below must stay because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestGridSql)
#include "tst_grid_sql.moc"
