#pragma once
// A form's row written back with only the columns the form changed, and each of them only while the row
// still holds there what the form read: another workstation's change of the other columns stays, and a
// change of a column the form changed too is not overwritten unseen (the form asks first, and after a No
// says how to see the other change). A row deleted since the form read it is not written and is told
// apart from a failed write, so the form can say why nothing was saved.

#include "db/Loaded.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>

class CSQLConnection;

// The stored texts of a row's columns as a form read them, NULL told apart from an empty text; the
// write compares what is stored then with these, text for text.
class StoredColumns {
public:
    // The select list that reads the columns for Take, one text each (qualifier: "t." before the names).
    static QString SelectList(const QStringList& columns, const QString& qualifier = QString());
    // Takes the texts the select list read (values in the order of columns).
    void Take(const QStringList& columns, const QStringList& values);
    // Takes a column's text as a window showed it (a list read before), not read here.
    void TakeShown(const QString& column, const QString& text);
    // Reads the columns of one row.
    [[nodiscard]] Loaded Read(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                              const QStringList& columns, QString* error = nullptr);
    bool Has(const QString& column) const { return m_text.contains(column.toUpper()); }
    // The column is not compared any more (a write that leaves it as it is in this row).
    void Forget(const QString& column) { m_text.remove(column.toUpper()); }
    bool IsEmpty() const { return m_text.isEmpty(); }
    // The SQL condition that the column still holds what was read.
    QString Unchanged(const QString& column) const;
    // The columns of columns whose texts differ between this and now (a column read by only one counts).
    QStringList Differing(const StoredColumns& now, const QStringList& columns) const;
    // The texts of now's columns taken over (the stored values a librarian agreed to write over).
    void Accept(const StoredColumns& now, const QStringList& columns);
    // The same with the columns read from the row as stored now.
    [[nodiscard]] Loaded AcceptStored(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                                      const QStringList& columns, QString* error = nullptr);

private:
    QHash<QString, QString> m_text; // column in upper case -> "=" + text, or "" for NULL
};

class ChangedColumns {
public:
    // Writes column = sqlValue (an SQL literal or NULL) when changed.
    void Set(const QString& column, bool changed, const QString& sqlValue)
    {
        if (changed) {
            m_columns << column;
            m_set << column + QStringLiteral(" = ") + sqlValue;
        }
    }
    bool IsEmpty() const { return m_set.isEmpty(); }
    const QStringList& Columns() const { return m_columns; }

    enum class Result {
        Written, // written, or nothing changed and the row is there
        NoRow,   // the row is gone: nothing written
        Clash,   // a changed column holds another value than the one read: nothing written
        Failed,  // error says why
    };
    // Writes the changed columns to the row idColumn = id of table (names from the code, never from a
    // user), each only while it still holds what read holds (no check without read). clashing receives
    // the changed columns another workstation changed since.
    [[nodiscard]] Result Write(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                               const StoredColumns* read = nullptr, QStringList* clashing = nullptr,
                               QString* error = nullptr) const;

    // Several rows given the same changed columns, in one transaction (the caller's when it holds one): the
    // rows are locked in the order of their ids and each is compared with what was read of it. Clash with
    // clashing (id -> its changed columns another workstation changed since), or NoRow with gone (the rows
    // deleted since): nothing written (in a transaction of its own, rolled back; in the caller's, the caller
    // rolls back).
    [[nodiscard]] Result WriteRows(CSQLConnection* connection, const QString& table, const QString& idColumn,
                                   const QList<int>& ids, const QHash<int, StoredColumns>& read,
                                   QMap<int, QStringList>* clashing, QList<int>* gone, QString* error = nullptr) const;

    enum class Saved { Written, Declined, Gone, Failed };
    // Write, asking on a clash: question(clashing columns) is the Yes/No question; Yes writes over what
    // is stored then (asked again when it changes once more), No writes nothing and tells the librarian how
    // to see the other change (kNotSaved). read takes the values the librarian agreed to write over.
    [[nodiscard]] Saved WriteAsking(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                                    StoredColumns& read, const std::function<QString(const QStringList&)>& question,
                                    QString* error = nullptr) const;

    // The assignments, joined for an UPDATE's SET.
    QString Assignments() const { return m_set.join(QStringLiteral(", ")); }

    // Said after No on a question of a change made at another workstation: nothing was saved, and the
    // window shows the values it read.
    static const QString kNotSaved;
    // The question of fields (their labels) that another workstation changed in subject ("Dane księgi
    // inwentarzowej") since the window read them.
    static QString Question(const QString& subject, const QStringList& fields);
    // Asks question (No by default); after No tells kNotSaved. True for Yes.
    static bool AskToOverwrite(const QString& question);

private:
    QStringList m_columns;
    QStringList m_set;
};
