/*
 * Reads copies of ZASOB, with their withdrawal entries in UBYTEK, into editable values, and writes
 * back the fields that differ from what was read, for one copy or for several at once. A load
 * keeps both the shown value of a field and the written columns as stored. A save compares the
 * form with the loaded reference, builds one set of assignments per table and writes it over what
 * was read of each row, so it needs the values of an earlier load. SaveCopy and SaveShared both
 * end in SaveRows, which locks, checks and writes in one transaction, and goes through it all
 * again when the librarian agrees to write over another workstation's change. m_error carries the
 * database's error text beside the message meant for the user.
 */
#include "CopyEditSet.h"

#include "CopiesStore.h"
#include "authority/AuthoritySql.h"
#include "catalog/CatalogTransaction.h"
#include "db/Money.h"
#include "db/SqlStatement.h"

#include <QDate>

#include <tuple>

namespace {

// Ten characters are the length of yyyy-MM-dd, so a time behind the date is dropped: "2003-04-05
// 00:00:00" is written as '2003-04-05'. The text is not checked to be a date here.
QString DateOrNull(const QString& date)
{
    return date.isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(date.left(10));
}

// A stored date as the date fields show it: the date, or none when the text is no date they can show (such a
// text stays as stored unless a date is typed).
QString ShownDate(const QString& stored)
{
    // "2003-04-05 00:00:00" gives "2003-04-05"; "2003-00-00" has no valid month and gives an empty
    // text. The assignment functions compare the form's date with this result, so an unreadable
    // stored date behind an empty field is no change.
    const QDate d = QDate::fromString(stored.left(10), Qt::ISODate);
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

// "1994-12-31" gives 0 and "1995-01-01" gives 1. A text that is no date makes an invalid QDate,
// which sorts before the valid ones and gives 0 as well, so SaveRows handles a copy without a date
// before it calls this.
int Currency(const QString& date)
{
    return CopiesStore::PriceCurrency(QDate::fromString(date.left(10), Qt::ISODate));
}

// The way back from the COALESCE(..., 0) of CopySelect: 0 means no choice in the form and must be
// stored as NULL again, not as an id of 0.
QString IdOrNull(int id) { return id > 0 ? QString::number(id) : QStringLiteral("NULL"); }

// A text field left as the dialog showed it: the stored text, cut to what the field holds, blanks around it
// aside (the copies page writes a text trimmed, and a stored text with blanks stays as it is unless changed).
bool SameText(const QString& now, const QString& read, int limit) { return now.trimmed() == read.left(limit).trimmed(); }

// One price and the other, as amounts (an empty price is none).
bool SamePrice(const QString& a, const QString& b)
{
    const QString x = a.trimmed(), y = b.trimmed();
    // No price against some price is a change, and none against none is not. This is settled
    // before the amounts are read, so that an empty price is never compared as a zero amount.
    if (x.isEmpty() || y.isEmpty())
        return x.isEmpty() == y.isEmpty();
    // Two spellings of one amount are no change. When either text cannot be read as an amount the
    // texts themselves are compared, so an unreadable stored price left alone in the form counts
    // as unchanged and is not refused.
    Money::Amount p = 0, q = 0;
    return Money::Read(x, p) && Money::Read(y, q) ? p == q : x == y;
}

// The columns of a copy read for the dialog, in the order Fill expects them; then the written columns of
// the copy and of its withdrawal entry as stored.
QString CopySelect()
{
    // Fill reads these by position, so the order here and the indexes there change together.
    // COALESCE turns NULL into a neutral value: 0 for ids, an empty text for texts, -1 for the
    // currency, where 0 is a real value. The number text joins the number and the book's letter
    // mark, 125 and "A" giving "125A". xmin is PostgreSQL's mark of the transaction that wrote the
    // row version. The FROM part must join UBYTEK as an outer join, or copies without a withdrawal
    // entry drop out.
    return QStringLiteral(
               "ZAS_ID, ZAS_OPIS_ID, COALESCE(ZAS_KSINW_ID, 0), COALESCE(ZAS_NRI, 0), COALESCE(ZAS_BARCOD, ''), ZAS_STATUS, "
               "COALESCE(ZAS_UWAGI, ''), COALESCE(ZKS_SPN_ID, 0), COALESCE(ZKS_DATA_WPS, ''), "
               "COALESCE(CAST(ZKS_CENA AS varchar(20)), ''), COALESCE(ZKS_NR_DOW_WPL, ''), COALESCE(ZKS_SYGNAT, ''), "
               "COALESCE(ZKS_OZN_TOMU, ''), COALESCE(ZAS_TYTUL, ''), COALESCE(ZAS_AUTOR, ''), COALESCE(ZCZ_ISROCZNIK, 0), "
               "COALESCE(UB_ID, 0), COALESCE(UB_RUB_ID, 0), COALESCE(UB_DATA, ''), COALESCE(CAST(UB_NUMER AS varchar(12)), ''), "
               "ZASOB.xmin::text, COALESCE(ZKS_R_CENY, -1), COALESCE(CAST(ZAS_NRI AS varchar(12)), '') || COALESCE((SELECT "
               "trim(KSINW_WYR_LIT) FROM KSIEGA_INW WHERE KSINW_ID = ZASOB.ZAS_KSINW_ID), ''), %1, %2")
        .arg(StoredColumns::SelectList(CopyEditSet::kCopyColumns, QStringLiteral("ZASOB.")),
             StoredColumns::SelectList(CopyEditSet::kWithdrawalColumns, QStringLiteral("UBYTEK.")));
}
// The expressions above take the places 0 to 22. One added to or removed from that fixed part
// moves this start of the stored columns with it.
constexpr int kStoredAt = 23;

// Works on a row of CopySelect alone. The fields get the neutral values of the query, while the
// stored columns at the end are kept apart for the comparison at the time of saving.
void Fill(const QStringList& r, CopyEditValues& v)
{
    v.descriptionId = r.value(1).toInt();
    v.bookId = r.value(2).toInt();
    v.number = r.value(3).toInt();
    v.barcode = r.value(4);
    v.status = r.value(5).toInt();
    v.remarks = r.value(6);
    v.acquisitionId = r.value(7).toInt();
    v.entryDate = r.value(8);
    // A missing price stays an empty text, which SamePrice takes as no price.
    v.price = r.value(9).isEmpty() ? QString() : Money::Shown(r.value(9));
    v.document = r.value(10);
    v.callNumber = r.value(11);
    v.volume = r.value(12);
    v.title = r.value(13);
    v.author = r.value(14);
    v.periodicalVolume = r.value(15).toInt() == 1;
    v.withdrawalId = r.value(16).toInt();
    v.withdrawalKind = r.value(17).toInt();
    v.withdrawalDate = r.value(18);
    v.withdrawalNumber = r.value(19);
    v.version = r.value(20);
    v.currency = r.value(21).toInt();
    v.numberText = r.value(22);
    // With 11 copy columns the copy's stored values are at 23 to 33 and those of the withdrawal
    // entry start at 34.
    const qsizetype copyColumns = CopyEditSet::kCopyColumns.size();
    v.stored.Take(CopyEditSet::kCopyColumns, r.mid(kStoredAt, copyColumns));
    // UB_ID comes as 0 when the outer join found no entry; there is then no row of UBYTEK to
    // compare or write, and SaveRows leaves such a copy out by the same test.
    if (v.withdrawalId > 0)
        v.withdrawalStored.Take(CopyEditSet::kWithdrawalColumns, r.mid(kStoredAt + copyColumns));
}

// Title and author are the two columns a copy withdrawn meanwhile may still take. The barcode and
// the remarks count as accession data here, like the ZKS_ columns.
bool HasAccessionData(const ChangedColumns& set)
{
    for (const QString& c : set.Columns())
        if (c != QLatin1String("ZAS_TYTUL") && c != QLatin1String("ZAS_AUTOR"))
            return true;
    return false;
}

} // namespace

// One list serves both the select and Take in Fill, so values and names stay paired in whatever
// order they stand. ZKS_R_CENY has no field compared in CopyAssignments: SaveRows derives it from
// the entry date, yet it must be read to be checked against other changes.
const QStringList CopyEditSet::kCopyColumns{
    QStringLiteral("ZKS_DATA_WPS"), QStringLiteral("ZKS_CENA"),   QStringLiteral("ZKS_SPN_ID"), QStringLiteral("ZKS_R_CENY"),
    QStringLiteral("ZKS_NR_DOW_WPL"), QStringLiteral("ZKS_SYGNAT"), QStringLiteral("ZKS_OZN_TOMU"), QStringLiteral("ZAS_UWAGI"),
    QStringLiteral("ZAS_TYTUL"),    QStringLiteral("ZAS_AUTOR"),  QStringLiteral("ZAS_BARCOD")};
const QStringList CopyEditSet::kWithdrawalColumns{QStringLiteral("UB_RUB_ID"), QStringLiteral("UB_DATA"), QStringLiteral("UB_NUMER")};

// %1 takes the inventory number with the letter mark, as numberText holds it.
const QString CopyEditSet::kWithdrawnMeanwhile =
    QStringLiteral("Egzemplarz %1 został w międzyczasie wycofany (ubytek) na innym stanowisku. Zmian nie zapisano: danych "
                   "wpisu ubytku nie zmienia się z tego okna.");

// The names shown in the question about fields changed elsewhere. The lookup ignores case, and a
// column without an entry is shown under its own name, so a column added to either list should get
// its label here.
QString CopyEditSet::Label(const QString& column)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("ZKS_DATA_WPS"), QStringLiteral("data wpisu")},
        {QStringLiteral("ZKS_CENA"), QStringLiteral("cena")},
        {QStringLiteral("ZKS_SPN_ID"), QStringLiteral("sposób nabycia")},
        {QStringLiteral("ZKS_R_CENY"), QStringLiteral("waluta ceny")},
        {QStringLiteral("ZKS_NR_DOW_WPL"), QStringLiteral("nr dowodu wpływu")},
        {QStringLiteral("ZKS_SYGNAT"), QStringLiteral("sygnatura")},
        {QStringLiteral("ZKS_OZN_TOMU"), QStringLiteral("tom")},
        {QStringLiteral("ZAS_UWAGI"), QStringLiteral("uwagi")},
        {QStringLiteral("ZAS_TYTUL"), QStringLiteral("tytuł")},
        {QStringLiteral("ZAS_AUTOR"), QStringLiteral("autor")},
        {QStringLiteral("ZAS_BARCOD"), QStringLiteral("kod kreskowy")},
        {QStringLiteral("UB_RUB_ID"), QStringLiteral("rodzaj ubytku")},
        {QStringLiteral("UB_DATA"), QStringLiteral("data ubytku")},
        {QStringLiteral("UB_NUMER"), QStringLiteral("numer ubytku")},
    };
    return labels.value(column.toUpper(), column);
}

CopyEditSet::CopyEditSet(CSQLConnection* connection) : m_connection(connection) {}

// The result tells a failed query from a copy that no longer exists; in both cases values is left
// as it was. No lock is taken: the values are the base that a later save compares with, under its
// own lock.
Loaded CopyEditSet::LoadCopy(int copyId, CopyEditValues& values)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT %1 FROM ZASOB LEFT OUTER JOIN UBYTEK ON ZASOB.ZKS_UB_ID = UBYTEK.UB_ID WHERE ZAS_ID = %2")
                       .arg(CopySelect(), QString::number(copyId)),
                   rows, &m_error))
        return Loaded::Failed;
    if (rows.isEmpty())
        return Loaded::NoRow;
    Fill(rows.first(), values);
    return Loaded::Row;
}

// False stands for a failed query and for a missing description alike, and info is then left
// untouched.
bool CopyEditSet::LoadDescription(int descriptionId, CopyDescriptionInfo& info)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT OPIS_TYP, COALESCE(OPIS_TYTUL, ''), COALESCE(OPIS_AUTOR, ''), COALESCE(OPIS_RWYD, ''), "
                                  "COALESCE(OPIS_WYDAWCA, '') FROM OPIS WHERE OPIS_ID = %1")
                       .arg(descriptionId),
                   rows, &m_error) ||
        rows.isEmpty())
        return false;
    const QStringList& r = rows.first();
    info.type = r.value(0).toInt();
    info.title = r.value(1);
    info.author = r.value(2);
    info.year = r.value(3);
    info.publisher = r.value(4);
    return true;
}

bool CopyEditSet::HasLoanHistory(int copyId)
{
    int count = 0;
    return Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID = %1").arg(copyId), count) &&
           count > 0;
}

// Compares a selection of copies field by field with the one of the lowest ZAS_ID. A flag that has
// once turned false stays false: prices of 12,50, 12,50 and 9,00 clear samePrice at the third row.
// An empty selection succeeds without a query.
bool CopyEditSet::LoadShared(const QList<int>& copyIds, bool withdrawalsMode, Shared& shared)
{
    shared = Shared();
    if (copyIds.isEmpty())
        return true;
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT %1 FROM ZASOB LEFT OUTER JOIN UBYTEK ON ZASOB.ZKS_UB_ID = UBYTEK.UB_ID "
                                  "WHERE ZAS_ID IN %2 ORDER BY ZAS_ID")
                       .arg(CopySelect(), AuthoritySql::IdList(copyIds)),
                   rows, &m_error))
        return false;
    // May be less than the number of ids asked for when copies were deleted meanwhile. Finding
    // none of them is still a successful read, with no reference filled in.
    shared.rows = int(rows.size());
    if (rows.isEmpty())
        return true;
    CopyEditValues& ref = shared.reference;
    Fill(rows.first(), ref);
    for (const QStringList& r : rows) {
        CopyEditValues v;
        Fill(r, v);
        // Each copy keeps its own values beside the reference, because SaveRows checks a row
        // against what that row held and takes the currency from that copy's own date.
        shared.copies.insert(r.value(0).toInt(), v);
        shared.anyWithdrawn = shared.anyWithdrawn || v.status != 0;
        shared.sameDate = shared.sameDate && v.entryDate == ref.entryDate;
        shared.sameWay = shared.sameWay && v.acquisitionId == ref.acquisitionId;
        shared.samePrice = shared.samePrice && v.price == ref.price;
        shared.sameDocument = shared.sameDocument && v.document == ref.document;
        shared.sameCallNumber = shared.sameCallNumber && v.callNumber == ref.callNumber;
        shared.sameVolume = shared.sameVolume && v.volume == ref.volume;
        shared.sameRemarks = shared.sameRemarks && v.remarks == ref.remarks;
        shared.sameTitle = shared.sameTitle && v.title == ref.title;
        shared.sameAuthor = shared.sameAuthor && v.author == ref.author;
        // Outside the withdrawals mode these two flags are not compared and keep their starting
        // value, so they say nothing about the copies there.
        if (withdrawalsMode) {
            shared.sameKind = shared.sameKind && v.withdrawalKind == ref.withdrawalKind;
            shared.sameWithdrawalDate = shared.sameWithdrawalDate && v.withdrawalDate == ref.withdrawalDate;
        }
    }
    return true;
}

// A column enters the set when its field is open and differs from the loaded value; what the user
// left alone is not written. The limits are those the dialog shows: a stored call number of 25
// characters appears cut to 20 and, left as it is, counts as the same, so the stored 25 characters
// survive.
ChangedColumns CopyEditSet::CopyAssignments(const CopyEditValues& v, const CopyEditValues& loaded, const OpenFields& open,
                                            bool* badPrice)
{
    if (badPrice)
        *badPrice = false;
    ChangedColumns set;
    // Compared with the date as shown, not as stored: a stored text that is no date shows as
    // empty, and leaving it empty must not wipe it.
    const bool date = open.date && v.entryDate.left(10) != ShownDate(loaded.entryDate);
    const bool price = open.price && !SamePrice(v.price, loaded.price);
    set.Set(QStringLiteral("ZKS_DATA_WPS"), date, DateOrNull(v.entryDate));
    QString stored;
    // A price that cannot be read is refused before anything is written.
    if (price && !CopiesStore::StoredPrice(v.price, stored) && badPrice)
        *badPrice = true;
    set.Set(QStringLiteral("ZKS_CENA"), price, CopiesStore::PriceValue(stored));
    set.Set(QStringLiteral("ZKS_SPN_ID"), open.way && v.acquisitionId != loaded.acquisitionId, IdOrNull(v.acquisitionId));
    set.Set(QStringLiteral("ZKS_NR_DOW_WPL"), open.document && !SameText(v.document, loaded.document, 12),
            Sql::QuoteLiteral(v.document.left(12)));
    set.Set(QStringLiteral("ZKS_SYGNAT"), open.callNumber && !SameText(v.callNumber, loaded.callNumber, 20),
            Sql::QuoteLiteral(v.callNumber.left(20)));
    set.Set(QStringLiteral("ZKS_OZN_TOMU"), open.volume && !SameText(v.volume, loaded.volume, 50),
            Sql::QuoteLiteral(v.volume.left(50)));
    set.Set(QStringLiteral("ZAS_UWAGI"), open.remarks && !SameText(v.remarks, loaded.remarks, 100),
            Sql::QuoteLiteral(v.remarks.left(100)));
    // An emptied title or author becomes NULL, where the texts above are written as an empty text.
    set.Set(QStringLiteral("ZAS_TYTUL"), open.title && !SameText(v.title, loaded.title, 50), CopiesStore::TextOrNull(v.title, 50));
    set.Set(QStringLiteral("ZAS_AUTOR"), open.author && !SameText(v.author, loaded.author, 50),
            CopiesStore::TextOrNull(v.author, 50));
    return set;
}

// Builds the changes of the UBYTEK row. number is true just for a single copy; a shared edit never
// assigns UB_NUMER, since one number cannot stand for several entries.
ChangedColumns CopyEditSet::WithdrawalAssignments(const CopyEditValues& v, const CopyEditValues& loaded, const OpenFields& open,
                                                  bool number)
{
    ChangedColumns set;
    set.Set(QStringLiteral("UB_RUB_ID"), open.kind && v.withdrawalKind != loaded.withdrawalKind, IdOrNull(v.withdrawalKind));
    set.Set(QStringLiteral("UB_DATA"), open.withdrawalDate && v.withdrawalDate.left(10) != ShownDate(loaded.withdrawalDate),
            DateOrNull(v.withdrawalDate));
    // Compared as numbers, so "007" over a stored 7 is no change. A text that is no number would
    // become 0 here; SaveCopy refuses it before this is reached.
    const int typed = v.withdrawalNumber.trimmed().toInt();
    set.Set(QStringLiteral("UB_NUMER"), number && typed != loaded.withdrawalNumber.trimmed().toInt(), QString::number(typed));
    return set;
}

namespace {

// The question of the fields another workstation changed in the copies (inventory number -> columns).
QString ClashQuestion(const QMap<QString, QStringList>& clashes, bool several)
{
    // For several copies the parts read like "nr inw. 125A (cena, waluta ceny); nr inw. 126A
    // (tom)", for one copy just the labels. Copies of different books can share a number text and
    // then share an entry, so a label is added once even if its column comes twice.
    QStringList parts;
    for (auto it = clashes.cbegin(); it != clashes.cend(); ++it) {
        QStringList labels;
        for (const QString& c : it.value())
            if (!labels.contains(CopyEditSet::Label(c)))
                labels << CopyEditSet::Label(c);
        parts << (several ? QStringLiteral("nr inw. %1 (%2)").arg(it.key(), labels.join(QStringLiteral(", ")))
                          : labels.join(QStringLiteral(", ")));
    }
    return CopiesStore::ChangedQuestion(several, parts.join(QStringLiteral("; ")));
}

} // namespace

CopyEditSet::SaveResult CopyEditSet::SaveCopy(int copyId, const CopyEditValues& v, const CopyEditValues& loaded, bool editable,
                                              bool withdrawalsMode, QString& message, bool* badPrice)
{
    // One copy is saved as a selection of one, with itself as the reference, so both kinds of save
    // share the checks of SaveRows.
    Shared one;
    one.reference = loaded;
    one.copies.insert(copyId, loaded);
    one.rows = 1;
    OpenFields open;
    // Title and author are not closed here, so they can be saved even for a copy whose accession
    // data may not be edited.
    if (!editable)
        open.date = open.price = open.way = open.document = open.callNumber = open.volume = open.remarks = false;
    // Both are needed: the mode alone gives no row of UBYTEK to write when the copy has no entry.
    const bool withdrawal = withdrawalsMode && loaded.withdrawalId > 0;
    open.kind = open.withdrawalDate = withdrawal;
    // The withdrawal number is the copy's place in the book's register: never empty.
    bool numeric = false;
    const int number = v.withdrawalNumber.trimmed().toInt(&numeric);
    if (withdrawal && !numeric) {
        message = QStringLiteral("Podaj numer ubytku!");
        return SaveResult::BadWithdrawalNumber;
    }
    // A changed barcode is written after its checks, with the copy held.
    const QString barcode = CopiesStore::TruncateBarcode(v.barcode);
    // A null pointer tells SaveRows to leave the barcode alone, while a pointer to an empty text
    // clears it. Blanks around the code are no change.
    const bool newBarcode = editable && barcode.trimmed() != loaded.barcode.trimmed();
    return SaveRows(one, {copyId}, withdrawal ? QList<int>{loaded.withdrawalId} : QList<int>{}, v, open, withdrawalsMode,
                    newBarcode ? &barcode : nullptr, withdrawal ? &number : nullptr, message, badPrice);
}

// Barcode and withdrawal number are passed as null, because each belongs to one copy. Outside the
// withdrawals mode the entry ids are dropped as well, so no row of UBYTEK is written even if the
// caller gave some.
CopyEditSet::SaveResult CopyEditSet::SaveShared(const QList<int>& copyIds, const QList<int>& withdrawalIds,
                                                const CopyEditValues& values, const Shared& shared, const OpenFields& open,
                                                bool withdrawalsMode, QString& message, bool* badPrice)
{
    OpenFields o = open;
    if (!withdrawalsMode)
        o.kind = o.withdrawalDate = false;
    return SaveRows(shared, copyIds, withdrawalsMode ? withdrawalIds : QList<int>{}, values, o, withdrawalsMode, nullptr,
                    nullptr, message, badPrice);
}

// Expects ids without repeats, all present in loaded. barcode and number may be given for a single
// copy only, as the checks look at the first id. The assignments are built once, before the loop;
// between two rounds just the values taken as read change.
CopyEditSet::SaveResult CopyEditSet::SaveRows(const Shared& loaded, const QList<int>& copyIds, const QList<int>& withdrawalIds,
                                              const CopyEditValues& v, const OpenFields& open, bool withdrawalsMode,
                                              const QString* barcode, const int* number, QString& message, bool* badPrice)
{
    m_error.clear();
    message.clear();
    bool unreadable = false;
    ChangedColumns copies = CopyAssignments(v, loaded.reference, open, &unreadable);
    if (badPrice)
        *badPrice = unreadable;
    if (unreadable) {
        message = QStringLiteral("Błędny format ceny");
        return SaveResult::BadPrice;
    }
    if (barcode)
        copies.Set(QStringLiteral("ZAS_BARCOD"), true,
                   barcode->trimmed().isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(*barcode));
    const ChangedColumns withdrawals = WithdrawalAssignments(v, loaded.reference, open, number != nullptr);
    const bool several = copyIds.size() > 1;

    // What each row held when read, taking the values the librarian agreed to write over.
    QHash<int, StoredColumns> copyRead, withdrawalRead;
    QHash<int, QString> numberOf, numberOfWithdrawal;
    for (auto it = loaded.copies.cbegin(); it != loaded.copies.cend(); ++it) {
        copyRead.insert(it.key(), it->stored);
        numberOf.insert(it.key(), it->numberText);
        if (it->withdrawalId > 0) {
            withdrawalRead.insert(it->withdrawalId, it->withdrawalStored);
            numberOfWithdrawal.insert(it->withdrawalId, it->numberText);
        }
    }
    // The currency of each copy's price follows that copy's entry date (the one typed, else its own) when the
    // date or the price changes; a copy without a date keeps its currency. A copy whose currency stays is
    // not compared there.
    const bool dateTyped = copies.Columns().contains(QStringLiteral("ZKS_DATA_WPS"));
    if (dateTyped || copies.Columns().contains(QStringLiteral("ZKS_CENA"))) {
        // Example: 1994-05-10 typed for copy 7 (currency 0) and copy 8 (currency 1) means currency
        // 0 for both. Copy 8 gets "WHEN 8 THEN 0"; copy 7 needs no case and keeps its value
        // through ELSE. Were no case needed at all, the column is not set, as a CASE without WHEN
        // is no valid SQL.
        QStringList cases;
        for (int id : copyIds) {
            const CopyEditValues& copy = loaded.copies.value(id);
            const QString date = dateTyped ? v.entryDate : ShownDate(copy.entryDate);
            // With the date cleared or missing the currency read stays, including the -1 that
            // stands for NULL, so no case is made and -1 is never written.
            const int currency = date.isEmpty() ? copy.currency : Currency(date);
            if (currency != copy.currency)
                cases << QStringLiteral("WHEN %1 THEN %2").arg(QString::number(id), QString::number(currency));
            else
                copyRead[id].Forget(QStringLiteral("ZKS_R_CENY"));
        }
        copies.Set(QStringLiteral("ZKS_R_CENY"), !cases.isEmpty(),
                   QStringLiteral("CASE ZAS_ID %1 ELSE ZKS_R_CENY END").arg(cases.join(QLatin1Char(' '))));
    }
    const bool accession = HasAccessionData(copies);
    // Sets the message and the result but does not end the transaction: a caller inside one rolls
    // back first.
    const auto failed = [&](const QString& text) {
        message = text;
        return SaveResult::Failed;
    };
    // Every path returns except the one where the librarian agreed to overwrite. The locks are
    // gone by then, so the next round repeats all checks in a new transaction.
    for (;;) {
        CatalogTransaction trans(m_connection);
        if (!trans.Begin()) {
            m_error = trans.Error();
            return failed(several ? QStringLiteral("Błąd seryjnej zmiany wartości egzemplarzy")
                                  : QStringLiteral("Błąd aktualizacji danych egzemplarza"));
        }
        // The copies held to the end, each with its state now: one withdrawn meanwhile takes no accession
        // data from a window that read it in stock.
        QList<QStringList> state;
        // Locking in the order of ZAS_ID lets two workstations saving overlapping selections wait
        // for each other instead of deadlocking.
        if (!Sql::Rows(m_connection,
                       QStringLiteral("SELECT ZAS_ID, ZAS_STATUS, COALESCE(ZKS_UB_ID, 0) FROM ZASOB WHERE ZAS_ID IN %1 ORDER BY "
                                      "ZAS_ID FOR UPDATE")
                           .arg(AuthoritySql::IdList(copyIds)),
                       state, &m_error)) {
            trans.Rollback();
            return failed(several ? QStringLiteral("Błąd seryjnej zmiany wartości egzemplarzy")
                                  : QStringLiteral("Błąd aktualizacji danych egzemplarza"));
        }
        // A deleted copy gives no row to lock. An id listed twice would also make the counts
        // differ, hence no repeats in copyIds.
        if (state.size() != copyIds.size()) {
            trans.Rollback();
            return failed(CopiesStore::kCopyDeletedElsewhere);
        }
        for (const QStringList& s : std::as_const(state)) {
            const int id = s.value(0).toInt();
            // Either mark is enough: a status other than 0 or a link to a withdrawal entry. The
            // save is refused when the window had read the copy as not withdrawn and accession
            // data would change; a new title alone still goes through.
            const bool withdrawnNow = s.value(1).toInt() != 0 || s.value(2).toInt() > 0;
            if (withdrawnNow && !loaded.copies.value(id).Withdrawn() && !withdrawalsMode && accession) {
                trans.Rollback();
                return failed(kWithdrawnMeanwhile.arg(numberOf.value(id)));
            }
        }
        CopiesStore store(m_connection);
        if (barcode && !barcode->trimmed().isEmpty()) {
            // The barcode as the lending desk reads it is held from the check to the commit.
            if (!store.LockBarcode(*barcode)) {
                m_error = store.Error();
                trans.Rollback();
                return failed(QStringLiteral("Błąd aktualizacji danych egzemplarza"));
            }
            // The copy itself is excepted, so its own stored code is no conflict. The message
            // naming the owner comes from the check.
            if (store.IsBarcodeTaken(*barcode, copyIds.value(0), message)) {
                trans.Rollback();
                return SaveResult::BarcodeTaken;
            }
        }
        if (number && withdrawals.Columns().contains(QStringLiteral("UB_NUMER"))) {
            // Nor used twice in the book: the book is locked as the numbering locks it while it looks.
            int taken = 0;
            QList<int> locked;
            const QString copy = QString::number(copyIds.value(0));
            // This query is run for its lock: OF k holds the book's row and not the joined copy.
            // The count that follows leaves out the entry being edited, so its own number does not
            // count as taken.
            if (!Sql::Ints(m_connection,
                           QStringLiteral("SELECT k.KSINW_ID FROM KSIEGA_INW k JOIN ZASOB z ON z.ZAS_KSINW_ID = k.KSINW_ID "
                                          "WHERE z.ZAS_ID = %1 FOR UPDATE OF k")
                               .arg(copy),
                           locked, &m_error) ||
                !Sql::ScalarInt(m_connection,
                                QStringLiteral("SELECT count(*) FROM UBYTEK u JOIN ZASOB z ON z.ZKS_UB_ID = u.UB_ID "
                                               "WHERE z.ZAS_KSINW_ID = (SELECT ZAS_KSINW_ID FROM ZASOB WHERE ZAS_ID = %1) "
                                               "AND u.UB_NUMER = %2 AND u.UB_ID <> %3")
                                    .arg(copy, QString::number(*number), QString::number(withdrawalIds.value(0))),
                                taken, nullptr, &m_error)) {
                trans.Rollback();
                return failed(QStringLiteral("Błąd aktualizacji danych egzemplarza"));
            }
            if (taken > 0) {
                trans.Rollback();
                message = QStringLiteral("Numer ubytku %1 jest już nadany w tej księdze inwentarzowej!").arg(*number);
                return SaveResult::BadWithdrawalNumber;
            }
        }
        QMap<int, QStringList> copyClashes, withdrawalClashes;
        QList<int> gone;
        const ChangedColumns::Result copyWrite = copies.WriteRows(m_connection, QStringLiteral("ZASOB"), QStringLiteral("ZAS_ID"),
                                                                  copyIds, copyRead, &copyClashes, &gone, &m_error);
        // Starts as Written so that, when the copy write has failed or found no row, the tests
        // below see the copy's result alone.
        ChangedColumns::Result withdrawalWrite = ChangedColumns::Result::Written;
        // Also runs after a clash in ZASOB, to gather the clashes of both tables for a single
        // question. After a failed statement it must not run: PostgreSQL refuses further
        // statements in an aborted transaction, and their error would replace the first one in
        // m_error.
        if (copyWrite == ChangedColumns::Result::Written || copyWrite == ChangedColumns::Result::Clash)
            withdrawalWrite = withdrawals.WriteRows(m_connection, QStringLiteral("UBYTEK"), QStringLiteral("UB_ID"), withdrawalIds,
                                                    withdrawalRead, &withdrawalClashes, &gone, &m_error);
        if (copyWrite == ChangedColumns::Result::Written && withdrawalWrite == ChangedColumns::Result::Written) {
            if (trans.Commit())
                return SaveResult::Saved;
            m_error = trans.Error();
            return failed(several ? QStringLiteral("Błąd seryjnej zmiany wartości egzemplarzy")
                                  : QStringLiteral("Błąd aktualizacji danych egzemplarza"));
        }
        // Rolled back before the question is asked, so no rows stay locked while the librarian
        // thinks it over.
        trans.Rollback();
        if (copyWrite == ChangedColumns::Result::NoRow)
            return failed(CopiesStore::kCopyDeletedElsewhere);
        if (withdrawalWrite == ChangedColumns::Result::NoRow)
            return failed(QStringLiteral("Wpis ubytku egzemplarza został w międzyczasie usunięty na innym stanowisku (ubytek "
                                         "cofnięto). Zmian nie zapisano."));
        if (copyWrite == ChangedColumns::Result::Failed || withdrawalWrite == ChangedColumns::Result::Failed) {
            // The unique index has the last word when a code was stored in spite of the check
            // above. PostgreSQL reports the index name in its error text, in lower case unless it
            // was created quoted, hence the comparison without case.
            const bool taken = m_error.contains(QLatin1String("ix_zas_barcod_u"), Qt::CaseInsensitive);
            if (taken && barcode) {
                message = QStringLiteral("Kod kreskowy %1 został przed chwilą nadany innemu egzemplarzowi na innym stanowisku.")
                              .arg(*barcode);
                return SaveResult::BarcodeTaken;
            }
            if (copyWrite == ChangedColumns::Result::Failed)
                return failed(several ? QStringLiteral("Błąd seryjnej zmiany wartości egzemplarzy")
                                      : QStringLiteral("Błąd aktualizacji danych egzemplarza"));
            return failed(several ? QStringLiteral("Błąd seryjnej zmiany wartości ubytków")
                                  : QStringLiteral("Błąd aktualizacji danych egzemplarza"));
        }
        // A changed field another workstation changed too: written over only when the librarian agrees.
        QMap<QString, QStringList> clashes;
        // Copy and withdrawal columns of one copy come together under its number: a price from
        // ZASOB and a date from UBYTEK give "cena, data ubytku" in one entry.
        for (auto it = copyClashes.cbegin(); it != copyClashes.cend(); ++it)
            clashes[numberOf.value(it.key())] += it.value();
        for (auto it = withdrawalClashes.cbegin(); it != withdrawalClashes.cend(); ++it)
            clashes[numberOfWithdrawal.value(it.key())] += it.value();
        if (!ChangedColumns::AskToOverwrite(ClashQuestion(clashes, several)))
            return SaveResult::Declined;
        // Takes the clashing columns as now stored for the new base. With a price read as 10,
        // changed elsewhere to 12 and typed as 15, the next round expects 12 and writes 15; a
        // further change after this clashes again and brings a new question. A row gone meanwhile
        // does not stop here, since the next round finds it missing and says so.
        for (const auto& [table, idColumn, clashed, read] :
             {std::tuple{QStringLiteral("ZASOB"), QStringLiteral("ZAS_ID"), &copyClashes, &copyRead},
              std::tuple{QStringLiteral("UBYTEK"), QStringLiteral("UB_ID"), &withdrawalClashes, &withdrawalRead}})
            for (auto it = clashed->cbegin(); it != clashed->cend(); ++it)
                if ((*read)[it.key()].AcceptStored(m_connection, table, idColumn, it.key(), it.value(), &m_error) == Loaded::Failed)
                    return failed(QStringLiteral("Błąd aktualizacji danych egzemplarza"));
    }
}
