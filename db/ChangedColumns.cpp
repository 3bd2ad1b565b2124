/*
 * Saves a form's changed columns with SQL that compares each stored value with the text read
 * earlier, so that another workstation's change turns up as a clash. StoredColumns turns values
 * into comparable texts and keeps them under upper-case column names. ChangedColumns puts those
 * texts into the WHERE of a single-row UPDATE, or compares them in memory after locking several
 * rows. WriteAsking joins the parts in a loop: write, ask on a clash, take over the stored values,
 * write again. The original texts must therefore be in StoredColumns before a write is to be
 * checked.
 */
#include "ChangedColumns.h"

#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace {

// One column's stored text: "=" before a value, nothing for NULL.
QString TextOf(const QString& column) { return QStringLiteral("COALESCE('=' || CAST(%1 AS text), '')").arg(column); }

// Gives the list for IN, for example "(3,7,12)". An empty list would give "()", which is no valid
// IN list, so WriteRows returns before calling this when there are no ids.
QString IdList(const QList<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return QLatin1Char('(') + texts.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

const QString ChangedColumns::kNotSaved =
    QStringLiteral("Zmian z tego okna nie zapisano. Aby zobaczyć dane zapisane na innym stanowisku, zamknij okno i otwórz je "
                   "ponownie.");

QString ChangedColumns::Question(const QString& subject, const QStringList& fields)
{
    // Both texts go into one arg call, which replaces in a single pass: a "%1" inside the subject
    // or a label stays as it is.
    return QStringLiteral("%1 zmieniono w międzyczasie na innym stanowisku: %2.\n\nCzy zapisać zmiany z tego okna mimo to "
                          "(zmiany z innego stanowiska w tych polach zostaną zastąpione)?")
        .arg(subject, fields.join(QStringLiteral(", ")));
}

bool ChangedColumns::AskToOverwrite(const QString& question)
{
    // Any answer other than IDYES counts as a refusal and leads to the notice.
    if (VeyMessageBox(question, Vey::MB_OVERWRITE_QUESTION) == Vey::IDYES)
        return true;
    VeyMessageBox(kNotSaved, Vey::MB_OK | Vey::MB_ICONINFORMATION);
    return false;
}

// The expressions keep the order of columns, because Take matches the values by position. A NULL
// makes the concatenation NULL, which COALESCE turns into ''; an empty text gives "=", so the two
// stay distinct.
QString StoredColumns::SelectList(const QStringList& columns, const QString& qualifier)
{
    QStringList list;
    for (const QString& c : columns)
        list << TextOf(qualifier + c);
    return list.join(QStringLiteral(", "));
}

// Neither side of the comparison is NULL, so a plain "=" also works for a column read as NULL. A
// column that was not read would look like one read as NULL, so callers ask Has first.
QString StoredColumns::Unchanged(const QString& column) const
{
    return TextOf(column) + QStringLiteral(" = ") + Sql::QuoteLiteral(m_text.value(column.toUpper()));
}

void StoredColumns::Take(const QStringList& columns, const QStringList& values)
{
    // A value missing at the end of values becomes an empty entry, the same as NULL.
    for (qsizetype i = 0; i < columns.size(); ++i)
        m_text.insert(columns[i].toUpper(), values.value(i));
}

void StoredColumns::TakeShown(const QString& column, const QString& text)
{
    // An empty shown text is kept as "=", the form of an empty string and not of NULL.
    m_text.insert(column.toUpper(), QLatin1Char('=') + text);
}

Loaded StoredColumns::Read(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                           const QStringList& columns, QString* error)
{
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(SelectList(columns), table, idColumn, QString::number(id)),
                   rows, error))
        return Loaded::Failed;
    // On a failure or a missing row the texts held so far stay unchanged.
    if (rows.isEmpty())
        return Loaded::NoRow;
    Take(columns, rows.first());
    return Loaded::Row;
}

QStringList StoredColumns::Differing(const StoredColumns& now, const QStringList& columns) const
{
    QStringList differing;
    for (const QString& c : columns) {
        const QString key = c.toUpper();
        // The contains test is needed because value() gives an empty string for an absent key,
        // which is also the entry for NULL.
        if (m_text.contains(key) != now.m_text.contains(key) || m_text.value(key) != now.m_text.value(key))
            differing << c;
    }
    return differing;
}

void StoredColumns::Accept(const StoredColumns& now, const QStringList& columns)
{
    for (const QString& c : columns) {
        const QString key = c.toUpper();
        // Columns that now does not hold keep their earlier text.
        if (now.m_text.contains(key))
            m_text.insert(key, now.m_text.value(key));
    }
}

Loaded StoredColumns::AcceptStored(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                                   const QStringList& columns, QString* error)
{
    StoredColumns now;
    const Loaded read = now.Read(connection, table, idColumn, id, columns, error);
    if (read == Loaded::Row)
        Accept(now, columns);
    return read;
}

ChangedColumns::Result ChangedColumns::Write(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                                             const StoredColumns* read, QStringList* clashing, QString* error) const
{
    if (clashing)
        clashing->clear();
    const QString where = QStringLiteral("%1 = %2").arg(idColumn, QString::number(id));
    // An UPDATE needs at least one assignment, so with nothing changed a SELECT of the id just
    // tells whether the row is still there.
    if (m_set.isEmpty()) {
        QString found;
        bool noRow = false;
        if (!Sql::Scalar(connection, QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(idColumn, table, where), found, &noRow, error))
            return Result::Failed;
        return noRow ? Result::NoRow : Result::Written;
    }
    // The write and its comparison are one statement: a change committed at another workstation while it
    // waits for the row is compared, not overwritten.
    QString guard;
    // Columns without a read text get no condition; without read the id alone selects the row.
    if (read)
        for (const QString& c : m_columns)
            if (read->Has(c))
                guard += QStringLiteral(" AND ") + read->Unchanged(c);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString written;
        bool noRow = false;
        // RETURNING yields the id when a row was updated. No row means that it is gone or that a
        // guard did not match, for example a column read as "1" that now holds "2". All parts are
        // filled in by one arg call, so a "%1" inside a saved value is not replaced.
        if (!Sql::Scalar(connection,
                         QStringLiteral("UPDATE %1 SET %2 WHERE %3%4 RETURNING %5").arg(table, Assignments(), where, guard, idColumn),
                         written, &noRow, error))
            return Result::Failed;
        if (!noRow)
            return Result::Written;
        if (!read)
            return Result::NoRow;
        // The UPDATE cannot say which of the two reasons applied, so the row is read again to tell
        // a deletion from a clash.
        StoredColumns now;
        switch (now.Read(connection, table, idColumn, id, m_columns, error)) {
        case Loaded::Failed: return Result::Failed;
        case Loaded::NoRow: return Result::NoRow;
        case Loaded::Row: break;
        }
        const QStringList differing = read->Differing(now, m_columns);
        if (!differing.isEmpty()) {
            if (clashing)
                *clashing = differing;
            return Result::Clash;
        }
        // Changed and changed back between the two statements: written once more.
    }
    // Three attempts matched no row although each reread showed no difference; giving up here
    // keeps the loop bounded.
    if (error)
        *error = QStringLiteral("Dane zmieniały się w trakcie zapisu.");
    return Result::Failed;
}

ChangedColumns::Result ChangedColumns::WriteRows(CSQLConnection* connection, const QString& table, const QString& idColumn,
                                                 const QList<int>& ids, const QHash<int, StoredColumns>& read,
                                                 QMap<int, QStringList>* clashing, QList<int>* gone, QString* error) const
{
    if (clashing)
        clashing->clear();
    if (gone)
        gone->clear();
    if (ids.isEmpty())
        return Result::Written;
    // Inside a caller's transaction this method neither commits nor rolls back; that stays with
    // the caller.
    const bool own = !connection->InTransaction();
    if (own && !connection->BeginTrans()) {
        if (error)
            *error = QStringLiteral("Nie udało się rozpocząć transakcji.");
        return Result::Failed;
    }
    // Every return after the transaction has begun goes through here. A failed commit turns
    // Written into Failed, which then also rolls back if the transaction is still open.
    const auto end = [&](Result result) {
        if (own) {
            if (result == Result::Written && !connection->CommitTrans()) {
                if (error)
                    *error = QStringLiteral("Nie udało się zatwierdzić transakcji.");
                result = Result::Failed;
            }
            if (result != Result::Written && connection->InTransaction())
                (void)connection->RollbackTrans();
        }
        return result;
    };
    // Every row locked, in the order of the ids, with what it holds now.
    const QString list = IdList(ids);
    QList<QStringList> rows;
    const QString select = m_columns.isEmpty() ? idColumn : idColumn + QStringLiteral(", ") + StoredColumns::SelectList(m_columns);
    // The fixed order lets two saves with overlapping rows wait for each other instead of each
    // holding a row the other needs.
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT %1 FROM %2 WHERE %3 IN %4 ORDER BY %3 FOR UPDATE").arg(select, table, idColumn, list),
                   rows, error))
        return end(Result::Failed);
    QList<int> found;
    QMap<int, QStringList> clashes;
    for (const QStringList& r : std::as_const(rows)) {
        const int id = r.value(0).toInt();
        found << id;
        const auto readRow = read.constFind(id);
        // A row without an entry in read is still locked and counted as found, but not compared.
        if (readRow == read.cend() || m_columns.isEmpty())
            continue;
        StoredColumns now;
        now.Take(m_columns, r.mid(1));
        // Differing counts a column held by one side only, so columns that were not read are left
        // out first.
        QStringList checked;
        for (const QString& c : m_columns)
            if (readRow->Has(c))
                checked << c;
        const QStringList differing = readRow->Differing(now, checked);
        if (!differing.isEmpty())
            clashes.insert(id, differing);
    }
    QList<int> missing;
    for (int id : ids)
        if (!found.contains(id))
            missing << id;
    // Missing rows are reported before clashes: when both occur, the result is NoRow and clashing
    // stays empty.
    if (!missing.isEmpty()) {
        if (gone)
            *gone = missing;
        return end(Result::NoRow);
    }
    if (!clashes.isEmpty()) {
        if (clashing)
            *clashing = clashes;
        return end(Result::Clash);
    }
    // No guard is needed in this UPDATE, since the rows compared above stay locked until the
    // transaction ends.
    if (!m_set.isEmpty() &&
        !Sql::Exec(connection, QStringLiteral("UPDATE %1 SET %2 WHERE %3 IN %4").arg(table, Assignments(), idColumn, list), error))
        return end(Result::Failed);
    return end(Result::Written);
}

ChangedColumns::Saved ChangedColumns::WriteAsking(CSQLConnection* connection, const QString& table, const QString& idColumn, int id,
                                                  StoredColumns& read, const std::function<QString(const QStringList&)>& question,
                                                  QString* error) const
{
    for (;;) {
        QStringList clashing;
        switch (Write(connection, table, idColumn, id, &read, &clashing, error)) {
        case Result::Written: return Saved::Written;
        case Result::NoRow: return Saved::Gone;
        case Result::Failed: return Saved::Failed;
        case Result::Clash: break;
        }
        // No box is open while a row is held: the write above has ended.
        if (!AskToOverwrite(question(clashing)))
            return Saved::Declined;
        // Only the clashing columns take the stored values; the others keep the texts first read.
        // If "1" was read and "2" is stored, a Yes makes "2" the expected text, and the next write
        // clashes again if the column has become "3" by then.
        switch (read.AcceptStored(connection, table, idColumn, id, clashing, error)) {
        case Loaded::Failed: return Saved::Failed;
        case Loaded::NoRow: return Saved::Gone;
        case Loaded::Row: break;
        }
    }
}
