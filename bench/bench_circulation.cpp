// Loans and returns per second through the reader account, on one and on four connections at once,
// beside the same statements sent bare through ODBC in the same run, and beside the bare writes alone
// (the inserts, updates and deletes a loan and a return make, without the checks).
// Needs the test cluster (PG* variables) and the main template (vey_make_templates).
#include "bench/BenchBoxes.h"
#include "bench/BenchGoals.h"
#include "db/AppContext.h"
#include "circulation/CCzyt.h"
#include "db/CProgramSettings.h"
#include "circulation/CUDS.h"
#include "db/Convert.h"
#include "tests/support/TestDb.h"
#include "db/VeyMessageBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

// Times three passes over the same desks, each lending and then returning every copy of a desk and
// counting the operations that succeed. Run gives each desk a thread, and each desk has its own
// connection, reader and copies, so no two threads lend the same copy or use the same reader. A
// pass returns what it lends, which leaves the copies free for the next one. main must fill the
// desks and open their connections before the first Run, and it accepts a round only when all
// three passes count the same number of operations.
int WritesOfLoan(SQLHDBC dbc, int reader, int id, const QString& today, const QString& due);
int WritesOfReturn(SQLHDBC dbc, int reader, int id, const QString& today);

namespace {

constexpr int kCopies = 150; // per desk; each is lent and returned once per pass

// What one thread works on. The connection belongs to the desk because autocommit and commit act
// on a whole ODBC connection: two desks sharing one would end each other's transactions.
struct Desk {
    int reader = 0;
    int firstCopy = 0;       // ZAS_ID of the desk's first copy; the copies follow in order
    QString prefix;          // barcodes prefix + number
    CSQLConnection conn;
};

// Runs one statement to its end and frees its handle on success and failure alike. The result
// tells whether the statement ran, not whether it found or changed a row.
bool Exec(SQLHDBC dbc, const QString& sql)
{
    SQLHSTMT st = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &st);
    const QByteArray utf8 = sql.toUtf8();
    SQLRETURN rc = SQLExecDirectA(st, (SQLCHAR*)utf8.constData(), SQL_NTS);
    // ODBC may answer SQL_NO_DATA to an update or delete that touches no row; that counts as
    // success here.
    bool ok = SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA;
    if (ok) {
        SQLSMALLINT cols = 0;
        SQLNumResultCols(st, &cols);
        // Rows are read to the end so that the bare side also pays for their transfer. A statement
        // without columns has no cursor to fetch from, hence the test.
        if (cols > 0)
            while (SQL_SUCCEEDED(SQLFetch(st))) {
            }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ok;
}

// Beginning sends no statement of its own: with autocommit off, the next statement opens the
// transaction.
void Transact(SQLHDBC dbc, bool begin)
{
    if (begin)
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF, 0);
    else {
        // The commit comes before autocommit is restored, so the checks that follow run outside a
        // transaction again.
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_ON, 0);
    }
}

// One loan and one return of every copy of the desk through the reader account.
int ThroughAccount(Desk& d)
{
    CCzyt c(&d.conn);
    // The reader is loaded once per pass, inside the measured time. A failed load returns 0
    // operations, which main then reports as a count mismatch.
    if (c.LoadById(d.reader) != Loaded::Row)
        return 0;
    int ops = 0;
    for (int n = 0; n < kCopies; ++n) {
        const QString code = d.prefix + QString::number(n);
        // The copy is returned straight after its loan, so it is free again in later passes. main
        // expects each of the two calls to add 1.
        ops += c.Wypoz(code, d.reader);
        ops += c.Zwrot(code, d.reader, false, false);
    }
    return ops;
}

// The statements the account sends for the same loans and returns, bare.
int SameStatementsBare(Desk& d)
{
    SQLHDBC dbc = d.conn.m_hdbc;
    const QString today = DateFromToday(0), due = DateFromToday(14);
    int ops = 0;
    for (int n = 0; n < kCopies; ++n) {
        const QString code = d.prefix + QString::number(n);
        // Relies on the ids of a desk's copies being consecutive and in barcode order: with
        // firstCopy 151, barcode D1-3 belongs to copy 154.
        const int id = d.firstCopy + n;
        // loan: classification, copy, current loan, then the transaction
        Exec(dbc, QStringLiteral("select kod from uczytl where kod='%1'").arg(code));
        Exec(dbc, QStringLiteral("select zas_barcod from zasob where zas_barcod='%1'").arg(code));
        Exec(dbc, QStringLiteral("SELECT ZAS_ID, ZAS_NRI, ZAS_KSINW_ID, ZKS_UB_ID, OPIS_TYTUL, OPIS_AUTOR, OPIS_RKS_ID, Z.CZ_ID, "
                                 "Z.DT_ODB, Z.GODZ FROM OPIS, ZASOB LEFT OUTER JOIN uZAM Z ON Z.WOL_ID = ZAS_ID AND "
                                 "( Z.STATUS IS NULL OR Z.STATUS=1 ) WHERE ZAS_OPIS_ID=OPIS_ID AND ZAS_BARCOD='%1'").arg(code));
        Exec(dbc, QStringLiteral("SELECT CZ_ID, DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(id));
        Transact(dbc, true);
        // Both row locks last until the commit: FOR SHARE keeps the reader's row from being
        // changed or deleted, FOR UPDATE keeps other transactions from locking or changing the
        // copy's row.
        Exec(dbc, QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR SHARE").arg(d.reader));
        Exec(dbc, QStringLiteral("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(id));
        // The loan is looked up a second time because the first lookup ran before the copy was
        // locked, and a loan could have been made in between.
        Exec(dbc, QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(id));
        // Gives a row when another reader has a reservation with status 1 on this copy, but none
        // when this reader has such a reservation too.
        Exec(dbc, QStringLiteral("SELECT DT_ODB, GODZ FROM uZAM WHERE WOL_ID=%1 AND STATUS=1 AND CZ_ID<>%2 AND NOT EXISTS "
                                 "(SELECT 1 FROM uZAM o WHERE o.WOL_ID=%1 AND o.STATUS=1 AND o.CZ_ID=%2)").arg(QString::number(id), QString::number(d.reader)));
        ops += WritesOfLoan(dbc, d.reader, id, today, due);
        Transact(dbc, false);
        // return: copy, loan, then the transaction
        Exec(dbc, QStringLiteral("SELECT ZAS_ID, ZAS_NRI, ZAS_KSINW_ID, ZAS_BARCOD, OPIS_TYTUL, OPIS_AUTOR FROM ZASOB, OPIS "
                                 "WHERE ZAS_OPIS_ID=OPIS_ID AND ZAS_BARCOD='%1'").arg(code));
        Exec(dbc, QStringLiteral("SELECT CZ_ID, DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(id));
        Transact(dbc, true);
        ops += WritesOfReturn(dbc, d.reader, id, today);
        Transact(dbc, false);
    }
    return ops;
}

} // namespace

// Shared by both bare passes; the caller opens and commits the transaction. Exec stands before "&&
// ok", so every statement is sent even after an earlier one failed, and the result is 1 only if
// all four succeeded.
int WritesOfLoan(SQLHDBC dbc, int reader, int id, const QString& today, const QString& due)
{
    bool ok = Exec(dbc, QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4')")
                            .arg(QString::number(reader), QString::number(id), today, due));
    // The empty DT_ZWR marks the history row as open; WritesOfReturn finds it by that.
    ok = Exec(dbc, QStringLiteral("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', NULL)")
                       .arg(QString::number(reader), QString::number(id), today)) && ok;
    ok = Exec(dbc, QStringLiteral("UPDATE uZAM SET STATUS=2 WHERE CZ_ID=%1 AND WOL_ID=%2").arg(QString::number(reader), QString::number(id))) && ok;
    ok = Exec(dbc, QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '%2')").arg(QString::number(reader), today)) && ok;
    return ok ? 1 : 0;
}

int WritesOfReturn(SQLHDBC dbc, int reader, int id, const QString& today)
{
    // RETURNING turns the delete into a statement with a result column, so Exec also fetches the
    // deleted row.
    bool ok = Exec(dbc, QStringLiteral("DELETE FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2 RETURNING WOL_ID").arg(QString::number(reader), QString::number(id)));
    // Earlier passes leave closed history rows for the same reader and copy; the IS NULL test
    // limits the update to the open one.
    ok = Exec(dbc, QStringLiteral("UPDATE uSTWYP SET DT_ZWR='%3' WHERE CZ_ID=%1 AND WOL_ID=%2 AND DT_ZWR IS NULL")
                       .arg(QString::number(reader), QString::number(id), today)) && ok;
    ok = Exec(dbc, QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '%2')").arg(QString::number(reader), today)) && ok;
    return ok ? 1 : 0;
}

namespace {

// Only the writes of the same loans and returns, each in its transaction.
int WritesOnlyBare(Desk& d)
{
    // The loan and the return are committed separately, as in SameStatementsBare, so both bare
    // passes make 300 commits per desk and differ only in the checks.
    SQLHDBC dbc = d.conn.m_hdbc;
    const QString today = DateFromToday(0), due = DateFromToday(14);
    int ops = 0;
    for (int n = 0; n < kCopies; ++n) {
        const int id = d.firstCopy + n;
        Transact(dbc, true);
        ops += WritesOfLoan(dbc, d.reader, id, today, due);
        Transact(dbc, false);
        Transact(dbc, true);
        ops += WritesOfReturn(dbc, d.reader, id, today);
        Transact(dbc, false);
    }
    return ops;
}

// Runs one pass on the first `desks` desks at once; operations (loans + returns) per second.
double Run(std::vector<Desk>& all, int desks, const std::function<int(Desk&)>& pass, int& done)
{
    // One slot per thread, sized before the threads start, so they write their counts without a
    // lock.
    std::vector<int> ops(desks, 0);
    std::vector<std::thread> threads;
    QElapsedTimer t;
    t.start();
    // The index is captured by value because the loop changes it while threads are starting; the
    // rest may be captured by reference since all threads are joined before Run returns.
    for (int i = 0; i < desks; ++i)
        threads.emplace_back([&, i] { ops[i] = pass(all[i]); });
    for (auto& th : threads)
        th.join();
    // Read after the last join, so the slowest desk sets the time: 1200 operations in 2 s give 600
    // per second.
    const double s = t.nsecsElapsed() / 1e9;
    done = 0;
    for (int o : ops)
        done += o;
    return done / s;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (!TestDb::ClusterConfigured()) {
        std::fprintf(stderr, "PGHOST, PGPORT, PGUSER and PGPASSWORD must name the test cluster\n");
        return 2;
    }
    BoxesToStandardError(true);
    TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("bench_circ"));
    if (!db.ok())
        return 1;
    // The application object keeps a plain pointer to these settings, so they must live as long as
    // the passes run. The 14 days match the due date the bare passes compute.
    CProgramSettings settings;
    settings.m_nLoanDaysStudents = 14;
    VeyApp().m_settings = &settings;
    VeyApp().m_mainConnection.SetDSN(db.connectionString());
    if (!VeyApp().m_mainConnection.Open())
        return 1;
    CUDS uds;
    SetUDS(&uds);
    const int opis = db.scalar("INSERT INTO OPIS (OPIS_TYTUL, OPIS_AUTOR) VALUES ('Lalka', 'Prus') RETURNING OPIS_ID").toInt();
    std::vector<Desk> desks(4);
    for (int i = 0; i < 4; ++i) {
        Desk& d = desks[i];
        d.prefix = QStringLiteral("D%1-").arg(i);
        d.reader = db.scalar(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Desk%1', 'Jan', "
                                            "'Desk%1 Jan', '3b', '') RETURNING ID").arg(i)).toInt();
        // For desk 1 this makes barcodes D1-0 to D1-149 with numbers 10000 to 10149; the step of
        // 10000 keeps the desks' numbers apart while kCopies stays below it. Inserting in order of
        // g makes the ids rise with the barcodes, and the smallest becomes firstCopy.
        d.firstCopy = db.scalar(QStringLiteral("WITH x AS (INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD) "
                                               "SELECT %1, (SELECT min(KSINW_ID) FROM KSIEGA_INW), %2 + g, '%3' || g FROM "
                                               "generate_series(0, %4) g ORDER BY g RETURNING ZAS_ID) SELECT min(ZAS_ID) FROM x")
                                    .arg(QString::number(opis), QString::number(i * 10000), d.prefix, QString::number(kCopies - 1))).toInt();
        d.conn.SetDSN(db.connectionString());
        // Opened here so that connecting is not part of any measured pass.
        if (!d.conn.Open())
            return 1;
    }
    std::printf("Loans and returns per second (a loan or a return counts as one), %d copies per desk\n", kCopies);
    std::printf("%-10s %16s %16s %16s %8s\n", "desks", "reader account", "same, bare", "writes, bare", "ratio");
    // The goal: the same statements sent bare at most 2× as fast as the reader account, at one desk and at four.
    constexpr double kCirculationGoal = 2.0;
    BenchGoals goals;
    for (int n : {1, 4}) {
        int a = 0, b = 0, w = 0;
        const double account = Run(desks, n, ThroughAccount, a);
        const double bare = Run(desks, n, SameStatementsBare, b);
        const double writes = Run(desks, n, WritesOnlyBare, w);
        // A ratio of 1.5 means that the bare statements ran 1.5 times as fast as the account, for
        // example 900 against 600 per second.
        std::printf("%-10d %16.0f %16.0f %16.0f %8.2f\n", n, account, bare, writes, bare / account);
        goals.AtMost(QStringLiteral("%1 desks, bare against the reader account").arg(n), bare / account, kCirculationGoal);
        // Rates compare only if every pass did all its work: 2 × 150 × 1 = 300 operations at one
        // desk, 1200 at four.
        if (a != b || a != w || a != 2 * kCopies * n) {
            std::fprintf(stderr, "operations: account %d, bare %d, writes %d\n", a, b, w);
            return 1;
        }
    }
    std::printf("ratio = bare (same statements) / reader account; the goal is at most 2\n");
    for (Desk& d : desks)
        d.conn.Close();
    VeyApp().m_mainConnection.Close();
    // Withdrawn before the local object it points to is destroyed at the end of main.
    SetUDS(nullptr);
    return goals.Exit();
}
