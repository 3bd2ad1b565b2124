/*
 * Lays out a range of one book's withdrawals in a CVEYPrinter, either as a report with running
 * header and footer or as a committee protocol with a signature block. Build reads the rows first,
 * then resets the printer, adds the fonts and places cells line by line, each line closed by
 * NewLine. Columns decides which columns appear and how wide they are, and the headings, the
 * protocol's number row and the data rows all loop over that one list, so they stay aligned.
 * Counts and sums gathered while the rows are placed feed the closing summary and the optional
 * Result.
 */
#include "WithdrawalsPrintout.h"

#include "InventoryBooks.h"

#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "ui/CVEYPrinter.h"
#include "ui/PrintDrawText.h"

#include <QDate>
#include <QWidget>

#include <cmath>

using namespace VeyDT;

namespace {

// Text formats of the cells. Those with DT_SINGLELINE keep the text on one line, so a cell whose
// text may break or holds a line break needs one of the DT_WORDBREAK formats.
constexpr int kCentred = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr int kTitle = DT_CENTER | DT_SINGLELINE;
constexpr int kRight = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
constexpr int kLeft = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
constexpr int kBottom = DT_BOTTOM | DT_SINGLELINE;
constexpr int kWrapped = DT_WORDBREAK;
constexpr int kCentredWrapped = DT_CENTER | DT_VCENTER | DT_WORDBREAK;
constexpr int kTopCentredWrapped = DT_CENTER | DT_WORDBREAK;
constexpr int kRightWrapped = DT_RIGHT | DT_VCENTER | DT_WORDBREAK;
constexpr int kBottomWrapped = DT_BOTTOM | DT_WORDBREAK;
constexpr int kAll = CVEYPrintItem::BorderAll;
constexpr int L = CVEYPrintItem::BorderLeft, T = CVEYPrintItem::BorderTop, R = CVEYPrintItem::BorderRight,
              B = CVEYPrintItem::BorderBottom;

} // namespace

// Collects the checked extras in their printed order, then sizes the columns by how many there
// are. Every combination adds up to 100, so a change to one width has to be made good in another.
QList<QPair<WithdrawalsPrintout::Column, int>> WithdrawalsPrintout::Columns(const WithdrawalsPrintOptions& o)
{
    QList<Column> extras;
    if (o.year)
        extras << Year;
    if (o.callMark)
        extras << CallMark;
    if (o.kind)
        extras << Kind;
    if (o.date)
        extras << Date;
    if (o.remarks)
        extras << Remarks;
    const int n = int(extras.size());
    QList<QPair<Column, int>> cols;
    // All five extras need narrower fixed columns: 6 + 6 + 7 + 23 + 10 = 52, plus 8 for the year
    // and 4 times 10, makes 100. This case must return before the tables below, whose last index
    // is 4.
    if (n == 5) {
        cols = {{Lp, 6}, {Number, 6}, {Inventory, 7}, {Description, 23}, {Price, 10}};
        for (int i = 0; i < 5; ++i)
            cols.append({extras[i], i == 0 ? 8 : 10});
        return cols;
    }
    // Description widths indexed by the number of extras; they take what the other four fixed
    // columns (8 + 7 + 8 + 10 = 33) and the extras leave. Kind and date give 33 + 43 + 12 + 12 =
    // 100; year and kind give 33 + 47 + 8 + 12 = 100, since the year needs only 8.
    static const int descWithYear[5] = {67, 52, 47, 35, 23};
    static const int descWithout[5] = {67, 52, 43, 31, 19};
    const bool firstIsYear = n > 0 && extras.first() == Year;
    const int desc = n >= 2 && !firstIsYear ? descWithout[n] : descWithYear[n];
    cols = {{Lp, 8}, {Number, 7}, {Inventory, 8}, {Description, desc}, {Price, 10}};
    for (int i = 0; i < n; ++i) {
        int w = 12;
        // A single extra gets 15 whichever it is, so with one extra the description is 52 with or
        // without the year: 33 + 52 + 15 = 100.
        if (n == 1)
            w = 15;
        else if (i == 0)
            w = firstIsYear ? 8 : 12;
        cols.append({extras[i], w});
    }
    return cols;
}

QStringList WithdrawalsPrintout::CommitteeLines(const QString& committee)
{
    if (committee.isEmpty()) {
        const QString dots = QStringLiteral(". ............................................. ");
        return {QStringLiteral("1") + dots, QStringLiteral("2") + dots, QStringLiteral("3") + dots};
    }
    // Line breaks become commas first, so one loop splits both ways of listing: "A, B" and "C" on
    // the next line give "1. A", "2. B" and "3. C". The text after the last comma is added behind
    // the loop, which is why a single name without a comma still gets its line.
    QString text = committee;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(","));
    text.replace(QLatin1Char('\n'), QLatin1Char(','));
    QStringList lines;
    int n = 1;
    int comma;
    while ((comma = text.indexOf(QLatin1Char(','), 1)) > 0) {
        // Both values go into one arg call, which fills the places in a single pass; a "%1" inside
        // a name is therefore printed as it is.
        lines.append(QStringLiteral("%1. %2").arg(QString::number(n++), text.left(comma).trimmed()));
        text = text.mid(comma + 1);
    }
    lines.append(QStringLiteral("%1. %2").arg(QString::number(n), text.trimmed()));
    return lines;
}

QString WithdrawalsPrintout::DescriptionText(const QString& author, const QString& title, const QString& volume)
{
    QString text = author + QStringLiteral(" - ") + title;
    if (title.size() == 50)
        text += QStringLiteral("(...)");
    if (!volume.isEmpty())
        text += QStringLiteral(" - ") + volume;
    return text;
}

int WithdrawalsPrintout::RowHeight(int measured)
{
    // Up to 75 the row keeps the minimum height. Above that the height is rounded up to an even
    // number and 18 is added, so 76 gives 94 and 101 gives 102 + 18 = 120.
    if (measured <= 75)
        return 75;
    return 2 * int(std::floor(measured / 2.0 + 0.5)) + 18;
}

QString WithdrawalsPrintout::DateCell(const QString& date)
{
    // A text too short for a full date, an empty one included, is shown unchanged. Anything after
    // the tenth character is dropped: "2024-03-15 10:00" becomes "2024 03-15".
    if (date.size() < 10)
        return date;
    return date.left(4) + QLatin1Char(' ') + date.mid(5, 2) + QLatin1Char('-') + date.mid(8, 2);
}

bool WithdrawalsPrintout::Build(CVEYPrinter& printer, CSQLConnection* connection, const WithdrawalsPrintOptions& o,
                                Result* result)
{
    QList<QStringList> rows;
    // The rows are read below by position, row.value(0) to row.value(10), so the order of the
    // selected columns must not change without changing those indexes. Both ends of the number
    // range are included.
    const QString sql = QStringLiteral("select ub_numer, zas_nri, opis_autor, opis_tytul, rub_tekst, ub_data, zks_cena, "
                                       "zks_r_ceny, opis_ozn_tomu, opis_rwyd, zks_sygnat from ubytek_ksinw where ub_numer "
                                       ">= %1 and ub_numer <= %2 and ksinw_id = %3 order by ub_numer")
                            .arg(QString::number(o.from), QString::number(o.to), QString::number(o.bookId));
    // The read comes before the printer is touched, so a failure leaves the printer's earlier
    // content and the caller's result as they were.
    if (!Sql::Rows(connection, sql, rows))
        return false;

    printer.Reset();
    printer.m_Title = o.protocol ? QStringLiteral("Protokół Komisji ubytków z VeyLumetra")
                                 : QStringLiteral("Raport ubytków z VeyLumetra");
    const QString courier = QStringLiteral("Courier New");
    // Cells choose their font by number, 0 to 13, which matches these fourteen calls counted from
    // 0: the loop gives 0 to 7, regular before bold for each size, so 2 is 8 points regular and 3
    // is 8 points bold. Add a new font at the end, or the numbers used below shift.
    for (int points : {6, 8, 10, 12}) {
        printer.AddFont(points, 400, false, false, false, courier);
        printer.AddFont(points, 700, false, false, false, courier);
    }
    printer.AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    printer.AddFont(10, 700, false, false, false, QStringLiteral("Arial"));
    printer.AddFont(14, 700, false, false, false, QStringLiteral("Arial"));
    printer.AddFont(7, 400, false, false, false, QStringLiteral("Arial"));
    printer.AddFont(10, 400, false, false, false, QStringLiteral("Verdena"));
    printer.AddFont(10, 700, false, false, false, QStringLiteral("Verdena"));

    // Widths are given here in per cent and passed on negated. Borders are set only when AddText
    // returns an item.
    auto cell = [&](const QString& text, int width, int height, int font, int format, int borders) {
        if (CVEYPrintItem* item = printer.AddText(text, -width, height, CVEYPrintItem::Flow, font, format))
            item->SetBorders(borders);
    };

    if (!o.protocol) {
        printer.m_bHeader = true;
        printer.m_bHeaderFirstPage = true;
        printer.m_Header.m_Text = QStringLiteral("Raport ubytków ");
        printer.m_Header.m_Font = 5;
        printer.m_Header.m_Format = kTitle;
        printer.m_Header.m_Height = 80;
        printer.m_Header.m_Borders = 0;
        printer.m_bFooter = true;
        printer.m_Footer.m_Text = QStringLiteral("Wydruk wykonano programem VeyLumetra w dniu ") +
                                  QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        printer.m_Footer.m_Font = 0;
        printer.m_Footer.m_Format = kBottomWrapped;
        printer.m_Footer.m_Height = 80;
        printer.m_Footer.m_Borders = 0;
        printer.m_PageLabel = QStringLiteral("Strona");
        printer.m_PageNumberMode = 8;
        printer.m_bPageNumberFirstPage = true;
    } else {
        cell(QStringLiteral("PROTOKÓŁ KOMISJI"), 100, 80, 10, kTitle, 0);
        printer.NewLine();
        cell(QStringLiteral("w sprawie selekcji księgozbioru z dn. . . . . . . . . . . "), 70, 100, 9, kBottom, 0);
        cell(QStringLiteral("Wpisano do rejestru ubytków                             data......... nr......."), 30, 100, 2,
             kTopCentredWrapped, kAll);
        printer.NewLine();
        cell(QStringLiteral("Komisja w składzie: "), 100, 60, 8, kBottom, 0);
        printer.NewLine();
        for (const QString& member : CommitteeLines(o.committee)) {
            cell(member, 100, 60, 8, kBottom, 0);
            printer.NewLine();
        }
        cell(QStringLiteral(" "), 100, 30, 8, kWrapped, 0);
        printer.NewLine();
        cell(QStringLiteral("stawia wniosek o wyłączenie z księgozbioru jako ........................................................ "
                            "skreślenie z inwentarza następujących pozycji."),
             100, 120, 8, kWrapped, 0);
        printer.NewLine();
    }
    if (o.bookNameLine) {
        cell(QStringLiteral("Księga inwentarzowa \"%1\"").arg(o.bookName), 100, 80, 9, kLeft, 0);
        printer.NewLine();
    }
    printer.NewLine();

    // Fetched once and used for headings, numbers and data alike, so a column cannot differ
    // between them.
    const QList<QPair<Column, int>> cols = Columns(o);
    auto heading = [](Column c) -> QPair<QString, int> {
        switch (c) {
        case Lp: return {QStringLiteral("Lp"), kCentred};
        case Number: return {QStringLiteral("Numer ubytku"), kCentredWrapped};
        case Inventory: return {QStringLiteral("Nr inwent."), kCentredWrapped};
        case Description: return {QStringLiteral("Autor - Tytuł - Tom"), kCentred};
        case Price: return {QStringLiteral("Cena lub wartość"), kCentredWrapped};
        case Year: return {QStringLiteral("Rok wyd."), kCentredWrapped};
        case CallMark: return {QStringLiteral("Sygn."), kCentred};
        case Kind: return {QStringLiteral("Rodzaj ubytku"), kCentredWrapped};
        case Date: return {QStringLiteral("Data ubytk."), kCentredWrapped};
        case Remarks: return {QStringLiteral("Uwagi"), kCentred};
        }
        return {};
    };
    for (const auto& [c, w] : cols) {
        const auto [text, format] = heading(c);
        cell(text, w, 110, 9, format, kAll);
    }
    printer.NewLine();
    if (o.protocol) {
        int n = 1;
        for (const auto& [c, w] : cols)
            cell(QString::number(n++), w, 35, 2, c == Year ? (DT_CENTER | DT_VCENTER) : kCentred, kAll);
        printer.NewLine();
    }

    int descriptionShare = 0;
    for (const auto& [c, w] : cols)
        if (c == Description)
            descriptionShare = w;
    // The description's share of the body width in the printer's own units, needed to measure its
    // wrapped text: a body 1900 wide and a share of 43 give 817.
    const int descriptionWidth = printer.GetBodyRect().Width() * descriptionShare / 100;
    Result r;
    int ordinal = o.firstOrdinal;
    for (const QStringList& row : rows) {
        const QString description = DescriptionText(row.value(2), row.value(3), row.value(8));
        CVEYPrintRect measure(0, 0, descriptionWidth, 75);
        // The description alone sets the height of the whole row. It is measured with the same
        // font and format its cell uses below; if those differ, the text may no longer fit its
        // row.
        const int h = RowHeight(printer.CalcTextRect(measure, description, 2, kWrapped).Height());
        const QString price = Money::Shown(row.value(6));
        const bool pln = !Money::IsOldCurrency(row.value(7));
        (pln ? r.pln : r.plz) += Money::FromText(row.value(6));
        // The two currency sums take the amounts as written, while the total values every price
        // separately, so it is not derived from the other two sums.
        r.total += Money::PriceValue(row.value(6), row.value(7));
        for (const auto& [c, w] : cols) {
            switch (c) {
            case Lp: cell(QString::number(ordinal) + QLatin1Char('.'), w, h, 2, kRight, kAll); break;
            case Number: cell(row.value(0), w, h, 2, kRight, kAll); break;
            case Inventory: cell(row.value(1), w, h, 3, kRight, kAll); break;
            case Description: cell(description, w, h, 2, kWrapped, kAll); break;
            case Price:
                // The price length is judged before the currency mark is added; a long price gets
                // the smaller font 1. "PLZ" stands on a second line, which is why old prices need
                // the wrapped format.
                cell(pln ? price : price + QStringLiteral("\nPLZ"), w, h, InventoryBooks::IsLongPrice(price) ? 1 : 3,
                     pln ? kRight : kRightWrapped, kAll);
                break;
            case Year: cell(row.value(9), w, h, 2, kCentred, kAll); break;
            case CallMark: cell(row.value(10), w, h, 2, kCentredWrapped, kAll); break;
            case Kind: cell(row.value(4), w, h, 2, kCentredWrapped, kAll); break;
            case Date: cell(DateCell(row.value(5)), w, h, 2, kCentred, kAll); break;
            case Remarks: cell(QStringLiteral(" "), w, h, 2, kCentred, kAll); break;
            }
        }
        printer.NewLine();
        ++ordinal;
        ++r.rows;
    }

    cell(QString(), cols[0].second + cols[1].second + cols[2].second, 55, 7, kCentred, 0);
    printer.NewLine(50);
    cell(QStringLiteral("Podsumowanie"), 26, 60, 13, kLeft, kAll);
    cell(QStringLiteral("Liczba"), 9, 60, 13, kCentred, kAll);
    cell(QStringLiteral("Wartość w PLN"), 18, 60, 13, kCentred, kAll);
    cell(QStringLiteral("Wartość w PLZ"), 20, 60, 13, kCentred, kAll);
    cell(QStringLiteral("Razem wartość w PLN"), 28, 60, 13, kCentred, kAll);
    printer.NewLine();
    cell(QStringLiteral("Razem ubytki"), 26, 60, 13, kLeft, kAll);
    cell(QString::number(r.rows), 9, 60, 12, kCentred, kAll);
    cell(Money::Text(r.pln), 18, 60, 12, kCentred, kAll);
    cell(Money::Text(r.plz), 20, 60, 12, kCentred, kAll);
    cell(Money::Text(r.total), 28, 60, 13, kCentred, kAll);
    printer.NewLine();

    if (o.protocol) {
        // 560 is the height of the signature block: 120 + 80 + 80 + 2 * 80 + 80 + 40. Checking it
        // beforehand keeps the block on one page, so a changed row height below must be changed
        // here too.
        if (!printer.FitsOnPage(560))
            printer.NewPage();
        const QString handed = o.handedTo.isEmpty() ? QString() : QStringLiteral("Przekazano: ") + o.handedTo;
        const int lineWidth = printer.GetBodyRect().Width() * 30 / 100;
        const QStringList handedLines = HandedToLines(handed, lineWidth, [&](const QString& t) {
            // The rectangle is far wider than a line, so the measured width is that of the
            // unbroken text. Font and format are those of the cells that print it, and 30 per cent
            // is their width.
            CVEYPrintRect rect(0, 0, 100000, 80);
            return printer.CalcTextRect(rect, t, 8, kBottom).Width();
        });
        // The block has three places for this text, indexes 0 to 2, as many as HandedToLines
        // returns at most; a place without a line stays blank.
        auto handedLine = [&](int i) { return i < handedLines.size() ? handedLines[i].trimmed() : QString(); };
        cell(QStringLiteral("........................................................."), 25, 120, 11, kBottom, 0);
        printer.NewLine();
        cell(QStringLiteral("Podpis kierownika biblioteki (działu)"), 25, 80, 11, kLeft, 0);
        printer.NewLine();
        cell(QStringLiteral("Podpisy członków komisji:"), 25, 80, 8, kBottom, 0);
        cell(QStringLiteral(" "), 15, 80, 8, kBottom, 0);
        // Two boxes side by side are built from rows of 25 + 15 + 30 + 30 = 100. The first row
        // draws the top edge, the middle rows only the sides, and the last one splits each box
        // into 12 + 18 and draws the bottom.
        cell(QStringLiteral("Decyzja ...................................... "), 30, 80, 8, kBottom, L | T | R);
        cell(handedLine(0), 30, 80, 8, kBottom, L | T | R);
        printer.NewLine();
        for (int i = 1; i <= 2; ++i) {
            cell(QStringLiteral("....................................................."), 25, 80, 8, kBottom, 0);
            cell(QStringLiteral(" "), 15, 80, 8, kBottom, 0);
            cell(QStringLiteral(".................................................... "), 30, 80, 8, kBottom, L | R);
            cell(handedLine(i), 30, 80, 8, kBottom, L | R);
            printer.NewLine();
        }
        cell(QStringLiteral("....................................................."), 25, 80, 8, kBottom, 0);
        cell(QStringLiteral(" "), 15, 80, 8, kBottom, 0);
        cell(QStringLiteral("...................   ................................. "), 30, 80, 8, kBottom, L | R);
        cell(QStringLiteral("...................   ................................. "), 30, 80, 8, kBottom, L | R);
        printer.NewLine();
        cell(QStringLiteral(" "), 25, 40, 8, kBottom, 0);
        cell(QStringLiteral(" "), 15, 40, 8, kBottom, 0);
        cell(QStringLiteral("data"), 12, 40, 11, kTitle, L | B);
        cell(QStringLiteral("podpis"), 18, 40, 11, kTitle, R | B);
        cell(QStringLiteral("data"), 12, 40, 11, kTitle, L | B);
        cell(QStringLiteral("podpis"), 18, 40, 11, kTitle, R | B);
        printer.NewLine();
    }
    if (result)
        *result = r;
    return true;
}
