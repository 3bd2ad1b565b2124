#pragma once
// A catalogue row written back from a form over what another workstation may have saved since the form
// read it. The form keeps the row's version read with the row (PostgreSQL's xmin, or the written columns
// themselves as one text); the write locks the row (SELECT ... FOR UPDATE), so two writes of one row run
// one after the other, and compares the version: when another workstation saved in between, the
// librarian is asked (with the row unlocked) before that change is overwritten, and a row deleted in the
// meantime is not written at all. The description editor's save works the same way.

#include <QString>
#include <functional>

class CSQLConnection;

namespace RowGuard {

// The row's version text; empty when the row does not exist or cannot be read. versionSql is the
// expression of the version over the row's columns (by default the row version).
QString Version(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                const QString& versionSql = QStringLiteral("xmin::text"));

enum class Result { Written, Declined, Gone, Failed };

struct Row {
    QString table;
    QString idColumn;
    int id = 0;
    // The version the form read (empty: not known, no check).
    QString version;
    QString versionSql = QStringLiteral("xmin::text");
    // The Yes/No question asked when the row changed since it was read.
    QString question;
};

// Runs write (false: a failure, error set by it) in one transaction after the row is locked and its
// version checked: Written once committed, Declined when the librarian kept the other workstation's
// change (and was told how to see it, ChangedColumns::kNotSaved), Gone when the row was deleted meanwhile (nothing written), Failed otherwise (error says why).
// writtenVersion, when given, receives the version this write left.
Result Write(CSQLConnection* connection, const Row& row, const std::function<bool(QString& error)>& write, QString& error,
             QString* writtenVersion = nullptr);

} // namespace RowGuard
