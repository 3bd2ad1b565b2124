// The report of an old-storage stocktaking: the copies not found (the rows left in SKONTRUM), of one
// inventory book or of all, each a relative or an absolute shortage, with a summary of counts and values.

#include "InventoryBooks.h"
#include "StocktakingReport.h"
#include "StocktakingReportLayout.h"

#include "db/Convert.h"
#include "db/Money.h"
#include "db/SqlStatement.h"
#include "ui/CVEYPrinter.h"

#include <QWidget>

#include <algorithm>

namespace StocktakingReport {

namespace {

using L = StocktakingReportLayout;

// The copy's kind of price: 1 for the old currency (0 or a kind never recorded), else 0.
QString OldPrice()
{
    // Gives SQL text, not a value. Both queries of BuildLegacy splice it in, so the sums and the
    // listed rows sort the copies into currencies by one rule.
    return QStringLiteral("CASE WHEN %1 THEN 1 ELSE 0 END").arg(Money::OldCurrencySql(QStringLiteral("zks_r_ceny")));
}

} // namespace

// Reads the sums and the copies first, then lays out the header, the table, the notes and the
// summary in the order they appear on paper. A bookId below 1 takes in all books. False means a
// read failed and the user has been told; the result is filled only when true is returned.
bool BuildLegacy(CVEYPrinter& printer, CSQLConnection* connection, int skontrumId, int bookId,
                 const StocktakingPrintOptions& options, LegacyResult* result)
{
    LegacyResult r;
    // Both queries share this FROM part, so the summary counts the same rows the table lists. The
    // joins are inner: a row of skontrum without its copy, description or book is absent from
    // both.
    const QString scope =
        QStringLiteral("FROM skontrum JOIN zasob ON sk_zas_id = zas_id JOIN opis ON zas_opis_id = opis_id "
                       "JOIN ksiega_inw ON zas_ksinw_id = ksinw_id AND skontrum.sk_ski_id = %1 %2")
            .arg(QString::number(skontrumId),
                 bookId >= 1 ? QStringLiteral("AND zasob.zas_ksinw_id = %1").arg(bookId) : QString());
    // The counts and sums as the server adds them up (by kind of shortage and currency), and the copies
    // not found. A report without them would tell that nothing is missing: when either cannot be read,
    // the user is told and nothing is laid out.
    QList<QStringList> sums, entries;
    // Grouping by the first two columns gives at most four rows: relative or absolute, each in old
    // or new currency. COALESCE turns the sum of a group without prices into 0, so that it still
    // reads as an amount. The second query runs only if the first succeeded.
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT CASE WHEN sk_ub = 1 THEN 1 ELSE 0 END, %1, count(*), COALESCE(sum(zks_cena), 0), "
                                  "COALESCE(sum(%3), 0) %2 GROUP BY 1, 2")
                       .arg(OldPrice(), scope, Money::PriceValueSql(QStringLiteral("zks_cena"), QStringLiteral("zks_r_ceny"))),
                   sums) ||
        !Sql::Rows(connection,
                   QStringLiteral("SELECT zas_nri, ksinw_wyr_lit, opis_autor, opis_tytul, zks_cena, %1, sk_ub %2 ORDER BY zas_nri ASC, "
                                  "ksinw_num, sk_id")
                       .arg(OldPrice(), scope),
                   entries)) {
        ReportReadFailure(skontrumId);
        return false;
    }
    // Each group adds to its kind's count and value, and its sum goes to one currency only. A
    // group of 3 relative copies in the old currency adds 3 to relative and its sum to
    // relativePlz; a further 2 in the new currency bring relative to 5 and go to relativePln.
    for (const QStringList& g : sums) {
        const bool relative = g.value(0).toInt() == 1;
        const bool old = g.value(1).toInt() == 1;
        Money::Amount sum = 0, value = 0;
        // An amount that cannot be read ends the report, as skipping it would print a total that
        // is too low.
        if (!Money::Read(g.value(3), sum) || !Money::Read(g.value(4), value)) {
            ReportReadFailure(skontrumId);
            return false;
        }
        (relative ? r.relative : r.absolute) += g.value(2).toInt();
        (relative ? r.relativeValue : r.absoluteValue) += value;
        if (relative)
            (old ? r.relativePlz : r.relativePln) += sum;
        else
            (old ? r.absolutePlz : r.absolutePln) += sum;
    }

    // From here on the printer has lost its former content, so a failed read below leaves it
    // without a report.
    L lay(printer);
    lay.Begin(QStringLiteral("Raport ze skontrum - VEY Lumetra"));

    QString startDate, stopDate, startNote, stopNote;
    QList<QStringList> rows;
    QString bookName;
    // A head or book name that cannot be read makes no report with empty dates or book.
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT ski_data_start, ski_data_stop, ski_ksinw_lista, ski_uwagi_start, ski_uwagi_stop "
                                  "FROM skontrum_info WHERE ski_id = %1")
                       .arg(skontrumId),
                   rows) ||
        (bookId >= 1 &&
         !Sql::Scalar(connection,
                      QStringLiteral("SELECT KSINW_NAZWA || ' (' || RTRIM(KSINW_WYR_LIT) || ')' FROM KSIEGA_INW WHERE KSINW_ID = %1")
                          .arg(bookId),
                      bookName))) {
        ReportReadFailure(skontrumId);
        return false;
    }
    // A read that succeeds without finding a row is no failure: the dates and notes then stay
    // empty.
    if (!rows.isEmpty()) {
        startDate = rows.first().value(0);
        stopDate = rows.first().value(1);
        startNote = rows.first().value(3);
        stopNote = rows.first().value(4);
    }

    // An empty stop date means the stocktaking is still open, and the heading says so instead of
    // giving an end.
    const QString header = QStringLiteral("Raport ze skontrum rozpoczętego dnia %1 %2")
                               .arg(startDate, stopDate.isEmpty() ? QStringLiteral("(skontrum otwarte).")
                                                                  : QStringLiteral(" i zakończonego dnia %1. ").arg(stopDate));
    lay.PageHeader(header, L::Courier10Bold, L::LeftWrappedTop, lay.Need(header, L::Courier10Bold, L::LeftWrappedTop) + 10);
    lay.PageFooter();

    const QString line1 = QStringLiteral("Księga inwentarzowa zawarta w raporcie: %1").arg(bookName);
    // Measured once and used twice, for this line and as the height of the title box of the
    // opening note.
    const int line1Height = lay.Need(line1, L::Verdena12, L::LeftWrappedTop);
    lay.Cell(line1, 100, line1Height + 50, L::Verdena12, L::LeftOneLineWrap, L::None);
    lay.LineEnd();
    if (options.notes && !startNote.isEmpty()) {
        lay.Note(QStringLiteral("Uwagi przed rozpoczęciem skontrum"), startNote, line1Height, L::Verdena9Bold, L::Verdena9);
        lay.Down(50);
    }

    // Per cent widths of the columns, 101 in all. The heads, the column numbers, the entries and
    // the blank row take them from here, which keeps the columns aligned.
    static const int widths[6] = {7, 10, 28, 41, 10, 5};
    // The sample runs the column titles together to get the height of a bold line. It is doubled
    // because the price title may wrap to a second line, and 10 adds 1 mm.
    const int headerHeight =
        2 * lay.Need(QStringLiteral("LpNr inw.Hasło - TwórcaTytułCena / wartość"), L::Verdena9Bold, L::ProbeCentredWrapped) + 10;
    const int numbersHeight = lay.Need(QStringLiteral("12345"), L::Verdena9Bold, L::CentredOneLine) + 5;
    const QString titles[6] = {QStringLiteral("Lp"),    QStringLiteral("Nr inw."),        QStringLiteral("Hasło - Twórca"),
                               QStringLiteral("Tytuł"), QStringLiteral("Cena / wartość"), QStringLiteral("Wal.")};
    // Column 4, the price, is the only one whose title may wrap; the others are centred on one
    // line.
    for (int c = 0; c < 6; ++c)
        lay.Cell(titles[c], widths[c], headerHeight, L::Verdena9Bold, c == 4 ? L::CentredWrapped : L::CentredOneLine, L::Boxed,
                 lay.GreyA());
    lay.LineEnd();
    for (int c = 0; c < 6; ++c)
        lay.Cell(QString::number(c + 1), widths[c], numbersHeight, L::Verdena9Bold, c == 4 ? L::CentredWrapped : L::CentredOneLine,
                 L::Boxed, lay.GreyB());
    lay.LineEnd();
    // Follows the height of the row placed last, which becomes the height of the title box of the
    // closing note.
    int lastRowHeight = numbersHeight;

    int n = 0;
    for (const QStringList& e : entries) {
        // A value other than 1 makes the shortage absolute, the same split as the CASE in the sums
        // query, so the table and the summary agree.
        const bool relative = e.value(6).toInt() == 1;
        const bool old = e.value(5).toInt() == 1;
        const QString title = TitleCell(e.value(3));
        bool authorWrapped = false, titleWrapped = false;
        // The author and the title are the texts that may wrap, and the taller one sets the height
        // of all cells of the row. They are measured at 500 and 730, a little less than their
        // columns of 28 and 41 per cent, which are 518 and 758 on a 1850 wide area, so the text
        // does not need more lines than were reserved.
        const int height = std::max(lay.EntryHeight(e.value(2), 500, authorWrapped), lay.EntryHeight(title, 730, titleWrapped));
        // Fonts carry meaning here: an absolute shortage has its number and price in bold italic.
        // Among relative ones the number is plain and the price is bold in PLN and plain in PLZ.
        const int numberFont = relative ? L::Verdena9 : L::Verdena9BoldItalic;
        const int priceFont = !relative ? L::Verdena9BoldItalic : old ? L::Verdena9 : L::Verdena9Bold;
        lay.Cell(QStringLiteral("%1.").arg(++n), widths[0], height, L::Verdena9, L::RightOneLine);
        // The book's letters are trimmed and follow the number directly: 12 and "A " give "12A".
        lay.Cell(e.value(0) + e.value(1).trimmed(), widths[1], height, numberFont, L::RightOneLine);
        lay.Cell(e.value(2), widths[2], height, L::Verdena9, authorWrapped ? L::LeftWrappedCentred : L::LeftOneLine);
        lay.Cell(title, widths[3], height, L::Verdena9, titleWrapped ? L::LeftWrappedCentred : L::LeftOneLine);
        const QString price = Money::Shown(e.value(4));
        // A long price takes the small Courier to fit its column, whatever font the kind of
        // shortage would give it.
        lay.Cell(price, widths[4], height, InventoryBooks::IsLongPrice(price) ? int(L::Courier6) : priceFont, L::RightOneLine);
        lay.Cell(old ? QStringLiteral("PLZ") : QStringLiteral("PLN"), widths[5], height, L::Verdena9, L::CentredOneLine);
        lay.LineEnd();
        lastRowHeight = height;
    }
    r.rowsListed = n;
    // With nothing to list, one blank row of 6 mm closes the table under its heads.
    if (n == 0) {
        for (int c = 0; c < 6; ++c)
            lay.Cell(QString(), widths[c], 60, L::Courier12, L::LeftOneLine);
        lay.LineEnd();
        lastRowHeight = 60;
    }

    if (options.notes && !stopNote.isEmpty()) {
        lay.Note(QStringLiteral("Uwagi po zakończeniu skontrum"), stopNote, lastRowHeight, L::Verdena9Bold, L::Verdena9);
        lay.Down(50);
    }

    if (options.summary) {
        if (n == 0) {
            lay.AllInventoried(bookName);
        } else {
            lay.SummaryHead();
            // The third line adds up the two before it, field by field, and is set in bold. The
            // labels hold Polish letters in narrow literals, hence fromUtf8 below.
            const struct {
                const char* label;
                int count;
                Money::Amount pln, plz, value;
                bool razem;
            } lines[] = {{"Braki względne", r.relative, r.relativePln, r.relativePlz, r.relativeValue, false},
                         {"Braki bezwzględne", r.absolute, r.absolutePln, r.absolutePlz, r.absoluteValue, false},
                         {"Razem", r.relative + r.absolute, r.relativePln + r.absolutePln, r.relativePlz + r.absolutePlz,
                          r.relativeValue + r.absoluteValue, true}};
            for (const auto& line : lines) {
                const int font = line.razem ? L::Verdena10Bold : L::Verdena10;
                lay.SummaryRow(QString::fromUtf8(line.label), line.count, line.pln, line.plz, line.value, font, font);
            }
        }
    }
    // The caller may pass null when it needs no figures. A failed report never gets here, so the
    // caller's struct then stays as it was.
    if (result)
        *result = r;
    return true;
}

} // namespace StocktakingReport
