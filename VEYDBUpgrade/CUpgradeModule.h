#pragma once
// Base of the step modules of the upgrade library: one query of its own on the library's connection,
// statements run with every diagnostic written to the log, the version write and the connection's
// transaction.

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"

#include <QList>
#include <QString>
#include <QStringList>

class Logger;

class CUpgradeModule {
public:
    explicit CUpgradeModule(CSQLConnection* connection = nullptr);
    virtual ~CUpgradeModule();

    void SetConnection(CSQLConnection* connection);
    CSQLConnection* GetConnection() const { return m_pConnection; }

    // The connection's data source names its database: this checks that the connection works on the
    // database asked for (any one when the name is empty) and remembers its name; false on another one.
    bool UseDatabase(const QString& name);
    const QString& GetDatabaseName() const { return m_database; }

    // "UPDATE PARAM SET PAR_INT = <version> WHERE PAR_ID = 11"; 1 when it ran, -1 when not.
    int WriteDbVersion(int version);

    // Runs one statement; every diagnostic goes to the log as "(state)(native):text". Returns the ODBC
    // result: 0 or more when the statement ran.
    int ExecuteStatement(const QString& sql);

    // Every row of a query, each column as text (NULL as a null string); ok false when it cannot run.
    QList<QStringList> SelectRows(const QString& sql, bool* ok = nullptr);

    // A unique index created when no index of that name exists. Rows that share a key (as the index
    // compares them; NULLs never clash) keep it from being built: they are written to the log with their
    // ids and keys, the index is passed over and the step goes on, so that an old database's data never
    // blocks its upgrade. False only when a statement fails.
    bool CreateUniqueIndex(const QString& name, const QString& table, const QString& idColumn, const QStringList& columns);
    // A line of the upgrade's log (vey.log).
    static void Log(const QString& line);

    bool BeginTrans();
    bool CommitTrans();
    bool RollbackTrans();

protected:
    CSQLQuery m_query;
    CSQLConnection* m_pConnection = nullptr;
    QString m_database;
    QString m_text1;
    QString m_text2;
};
