#pragma once
// The statement holder of one database. A statement ("zestawienie") is a named list of catalogue
// descriptions: a ZESTAW row and its WYST_ZST links. The holder carries two statements at once:
//   - the statement record: the one last created, modified, deleted or made current in a statements
//     window; those windows and the statement dialog work on it;
//   - the selected statement: the one the librarian chose with "&Wybierz"; the catalogue windows add
//     descriptions to it, remove them from it and name it in their captions.
// The application keeps one holder for the library database and one (CSelectedBankStatement) for the
// description bank for the whole run. Every database failure is reported in a message box where it
// happens and gives a negative result.

#include <QString>
#include <QStringList>

class CSQLConnection;

class CSelectedStatement {
public:
    CSelectedStatement();
    virtual ~CSelectedStatement();
    CSelectedStatement(const CSelectedStatement&) = delete;
    CSelectedStatement& operator=(const CSelectedStatement&) = delete;

    // ---- Record and selection (no database work) ----
    void SetConnection(CSQLConnection* connection) { m_connection = connection; }
    CSQLConnection* GetConnection() const { return m_connection; }
    int SetRecord(int id, const QString& name, const QString& notes, int www);
    // (0, "") clears the selection.
    int SetSelected(int id, const QString& name);
    // Makes the statement record the selected statement; its id.
    int SelectRecord();
    int GetRecordId() const { return m_recordId; }
    QString GetRecordName() const { return m_recordName; }
    QString GetRecordNotes() const { return m_recordNotes; }
    int GetRecordWww() const { return m_recordWww; }
    int GetSelectedId() const { return m_selectedId; }
    QString GetSelectedName() const { return m_selectedName; }
    // The base text, followed by " - wybrane zestawienie [name]" while a statement is selected.
    QString MakeCaption(const QString& base) const;

    // ---- Statement rows ----
    // The new ZST_ID (it becomes the record id); -2 the name is taken (in any letter case), -1 failure.
    int Create(const QString& name, const QString& notes, int www);
    // The record id; -4 failure. The name is not checked against the others. The statement is written
    // over the record as it was read: one another workstation changed since is written only when the
    // librarian agrees (kChangedElsewhere; No gives -4 with nothing written), one deleted meanwhile not
    // at all (kDeletedElsewhere is shown).
    int Modify(const QString& name, const QString& notes, int www);
    static const QString kChangedElsewhere;
    static const QString kDeletedElsewhere;
    // Deletes the statement with its links; the record id becomes the id. A deleted selected statement
    // is no longer selected.
    int DeleteStatement(int id);
    // The number of descriptions of the statement; -4 failure.
    int CountDescriptions(int id);

    // ---- Contents ----
    // -1 the selected statement holds the description, 0 it does not, -7 failure.
    int ContainsDescription(int opisId);
    // 0 done, -5 failure.
    int AddDescription(int opisId);
    // Removes from the selected statement, or from the record when none is selected: the id, -3 failure.
    int RemoveDescription(int opisId);
    // Removes from the given statement (the statements windows remove from the statement they show).
    int RemoveFromStatement(int statementId, int opisId);
    // The descriptions of the table or view meeting the condition that are not in (in) the statement
    // (the selected one when id < 1); -1 when the source is refused or the count fails. The table must
    // be one of StatementSource's list and the condition the program's own (StatementSource builds them).
    int CountNotIn(const QString& table, const QString& condition, int id);
    int CountIn(const QString& table, const QString& condition, int id);
    // CountNotIn for "Dodaj wszystkie": a failed count is told to the librarian (-1 after the message).
    int CountToAdd(const QString& table, const QString& condition, int id);
    // Adds (removes) all those descriptions to (from) the selected statement in one transaction of the
    // procedure. Diagnostics go into messages and boxes; the ODBC return code of the call, or -1
    // (SQL_ERROR) when the call failed or the procedure refused the source or rolled back.
    int AddAll(const QString& table, const QString& condition, int id, QStringList* messages);
    int RemoveAll(const QString& table, const QString& condition, int id, QStringList* messages);

protected:
    // The record's name, notes and flag as one text: the columns Modify writes, compared with the row.
    QString RecordVersion() const;
    // Calls a statement procedure "name(table, condition, selected id)" with boxes on.
    int CallListProcedure(const QString& procedure, const QString& table, const QString& condition,
                          QStringList* messages);
    int CountAgainst(const QString& procedure, const QString& table, const QString& condition, int id);

    int m_recordId = 0;
    QString m_recordName;
    QString m_recordNotes;
    int m_recordWww = 0;
    // The statement's row as read (SetRecord) or last written here, in the form RecordVersion gives.
    QString m_recordVersion;
    int m_selectedId = 0;
    QString m_selectedName;
    CSQLConnection* m_connection = nullptr;
    QString m_countError; // why the last count failed
};
