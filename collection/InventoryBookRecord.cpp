/*
 * Loads, checks and writes one row of KSIEGA_INW for an editing form. Load gives the fields
 * together with the stored columns behind them; that copy is meant to come back to Save as read,
 * beside the typed fields, so that only differences are written. Check comes before Save and
 * returns its refusal as text without touching the object, whereas Save reports through m_error,
 * m_refused and m_clashing, which it clears at its start. A false from Save therefore has to be
 * read from those three before the next call.
 */
#include "InventoryBookRecord.h"

#include "db/CSQLConnection.h"
#include "db/ChangedColumns.h"
#include "db/DeskCodes.h"
#include "db/Money.h"
#include "db/SqlStatement.h"

const QString InventoryBookRecord::kMarkOfLetters =
    QStringLiteral("Wyróżnik literowy może zawierać tylko litery!\nCyfrę lub inny znak wyróżnika wypożyczalnia odczytałaby "
                   "jako część numeru inwentarzowego i wypożyczała lub zwracała inny egzemplarz.");

const QString InventoryBookRecord::kBookGone =
    QStringLiteral("Księga inwentarzowa została w międzyczasie usunięta na innym stanowisku.");

// Clashing picks a label by the index found here, so a column added or moved needs the same change
// in kLabels.
const QStringList InventoryBookRecord::kColumns{QStringLiteral("KSINW_NAZWA"), QStringLiteral("KSINW_WYR_LIT"),
                                               QStringLiteral("KSINW_OST_UB"), QStringLiteral("KSINW_WRT_UB"),
                                               QStringLiteral("KSINW_SUM_RU")};

InventoryBookRecord::InventoryBookRecord(CSQLConnection* connection) : m_connection(connection) {}

QStringList InventoryBookRecord::Clashing() const
{
    QStringList labels;
    for (const QString& column : m_clashing) {
        const qsizetype i = kColumns.indexOf(column);
        static const char* const kLabels[] = {"nazwa", "wyróżnik literowy", "numer ostatniego ubytku", "wartość ubytków",
                                              "sumowanie retrospekcji"};
        labels << (i >= 0 ? QString::fromUtf8(kLabels[i]) : column);
    }
    return labels;
}

Loaded InventoryBookRecord::ReadStored(int bookId, const QStringList& columns, StoredColumns& stored)
{
    return stored.AcceptStored(m_connection, QStringLiteral("KSIEGA_INW"), QStringLiteral("KSINW_ID"), bookId, columns, &m_error);
}

bool InventoryBookRecord::HasWithdrawnCopies(int bookId)
{
    int count = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_KSINW_ID = %1 AND ZKS_UB_ID IS NOT NULL").arg(bookId),
                        count))
        return true;
    return count > 0;
}

Loaded InventoryBookRecord::Load(int bookId, InventoryBookFields& fields)
{
    QList<QStringList> rows;
    m_error.clear();
    // The columns are selected twice: the first five feed the shown fields, the list from
    // SelectList feeds the stored copy that a later save compares with. Take gets them from index
    // 5, so another shown column moves that index.
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT KSINW_NAZWA, KSINW_WYR_LIT, KSINW_OST_UB, KSINW_WRT_UB, KSINW_SUM_RU, %2 "
                                  "FROM KSIEGA_INW WHERE KSINW_ID = %1")
                       .arg(QString::number(bookId), StoredColumns::SelectList(kColumns)),
                   rows, &m_error))
        return Loaded::Failed;
    // A missing book is not an error: m_error stays empty and fields are left as they came.
    if (rows.isEmpty())
        return Loaded::NoRow;
    const QStringList& r = rows.first();
    fields.name = r.value(0);
    fields.mark = r.value(1).trimmed();
    fields.lastNumber = r.value(2);
    fields.value = Money::Shown(r.value(3));
    fields.countRetro = r.value(4).toInt() == 1;
    fields.stored.Take(kColumns, r.mid(5));
    return Loaded::Row;
}

// The texts are tested first and the database is only asked when they pass. A book whose name is
// fixed may have no mark and skips the letters test. A new book is compared with the others by
// name and mark, a changed one by mark alone.
QString InventoryBookRecord::Check(const InventoryBookFields& fields, bool isNew, bool nameEditable, int bookId)
{
    const QString name = fields.name.trimmed();
    const QString mark = fields.mark.trimmed();
    if (name.isEmpty())
        return QStringLiteral("Brak nazwy księgi inwentarzowej!");
    if (mark.isEmpty() && nameEditable)
        return QStringLiteral("Brak wyróżnika literowego księgi inwentarzowej!");
    if (mark.contains(QLatin1Char(' ')))
        return QStringLiteral("Wyróżnik literowy nie moze zawierać spacji!");
    // The number with the mark must read back at the desk as this book's number.
    if (nameEditable && !DeskCodes::IsReadableMark(mark))
        return kMarkOfLetters;
    const QString markTaken =
        QStringLiteral("Księga inwentarzona o podanym wyróżniku już istnieje, proszę podać inny wyróżnik literowy!");
    int count = 0;
    bool noRow = false;
    if (!isNew) {
        // A changed book keeps its mark its own: an inventory number typed with a mark names one book.
        if (mark.isEmpty())
            return QString();
        // The book's own row is left out, or keeping its mark would count as taken. count(*) gives
        // a row even for zero matches, so no row is treated as a failed read.
        if (!Sql::ScalarInt(m_connection,
                            QStringLiteral("SELECT count(*) FROM KSIEGA_INW WHERE lower(trim(KSINW_WYR_LIT)) = lower(%1) "
                                           "AND KSINW_ID <> %2")
                                .arg(Sql::QuoteLiteral(mark), QString::number(bookId)),
                            count, &noRow) ||
            noRow)
            return QStringLiteral("Błąd podczas pobierania informacji o księgach!");
        return count > 0 ? markTaken : QString();
    }
    // The name is matched exactly, the mark below without regard to case or outer spaces: "ab" is
    // taken when "AB " is stored.
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT count(*) FROM KSIEGA_INW WHERE KSINW_NAZWA = %1").arg(Sql::QuoteLiteral(name)),
                        count, &noRow) ||
        noRow)
        return QStringLiteral("Błąd podczas pobierania informacji o księgach!");
    if (count > 0)
        return QStringLiteral("Księga inwentarzona o podanej nazwie już istnieje, proszę podać inną nazwę księgi!");
    count = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT count(*) FROM KSIEGA_INW WHERE lower(trim(KSINW_WYR_LIT)) = lower(%1)")
                            .arg(Sql::QuoteLiteral(mark)),
                        count, &noRow) ||
        noRow)
        return QStringLiteral("Błąd podczas pobierania informacji o księgach!");
    if (count > 0)
        return markTaken;
    return QString();
}

// An update outside a transaction opens its own and ends it on every path through end. Inside a
// caller's transaction nothing is committed or rolled back here, so after false the caller has to
// end it. An insert is a single statement and opens none.
bool InventoryBookRecord::Save(const InventoryBookFields& fields, bool isNew, int bookId, const InventoryBookFields& read)
{
    m_error.clear();
    m_refused = false;
    m_clashing.clear();
    // An existing book's row, its new mark and the codes read with it are checked and written in one
    // transaction.
    const bool own = !isNew && !m_connection->InTransaction();
    if (own && !m_connection->BeginTrans()) {
        m_error = QStringLiteral("Nie udało się rozpocząć transakcji.");
        return false;
    }
    // Turns a failed commit into a failed save. The rollback also frees the row lock taken in
    // MarkChangeClash; it runs only while a transaction is still open, as a failed commit may have
    // ended it.
    const auto end = [&](bool ok) {
        if (own) {
            if (ok && !m_connection->CommitTrans()) {
                m_error = QStringLiteral("Nie udało się zatwierdzić transakcji.");
                ok = false;
            }
            if (!ok && m_connection->InTransaction())
                m_connection->RollbackTrans();
        }
        return ok;
    };
    if (isNew)
        return end(Insert(fields));
    const int clash = MarkChangeClash(fields.mark.trimmed(), bookId);
    if (clash != 0)
        return end(false);
    return end(Update(fields, bookId, read));
}

int InventoryBookRecord::MarkChangeClash(const QString& mark, int bookId)
{
    // The book's row is held to the end of the save; a mark that changes (not only its letter case, which
    // the desk does not read) is held against the numbers and barcodes saved meanwhile with it.
    QString stored;
    bool noRow = true;
    // FOR UPDATE locks only until the transaction ends, which is why Save begins one before this
    // call.
    if (!Sql::Scalar(m_connection, QStringLiteral("SELECT trim(KSINW_WYR_LIT) FROM KSIEGA_INW WHERE KSINW_ID = %1 FOR UPDATE").arg(bookId),
                     stored, &noRow, &m_error))
        return -1;
    // Going from "A" to "a" ends here, "A" to "B" goes on. A book no longer there is no clash
    // either; Update has its own answer for it.
    if (noRow || stored.compare(mark, Qt::CaseInsensitive) == 0 || mark.isEmpty())
        return 0;
    QStringList codes;
    // The mark is locked before the search; the other way round a code could be saved between the
    // two and be missed.
    if (!DeskCodes::LockMark(m_connection, mark, &m_error))
        return -1;
    const int found = DeskCodes::CodesReadAsBookNumbers(m_connection, bookId, mark, codes, &m_error);
    if (found <= 0)
        return found;
    // Keeps the message short: of 23 codes 20 are listed and the last line gives the total, "...
    // (razem 23)".
    const int shown = 20;
    QString list = codes.mid(0, shown).join(QLatin1Char('\n'));
    if (codes.size() > shown)
        list += QStringLiteral("\n... (razem %1)").arg(codes.size());
    // Both texts go into one arg call, which fills the places in a single pass, so a percent sign
    // and digit inside a code is not taken for a place.
    m_error = QStringLiteral("Nie można zmienić wyróżnika literowego na \"%1\": przy wypożyczaniu te kody kreskowe byłyby "
                             "odczytywane jako numery inwentarzowe egzemplarzy tej księgi:\n%2\n\nZmień najpierw te kody "
                             "kreskowe albo podaj inny wyróżnik.")
                  .arg(mark, list);
    m_refused = true;
    return 1;
}

namespace {

// The typed fields as the columns store them (NULL for an empty number or value; the value with a dot).
QString LastNumberSql(const InventoryBookFields& f)
{
    const QString last = f.lastNumber.trimmed();
    return last.isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(last);
}

QString ValueSql(const InventoryBookFields& f)
{
    QString value = f.value.trimmed();
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    return value.isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(value);
}

// The refusal of the unique key of the marks, told as the check tells it.
QString WriteError(const QString& error)
{
    // Another workstation gave the mark to its book a moment ago: the unique key refuses it.
    if (error.contains(QLatin1String("ix_ksinw_wyr_lit_u"), Qt::CaseInsensitive))
        return QStringLiteral("Księga inwentarzona o podanym wyróżniku już istnieje, proszę podać inny wyróżnik literowy!");
    return error;
}

} // namespace

bool InventoryBookRecord::Insert(const InventoryBookFields& fields)
{
    QString id;
    if (!Sql::Scalar(m_connection,
                     QStringLiteral("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA, KSINW_OST_UB, KSINW_WRT_UB, KSINW_SUM_RU) "
                                    "VALUES (%1, %2, %3, %4, %5) RETURNING KSINW_ID")
                         .arg(Sql::QuoteLiteral(fields.mark.trimmed()), Sql::QuoteLiteral(fields.name), LastNumberSql(fields),
                              ValueSql(fields), QString::number(fields.countRetro ? 1 : 0)),
                     id, nullptr, &m_error)) {
        m_error = WriteError(m_error);
        return false;
    }
    return true;
}

// Mark, last number and value are compared without outer spaces, but as text: "10,0" typed over
// "10,00" counts as a change. read.stored goes along as the values the row must still hold.
bool InventoryBookRecord::Update(const InventoryBookFields& fields, int bookId, const InventoryBookFields& read)
{
    // Only what the form changed over what it read: the other fields keep what is stored now.
    ChangedColumns set;
    set.Set(QStringLiteral("KSINW_WYR_LIT"), fields.mark.trimmed() != read.mark.trimmed(), Sql::QuoteLiteral(fields.mark.trimmed()));
    set.Set(QStringLiteral("KSINW_NAZWA"), fields.name != read.name, Sql::QuoteLiteral(fields.name));
    set.Set(QStringLiteral("KSINW_OST_UB"), fields.lastNumber.trimmed() != read.lastNumber.trimmed(), LastNumberSql(fields));
    set.Set(QStringLiteral("KSINW_WRT_UB"), fields.value.trimmed() != read.value.trimmed(), ValueSql(fields));
    set.Set(QStringLiteral("KSINW_SUM_RU"), fields.countRetro != read.countRetro, QString::number(fields.countRetro ? 1 : 0));
    // A clash sets no text here, since m_clashing already names the columns. Failed leaves the
    // switch to reach WriteError, which puts a refusal by the unique key into the words Check
    // uses.
    switch (set.Write(m_connection, QStringLiteral("KSIEGA_INW"), QStringLiteral("KSINW_ID"), bookId, &read.stored, &m_clashing,
                      &m_error)) {
    case ChangedColumns::Result::Written: return true;
    case ChangedColumns::Result::NoRow: m_error = kBookGone; return false;
    case ChangedColumns::Result::Clash: return false;
    case ChangedColumns::Result::Failed: break;
    }
    m_error = WriteError(m_error);
    return false;
}
