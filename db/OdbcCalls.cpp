/*
 * Wraps the ODBC calls for callers that work with QString, composes connection strings and turns
 * diagnostic records into lists and log text. ConnectDataSource prefers a complete string made
 * from the ODBC ini files; without one it goes by the data source's name, through a string if an
 * SSL mode or startup options must go along and through Connect if not. The thin wrappers return
 * the ODBC code unchanged, so the caller judges it with SqlSucceeded. Diagnostics belong to the
 * last call on a handle and have to be read before the next call on it.
 */
#include "OdbcCalls.h"

#include "Logger.h"
#include "ReplicationRole.h"

#include <QDir>
#include <QFile>

#include <sqlucode.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// QString <-> SQLWCHAR (UTF-16 code units on unixODBC).
inline SQLWCHAR* W(const QString& s)
{
    // The cast only meets ODBC's signatures; the texts passed are input. The pointer leads into
    // the string's own zero-terminated buffer, so it holds only while the string lives unchanged,
    // and the terminator is what the SQL_NTS calls rely on.
    return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(s.utf16()));
}

inline QString FromW(const SQLWCHAR* s, qsizetype len)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(s), len);
}

} // namespace

namespace Odbc {



bool FitsConnectionString(const QString& value)
{
    // Tells whether a value can stand without braces: a ';' would end it early, a leading '{'
    // would be taken for quoting and outer blanks could be lost. "a=b" fits, "a;b" does not.
    return !value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('{')) && value == value.trimmed() &&
           !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r'));
}

QString Braced(const QString& value)
{
    // The doubling comes before the outer braces are added, so that the closing one stays single:
    // a}b becomes {a}}b}.
    QString out = value;
    out.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + out + QLatin1Char('}');
}

namespace {

// The driver takes braces off only the password and the connection settings; every other value it reads
// as it stands, up to the next ';' (a name in braces would reach the server with its braces).
QString ConnectionValue(const QString& key, const QString& value)
{
    // The password does not pass through here; ConnectionStringFromFile leaves out the file's
    // password keys and braces the caller's password itself.
    if (key.compare(QLatin1String("ConnSettings"), Qt::CaseInsensitive) == 0 && !FitsConnectionString(value))
        return Braced(value);
    return value;
}

} // namespace

QString UserDataSourceFile()
{
    // ODBCINI names a file, while ODBCSYSINI below names a folder; a variable that is set but
    // empty counts as not set.
    const QString userIni = qEnvironmentVariable("ODBCINI");
    return userIni.isEmpty() ? QDir::homePath() + QStringLiteral("/.odbc.ini") : userIni;
}

QString SystemDataSourceFile()
{
    const QString sysDir = qEnvironmentVariable("ODBCSYSINI");
    return sysDir.isEmpty() ? QStringLiteral("/etc/odbc.ini") : sysDir + QStringLiteral("/odbc.ini");
}

QList<QPair<QString, QString>> ReadDataSourceIn(const QString& path, const QString& dsn, bool* found)
{
    // found tells a section without keys from a missing section or an unreadable file, as the list
    // is empty in all three cases.
    if (found)
        *found = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<QPair<QString, QString>> keys;
    bool inSection = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The name is compared without regard to case or inner blanks, so "[ Vey ]" matches
            // "vey". A later section of the same name adds its keys to the same list.
            inSection = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed().compare(dsn, Qt::CaseInsensitive) == 0;
            if (inSection && found)
                *found = true;
            continue;
        }
        if (!inSection || line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The split is at the first "=", so a value may contain more of them: "ConnSettings=SET
        // a=b" gives the value "SET a=b". A line that begins with "=" has no key and is passed
        // over.
        if (eq > 0)
            keys << qMakePair(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

// The data source's keys as the files hold them now: the user's file first, then the system's.
QList<QPair<QString, QString>> ReadDataSource(const QString& dsn)
{
    for (const QString& path : {UserDataSourceFile(), SystemDataSourceFile()}) {
        bool found = false;
        const QList<QPair<QString, QString>> keys = ReadDataSourceIn(path, dsn, &found);
        // The first file that has the section wins as a whole, even with no keys in it; the two
        // files are not merged.
        if (found)
            return keys;
    }
    return {};
}

// Whether the keys of a connection string's part (';' between them) name this key.
static bool NamesKey(const QString& part, const QString& key)
{
    // Only the text before an item's first "=" is the key: for "pqopt={options='-c a=b'}" it is
    // pqopt.
    for (const QString& item : part.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (item.section(QLatin1Char('='), 0, 0).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The driver manager reads the data sources once per process, so a data source that the setup program
// registered or changed while the program runs is unknown to it. Its keys, read from the file as it is
// now, make a complete connection string.
QString ConnectionStringFromFile(const QString& dsn, const QString& user, const QString& password, const QString& sslMode,
                                 const QString& startup)
{
    QStringList parts;
    bool hasDriver = false;
    for (const auto& kv : ReadDataSource(dsn)) {
        const QString& key = kv.first;
        if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
            hasDriver = true;
        // The caller's login replaces the one in the file. The file's SSLmode is dropped only if
        // the caller gives a mode, and its other keys only if startup names them, so that no such
        // key stands in the string twice with different values.
        if (key.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("Username"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0 ||
            (!sslMode.isEmpty() && key.compare(QLatin1String("SSLmode"), Qt::CaseInsensitive) == 0) ||
            NamesKey(startup, key))
            continue;
        parts << key + QLatin1Char('=') + ConnectionValue(key, kv.second);
    }
    // A string without a driver cannot name what to load; the empty result sends ConnectDataSource
    // to the data source's name.
    if (!hasDriver)
        return QString();
    if (!sslMode.isEmpty())
        parts << QStringLiteral("SSLmode=") + sslMode;
    if (!startup.isEmpty())
        parts << startup;
    parts << QStringLiteral("UID=") + user;
    // The password's copies made here are wiped; the caller wipes the connection string.
    QString pwd;
    // The worst case is a password made only of '}', each doubled: 5 characters for "PWD={", 2 *
    // size and 1 for the closing brace. A buffer that grew would leave a copy of the password in
    // freed memory.
    pwd.reserve(6 + 2 * password.size());   // one buffer, never moved
    pwd += QLatin1String("PWD={");
    for (const QChar c : password) {
        pwd += c;
        if (c == QLatin1Char('}'))
            pwd += c;
    }
    pwd += QLatin1Char('}');
    parts << pwd;
    QString cs = parts.join(QLatin1Char(';'));
    // The list shares pwd's buffer. Taking the entry out leaves pwd as the only owner, without
    // which WipeSecret would not overwrite it.
    parts.removeLast();
    WipeSecret(pwd);
    return cs;
}

void WipeSecret(QString& text)
{
    // Only a buffer with a single owner is overwritten, because data() on a shared one would first
    // make a copy and clear that. The whole capacity is cleared, as remains of a longer text may
    // lie behind the current end. explicit_bzero is a call that the compiler may not drop.
    if (text.isDetached())
        explicit_bzero(text.data(), static_cast<std::size_t>(std::max(text.size(), text.capacity())) * sizeof(QChar));
    text.truncate(0);
}


QString StartupOptions(const QString& options)
{
    // The single quotes keep several "-c name=value" switches, with the blanks between them,
    // together as one value of options.
    return QStringLiteral("pqopt={options='%1'}").arg(options);
}

QString OwnSettingsOptions()
{
    // The leading blank lets this text follow other options. Values sent at the start of a session
    // take precedence over those stored for the database or the user, and 0 switches a timeout
    // off.
    return QStringLiteral(" -c default_transaction_read_only=off -c statement_timeout=0 -c lock_timeout=0"
                          " -c idle_in_transaction_session_timeout=0 -c role=none");
}

QString ReplicationRoleCheckSql()
{
    // Does nothing when the role is already 'origin'. Otherwise the block tries to set it, and
    // only a missing privilege leads to the message, which names the level the setting comes from.
    // Functions and operators carry pg_catalog so that the session's search_path cannot put others
    // in their place.
    return QStringLiteral(
        "DO $vey$DECLARE v pg_catalog.text := pg_catalog.current_setting('session_replication_role'); s pg_catalog.text; BEGIN "
        "IF v OPERATOR(pg_catalog.<>) 'origin' THEN BEGIN SET session_replication_role TO origin; "
        "EXCEPTION WHEN insufficient_privilege THEN "
        "SELECT CASE source WHEN 'database' THEN 'bazy' WHEN 'user' THEN 'użytkownika' WHEN 'database user' THEN 'użytkownika w tej bazie' "
        "ELSE 'serwera' END INTO s FROM pg_catalog.pg_settings WHERE name OPERATOR(pg_catalog.=) 'session_replication_role'; "
        "RAISE EXCEPTION USING ERRCODE = 'insufficient_privilege', MESSAGE = pg_catalog.format("
        "'Ustawienie %s session_replication_role = %s wyłącza wyzwalacze bazy, a użytkownik %s nie może go zmienić. "
        "Administrator serwera powinien je usunąć (RESET session_replication_role).', s, v, session_user); END; END IF; END$vey$");
}

SQLRETURN ConnectDataSource(SQLHDBC dbc, const QString& dsn, const QString& user, const QString& password,
                            const QString& sslMode, const QString& startup)
{
    QString cs = ConnectionStringFromFile(dsn, user, password, sslMode, startup);
    if (cs.isEmpty() && (!sslMode.isEmpty() || !startup.isEmpty())) {
        // A data source the driver manager knows by name only: its name with the mode.
        cs = QStringLiteral("DSN=%1;").arg(dsn);
        if (!sslMode.isEmpty())
            cs += QStringLiteral("SSLmode=%1;").arg(sslMode);
        if (!startup.isEmpty())
            cs += startup + QLatin1Char(';');
        cs += QStringLiteral("UID=%1;PWD={").arg(user);
        for (const QChar c : password) {
            cs += c;
            if (c == QLatin1Char('}'))
                cs += c;
        }
        cs += QLatin1Char('}');
    }
    // cs is still empty only if the files gave no string and there is neither a mode nor startup
    // options; then the name, user and password go as separate arguments.
    const SQLRETURN rc = cs.isEmpty() ? Connect(dbc, dsn, user, password) : DriverConnect(dbc, cs);
    WipeSecret(cs);
    return rc;
}

namespace {
std::atomic<int> g_liveEnvironments{0};
}

SQLRETURN AllocEnv(SQLHENV* env)
{
    const SQLRETURN rc = SQLAllocEnv(env);
    if (SqlSucceeded(rc))
        ++g_liveEnvironments;
    return rc;
}

int LiveEnvironments() { return g_liveEnvironments.load(); }

SQLRETURN AllocConnect(SQLHENV env, SQLHDBC* dbc) { return SQLAllocConnect(env, dbc); }
SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len)
{
    return SQLSetConnectAttrW(dbc, attr, value, len);
}

SQLRETURN Connect(SQLHDBC dbc, const QString& dsn, const QString& user, const QString& password)
{
    // The lengths count UTF-16 units, not bytes.
    return SQLConnectW(dbc, W(dsn), SQLSMALLINT(dsn.size()), W(user), SQLSMALLINT(user.size()), W(password),
                       SQLSMALLINT(password.size()));
}

SQLRETURN DriverConnect(SQLHDBC dbc, const QString& connectionString)
{
    // Without a window and with NOPROMPT the driver cannot ask for missing values, so an
    // incomplete string fails instead of opening a dialog. The completed string is not asked for.
    return SQLDriverConnectW(dbc, nullptr, W(connectionString), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
}

SQLRETURN Disconnect(SQLHDBC dbc) { return SQLDisconnect(dbc); }
SQLRETURN FreeConnect(SQLHDBC dbc) { return SQLFreeConnect(dbc); }
SQLRETURN FreeEnv(SQLHENV env)
{
    // Freeing fails while the environment still has connections allocated; it then stays counted,
    // as it still exists.
    const SQLRETURN rc = SQLFreeEnv(env);
    if (SqlSucceeded(rc))
        --g_liveEnvironments;
    return rc;
}
SQLRETURN SetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value)
{
    return SQLSetConnectOption(dbc, option, value);
}
// With a null dbc the commit or rollback covers all connections of env.
SQLRETURN Transact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT type) { return SQLTransact(env, dbc, type); }
SQLRETURN AllocStmt(SQLHDBC dbc, SQLHSTMT* stmt) { return SQLAllocStmt(dbc, stmt); }
SQLRETURN SetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value)
{
    return SQLSetStmtOption(stmt, option, value);
}
SQLRETURN SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len)
{
    return SQLSetStmtAttr(stmt, attr, value, len);
}
SQLRETURN ExecDirect(SQLHSTMT stmt, const QString& sql) { return SQLExecDirectW(stmt, W(sql), SQL_NTS); }
SQLRETURN NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count) { return SQLNumResultCols(stmt, count); }
SQLRETURN MoreResults(SQLHSTMT stmt) { return SQLMoreResults(stmt); }

SQLRETURN DescribeCol(SQLHSTMT stmt, SQLUSMALLINT col, QString* name, SQLSMALLINT nameChars, SQLSMALLINT* nameLen,
                      SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable)
{
    SQLWCHAR buf[256] = {};
    // The driver is told no more than buf holds, so a name is cut to 255 characters and the
    // terminator; nameLen still receives the length the driver reports, which may be larger than
    // the text in name.
    if (nameChars > 256)
        nameChars = 256;
    SQLSMALLINT len = 0;
    const SQLRETURN rc = SQLDescribeColW(stmt, col, buf, nameChars, &len, type, size, digits, nullable);
    if (nameLen)
        *nameLen = len;
    if (name) {
        qsizetype n = 0;
        while (n < nameChars - 1 && buf[n])
            ++n;
        *name = FromW(buf, n);
    }
    return rc;
}

// Only the addresses are stored: buf and ind have to stay valid until the column is unbound or the
// statement freed, since later fetches write to them.
SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER buf, SQLLEN bufLen, SQLLEN* ind)
{
    return SQLBindCol(stmt, col, ctype, buf, bufLen, ind);
}
SQLRETURN ExtendedFetch(SQLHSTMT stmt, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rows, SQLUSMALLINT* status)
{
    return SQLExtendedFetch(stmt, orientation, offset, rows, status);
}
// The option decides what ends: SQL_CLOSE closes the cursor and keeps the statement, SQL_DROP
// frees the handle itself.
SQLRETURN FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option) { return SQLFreeStmt(stmt, option); }
SQLRETURN SetPos(SQLHSTMT stmt, SQLSETPOSIROW row, SQLUSMALLINT op, SQLUSMALLINT lock)
{
    return SQLSetPos(stmt, row, op, lock);
}
// value and ind are read when the statement is executed, not here, so they have to live until
// then.
SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT par, SQLSMALLINT ioType, SQLSMALLINT ctype, SQLSMALLINT sqlType,
                        SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN bufLen, SQLLEN* ind)
{
    return SQLBindParameter(stmt, par, ioType, ctype, sqlType, size, digits, value, bufLen, ind);
}
// Sends one piece of a parameter whose data is given during execution. ParamData names the
// parameter that is due, PutData follows once or more, and the next ParamData moves on or
// completes the execution.
SQLRETURN PutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN len) { return SQLPutData(stmt, data, len); }
SQLRETURN ParamData(SQLHSTMT stmt, SQLPOINTER* token) { return SQLParamData(stmt, token); }
// Repeated calls for the same long column bring its next pieces; SQL_SUCCESS_WITH_INFO marks a cut
// piece and SQL_NO_DATA the end.
SQLRETURN GetData(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER buf, SQLLEN bufLen, SQLLEN* ind)
{
    return SQLGetData(stmt, col, ctype, buf, bufLen, ind);
}

QList<DiagRecord> ReadDiag(SQLSMALLINT handleType, SQLHANDLE handle, int maxRecords)
{
    QList<DiagRecord> out;
    if (!handle)
        return out;
    // Records are numbered from 1, and the first number without a record ends the loop. A message
    // cut to the buffer comes with SQL_SUCCESS_WITH_INFO and is kept.
    for (SQLSMALLINT i = 1; i <= maxRecords; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR msg[1024] = {};
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg, 1024, &len);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO)
            break;
        DiagRecord r;
        r.state = FromW(state, 5);
        r.native = native;
        // The text is measured in the zero-filled buffer because len gives the full length, which
        // exceeds the buffer for a cut message.
        qsizetype n = 0;
        while (n < 1023 && msg[n])
            ++n;
        r.message = FromW(msg, n);
        out.append(r);
    }
    return out;
}

QString NormalizeConnectState(const DiagRecord& rec)
{
    // A refused login can arrive as 08001, which IsLinkLostState would take for a lost link; the
    // message text tells them apart. "password authentication failed" turns 08001 into 28000,
    // while a refused network connection keeps 08001.
    if (rec.state == QLatin1String("08001") || rec.state == QLatin1String("28P01")) {
        const QString m = rec.message;
        if (m.contains(QLatin1String("password authentication failed")) ||
            (m.contains(QLatin1String("role \"")) && m.contains(QLatin1String("does not exist"))) ||
            m.contains(QLatin1String("no password supplied")) ||
            m.contains(QLatin1String("authentication failed")))
            return QStringLiteral("28000");
    }
    return rec.state;
}

bool IsLinkLostState(const QString& state)
{
    // Class 08 holds the connection errors; the three 57P states are PostgreSQL's shutdown, crash
    // and not-yet-accepting states. Others of class 57, such as 57014 for a cancelled statement,
    // leave the link usable.
    return state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
           state == QLatin1String("57P02") || state == QLatin1String("57P03");
}

bool AnyLinkLost(const QList<DiagRecord>& recs)
{
    for (const DiagRecord& r : recs)
        if (IsLinkLostState(r.state))
            return true;
    return false;
}

} // namespace Odbc

bool SqlSucceeded(SQLRETURN rc)
{
    // SQL_NO_DATA is not a success here, so callers that expect it have to test for it first.
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

QString OdbcCollectDiag(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QString chunk;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLWCHAR msg[512] = {};
        SQLSMALLINT len = 0;
        const SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg, 511, &len);
        if (rc == SQL_NO_DATA || rc == SQL_ERROR || rc == SQL_INVALID_HANDLE)
            break;
        qsizetype n = 0;
        while (n < 511 && msg[n])
            ++n;
        QString rec = QStringLiteral("SQL Error State:%1, Native Error Code: %2, ODBC Error: %3")
                          .arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(state), 5),
                               QString::number(quint32(native), 16).toUpper(),
                               QString::fromUtf16(reinterpret_cast<const char16_t*>(msg), n));
        // With records cut to 389 characters and the check below, the result stays under 390. If
        // the next record does not fit, the earlier ones are dropped and the latest kept: 200 + 1
        // + 189 reaches 390 and clears the chunk, 200 + 1 + 188 does not.
        if (rec.size() > 389)
            rec.truncate(389);
        if (!chunk.isEmpty() && chunk.size() + 1 + rec.size() >= 390)
            chunk.clear();
        if (!chunk.isEmpty())
            chunk += QLatin1Char('\n');
        chunk += rec;
        // Stops before i would overflow its 16 bits.
        if (i == SHRT_MAX)
            break;
    }
    return chunk;
}

QString LogSqlError(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, QList<Odbc::DiagRecord>* recs)
{
    // Other codes, SQL_INVALID_HANDLE among them, log nothing, give an empty text and leave recs
    // as it was.
    if (rc != SQL_ERROR)
        return QString();
    const QList<Odbc::DiagRecord> list = Odbc::ReadDiag(handleType, handle);
    QString text;
    for (const Odbc::DiagRecord& r : list) {
        text += QStringLiteral("Stan: %1\r\nKod: %2\r\nKomunikat: %3\r\n------------------\r\n")
                    .arg(r.state, QString::number(r.native).rightJustified(5, u'0'), r.message);
    }
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    log.WriteLinePair(QStringLiteral("[SQL_ERROR]\n"), text);
    // The caller gets the records read above, so it can test the states, for example with
    // AnyLinkLost, without asking the handle again.
    if (recs)
        *recs = list;
    return text;
}
