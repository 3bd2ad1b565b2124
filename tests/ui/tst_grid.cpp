// The data-bound grid over a real database: paging, search and its re-anchoring, the key list, the
// count of a grouped query, the lost link, and in the window: marks by keyboard and mouse, the parent
// notices, and saved views.
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridQuery.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/CVEYToolTip.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const int kRows = 3000;
const int V = 20;

// The plain query object with the row notices recorded.
class GridProbe : public CVEYGridQuery {
public:
    QList<int> selChanges;

protected:
    void OnSelChange(int row) override { selChanges << row; }
};
} // namespace

class TestGrid : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    QStringList m_order;       // ids of the whole result in the grid's order by title
    QHash<int, QString> m_title; // id -> title ("" for NULL)

    void setUp(CVEYGridQuery& g)
    {
        g.SetConnection(&m_db->connection());
        g.m_table = "books";
        g.m_selectList = "id, title, klasa";
        g.m_sortColumn = 1;
        g.SetVisibleRowCount(V);
    }
    QStringList blockIds(const CVEYGridQuery& g) const
    {
        QStringList ids;
        for (int r = 0; r < g.GetRowCount(); ++r)
            ids << g.GetCellText(0, r);
        return ids;
    }
    QStringList expected(int from, int count) const { return m_order.mid(from, count); }
    int indexOfTitle(const QString& t) const
    {
        for (int i = 0; i < m_order.size(); ++i)
            if (m_title.value(m_order[i].toInt()) == t)
                return i;
        return -1;
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void pagesWalkTheWholeResult();
    void lastBlockAndBackUp();
    void onlyBlocksAreRead();
    void blocksFromKnownValues();
    void reopenedUnderAnotherFilter();
    void seekPositionsAndReanchors();
    void anchoredEdges();
    void wildcardsAreLiteral();
    void anyTextOnTypedColumns();
    void keyList();
    void groupedCountCountsGroups();
    void toldResultIsNotAsked();
    void emptyAndFailingResults();
    void lostLinkRestarts();
    void marksByKeyboardAndMouse();
    void parentNotices();
    void typingSearches();
    void pushAndPopView();
    void layoutPaintAndFont();
};

void TestGrid::initTestCase()
{
    qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
    QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
    m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Empty);
    QVERIFY(m_db->ok());
    // Titles come in threes (equal sort values), a few are NULL, some carry LIKE wildcards.
    QVERIFY(m_db->exec("CREATE EXTENSION IF NOT EXISTS citext"));
    QVERIFY(m_db->exec(QString("CREATE TABLE books (id int PRIMARY KEY, title citext, klasa int);"
                               "INSERT INTO books SELECT g, CASE WHEN g % 500 = 0 THEN NULL "
                               "ELSE 'T' || lpad((g / 3)::text, 4, '0') END, g % 7 FROM generate_series(1, %1) g;"
                               "INSERT INTO books VALUES (%2, 'A%B', 1), (%3, 'A_C', 2), (%4, 'AxB', 3), (%5, 'ab', 4);"
                               "INSERT INTO books SELECT g, (ARRAY['Mixed', 'mixed', 'MIXED'])[1 + g % 3], 1 "
                               "FROM generate_series(%6, %7) g;"
                               "CREATE INDEX books_title ON books (title)")
                           .arg(QString::number(kRows), QString::number(kRows + 1), QString::number(kRows + 2), QString::number(kRows + 3), QString::number(kRows + 4), QString::number(kRows + 20), QString::number(kRows + 44))));
    CSQLQuery q;
    q.SetConnection(&m_db->connection());
    q.SetRowsetSize(500);
    q.SetSQL("SELECT id, title FROM books ORDER BY title ASC, id, title, klasa");
    QVERIFY(q.Open());
    for (int n; (n = q.FetchNextBlock()) > 0;)
        for (int r = 0; r < n; ++r) {
            m_order << q.GetString(0, r);
            m_title.insert(q.GetInt(0, r), q.GetString(1, r));
        }
    QCOMPARE(m_order.size(), kRows + 4 + 25);
}

void TestGrid::pagesWalkTheWholeResult()
{
    GridProbe g;
    setUp(g);
    QVERIFY(g.Open());
    QCOMPARE(g.m_totalRows, kRows + 4 + 25);
    QCOMPARE(g.m_blockPos, 0);
    QCOMPARE(blockIds(g), expected(0, V));
    QCOMPARE(g.selChanges, QList<int>{0});
    // Page by page to the end: no row twice, none left out (equal titles included), then the last block.
    QStringList seen = blockIds(g);
    int pages = 0;
    while (g.PageDown() && g.m_blockPos != 2 && pages < 1000) {
        seen += blockIds(g);
        ++pages;
    }
    QCOMPARE(g.m_blockPos, 2);
    QCOMPARE(seen, m_order);
    QCOMPARE(blockIds(g), expected(m_order.size() - V, V));
    QVERIFY(!g.PageDown()); // the last block stays
    // Line moves shift the block by one row.
    QVERIFY(g.MoveFirstBlock());
    g.m_blockPos = 1;
    QVERIFY(g.LineDown());
    QCOMPARE(blockIds(g), expected(1, V));
    QVERIFY(g.LineUp());
    QCOMPARE(blockIds(g), expected(0, V));
    // At the top of the whole result nothing is fetched.
    QVERIFY(!g.LineUp());
    QCOMPARE(g.m_blockPos, 0);
    QVERIFY(!g.PageUp());
    QVERIFY(g.Close(true));
}

void TestGrid::lastBlockAndBackUp()
{
    GridProbe g;
    setUp(g);
    QVERIFY(g.Open());
    QVERIFY(g.MoveLastBlock());
    QCOMPARE(g.m_blockPos, 2);
    const int n = int(m_order.size());
    QCOMPARE(blockIds(g), expected(n - V, V));
    QVERIFY(!g.MoveLastBlock());
    // Upwards from the end the blocks are counted from the end.
    QVERIFY(g.PageUp());
    QCOMPARE(blockIds(g), expected(n - 2 * V, V));
    QVERIFY(g.LineUp());
    QCOMPARE(blockIds(g), expected(n - 2 * V - 1, V));
    QVERIFY(g.LineDown());
    QVERIFY(g.PageDown());
    QCOMPARE(blockIds(g), expected(n - V, V));
    // Descending order: the first block is the end of the ascending one.
    GridProbe d;
    setUp(d);
    d.m_ascending = false;
    QVERIFY(d.Open());
    QStringList rev;
    CSQLQuery q;
    q.SetConnection(&m_db->connection());
    q.SetRowsetSize(500);
    q.SetSQL("SELECT id FROM books ORDER BY title DESC, id, title, klasa");
    QVERIFY(q.Open());
    for (int n; (n = q.FetchNextBlock()) > 0;)
        for (int r = 0; r < n; ++r)
            rev << q.GetString(0, r);
    QCOMPARE(blockIds(d), rev.mid(0, V));
    QVERIFY(d.MoveLastBlock());
    QCOMPARE(blockIds(d), rev.mid(rev.size() - V, V));
}

void TestGrid::onlyBlocksAreRead()
{
    GridProbe g;
    setUp(g);
    QVERIFY(g.Open());
    const auto limited = [&] {
        const QString sql = g.Cursor().LastSQL();
        return sql.contains(QString(" LIMIT %1").arg(V)) ? QString() : sql;
    };
    QCOMPARE(limited(), QString());
    g.PageDown();
    QCOMPARE(limited(), QString());
    g.MoveLastBlock();
    QCOMPARE(limited(), QString());
    g.Seek("T05");
    QCOMPARE(limited(), QString());
    g.LineUp();
    QCOMPARE(limited(), QString());
    QVERIFY(g.GetRowCount() <= V);
}

// Without NULL sort values the blocks inside the result start from a sort value read before, with a
// short OFFSET only over equal values (also values equal but for letter case).
void TestGrid::blocksFromKnownValues()
{
    QStringList nonNull = m_order;
    nonNull.erase(std::remove_if(nonNull.begin(), nonNull.end(),
                                 [&](const QString& id) { return m_title.value(id.toInt()).isEmpty(); }),
                  nonNull.end());
    GridProbe g;
    setUp(g);
    g.m_filter = "title IS NOT NULL";
    QVERIFY(g.Open());
    QList<QStringList> blocks{blockIds(g)};
    QString middle;
    while (g.PageDown() && g.m_blockPos != 2) {
        blocks << blockIds(g);
        if (blocks.size() == 100)
            middle = g.Cursor().LastSQL();
    }
    QStringList seen;
    for (const QStringList& b : blocks)
        seen += b;
    QCOMPARE(seen, nonNull);
    QVERIFY2(middle.contains("title>='"), qPrintable(middle));
    QVERIFY2(middle.section(" OFFSET ", 1).toInt() <= V, qPrintable(middle));
    // Back up page by page from the next to last block: the same blocks again.
    QVERIFY(g.MoveFirstBlock());
    for (int i = 1; i < blocks.size() - 1; ++i)
        QVERIFY(g.PageDown());
    for (int i = int(blocks.size()) - 2; i > 0; --i) {
        QCOMPARE(blockIds(g), blocks[i]);
        QVERIFY(g.PageUp());
    }
    QCOMPARE(blockIds(g), blocks[0]);
    // Line moves across the run of titles equal but for case.
    g.Seek("mixed");
    QCOMPARE(g.GetCellText(0, 0), nonNull[int(nonNull.indexOf(QString::number(kRows + 20)))]);
    const int at = int(nonNull.indexOf(g.GetCellText(0, 0)));
    g.m_searchText.clear();
    for (int i = 1; i <= 30; ++i) {
        QVERIFY(g.LineDown());
        QCOMPARE(blockIds(g), nonNull.mid(at + i, V));
    }
}

// The grid reopened under another filter asks again whether the sort column holds rows without a value
// (the list's columns it knows from the first open): the rows without a title come back at the end.
void TestGrid::reopenedUnderAnotherFilter()
{
    GridProbe g;
    setUp(g);
    g.m_filter = "title IS NOT NULL";
    QVERIFY(g.Open());
    QVERIFY(g.PageDown());
    QVERIFY2(g.Cursor().LastSQL().contains("title>='"), qPrintable(g.Cursor().LastSQL()));
    QVERIFY(g.Close(false));
    g.m_filter.clear();
    QVERIFY(g.Open());
    QCOMPARE(g.m_totalRows, kRows + 4 + 25);
    QStringList seen = blockIds(g);
    for (int pages = 0; g.PageDown() && g.m_blockPos != 2 && pages < 1000; ++pages)
        seen += blockIds(g);
    QCOMPARE(seen, m_order);
}

void TestGrid::seekPositionsAndReanchors()
{
    GridProbe g;
    setUp(g);
    QVERIFY(g.Open());
    g.Seek("t0500"); // case ignored: citext
    QCOMPARE(g.m_searchText, QString("t0500"));
    const int at = indexOfTitle("T0500");
    QCOMPARE(blockIds(g), expected(at, V));
    QCOMPARE(g.GetCurRow(), 0);
    QCOMPARE(g.m_blockPos, 1);
    // Paging inside the anchored result.
    QVERIFY(g.PageDown());
    QCOMPARE(blockIds(g), expected(at + V, V));
    QVERIFY(g.PageUp());
    QCOMPARE(blockIds(g), expected(at, V));
    // A text after every value: the last block of the whole result, position 2.
    GridProbe nn;
    setUp(nn);
    nn.m_filter = "title IS NOT NULL";
    QVERIFY(nn.Open());
    nn.Seek("zzz");
    QCOMPARE(nn.m_blockPos, 2);
    QStringList nonNull = m_order;
    nonNull.erase(std::remove_if(nonNull.begin(), nonNull.end(),
                                 [&](const QString& id) { return m_title.value(id.toInt()).isEmpty(); }),
                  nonNull.end());
    QCOMPARE(blockIds(nn), nonNull.mid(nonNull.size() - V, V));
    QVERIFY(nn.m_searchText.isEmpty());
    // With rows without a title, those rows are what lies after every text.
    g.Seek("zzz");
    QCOMPARE(g.GetCellText(1, 0), QString());
    // FindText on a row of the block only moves the current row.
    g.Seek("T0300");
    const int queries = g.Cursor().QueriesRun();
    g.FindText(m_title.value(g.GetCellInt(0, 5)));
    QCOMPARE(g.Cursor().QueriesRun(), queries);
    QCOMPARE(g.GetCurRow(), 3); // the first row with that title (rows 3, 4, 5 share it)
    // An empty text reopens the whole result from its top.
    g.Seek("");
    QCOMPARE(g.m_blockPos, 0);
    QCOMPARE(blockIds(g), expected(0, V));
}

void TestGrid::anchoredEdges()
{
    GridProbe g;
    setUp(g);
    QVERIFY(g.Open());
    g.Seek("T0500");
    const int at = indexOfTitle("T0500");
    // Up from the first row of the anchored result: the rows just before the anchor come in, and the
    // former first row lies directly below the new current row.
    QVERIFY(g.LineUp());
    QVERIFY(g.m_reanchored);
    const int cur = g.GetCurRow();
    QCOMPARE(g.GetCellText(0, cur + 1), m_order[at]);
    QCOMPARE(g.GetCellText(0, cur), m_order[at - 1]);
    // Down again to the end of that backward result and beyond: the result is anchored forward again.
    g.SetCurRow(V - 1);
    const QString last = g.GetCellText(0, V - 1);
    const int li = int(m_order.indexOf(last));
    bool moved = false;
    for (int i = 0; i < 6; ++i)
        moved = g.LineDown() || moved;
    QVERIFY(moved);
    QVERIFY(m_order.indexOf(g.GetCellText(0, g.LastRow())) > li);
    // Page up from the first block of an anchored result goes back before the anchor.
    g.Seek("T0700");
    const int at7 = indexOfTitle("T0700");
    QVERIFY(g.PageUp());
    QCOMPARE(g.GetCellText(1, g.LastRow()), QString("T0700"));
    QVERIFY(m_order.indexOf(g.GetCellText(0, 0)) < at7);
    // Page down through an anchored result to its end.
    g.Seek("T0990");
    for (int guard = 0; guard < 50; ++guard) {
        g.SetCurRow(g.LastRow());
        if (g.GetCurRow() != V - 1 || !g.PageDown())
            break;
    }
    QCOMPARE(g.GetCellText(0, g.LastRow()), m_order.last());
    // The same with a result of exactly one block: the move past its end anchors at its last row.
    GridProbe e;
    setUp(e);
    e.m_filter = "title IS NOT NULL AND id <> 2979";
    QVERIFY(e.Open());
    e.Seek("T0993"); // T0993 to T0999, three rows each, less one: 20 rows
    QCOMPARE(e.GetRowCount(), V);
    e.SetCurRow(V - 1);
    QVERIFY(e.PageDown());
    QCOMPARE(e.GetCellText(1, 0), QString("T0999"));
    QCOMPARE(e.GetRowCount(), 3);
    QVERIFY(!e.LineDown() || e.GetCellText(1, e.LastRow()) == QString("T0999"));
}

void TestGrid::wildcardsAreLiteral()
{
    GridProbe g;
    setUp(g);
    g.m_prefixSearch = true;
    QVERIFY(g.Open());
    g.Seek("A%");
    QStringList titles;
    for (int r = 0; r < g.GetRowCount(); ++r)
        if (!g.GetCellText(1, r).isEmpty())
            titles << g.GetCellText(1, r);
    QCOMPARE(titles, QStringList{"A%B"});
    g.Seek("a_");
    titles.clear();
    for (int r = 0; r < g.GetRowCount(); ++r)
        if (!g.GetCellText(1, r).isEmpty())
            titles << g.GetCellText(1, r);
    QCOMPARE(titles, QStringList{"A_C"});
}

// Whatever is typed into the search box of a grid sorted by a number, date or other typed column, the
// server never gets the text to convert: a number column is searched by the number the text starts with
// (none: from the top), any other by its text form.
void TestGrid::anyTextOnTypedColumns()
{
    TestMessageBoxes boxes;
    QVERIFY(m_db->exec("CREATE TABLE typed (id int PRIMARY KEY, n int, s smallint, big bigint, d numeric(8,2), "
                       "dt date, ts timestamp);"
                       "INSERT INTO typed SELECT g, g, g, g, g / 4.0, DATE '2024-01-01' + g, "
                       "TIMESTAMP '2024-01-01 08:00' + g * INTERVAL '1 hour' FROM generate_series(1, 60) g"));
    const QStringList texts = {"d", "12a", "12,5", "-7", "99999999999999999999999", "2024-1", "x'y", " 0012"};
    for (int column = 1; column <= 6; ++column)
        for (const bool numeric : {false, true})
            for (const bool ascending : {true, false}) {
                GridProbe g;
                g.SetConnection(&m_db->connection());
                g.m_table = "typed";
                g.m_selectList = "id, n, s, big, d, dt, ts";
                g.m_sortColumn = column;
                g.m_numericSort = numeric;
                g.m_ascending = ascending;
                g.SetVisibleRowCount(V);
                QVERIFY(g.Open());
                for (const QString& text : texts) {
                    g.Seek(text);
                    QVERIFY2(boxes.count() == 0, qPrintable(QString("column %1, \"%2\": %3")
                                                                 .arg(QString::number(column), text, boxes.texts().join(" | "))));
                    QVERIFY2(g.IsOpen() && g.GetRowCount() > 0, qPrintable(QString("column %1, \"%2\"").arg(QString::number(column), text)));
                }
            }
    // The number the text starts with positions the grid; a text without one shows the top.
    GridProbe g;
    g.SetConnection(&m_db->connection());
    g.m_table = "typed";
    g.m_selectList = "id, n";
    g.m_sortColumn = 1;
    g.m_numericSort = true;
    g.SetVisibleRowCount(V);
    QVERIFY(g.Open());
    g.Seek("12a");
    QCOMPARE(g.GetCellText(1, -1), QString("12"));
    g.Seek("d");
    QCOMPARE(g.GetCellText(1, -1), QString("1"));
    QVERIFY(m_db->exec("DROP TABLE typed"));
    QCOMPARE(boxes.count(), 0);
}

void TestGrid::keyList()
{
    GridProbe g;
    setUp(g);
    g.m_keyListFlag = true;
    QVERIFY(g.Open());
    QCOMPARE(g.m_keyCount, kRows + 4 + 25 - kRows / 500); // NULL keys are not kept
    g.SeekInKeyList("T0612");
    const int at = indexOfTitle("T0612");
    QCOMPARE(g.GetCellText(1, -1), QString("T0612"));
    QCOMPARE(g.GetCellText(0, 0), m_order[(at / V) * V]);
    const QStringList before = blockIds(g);
    g.SeekInKeyList("nothing starts so");
    QCOMPARE(blockIds(g), before);
    // Without NULL keys the jump starts from the key's value, not from a long offset.
    GridProbe k;
    setUp(k);
    k.m_keyListFlag = true;
    k.m_filter = "title IS NOT NULL";
    QVERIFY(k.Open());
    QStringList nonNull = m_order;
    nonNull.erase(std::remove_if(nonNull.begin(), nonNull.end(),
                                 [&](const QString& id) { return m_title.value(id.toInt()).isEmpty(); }),
                  nonNull.end());
    k.SeekInKeyList("T0612");
    int kat = -1;
    for (int i = 0; i < nonNull.size() && kat < 0; ++i)
        if (m_title.value(nonNull[i].toInt()) == "T0612")
            kat = i;
    QCOMPARE(blockIds(k), nonNull.mid((kat / V) * V, V));
    QCOMPARE(k.GetCellText(1, -1), QString("T0612"));
    QVERIFY2(k.Cursor().LastSQL().contains("title>='"), qPrintable(k.Cursor().LastSQL()));
    QVERIFY(k.PageDown());
    QCOMPARE(blockIds(k), nonNull.mid((kat / V) * V + V, V));
    // A filter changed while open may let rows without a title in: they are not lost at the end.
    k.m_keyListFlag = false;
    k.m_filter = "id > 0";
    k.Seek("T0999");
    for (int guard = 0; guard < 10 && k.m_blockPos != 2; ++guard) {
        k.SetCurRow(k.LastRow());
        if (k.GetCurRow() != V - 1 || !k.PageDown())
            break;
    }
    QCOMPARE(k.GetCellText(0, k.LastRow()), m_order.last());
}

void TestGrid::groupedCountCountsGroups()
{
    GridProbe g;
    setUp(g);
    g.m_selectList = "klasa, Count(*) AS n";
    g.m_groupBy = "klasa";
    g.m_sortColumn = 0;
    QVERIFY(g.Open());
    QCOMPARE(g.m_totalRows, 7);
    QCOMPARE(g.GetRowCount(), 7);
    QCOMPARE(g.GetCellInt(0, 0), 0);
}

// A form that made the result itself tells the grid its count and columns: the next open reads the first
// block alone (the count shown is the one told), pages through the whole result as any open does, and a
// later open asks the server again.
void TestGrid::toldResultIsNotAsked()
{
    CSQLQuery described;
    described.SetConnection(&m_db->connection());
    QVERIFY(described.Execute("SELECT id, title, klasa FROM books LIMIT 0"));
    QStringList names;
    QList<int> types;
    for (int c = 0; c < described.GetColumnCount(); ++c) {
        names << described.GetColumnName(c);
        types << described.GetColumnType(c);
    }
    described.Close();
    GridProbe g;
    setUp(g);
    g.TellResult(12345, names, types);
    QVERIFY(g.Open());
    QCOMPARE(g.m_totalRows, 12345);
    QCOMPARE(blockIds(g), expected(0, V));
    QStringList seen = blockIds(g);
    int pages = 0;
    while (g.PageDown() && g.m_blockPos != 2 && pages < 1000) {
        seen += blockIds(g);
        ++pages;
    }
    QCOMPARE(seen, m_order);
    QVERIFY(g.Close(true));
    QVERIFY(g.Open());
    QCOMPARE(g.m_totalRows, kRows + 4 + 25);
}

void TestGrid::emptyAndFailingResults()
{
    TestMessageBoxes boxes;
    GridProbe g;
    setUp(g);
    g.m_filter = "id < 0";
    QVERIFY(g.Open());
    QCOMPARE(g.GetRowCount(), 0);
    QCOMPARE(g.GetCellInt(0, -1), int(0x80000000));
    QCOMPARE(g.GetCellText(0, -1), QString());
    QVERIFY(!g.PageDown() || g.GetRowCount() == 0);
    QVERIFY(g.Close(true));
    QVERIFY(!g.Close(true));
    QVERIFY(boxes.anyContains("Powtorzenie CLOSE w VEYGrid."));
    // A table emptied by another workstation: a search shows an empty block, not the old rows.
    QVERIFY(m_db->exec("CREATE TABLE shelf AS SELECT * FROM books WHERE id <= 50"));
    for (const int sortColumn : {1, -1}) {
        GridProbe e;
        setUp(e);
        e.m_table = "shelf";
        e.m_sortColumn = sortColumn;
        QVERIFY(e.Open());
        QCOMPARE(e.GetRowCount(), V);
        QVERIFY(m_db->exec("DELETE FROM shelf"));
        e.Seek("T0005");
        QCOMPARE(e.GetRowCount(), 0);
        QVERIFY(m_db->exec("INSERT INTO shelf SELECT * FROM books WHERE id <= 50"));
    }
    // A sort column that is not in the result: nothing to open.
    GridProbe b;
    setUp(b);
    b.m_sortColumn = 9;
    QVERIFY(!b.Open());
    // A failing query leaves the grid closed.
    GridProbe f;
    setUp(f);
    f.m_table = "no_such_table";
    QVERIFY(!f.Open());
    QVERIFY(!f.IsOpen());
}

void TestGrid::lostLinkRestarts()
{
    TestMessageBoxes boxes;
    int restarts = 0;
    VeyApp().m_restart = [&] { ++restarts; };
    VeyApp().m_mainConnection.MarkLinkLost();
    GridProbe g;
    setUp(g);
    QVERIFY(!g.Open());
    VeyApp().m_mainConnection.m_linkLost = 0;
    VeyApp().m_restart = nullptr;
    QCOMPARE(restarts, 1);
    QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Połączenia z serwerem zostało zerwane.\n\nProgram uruchomi "
                                                          "się ponownie (po kliknięciu OK).")});
    QVERIFY(boxes.shown().first().flags & Vey::MB_ICONERROR);
}

namespace {
// A key pressed while Shift is held down (no new press of Shift itself).
void shiftKey(QWidget* w, Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::ShiftModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::ShiftModifier);
    QApplication::sendEvent(w, &release);
}

struct Window {
    QWidget parent;
    CVEYGrid* grid;
    explicit Window(CSQLConnection& c)
    {
        parent.resize(600, 500);
        grid = new CVEYGrid(&parent, QRect(0, 0, 600, 31 + 2 + 18 * (V + 1) + 20), true);
        grid->SetConnection(&c);
        grid->SetColumnCount(3);
        grid->SetColumn(0, "Id", 60);
        grid->SetColumn(1, "Tytuł", 300);
        grid->SetColumn(2, "Klasa", 100);
        grid->m_table = "books";
        grid->m_selectList = "id, title, klasa";
        grid->m_sortColumn = 1;
        grid->m_headerClick = true;
        parent.show();
    }
    int y(int row) const { return 18 * (row + 1) + 5; }
};
} // namespace

void TestGrid::marksByKeyboardAndMouse()
{
    Window w(m_db->connection());
    CVEYGrid* g = w.grid;
    QCOMPARE(g->SetMarkColumns(0, 1, true), -1);
    QVERIFY(g->Open());
    QVERIFY(g->GetVisibleRowCount() > 5);
    QWidget* vp = g->viewport();
    // Ctrl+click toggles.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(10, w.y(2)));
    QCOMPARE(g->GetCurRow(), 2);
    QVERIFY(g->IsRowMarked(2));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(10, w.y(2)));
    QVERIFY(!g->IsRowMarked(2));
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ControlModifier, QPoint(10, w.y(2)));
    g->BeginMarkIteration();
    QVERIFY(g->NextMark());
    QCOMPARE(g->GetCurrentId(), g->GetCellInt(0, 2));
    QCOMPARE(g->GetCurrentKey(), g->GetCellText(1, 2));
    QVERIFY(!g->HasMarkIteration());
    // A plain click changes no mark.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(10, w.y(4)));
    QCOMPARE(g->MarkCount(), 1);
    // Shift pressed on an unmarked row, then Shift+Down three times: four rows marked.
    g->ClearMarks();
    QTest::keyPress(g, Qt::Key_Shift);
    for (int i = 0; i < 3; ++i)
        shiftKey(g, Qt::Key_Down);
    QCOMPARE(g->GetCurRow(), 7);
    QCOMPARE(g->MarkCount(), 4);
    for (int r = 4; r <= 7; ++r)
        QVERIFY(g->IsRowMarked(r));
    // Shift pressed on a marked row, then Shift+Up: unmarks.
    QTest::keyRelease(g, Qt::Key_Shift);
    QTest::keyPress(g, Qt::Key_Shift);
    shiftKey(g, Qt::Key_Up);
    QVERIFY(!g->IsRowMarked(6));
    QVERIFY(!g->IsRowMarked(7));
    // Shift+click marks a range from the current row.
    QTest::keyRelease(g, Qt::Key_Shift);
    QTest::keyPress(g, Qt::Key_Shift); // row 6 unmarked: the range marks
    QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, QPoint(10, w.y(9)));
    QTest::keyRelease(g, Qt::Key_Shift);
    for (int r = 6; r <= 9; ++r)
        QVERIFY(g->IsRowMarked(r));
    // Ctrl+A marks the fetched rows only; Ctrl+Shift+A unmarks them.
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(g->MarkCount(), g->GetRowCount());
    // Marks come back with their rows after paging away and back.
    const QString markedId = g->GetCellText(0, 3);
    g->SetCurRow(g->GetVisibleRowCount() - 1);
    QTest::keyClick(g, Qt::Key_PageDown);
    QVERIFY(!g->IsRowMarked(0) || g->GetCellText(0, 0) == markedId);
    QTest::keyClick(g, Qt::Key_Home);
    QCOMPARE(g->GetCellText(0, 3), markedId);
    QVERIFY(g->IsRowMarked(3));
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(g->MarkCount(), 0);
    // Ctrl+Space toggles the current row.
    QTest::keyClick(g, Qt::Key_Space, Qt::ControlModifier);
    QVERIFY(g->IsRowMarked(g->GetCurRow()));
    // Turning marking off drops the marks; without it Ctrl+A marks nothing.
    QCOMPARE(g->SetMarkColumns(-1, -1, true), 0);
    QCOMPARE(g->MarkCount(), 0);
    QTest::keyClick(g, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(g->MarkCount(), 0);
}

void TestGrid::parentNotices()
{
    Window w(m_db->connection());
    CVEYGrid* g = w.grid;
    QVERIFY(g->Open());
    QSignalSpy sel(g, &CVEYGrid::SelChange);
    QSignalSpy dbl(g, &CVEYGrid::DblClk);
    QSignalSpy head(g, &CVEYGrid::HeaderClick);
    QSignalSpy headDbl(g, &CVEYGrid::HeaderDblClk);
    QWidget* vp = g->viewport();
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, w.y(3)));
    QCOMPARE(sel.count(), 1);
    QCOMPARE(sel.last().at(0).toInt(), 3);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, w.y(3)));
    QCOMPARE(dbl.count(), 1);
    QCOMPARE(dbl.last().at(0).toInt(), 3);
    // Header click: the column becomes selected, the notice carries the one selected before.
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, 5));
    QCOMPARE(head.count(), 1);
    QCOMPARE(head.last().at(0).toInt(), -1);
    QCOMPARE(g->m_selectedHeader, 1);
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(100, 5));
    QCOMPARE(headDbl.count(), 1);
    QCOMPARE(headDbl.last().at(0).toInt(), 1);
    // A header whose click flag is clear neither selects nor reports.
    g->m_columns[2].m_headerClick = false;
    const int heads = int(head.count());
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(400, 5));
    QCOMPARE(head.count(), heads);
    QCOMPARE(g->m_selectedHeader, 1);
    // A double click on a column border auto-fits and sends nothing.
    const int dbls = int(dbl.count());
    QTest::mouseDClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(60, 5));
    QCOMPARE(dbl.count(), dbls);
    QCOMPARE(headDbl.count(), 1);
    QVERIFY(g->m_columns[0].GetWidth() >= 25 && g->m_columns[0].GetWidth() < 60);
    // Page Down inside the block moves to the last fetched row without fetching.
    g->SetCurRow(0);
    const int queries = g->Cursor().QueriesRun();
    QTest::keyClick(g, Qt::Key_PageDown);
    QCOMPARE(g->GetCurRow(), g->LastRow());
    QCOMPARE(g->Cursor().QueriesRun(), queries);
    // Per-cent columns: width given in pixels is stored in per cent of the client width.
    g->m_columns[2].SetWidth(10, 1);
    const int client = g->ClientWidth();
    g->SetColumn(2, "Klasa", client / 4, 2);
    QCOMPARE(g->m_columns[2].GetWidth(true), (client / 4) * 100 / client);
    // Tooltip: resting on a data cell gives the column title and the cell's text.
    g->SetToolTipMode(3);
    QTest::mouseMove(vp, QPoint(100, w.y(1)));
    QTest::mouseMove(vp, QPoint(101, w.y(1)));
    QCOMPARE(g->m_toolTip->GetText(), QString::fromUtf8("Tytuł: ") + g->GetCellText(1, 1));
    // Popup menu items carry their command to the form.
    QSignalSpy cmd(g, &CVEYGrid::MenuCommand);
    QVERIFY(g->AppendMenuItem(4711, "Zaznacz"));
    g->GetPopupMenu()->actions().first()->trigger();
    QCOMPARE(cmd.count(), 1);
    QCOMPARE(cmd.first().at(0).toInt(), 4711);
}

void TestGrid::typingSearches()
{
    Window w(m_db->connection());
    CVEYGrid* g = w.grid;
    QVERIFY(g->Open());
    w.parent.activateWindow();
    g->setFocus();
    // A letter typed on the grid goes to the search box, which positions the grid.
    QTest::keyClicks(g, "t");
    QCOMPARE(g->SearchBox()->text(), QString("t"));
    QTest::keyClicks(g->SearchBox(), "05");
    QCOMPARE(g->SearchBox()->text(), QString("t05"));
    QCOMPARE(g->GetCellText(1, -1), QString("T0500"));
    // Word completion: a space completes the current row's key word by word.
    g->m_fullSQL.clear();
    QVERIFY(m_db->exec(QString("INSERT INTO books VALUES (%1, 'Jan Kowalski Nowak', 1)").arg(kRows + 10)));
    g->Seek("");
    QTest::keyClicks(g->SearchBox(), "Ja");
    QCOMPARE(g->GetCellText(1, -1), QString("Jan Kowalski Nowak"));
    QTest::keyClick(g->SearchBox(), Qt::Key_Space);
    QCOMPARE(g->SearchBox()->text(), QString("Jan "));
    QTest::keyClick(g->SearchBox(), Qt::Key_Space);
    QCOMPARE(g->SearchBox()->text(), QString("Jan Kowalski "));
    QVERIFY(m_db->exec(QString("DELETE FROM books WHERE id = %1").arg(kRows + 10)));
    // Clearing the box shows the whole result from its top.
    g->SearchBox()->clear();
    QCOMPARE(g->m_blockPos, 0);
    QCOMPARE(g->GetCellText(0, 0), m_order.first());
    // Page and arrow keys in the box go to the grid.
    QTest::keyClicks(g->SearchBox(), "T03");
    const QString top = g->GetCellText(0, 0);
    QTest::keyClick(g->SearchBox(), Qt::Key_Down);
    QCOMPARE(g->GetCurRow(), 1);
    QTest::keyClick(g, Qt::Key_PageDown);
    QCOMPARE(g->GetCurRow(), g->LastRow());
    QCOMPARE(g->GetCellText(0, 0), top);
    // Up on row 0 of the first block empties the box and shows the whole result from its top.
    QTest::keyClick(g, Qt::Key_Home);
    g->SetCurRow(0);
    g->m_blockPos = 0;
    QTest::keyClick(g, Qt::Key_Up);
    QVERIFY(g->SearchBox()->text().isEmpty());
    QCOMPARE(g->GetCellText(0, 0), m_order.first());
    // Completion: the box is completed to the current row's whole key, the added part selected.
    g->m_completion = true;
    QTest::keyClicks(g->SearchBox(), "t04");
    QCOMPARE(g->SearchBox()->text(), QString("T0400"));
    QCOMPARE(g->SearchBox()->selectedText(), QString("00"));
    QTest::keyClicks(g->SearchBox(), "5");
    QCOMPARE(g->SearchBox()->text(), QString("T0450"));
    QCOMPARE(g->GetCellText(1, -1), QString("T0450"));
    g->m_completion = false;
}

void TestGrid::pushAndPopView()
{
    Window w(m_db->connection());
    CVEYGrid* g = w.grid;
    g->SetMarkColumns(0, 1, true);
    QVERIFY(g->Open());
    g->Seek("T0400");
    g->SetCurRow(4);
    g->MarkRow(-1, true, false);
    const QString firstId = g->GetCellText(0, 0);
    const QString curId = g->GetCellText(0, -1);
    g->PushView(true);
    QVERIFY(!g->IsOpen());
    QCOMPARE(g->MarkCount(), 0);
    // Another list in the same grid.
    g->SetColumnCount(1);
    g->SetColumn(0, "Klasa", 80);
    g->m_selectList = "klasa, Count(*)";
    g->m_groupBy = "klasa";
    g->m_sortColumn = 0;
    QVERIFY(g->Open());
    QCOMPARE(g->GetRowCount(), 7);
    g->PopView(true);
    QVERIFY(g->IsOpen());
    QCOMPARE(g->m_selectList, QString("id, title, klasa"));
    QVERIFY(g->m_groupBy.isEmpty());
    QCOMPARE(g->GetColumnCount(), 3);
    QCOMPARE(g->m_columns[1].m_title, QString::fromUtf8("Tytuł"));
    QCOMPARE(g->GetCellText(0, 0), firstId);
    QCOMPARE(g->GetCurRow(), 4);
    QCOMPARE(g->GetCellText(0, -1), curId);
    QCOMPARE(g->SearchBox()->text(), QString("T0400"));
    QCOMPARE(g->MarkCount(), 0);
    QVERIFY(g->m_views.isEmpty());
    g->PopView(true); // an empty stack changes nothing
    QVERIFY(g->IsOpen());
}

void TestGrid::layoutPaintAndFont()
{
    // The cut of a cell text at the column width.
    const QFontMetrics fm(QApplication::font());
    const QString text = "Pan Tadeusz czyli ostatni zajazd na Litwie";
    const int w = fm.horizontalAdvance(text) + 20;
    QCOMPARE(CVEYGrid::FitText(fm, text, w), text);
    const QString cut = CVEYGrid::FitText(fm, text, w - 1);
    QVERIFY(cut.endsWith(" ..."));
    QVERIFY(text.startsWith(cut.chopped(4)));

    Window win(m_db->connection());
    CVEYGrid* g = win.grid;
    g->SetMarkColumns(0, 1, true);
    // An icon column and a per-cent column paint without trouble, marked rows included.
    g->m_columns[2].m_iconColumn = true;
    g->m_columns[2].m_iconSourceColumn = 2;
    g->m_columns[2].m_iconWithText = true;
    g->m_columns[2].m_icons = {QIcon(), QIcon()};
    g->m_selectedHeader = 1;
    QVERIFY(g->Open());
    g->MarkRow(2, true, false);
    QVERIFY(!g->grab().isNull());
    // The search box lies 8 pixels below the grid, as wide as the grid.
    QCOMPARE(g->SearchBox()->geometry().top(), g->geometry().bottom() + 1 + 8);
    QCOMPARE(g->SearchBox()->width(), g->width());
    // A resize keeps the first row and the current row; the block follows the new height.
    g->Seek("T0200");
    g->SetCurRow(3);
    const QString first = g->GetCellText(0, 0);
    const int before = g->GetRowCount();
    g->resize(g->width(), g->height() - 18 * 4);
    QCOMPARE(g->GetRowCount(), before - 4);
    QCOMPARE(g->GetCellText(0, 0), first);
    QCOMPARE(g->GetCurRow(), 3);
    QCOMPARE(g->SearchBox()->geometry().top(), g->geometry().bottom() + 1 + 8);
    // A larger font: taller rows, fewer of them.
    QFont big = g->font();
    big.setPointSize(big.pointSize() * 2);
    g->setFont(big);
    QVERIFY(g->m_rowHeight > 18);
    QCOMPARE(g->GetRowCount(), g->GetVisibleRowCount());
    // Horizontal scrolling: the Right key moves the first shown column, not below 0 with Left.
    g->ShowHorzScrollBar(true);
    QTest::keyClick(g, Qt::Key_Left);
    QCOMPARE(g->m_firstShownColumn, 0);
    QTest::keyClick(g, Qt::Key_Right);
    QCOMPARE(g->m_firstShownColumn, 1);
    QVERIFY(!g->grab().isNull());
    // A click right of the last column hits the last column.
    g->ShowHorzScrollBar(false);
    g->m_firstShownColumn = 0;
    QCOMPARE(g->HitTest(590, 5).column, 2);
    QCOMPARE(g->HitTest(590, 5).row, -2);
}

QTEST_MAIN(TestGrid)
#include "tst_grid.moc"
