/*
 * Builds pieces of SQL text and runs statements for the authority windows. Exec, Ints and IntTexts
 * each use a query of their own, started by the shared helper Run, then close it before they
 * return. Failures come back as false with the text in error, which LogFailure can write out.
 */
#include "AuthoritySql.h"

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/Logger.h"

#include <QStringList>

namespace AuthoritySql {

QString Lit(const QString& text)
{
    return QStringLiteral("'") + QuoteSQL(text, true) + QStringLiteral("'");
}

namespace {

// On true the query stays open and the caller must close it; on false it is already closed if it
// was run. The error text is taken before Close, and error may be null.
bool Run(CSQLConnection* connection, CSQLQuery& q, const QString& sql, int rowset, QString* error)
{
    if (!connection) {
        if (error)
            *error = QStringLiteral("no connection");
        return false;
    }
    q.SetConnection(connection);
    if (!q.Execute(sql, rowset)) {
        if (error)
            *error = q.GetErrorText();
        q.Close();
        return false;
    }
    return true;
}

} // namespace

// An empty list gives "()".
QString IdList(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts << QString::number(id);
    return QStringLiteral("(") + parts.join(QLatin1Char(',')) + QStringLiteral(")");
}

bool Exec(CSQLConnection* connection, const QString& sql, QString* error)
{
    CSQLQuery q;
    if (!Run(connection, q, sql, 1, error))
        return false;
    q.Close();
    return true;
}

// The list is emptied first, so a statement that does not run leaves it empty, while a failure
// during reading keeps the rows read so far.
bool Ints(CSQLConnection* connection, const QString& sql, QList<int>& out, QString* error)
{
    out.clear();
    CSQLQuery q;
    if (!Run(connection, q, sql, 10, error))
        return false;
    const bool ok = q.ReadRows([&](int r) { out.append(q.GetInt(0, r)); });
    if (!ok && error)
        *error = q.GetErrorText();
    q.Close();
    return ok;
}

bool IntTexts(CSQLConnection* connection, const QString& sql, QList<QPair<int, QString>>& out, QString* error)
{
    out.clear();
    CSQLQuery q;
    if (!Run(connection, q, sql, 1, error))
        return false;
    const bool ok = q.ReadRows([&](int r) { out.append({q.GetInt(0, r), q.GetString(1, r)}); });
    if (!ok && error)
        *error = q.GetErrorText();
    q.Close();
    return ok;
}

void LogFailure(const QString& who, const QString& message, const QString& error)
{
    if (!error.isEmpty())
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(who + QStringLiteral(": ") + QString(message).replace(QLatin1Char('\r'), QLatin1Char(' ')) +
                       QStringLiteral(" : ") + error);
}

// The pieces joined give the text back: "a\r\nb" yields "a\r\n" and "b". An empty text yields no
// field.
QStringList RecordFields(const QString& text)
{
    QStringList fields;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = text.indexOf(QStringLiteral("\r\n"), start);
        const qsizetype next = end < 0 ? text.size() : end + 2;
        fields.append(text.mid(start, next - start));
        start = next;
    }
    return fields;
}

} // namespace AuthoritySql
