#pragma once
// Base of the setup program's own small SQL layer: the log it writes to and the diagnostics of the
// last failure, reduced to the result codes the callers act on.

#include "db/OdbcCalls.h"

#include <QString>
#include <QStringList>

class SetupSqlObject {
public:
    virtual ~SetupSqlObject();

    // Result codes of HandleSqlError.
    enum Code {
        CodeOther = -1,
        CodeUnreachable = 6,    // the server cannot be reached
        CodeLoginRefused = 10,  // wrong password or unknown login
        CodeOtherServer = 11,   // another failure of the server's class "37000"
        CodeNoCreateDb = 262,   // the login may not create databases
        CodeNoDatabase = 911,   // the database does not exist
        CodeNotUser = 916,      // the login may not use the database
        CodeOtherAccount = 15063,
        CodeNoCreateLogin = 15247, // the login may not create or change logins
    };

    // Logs every diagnostic record of a handle to reviver.log and reduces the failure to a code.
    int HandleSqlError(SQLSMALLINT handleType, SQLHANDLE handle);
    // The same for records read already.
    int HandleSqlError(const QList<Odbc::DiagRecord>& records);

    // A PostgreSQL diagnostic record in the terms the setup program decides by: the state and native
    // error number that the same failure has on the server the program was designed for.
    static Odbc::DiagRecord Translate(const Odbc::DiagRecord& record);

    QString m_appName;          // the log's application name
    QString m_quotedFileName;   // the file named by the last "file exists" message; emptied per statement
    QStringList m_nativeErrors; // native errors of the last failure, in record order
    QString m_sqlState;         // state of the last record read
};
