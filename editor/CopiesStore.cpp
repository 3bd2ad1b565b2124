/*
 * Checks and writes the rows of ZASOB: copies entered in inventory books, periodical issues
 * (ZAS_TYP 1) and the bound volumes that hold issues. Adding copies, changing a barcode and
 * deleting follow one path: begin a transaction, lock what the checks depend on, check, write,
 * commit, and roll back on a refusal or failure. Checks made without locks, such as CanDeleteCopy,
 * only inform the user, and the write repeats them. Editing a copy or an issue also compares it
 * with the values read when it was opened, so that changes from another workstation are noticed.
 * Refusals return as result codes or Polish texts, while database errors are kept in m_error.
 */
#include "CopiesStore.h"

#include "authority/AuthoritySql.h"
#include "catalog/CatalogTransaction.h"
#include "db/CSQLConnection.h"
#include "db/Convert.h"
#include "db/DeskCodes.h"
#include "db/Money.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/StocktakingScope.h"
#include "db/VeyMessageBox.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// AddCopies, UpdateCopy and SetBarcode cut the code to this length before they check or store it,
// so the text checked is the text written.
constexpr int MaxBarcode = 150;
// The most numbers one range may add, both ends counted: 1-52 passes and 1-53 is refused.
constexpr int MaxRange = 52;

// Looks for the index name in the database's error text. The names passed in must match the
// schema: after a rename, AddCopies would give its general error text and AddIssue would stop
// retrying.
bool Violates(const QString& error, const char* index)
{
    return error.contains(QLatin1String(index), Qt::CaseInsensitive);
}

// The leading decimal digits of the text as a number; -1 when there are none or too many.
long long LeadingNumber(const QString& text)
{
    // Reading stops at the first character that is not a digit, so "12/3" gives 12 and "B12" gives
    // -1.
    QString digits;
    for (QChar c : text.trimmed()) {
        if (!c.isDigit())
            break;
        digits += c;
    }
    // Nine digits fit an int as well as a long long. Longer input counts as no number, which
    // AddCopies then refuses like any other unreadable text.
    if (digits.isEmpty() || digits.size() > 9)
        return -1;
    return digits.toLongLong();
}

} // namespace

// The order is a contract: UpdateIssue addresses these columns by index 0 to 4, its kLabels array
// follows the same order, and LoadIssue appends them to its SELECT and takes them back as one
// block.
const QStringList CopiesStore::kIssueColumns{QStringLiteral("ZCZ_ROK"), QStringLiteral("ZCZ_SZEREG"), QStringLiteral("ZCZ_NUM_ZESZ"),
                                             QStringLiteral("ZCZ_ROCZNIK"), QStringLiteral("ZCZ_ILOSC_RAZEM")};

// The field names are filled in by the caller, joined into one text. UpdateIssue asks in the
// singular form, after a clash with values stored by another workstation.
QString CopiesStore::ChangedQuestion(bool several, const QString& fields)
{
    return several ? QStringLiteral("Egzemplarze zostały zmienione na innym stanowisku po ich otwarciu: %1.\n"
                                    "Czy zapisać je mimo to (zmiany z innego stanowiska w tych polach zostaną zastąpione)?")
                         .arg(fields)
                   : QStringLiteral("Egzemplarz został zmieniony na innym stanowisku po jego otwarciu (%1).\n"
                                    "Czy zapisać go mimo to (zmiany z innego stanowiska w tych polach zostaną zastąpione)?")
                         .arg(fields);
}
const QString CopiesStore::kCopyDeletedElsewhere =
    QStringLiteral("Egzemplarz został usunięty na innym stanowisku po jego otwarciu. Nie można go zapisać.");

CopiesStore::CopiesStore(CSQLConnection* connection) : m_connection(connection) {}

// One more than the highest number in the book, so gaps are not refilled: with 1, 2 and 5 in use
// the result is 6. An empty book gives 1 and a failed read gives -1. Nothing is reserved, so the
// number is a suggestion that AddCopies checks again under its locks.
int CopiesStore::NextNumber(int bookId)
{
    int next = 1;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT COALESCE(max(ZAS_NRI) + 1, 1) FROM ZASOB WHERE ZAS_KSINW_ID = %1").arg(bookId),
                        next, nullptr, &m_error))
        return -1;
    return next;
}

QString CopiesStore::LetterMark(int bookId)
{
    QString mark;
    if (!Sql::Scalar(m_connection, QStringLiteral("SELECT trim(KSINW_WYR_LIT) FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(bookId),
                     mark, nullptr, &m_error))
        return QString();
    return mark;
}

// Turns a typed price into the text for the column, with a point for the comma: "12,50" becomes
// "12.50" and ",5" becomes ".5". Blank input is valid and leaves stored empty, which PriceValue
// writes as NULL. "12.50" typed with a point and "1,234" with three decimals are refused, and
// stored stays empty then too.
bool CopiesStore::StoredPrice(const QString& typed, QString& stored)
{
    stored.clear();
    const QString t = typed.trimmed();
    if (t.isEmpty())
        return true;
    // Digits with at most one decimal comma and what the price column holds (13 digits before it, 2
    // after): a third decimal would be rounded away by the column without a word.
    static const QRegularExpression price(QStringLiteral("^([0-9]{1,13}(,[0-9]{0,2})?|,[0-9]{1,2})$"));
    if (!price.match(t).hasMatch())
        return false;
    stored = t;
    stored.replace(QLatin1Char(','), QLatin1Char('.'));
    return true;
}

QString CopiesStore::PriceValue(const QString& stored)
{
    return stored.isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(stored);
}

// The text is cut before quoting, so the limit counts its own characters and not the quotes. It is
// not trimmed: a text of blanks is stored as blanks, and only an empty one becomes NULL.
QString CopiesStore::TextOrNull(const QString& text, int limit)
{
    const QString cut = text.left(limit);
    return cut.isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(cut);
}

// The optional flag tells the caller that characters were lost, so it can inform the user; the
// callers here cut without asking for it.
QString CopiesStore::TruncateBarcode(const QString& code, bool* cut)
{
    if (cut)
        *cut = code.size() > MaxBarcode;
    return code.left(MaxBarcode);
}

// Looks for another holder of the code in turn: a reader, a copy in an inventory book, any other
// ZASOB row, and last a copy whose inventory number the code would be read as. The first hit fills
// message and returns true. A failed query returns true as well, so a code that could not be
// checked is treated as taken. SaveBarcode and NumbersConflict call it only with a code that is
// not empty.
bool CopiesStore::IsBarcodeTaken(const QString& code, int exceptCopy, QString& message, Wording wording)
{
    const bool rule = wording == Wording::Rule;
    const QString failed = rule ? QStringLiteral("Błąd CCzyt::FindInwKod!") : QStringLiteral("Błąd CZasobAddKsiegDlg::JestNumer");
    // Keeps authors and titles short in the message box: up to 49 characters stay whole, and
    // longer text becomes its first 47 and three dots, 50 in all.
    auto cut = [](const QString& text) { return text.size() > 49 ? text.left(47) + QStringLiteral("...") : text; };
    const QString q = Sql::QuoteLiteral(code);
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT COALESCE(NAZW, '') || ' ' || COALESCE(IMIE, ''), COALESCE(KLASA, ''), "
                                  "COALESCE(SZK, '') FROM uCZYTL WHERE KOD = %1 ORDER BY V DESC LIMIT 1")
                       .arg(q),
                   rows, &m_error)) {
        message = failed;
        return true;
    }
    if (!rows.isEmpty()) {
        const QStringList& r = rows.first();
        const QString teacher = rule ? QStringLiteral("Jest to kod kreskowy nauczyciela!\nNazwisko,imię: %1")
                                     : QStringLiteral("Dla podanego kodu kreskowego istnieje taki kod kreskowy nauczyciela:\n"
                                                      "Nazwisko,imię: %1");
        const QString reader = rule ? QStringLiteral("Jest już taki kod kreskowy czytelnika!\nNazwisko,imię: %1\nKlasa: %2")
                                    : QStringLiteral("Dla podanego kodu kreskowego istnieje taki kod kreskowy czytelnika:\n"
                                                     "Nazwisko,imię: %1\nKlasa: %2");
        // The class decides the wording: a teacher is reported by name only, a reader with the
        // class, and the school is added when one is stored.
        if (ReaderGroups::IsTeacher(r.value(1)))
            message = teacher.arg(r.value(0));
        else if (r.value(2).trimmed().isEmpty())
            message = reader.arg(r.value(0), r.value(1));
        else
            message = reader.arg(r.value(0), r.value(1)) + QStringLiteral("\nSzkoła : ") + r.value(2);
        return true;
    }
    rows.clear();
    // The copy being edited is left out by its id, otherwise its own stored code would count as
    // taken.
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT CAST(ZAS_NRI AS varchar(10)) || trim(KSINW_WYR_LIT), OPIS_AUTOR, OPIS_TYTUL FROM "
                                  "ZASOB_KSINW WHERE ZAS_BARCOD = %1 AND ZAS_ID <> %2 LIMIT 1")
                       .arg(q, QString::number(exceptCopy)),
                   rows, &m_error)) {
        message = failed;
        return true;
    }
    if (!rows.isEmpty()) {
        message = (rule ? QStringLiteral("Ten kod kreskowy jest przypisany do książki\nNr inw.: %1\nAutor: %2\nTytuł: %3")
                        : QStringLiteral("Dla podanego kodu kreskowego istnieje taki kod kreskowy książki:\nNr inw.: %1\nAutor: "
                                         "%2\nTytuł: %3"))
                      .arg(rows.first().value(0), cut(rows.first().value(1)), cut(rows.first().value(2)));
        return true;
    }
    // A barcode of an issue or any other row outside the inventory books.
    int other = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_BARCOD = %1 AND ZAS_ID <> %2").arg(q, QString::number(exceptCopy)),
                        other, nullptr, &m_error)) {
        message = failed;
        return true;
    }
    if (other > 0) {
        message = rule ? QStringLiteral("Ten kod kreskowy jest przypisany do książki\nNr inw.: \nAutor: \nTytuł: ")
                       : QStringLiteral("Dla podanego kodu kreskowego istnieje taki kod kreskowy książki:\nNr inw.: \nAutor: \nTytuł: ");
        return true;
    }
    // The copy the lending desk would find for this code as an inventory number: the number and a letter
    // mark in any case (a desk scanning "10b" lends copy 10B).
    int number = 0;
    // A code that does not read as an inventory number cannot be confused with one, so after the
    // three searches above it is free.
    QString mark;
    if (!ReadInventoryCode(code, number, mark))
        return false;
    rows.clear();
    // Only copies with status 0 and no withdrawal entry count here, so the number of a withdrawn
    // copy does not block a barcode. NumbersConflict is stricter: there a number used in the book
    // is taken whatever its status.
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT OPIS_AUTOR, OPIS_TYTUL FROM ZASOB_KSINW WHERE ZAS_STATUS = 0 AND ZKS_UB_ID IS NULL "
                                  "AND ZAS_ID <> %2 AND ZAS_NRI = %3 AND lower(trim(KSINW_WYR_LIT)) = lower(%1) LIMIT 1")
                       .arg(Sql::QuoteLiteral(mark), QString::number(exceptCopy), QString::number(number)),
                   rows, &m_error)) {
        message = failed;
        return true;
    }
    if (!rows.isEmpty()) {
        message = (rule ? QStringLiteral("Dla podanego kodu kreskowego istnieje książka o takim numerze inwentarzowym!\nAutor: "
                                         "%1\nTytuł: %2")
                        : QStringLiteral("Dla podanego kodu kreskowego istnieje taki numer inwentarzowy:\nAutor: %1\nTytuł: %2"))
                      .arg(cut(rows.first().value(0)), cut(rows.first().value(1)));
        return true;
    }
    return false;
}

// Tests the new numbers and the barcode against each other and against the database, and returns
// true with a message at the first conflict or failed query. AddCopies calls it while holding the
// locks on these numbers; without them the answer could be outdated before the insert.
bool CopiesStore::NumbersConflict(int bookId, int first, int last, const QString& barcodeText, QString& message)
{
    const bool single = first == last;
    const QString mark = LetterMark(bookId);
    const QString barcode = barcodeText.trimmed();
    if (!barcode.isEmpty()) {
        // The barcode read as the lending desk reads an inventory number: a number of the range with the
        // book's letter mark in any case would lend the copy of that number instead.
        int scanned = 0;
        QString scannedMark;
        // The new copies are not stored yet, so no query could find this case. With the range
        // 10-15 and the mark B, the barcode "12b" reads as 12 with a matching mark and is refused,
        // while "12c" or "16b" goes on to the next check.
        if (ReadInventoryCode(barcode, scanned, scannedMark) && scanned >= first && scanned <= last &&
            scannedMark.compare(mark.trimmed(), Qt::CaseInsensitive) == 0) {
            const QString candidate = (QString::number(scanned) + mark).trimmed();
            message = single ? QStringLiteral("Wprowadzony kod kreskowy powtarza się z numerem inwentarzowym")
                             : QStringLiteral("Wprowadzony kod kreskowy powtarza się z numerem inwentarzowym w podanym "
                                              "zakresie:") + candidate;
            return true;
        }
        // The new copies have no id yet, so -1 is passed where an edited copy would be left out of
        // the search.
        if (IsBarcodeTaken(barcode, -1, message, Wording::Accession))
            return true;
    }
    for (int n = first; n <= last; ++n) {
        // The number as a scanner would deliver it: 10 with the mark B gives "10B". Readers are
        // searched for exactly this text.
        const QString candidate = (QString::number(n) + mark).trimmed();
        const QString q = Sql::QuoteLiteral(candidate);
        QList<QStringList> rows;
        if (!Sql::Rows(m_connection,
                       QStringLiteral("SELECT (SELECT count(*) FROM uCZYTL WHERE KOD = %1), "
                                      "(SELECT count(*) FROM ZASOB WHERE ZAS_KSINW_ID = %2 AND ZAS_NRI = %3)")
                           .arg(q, QString::number(bookId), QString::number(n)),
                       rows, &m_error) ||
            rows.isEmpty()) {
            message = QStringLiteral("Błąd CZasobAddKsiegDlg::JestNumer");
            return true;
        }
        // A barcode that the lending desk reads as this number (leading zeros, the mark in any case).
        QString barcode, holder;
        const int readAs = DeskCodes::BarcodeReadAs(m_connection, n, mark, -1, barcode, holder, &m_error);
        if (readAs < 0) {
            message = QStringLiteral("Błąd CZasobAddKsiegDlg::JestNumer");
            return true;
        }
        // A number can fail in several ways at once, and the order here decides which is named: a
        // reader's code first, then a book's barcode, then the number already present in this
        // book.
        const QStringList& r = rows.first();
        if (r.value(0).toInt() > 0) {
            message = (single ? QStringLiteral("Dla danego numeru inwentarzowego istnieje taki kod kreskowy czytelnika:")
                              : QStringLiteral("Dla danego numeru inwentarzowego z podanego zakresu istnieje taki kod "
                                               "kreskowy czytelnika:")) +
                      candidate;
            return true;
        }
        if (readAs > 0) {
            message = (single ? QStringLiteral("Dla danego numeru inwentarzowego istnieje taki kod kreskowy książki:")
                              : QStringLiteral("Dla danego numeru inwentarzowego z podanego zakresu istnieje taki kod "
                                               "kreskowy książki:")) +
                      candidate;
            return true;
        }
        if (r.value(1).toInt() > 0) {
            message = single ? QStringLiteral("Taki numer inwentarzowy już istnieje")
                             : QStringLiteral("Numer inwentarzowy w podanym zakresie jest już w bazie:") + candidate;
            return true;
        }
    }
    return false;
}

// Builds the SET list for the accession fields of a new copy. Every value is already quoted,
// numeric or NULL when it enters the list, so InsertRow can put the result into its statement as
// it stands. Remarks, document, call number and volume are trimmed and then cut to the lengths
// given here, while title and author are only cut.
QString CopiesStore::AccessionAssignments(const BookCopyData& data, const QString& price) const
{
    const QString date = data.entryDate.isValid() ? data.entryDate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    QStringList set;
    // Each assignment is filled in separately before the join. Typed text that happens to contain
    // "%1" is therefore never taken for a placeholder by a later arg call.
    set << QStringLiteral("ZAS_UWAGI = %1").arg(Sql::QuoteLiteral(data.remarks.trimmed().left(100)))
        << QStringLiteral("ZKS_SPN_ID = %1").arg(data.acquisitionId > 0 ? QString::number(data.acquisitionId)
                                                                        : QStringLiteral("NULL"))
        << QStringLiteral("ZKS_DATA_WPS = %1").arg(date.isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(date))
        << QStringLiteral("ZKS_CENA = %1").arg(PriceValue(price))
        << QStringLiteral("ZKS_R_CENY = %1").arg(PriceCurrency(data.entryDate))
        << QStringLiteral("ZKS_NR_DOW_WPL = %1").arg(Sql::QuoteLiteral(data.document.trimmed().left(12)))
        << QStringLiteral("ZKS_SYGNAT = %1").arg(Sql::QuoteLiteral(data.callNumber.trimmed().left(20)))
        << QStringLiteral("ZKS_OZN_TOMU = %1")
               .arg(data.volumeEnabled ? Sql::QuoteLiteral(data.volume.trimmed().left(50)) : QStringLiteral("NULL"))
        << QStringLiteral("ZAS_TYTUL = %1").arg(TextOrNull(data.title, 50))
        << QStringLiteral("ZAS_AUTOR = %1").arg(TextOrNull(data.author, 50));
    // ZCZ_ISROCZNIK = 1 is what BindIssues requires of the row that issues are bound into.
    // ZAS_RCZ_ID links an issue to its volume, so the volume itself keeps none.
    if (data.periodicalVolume)
        set << QStringLiteral("ZCZ_ISROCZNIK = 1") << QStringLiteral("ZAS_RCZ_ID = NULL");
    return set.join(QStringLiteral(", "));
}

// Writes one copy in two statements: the INSERT creates the row with its keys, number and barcode
// and returns the id, then the UPDATE fills the accession fields of that id. It opens no
// transaction of its own. The caller must hold one and roll it back on false, or a failed UPDATE
// would leave a half-filled copy.
bool CopiesStore::InsertRow(const BookCopyData& data, int number, const QString& barcode, const QString& price,
                            QString& error)
{
    int id = 0;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZAS_STATUS, "
                                       "ZCZ_ISROCZNIK) VALUES (0, %1, %2, %3, %4, 0, %5) RETURNING ZAS_ID")
                            .arg(QString::number(data.descriptionId),
                                 QString::number(data.bookId),
                                 QString::number(number),
                                 Sql::QuoteLiteral(barcode),
                                 data.periodicalVolume ? QStringLiteral("1") : QStringLiteral("NULL")),
                        id, nullptr, &error))
        return false;
    // Both values go into one arg call, which substitutes in a single pass, so a "%2" inside the
    // remarks or title is left alone.
    return Sql::Exec(m_connection,
                     QStringLiteral("UPDATE ZASOB SET %1 WHERE ZAS_ID = %2").arg(AccessionAssignments(data, price), QString::number(id)),
                     &error);
}

// Adds one copy, or one for each number of a range, entirely or not at all. The text and its
// limits are checked before the transaction starts, and the conflicts and the price inside it.
// Conflict means the checks found a holder; Clash means they passed but a unique index refused the
// write.
CopiesStore::AddResult CopiesStore::AddCopies(const BookCopyData& data, const QString& numberText, QString& message,
                                              QString& firstNumber)
{
    m_error.clear();
    const QString text = numberText.trimmed();
    long long first = 0, last = 0;
    // A periodical volume is a single copy, so a hyphen makes no range there: LeadingNumber stops
    // at it and "5-8" is read as 5.
    const bool range = text.contains(QLatin1Char('-')) && !data.periodicalVolume;
    if (range) {
        first = LeadingNumber(text.section(QLatin1Char('-'), 0, 0));
        last = LeadingNumber(text.section(QLatin1Char('-'), 1, 1));
        // A missing end such as "10-" gives -1 and is refused here, as is a reversed range such as
        // "8-5". "0-5" passes this test and fails at the lower limit below.
        if (first < 0 || last < 0 || first > last) {
            message = QStringLiteral("Podany zakres numerów jest niepoprawny");
            return AddResult::BadRange;
        }
        if (last - first + 1 > MaxRange) {
            message = QStringLiteral("Przedział numerów jest za duży");
            return AddResult::RangeTooLarge;
        }
    } else {
        first = last = LeadingNumber(text);
    }
    // Every number of a range is held to the limits of a single number.
    if (first < 1 || last > 999999) {
        message = QStringLiteral("Numer inwentarzowy spoza zakresu");
        return AddResult::OutOfRange;
    }
    const QString barcode = TruncateBarcode(data.barcode.trimmed());
    CSQLConnection& conn = *m_connection;
    // From here on every early return has to roll back first, or the transaction and its locks
    // would stay open on the shared connection.
    if (!conn.BeginTrans()) {
        message = QStringLiteral("Błąd dodawania egzemplarza");
        return AddResult::Failed;
    }
    // The numbers and the barcode, as the lending desk reads them, are held while they are checked and
    // stored: a barcode or a number saved meanwhile on another workstation is seen by the check.
    const QString mark = LetterMark(data.bookId);
    // For the range 10-12 with the mark B, this holds 10, 11 and 12 with that mark, and also the
    // number the barcode reads as, if it reads as one. All are requested in one Lock call before
    // the first check.
    QList<DeskCodes::Number> codes;
    for (long long n = first; n <= last; ++n)
        codes << DeskCodes::Number{int(n), mark};
    DeskCodes::Number scanned;
    if (DeskCodes::ReadAsNumber(barcode, scanned.number, scanned.mark))
        codes << scanned;
    if (!DeskCodes::Lock(m_connection, codes, &m_error)) {
        conn.RollbackTrans();
        message = QStringLiteral("Błąd dodawania egzemplarza");
        return AddResult::Failed;
    }
    if (NumbersConflict(data.bookId, int(first), int(last), barcode, message)) {
        conn.RollbackTrans();
        return AddResult::Conflict;
    }
    QString price;
    if (!StoredPrice(data.price, price)) {
        conn.RollbackTrans();
        message = QStringLiteral("Błędny format ceny");
        return AddResult::BadPrice;
    }
    // One failed insert undoes the whole range: if 12 fails in 10-14, then 10 and 11 are not kept
    // either.
    for (long long n = first; n <= last; ++n) {
        // A barcode typed before the number field held a range goes to the first copy only.
        QString error;
        if (!InsertRow(data, int(n), n == first ? barcode : QString(), price, error)) {
            // The rollback comes before the message because the message reads the letter mark
            // again, and that query should not run in a transaction whose last statement failed.
            // The insert's error is copied to m_error before that read.
            conn.RollbackTrans();
            m_error = error;
            if (Violates(error, "ix_unique_zasob"))
                message = QStringLiteral("Numer inwentarzowy %1%2 został przed chwilą nadany na innym stanowisku.\n"
                                         "Nie dodano żadnego egzemplarza.")
                              .arg(QString::number(n), LetterMark(data.bookId));
            else if (Violates(error, "ix_zas_barcod_u"))
                message = QStringLiteral("Kod kreskowy %1 został przed chwilą nadany innemu egzemplarzowi na innym "
                                         "stanowisku.\nNie dodano żadnego egzemplarza.")
                              .arg(barcode);
            else
                message = QStringLiteral("Błąd dodawania egzemplarza. Nie dodano żadnego egzemplarza.\n\n") + error;
            return Violates(error, "ix_unique_zasob") || Violates(error, "ix_zas_barcod_u") ? AddResult::Clash
                                                                                             : AddResult::Failed;
        }
    }
    // Copies count as added only once the commit succeeds; until then no other workstation can see
    // them.
    if (!conn.CommitTrans()) {
        conn.RollbackTrans();
        message = QStringLiteral("Błąd dodawania egzemplarza. Nie dodano żadnego egzemplarza.");
        return AddResult::Failed;
    }
    // Set for a range only. For a single number the caller's variable keeps its value.
    if (range)
        firstNumber = QString::number(first);
    return AddResult::Added;
}

// Meant for the results of LoadCopy other than Loaded::Row. A missing row is reported by its id,
// and anything else as a failed read with the database's text.
void CopiesStore::TellCopyNotRead(Loaded read, int copyId, const QString& error)
{
    VeyMessageBox(read == Loaded::NoRow
                      ? QStringLiteral("Egzemplarz o id = %1 nie istnieje.").arg(copyId)
                      : QStringLiteral("Nie udało się odczytać danych egzemplarza. Egzemplarz nie zostanie otwarty do edycji.\r\n") +
                            error,
                  Vey::MB_OK | Vey::MB_ICONERROR);
}

// Copies the values read into the form's data. When the result is not Loaded::Row, data and number
// are untouched and m_error holds the reason. The volumeEnabled flag is not set here, so it stays
// as the caller has it.
Loaded CopiesStore::LoadCopy(int copyId, BookCopyData& data, int& number)
{
    CopyEditSet set(m_connection);
    CopyEditValues v;
    const Loaded read = set.LoadCopy(copyId, v);
    if (read != Loaded::Row) {
        m_error = set.Error();
        return read;
    }
    data.descriptionId = v.descriptionId;
    data.bookId = v.bookId;
    number = v.number;
    data.barcode = v.barcode;
    data.remarks = v.remarks;
    data.acquisitionId = v.acquisitionId;
    // Only the first ten characters are parsed, so a time after the date does no harm. An empty or
    // unreadable value gives an invalid QDate, which UpdateCopy turns back into empty text.
    data.entryDate = QDate::fromString(v.entryDate.left(10), QStringLiteral("yyyy-MM-dd"));
    data.price = v.price;
    data.document = v.document;
    data.callNumber = v.callNumber;
    data.volume = v.volume;
    data.title = v.title;
    data.author = v.author;
    data.periodicalVolume = v.periodicalVolume;
    // The values as read travel with the form's data. UpdateCopy needs them both as a base for its
    // own values and for comparison.
    data.read = v;
    return Loaded::Row;
}

// Needs data that LoadCopy has filled, because data.read is the state the form's fields are
// compared with. The inventory book, number and description are not taken from the form: they stay
// in v as they were read. True means that SaveCopy reported Saved; otherwise message and m_error
// carry what it gave.
bool CopiesStore::UpdateCopy(int copyId, const BookCopyData& data, QString& message, bool* badPrice)
{
    m_error.clear();
    // The form's fields over the copy as read: what the form left as it was is not written.
    CopyEditValues v = data.read;
    v.barcode = TruncateBarcode(data.barcode.trimmed());
    v.remarks = data.remarks.trimmed();
    v.acquisitionId = data.acquisitionId;
    v.entryDate = data.entryDate.isValid() ? data.entryDate.toString(QStringLiteral("yyyy-MM-dd")) : QString();
    v.price = data.price;
    v.document = data.document.trimmed();
    v.callNumber = data.callNumber.trimmed();
    // With the volume field disabled the volume stays as read. AccessionAssignments differs here:
    // for a new copy a disabled volume is stored as NULL.
    if (data.volumeEnabled)
        v.volume = data.volume.trimmed();
    v.title = data.title;
    v.author = data.author;
    CopyEditSet set(m_connection);
    const CopyEditSet::SaveResult result = set.SaveCopy(copyId, v, data.read, true, false, message, badPrice);
    m_error = set.Error();
    return result == CopyEditSet::SaveResult::Saved;
}

// A code that does not read as an inventory number has nothing to hold, so that counts as success.
// False means only that the lock failed, and SaveBarcode then gives up.
bool CopiesStore::LockBarcode(const QString& barcode)
{
    DeskCodes::Number scanned;
    if (!DeskCodes::ReadAsNumber(barcode, scanned.number, scanned.mark))
        return true;
    return DeskCodes::Lock(m_connection, {scanned}, &m_error);
}

// Stores a barcode, together with further assignments if given, in one transaction. The caller
// passes assignments as finished SQL with its values already quoted, and failed as the text for
// errors that have no better explanation. An empty barcode skips the search for other holders and
// clears the code.
bool CopiesStore::SaveBarcode(int copyId, const QString& barcode, const QString& assignments, const QString& failed,
                              QString& message,
                              const QString* shown)
{
    CSQLConnection& conn = *m_connection;
    if (!conn.BeginTrans()) {
        message = failed;
        return false;
    }
    // Every refusal after the transaction has begun leaves through this lambda, so none can return
    // with the transaction open.
    auto fail = [&](const QString& text) {
        conn.RollbackTrans();
        message = text;
        return false;
    };
    // The barcode as the lending desk reads it is held from the check to the commit.
    QString stored;
    bool gone = false;
    // The number lock comes first, then the row lock. FOR UPDATE keeps another workstation from
    // changing or deleting this copy between the comparisons below and the commit.
    if (!LockBarcode(barcode) ||
        !Sql::Scalar(m_connection, QStringLiteral("SELECT COALESCE(ZAS_BARCOD, '') FROM ZASOB WHERE ZAS_ID = %1 FOR UPDATE").arg(copyId),
                     stored, &gone, &m_error))
        return fail(failed);
    // A copy deleted since the window read it takes no barcode.
    if (gone)
        return fail(kCopyDeletedElsewhere);
    // Only over the barcode the window showed: one another workstation set meanwhile stays.
    if (shown && stored != *shown)
        return fail(QStringLiteral("Kod kreskowy egzemplarza zmieniono w międzyczasie na innym stanowisku na „%1”. Nie zapisano "
                                   "zmiany; otwórz okno ponownie, aby zobaczyć zapisany kod.")
                        .arg(stored));
    QString taken;
    // An unchanged code is not searched again. A copy whose stored code already collides with
    // something can therefore still be saved with its other fields.
    if (!barcode.isEmpty() && barcode != stored && IsBarcodeTaken(barcode, copyId, taken))
        return fail(taken);
    // A local text tells the two failures apart: it is filled when the UPDATE fails and stays
    // empty when only the commit does, in which case the general text is shown.
    QString error;
    QString set = QStringLiteral("ZAS_BARCOD = %1").arg(Sql::QuoteLiteral(barcode));
    if (!assignments.isEmpty())
        set += QStringLiteral(", ") + assignments;
    if (!Sql::Exec(m_connection, QStringLiteral("UPDATE ZASOB SET %1 WHERE ZAS_ID = %2").arg(set, QString::number(copyId)),
                   &error) ||
        !conn.CommitTrans()) {
        if (!error.isEmpty())
            m_error = error;
        return fail(Violates(error, "ix_zas_barcod_u")
                        ? QStringLiteral("Kod kreskowy %1 został przed chwilą nadany innemu egzemplarzowi na innym stanowisku.")
                              .arg(barcode)
                        : failed);
    }
    return true;
}

// Changes the barcode alone. When shown is given, the write is refused if the stored code no
// longer equals it; a null pointer skips that comparison.
bool CopiesStore::SetBarcode(int copyId, const QString& code, QString& message, const QString* shown)
{
    m_error.clear();
    return SaveBarcode(copyId, TruncateBarcode(code.trimmed()), QString(), QStringLiteral("Błąd zapisu kodu kreskowego egzemplarza"),
                       message, shown);
}

namespace {

// The refusal checks of one copy; with lock, the copy's row is locked first (inside a transaction).
CopiesStore::Refusal Check(CSQLConnection* c, int copyId, bool lock, QString& error)
{
    using R = CopiesStore::Refusal;
    // A stocktaking being opened elsewhere waits for this transaction, so its list of copies cannot take in
    // the copy after the check below.
    if (lock && !StocktakingScope::HoldAgainstStart(c, &error))
        return R::Error;
    QList<QStringList> rows;
    // FOR UPDATE OF z locks the copy's row but not that of its description, so work on the
    // description's other copies is not held up. Without lock the same query only reads.
    if (!Sql::Rows(c,
                   QStringLiteral("SELECT z.ZAS_TYP, z.ZAS_STATUS, CASE WHEN z.ZKS_UB_ID IS NULL THEN 0 ELSE 1 END, "
                                  "COALESCE(z.ZCZ_ILOSC_WYPOZ, 0), o.OPIS_TYP FROM ZASOB z JOIN OPIS o ON o.OPIS_ID = "
                                  "z.ZAS_OPIS_ID WHERE z.ZAS_ID = %1%2")
                       .arg(QString::number(copyId), lock ? QStringLiteral(" FOR UPDATE OF z") : QString()),
                   rows, &error))
        return R::Error;
    if (rows.isEmpty())
        return R::Missing;
    const QStringList& r = rows.first();
    const int type = r.value(0).toInt();
    const int status = r.value(1).toInt();
    const bool withdrawal = r.value(2).toInt() != 0;
    int n = 0;
    // Only reservations with STATUS 1 stand in the way. Rows with another status are removed by
    // DeleteCopy along with the copy.
    if (!Sql::ScalarInt(c, QStringLiteral("SELECT count(*) FROM uZAM WHERE WOL_ID = %1 AND STATUS = 1").arg(copyId), n,
                        nullptr, &error))
        return R::Error;
    if (n > 0)
        return R::Reserved;
    // Issues keep their number of lent pieces in the row itself, so for them a value other than
    // zero already means a loan. Other copies are found in uWYPOZ below.
    if (type == 1 || status == 1) {
        if (r.value(3).toInt() != 0)
            return R::Lent;
    }
    n = 0;
    if (!Sql::ScalarInt(c, QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID = %1").arg(copyId), n, nullptr, &error))
        return R::Error;
    if (n > 0)
        return R::Lent;
    // This comes after the loan checks, so a withdrawn copy that still has a loan is reported as
    // lent.
    if (status == 1 || withdrawal)
        return R::Withdrawn;
    // Every copy a stocktaking can list, periodical volumes included: an entry of the open stocktaking or a
    // row of an old one (the open stocktaking's row is held against a close until the deletion ends).
    if (type != 1) {
        n = 0;
        if (!StocktakingScope::CountListed(c, copyId, n, &error))
            return R::Error;
        if (n > 0)
            return R::Stocktaking;
    }
    n = 0;
    // Issues bound into a volume refer to it through ZAS_RCZ_ID, and deleting the volume would
    // leave them pointing at a missing row. They have to be released with UnbindIssues first.
    if (!Sql::ScalarInt(c, QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_RCZ_ID = %1").arg(copyId), n, nullptr, &error))
        return R::Error;
    if (n > 0)
        return R::HasIssues;
    return R::None;
}

} // namespace

// A look without locks, for telling the user early. The answer can be outdated a moment later, so
// DeleteCopy runs the same check again with locks.
CopiesStore::Refusal CopiesStore::CanDeleteCopy(int copyId)
{
    m_error.clear();
    return Check(m_connection, copyId, false, m_error);
}

// None gives an empty text, so the result can be shown only after a real refusal.
QString CopiesStore::RefusalMessage(Refusal refusal)
{
    switch (refusal) {
    case Refusal::Reserved: return QStringLiteral("Egzemplarz jest zamówiony - nie można usunąć");
    case Refusal::Lent: return QStringLiteral("Egzemplarz jest udostępniony - nie można usunąć");
    case Refusal::Withdrawn: return QStringLiteral("Egzemplarza będącego ubytkiem nie można skasować.");
    case Refusal::Stocktaking: return QStringLiteral("Egzemplarza nie można skasować, gdyż jest objęty skontrum.");
    case Refusal::HasIssues: return QStringLiteral("Rocznik posiada zeszyty - nie można usunąć");
    case Refusal::Missing: return QStringLiteral("Egzemplarz nie istnieje");
    case Refusal::Error: return QStringLiteral("Błąd usunięcia egzemplarza!");
    case Refusal::None: break;
    }
    return QString();
}

// The return value says whether the count could be read, and any is meaningful only when it is
// true. After a failure any is false, which must not be taken as "no history".
bool CopiesStore::HasLoanHistory(int copyId, bool& any)
{
    int n = 0;
    const bool ok = Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID = %1").arg(copyId),
                                   n, nullptr, &m_error);
    any = n > 0;
    return ok;
}

// Deletes a copy with its loan history and reservations after repeating the refusal checks under
// locks. When there is history and withHistory is false, nothing is changed and
// NeedsHistoryConsent comes back; the caller asks the user and calls again with true, which starts
// all checks afresh. The optional refusal is set only together with Refused or a failed check.
CopiesStore::DeleteResult CopiesStore::DeleteCopy(int copyId, bool withHistory, Refusal* refusal)
{
    m_error.clear();
    if (refusal)
        *refusal = Refusal::None;
    CSQLConnection& conn = *m_connection;
    if (!conn.BeginTrans())
        return DeleteResult::Failed;
    auto fail = [&](DeleteResult result) {
        conn.RollbackTrans();
        return result;
    };
    const Refusal r = Check(m_connection, copyId, true, m_error);
    if (r != Refusal::None) {
        if (refusal)
            *refusal = r;
        return fail(r == Refusal::Error ? DeleteResult::Failed : DeleteResult::Refused);
    }
    bool history = false;
    if (!HasLoanHistory(copyId, history))
        return fail(DeleteResult::Failed);
    if (history && !withHistory)
        return fail(DeleteResult::NeedsHistoryConsent);
    int deleted = 0;
    bool noRow = false;
    // The rows that refer to the copy by WOL_ID go before the copy, so none is left without it.
    // All three deletions stand or fall with the one commit.
    if (!Sql::Exec(m_connection, QStringLiteral("DELETE FROM uSTWYP WHERE WOL_ID = %1").arg(copyId), &m_error) ||
        !Sql::Exec(m_connection, QStringLiteral("DELETE FROM uZAM WHERE WOL_ID = %1").arg(copyId), &m_error) ||
        !Sql::ScalarInt(m_connection,
                        QStringLiteral("DELETE FROM ZASOB WHERE ZAS_ID = %1 AND ZKS_UB_ID IS NULL RETURNING ZAS_ID").arg(copyId),
                        deleted, &noRow, &m_error))
        return fail(DeleteResult::Failed);
    // The condition ZKS_UB_ID IS NULL guards the withdrawal entry once more inside the statement
    // itself. If no row was deleted, the history and reservations already removed are restored by
    // the rollback and the copy is reported as withdrawn.
    if (noRow) {
        if (refusal)
            *refusal = Refusal::Withdrawn;
        return fail(DeleteResult::Refused);
    }
    if (!conn.CommitTrans())
        return fail(DeleteResult::Failed);
    return DeleteResult::Deleted;
}

// Adds an issue and returns its id, or -1 with a message. The year and serial number must be
// unique within the description. The internal number ZAS_NRI is assigned by the INSERT, and that
// is the one thing retried.
int CopiesStore::AddIssue(int descriptionId, const Issue& issue, QString& message)
{
    m_error.clear();
    // Two workstations can read the same highest number and both try to store the next one. The
    // unique index rejects the second, which then starts over in a new transaction, three attempts
    // at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        CSQLConnection& conn = *m_connection;
        if (!conn.BeginTrans()) {
            message = QStringLiteral("Błąd zapisu zeszytu");
            return -1;
        }
        if (issue.year < 1 || issue.serial < 1 || issue.count < 1) {
            conn.RollbackTrans();
            message = QStringLiteral("Liczby w polach: 'Numer zeszytu', 'Rok', 'Liczba egz.' muszą być większe od zera.");
            return -1;
        }
        int same = 0;
        if (!Sql::ScalarInt(m_connection,
                            QStringLiteral("SELECT count(*) FROM ZASOB WHERE ZAS_OPIS_ID = %1 AND ZAS_TYP = 1 AND "
                                           "ZCZ_ROK = %2 AND ZCZ_SZEREG = %3")
                                .arg(QString::number(descriptionId),
                                     QString::number(issue.year),
                                     QString::number(issue.serial)),
                            same, nullptr, &m_error)) {
            conn.RollbackTrans();
            message = QStringLiteral("Błąd zapisu zeszytu");
            return -1;
        }
        if (same > 0) {
            conn.RollbackTrans();
            message = QStringLiteral("Ten numer egzemplarza już istnieje w bazie.");
            return -1;
        }
        int id = -1;
        QString error;
        // The number runs over all issues, not only those of this description: with 41 as the
        // highest, the new one gets 42. A max without GROUP BY returns one row even from an empty
        // set, so the very first issue is inserted too and gets 1. All values go into one arg
        // call, so a "%" in the typed texts is not substituted again.
        const bool ok = Sql::ScalarInt(
            m_connection,
            QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZAS_STATUS, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, "
                           "ZCZ_ROCZNIK, ZCZ_ILOSC_RAZEM, ZCZ_ILOSC_WYPOZ) SELECT 1, %1, COALESCE(max(ZAS_NRI) + 1, 1), 0, "
                           "%2, %3, %4, %5, %6, %7 FROM ZASOB WHERE ZAS_TYP = 1 RETURNING ZAS_ID")
                .arg(QString::number(descriptionId),
                     QString::number(issue.year),
                     QString::number(issue.serial),
                     Sql::QuoteLiteral(issue.number.left(50)), Sql::QuoteLiteral(issue.volumeText.left(50)),
                     QString::number(issue.count),
                     QString::number(issue.lent)),
            id, nullptr, &error);
        if (ok && conn.CommitTrans())
            return id;
        conn.RollbackTrans();
        m_error = error;
        // Another attempt helps only against a number taken meanwhile. Any other error, a failed
        // commit included, ends the loop with the general message.
        if (!Violates(error, "ix_unique_zasob"))
            break;
    }
    message = QStringLiteral("Błąd zapisu zeszytu");
    return -1;
}

// Binds all the issues given into the volume or none of them. The order is update first, check
// second: the UPDATE locks the rows, so the loans and reservations counted afterwards cannot be
// outdated by the time of the commit.
bool CopiesStore::BindIssues(int volumeId, const QList<int>& issueIds, QString& message)
{
    m_error.clear();
    if (issueIds.isEmpty())
        return true;
    CSQLConnection& conn = *m_connection;
    if (!conn.BeginTrans())
        return false;
    QList<int> bound;
    // An issue is taken only if it is not bound yet and belongs to the volume's description. If
    // the id is not that of a volume, the subquery yields NULL and nothing matches. Fewer rows
    // than ids means some issue did not qualify: with three ids and two rows the whole binding is
    // undone. The ids must not repeat, since a repeated id is updated only once.
    if (!Sql::Ints(m_connection,
                   QStringLiteral("UPDATE ZASOB SET ZAS_RCZ_ID = %1 WHERE ZAS_ID IN %2 AND ZAS_TYP = 1 AND ZAS_RCZ_ID IS NULL "
                                  "AND ZAS_OPIS_ID = (SELECT v.ZAS_OPIS_ID FROM ZASOB v WHERE v.ZAS_ID = %1 AND "
                                  "v.ZCZ_ISROCZNIK = 1 FOR UPDATE) RETURNING ZAS_ID")
                       .arg(QString::number(volumeId), AuthoritySql::IdList(issueIds)),
                   bound, &m_error) ||
        bound.size() != issueIds.size()) {
        conn.RollbackTrans();
        message = QStringLiteral("Nie można oprawić wybranych zeszytów w rocznik: zeszyty zostały zmienione na innym stanowisku.");
        return false;
    }
    // The issues and the volume are held now: a loan or reservation made at another desk before this
    // statement is seen, one made after it waits and then finds the issue bound.
    QList<QStringList> out;
    const QString ids = AuthoritySql::IdList(issueIds);
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT (SELECT count(*) FROM uWYPOZ WHERE WOL_ID = %1), (SELECT count(*) FROM uWYPOZ WHERE "
                                  "WOL_ID IN %2), (SELECT count(*) FROM uZAM WHERE STATUS = 1 AND WOL_ID IN %2)")
                       .arg(QString::number(volumeId), ids),
                   out, &m_error) ||
        out.isEmpty()) {
        conn.RollbackTrans();
        return false;
    }
    const QStringList& r = out.first();
    QString refusal;
    if (r.value(0).toInt() > 0)
        refusal = QStringLiteral("Wybrany rocznik jest wypożyczony!");
    else if (r.value(1).toInt() > 0)
        refusal = QStringLiteral("Nie można oprawić w rocznik zeszytu, który jest wypożyczony.");
    else if (r.value(2).toInt() > 0)
        refusal = QStringLiteral("Nie można oprawić w rocznik zeszytu, który jest zamówiony.");
    if (!refusal.isEmpty()) {
        conn.RollbackTrans();
        message = refusal;
        return false;
    }
    if (!conn.CommitTrans()) {
        conn.RollbackTrans();
        return false;
    }
    return true;
}

// A single statement, so no explicit transaction is needed. True means that it ran, not that every
// issue was released: those which no longer belong to this volume are passed over without an
// error.
bool CopiesStore::UnbindIssues(int volumeId, const QList<int>& issueIds)
{
    m_error.clear();
    if (issueIds.isEmpty())
        return true;
    // Only out of the volume they were shown in: an issue another workstation bound into another volume
    // meanwhile stays there.
    return Sql::Exec(m_connection,
                     QStringLiteral("UPDATE ZASOB SET ZAS_RCZ_ID = NULL WHERE ZAS_TYP = 1 AND ZAS_ID IN %1 AND ZAS_RCZ_ID = %2")
                         .arg(AuthoritySql::IdList(issueIds), QString::number(volumeId)),
                     &m_error);
}

// Reads an issue for editing, with -1 standing for an empty year, serial number or count.
// UpdateIssue turns negative values back into NULL, so an empty field survives a load and a save.
Loaded CopiesStore::LoadIssue(int issueId, Issue& issue)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT COALESCE(ZCZ_ROK, -1), COALESCE(ZCZ_SZEREG, -1), COALESCE(ZCZ_NUM_ZESZ, ''), "
                                  "COALESCE(ZCZ_ROCZNIK, ''), COALESCE(ZCZ_ILOSC_RAZEM, -1), COALESCE(ZCZ_ILOSC_WYPOZ, 0), "
                                  "%2 FROM ZASOB WHERE ZAS_ID = %1")
                       .arg(QString::number(issueId), StoredColumns::SelectList(kIssueColumns)),
                   rows, &m_error))
        return Loaded::Failed;
    if (rows.isEmpty())
        return Loaded::NoRow;
    const QStringList& r = rows.first();
    issue.year = r.value(0).toInt();
    issue.serial = r.value(1).toInt();
    issue.number = r.value(2);
    issue.volumeText = r.value(3);
    issue.count = r.value(4).toInt();
    issue.lent = r.value(5).toInt();
    // The first six columns carry defaults for the form. From index 6 on come the columns of
    // kIssueColumns as SelectList reads them, kept for noticing changes made elsewhere.
    issue.stored.Take(kIssueColumns, r.mid(6));
    return Loaded::Row;
}

// Writes only the fields that differ from loaded, which must come from LoadIssue. When another
// workstation has changed one of them, the user is asked and the save starts again from a new
// transaction. If the user declines, the result is false with an empty message, which tells this
// case from an error.
bool CopiesStore::UpdateIssue(int issueId, const Issue& issue, const Issue& loaded, QString& message)
{
    m_error.clear();
    message.clear();
    auto value = [](int n) { return n < 0 ? QStringLiteral("NULL") : QString::number(n); };
    const QString id = QString::number(issueId);
    ChangedColumns set;
    set.Set(kIssueColumns[0], issue.year != loaded.year, value(issue.year));
    set.Set(kIssueColumns[1], issue.serial != loaded.serial, value(issue.serial));
    // Both texts are cut before they are compared, so a difference beyond the 50 characters that
    // can be stored does not count as a change.
    set.Set(kIssueColumns[2], issue.number.left(50) != loaded.number.left(50), Sql::QuoteLiteral(issue.number.left(50)));
    set.Set(kIssueColumns[3], issue.volumeText.left(50) != loaded.volumeText.left(50), Sql::QuoteLiteral(issue.volumeText.left(50)));
    set.Set(kIssueColumns[4], issue.count != loaded.count, value(issue.count));
    // Only a new year or serial number can make the issue clash with another one; an empty year or serial
    // number clashes with nothing.
    const bool renumbered = issue.year != loaded.year || issue.serial != loaded.serial;
    // A working copy, since accepting the values stored elsewhere changes it and the caller's
    // loaded must stay as it is.
    QHash<int, StoredColumns> read{{issueId, loaded.stored}};
    static const char* const kLabels[] = {"rok", "numer kolejny", "numer zeszytu", "rocznik", "liczba egzemplarzy"};
    for (;;) {
        CatalogTransaction trans(m_connection);
        if (!trans.Begin()) {
            m_error = trans.Error();
            message = QStringLiteral("Błąd zapisu zeszytu");
            return false;
        }
        const auto refuse = [&](const QString& text) {
            trans.Rollback();
            message = text;
            return false;
        };
        QString locked;
        bool noRow = false;
        // The row is locked before the checks, so it cannot be changed or deleted until this round
        // commits or rolls back. Requiring ZAS_TYP = 1 means that the id of a book copy is treated
        // as a missing issue.
        if (!Sql::Scalar(m_connection, QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID = %1 AND ZAS_TYP = 1 FOR UPDATE").arg(id),
                         locked, &noRow, &m_error))
            return refuse(QStringLiteral("Błąd zapisu zeszytu"));
        if (noRow)
            return refuse(kCopyDeletedElsewhere);
        // The search is limited to the same description and leaves out the issue itself. It is
        // repeated in every round, because another issue may have taken the year and serial number
        // while the question was open.
        if (renumbered && issue.year >= 0 && issue.serial >= 0) {
            int same = 0;
            if (!Sql::ScalarInt(m_connection,
                                QStringLiteral("SELECT count(*) FROM ZASOB z WHERE z.ZAS_TYP = 1 AND z.ZAS_ID <> %1 AND z.ZCZ_ROK = %2 "
                                               "AND z.ZCZ_SZEREG = %3 AND z.ZAS_OPIS_ID = (SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_ID = %1)")
                                    .arg(id, value(issue.year), value(issue.serial)),
                                same, nullptr, &m_error))
                return refuse(QStringLiteral("Błąd zapisu zeszytu"));
            if (same > 0)
                return refuse(QStringLiteral("Ten numer egzemplarza już istnieje w bazie."));
        }
        QMap<int, QStringList> clashing;
        QList<int> gone;
        switch (set.WriteRows(m_connection, QStringLiteral("ZASOB"), QStringLiteral("ZAS_ID"), {issueId}, read, &clashing, &gone,
                              &m_error)) {
        case ChangedColumns::Result::Written:
            if (trans.Commit())
                return true;
            m_error = trans.Error();
            message = QStringLiteral("Błąd zapisu zeszytu");
            return false;
        case ChangedColumns::Result::NoRow: return refuse(kCopyDeletedElsewhere);
        case ChangedColumns::Result::Failed: return refuse(QStringLiteral("Błąd zapisu zeszytu"));
        case ChangedColumns::Result::Clash: break;
        }
        // The transaction ends before the question appears, so no other workstation waits on the
        // row lock while the user decides.
        trans.Rollback();
        const QStringList columns = clashing.value(issueId);
        QStringList labels;
        // The position in kIssueColumns picks the label: ZCZ_SZEREG is at index 1 and gives "numer
        // kolejny". qMax keeps the index from being -1 for a column that is not in the list.
        for (const QString& c : columns)
            labels << QString::fromUtf8(kLabels[qMax<qsizetype>(0, kIssueColumns.indexOf(c))]);
        if (!ChangedColumns::AskToOverwrite(ChangedQuestion(false, labels.join(QStringLiteral(", ")))))
            return false;
        // Only the columns the user was asked about are accepted. The next round then locks,
        // checks and writes again, and leaves the loop only by a return.
        if (read[issueId].AcceptStored(m_connection, QStringLiteral("ZASOB"), QStringLiteral("ZAS_ID"), issueId, columns, &m_error) ==
            Loaded::Failed) {
            message = QStringLiteral("Błąd zapisu zeszytu");
            return false;
        }
    }
}
