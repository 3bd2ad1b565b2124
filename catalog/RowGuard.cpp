/*
 * Writes a form's row in one transaction, guarded by a version text that is read under a row lock.
 * Each pass of Write locks the row, compares its version with the accepted one, runs the caller's
 * write and commits; a differing version ends the pass with a rollback and a question, and a Yes
 * starts a new pass.
 */
#include "RowGuard.h"

#include "CatalogTransaction.h"
#include "db/ChangedColumns.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace RowGuard {

namespace {

QString VersionQuery(const QString& table, const QString& idColumn, int id, const QString& versionSql, bool lock)
{
    return QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4%5")
        .arg(versionSql, table, idColumn, QString::number(id), lock ? QStringLiteral(" FOR UPDATE") : QString());
}

} // namespace

QString Version(CSQLConnection* connection, const QString& table, const QString& idColumn, int id, const QString& versionSql)
{
    QString version;
    // The id is tested before the query, so a row not yet stored (id 0) gives an empty version
    // without touching the database, and Write takes an empty version as no check.
    if (!connection || id <= 0 || !Sql::Scalar(connection, VersionQuery(table, idColumn, id, versionSql, false), version))
        version.clear();
    return version;
}

Result Write(CSQLConnection* connection, const Row& row, const std::function<bool(QString& error)>& write, QString& error,
             QString* writtenVersion)
{
    error.clear();
    // The stored version the librarian agreed to overwrite: the one read with the row to begin with.
    QString accepted = row.version;
    for (;;) {
        CatalogTransaction trans(connection);
        if (!trans.Begin()) {
            error = trans.Error();
            return Result::Failed;
        }
        QString stored;
        bool noRow = false;
        if (!Sql::Scalar(connection, VersionQuery(row.table, row.idColumn, row.id, row.versionSql, true), stored, &noRow,
                         &error)) {
            trans.Rollback();
            return Result::Failed;
        }
        if (noRow) {
            trans.Rollback();
            return Result::Gone;
        }
        if (!accepted.isEmpty() && stored != accepted) {
            // No box is open while the row is locked: the question comes after the rollback, and the
            // version is checked again afterwards.
            trans.Rollback();
            if (!ChangedColumns::AskToOverwrite(row.question))
                return Result::Declined;
            // The Yes covers only the version just seen. If the row was read at version 10 and is
            // now 12, 12 is accepted; should it be 13 on the next pass, the question comes again.
            accepted = stored;
            continue;
        }
        if (!write(error)) {
            trans.Rollback();
            return Result::Failed;
        }
        QString written;
        // Read inside the transaction, while the row is still locked, so it is this write's
        // version and not a later one. The caller's string is set only after the commit.
        if (writtenVersion && !Sql::Scalar(connection, VersionQuery(row.table, row.idColumn, row.id, row.versionSql, false),
                                           written, nullptr, &error)) {
            trans.Rollback();
            return Result::Failed;
        }
        if (!trans.Commit()) {
            error = trans.Error();
            return Result::Failed;
        }
        if (writtenVersion)
            *writtenVersion = written;
        return Result::Written;
    }
}

} // namespace RowGuard
