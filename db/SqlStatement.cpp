/*
 * Runs one SQL text per call on a CSQLQuery local to that call. Scalar and ScalarInt share
 * FirstValue, while Rows and Ints share EachBlock; each passes a lambda that takes what it wants
 * from the cursor. Failures go through Failed, which copies the cursor's error text to the caller
 * and returns false. The remaining functions turn diagnostics into words for the user and build
 * string literals.
 */
#include "SqlStatement.h"

#include "CSQLQuery.h"
#include "VeyMessageBox.h"

namespace Sql {

namespace {

// Rows per fetch when a whole result is read.
constexpr int kBlock = 100;

bool Failed(const CSQLQuery& q, QString* error)
{
    if (error)
        *error = q.GetErrorText();
    return false;
}

} // namespace

bool Exec(CSQLConnection* connection, const QString& sql, QString* error)
{
    // Without a connection a fresh query object stands in, so the error text is whatever an unused
    // CSQLQuery reports.
    if (!connection)
        return Failed(CSQLQuery(), error);
    CSQLQuery q;
    q.SetConnection(connection);
    if (!q.Execute(sql))
        return Failed(q, error);
    q.Close();
    return true;
}

namespace {

// Runs a query for its first row; read takes the row's first column when it is not NULL.
template <typename Read>
bool FirstValue(CSQLConnection* connection, const QString& sql, bool* noRow, QString* error, Read read)
{
    // Set before anything can fail, so a failed statement leaves it true as well; the return value
    // has to be checked first.
    if (noRow)
        *noRow = true;
    if (!connection)
        return Failed(CSQLQuery(), error);
    CSQLQuery q;
    q.SetConnection(connection);
    // Only the first row is wanted, so the block is one row.
    if (!q.Execute(sql, 1))
        return Failed(q, error);
    // Negative means the fetch failed, 0 that the query gave no row.
    const int rows = q.FetchNextBlock();
    if (rows < 0)
        return Failed(q, error);
    if (rows > 0) {
        if (noRow)
            *noRow = false;
        // A NULL leaves the caller's value alone just as a missing row does; only noRow, already
        // false here, tells the two apart.
        if (!q.IsNull(0))
            read(q);
    }
    q.Close();
    return true;
}

} // namespace

bool Scalar(CSQLConnection* connection, const QString& sql, QString& out, bool* noRow, QString* error)
{
    return FirstValue(connection, sql, noRow, error, [&out](const CSQLQuery& q) { out = q.GetString(0); });
}

bool ScalarInt(CSQLConnection* connection, const QString& sql, int& out, bool* noRow, QString* error)
{
    return FirstValue(connection, sql, noRow, error, [&out](const CSQLQuery& q) { out = q.GetInt(0); });
}

namespace {

// Runs a query and hands every fetched block (the cursor and its row count) to take.
template <typename Take>
bool EachBlock(CSQLConnection* connection, const QString& sql, QString* error, Take take)
{
    if (!connection)
        return Failed(CSQLQuery(), error);
    CSQLQuery q;
    q.SetConnection(connection);
    q.SetCursorType(SQL_CURSOR_STATIC);
    if (!q.Execute(sql, kBlock))
        return Failed(q, error);
    // take sees one block at a time and may read rows 0 to n - 1 of it; the next fetch replaces
    // them, so it must copy what it keeps.
    if (!q.ReadBlocks([&](int n) { take(q, n); }))
        return Failed(q, error);
    q.Close();
    return true;
}

} // namespace

bool Rows(CSQLConnection* connection, const QString& sql, QList<QStringList>& out, QString* error)
{
    return EachBlock(connection, sql, error, [&out](const CSQLQuery& q, int n) {
        for (int r = 0; r < n; ++r) {
            QStringList row;
            for (int c = 0; c < q.GetColumnCount(); ++c)
                row << (q.IsNull(c, r) ? QString() : q.GetString(c, r));
            out << row;
        }
    });
}

bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out, QString* error)
{
    return EachBlock(connection, sql, error, [&out](const CSQLQuery& q, int n) {
        // There is no NULL test here, unlike in Rows: each row adds exactly one number, so
        // positions in the list match the rows.
        for (int r = 0; r < n; ++r)
            out.append(q.GetInt(0, r));
    });
}

QString ServerReason(const QString& diagnostics)
{
    QStringList messages;
    // Two lines "Komunikat: a" and "Komunikat: b" become "a b", and lines without that label are
    // dropped. With no labelled line the whole trimmed text is used.
    for (const QString& line : diagnostics.split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        if (text.startsWith(QLatin1String("Komunikat: ")))
            messages << text.mid(int(qstrlen("Komunikat: ")));
    }
    const QString reason = messages.isEmpty() ? diagnostics.trimmed() : messages.join(QLatin1Char(' '));
    return reason.isEmpty() ? QStringLiteral("błąd serwera bazy danych") : reason;
}

// The error is shown as passed, apart from trimming; a caller that wants only the server's words
// runs it through ServerReason first.
void TellReadFailure(const QString& what, const QString& error)
{
    QString text = QStringLiteral("Nie udało się odczytać %1.").arg(what);
    if (!error.trimmed().isEmpty())
        text += QStringLiteral("\n\n") + error.trimmed();
    VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
}

QString QuoteLiteral(const QString& text)
{
    return QLatin1Char('\'') + QuoteSQL(text, true) + QLatin1Char('\'');
}

} // namespace Sql
