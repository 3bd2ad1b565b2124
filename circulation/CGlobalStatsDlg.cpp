/*
 * Shows a table of library statistics for the institutions in the repository, and prints it. OK
 * runs BuildSynthetic or BuildQuantities by the chosen kind; both count the institutions, size the
 * shared grid from that count, run one query and fill the rows above a closing total. A failed
 * read goes through Unread, which keeps the error and empties the grid, and OnOK then reports it.
 * Printing takes its texts from the grid, not from the database, so a table has to be built first.
 */
#include "CGlobalStatsDlg.h"

#include "CStatsData.h"
#include "CStatsDlg.h"
#include "CStatsTables.h"
#include "db/AppContext.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYPrinter.h"
#include "ui/CVEYStatGrid.h"
#include "ui/PrintDrawText.h"

using namespace VeyDT;

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Month numbers by position in the range list, which follows the school year: position 0 gives
// month 9, position 4 gives month 1. The order must match the entries added to m_rangeList; its
// last entry, the whole year, has no month here.
const int kMonths[] = {9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8};

// A stored average as every statistics table shows one: two decimals after a decimal comma.
QString Fixed2(const QString& number)
{
    return FormatFloat(StrToFloat(number), 2);
}
} // namespace

// The printer may be null: Print then stays disabled and OnPrint returns at once. Printer and
// connection are held as plain pointers, so both must outlive the dialog.
CGlobalStatsDlg::CGlobalStatsDlg(CVEYPrinter* printer, CSQLConnection* connection, QWidget* parent)
    : QDialog(parent), m_connection(connection ? connection : &VeyApp().m_repositoryConnection), m_printer(printer)
{
    setWindowTitle(QStringLiteral("Statystyka globalna"));
    m_grid = new CVEYStatGrid(this, QRect(10, 10, 400, 250));
    m_rangeLabel = new QLabel(QStringLiteral("Zakres "), this);
    m_rangeList = new CVEYComboBox(this);
    m_kindList = new CVEYComboBox(this);
    m_kindLabel = new QLabel(QStringLiteral("Rodzaj statystyki"), this);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(false);
    m_print = new QPushButton(QStringLiteral("Drukuj"), this);
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setAutoDefault(false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 12);
    root->addWidget(m_grid, 1);
    auto* line = new QHBoxLayout;
    line->addWidget(m_kindLabel);
    line->addWidget(m_kindList);
    line->addWidget(m_rangeLabel);
    line->addWidget(m_rangeList);
    line->addStretch(1);
    root->addLayout(line);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_progress, 1);
    bottom->addWidget(m_print);
    bottom->addWidget(m_ok);
    bottom->addWidget(m_close);
    root->addLayout(bottom);

    m_kindList->addItems({QStringLiteral("Syntetyczna"), QStringLiteral("Ilościowa")});
    m_rangeList->addItems({QStringLiteral("Wrzesień"), QStringLiteral("Październik"), QStringLiteral("Listopad"),
                           QStringLiteral("Grudzień"), QStringLiteral("Styczeń"), QStringLiteral("Luty"),
                           QStringLiteral("Marzec"), QStringLiteral("Kwiecień"), QStringLiteral("Maj"),
                           QStringLiteral("Czerwiec"), QStringLiteral("Lipiec"), QStringLiteral("Sierpień"),
                           QStringLiteral("Roczna")});
    m_kindList->setCurrentIndex(0);
    m_rangeList->setCurrentIndex(0);
    m_print->setEnabled(false);

    // Connected after the lists are filled and set, so that OnKindChange does not run while the
    // window is still being built.
    connect(m_kindList, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this] { OnKindChange(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_print, &QPushButton::clicked, this, [this] { OnPrint(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    setWindowState(windowState() | Qt::WindowMaximized);
}

void CGlobalStatsDlg::OnKindChange()
{
    const bool synthetic = m_kindList->currentIndex() == 0;
    if (synthetic)
        m_rangeList->setCurrentIndex(0);
    // The quantities have no month to choose, so the range fields show only for the synthetic
    // kind.
    m_rangeList->setVisible(synthetic);
    m_rangeLabel->setVisible(synthetic);
    // The grid still holds the table of the previous kind, while PreparePrintout picks its layout
    // from the kind list. Print stays off until OK has rebuilt the grid, so the two agree.
    m_print->setEnabled(false);
}

void CGlobalStatsDlg::OnOK()
{
    const bool read = m_kindList->currentIndex() == 0 ? BuildSynthetic() : BuildQuantities();
    // A table that could not be read is not shown, so there is nothing to print.
    m_print->setEnabled(read && m_printer && m_printer->IsPrinterSelected());
    if (!read)
        Sql::TellReadFailure(QStringLiteral("danych statystyki globalnej"), m_readError);
}

bool CGlobalStatsDlg::CountSchools(int& n)
{
    n = 0;
    return Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM uSzkola"), n, nullptr, &m_readError);
}

// The common way out of a failed build: it keeps the error for ReadError, empties the grid so that
// no old or half-filled table stays on view, and returns false for the caller to pass on.
bool CGlobalStatsDlg::Unread(const QString& error)
{
    m_readError = error;
    ClearStatTable(*m_grid);
    return false;
}

bool CGlobalStatsDlg::BuildSynthetic()
{
    m_readError.clear();
    int n = 0;
    if (!CountSchools(n))
        return Unread(m_readError);
    const int range = m_rangeList->currentIndex();
    // Position 12 is the whole year. No selection, which Qt reports as -1, is treated the same
    // way, so kMonths is indexed only with 0 to 11.
    const bool year = range < 0 || range >= 12;
    m_grid->BeginUpdate();
    m_grid->SetRowSelectMode(false);
    m_grid->SetColCount(0);
    m_grid->SetColCount(1);
    // Row 0 holds the headings, rows 1 to n the institutions and row n + 1 the total: 3
    // institutions make 5 rows, with the total in row 4.
    m_grid->SetRowCount(n + 2);
    m_grid->SetColCount(6);
    m_grid->SetColumn(0, QStringLiteral("Placówka"), 250, 0, 1);
    m_grid->SetColumn(1, QStringLiteral("Odwiedziny"), 140, 0, 1);
    m_grid->SetColumn(2, QStringLiteral("Wypożyczenia"), 140, 0, 1);
    m_grid->SetColumn(3, year ? QStringLiteral("Średnia roczna") : QStringLiteral("Średnia dzienna"), 140, 0, 1);
    m_grid->SetColumn(4, QStringLiteral("Odwiedziny czytelnia"), 140, 0, 1);
    m_grid->SetColumn(5, QStringLiteral("Wypożyczenia czas."), 140, 0, 1);
    m_progress->setRange(0, std::max(0, n));
    m_progress->setValue(0);
    // One row per institution, in the order of its id.
    const QString sql =
        year ? QStringLiteral("SELECT s.nazwa, SUM(u.wypoz), SUM(u.odwiedziny), CAST(AVG(u.srdzienna) AS DECIMAL(10,2)), "
                              "SUM(u.odwczytelnia), SUM(u.wypczas) FROM uStatSyntetyk u INNER JOIN uSzkola s ON "
                              "u.idSzkola=s.id GROUP BY s.id, s.nazwa ORDER BY s.id")
             : QStringLiteral("SELECT s.nazwa, u.wypoz, u.odwiedziny, u.srdzienna, u.odwczytelnia, u.wypczas "
                              "FROM uStatSyntetyk u INNER JOIN uSzkola s ON u.idSzkola=s.id WHERE u.miesiac=%1 "
                              "ORDER BY s.id").arg(kMonths[range]);
    QList<QStringList> rows;
    QString error;
    if (!Sql::Rows(m_connection, sql, rows, &error)) {
        // BeginUpdate has to be matched on the failing path too, before Unread clears the grid.
        // The earlier return after CountSchools needs no such call, as the update had not begun.
        m_grid->EndUpdate();
        return Unread(error);
    }
    int r = 1;
    for (const QStringList& row : rows) {
        // The count and the rows come from separate statements, so more rows than counted may
        // arrive. Stopping at n keeps them out of the total row.
        if (r > n)
            break;
        m_grid->Set(0, r, row.value(0));
        m_grid->SetInt(1, r, row.value(1).toInt());
        m_grid->SetInt(2, r, row.value(2).toInt());
        m_grid->Set(3, r, Fixed2(row.value(3)));
        m_grid->SetInt(4, r, row.value(4).toInt());
        m_grid->SetInt(5, r, row.value(5).toInt());
        m_progress->setValue(r);
        ++r;
    }
    m_grid->Set(0, n + 1, QStringLiteral("Razem"));
    // Columns 1, 2, 4 and 5 are added up over rows 1 to n. Column 3 is left out, because a sum of
    // averages would mean nothing; it gets the no-figure mark instead.
    m_grid->SumColumns(1, 2, 1, n, n + 1);
    m_grid->SumColumns(4, 5, 1, n, n + 1);
    m_grid->Set(3, n + 1, kNoFigure);
    m_grid->m_Title = year ? QStringLiteral("Statystyka syntetyczna roczna") : QStringLiteral("Statystyka syntetyczna");
    m_grid->EndUpdate();
    return true;
}

bool CGlobalStatsDlg::BuildQuantities()
{
    m_readError.clear();
    int n = 0;
    if (!CountSchools(n))
        return Unread(m_readError);
    m_grid->BeginUpdate();
    m_grid->SetRowSelectMode(false);
    m_grid->SetColCount(0);
    m_grid->SetColCount(1);
    m_grid->SetRowCount(3 * n + 2);
    m_grid->SetColCount(8);
    static const char* const titles[] = {"Placówka",           "Grupa",             "Ilość Obecnie",
                                         "Wypożyczeń Obecnie", "Czytelników w roku", "Wypożyczeń w roku",
                                         "Średnia wypożyczeń", "Średnia wypożyczeń w Roku"};
    for (int c = 0; c < 8; ++c)
        m_grid->SetColumn(c, QString::fromUtf8(titles[c]), c == 0 ? 250 : (c == 7 ? 200 : 140), 0, 1);
    m_progress->setRange(0, std::max(0, 3 * n));
    m_progress->setValue(0);
    // Every institution takes three lines (pupils, teachers, all), placed by its id and the row's type,
    // so a missing row leaves its own line empty instead of shifting the institutions after it.
    QList<QStringList> rows;
    QString error;
    // The type is tested in the join condition, not in a WHERE clause, which would drop the
    // institutions without figures. Those come back as one row with an empty type.
    if (!Sql::Rows(m_connection, QStringLiteral("SELECT u.id, u.nazwa, s.typ, s.iloscObecnie, s.wypozObecnie, "
                                                "s.czytelWRoku, s.wypoWRoku, s.sredniaWypoz, s.sredniaWypozWRoku "
                                                "FROM uSzkola u LEFT JOIN uStatIlosc s ON s.idSzkola=u.id "
                                                "AND s.typ IN (1,2,3) ORDER BY u.id, s.typ"),
                   rows, &error)) {
        m_grid->EndUpdate();
        return Unread(error);
    }
    static const char* const groups[] = {"Uczniowie", "Nauczyciele", "Razem"};
    int totals[4] = {0, 0, 0, 0};
    int index = -1;
    QString lastId;
    int step = 0;
    for (const QStringList& row : rows) {
        // A change of id starts the next institution's block. This relies on the statement
        // ordering by id: rows of one institution that were not adjacent would open a second block
        // for it.
        if (row.value(0) != lastId) {
            lastId = row.value(0);
            // An institution added between the count and this query has no lines in the grid, and
            // its block would run into the total row.
            if (++index >= n)
                break;
            const int first = 1 + 3 * index;
            m_grid->Set(0, first, row.value(1));
            for (int t = 0; t < 3; ++t)
                m_grid->Set(1, first + t, QString::fromUtf8(groups[t]));
        }
        const int type = row.value(2).toInt();
        // An institution without figures has an empty type, which toInt turns into 0. Its name and
        // group labels are already written, and its figures stay blank.
        if (type < 1 || type > 3)
            continue;
        const int line = 1 + 3 * index + type - 1;
        for (int c = 0; c < 4; ++c)
            m_grid->SetInt(2 + c, line, row.value(3 + c).toInt());
        m_grid->Set(6, line, Fixed2(row.value(7)));
        m_grid->Set(7, line, Fixed2(row.value(8)));
        // Type 3 already covers the whole institution, so only it goes into the totals; adding
        // types 1 and 2 as well would count the same readers and loans twice.
        if (type == 3)
            for (int c = 0; c < 4; ++c)
                totals[c] += row.value(3 + c).toInt();
        m_progress->setValue(++step);
    }
    const int last = 3 * n + 1;
    m_grid->Set(0, last, QStringLiteral("Razem w placówkach"));
    m_grid->Set(1, last, kNoFigure);
    for (int c = 0; c < 4; ++c)
        m_grid->SetInt(2 + c, last, totals[c]);
    // The overall averages are worked out from the totals, not averaged over the institutions.
    // With 150 loans for 100 readers in one and 250 for 300 in another, the ratio is 400 to 400,
    // so the larger institution weighs more.
    m_grid->Set(6, last, RatioText(totals[1], totals[0]));
    m_grid->Set(7, last, RatioText(totals[3], totals[2]));
    m_grid->m_Title = QStringLiteral("Ilościowa roczna");
    m_grid->EndUpdate();
    return true;
}

// Needs a printer, which it uses without a check, and a filled grid. Reset comes before the fonts,
// brush and cells are added, so each call lays the printout out anew.
void CGlobalStatsDlg::PreparePrintout()
{
    CVEYPrinter& p = *m_printer;
    p.SetDefaultBorders(0);
    p.Reset();
    p.m_Title = m_grid->m_Title;
    // The fonts are referred to below by the order in which they are added: 0 for the page header,
    // 1 for the headings and the total row, 2 for the ordinary rows. Adding one in between would
    // shift these numbers.
    p.AddFont(10, 700, false, false, false, QStringLiteral("Arial"));
    p.AddFont(8, 700, false, false, false, QStringLiteral("Arial"));
    p.AddFont(8, 400, false, false, false, QStringLiteral("Arial"));
    const int grey = p.AddBrush(QBrush(QColor(224, 224, 224)));
    const int rows = m_grid->GetRowCount();
    const int single = DT_SINGLELINE | DT_VCENTER;
    const int wrapped = DT_WORDBREAK | DT_VCENTER;
    const auto cell = [&](const QString& text, int width, int height, int font, int format, int brush, int borders) {
        CVEYPrintItem* item = p.AddText(text, width, height, CVEYPrintItem::Flow, font, format, brush);
        if (item)
            item->SetBorders(borders);
    };
    const int kind = m_kindList->currentIndex();
    if (kind == 0) {
        const bool year = m_rangeList->currentIndex() == 12;
        const QStringList head = {QStringLiteral("Placówka"), QStringLiteral("Odwiedziny"), QStringLiteral("Wypożyczenia"),
                                  year ? QStringLiteral("Śred.roczna") : QStringLiteral("Śred.dzienna"),
                                  QStringLiteral("Odwiedziny czyt."), QStringLiteral("Wypożycz. czas.")};
        // The column widths add up to -100 in both tables: -35 and five times -13 here, -30 and
        // seven times -10 for the quantities. A change to one column has to be balanced in the
        // others, and made alike in the heading and the rows.
        for (int c = 0; c < 6; ++c)
            cell(head.at(c), c == 0 ? -35 : -13, 60, 1, single | (c == 0 ? DT_LEFT : DT_CENTER), grey, 15);
        p.NewLine();
        for (int r = 1; r < rows; ++r) {
            for (int c = 0; c < 6; ++c)
                cell(m_grid->GetText(c, r), c == 0 ? -35 : -13, 60, r == rows - 1 ? 1 : 2,
                     single | (c == 0 ? DT_LEFT : DT_CENTER), 0, 15);
            p.NewLine();
        }
    } else if (kind == 1) {
        const QStringList head = {QStringLiteral("Placówka"), QStringLiteral("Grupa"), QStringLiteral("Ilość obecnie"),
                                  QStringLiteral("Wypożyczeń obecnie"), QStringLiteral("Czytelników w roku"),
                                  QStringLiteral("Wypożyczeń w roku"), QStringLiteral("Średnia wypożyczeń"),
                                  QStringLiteral("Śred.wypoż. w roku")};
        for (int c = 0; c < 8; ++c)
            cell(head.at(c), c == 0 ? -30 : -10, 85, 1, wrapped | (c < 2 ? DT_LEFT : DT_CENTER), grey, 15);
        p.NewLine();
        for (int r = 1; r < rows; ++r) {
            const bool total = r == rows - 1;
            const QString name = m_grid->GetText(0, r);
            // Only the first of an institution's three lines carries its name. The empty name
            // cells below it are drawn without borders, so they do not look like entries of their
            // own.
            cell(name, -30, 60, total ? 1 : 2, single | DT_LEFT, 0, name.isEmpty() ? 0 : 15);
            for (int c = 1; c < 8; ++c)
                cell(m_grid->GetText(c, r), -10, 60, total ? 1 : 2, single | DT_CENTER, 0, 15);
            p.NewLine();
        }
    } else {
        // Reached only when the kind list stands on neither of its two entries, for instance with
        // no selection; the grid is then handed to the printer as it is.
        p.SetStatGrid(m_grid);
    }
    p.m_bHeader = true;
    p.m_bHeaderFirstPage = true;
    p.m_Header.m_Text = m_grid->m_Title;
    p.m_Header.m_Font = 0;
    p.m_Header.m_Format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    p.m_PageNumberMode = 4;
    p.m_PageLabel = QStringLiteral("Strona");
}

void CGlobalStatsDlg::OnPrint()
{
    if (!m_printer)
        return;
    m_printer->m_Margins = CVEYPrintRect(150, 100, 100, 100);
    // The margins are set first, so the page setup starts from them. Cancelling it returns before
    // PreparePrintout, so nothing is laid out or previewed.
    if (!m_printer->PageSetup(true, false, this))
        return;
    PreparePrintout();
    m_printer->PrintPreview(this);
}

void RunGlobalStatisticsDialog(QWidget* parent)
{
    // With no connection given, the constructor takes the application's repository connection.
    CGlobalStatsDlg dlg(&StatisticsPrinter(), nullptr, parent);
    dlg.exec();
}
