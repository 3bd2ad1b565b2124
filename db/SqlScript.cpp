/*
 * Turns a schema script into batches and runs them one after another. ReadBatches loads the file
 * and passes its text to SplitBatches; RunBatches takes such a list, opens the connection if
 * needed and stops at the first failure. Full success shows only in the returned count being equal
 * to the size of the list.
 */
#include "SqlScript.h"

#include "CSQLConnection.h"

#include <QFile>

namespace SqlScript {

QStringList SplitBatches(const QString& script)
{
    QStringList batches;
    QString current;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype nl = script.indexOf(QLatin1Char('\n'), pos);
        if (nl < 0)
            break; // text after the last line end is not run
        QString line = script.mid(pos, nl - pos);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        pos = nl + 1;
        if (line == QLatin1String("GO") || line == QLatin1String("go")) {
            batches << current;
            current.clear();
        } else {
            current += line + QStringLiteral("\r\n");
        }
    }
    return batches;
}

bool ReadBatches(const QString& path, QStringList& batches, QString* error)
{
    batches.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    batches = SplitBatches(QString::fromUtf8(f.readAll()));
    return true;
}

int RunBatches(CSQLConnection& connection, const QStringList& batches, QString* error)
{
    if (!connection.m_connected && !connection.Open()) {
        if (error)
            *error = connection.m_lastConnectMessage;
        return 0;
    }
    int ran = 0;
    for (const QString& batch : batches) {
        // A blank batch, such as two GO lines in a row produce, is counted but not sent, so the
        // count and the batch number in an error keep matching the list.
        if (batch.trimmed().isEmpty()) {
            ++ran;
            continue;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SqlSucceeded(Odbc::AllocStmt(connection.m_hdbc, &stmt)))
            return ran;
        SQLRETURN rc = Odbc::ExecDirect(stmt, batch);
        // A batch of several statements reports a later statement's failure on its own result.
        while (rc != SQL_ERROR) {
            // Results must be stepped through to the end: stopping after the first would leave a
            // later statement's error unseen and count the batch as run.
            const SQLRETURN more = SQLMoreResults(stmt);
            if (more == SQL_NO_DATA || more == SQL_INVALID_HANDLE)
                break;
            rc = more;
        }
        if (rc == SQL_ERROR) {
            const QString text = LogSqlError(rc, SQL_HANDLE_STMT, stmt);
            // Batches are numbered from 1: when the fourth fails, the text says batch 4 and the
            // function returns 3. At most 400 characters of the batch are quoted.
            if (error)
                *error = QStringLiteral("batch %1:\n%2\n%3").arg(QString::number(ran + 1), batch.left(400), text);
            Odbc::FreeStmt(stmt, SQL_DROP);
            return ran;
        }
        Odbc::FreeStmt(stmt, SQL_DROP);
        ++ran;
    }
    return ran;
}

} // namespace SqlScript
