// The lists of a new-storage stocktaking: shortages, inventoried entries, entries not subject to the
// stocktaking, and the inventory list of all entries; per inventory book a table of its entries with a
// status mark, optionally a summary per book, and a summary of the report.

#include "InventoryBooks.h"
#include "StocktakingReport.h"
#include "StocktakingReportLayout.h"

#include "db/Convert.h"
#include "db/Logger.h"
#include "db/Money.h"
#include "db/SqlStatement.h"
#include "ui/CVEYPrinter.h"

#include <QWidget>

#include <algorithm>

namespace StocktakingReport {

namespace {

using L = StocktakingReportLayout;

// An entry's currency read as a whole number: 0 (also an empty or missing value) is the old currency.
QString OldCurrencyFlag()
{
    // The column name has no table prefix, because the text is used both over HOLDINGCHECKENTRY
    // alone and over its join with HOLDINGCHECK. A column of the same name in HOLDINGCHECK would
    // make the second use ambiguous.
    return QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(Money::OldCurrencySql(QStringLiteral("currency")));
}

// What happened to an entry's copy at the lending desk while the stocktaking was open, which its status
// (decided at the start) does not tell: a copy still to be found that was lent meanwhile ("wypożyczony w
// trakcie skontrum" and the day of the loan), and a copy on loan at the start that came back meanwhile
// ("zwrócony w trakcie skontrum" and the day of the return). NULL otherwise. Over HOLDINGCHECKENTRY e and
// the stocktaking's row h.
QString LendingRemarkSql(bool inwentaryzacja)
{
    // Finds the loans of the entry's copy by book and inventory number. It ends inside the WHERE
    // clause, so the conditions that follow are added with AND.
    const QString copyLoans = QStringLiteral("FROM ZASOB z JOIN uSTWYP s ON s.WOL_ID = z.ZAS_ID WHERE z.ZAS_KSINW_ID = e.inventorybookid "
                                             "AND z.ZAS_NRI = e.inventorynumber");
    const QString during = QStringLiteral(" w trakcie ") + Word(inwentaryzacja) + QLatin1Char(' ');
    // When no loan matches, max gives NULL and joining text to NULL gives NULL again, so the
    // remark disappears without a separate test. Both ends of the period count as inside it, and a
    // missing end date leaves it open. The second branch also asks for a loan from before the
    // start, so a copy lent and returned within the period does not count as one that came back.
    return QStringLiteral("CASE WHEN e.status IN (1, 2) THEN (SELECT 'wypożyczony%2' || max(s.DT_WYP) %1 AND s.DT_WYP >= h.startdate "
                          "AND (h.enddate IS NULL OR s.DT_WYP <= h.enddate)) "
                          "WHEN e.status = 5 THEN (SELECT 'zwrócony%2' || max(s.DT_ZWR) %1 AND s.DT_WYP < h.startdate "
                          "AND s.DT_ZWR >= h.startdate AND (h.enddate IS NULL OR s.DT_ZWR <= h.enddate)) END")
        .arg(copyLoans, during);
}

QString StatusFilter(int kind)
{
    // Each condition starts with AND, to be added to an existing WHERE, and writes the column as "
    // status" with the space before it. BuildList relies on that space to turn " AND status < 3"
    // into " AND e.status < 3" for its join, where HOLDINGCHECK has a status column too.
    switch (kind) {
    case ReportShortages: return QStringLiteral(" AND status < 3");
    case ReportInventoried: return QStringLiteral(" AND status = 3");
    case ReportNotSubject: return QStringLiteral(" AND status > 3");
    default: return QString();
    }
}

// One line of a summary table: its label, the statuses it adds up, whether it is the "Razem" row.
struct SummaryLine {
    const char* label;
    // Used directly as indexes into the arrays of StatusSums, so they have to stay within 1 to 5.
    QList<int> statuses;
    // Sets the count and the two sums in bold in the summary of the report; boldTotal does the
    // same for the last column alone.
    bool razem;
    bool boldTotal;
    // Asks for a small gap above the line: 2 mm in the summary of the report, 0.5 mm in that of a
    // book.
    bool gapBefore;
};

QList<SummaryLine> SummaryLines(int kind)
{
    const SummaryLine relative{"Braki względne", {1}, false, false, false};
    const SummaryLine absolute{"Braki bezwzględne", {2}, false, false, false};
    const SummaryLine both{"Razem", {1, 2}, true, true, false};
    const SummaryLine found{"Zainwentaryzowano", {3}, false, true, false};
    const SummaryLine withdrawn{"Ubytków", {4}, false, true, false};
    const SummaryLine loaned{"Wypożyczonych", {5}, false, true, false};
    switch (kind) {
    case ReportShortages: return {relative, absolute, both};
    case ReportInventoried: return {found};
    case ReportNotSubject: return {withdrawn, loaned};
    default: {
        // A copy is changed because the same line is also used without a gap, in the list of
        // inventoried entries. In the full list the gap sets the shortages and their sum apart
        // from the rest.
        SummaryLine afterGap = found;
        afterGap.gapBefore = true;
        return {relative, absolute, both, afterGap, withdrawn, loaned};
    }
    }
}

// The figures of one printed summary line, starting from zero so that Add can accumulate into
// them.
struct LineValues {
    int count = 0;
    Money::Amount pln = 0;
    Money::Amount plz = 0;
    Money::Amount value = 0;
};

LineValues Add(const StatusSums& sums, const QList<int>& statuses)
{
    LineValues v;
    // With 4 entries of status 1 and 3 of status 2, the "Razem" line with statuses 1 and 2 gets a
    // count of 7. The amounts are added the same way, each in its own column.
    for (int s : statuses) {
        v.count += sums.count[s];
        v.pln += sums.pln[s];
        v.plz += sums.plz[s];
        v.value += sums.value[s];
    }
    return v;
}

// Counts and price sums of the listed entries by book and status, and for the whole report, as the
// server adds them up.
bool ReadSums(CSQLConnection* connection, int holdingCheckId, const QString& filter, ListResult& r)
{
    QList<QStringList> rows;
    // One query gives two sets of rows: per book, status and currency, and per status and currency
    // for the whole report. GROUPING(b) is 1 in the second set. A status outside 1 to 4, NULL
    // included, is counted as 5. COALESCE makes the sum of a group without prices 0, so that it
    // can be read as an amount.
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT b, st, old, count(*), COALESCE(sum(price), 0), GROUPING(b), COALESCE(sum(value), 0) FROM ("
                                  "SELECT inventorybookid AS b, CASE WHEN status BETWEEN 1 AND 4 THEN status ELSE 5 END AS st, %1 AS old, "
                                  "price, %4 AS value FROM HOLDINGCHECKENTRY WHERE holdingcheckid = %2%3) e "
                                  "GROUP BY GROUPING SETS ((b, st, old), (st, old))")
                       .arg(OldCurrencyFlag(), QString::number(holdingCheckId), filter,
                            Money::PriceValueSql(QStringLiteral("price"), QStringLiteral("currency"))),
                   rows))
        return false;
    for (const QStringList& row : rows) {
        // The status becomes an array index, so it is held within 1 to 5 even if the text were not
        // a number.
        const int status = qBound(1, row.value(1).toInt(), 5);
        const bool old = row.value(2).toInt() == 1;
        // Column 5, not the book, tells a row of the whole report: the book is NULL there and
        // would read as 0.
        StatusSums& sums = row.value(5).toInt() == 1 ? r.report : r.byBook[row.value(0).toInt()];
        // Both currencies of a status come as separate rows, hence the adding up. With 2 entries
        // in PLN and 3 in PLZ the count becomes 5, while the price sums stay apart in pln and plz.
        sums.count[status] += row.value(3).toInt();
        Money::Amount price = 0, value = 0;
        if (!Money::Read(row.value(4), price) || !Money::Read(row.value(6), value))
            return false;
        (old ? sums.plz : sums.pln)[status] += price;
        // The values of both currencies go into one sum, unlike the prices above, since they are
        // already expressed in the current currency.
        sums.value[status] += value;
    }
    return true;
}

} // namespace

// Reads the sums and entries, lays out an introduction, then walks the books with a table for
// each, and ends with the closing notes and the summary. The result is handed over only on
// success.
bool BuildList(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId, int kind,
               const StocktakingPrintOptions& options, ListResult* result)
{
    // A kind without a title is refused before anything is read or the printer is touched, and
    // without a message to the user.
    if (ListTitle(kind, false).isEmpty())
        return false;
    const bool word = options.word;
    ListResult r;

    // The entries of every book, and their sums as the server counts them. A report without them would
    // tell that nothing is missing: when either cannot be read, the user is told and nothing is laid out.
    const QString filter = StatusFilter(kind);
    QList<QStringList> entries;
    // The columns of an entry are used by position below: 0 book, 1 number, 2 status, 3 signature,
    // 4 author, 5 title, 6 part, 7 price, 8 old currency flag, 9 lending remark. A change in the
    // SELECT has to be followed in the row loop. The order by book and number carries through to
    // the printed tables.
    if (!ReadSums(connection, holdingCheckId, filter, r) ||
        !Sql::Rows(connection,
                   QStringLiteral("SELECT e.inventorybookid, e.inventorynumber, e.status, e.signature, e.author, e.title, "
                                  "e.titlepartnumber, e.price, %1, %4 FROM HOLDINGCHECKENTRY e JOIN HOLDINGCHECK h "
                                  "ON h.id = e.holdingcheckid WHERE e.holdingcheckid = %2%3 "
                                  "ORDER BY e.inventorybookid, e.inventorynumber")
                       .arg(OldCurrencyFlag(), QString::number(holdingCheckId), QString(filter).replace(QStringLiteral(" status"), QStringLiteral(" e.status")),
                            LendingRemarkSql(word)),
                   entries)) {
        ReportReadFailure(holdingCheckId);
        return false;
    }

    L lay(printer);
    lay.Begin(word ? QStringLiteral("Raport z inwentaryzacji - VEY Lumetra") : QStringLiteral("Raport ze skontrum - VEY Lumetra"));

    // The stocktaking, its books and ways.
    int number = 0;
    QString startDate, startNote, endDate, endNote;
    QList<QStringList> head;
    bool booksRead = false, waysRead = false;
    const bool headRead =
        Sql::Rows(connection,
                  QStringLiteral("SELECT number, startdate, startnote, enddate, endnote, status FROM HOLDINGCHECK WHERE id = %1")
                      .arg(holdingCheckId),
                  head);
    // Finding no row is not a failed read; the number then stays 0 and the dates and notes empty.
    if (headRead && !head.isEmpty()) {
        number = head.first().value(0).toInt();
        startDate = head.first().value(1);
        startNote = head.first().value(2);
        endDate = head.first().value(3);
        endNote = head.first().value(4);
    }
    // Besides the text for the introduction this fills r.books, which decides which tables are
    // printed and in what order.
    const QString books = BooksText(connection, holdingCheckId, &r.books, &booksRead);
    const QString ways = WaysText(connection, holdingCheckId, &waysRead);
    // The three reads are checked together, so the user gets one message however many of them
    // failed.
    if (!headRead || !booksRead || !waysRead) {
        ReportReadFailure(holdingCheckId);
        return false;
    }

    // Introduction: attachment line, books, ways, legend, start notes.
    const QString line1 = QStringLiteral("Załącznik do protokołu %1 nr %2 %3 w dniach od %4 do %5.")
                              .arg(Word(word),
                                   QString::number(number),
                                   Participle(word), startDate, endDate);
    const int line1Height = lay.Need(line1, L::Verdena11, L::LeftWrappedTop);
    lay.Cell(line1, 101, line1Height + 10, L::Verdena11, L::LeftOneLineWrap, L::None);
    lay.Down(80);
    const QString line2 = QStringLiteral("Księgi inwentarzowe zawarte w raporcie: %1.").arg(books);
    lay.Cell(line2, 101, lay.Need(line2, L::Verdena11, L::LeftWrappedCentred) + 10, L::Verdena11, L::LeftWrappedCentred, L::None);
    lay.LineEnd();
    const QString line3 = QStringLiteral("Sposoby nabycia użyte w %1: %2.").arg(Word(word), ways);
    // Also the height of the legend lines and of the title box of the opening note.
    const int line3Height = lay.Need(line3, L::Verdena11, L::LeftWrappedTop);
    lay.Cell(line3, 101, line3Height, L::Verdena11, L::LeftWrappedCentred, L::None);
    lay.LineEnd();
    lay.Down(60);
    QStringList legend{QStringLiteral("Wyjaśnienie oznaczeń:")};
    const QString relativeText = QStringLiteral("? - Brak względny,");
    const QString absoluteText = QStringLiteral("! - Brak bezwzględny");
    const QString foundText = QStringLiteral("v - Zainwentaryzowane");
    const QString withdrawnText = QStringLiteral("U - Ubytek,");
    const QString loanedText = QStringLiteral("W - Wypożyczony");
    // The legend explains just the marks that the status filter of this kind lets through; the
    // full list explains all five.
    switch (kind) {
    case ReportShortages: legend << relativeText << absoluteText; break;
    case ReportInventoried: legend << foundText; break;
    case ReportNotSubject: legend << withdrawnText << loanedText; break;
    default: legend << relativeText << absoluteText << foundText << withdrawnText << loanedText; break;
    }
    for (int i = 0; i < legend.size(); ++i) {
        lay.Cell(legend.at(i), 101, line3Height, L::Verdena10, L::LeftOneLineWrap, L::None);
        // Legend lines are 5 mm apart and the last is followed by 10 mm. For the shortages, with a
        // heading and two marks, the steps are 50, 50 and 100.
        lay.Down(i + 1 < legend.size() ? 50 : 100);
    }
    if (options.notes && !startNote.isEmpty())
        lay.Note(QStringLiteral("Uwagi przed rozpoczęciem ") + Word(word), startNote, line3Height, L::Verdena10Bold, L::Verdena10);
    // The header and footer are settings of the printer and place no cells, so setting them here
    // does not disturb the flow of the page.
    lay.PageHeader(ListTitle(kind, word), L::Verdena11Bold, L::HeaderCentred, 80);
    lay.PageFooter();

    // Splits the entries by book in one pass. Appending keeps the order by inventory number within
    // each book.
    QMap<int, QList<QStringList>> byBook;
    for (const QStringList& e : entries)
        byBook[e.value(0).toInt()].append(e);

    // Per cent widths of the nine columns, 101 in all, shared by the heads, the column numbers,
    // the entries and the blank row.
    static const int widths[9] = {6, 9, 3, 8, 27, 28, 6, 9, 5};
    const QString probe = QStringLiteral("LpNr inw.Hasło - TwórcaTytułCena / wartość");
    // Twice the height of a bold line plus 1 mm, leaving room for the price title to wrap.
    const int headerHeight = 2 * lay.Need(probe, L::Verdena9Bold, L::ProbeCentredWrapped) + 10;
    const int numbersHeight = lay.Need(QStringLiteral("12345"), L::Verdena9Bold, L::CentredOneLine) + 5;
    const int oneLine = lay.EntryOneLine();
    // The summary of each book and that of the report are built from the same lines, so they show
    // the same rows.
    const QList<SummaryLine> lines = SummaryLines(kind);
    int lastRowHeight = 0;

    for (int book : r.books) {
        QString caption;
        bool noRow = true;
        // A book whose name cannot be read is not left out of the report: the report is not made.
        if (!Sql::Scalar(connection,
                         QStringLiteral("SELECT KSINW_NAZWA || ' (' || RTRIM(KSINW_WYR_LIT) || ')' FROM KSIEGA_INW WHERE KSINW_ID = %1")
                             .arg(book),
                         caption, &noRow)) {
            // By now the introduction and perhaps some books have been placed. False therefore
            // means that the printer's content must not be taken for a report.
            ReportReadFailure(holdingCheckId);
            return false;
        }
        // A book with no row in KSIEGA_INW gets no caption and no column heads, but its entries
        // are still listed below.
        if (!noRow) {
            lay.Down(50);
            // The caption box is made of two cells, 100 and 1 per cent, to reach the table's 101.
            // The borders where they meet are left out, so they look like a single frame.
            lay.Cell(QStringLiteral("Księga inwentarzowa : ") + WithoutEmptyMark(caption), 100, line1Height + 15, L::Verdena11,
                     L::LeftOneLine, L::Left | L::Top | L::Bottom);
            lay.Cell(QString(), 1, line1Height + 15, L::Verdena11, L::LeftOneLine, L::Top | L::Right | L::Bottom);
            lay.LineEnd();
            const QString titles[9] = {QStringLiteral("Lp."),  QStringLiteral("Nr inw."),        ListLetter(kind),
                                       QStringLiteral("Syg."), QStringLiteral("Hasło - Twórca"), QStringLiteral("Tytuł"),
                                       QStringLiteral("Tom"),  QStringLiteral("Cena / wartość"), QStringLiteral("Wal.")};
            // Column 7, the price, is the only one whose title may wrap.
            for (int c = 0; c < 9; ++c)
                lay.Cell(titles[c], widths[c], headerHeight, L::Verdena9Bold, c == 7 ? L::CentredWrapped : L::CentredOneLine,
                         L::Boxed, lay.GreyA());
            lay.LineEnd();
            for (int c = 0; c < 9; ++c)
                lay.Cell(QString::number(c + 1), widths[c], numbersHeight, L::Verdena9Bold,
                         c == 7 ? L::CentredWrapped : L::CentredOneLine, L::Boxed, lay.GreyB());
            lay.LineEnd();
            lastRowHeight = numbersHeight;
        }
        const QList<QStringList> rows = byBook.value(book);
        // A book without entries says so in one line and is done; it gets no summary of its own
        // and does not count as listed.
        if (rows.isEmpty()) {
            lay.Cell(QStringLiteral("brak pozycji"), 101, numbersHeight, L::Verdena9Bold, L::LeftOneLine);
            lay.LineEnd();
            lastRowHeight = numbersHeight;
            continue;
        }
        // One entry in any book is enough: this flag later chooses between the summary table and
        // the closing sentence.
        r.anyListed = true;
        int n = 0;
        for (const QStringList& e : rows) {
            // The lending remark is added to the title in brackets before measuring, so the row
            // grows when the remark makes the title wrap.
            const QString remark = e.value(9);
            const QString title = TitleCell(e.value(5)) + (remark.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(remark));
            bool authorWrapped = false, titleWrapped = false;
            const int height = std::max(lay.EntryHeight(e.value(4), 500, authorWrapped), lay.EntryHeight(title, 730, titleWrapped));
            // The mark, the signature and the author share one format, and the part number follows
            // the title, so short cells are aligned like the longer text they go with.
            const int byAuthor = authorWrapped ? L::LeftWrappedCentred : L::LeftOneLine;
            const int byTitle = titleWrapped ? L::LeftWrappedCentred : L::LeftOneLine;
            const int status = e.value(2).toInt();
            // The printed number starts again at 1 in each book, while rowsListed counts through
            // the whole report.
            lay.Cell(QStringLiteral("%1.").arg(++n), widths[0], height, L::Verdena9, L::RightOneLine);
            lay.Cell(e.value(1), widths[1], height, L::Verdena9, L::RightOneLine);
            lay.Cell(StatusMark(status), widths[2], height, L::Verdena9, byAuthor);
            lay.Cell(e.value(3), widths[3], height, L::Verdena9, byAuthor);
            lay.Cell(e.value(4), widths[4], height, L::Verdena9, byAuthor);
            lay.Cell(title, widths[5], height, L::Verdena9, byTitle);
            lay.Cell(e.value(6), widths[6], height, L::Verdena9, byTitle);
            const QString price = Money::Shown(e.value(7));
            // A long price is set in the small Courier so that it fits its column.
            lay.Cell(price, widths[7], height, InventoryBooks::IsLongPrice(price) ? L::Courier6 : L::Verdena9, L::RightOneLine);
            lay.Cell(e.value(8).toInt() == 1 ? QStringLiteral("PLZ") : QStringLiteral("PLN"), widths[8], height, L::Verdena9,
                     L::RightOneLine);
            lay.LineEnd();
            lastRowHeight = height;
            ++r.rowsListed;
        }
        // With a single book this table would repeat the figures of the report's summary, so it is
        // printed only when there are several.
        if (options.bookSummary && r.books.size() > 1) {
            lay.Down(10);
            // Same column widths as SummaryHead, 101 in all, but in the font and row height of the
            // entries. The rows below repeat these widths and have to change with them.
            lay.Cell(QStringLiteral("Podsumowanie księgi"), 26, oneLine, L::Verdena9, L::RightOneLine, L::Boxed, lay.GreyB());
            lay.Cell(QStringLiteral("Liczba"), 9, oneLine, L::Verdena9, L::CentredOneLine, L::Boxed, lay.GreyB());
            lay.Cell(QStringLiteral("Wartość w PLN"), 18, oneLine, L::Verdena9, L::CentredOneLine, L::Boxed, lay.GreyB());
            lay.Cell(QStringLiteral("Wartość w PLZ"), 20, oneLine, L::Verdena9, L::CentredOneLine, L::Boxed, lay.GreyB());
            lay.Cell(QStringLiteral("Razem wartość w PLN"), 28, oneLine, L::Verdena9, L::CentredOneLine, L::Boxed, lay.GreyB());
            lay.LineEnd();
            const StatusSums sums = r.byBook.value(book);
            for (const SummaryLine& line : lines) {
                if (line.gapBefore)
                    lay.Down(5);
                // Takes the sums of this book; the summary at the end applies the same lines to
                // the sums of the whole report.
                const LineValues v = Add(sums, line.statuses);
                lay.Cell(QString::fromUtf8(line.label), 26, oneLine, L::Verdena9, L::RightOneLine);
                lay.Cell(QString::number(v.count), 9, oneLine, L::Verdena9, L::CentredOneLine);
                lay.Cell(Money::Text(v.pln), 18, oneLine, L::Verdena9, L::RightOneLine);
                lay.Cell(Money::Text(v.plz), 20, oneLine, L::Verdena9, L::RightOneLine);
                lay.Cell(Money::Text(v.value), 28, oneLine, L::Verdena9, L::RightOneLine);
                lay.LineEnd();
                lastRowHeight = oneLine;
            }
        }
    }
    // When no book had an entry, a blank row is added, and its 60 becomes the title height of the
    // closing note.
    if (!r.anyListed) {
        for (int c = 0; c < 9; ++c)
            lay.Cell(QString(), widths[c], 60, L::Courier12, L::LeftOneLine);
        lay.LineEnd();
        lastRowHeight = 60;
    }

    if (options.notes && !endNote.isEmpty()) {
        // The title box is as high as the row placed last, whichever branch above placed it.
        lay.Note(QStringLiteral("Uwagi po zakończeniu ") + Word(word), endNote, lastRowHeight, L::Verdena9Bold, L::Verdena9);
        lay.Down(50);
    }

    if (options.summary) {
        if (!r.anyListed) {
            lay.AllInventoried(books);
        } else {
            lay.SummaryHead();
            for (const SummaryLine& line : lines) {
                if (line.gapBefore)
                    lay.Down(20);
                const LineValues v = Add(r.report, line.statuses);
                // In the "Razem" row all figures are bold. A line such as "Zainwentaryzowano" has
                // a plain count and plain sums, and only its total is bold.
                const int values = line.razem ? L::Verdena10Bold : L::Verdena10;
                lay.SummaryRow(QString::fromUtf8(line.label), v.count, v.pln, v.plz, v.value, values,
                               line.boldTotal ? L::Verdena10Bold : L::Verdena10);
            }
        }
    }
    // The result may be null. It is copied at the very end, so a report that failed leaves the
    // caller's struct unchanged.
    if (result)
        *result = r;
    return true;
}

} // namespace StocktakingReport
