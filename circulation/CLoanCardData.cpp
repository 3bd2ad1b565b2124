/*
 * Builds the SQL behind one reader's loan card and turns the results into grid set-ups, Polish
 * texts and outcome codes. Plain counts go through Count, which asks the CUDS object when one was
 * given and otherwise the connection chosen by Conn; the other queries use that connection
 * directly. A count that fails travels as CUDS::NoRow, and its callers turn it into a message or a
 * substitute value. A change of several return dates passes down through ChangeReturnDates,
 * MoveReturnDate and SetReturnDate: transaction, then lock and new date, then the write. Dates are
 * handled as yyyy-MM-dd text, whose alphabetical order is also the calendar order.
 */
#include "CLoanCardData.h"

#include "CUDS.h"
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"

#include <QDate>

CLoanCardData::CLoanCardData(int readerId, CUDS* uds, CSQLConnection* connection)
    : m_readerId(readerId)
    , m_uds(uds)
    , m_connection(connection)
{
}

CSQLConnection* CLoanCardData::Conn() const
{
    // Chosen anew at each call; a null m_connection stands for the application's main connection.
    return m_connection ? m_connection : &VeyApp().m_mainConnection;
}

int CLoanCardData::Count(const QString& sql) const
{
    int n = CUDS::NoRow;
    // Set back to NoRow on failure, so a value left in n by a failed query cannot pass for a
    // count.
    if (m_uds ? !m_uds->GetSQLInt(sql, n) : !Sql::ScalarInt(Conn(), sql, n))
        n = CUDS::NoRow;
    return n;
}

// The column numbers are zero-based positions in selectList and must move with it. In view 0
// WOL_ID is the eighth entry, hence copyColumn 7. The entries past shownCount are fetched but have
// no title: they carry the ids and types that belong to the row.
LoanCardView CLoanCardData::View(int view, int readerId)
{
    LoanCardView v;
    const QString id = QString::number(readerId);
    if (view == 0) {
        v.table = QStringLiteral("KARWYP");
        // The CASE turns OPIS_TYP into a small index: 10 gives 0 and 30 gives 2, while 71 is taken
        // out of the formula and gives 8. The same expression stands in all three lists.
        v.selectList = QStringLiteral("NUMER, OPIS_TYTUL, OPIS_AUTOR, DT_WYP, DT_ZWR, ZAS_UWAGI, CZ_ID, WOL_ID, "
                                      "CASE WHEN OPIS_TYP=71 THEN 8 ELSE OPIS_TYP / 10 - 1 END AS OPIS_TYP, ZAS_TYP, ZAL");
        v.filter = QStringLiteral("CZ_ID = ") + id;
        v.columnCount = 11;
        v.shownCount = 6;
        v.titles = {QStringLiteral("Numer"), QStringLiteral("Tytuł"), QStringLiteral("Hasło"), QStringLiteral("Wypoż"),
                    QStringLiteral("Zwrot"), QStringLiteral("Uwagi")};
        v.widths = {15, 22, 22, 14, 16, 13};
        v.alignments = {0, 0, 0, 1, 1, 0};
        v.typeColumn = 8;
        v.zasTypColumn = 9;
        v.copyColumn = 7;
        v.marks = true;
    } else if (view == 1) {
        // The history has no remarks column, so CZ_ID and everything after it sit one place lower
        // than in view 0. ZAL is not selected, and marks keeps its default of false.
        v.table = QStringLiteral("KARANA");
        v.selectList = QStringLiteral("NUMER, OPIS_TYTUL, OPIS_AUTOR, DT_WYP, DT_ZWR, CZ_ID, WOL_ID, "
                                      "CASE WHEN OPIS_TYP=71 THEN 8 ELSE OPIS_TYP / 10 - 1 END AS OPIS_TYP, ZAS_TYP");
        v.filter = QStringLiteral("CZ_ID = ") + id;
        v.columnCount = 9;
        v.shownCount = 5;
        v.titles = {QStringLiteral("Numer"), QStringLiteral("Tytuł"), QStringLiteral("Hasło"), QStringLiteral("Wypoż"),
                    QStringLiteral("Zwrot")};
        v.widths = {15, 29, 28, 14, 14};
        v.alignments = {0, 0, 0, 1, 1};
        v.typeColumn = 7;
        v.zasTypColumn = 8;
        v.copyColumn = 6;
    } else {
        v.table = QStringLiteral("KARZAM");
        v.selectList = QStringLiteral("NUMER, OPIS_TYTUL, OPIS_AUTOR, DT_ODB, GODZ, STAT, WOL_ID, "
                                      "CASE WHEN OPIS_TYP=71 THEN 8 ELSE OPIS_TYP / 10 - 1 END AS OPIS_TYP, ZAS_TYP");
        // Views 2 and 3 differ only here: 2 keeps STATUS=1, and any other number that reaches this
        // branch reads the reader's reservations whatever their status.
        v.filter = view == 2 ? QStringLiteral("CZ_ID=") + id + QStringLiteral(" AND STATUS=1") : QStringLiteral("CZ_ID=") + id;
        v.columnCount = 9;
        v.shownCount = 6;
        v.titles = {QStringLiteral("Numer"), QStringLiteral("Tytuł"), QStringLiteral("Hasło"), QStringLiteral("Zamów"),
                    QStringLiteral("Godz"), QStringLiteral("Status")};
        v.widths = {15, 22, 21, 15, 8, 19};
        v.alignments = {0, 0, 0, 1, 1, 0};
        v.typeColumn = 7;
        v.zasTypColumn = 8;
        v.copyColumn = 6;
    }
    return v;
}

QStringList CLoanCardData::ViewNames(bool webOrders)
{
    // The order follows the view numbers that View takes, so a name's index in the list is its
    // view; inserting a name in the middle would shift the rest.
    QStringList names{QStringLiteral("Karta wypożyczeń"), QStringLiteral("Karta analityczna")};
    if (webOrders)
        names << QStringLiteral("Zamówienia aktualne") << QStringLiteral("Zamówienia wszystkie");
    return names;
}

QString CLoanCardData::CountText(int n)
{
    const QString word = n == 1 ? QStringLiteral("Wypożyczona")
                         : n < 5 ? QStringLiteral("Wypożyczone")
                                 : QStringLiteral("Wypożyczonych");
    // Up to 21 the number itself picks the ending, above that its last digit does. So 12 stays
    // above 4 and gives "pozycji", 21 does too, and 25 is judged as 5. For 31 the digit is 1, but
    // "pozycja" is kept for n equal to 1 alone.
    const int r = n > 21 ? n % 10 : n;
    QString format;
    if (r > 4 || r < 0)
        format = QStringLiteral("%1 %2 pozycji");
    else if (r == 0)
        format = n == 0 ? QStringLiteral("Brak wypożyczeń") : QStringLiteral("%1 %2 pozycji");
    else if (r == 1)
        format = n == 1 ? QStringLiteral("%1 %2 pozycja") : QStringLiteral("%1 %2 pozycji");
    else
        format = QStringLiteral("%1 %2 pozycje");
    // %1 takes the word and %2 the number, so 3 gives "Wypożyczone 3 pozycje". The text for zero
    // has no placeholders and is returned without arg.
    return format.contains(QLatin1String("%1")) ? format.arg(word, QString::number(n)) : format;
}

QString CLoanCardData::CountLine() const
{
    const int n = LoanCount();
    // NoRow must be caught before CountText, which would format it like any other number.
    return n == CUDS::NoRow ? QStringLiteral("Nie udało się odczytać liczby wypożyczeń.") : CountText(n);
}

int CLoanCardData::LoanCount() const
{
    return Count(QStringLiteral("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID = %1").arg(m_readerId));
}

int CLoanCardData::CurrentReservations() const
{
    const int n = Count(QStringLiteral("SELECT COUNT(*) FROM uZAM WHERE CZ_ID = %1 AND STATUS = 1").arg(m_readerId));
    return n < 0 ? 0 : n;
}

QString CLoanCardData::HistorySummary(const QString& yearStart, const QString& yearEnd) const
{
    // The second count extends this same condition with a date range, both ends included. With 3
    // loans in the range and 40 in all the line ends in "3 / 40". A reader without history costs
    // one query, as the total is read first.
    const QString base = QStringLiteral("SELECT COUNT(*) FROM uSTWYP WHERE CZ_ID=%1").arg(m_readerId);
    const QString failed = QStringLiteral("Nie udało się odczytać historii wypożyczeń.");
    const int total = Count(base);
    if (total == CUDS::NoRow)
        return failed;
    if (total <= 0)
        return QStringLiteral("Brak wypożyczeń");
    const int year = Count(base + QStringLiteral(" AND DT_WYP>=%1 AND DT_WYP<=%2")
                                      .arg(Sql::QuoteLiteral(yearStart), Sql::QuoteLiteral(yearEnd)));
    if (year == CUDS::NoRow)
        return failed;
    return QStringLiteral("Wypożyczeń: %1 / %2").arg(QString::number(year), QString::number(total));
}

// The join with uWYPOZ and the CZ_ID condition limit the search to this reader's loans, so a copy
// lent to someone else gives 0 as well. A failed query also ends in 0: the caller cannot tell it
// from a code that matches nothing.
int CLoanCardData::FindLoanCopy(const QString& codeIn, int kind) const
{
    const QString code = codeIn.trimmed();
    if (code.isEmpty())
        return 0;
    QString sql;
    if (kind == 2) {
        sql = QStringLiteral("SELECT WOL_ID FROM ZASOB JOIN uWYPOZ ON ZAS_ID = WOL_ID WHERE CZ_ID = %1 AND ZAS_BARCOD = %2")
                  .arg(QString::number(m_readerId), Sql::QuoteLiteral(code));
    } else {
        int number = 0, book = -1;
        // Anything but a row, a failed reading included, ends the search before the loan query is
        // built.
        if (CUDS::ReadInventoryNumber(Conn(), code, number, book) != Loaded::Row)
            return 0;
        sql = QStringLiteral("SELECT WOL_ID FROM ZASOB JOIN uWYPOZ ON ZAS_ID = WOL_ID "
                             "WHERE CZ_ID = %1 AND ZAS_NRI = %2 AND ZAS_KSINW_ID = %3")
                  .arg(QString::number(m_readerId), QString::number(number), QString::number(book));
    }
    bool noRow = true;
    QString out;
    if (!Sql::Scalar(Conn(), sql + QStringLiteral(" LIMIT 1"), out, &noRow) || noRow)
        return 0;
    return out.toInt();
}

int CLoanCardData::CopyType(int copyId) const
{
    const int t = Count(QStringLiteral("SELECT ZAS_TYP FROM ZASOB WHERE ZAS_ID = %1").arg(copyId));
    return t == CUDS::NoRow ? -1 : t;
}

// A NULL in NUMER marks a periodical issue: its id goes to issues and its title into the text.
// Other rows fill copies and numbers together, so the same index in both lists means the same
// item. A copy numbered 152 and an issue titled "Wiedza" give "(152, Wiedza)".
CLoanCardData::Reserved CLoanCardData::ReservedItems() const
{
    Reserved r;
    CSQLQuery q;
    q.SetConnection(Conn());
    QStringList items;
    r.read = q.Execute(QStringLiteral("SELECT NUMER, OPIS_TYTUL, WOL_ID FROM KARZAM WHERE CZ_ID=%1 AND STATUS=1").arg(m_readerId),
                       1);
    if (r.read) {
        // The result of reading the rows replaces that of Execute, so r.read is true only when
        // both succeeded. After a failure part way the lists may hold the rows read before it;
        // check read before lending from them.
        r.read = q.ReadRows([&](int) {
            if (q.IsNull(0)) {
                r.issues.append(q.GetInt(2));
                QString title = q.GetString(1);
                while (title.endsWith(QLatin1Char(' ')))
                    title.chop(1);
                items << title;
            } else {
                QString number = q.GetString(0);
                while (number.endsWith(QLatin1Char(' ')))
                    number.chop(1);
                r.copies.append(q.GetInt(2));
                r.numbers << number;
                items << number;
            }
        });
    }
    r.error = q.GetErrorText();
    q.Close();
    r.text = QStringLiteral("(") + items.join(QStringLiteral(", ")) + QStringLiteral(")");
    return r;
}

// One conditional UPDATE does both the check and the write, so no change from another desk can
// slip in between. Only when it matched nothing does a second query find out why: the loan is
// gone, or it carries another date, which is handed back in current.
CLoanCardData::DateSet CLoanCardData::SetReturnDate(int copyId, const QString& date, const QString& read,
                                                    QString* current) const
{
    // An impossible or differently written date is refused before any SQL runs, which also keeps
    // the stored text comparable with other dates.
    if (!QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid())
        return DateSet::Failed;
    const QString loan = QStringLiteral("CZ_ID=%1 AND WOL_ID=%2").arg(QString::number(m_readerId), QString::number(copyId));
    QString out;
    bool noRow = true;
    // A NULL or blank date in the table counts as the empty text here, so a loan without a date
    // can still match what was read. RETURNING yields a row exactly when the loan was updated.
    if (!Sql::Scalar(Conn(), QStringLiteral("UPDATE uWYPOZ SET DT_ZWR = %1 WHERE %2 AND COALESCE(trim(DT_ZWR), '') = %3 "
                                            "RETURNING WOL_ID")
                                 .arg(Sql::QuoteLiteral(date), loan, Sql::QuoteLiteral(read.trimmed())),
                     out, &noRow))
        return DateSet::Failed;
    if (!noRow)
        return DateSet::Done;
    // Not written: the loan returned meanwhile (at another desk), or its date changed there.
    if (!Sql::Scalar(Conn(), QStringLiteral("SELECT COALESCE(trim(DT_ZWR), '') FROM uWYPOZ WHERE ") + loan, out, &noRow))
        return DateSet::Failed;
    if (noRow)
        return DateSet::Returned;
    if (current)
        *current = out;
    return DateSet::Changed;
}

// Must run inside a transaction, because the lock taken by FOR UPDATE lasts only until that
// transaction ends. The date is read under the lock and then passed to SetReturnDate as the
// expected one.
CLoanCardData::Moved CLoanCardData::MoveReturnDate(int copy, int days, const QString& newDate, const QString& today) const
{
    QString current;
    bool noRow = true;
    if (!Sql::Scalar(Conn(), QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2 FOR UPDATE")
                                 .arg(QString::number(m_readerId), QString::number(copy)),
                     current, &noRow))
        return Moved::Failed;
    if (noRow)
        return Moved::Returned;
    QString target = newDate;
    // With days at 0 newDate is used as given and is not compared with today. Otherwise the loan's
    // own date is the starting point, so loans due on different days keep their distance from each
    // other.
    if (days != 0) {
        const QDate d = QDate::fromString(current.trimmed(), QStringLiteral("yyyy-MM-dd"));
        // A loan whose stored date is blank or unreadable has nothing to be moved from.
        if (!d.isValid())
            return Moved::Failed;
        target = d.addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
        // A plain text comparison, right only while today has the yyyy-MM-dd form too. A date that
        // lands exactly on today is accepted.
        if (target < today)
            return Moved::Earlier;
    }
    // The loan is held since its date was read.
    return SetReturnDate(copy, target, current) == DateSet::Done ? Moved::Done : Moved::Failed;
}

int CLoanCardData::ChangeReturnDates(const QList<int>& copies, int days, const QString& newDate,
                                     const QString& today, int* returned) const
{
    int unchanged = 0;
    if (returned)
        *returned = 0;
    CSQLConnection* conn = Conn();
    // One loan failing does not stop the rest, and those already committed stay changed.
    for (int copy : copies) {
        // Each loan is locked from the reading of its date to the writing of the new one: two desks
        // moving it at once both count.
        const bool own = !conn->InTransaction();
        // When the caller already has a transaction open the loans join it, and committing or
        // rolling back is left to the caller. A transaction that cannot be begun counts its loan
        // as unchanged.
        if (own && !conn->BeginTrans()) {
            ++unchanged;
            continue;
        }
        const Moved moved = MoveReturnDate(copy, days, newDate, today);
        bool changed = moved == Moved::Done;
        if (own) {
            // A failed commit takes the success back, so the loan is counted as unchanged.
            if (changed)
                changed = conn->CommitTrans();
            else
                conn->RollbackTrans();
        }
        if (!changed)
            ++unchanged;
        // These loans are in unchanged too. Of five copies, one returned elsewhere and one moved
        // before today give a result of 2 with *returned at 1.
        if (moved == Moved::Returned && returned)
            ++*returned;
    }
    int overdue = CUDS::NoRow;
    // Runs after every call, even when no date changed. The flag is cleared only after a
    // successful count of zero; if the count fails it stays, and the result of clearing it does
    // not affect the return value.
    if (Sql::ScalarInt(Conn(), QStringLiteral("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1 AND DT_ZWR<%2")
                                   .arg(QString::number(m_readerId), Sql::QuoteLiteral(today)),
                       overdue) &&
        overdue == 0)
        (void)Sql::Exec(Conn(), QStringLiteral("UPDATE uUPOM SET V = 0 WHERE CZ_ID=%1").arg(m_readerId));
    return unchanged;
}

QString CLoanCardData::UnchangedMessage(int n, int returned)
{
    // Loans returned meanwhile at another desk are told as such; the rest kept their dates because the
    // computed date fell before today.
    QString text;
    if (returned == 1)
        text = QStringLiteral("Pozycja została w międzyczasie zwrócona na innym stanowisku - jej termin zwrotu nie został "
                              "zmieniony.");
    else if (returned > 1)
        text = QStringLiteral("Pozycji zwróconych w międzyczasie na innym stanowisku: %1 - ich termin zwrotu nie został "
                              "zmieniony.").arg(returned);
    // The returned loans are taken off before the other text is added: 3 unchanged with 1 returned
    // gives the sentence about one item, a line break and the message for 2. When all were
    // returned no second part follows, and with both numbers at 0 the text is empty.
    if (n - returned > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + UnchangedMessage(n - returned);
    return text;
}

QString CLoanCardData::UnchangedMessage(int n)
{
    return QStringLiteral("Do ") + QString::number(n) +
           (n == 1 ? QStringLiteral(" wybranej ") : QStringLiteral(" wybranych ")) +
           QStringLiteral("pozycji Terminu Zwrotu niezmienionoy\nObliczony termin jest wcześniejszy od aktualnej daty!");
}

QString CLoanCardData::IssueDetails(int copyId) const
{
    QList<QStringList> rows;
    // ZAS_TYP = 1 limits this to periodical issues. Another kind of copy, an unknown id and a
    // failed query all give an empty string.
    if (!Sql::Rows(Conn(), QStringLiteral("SELECT OPIS_TYTUL, ZCZ_NUM_ZESZ, ZCZ_ROCZNIK, ZCZ_ROK, ZCZ_ILOSC_RAZEM, "
                                          "ZCZ_ILOSC_WYPOZ FROM ZASOB JOIN OPIS ON OPIS_ID = ZAS_OPIS_ID "
                                          "WHERE ZAS_ID = %1 AND ZAS_TYP = 1")
                                 .arg(copyId),
                   rows) ||
        rows.isEmpty())
        return QString();
    const QStringList& r = rows[0];
    return QStringLiteral("Tytuł: %1\nNumer: %2\nRocznik: %3\nRok: %4\nEgzemplarzy: %5\nWypożyczonych: %6")
        .arg(r.value(0), r.value(1), r.value(2), r.value(3), r.value(4), r.value(5));
}
