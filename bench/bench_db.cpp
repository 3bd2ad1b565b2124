// Database layer against raw ODBC calls, measured in the same run on a fresh database:
//   reading 100,000 rows in blocks of 50, inserting 10,000 rows in one transaction, 2,000 one-value
//   queries, and 20 connects (the layer's connect also sets up the session).
// Needs the test cluster (PG* variables) and the empty template (vey_make_templates).
#include "bench/BenchGoals.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "tests/support/TestDb.h"
#include "db/VEYTable.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

// Sets hand-written ODBC calls against the database layer on four jobs, with a Raw and a Layer
// function for each. Every function times itself, clean-up included, and returns a rate, so higher
// is better. main creates the two tables they depend on, runs the pairs in turn for three rounds,
// empties the insert table before each insert run and keeps the best rate of each function. The
// cost it prints and checks is the raw rate divided by the layer's.
static double RawRead(CSQLConnection& c)
{
    QElapsedTimer t;
    t.start();
    SQLHSTMT st;
    SQLAllocStmt(c.m_hdbc, &st);
    SQLSetStmtOption(st, SQL_CURSOR_TYPE, SQL_CURSOR_STATIC);
    // SQLExtendedFetch takes its block size from this option; it must agree with the 50 elements
    // of the arrays bound below.
    SQLSetStmtOption(st, SQL_ROWSET_SIZE, 50);
    SQLExecDirectA(st, (SQLCHAR*)"SELECT id, name, amount FROM b ORDER BY id", SQL_NTS);
    // One array per column, one fixed-width text slot per row. 201 bytes leave room for 200 and
    // the closing zero; a numeric(10,2) needs at most 12 characters.
    static char id[50][16], name[50][201], amount[50][24];
    SQLLEN i1[50], i2[50], i3[50];
    SQLSetStmtAttr(st, SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN, 0);
    SQLBindCol(st, 1, SQL_C_CHAR, id, 16, i1);
    SQLBindCol(st, 2, SQL_C_CHAR, name, 201, i2);
    SQLBindCol(st, 3, SQL_C_CHAR, amount, 24, i3);
    SQLULEN got = 0;
    SQLUSMALLINT status[50];
    long rows = 0, sum = 0;
    SQLRETURN rc = SQLExtendedFetch(st, SQL_FETCH_FIRST, 50, &got, status);
    while (SQL_SUCCEEDED(rc)) {
        // Only the rows reported in got are valid. 100,000 rows make 2,000 full blocks, and the
        // fetch after them ends the loop with SQL_NO_DATA. Each row's id is converted and its name
        // measured, to match what LayerRead does with its values.
        for (SQLULEN r = 0; r < got; ++r)
            sum += atoi(id[r]) + (int)strlen(name[r]);
        rows += long(got);
        rc = SQLExtendedFetch(st, SQL_FETCH_NEXT, 50, &got, status);
    }
    SQLFreeStmt(st, SQL_DROP);
    const double s = t.nsecsElapsed() / 1e9;
    if (rows != 100000)
        std::fprintf(stderr, "raw read: %ld rows (%ld)\n", rows, sum);
    return rows / s;
}

// Does the work of RawRead through CSQLQuery: ReadBlocks hands the lambda the number of rows in
// the current block, and values are addressed by column and row within that block, both from zero.
static double LayerRead(CSQLConnection& c)
{
    QElapsedTimer t;
    t.start();
    CSQLQuery q;
    q.SetConnection(&c);
    q.SetRowsetSize(50);
    q.SetSQL("SELECT id, name, amount FROM b ORDER BY id");
    long rows = 0, sum = 0;
    const bool read = q.Open() && q.ReadBlocks([&](int n) {
        for (int r = 0; r < n; ++r)
            sum += q.GetInt(0, r) + int(q.GetString(1, r).size());
        rows += n;
    });
    // Closed before the clock is read, as RawRead drops its statement before reading its own.
    q.Close();
    // A negative rate can never replace the best one in main, which starts at 0.
    if (!read)
        return -1;
    const double s = t.nsecsElapsed() / 1e9;
    if (rows != 100000)
        std::fprintf(stderr, "layer read: %ld rows (%ld)\n", rows, sum);
    return rows / s;
}

// Prepares the statement once and executes it 10,000 times. The commit falls inside the measured
// time, here and in LayerInsert.
static double RawInsert(CSQLConnection& c)
{
    QElapsedTimer t;
    t.start();
    if (!c.BeginTrans())
        return 0;
    SQLHSTMT st;
    SQLAllocStmt(c.m_hdbc, &st);
    SQLPrepareA(st, (SQLCHAR*)"INSERT INTO ins (name, amount) VALUES (?, ?)", SQL_NTS);
    char name[201], amount[24];
    SQLLEN l1, l2;
    // Binding stores the addresses of the buffers and lengths, so the loop only refills them and
    // every SQLExecute picks up the current contents. They must stay in scope until the last
    // execution.
    SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 200, 0, name, 201, &l1);
    SQLBindParameter(st, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 10, 2, amount, 24, &l2);
    for (int i = 0; i < 10000; ++i) {
        l1 = std::snprintf(name, sizeof name, "Książka numer %d", i);
        // Row 1205 gets the amount 1205.05; snprintf returns the text's length, which is what the
        // bound length variable needs.
        l2 = std::snprintf(amount, sizeof amount, "%d.%02d", i, i % 100);
        SQLExecute(st);
    }
    SQLFreeStmt(st, SQL_DROP);
    if (!c.CommitTrans())
        return 0;
    return 10000 / (t.nsecsElapsed() / 1e9);
}

// Inserts the same rows as RawInsert, but sets the fields and calls Insert once per row.
static double LayerInsert(CSQLConnection& c)
{
    QElapsedTimer t;
    t.start();
    if (!c.BeginTrans())
        return 0;
    VEYTable tab;
    tab.SetConnection(&c);
    tab.SetSource("ins", "id, name, amount");
    tab.SetAutoKey(true);
    if (!tab.Open())
        return 0;
    for (int i = 0; i < 10000; ++i) {
        // Field numbers follow the column list given to SetSource, from zero: 1 is name and 2 is
        // amount. The id, field 0, is not set here.
        tab.SetFieldString(1, QStringLiteral("Książka numer %1").arg(i));
        tab.SetFieldString(2, QStringLiteral("%1.%2").arg(QString::number(i), QString::number(i % 100).rightJustified(2, u'0')));
        if (!tab.Insert())
            return 0;
    }
    tab.Close();
    if (!c.CommitTrans())
        return 0;
    return 10000 / (t.nsecsElapsed() / 1e9);
}

// Allocates, executes and drops a statement for every query, so nothing prepared is reused between
// them.
static double RawScalar(CSQLConnection& c)
{
    QElapsedTimer t;
    t.start();
    long sum = 0;
    for (int i = 1; i <= 2000; ++i) {
        SQLHSTMT st;
        SQLAllocStmt(c.m_hdbc, &st);
        char sql[80], value[32];
        std::snprintf(sql, sizeof sql, "SELECT amount FROM b WHERE id = %d", i);
        SQLLEN ind = 0;
        if (SQL_SUCCEEDED(SQLExecDirectA(st, (SQLCHAR*)sql, SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(st)) &&
            SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, value, sizeof value, &ind)))
            sum += atoi(value);
        SQLFreeStmt(st, SQL_DROP);
    }
    if (sum <= 0)
        std::fprintf(stderr, "raw scalar: %ld\n", sum);
    return 2000 / (t.nsecsElapsed() / 1e9);
}

static double LayerScalar(CSQLConnection& c)
{
    QElapsedTimer t;
    t.start();
    long sum = 0;
    for (int i = 1; i <= 2000; ++i) {
        int v = 0;
        if (Sql::ScalarInt(&c, QStringLiteral("SELECT amount FROM b WHERE id = %1").arg(i), v))
            sum += v;
    }
    if (sum <= 0)
        std::fprintf(stderr, "layer scalar: %ld\n", sum);
    return 2000 / (t.nsecsElapsed() / 1e9);
}

// Builds and tears down an environment and a connection in each of the 20 turns; only the
// conversion of the connection string is done once.
static double RawConnect(const QString& connectionString)
{
    QElapsedTimer t;
    t.start();
    const QByteArray cs = connectionString.toUtf8();
    for (int i = 0; i < 20; ++i) {
        SQLHENV env;
        SQLHDBC dbc;
        SQLAllocEnv(&env);
        SQLAllocConnect(env, &dbc);
        if (!SQL_SUCCEEDED(SQLDriverConnectA(dbc, nullptr, (SQLCHAR*)cs.constData(), SQL_NTS, nullptr, 0, nullptr,
                                             SQL_DRIVER_NOPROMPT)))
            std::fprintf(stderr, "raw connect failed\n");
        // ODBC requires this order: a connection handle can be freed only once disconnected, and
        // an environment only when it has no connections left.
        SQLDisconnect(dbc);
        SQLFreeConnect(dbc);
        SQLFreeEnv(env);
    }
    return 20 / (t.nsecsElapsed() / 1e9);
}

// A new connection object is made in each turn, so no state is carried from one connect to the
// next.
static double LayerConnect(const QString& connectionString)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 20; ++i) {
        CSQLConnection c;
        c.SetDSN(connectionString);
        if (!c.Open())
            std::fprintf(stderr, "layer connect failed\n");
        c.Close();
    }
    return 20 / (t.nsecsElapsed() / 1e9);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestDb::ClusterConfigured()) {
        std::fprintf(stderr, "set PGHOST/PGPORT/PGUSER/PGPASSWORD (scripts/pg-cluster.sh) first\n");
        return 1;
    }
    TestDb::Fresh db(TestDb::Kind::Empty, QStringLiteral("bench"));
    if (!db.ok())
        return 1;
    // The ids run from 1 to 100,000 without gaps: the readers check for that row count and the
    // one-value queries ask for ids 1 to 2000. In ins the database generates the id, so RawInsert
    // can leave it out.
    db.exec("CREATE TABLE b (id int PRIMARY KEY, name varchar(200), amount numeric(10,2));"
            "INSERT INTO b SELECT g, 'Tytuł książki ' || g, g / 100.0 FROM generate_series(1, 100000) g;"
            "CREATE TABLE ins (id int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name varchar(200), amount numeric(10,2))");
    CSQLConnection& c = db.connection();
    const int rounds = 3;
    double rawR = 0, layR = 0, rawI = 0, layI = 0, rawS = 0, layS = 0, rawC = 0, layC = 0;
    // Raw and layer runs alternate within a round, so a change in the machine's load is less
    // likely to fall on one side only.
    for (int i = 0; i < rounds; ++i) {
        rawR = std::max(rawR, RawRead(c));
        layR = std::max(layR, LayerRead(c));
        // Both insert runs start from an empty table; otherwise the second would also be adding to
        // the first one's rows and index.
        db.exec("TRUNCATE ins");
        rawI = std::max(rawI, RawInsert(c));
        db.exec("TRUNCATE ins");
        layI = std::max(layI, LayerInsert(c));
        rawS = std::max(rawS, RawScalar(c));
        layS = std::max(layS, LayerScalar(c));
        rawC = std::max(rawC, RawConnect(db.connectionString()));
        layC = std::max(layC, LayerConnect(db.connectionString()));
    }
    // For example, 400,000 raw rows per second against 250,000 through the layer is a cost of
    // 1.60x.
    std::printf("read 100,000 rows in blocks of 50:  raw ODBC %9.0f rows/s   CSQLQuery %9.0f rows/s   cost %.2fx\n",
                rawR, layR, rawR / layR);
    std::printf("insert 10,000 rows, one transaction: raw ODBC %9.0f rows/s   VEYTable  %9.0f rows/s   cost %.2fx\n",
                rawI, layI, rawI / layI);
    std::printf("2,000 one-value queries:             raw ODBC %9.0f per s     Sql::ScalarInt %6.0f per s   cost %.2fx\n",
                rawS, layS, rawS / layS);
    std::printf("20 connects and closes:              raw ODBC %9.1f per s     CSQLConnection %6.1f per s   cost %.2fx\n",
                rawC, layC, rawC / layC);
    std::printf("(best of %d rounds)\n", rounds);
    // The goals: the layer costs at most 2× raw ODBC for reads, inserts and one-value queries, at most 3×
    // for a connect (which also reads the session's settings).
    BenchGoals goals;
    goals.AtMost(QStringLiteral("read, cost against raw ODBC"), rawR / layR, 2.0);
    goals.AtMost(QStringLiteral("insert, cost against raw ODBC"), rawI / layI, 2.0);
    goals.AtMost(QStringLiteral("one-value queries, cost against raw ODBC"), rawS / layS, 2.0);
    goals.AtMost(QStringLiteral("connect and close, cost against raw ODBC"), rawC / layC, 3.0);
    return goals.Exit();
}
