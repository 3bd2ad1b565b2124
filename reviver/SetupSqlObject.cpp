/*
 * Turns ODBC diagnostic records into the few result codes that decide what the setup does next.
 * Each record read is logged as the driver gave it, then passed through Translate, which rewrites
 * its state and native number, and the code is chosen from the translated values. The last record
 * decides, unless one translates to state 08001, which ends the pass at once.
 */
#include "SetupSqlObject.h"

#include "db/Logger.h"

SetupSqlObject::~SetupSqlObject() = default;

int SetupSqlObject::HandleSqlError(SQLSMALLINT handleType, SQLHANDLE handle)
{
    return HandleSqlError(Odbc::ReadDiag(handleType, handle));
}

// Works on a copy, so a record that fits no case comes back unchanged. The refused login is tested
// first, because it can carry state 08001 as well and would otherwise fall into the branch below.
Odbc::DiagRecord SetupSqlObject::Translate(const Odbc::DiagRecord& record)
{
    Odbc::DiagRecord out = record;
    const QString& m = record.message;
    // Connect failures all come as 08001; the message tells them apart.
    if (Odbc::NormalizeConnectState(record) == QLatin1String("28000")) {
        out.state = QStringLiteral("28000");
        out.native = 18456;
        return out;
    }
    // An 08001 record with none of these messages keeps its state, and HandleSqlError then reports
    // CodeUnreachable.
    if (record.state == QLatin1String("08001") || record.state == QLatin1String("08004") ||
        record.state == QLatin1String("3D000")) {
        if (m.contains(QLatin1String("database \"")) && m.contains(QLatin1String("does not exist"))) {
            out.state = QStringLiteral("37000");
            out.native = 911;
        } else if (m.contains(QLatin1String("permission denied for database"))) {
            out.state = QStringLiteral("37000");
            out.native = 916;
        } else if (m.contains(QLatin1String("is not currently accepting connections"))) {
            out.state = QStringLiteral("37000");
            out.native = 942; // the database is known but cannot be used
        }
        return out;
    }
    // Access and syntax errors: the server class "37000" of the ODBC 2 states.
    if (record.state.startsWith(QLatin1String("42")) || record.state == QLatin1String("37000")) {
        // A 42501 record saying "permission denied to create database" leaves as 37000 with 262
        // and ends as CodeNoCreateDb; a plain syntax error ends as CodeOtherServer.
        out.state = QStringLiteral("37000");
        if (m.contains(QLatin1String("permission denied to create database")))
            out.native = 262;
        else if (m.contains(QLatin1String("permission denied to create role")) ||
                 m.contains(QLatin1String("permission denied to alter role")) ||
                 m.contains(QLatin1String("permission denied to drop role")) ||
                 m.contains(QLatin1String("must have CREATEROLE")) ||
                 m.contains(QLatin1String("permission denied to grant role")))
            out.native = 15247;
        else if (record.native == 911 || record.native == 916 || record.native == 262 || record.native == 15247 ||
                 record.native == 15063)
            out.native = 0; // a driver number never stands for one of the decided cases
    }
    return out;
}

int SetupSqlObject::HandleSqlError(const QList<Odbc::DiagRecord>& records)
{
    Logger log(m_appName, QStringLiteral("reviver.log"));
    m_nativeErrors.clear();
    Odbc::DiagRecord last;
    for (const Odbc::DiagRecord& raw : records) {
        log.WriteLine(QStringLiteral("SqlState: %1 NativeError: %2 \r\nMessage: %3")
                          .arg(raw.state, QString::number(raw.native), raw.message.trimmed()));
        const Odbc::DiagRecord rec = Translate(raw);
        if (rec.native == 5170) {
            const qsizetype a = rec.message.indexOf(QLatin1Char('\''));
            // In "file 'a.mdf' exists" a is 5 and b is 11, which gives a.mdf. With fewer than two
            // apostrophes b is -1 and the earlier name stays.
            const qsizetype b = a < 0 ? -1 : rec.message.indexOf(QLatin1Char('\''), a + 1);
            if (b > a)
                m_quotedFileName = rec.message.mid(a + 1, b - a - 1);
        }
        m_nativeErrors << QString::number(rec.native);
        m_sqlState = rec.state;
        // Records after this one are neither logged nor added to m_nativeErrors.
        if (rec.state == QLatin1String("08001"))
            return CodeUnreachable;
        last = rec;
    }
    if (records.isEmpty())
        return CodeOther;
    if (last.state == QLatin1String("28000"))
        return CodeLoginRefused;
    if (last.native == 911)
        return CodeNoDatabase;
    if (last.native == 916)
        return CodeNotUser;
    if (last.state == QLatin1String("37000")) {
        if (last.native == 262)
            return CodeNoCreateDb;
        if (last.native == 15247)
            return CodeNoCreateLogin;
        if (last.native == 15063)
            return CodeOtherAccount;
        return CodeOtherServer;
    }
    return CodeOther;
}
