#pragma once
// The thin call layer under the connection, cursor, table and statement classes: one wrapper for each
// ODBC function they call (each returns the ODBC return code unchanged and leaves the diagnostics on
// the handle), the success test and the diagnostics collectors.
//
// Texts cross the ODBC interface as UTF-16 (the W entry points); data buffers of SQL_C_CHAR hold UTF-8,
// which the data sources' client_encoding setting guarantees.

#include <QString>
#include <QList>
#include <QPair>
#include <QStringList>

#include <sql.h>
#include <sqlext.h>

namespace Odbc {

SQLRETURN AllocEnv(SQLHENV* env);
SQLRETURN AllocConnect(SQLHENV env, SQLHDBC* dbc);
SQLRETURN SetConnectAttr(SQLHDBC dbc, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len);
SQLRETURN Connect(SQLHDBC dbc, const QString& dsn, const QString& user, const QString& password);
SQLRETURN DriverConnect(SQLHDBC dbc, const QString& connectionString);
// Connects to a data source by name. The data source is looked up in the files as they are now (the
// driver manager keeps what it read first, and would miss a data source that the setup program
// registered or repaired while the program runs); one the files do not hold goes to the driver manager
// by name, which reports it missing (IM002). sslMode, when given, takes the place of the data source's own;
// startup (when given) holds the session's own keys, ';' between them (the server's start-up options, the
// driver's "pqopt", and the driver's level of rollback on errors where the connection sets it), each in
// the place of the data source's key of that name.
SQLRETURN ConnectDataSource(SQLHDBC dbc, const QString& dsn, const QString& user, const QString& password,
                            const QString& sslMode = QString(), const QString& startup = QString());
// The connection string's part that gives the session the server's start-up options (libpq "options").
QString StartupOptions(const QString& options);
// The start-up options that fix, in an administrator's session or a run's own login's, every setting that
// changes what a statement does and that any login may set: transactions read-write, no statement, lock or
// idle-transaction time-out, no role taken at the start (a leading blank, to follow other options).
QString OwnSettingsOptions();
// Whether a name (server, port, database, login) can stand in a connection string: the driver reads
// it as it stands up to the next ';', takes a leading '{' for the start of a braced text, and the data
// sources' files keep no outer blanks. Names that do not fit are refused where they are entered.
bool FitsConnectionString(const QString& value);
// A value in braces ('}' doubled), as the driver reads the password and the connection settings.
QString Braced(const QString& value);
// The files of the user's and of the system's data sources, as the driver manager finds them.
QString UserDataSourceFile();
QString SystemDataSourceFile();
// The keys and values of a data source in one file as it is now (read past the driver manager's
// copies); found tells whether the file has the data source's section.
QList<QPair<QString, QString>> ReadDataSourceIn(const QString& path, const QString& dsn, bool* found = nullptr);
SQLRETURN Disconnect(SQLHDBC dbc);
SQLRETURN FreeConnect(SQLHDBC dbc);
SQLRETURN FreeEnv(SQLHENV env);
// Environment handles that AllocEnv gave and FreeEnv has not yet freed, in this process.
int LiveEnvironments();
SQLRETURN SetConnectOption(SQLHDBC dbc, SQLUSMALLINT option, SQLULEN value);
SQLRETURN Transact(SQLHENV env, SQLHDBC dbc, SQLUSMALLINT type);
SQLRETURN AllocStmt(SQLHDBC dbc, SQLHSTMT* stmt);
SQLRETURN SetStmtOption(SQLHSTMT stmt, SQLUSMALLINT option, SQLULEN value);
SQLRETURN SetStmtAttr(SQLHSTMT stmt, SQLINTEGER attr, SQLPOINTER value, SQLINTEGER len);
SQLRETURN ExecDirect(SQLHSTMT stmt, const QString& sql);
SQLRETURN NumResultCols(SQLHSTMT stmt, SQLSMALLINT* count);
SQLRETURN MoreResults(SQLHSTMT stmt);
// Describes a column; the name is cut to nameChars - 1 characters, its full length goes to nameLen.
SQLRETURN DescribeCol(SQLHSTMT stmt, SQLUSMALLINT col, QString* name, SQLSMALLINT nameChars, SQLSMALLINT* nameLen,
                      SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable);
SQLRETURN BindCol(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER buf, SQLLEN bufLen, SQLLEN* ind);
SQLRETURN ExtendedFetch(SQLHSTMT stmt, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN* rows,
                        SQLUSMALLINT* status);
SQLRETURN FreeStmt(SQLHSTMT stmt, SQLUSMALLINT option);
SQLRETURN SetPos(SQLHSTMT stmt, SQLSETPOSIROW row, SQLUSMALLINT op, SQLUSMALLINT lock);
SQLRETURN BindParameter(SQLHSTMT stmt, SQLUSMALLINT par, SQLSMALLINT ioType, SQLSMALLINT ctype, SQLSMALLINT sqlType,
                        SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN bufLen, SQLLEN* ind);
SQLRETURN PutData(SQLHSTMT stmt, SQLPOINTER data, SQLLEN len);
SQLRETURN ParamData(SQLHSTMT stmt, SQLPOINTER* token);
SQLRETURN GetData(SQLHSTMT stmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER buf, SQLLEN bufLen, SQLLEN* ind);

// One diagnostic record.
struct DiagRecord {
    QString state;   // five characters
    SQLINTEGER native = 0;
    QString message;
};

// Reads the diagnostic records of a handle from 1 until no more; at most maxRecords.
QList<DiagRecord> ReadDiag(SQLSMALLINT handleType, SQLHANDLE handle, int maxRecords = 64);

// psqlODBC reports every connect failure as 08001; a refused login (wrong password, unknown role) is
// told apart by its message and reported as 28000, as callers expect of a refused login.
QString NormalizeConnectState(const DiagRecord& rec);

// States that mean the link to the server is gone: 08xxx and the server's shutdown/termination 57P0x.
bool IsLinkLostState(const QString& state);
bool AnyLinkLost(const QList<DiagRecord>& recs);

// Overwrites a password, or a connection string holding one, in place and leaves the string empty.
// Only a buffer the string owns alone is overwritten (writing through a shared one would change the
// other copies; a copy made first would leave the original): keep secrets in unshared strings.
void WipeSecret(QString& text);

} // namespace Odbc

// TRUE for SQL_SUCCESS and SQL_SUCCESS_WITH_INFO.
bool SqlSucceeded(SQLRETURN rc);

// All records of a handle, "SQL Error State:%s, Native Error Code: %lX, ODBC Error: %s", joined by "\n",
// kept below 390 characters (the last chunk that fits).
QString OdbcCollectDiag(SQLSMALLINT handleType, SQLHANDLE handle);

// For SQL_ERROR: logs the handle's records to vey.log under "[SQL_ERROR]" and returns them as text;
// for any other return code returns an empty text and writes nothing. The records read are also
// returned through recs when given.
QString LogSqlError(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, QList<Odbc::DiagRecord>* recs = nullptr);
