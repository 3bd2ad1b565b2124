#include "TransactionMark.h"

#include "CSQLConnection.h"
#include "StatementRollback.h"

#include <QHash>
#include <QMutex>

namespace TransactionMark {
namespace {

const char kSetting[] = "vey.transakcja";

struct State {
    quint64 mark = 0;
    bool broken = false;
};

// Made at first use and never destroyed: connections that are statics themselves (a loaded library's state)
// close, and forget their mark, while the statics of the program and its libraries are being destroyed.
QMutex& Lock()
{
    static QMutex* lock = new QMutex;
    return *lock;
}
QHash<const CSQLConnection*, State>& States()
{
    static auto* states = new QHash<const CSQLConnection*, State>;
    return *states;
}
quint64 g_lastMark = 0;

// Runs one statement on a handle of its own, past the cursors' logging and their warning of a lost link
// (the next statement of the program meets that itself): a refusal here is an answer. The first column
// of the first row comes back through value, when asked for.
bool Run(CSQLConnection* connection, const QString& sql, QString* value = nullptr, QString* error = nullptr)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SqlSucceeded(Odbc::AllocStmt(connection->m_hdbc, &stmt)))
        return false;
    bool ok = SqlSucceeded(Odbc::ExecDirect(stmt, sql));
    if (!ok && error) {
        // The server's words of the refusal, as a failed statement's diagnostics read.
        for (const Odbc::DiagRecord& r : Odbc::ReadDiag(SQL_HANDLE_STMT, stmt))
            *error += QStringLiteral("Stan: %1\r\nKomunikat: %2\r\n").arg(r.state, r.message);
    }
    if (ok && value) {
        value->clear();
        ok = SqlSucceeded(SQLFetch(stmt));
        if (ok) {
            SQLWCHAR buf[64] = {};
            SQLLEN len = 0;
            ok = SqlSucceeded(SQLGetData(stmt, 1, SQL_C_WCHAR, buf, sizeof buf, &len));
            if (ok && len > 0)
                *value = QString::fromUtf16(reinterpret_cast<const char16_t*>(buf), qsizetype(len / qsizetype(sizeof(SQLWCHAR))));
        }
    }
    Odbc::FreeStmt(stmt, SQL_DROP);
    return ok;
}

} // namespace

bool Set(CSQLConnection* connection, QString* error)
{
    quint64 mark = 0;
    {
        QMutexLocker lock(&Lock());
        mark = ++g_lastMark;
        States().insert(connection, State{mark, false});
    }
    return Run(connection, QStringLiteral("SELECT set_config('%1', '%2', true)").arg(QLatin1String(kSetting), QString::number(mark)),
               nullptr, error);
}

bool Intact(CSQLConnection* connection, QString* error)
{
    if (error)
        error->clear();
    State state;
    {
        QMutexLocker lock(&Lock());
        state = States().value(connection);
    }
    if (!connection->IsConnected() || !connection->InTransaction() || connection->m_linkLost || state.mark == 0)
        return false;
    if (state.broken)
        return false;
    QString mark;
    const bool intact =
        Run(connection, QStringLiteral("SELECT current_setting('%1', true)").arg(QLatin1String(kSetting)), &mark, error) &&
        mark == QString::number(state.mark);
    if (!intact) {
        QMutexLocker lock(&Lock());
        const auto it = States().find(connection);
        if (it != States().end() && it->mark == state.mark)
            it->broken = true;
    }
    return intact;
}

void NoteFailedStatement(CSQLConnection* connection)
{
    // Without the driver's statement rollback nothing was undone: the transaction waits, aborted, for its
    // user's rollback to a savepoint, after which it holds its mark again.
    if (connection && connection->IsConnected() && connection->InTransaction() && !connection->m_linkLost &&
        StatementRollback::On(connection) && !Broken(connection))
        (void)Intact(connection);
}

bool Broken(const CSQLConnection* connection)
{
    QMutexLocker lock(&Lock());
    return States().value(connection).broken;
}

void Forget(const CSQLConnection* connection)
{
    QMutexLocker lock(&Lock());
    States().remove(connection);
}

} // namespace TransactionMark
