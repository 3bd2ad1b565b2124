// Paging the data-bound grid over lists the forms build in several ways: a filter with OR, a sort column
// that is an alias or a computed value, a full SQL text of the form's own; and a block query that fails
// on the server. Each list is walked forward and back (page moves, first and last block, a search in the
// middle) and compared with the same rows read in one query.
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridQuery.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "db/SqlStatement.h"

#include <QFile>
#include <functional>
#include <utility>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const int V = 20;
const int kRows = 610;

class Probe : public CVEYGridQuery {
public:
    QStringList errors;
    // Runs once when the first block is drawn (after it was read, before the key list is).
    std::function<void()> afterFirstBlock;

protected:
    void ShowMessage(const QString& text, unsigned) override { errors << text; }
    void Invalidate() override
    {
        if (afterFirstBlock)
            std::exchange(afterFirstBlock, nullptr)();
    }
};

struct List {
    QString select;
    int sort = 1;
    QString filter;
    bool ascending = true;
    bool numeric = false;
    QString fullSQL;
    QString expectedSQL; // the same rows, in the order the grid must show them
};
} // namespace
Q_DECLARE_METATYPE(List)

class TestGridPaging : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;

    QStringList ids(const QString& sql)
    {
        QStringList out;
        CSQLQuery q;
        q.SetConnection(&m_db->connection());
        q.SetRowsetSize(500);
        q.SetSQL(sql);
        if (!q.Open())
            return {QStringLiteral("query failed: ") + sql};
        for (int n; (n = q.FetchNextBlock()) > 0;)
            for (int r = 0; r < n; ++r)
                out << q.GetString(0, r);
        return out;
    }
    static QStringList block(const CVEYGridQuery& g)
    {
        QStringList out;
        for (int r = 0; r < g.GetRowCount(); ++r)
            out << g.GetCellText(0, r);
        return out;
    }
    void setUp(CVEYGridQuery& g, const List& l)
    {
        g.SetConnection(&m_db->connection());
        g.m_table = "pages";
        g.m_selectList = l.select;
        g.m_sortColumn = l.sort;
        g.m_filter = l.filter;
        g.m_ascending = l.ascending;
        g.m_numericSort = l.numeric;
        g.m_fullSQL = l.fullSQL;
        g.SetVisibleRowCount(V);
    }
    static void addLists();

private slots:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void walkForwardAndBack_data() { addLists(); }
    void walkForwardAndBack();
    void searchInTheMiddle_data();
    void searchInTheMiddle();
    void fullSqlKeepsItsOrder_data();
    void fullSqlKeepsItsOrder();
    void failingBlockIsAnError_data();
    void failingBlockIsAnError();
    void keysInTheWindow();
    void brokenKeyListIsAnError();
    void rowsChangedBetweenPages_data();
    void rowsChangedBetweenPages();
};

void TestGridPaging::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
    m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Empty);
    QVERIFY(m_db->ok());
    // Names come in threes (equal sort values); no sort value is NULL, so blocks inside a result start
    // from a sort value read before.
    QVERIFY(m_db->exec("CREATE EXTENSION IF NOT EXISTS citext"));
    QVERIFY(m_db->exec(QString("CREATE TABLE pages (id int PRIMARY KEY, name citext NOT NULL, grp int NOT NULL, "
                               "price numeric(8,2) NOT NULL);"
                               "INSERT INTO pages SELECT g, 'N' || lpad((g / 3)::text, 3, '0'), g % 5, (g % 37) * 1.5 "
                               "FROM generate_series(1, %1) g;"
                               "CREATE INDEX pages_name ON pages (name)")
                           .arg(kRows)));
}

void TestGridPaging::addLists()
{
    QTest::addColumn<List>("list");
    List l;
    l.select = "id, name, grp";
    l.filter = "grp = 1 OR grp = 2";
    l.expectedSQL = "SELECT id FROM pages WHERE grp IN (1, 2) ORDER BY name, id";
    QTest::newRow("filter with OR") << l;
    l.select = "id, name AS nazwa, grp";
    l.filter.clear();
    l.expectedSQL = "SELECT id FROM pages ORDER BY name, id";
    QTest::newRow("aliased column") << l;
    l.filter = "grp = 1 OR grp = 2";
    l.ascending = false;
    l.expectedSQL = "SELECT id FROM pages WHERE grp IN (1, 2) ORDER BY name DESC, id";
    QTest::newRow("aliased column, descending, filter with OR") << l;
    l = List();
    l.select = "id, lower(name) AS klucz, grp";
    l.expectedSQL = "SELECT id FROM pages ORDER BY lower(name), id";
    QTest::newRow("computed text with a name") << l;
    l.select = "id, price * 2 AS podwojna, name";
    l.numeric = true;
    l.expectedSQL = "SELECT id FROM pages ORDER BY price * 2, id";
    QTest::newRow("computed number with a name") << l;
    l = List();
    l.select = "id, name || '!', grp";
    l.expectedSQL = "SELECT id FROM pages ORDER BY name || '!', id";
    QTest::newRow("computed text without a name") << l;
    l.select = "id, name, row_number() OVER (ORDER BY id) AS nr";
    l.expectedSQL = "SELECT id FROM pages ORDER BY name, id";
    QTest::newRow("window function in the list") << l;
}

// Page Down from the top to the end, Page Up from the end to the top, then the first and the last block:
// every row comes once, in the order of the list.
void TestGridPaging::walkForwardAndBack()
{
    QFETCH(List, list);
    TestMessageBoxes boxes;
    const QStringList all = ids(list.expectedSQL);
    QVERIFY(all.size() > 5 * V);
    Probe g;
    setUp(g, list);
    QVERIFY(g.Open());
    QCOMPARE(block(g), all.mid(0, V));
    QStringList seen = block(g);
    for (int guard = 0; guard < 200 && g.PageDown() && g.m_blockPos != 2; ++guard)
        seen += block(g);
    QCOMPARE(g.m_blockPos, 2);
    QCOMPARE(seen, all);
    QCOMPARE(block(g), all.mid(all.size() - V));
    QVERIFY(!g.PageDown());

    // Back up: each block ends where the one below it began, the top block is the first of the list.
    int start = int(all.size()) - V;
    for (int guard = 0; guard < 200 && g.PageUp(); ++guard) {
        const int expectedStart = qMax(0, start - V);
        QCOMPARE(block(g), all.mid(expectedStart, V));
        start = expectedStart;
    }
    QCOMPARE(start, 0);
    QCOMPARE(g.m_blockPos, 0);
    QVERIFY(g.MoveLastBlock());
    QCOMPARE(block(g), all.mid(all.size() - V));
    QVERIFY(g.MoveFirstBlock());
    QCOMPARE(block(g), all.mid(0, V));
    // One row at a time across a few block starts.
    for (int i = 1; i <= 2 * V + 3; ++i) {
        QVERIFY(g.LineDown());
        QCOMPARE(block(g), all.mid(i, V));
    }
    QVERIFY(g.errors.isEmpty());
    QCOMPARE(boxes.count(), 0);
}

void TestGridPaging::searchInTheMiddle_data()
{
    addLists();
}

// A search positions the list at a key in its middle; paging on from there, back over the key and on to
// the top shows the rows of the list in order, none left out.
void TestGridPaging::searchInTheMiddle()
{
    QFETCH(List, list);
    const QStringList all = ids(list.expectedSQL);
    Probe g;
    setUp(g, list);
    QVERIFY(g.Open());
    // The key of a row in the middle that starts a run of equal keys.
    for (int guard = 0; guard < 6; ++guard)
        QVERIFY(g.PageDown());
    int r = 0;
    while (r + 1 < g.GetRowCount() && g.KeyOfRow(r) == g.KeyOfRow(r + 1))
        ++r;
    ++r;
    QVERIFY(r < g.GetRowCount());
    const QString key = g.KeyOfRow(r);
    const int at = int(all.indexOf(g.GetCellText(0, r)));
    QVERIFY(at > 2 * V);
    if (list.ascending) {
        g.Seek(key);
        QCOMPARE(g.m_searchText, key);
        QCOMPARE(block(g), all.mid(at, V));
        QVERIFY(g.PageDown());
        QCOMPARE(block(g), all.mid(at + V, V));
        QVERIFY(g.PageUp());
        QCOMPARE(block(g), all.mid(at, V));
        // Over the key: the rows just before it, then on to the top.
        g.SetCurRow(0);
        QVERIFY(g.PageUp());
        int first = int(all.indexOf(g.GetCellText(0, 0)));
        QVERIFY(first >= 0 && first < at);
        QCOMPARE(block(g), all.mid(first, V));
        for (int guard = 0; guard < 100 && g.PageUp(); ++guard) {
            const int next = int(all.indexOf(g.GetCellText(0, 0)));
            QCOMPARE(block(g), all.mid(next, V));
            // Each block ends where the one below began; at the top the first block comes once more,
            // now known to be the first.
            QVERIFY((next < first && next >= first - V) || (next == 0 && g.m_blockPos == 0));
            first = next;
        }
        QCOMPARE(first, 0);
        QCOMPARE(g.m_blockPos, 0);
    } else {
        // Descending: the search keeps the rows that start with the text.
        g.Seek(key);
        QVERIFY(g.GetRowCount() > 0);
        for (int i = 0; i < g.GetRowCount(); ++i)
            QVERIFY2(g.KeyOfRow(i).isEmpty() || g.KeyOfRow(i).startsWith(key, Qt::CaseInsensitive),
                     qPrintable(g.KeyOfRow(i)));
    }
}

void TestGridPaging::fullSqlKeepsItsOrder_data()
{
    QTest::addColumn<List>("list");
    List l;
    l.sort = -1;
    l.fullSQL = "SELECT id, grp FROM pages WHERE grp < 3 ORDER BY grp";
    l.expectedSQL = "SELECT id FROM pages WHERE grp < 3 ORDER BY grp, id";
    QTest::newRow("order with equal values") << l;
    l.fullSQL = "SELECT p.id, p.name FROM pages p WHERE p.grp <> 0 ORDER BY p.price DESC, p.name;";
    l.expectedSQL = "SELECT id FROM pages WHERE grp <> 0 ORDER BY price DESC, name, id";
    QTest::newRow("order by columns outside the result") << l;
    l.fullSQL = "SELECT id, name FROM pages WHERE grp = 4";
    l.expectedSQL = "SELECT id FROM pages WHERE grp = 4 ORDER BY id";
    QTest::newRow("no order of its own") << l;
    l.fullSQL = "SELECT id, grp FROM pages ORDER BY grp DESC, id LIMIT 200";
    l.expectedSQL = "SELECT id FROM pages ORDER BY grp DESC, id LIMIT 200";
    QTest::newRow("its own limit") << l;
}

// A full SQL text of the form's own: its blocks follow its order, each row once, also from the end.
void TestGridPaging::fullSqlKeepsItsOrder()
{
    QFETCH(List, list);
    const QStringList all = ids(list.expectedSQL);
    QVERIFY(all.size() > 5 * V);
    Probe g;
    setUp(g, list);
    QVERIFY(g.Open());
    QStringList seen = block(g);
    for (int guard = 0; guard < 200 && g.PageDown() && g.m_blockPos != 2; ++guard)
        seen += block(g);
    QCOMPARE(seen, all);
    QCOMPARE(block(g), all.mid(all.size() - V));
    int start = int(all.size()) - V;
    for (int guard = 0; guard < 200 && g.PageUp(); ++guard) {
        start = qMax(0, start - V);
        QCOMPARE(block(g), all.mid(start, V));
    }
    QCOMPARE(start, 0);
    QVERIFY(g.errors.isEmpty());
}

void TestGridPaging::failingBlockIsAnError_data()
{
    QTest::addColumn<QString>("move");
    QTest::addColumn<bool>("searched");
    QTest::newRow("page down") << "PageDown" << false;
    QTest::newRow("page up") << "PageUp" << false;
    QTest::newRow("page up over the search text") << "PageUp" << true;
    QTest::newRow("line down") << "LineDown" << false;
    QTest::newRow("line up over the search text") << "LineUp" << true;
    QTest::newRow("last block") << "MoveLastBlock" << false;
    QTest::newRow("first block") << "MoveFirstBlock" << true;
    QTest::newRow("search") << "Seek" << false;
}

// A block query that fails on the server is reported and leaves the block as it was: it is not taken
// for the end (or the start) of the list.
void TestGridPaging::failingBlockIsAnError()
{
    QFETCH(QString, move);
    QFETCH(bool, searched);
    QVERIFY(m_db->exec("DROP TABLE IF EXISTS fails; CREATE TABLE fails AS SELECT * FROM pages"));
    List l;
    l.select = "id, name, grp";
    Probe g;
    setUp(g, l);
    g.m_table = "fails";
    QVERIFY(g.Open());
    for (int i = 0; i < 3; ++i)
        QVERIFY(g.PageDown());
    if (searched) {
        // The first row of a result anchored at a search text: the move re-queries.
        g.Seek(g.KeyOfRow(0));
        QCOMPARE(g.GetRowCount(), V);
        g.SetCurRow(0);
    }
    const QStringList before = block(g);
    const int pos = g.m_blockPos;
    const QString search = g.m_searchText;
    QVERIFY(m_db->exec("ALTER TABLE fails RENAME TO fails_away"));
    bool moved = true;
    if (move == "PageDown")
        moved = g.PageDown();
    else if (move == "PageUp")
        moved = g.PageUp();
    else if (move == "LineDown")
        moved = g.LineDown();
    else if (move == "LineUp")
        moved = g.LineUp();
    else if (move == "MoveLastBlock")
        moved = g.MoveLastBlock();
    else if (move == "MoveFirstBlock")
        moved = g.MoveFirstBlock();
    else if (move == "Seek")
        g.Seek("N1");
    QVERIFY(m_db->exec("ALTER TABLE fails_away RENAME TO fails"));
    if (move != "Seek") {
        QVERIFY(!moved);
        QCOMPARE(g.m_searchText, search);
    }
    QCOMPARE(block(g), before);
    QCOMPARE(g.m_blockPos, pos);
    QCOMPARE(g.errors.size(), 1);
    QVERIFY2(g.errors.first().contains("fails"), qPrintable(g.errors.first()));
    // The failure and the query are in the log.
    QFile log(m_home.path() + "/Korfin/VEY Lumetra/LOG/vey.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(log.readAll()).contains("FROM fails"));
    // With the table back the same move goes on.
    g.errors.clear();
    if (move == "PageDown") {
        QVERIFY(g.PageDown());
        QVERIFY(block(g) != before);
    }
    QVERIFY(g.errors.isEmpty());
}

// The keys of the window over an aliased column and a filter with OR: Page Down to the end, End, Home,
// Page Up; a failing block shows one message box.
void TestGridPaging::keysInTheWindow()
{
    TestMessageBoxes boxes;
    const QStringList all = ids("SELECT id FROM pages WHERE grp IN (1, 2) ORDER BY name, id");
    QWidget parent;
    parent.resize(600, 500);
    auto* grid = new CVEYGrid(&parent, QRect(0, 0, 600, 31 + 2 + 18 * (V + 1) + 20), true);
    grid->SetConnection(&m_db->connection());
    grid->SetColumnCount(3);
    grid->SetColumn(0, "Id", 60);
    grid->SetColumn(1, "Nazwa", 300);
    grid->SetColumn(2, "Grupa", 100);
    grid->m_table = "pages";
    grid->m_selectList = "id, name AS nazwa, grp";
    grid->m_filter = "grp = 1 OR grp = 2";
    grid->m_sortColumn = 1;
    parent.show();
    QVERIFY(grid->Open());
    const int v = grid->GetVisibleRowCount();
    QVERIFY(v > 5);
    QStringList seen = block(*grid);
    QTest::keyClick(grid, Qt::Key_PageDown); // to the last row of the block
    QCOMPARE(grid->GetCurRow(), v - 1);
    for (int guard = 0; guard < 200; ++guard) {
        const QStringList shown = block(*grid);
        QTest::keyClick(grid, Qt::Key_PageDown);
        if (block(*grid) == shown)
            break; // at the end
        seen += block(*grid);
    }
    QCOMPARE(seen, all);
    QTest::keyClick(grid, Qt::Key_Home);
    QCOMPARE(block(*grid), all.mid(0, v));
    QCOMPARE(grid->GetCurRow(), 0);
    QTest::keyClick(grid, Qt::Key_End);
    QCOMPARE(block(*grid), all.mid(all.size() - v));
    QCOMPARE(grid->GetCurRow(), grid->LastRow());
    QTest::keyClick(grid, Qt::Key_PageUp); // to row 0
    QTest::keyClick(grid, Qt::Key_PageUp);
    QCOMPARE(block(*grid), all.mid(all.size() - 2 * v, v));
    QCOMPARE(boxes.count(), 0);
    // A failing block: one box, however often the user tries.
    QVERIFY(m_db->exec("ALTER TABLE pages RENAME TO pages_away"));
    const QStringList before = block(*grid);
    QTest::keyClick(grid, Qt::Key_PageUp);
    QTest::keyClick(grid, Qt::Key_PageUp);
    QVERIFY(m_db->exec("ALTER TABLE pages_away RENAME TO pages"));
    QCOMPARE(block(*grid), before);
    QCOMPARE(boxes.count(), 1);
    QVERIFY(grid->m_errorShown);
    QTest::keyClick(grid, Qt::Key_PageUp);
    QCOMPARE(block(*grid), all.mid(all.size() - 3 * v, v));
}

// A key list whose read breaks off is reported and not used: a search in it would miss rows.
void TestGridPaging::brokenKeyListIsAnError()
{
    QVERIFY(m_db->exec("CREATE OR REPLACE FUNCTION page_key(p_id int) RETURNS int LANGUAGE plpgsql AS $$ BEGIN "
                       "IF p_id > 300 AND current_setting('vey.keys', true) = 'broken' THEN "
                       "RAISE EXCEPTION 'klucz % nieczytelny', p_id; END IF; RETURN p_id; END $$"));
    CSQLConnection conn;
    conn.m_dsn = TestDb::ChunkedConnectionString(m_db->name());
    QVERIFY(conn.Open());
    Probe g;
    List l;
    l.select = "page_key(id) AS k, name";
    l.sort = 0;
    l.numeric = true;
    setUp(g, l);
    g.SetConnection(&conn);
    g.m_keyListFlag = true;
    g.afterFirstBlock = [&conn] { QVERIFY(Sql::Exec(&conn, "SET vey.keys = 'broken'")); };
    QVERIFY(g.Open());
    QCOMPARE(g.GetRowCount(), V);
    QCOMPARE(g.errors.size(), 1);
    QVERIFY2(g.errors.first().contains("nieczytelny"), qPrintable(g.errors.first()));
    QCOMPARE(g.m_keyCount, 0);
}

void TestGridPaging::rowsChangedBetweenPages_data()
{
    QTest::addColumn<bool>("down");
    QTest::addColumn<bool>("insert");
    QTest::addColumn<bool>("ascending");
    QTest::newRow("row added above, page down") << true << true << true;
    QTest::newRow("row deleted above, page down") << true << false << true;
    QTest::newRow("row added above, page down, descending") << true << true << false;
    QTest::newRow("row added above, page up") << false << true << true;
    QTest::newRow("row deleted above, page up") << false << false << true;
    QTest::newRow("row deleted above, page up, descending") << false << false << false;
}

// Another workstation adds or deletes a row among equal names above the block between two pages: the
// next page begins right after the last row shown (the page up ends right before the first one), none
// left out and none shown twice.
void TestGridPaging::rowsChangedBetweenPages()
{
    QFETCH(bool, down);
    QFETCH(bool, insert);
    QFETCH(bool, ascending);
    QVERIFY(m_db->exec("DROP TABLE IF EXISTS shifting; CREATE TABLE shifting AS SELECT * FROM pages; "
                       "ALTER TABLE shifting ALTER name SET NOT NULL"));
    const QString order = ascending ? "name, id" : "name DESC, id";
    const QString listSQL = "SELECT id FROM shifting ORDER BY " + order;
    const QStringList all = ids(listSQL);
    const auto nameOf = [&](const QString& id) { return ids("SELECT name FROM shifting WHERE id = " + id).value(0); };
    List l;
    l.select = "id, name, grp";
    l.ascending = ascending;
    Probe g;
    setUp(g, l);
    g.m_table = "shifting";
    QVERIFY(g.Open());
    // A block whose edge row (the last going down, the first going up) lies inside a run of three equal
    // names, past the first few blocks.
    QString edge;
    for (int guard = 0; guard < 20 && edge.isEmpty(); ++guard) {
        QVERIFY(g.PageDown());
        const QString id = block(g).value(down ? V - 1 : 0);
        const int at = int(all.indexOf(id));
        if (at < 3 * V || at + 1 >= all.size())
            continue;
        if (nameOf(all.at(at - 1)) == nameOf(id) && nameOf(all.at(at + 1)) == nameOf(id))
            edge = id;
    }
    QVERIFY(!edge.isEmpty());
    const QString name = nameOf(edge);
    // The change, made by another workstation: a row among the edge row's equals that sorts before it,
    // or the row just before it deleted (for a page up: a row above the new block).
    CSQLConnection other;
    other.m_dsn = m_db->connectionString();
    QVERIFY(other.Open());
    const int at = int(all.indexOf(edge));
    QString change;
    if (insert)
        change = QString("INSERT INTO shifting VALUES (-1, '%1', 1, 0)").arg(down ? name : nameOf(all.at(at - 1)));
    else
        change = QString("DELETE FROM shifting WHERE id = %1").arg(down ? all.at(at - 1) : all.at(at - V));
    QVERIFY(Sql::Exec(&other, change));
    const QStringList now = ids(listSQL);
    const int edgeNow = int(now.indexOf(edge));
    if (down) {
        QVERIFY(g.PageDown());
        QCOMPARE(block(g), now.mid(edgeNow + 1, V));
    } else {
        QVERIFY(g.PageUp());
        QCOMPARE(block(g), now.mid(edgeNow - V, V));
    }
    QVERIFY(g.errors.isEmpty());
}

QTEST_MAIN(TestGridPaging)
#include "tst_grid_paging.moc"

