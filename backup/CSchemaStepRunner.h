#pragma once
// Runs the statements of the schema steps on the upgrade query and keeps each step in one transaction.
// Every failed statement is written to the log with its text and the server's message.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLQuery;
class Logger;

class CSchemaStepRunner {
public:
    CSchemaStepRunner(CSQLQuery& query, Logger& log, int& transactionOpen);

    // One statement; false (logged) when it fails.
    bool Exec(const QString& sql);
    // A statement whose outcome the step does not look at (run as ExecPassOver: a failure is logged).
    void ExecUntested(const QString& sql);
    // A statement that the data of an old database may not allow (a unique index over values stored twice,
    // a key over rows that refer to nothing): run under a savepoint of the step's transaction (taken by
    // the server, in a block with an exception handler), so that a failure is written to the log and
    // passed over while the rest of the step stays. False only when the statement cannot be tried at all.
    bool ExecPassOver(const QString& sql);
    // A query's rows, each column as text; ok false when it fails.
    QList<QStringList> Rows(const QString& sql, bool* ok = nullptr);
    // The first column of the first row; ok false when the query fails, noRow set when it gives no row.
    QString Scalar(const QString& sql, bool* ok = nullptr, bool* noRow = nullptr);

    // The step's transaction: the flag is 1 from the begin to a successful commit.
    bool Begin();
    bool Commit();
    void Rollback();
    bool InTransaction() const { return m_transactionOpen != 0; }

    // "update param set par_int = <version> where par_id = 11".
    bool WriteVersion(int version);
    // PARAM row 12: "update param set par_int = <n> where par_id = 12", the sub-version 8 and both at once.
    bool WriteProgramVersion(int number);
    bool WriteProgramSubVersion8();
    bool WriteProgramVersion(int number, char subVersion);

    // ALTER TABLE ... ALTER COLUMN ... <type> [NOT] NULL. A column whose type changes takes the views that
    // read it down and puts them back unchanged afterwards; an unchanged type is left alone.
    bool AlterColumn(const QString& table, const QString& column, const QString& type, bool notNull);
    // ALTER TABLE ... ADD COLUMN IF NOT EXISTS.
    bool AddColumn(const QString& table, const QString& definition);
    bool HasPrimaryKey(const QString& table, bool* ok = nullptr);
    bool ConstraintExists(const QString& name, bool* ok = nullptr);
    // Adds a primary key when the table has none, a foreign key when none of that name exists. With
    // passOver the key is added through ExecPassOver.
    bool AddPrimaryKey(const QString& table, const QString& name, const QString& column, bool passOver = false);
    bool AddForeignKey(const QString& table, const QString& name, const QString& column, const QString& refTable,
                       const QString& refColumn, bool passOver = false);
    // Drops a view when it exists and creates it from the text given.
    bool ReplaceView(const QString& name, const QString& createSql);
    // A trigger function and its trigger, dropped first where they exist.
    bool ReplaceTrigger(const QString& name);
    // A function dropped when it exists and created from the text given.
    bool ReplaceFunction(const QString& name, const QString& createSql);

    const QString& LastError() const { return m_lastError; }
    // A line of the upgrade's log.
    void Log(const QString& line);

private:
    CSQLQuery& m_query;
    Logger& m_log;
    int& m_transactionOpen;
    QString m_lastError;
};

// While one lives, the server's message of the last statement of the upgrade that failed on its thread is
// kept in it: why an upgrade stopped where the log alone would say it (a failed upgrade's message and an
// update job's result line carry it). Objects nest: the innermost keeps.
class UpgradeFailureNote {
public:
    UpgradeFailureNote();
    ~UpgradeFailureNote();
    UpgradeFailureNote(const UpgradeFailureNote&) = delete;
    UpgradeFailureNote& operator=(const UpgradeFailureNote&) = delete;
    // "Polecenie aktualizacji bazy nie powiodło się: " and the server's message (Sql::ServerReason); empty
    // when none failed.
    const QString& Text() const { return m_text; }
    // Kept by the innermost object of the calling thread, if any.
    static void Note(const QString& serverMessage);

private:
    QString m_text;
    UpgradeFailureNote* m_previous;
};
