/*
 * Builds the list of acquisitions for one inventory book and sends it to the preview.
 * RunAcquisitionsPrintout asks for the range, lets the page be set up, has Build fill the printer
 * and opens the preview if that succeeded. Build lays the report out from top to bottom: opening
 * text, column headings, a line per fetched copy, totals, closing text, page bands. Fonts are
 * addressed by the number they get from their order of creation, so the AddFont calls and the font
 * numbers further down belong together. AuthorCell, TitleCell and RowHeight all work from
 * character counts, not from measured text.
 */
#include "CAcquisitionsPrintout.h"

#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "ui/CVEYPrinter.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/PrintDrawText.h"

#include <QColor>
#include <QWidget>

using namespace VeyDT;

namespace {

constexpr int kSingle = DT_SINGLELINE | DT_VCENTER;
constexpr int kWrapped = DT_WORDBREAK;
constexpr QChar kNoBreakSpace(0x00A0);
// Price cell fonts from the report's own down: the price shrinks rather than being cut.
constexpr int kPriceFonts[] = {1, 10, 11, 12};

// Spaces become no-break spaces first, so that word wrapping finds no break of its own and the
// lines end at the inserted positions. The second position counts in the text that already holds
// the first line break: with 24 and 49, a 60-character author gives lines of 24, 24 and 12
// characters. A second position of 0 means one break.
QString BreakAfter(QString text, int first, int second)
{
    text.replace(QLatin1Char(' '), kNoBreakSpace);
    text.insert(first, QLatin1Char('\n'));
    if (second > 0 && text.size() > second)
        text.insert(second, QLatin1Char('\n'));
    return text;
}

} // namespace

QString CAcquisitionsPrintout::AuthorCell(const QString& author)
{
    if (author.size() <= 24)
        return author;
    // After the 24th character, and after the 49th of the result when it is longer than that.
    return BreakAfter(author, 24, 49);
}

QString CAcquisitionsPrintout::TitleCell(const QString& title)
{
    if (title.size() <= 32)
        return title;
    QString t = title;
    // A title of exactly 50 characters becomes 55 with the ending, printed as a line of 32 and a
    // line of 23.
    if (t.size() == 50)
        t += QStringLiteral("(...)"); // the stored title was cut
    return BreakAfter(t, 32, 0);
}

// The lengths are those of the raw values, before breaks or "(...)" are added. The author sets the
// height and a long title can only raise it to 80: author 10 and title 40 give 80, author 60 and
// title 40 stay at 120.
int CAcquisitionsPrintout::RowHeight(const QString& author, const QString& title)
{
    int height = 60;
    if (author.size() > 49)
        height = 120;
    else if (author.size() > 24)
        height = 80;
    if (title.size() > 32 && height < 80)
        height = 80;
    return height;
}

// On a false return the printer may already hold the opening text and some of the lines, and
// totals is left untouched, so the caller must not show the result. An empty range is no failure:
// it gives the headings and a summary with the count 0.
bool CAcquisitionsPrintout::Build(CVEYPrinter& printer, CSQLConnection* connection, const AcquisitionsParams& params,
                                  AcquisitionsTotals* totals)
{
    printer.Reset();
    printer.m_Title = QStringLiteral("Nabytki - VEY Lumetra");
    const QString courier = QStringLiteral("Courier New");
    const QString verdana = QStringLiteral("Verdana");
    // The order fixes the numbers used below: 0 to 5 are Courier New 10, 12 and 15, regular before
    // bold, and 6 to 9 are Verdana 10 and 12 in the same way. A font inserted here would shift all
    // the later ones.
    for (int points : {10, 12, 15}) {
        printer.AddFont(points, 400, false, false, false, courier);
        printer.AddFont(points, 700, false, false, false, courier);
    }
    for (int points : {10, 12}) {
        printer.AddFont(points, 400, false, false, false, verdana);
        printer.AddFont(points, 700, false, false, false, verdana);
    }
    for (int points : {8, 7, 6})
        printer.AddFont(points, 700, false, false, false, courier); // 10..12: long prices
    const int grey = printer.AddBrush(QBrush(QColor(0xEE, 0xEE, 0xEE)));

    const int printWidth = printer.GetPrintRect().Width();
    // Measures the wrapped height of a text at a given width, so that the opening and closing
    // texts get a block as tall as they need.
    auto textHeight = [&](const QString& text, int font, int width) {
        CVEYPrintRect r(0, 0, width, 0);
        return printer.CalcTextRect(r, text, font, kWrapped).Height();
    };

    if (!params.opening.isEmpty()) {
        printer.NewLine(30);
        printer.AddText(params.opening, -100, textHeight(params.opening, 8, printWidth - 200), CVEYPrintItem::Flow, 8, kWrapped);
        printer.NewLine();
        printer.NewLine(60);
    }

    CSQLQuery q;
    q.SetConnection(connection ? connection : &VeyApp().m_mainConnection);
    const QString sql = QStringLiteral("SELECT zas_nri, ksinw_wyr_lit, opis_autor, opis_tytul, zks_cena, zks_r_ceny "
                                       "FROM zasob_ksinw WHERE zas_nri >= %1 AND zas_nri <= %2 AND zas_ksinw_id = %3 "
                                       "ORDER BY zas_nri")
                            .arg(QString::number(params.fromNumber), QString::number(params.toNumber), QString::number(params.bookId));
    // The query runs before the column headings are added. The three values put into it are
    // integers, so they need no quoting.
    if (!q.Execute(sql, 1))
        return false;

    auto header = [&](const char* text, int width, int format) {
        printer.AddText(QString::fromUtf8(text), -width, 120, CVEYPrintItem::Flow, 7, format, grey);
    };
    header("Lp.", 8, kSingle | DT_CENTER);
    header("Nr inw.", 13, kSingle | DT_CENTER);
    header("Hasło / Autor", 28, kSingle | DT_CENTER);
    header("Tytuł", 37, kSingle | DT_CENTER);
    header("Cena / wartość", 10, kWrapped | DT_CENTER);
    header("Wal.", 5, kSingle | DT_CENTER);
    printer.NewLine();

    // The price cell is added below with width -10; this is the same tenth of the print width less
    // 10 units. A print width of 1850 gives 175 for the price text.
    const int priceWidth = printWidth * 10 / 100 - 10;
    AcquisitionsTotals t;
    Fetched step = q.ToFirst();
    for (; step == Fetched::Row; step = q.ToNext()) {
        const QString author = q.GetString(2);
        const QString title = q.GetString(3);
        const QString kind = q.IsNull(5) ? QString() : q.GetString(5);
        const bool newZloty = !Money::IsOldCurrency(kind);
        const int height = RowHeight(author, title);
        ++t.count;
        printer.AddText(QStringLiteral("%1.").arg(t.count), -8, height, CVEYPrintItem::Flow, 0, kSingle | DT_RIGHT);
        printer.AddText(q.GetString(0) + q.GetString(1), -13, height, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER);
        // The format follows the raw length, as AuthorCell and TitleCell do: a text that got a
        // line break must not be drawn with DT_SINGLELINE. An author of 24 characters stays on one
        // line, one of 25 is wrapped.
        printer.AddText(AuthorCell(author), -28, height, CVEYPrintItem::Flow, 0, author.size() > 24 ? kWrapped : kSingle);
        printer.AddText(TitleCell(title), -37, height, CVEYPrintItem::Flow, 0, title.size() > 32 ? kWrapped : kSingle);
        const QString price = Money::Shown(q.GetString(4));
        // The recorded amount goes to the sum of its own currency, while totalPln takes the value
        // from Money::PriceValue for old and new prices alike. The two sums therefore need not add
        // up to the total.
        const QString stored = q.IsNull(4) ? QString() : q.GetString(4);
        (newZloty ? t.sumPln : t.sumPlz) += Money::FromText(stored);
        t.totalPln += Money::PriceValue(stored, kind);
        int priceFont = kPriceFonts[0];
        // Tries the bold Courier sizes 10, 8, 7 and 6 in turn and stops at the first that fits. If
        // none does, priceFont is left at the last one tried, the smallest.
        for (int font : kPriceFonts) {
            priceFont = font;
            CVEYPrintRect r(0, 0, priceWidth, 0);
            if (printer.CalcTextRect(r, price, font, kSingle).Width() <= priceWidth)
                break;
        }
        printer.AddText(price, -10, height, CVEYPrintItem::Flow, priceFont, kSingle | DT_RIGHT);
        printer.AddText(newZloty ? QStringLiteral("PLN") : QStringLiteral("PLZ"), -5, height, CVEYPrintItem::Flow, 1,
                        kSingle | DT_RIGHT);
        printer.NewLine();
    }
    if (step == Fetched::Failed)
        return false; // a list that broke off is not printed as the whole list
    q.Close();

    printer.NewLine(50);
    // The five summary widths, 26, 9, 18, 20 and 28, add up to 101, the same as the six columns of
    // the list, so both tables end at the same edge.
    auto summary = [&](const QString& text, int width, int font, int format) {
        printer.AddText(text, -width, 60, CVEYPrintItem::Flow, font, format);
    };
    summary(QStringLiteral("Podsumowanie"), 26, 7, kSingle);
    summary(QStringLiteral("Liczba"), 9, 7, kSingle | DT_CENTER);
    summary(QStringLiteral("Wartość w PLN"), 18, 7, kSingle | DT_CENTER);
    summary(QStringLiteral("Wartość w PLZ"), 20, 7, kSingle | DT_CENTER);
    summary(QStringLiteral("Razem wartość w PLN"), 28, 7, kSingle | DT_CENTER);
    printer.NewLine();
    summary(QStringLiteral("Razem nabytków"), 26, 6, kSingle);
    summary(QString::number(t.count), 9, 6, kSingle | DT_CENTER);
    summary(Money::Text(t.sumPln), 18, 6, kSingle | DT_CENTER);
    summary(Money::Text(t.sumPlz), 20, 6, kSingle | DT_CENTER);
    summary(Money::Text(t.totalPln), 28, 6, kSingle | DT_CENTER);
    printer.NewLine();
    printer.NewLine();

    if (!params.closing.isEmpty()) {
        printer.NewLine(60);
        printer.AddText(params.closing, -101, textHeight(params.closing, 2, printWidth - 350) + 10, CVEYPrintItem::Flow, 2,
                        kWrapped);
        printer.NewLine();
    }

    printer.m_bHeader = true;
    printer.m_bHeaderFirstPage = true;
    printer.m_Header.m_Text = QStringLiteral("Lista nabytków");
    printer.m_Header.m_Height = 60;
    printer.m_Header.m_Font = 8;
    printer.m_Header.m_Format = kSingle | DT_CENTER;
    printer.m_Header.m_Borders = CVEYPrintItem::BorderBottom;
    printer.m_bFooter = true;
    printer.m_Footer.m_Text.clear();
    printer.m_Footer.m_Height = 60;
    printer.m_Footer.m_Font = 7;
    printer.m_Footer.m_Format = DT_SINGLELINE | DT_BOTTOM | DT_CENTER;
    printer.m_Footer.m_Borders = 0;
    printer.m_PageNumberMode = 7; // centred in the footer
    printer.m_bPageNumberFirstPage = true;
    printer.m_PageLabel = QStringLiteral("Strona");
    // Handed over only here, once the whole list has been read.
    if (totals)
        *totals = t;
    return true;
}

std::function<bool(AcquisitionsParams& params)>& AcquisitionsRangeDialog()
{
    // Created on the first call, so it can be filled from other code's start-up whatever the order
    // of initialisation. It stays empty until someone assigns it.
    static std::function<bool(AcquisitionsParams&)> dialog;
    return dialog;
}

void RunAcquisitionsPrintout(CVEYPrinter& printer, QWidget* owner, const AcquisitionsCommand& command)
{
    AcquisitionsParams params;
    if (!command.chooseRange || !command.chooseRange(params))
        return;
    // The margins come before the page set-up, which can then change them, and both come before
    // Build, which takes its widths from the resulting print rectangle.
    printer.m_Margins = CVEYPrintRect(150, 100, 100, 100);
    const bool confirmed = command.pageSetup ? command.pageSetup(printer) : printer.PageSetup(false, false, owner);
    if (!confirmed)
        return;
    // The null connection makes Build read from the application's main connection. The
    // own-printout mark is set only after a successful build.
    if (!CAcquisitionsPrintout::Build(printer, nullptr, params)) {
        Sql::TellReadFailure(QStringLiteral("listy nabytków"));
        return;
    }
    if (command.markOwnPrintout)
        command.markOwnPrintout();
    printer.PrintPreview(owner);
}
