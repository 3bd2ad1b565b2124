#pragma once
// One statement, typically a stored-function call, with its diagnostics handed back in a list, written
// to the log, shown in a message box, or kept quiet; optionally with one output parameter (the return
// value of a call written "{? = call f(...)}").

#include "OdbcCalls.h"

#include <QString>
#include <QStringList>

class CSQLExec {
public:
    enum Flags { Quiet = 1, Log = 2, Box = 4 };
    static constexpr int kMaxSql = 32767;

    explicit CSQLExec(const QString& appName);
    virtual ~CSQLExec();

    SQLRETURN Prepare(SQLHDBC hdbc);
    SQLRETURN BindOutputParam(int* target, int paramNumber);
    [[nodiscard]] SQLRETURN Execute(const QString& sql, int flags, QStringList* messages = nullptr);
    SQLRETURN SkipResults();
    SQLRETURN Close();

    const QString& GetState() const { return m_state; }
    const QString& GetMessage() const { return m_message; }
    int GetNativeError() const { return m_nativeError; }
    SQLHSTMT GetStatement() const { return m_hstmt; }

private:
    void Report(bool failed, int flags, QStringList* messages);

    QString m_appName;
    QString m_state;
    QString m_message;
    QString m_sql;
    int m_nativeError = 0;
    SQLSMALLINT m_recordNumber = 0;
    SQLSMALLINT m_messageLength = 0;
    SQLRETURN m_execResult = 0;
    SQLRETURN m_diagResult = 0;
    SQLHSTMT m_hstmt = SQL_NULL_HSTMT;
    SQLLEN m_outInd = SQL_NTS;
    SQLRETURN m_handleResult = 0;
    SQLHDBC m_hdbc = SQL_NULL_HDBC;
};
