#pragma once
// One statement or query at a time on the setup program's connection. Statements commit at once;
// a query keeps the values of all its rows as one flat list of texts. Every failure is logged to
// reviver.log with the statement and reduced to a result code (SetupSqlObject).

#include "SetupSqlObject.h"

class SetupConnection;

class SetupStatement : public SetupSqlObject {
public:
    void SetConnection(SetupConnection* connection) { m_connection = connection; }
    SetupConnection* Connection() const { return m_connection; }

    // Runs a statement; 0, a HandleSqlError code, or -1. logText, when given, is what the log shows
    // of the statement in place of its text (statements that carry a password).
    int Execute(const QString& sql, const QString& logText = QString());
    // Runs a query and keeps every value of every row, each cut to 49 characters; 0 also without rows.
    int Query(const QString& sql);
    // The value at row * columns + column; empty outside the list.
    QString GetValue(int index) const;
    int ValueCount() const { return int(m_values.size()); }
    int ColumnCount() const { return m_columns; }
    int RowCount() const { return m_columns > 0 ? int(m_values.size()) / m_columns : 0; }

    // Statements from BeginTransaction() to EndTransaction() run in one transaction instead of each
    // committing on its own; EndTransaction() commits it (a failed one is rolled back). 0 or a code.
    int BeginTransaction();
    int EndTransaction();

    // Makes database the connection's current one; 0 or a HandleSqlError code (911 it does not exist,
    // 916 the login may not use it).
    int UseDatabase(const QString& database);

private:
    int Run(const QString& sql, const QString& logText, bool query);

    SetupConnection* m_connection = nullptr;
    bool m_inTransaction = false;
    QStringList m_values;
    int m_columns = 0;
};
