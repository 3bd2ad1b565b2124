// The control protocol of a new-storage stocktaking: dates, the previous stocktaking, the committee, the
// scope, the state of the registers at the start, the state found per inventory book, the basis of the
// inspection, remarks and attachments.

#include "StocktakingReport.h"
#include "StocktakingReportLayout.h"
#include "StocktakingStore.h"

#include "db/SqlStatement.h"
#include "ui/CVEYPrinter.h"

#include <QWidget>

namespace StocktakingReport {

namespace {

using L = StocktakingReportLayout;

// The counts of one book (0: the whole stocktaking); false when any of them cannot be read.
bool CountRow(CSQLConnection* connection, int holdingCheckId, int bookId, ProtocolRow& row)
{
    // Kinds 1 to 3 yield a number only, so CountEntries sets their value text to zero and it is
    // dropped here; kinds 4 and 5 also sum the prices. The kinds overlap: entries with status 1,
    // 2, 3, 3 and 5 give subject 4 (status below 4), found 2, loaned 1, missing 2 (status 1 or 2)
    // and missingAgain 1 (status 2 alone).
    QString unused;
    // The chain stops at the first count that fails and leaves the rest of the row unset, so a row
    // is usable only when this returns true.
    return Stocktaking::CountEntries(connection, holdingCheckId, bookId, 1, row.subject, unused) &&
           Stocktaking::CountEntries(connection, holdingCheckId, bookId, 2, row.found, unused) &&
           Stocktaking::CountEntries(connection, holdingCheckId, bookId, 3, row.loaned, unused) &&
           Stocktaking::CountEntries(connection, holdingCheckId, bookId, 4, row.missing, row.missingValue) &&
           Stocktaking::CountEntries(connection, holdingCheckId, bookId, 5, row.missingAgain, row.missingAgainValue);
}

} // namespace

// Reads everything first, then lays it out from top to bottom. On false the failure has been
// reported, nothing has been laid out and *result is untouched. result may be null when the caller
// wants only the print.
bool BuildProtocol(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId,
                   const StocktakingPrintOptions& options, ProtocolResult* result)
{
    // Switches the wording between "inwentaryzacja" and "skontrum"; the queries, figures and
    // column widths are the same for both.
    const bool word = options.word;
    ProtocolResult r;

    // Everything the protocol states is read before it is laid out: a figure that cannot be read would
    // stand in the record as a count of nothing, so the protocol is then not made at all.
    QString startDate, endDate, attachments, committee, committeeNotes, inspectionBasis;
    // 0 stands for no previous stocktaking. lastId points into HOLDINGCHECK and lastOldId into the
    // old storage's SKONTRUM_INFO.
    int lastId = 0, lastOldId = 0;
    QList<QStringList> rows;
    // read carries the outcome through all the queries below, and each later one runs only while
    // it is still true. A query that succeeds without a row is not a failure: the texts stay empty
    // and the ids stay 0.
    bool read = Sql::Rows(connection,
                          QStringLiteral("SELECT startdate, enddate, attachments, committee, committeenotes, inspectionbasis, "
                                         "lastholdingcheck_id, lastholdingcheckold_id FROM HOLDINGCHECK WHERE id = %1")
                              .arg(holdingCheckId),
                          rows);
    if (read && !rows.isEmpty()) {
        const QStringList& h = rows.first();
        // The indexes follow the column order of the SELECT above, so a column added in the middle
        // shifts them. An empty id text becomes 0 through toInt, which means no previous
        // stocktaking.
        startDate = h.value(0);
        endDate = h.value(1);
        attachments = h.value(2);
        committee = h.value(3);
        committeeNotes = h.value(4);
        inspectionBasis = h.value(5);
        lastId = h.value(6).toInt();
        lastOldId = h.value(7).toInt();
    }
    QString previousStart, previousEnd;
    if (read && lastId > 0) {
        // rows still holds the row of the stocktaking itself; it is emptied so that first() below
        // can only be a row of this query.
        rows.clear();
        read = Sql::Rows(connection, QStringLiteral("SELECT startdate, enddate FROM HOLDINGCHECK WHERE id = %1").arg(lastId), rows);
        if (read && !rows.isEmpty()) {
            previousStart = rows.first().value(0);
            previousEnd = rows.first().value(1);
        }
    }
    // Runs after the HOLDINGCHECK look-up, so if both ids are set and both rows exist, the dates
    // from the old storage are the ones printed.
    if (read && lastOldId > 0) {
        rows.clear();
        read = Sql::Rows(connection,
                         QStringLiteral("SELECT SKI_DATA_START, SKI_DATA_STOP FROM SKONTRUM_INFO WHERE SKI_ID = %1").arg(lastOldId),
                         rows);
        if (read && !rows.isEmpty()) {
            previousStart = rows.first().value(0);
            previousEnd = rows.first().value(1);
        }
    }
    QList<int> books;
    // Both flags start as false because a call that is skipped never sets its flag: after an
    // earlier failure booksRead stays false, WaysText is skipped too, and read ends up false.
    bool booksRead = false, waysRead = false;
    const QString booksText = read ? BooksText(connection, holdingCheckId, &books, &booksRead) : QString();
    const QString ways = booksRead ? WaysText(connection, holdingCheckId, &waysRead) : QString();
    read = read && booksRead && waysRead;
    QList<QStringList> registers;
    read = read && Sql::Rows(connection,
                             QStringLiteral("SELECT KSINW_NAZWA || ' (' || RTRIM(KSINW_WYR_LIT) || ')', lastinventorynumber, "
                                            "lastlossnumber FROM HOLDINGCHECKINVBOOK INNER JOIN KSIEGA_INW ON inventorybookid = KSINW_ID "
                                            "WHERE holdingcheckid = %1 ORDER BY KSINW_NUM, KSINW_ID")
                                 .arg(holdingCheckId),
                             registers);
    // Each book takes five counts and a caption. A failure may append a half-filled row, which
    // does no harm because r is discarded when read is false.
    for (int book : books) {
        if (!read)
            break;
        ProtocolRow row;
        read = CountRow(connection, holdingCheckId, book, row);
        if (read)
            row.caption = WithoutEmptyMark(Stocktaking::GetBookCaption(connection, book, &read));
        r.books.append(row);
    }
    // Book id 0 leaves out the book condition in CountEntries, so the total is counted by its own
    // queries over the whole stocktaking and is not a sum of the rows above.
    read = read && CountRow(connection, holdingCheckId, 0, r.total);
    if (!read) {
        ReportReadFailure(holdingCheckId);
        return false;
    }
    r.total.caption = QStringLiteral("Razem");

    L lay(printer);
    lay.Begin(QStringLiteral("Raport ze skontrum - VEY Lumetra"));
    lay.PageHeader(word ? QStringLiteral("Protokół z kontroli księgozbioru (inwentaryzacji)")
                        : QStringLiteral("Protokół z kontroli księgozbioru (skontrum)"),
                   L::Verdena12Bold, L::HeaderCentred, 80);
    lay.PageFooter();

    // A paragraph: full width, no border, the height its text needs wrapped at the top plus the margin.
    auto paragraph = [&](const QString& text, int font, int format, int margin) {
        // The height is measured as wrapped text whatever format the cell is drawn with, so the
        // one-line formats get the same room. Widths are relative units: 101 matches the sum of
        // the columns in the table of the state found.
        lay.Cell(text, 101, lay.Need(text, font, L::LeftWrappedTop) + margin, font, format, L::None);
    };
    auto orNoData = [](const QString& text) { return text.isEmpty() ? QStringLiteral("brak danych") : text; };

    paragraph((word ? QStringLiteral("Inwentaryzacja została przeprowadzona w dniach od %1 do %2")
                    : QStringLiteral("Skontrum zostało przeprowadzone w dniach od %1 do %2"))
                  .arg(startDate, endDate),
              L::Verdena12, L::LeftOneLineWrap, 10);
    lay.Down(60);
    // Either id is enough. If the id is set but its row was not there, the sentence is still
    // printed, with empty dates. The text is kept in r so that the caller gets the same wording as
    // the print.
    if (lastId > 0 || lastOldId > 0)
        r.previous = (word ? QStringLiteral("Poprzednia inwentaryzacja przeprowadzona w dniach od %1 do %2")
                           : QStringLiteral("Poprzednie skontrum przeprowadzone w dniach od %1 do %2"))
                         .arg(previousStart, previousEnd);
    else
        r.previous = word ? QStringLiteral("Brak poprzedniej inwentaryzacji") : QStringLiteral("Brak poprzedniego skontrum");
    paragraph(r.previous, L::Verdena12, L::LeftWrappedTop, 0);
    lay.LineEnd();
    lay.Down(20);
    paragraph(QStringLiteral("Członkowie komisji."), L::Verdena12Bold, L::LeftWrappedTop, 0);
    lay.LineEnd();
    paragraph(committee.isEmpty() ? QStringLiteral(" brak danych ") : committee, L::Verdena12, L::LeftWrappedTop, 20);
    lay.LineEnd();
    lay.Down(20);
    paragraph(word ? QStringLiteral("Zakres inwentaryzacji.") : QStringLiteral("Zakres skontrum."), L::Verdena12Bold,
              L::LeftWrappedTop, 0);
    lay.LineEnd();
    paragraph(QStringLiteral("Księgi inwentarzowe: %1").arg(booksText), L::Verdena12, L::LeftWrappedTop, 10);
    lay.LineEnd();
    lay.Down(10);
    paragraph(QStringLiteral("Sposoby nabycia: %1").arg(ways), L::Verdena12, L::LeftOneLineWrap, 10);
    lay.LineEnd();
    lay.Down(20);
    paragraph(QStringLiteral("Stan początkowy."), L::Verdena12Bold, L::LeftWrappedTop, 0);
    lay.LineEnd();
    paragraph(word ? QStringLiteral("W dniu rozpoczęcia inwentaryzacji stwierdzono stan.")
                   : QStringLiteral("W dniu rozpoczęcia skontrum stwierdzono stan."),
              L::Verdena12, L::LeftOneLineWrap, 0);
    lay.Down(60);

    // The registers at the start.
    const int h1 = lay.Need(QStringLiteral("LpNr inw.Hasło - TwórcaTytułCena / wartość"), L::Verdena10Bold, L::ProbeCentredWrapped);
    // All three headings share one height to keep the row even: twice the height of the probe text
    // plus 10, so a probe height of 40 gives 90. The register rows below repeat the widths 33, 34
    // and 33.
    lay.Cell(QStringLiteral("Księga inwentarzowa"), 33, 2 * h1 + 10, L::Verdena10Bold, L::CentredWrapped, L::Boxed, lay.GreyA());
    lay.Cell(QStringLiteral("Ostatnia pozycja w księdze inwentarzowej"), 34, 2 * h1 + 10, L::Verdena10Bold, L::CentredWrapped,
             L::Boxed, lay.GreyA());
    lay.Cell(QStringLiteral("Ostatnia pozycja w rejestrze ubytków"), 33, 2 * h1 + 10, L::Verdena10Bold, L::CentredWrapped,
             L::Boxed, lay.GreyA());
    lay.LineEnd();
    for (const QStringList& b : registers) {
        lay.Cell(WithoutEmptyMark(b.value(0)), 33, 60, L::Verdena10, L::LeftOneLine);
        // Going through toInt prints 0 when the book has no last number, instead of an empty cell.
        lay.Cell(QString::number(b.value(1).toInt()), 34, 60, L::Verdena10, L::CentredOneLine);
        lay.Cell(QString::number(b.value(2).toInt()), 33, 60, L::Verdena10, L::CentredOneLine);
        lay.LineEnd();
    }

    // The state found, per book and for the whole stocktaking.
    lay.Down(100);
    paragraph(QStringLiteral("Stan stwierdzony podczas kontroli."), L::Verdena12Bold, L::LeftOneLineWrap, 0);
    lay.Down(60);
    // Taller than the heading of the registers, as most captions here begin with a line break that
    // takes a line of its own: a probe height of 40 gives 130.
    const int header = 2 * h1 + 50;
    lay.Cell(QStringLiteral("\nKsięga inwentarzowa"), 20, header, L::Verdena10Bold, L::CentredWrapped, L::Boxed, lay.GreyA());
    lay.Cell(word ? QStringLiteral("Pozycje z zakresu inwentar.") : QStringLiteral("Pozycje z zakresu skontrum"), 11, header,
             L::Verdena10Bold, L::CentredWrapped, L::Boxed, lay.GreyA());
    lay.Cell(QStringLiteral("\nNa półkach"), 10, header, L::Verdena10Bold, L::CentredWrapped, L::Boxed, lay.GreyA());
    lay.Cell(QStringLiteral("\nWypoży- czone"), 10, header, L::Verdena10Bold, L::CentredWrapped, L::Boxed, lay.GreyA());
    lay.Cell(QStringLiteral("\nNieodnalezione"), 25, header, L::Verdena10Bold, L::CentredWrapped, L::Boxed, lay.GreyA());
    lay.Cell(QStringLiteral("\nW tym po raz drugi"), 25, header, L::Verdena10Bold, L::CentredWrapped, L::Boxed, lay.GreyA());
    lay.LineEnd();
    // Second heading row: blank cells under the first four columns, then each 25 wide column is
    // split into 12 for the number and 13 for the value. Both rows add up to 101, and a width
    // changed in one must be changed in the other and in the data rows.
    for (int w : {20, 11, 10, 10})
        lay.Cell(QString(), w, 60, L::Verdena10, L::LeftCentred);
    lay.Cell(QStringLiteral("Liczba"), 12, 60, L::Verdena10, L::CentredOneLine);
    lay.Cell(QStringLiteral("Wartość"), 13, 60, L::Verdena10, L::CentredOneLine);
    lay.Cell(QStringLiteral("Liczba"), 12, 60, L::Verdena10, L::CentredOneLine);
    lay.Cell(QStringLiteral("Wartość"), 13, 60, L::Verdena10, L::CentredOneLine);
    lay.LineEnd();
    // Draws the seven figures and ends the line. The caller must have drawn the caption cell of
    // width 20 just before; with the 81 used here the row reaches 101.
    auto values = [&](const ProtocolRow& row) {
        lay.Cell(QString::number(row.subject), 11, 60, L::Verdena10, L::CentredOneLine);
        lay.Cell(QString::number(row.found), 10, 60, L::Verdena10, L::CentredOneLine);
        lay.Cell(QString::number(row.loaned), 10, 60, L::Verdena10, L::CentredOneLine);
        lay.Cell(QString::number(row.missing), 12, 60, L::Verdena10, L::CentredOneLine);
        // Already formatted as money text by CountEntries, unlike the counts around it.
        lay.Cell(row.missingValue, 13, 60, L::Verdena10, L::CentredOneLine);
        lay.Cell(QString::number(row.missingAgain), 12, 60, L::Verdena10, L::CentredOneLine);
        lay.Cell(row.missingAgainValue, 13, 60, L::Verdena10, L::CentredOneLine);
        lay.LineEnd();
    };
    for (const ProtocolRow& row : r.books) {
        lay.Cell(row.caption, 20, 60, L::Verdena10, L::LeftOneLine);
        values(row);
    }
    lay.Cell(r.total.caption, 20, 60, L::Verdena10Bold, L::CentredOneLine);
    values(r.total);

    // Basis, remarks, attachments.
    lay.Down(100);
    // The texts are references to the local strings read at the start, so the table must not
    // outlive this function.
    const struct {
        const char* heading;
        const QString& text;
    } closing[] = {{"Podstawa kontroli.", inspectionBasis}, {"Uwagi i zalecenia.", committeeNotes}, {"Załączniki.", attachments}};
    for (int i = 0; i < 3; ++i) {
        // The headings are plain char literals with Polish letters, so they have to be decoded as
        // UTF-8; a Latin-1 conversion would garble "Załączniki.".
        paragraph(QString::fromUtf8(closing[i].heading), L::Verdena12Bold, L::LeftWrappedTop, 0);
        lay.LineEnd();
        paragraph(orNoData(closing[i].text), L::Verdena12, L::LeftWrappedTop, 20);
        lay.LineEnd();
        // The gap separates the sections, so none follows the last one.
        if (i < 2)
            lay.Down(20);
    }
    // Handed over only here, after the whole layout, so a caller never sees a partly filled
    // result.
    if (result)
        *result = r;
    return true;
}

} // namespace StocktakingReport
