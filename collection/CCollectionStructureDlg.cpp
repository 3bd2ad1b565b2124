/*
 * Shows how the collection divides into kinds, as a list and as a pie chart, and prints the list.
 * The first show does the work: it writes the texts of m_range into the parameter list and creates
 * the report from the same range, so m_range must be set before the dialog is shown. FillKinds and
 * then FillCounts fill the report's table, from which both the list and the chart are drawn.
 * Printing is enabled only if both succeed and a printer is selected.
 */
#include "CCollectionStructureDlg.h"

#include "CollectionReportDialogs.h"

#include "CPieChartWnd.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "ui/CVEYListCtrl.h"
#include "ui/CVEYPrinter.h"
#include "ui/CVEYTabCtrl.h"
#include "ui/PrintDrawText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VeyDT;

CCollectionStructureDlg::CCollectionStructureDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_printer(std::make_unique<CVEYPrinter>())
{
    setObjectName(QStringLiteral("229"));
    setWindowTitle(QStringLiteral("Struktura zbiorów"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Struktura wg. Parametrów"), this));
    m_params = new CVEYListCtrl(this);
    m_params->setObjectName(QStringLiteral("1303"));
    m_params->setEnabled(false);
    m_params->verticalHeader()->hide();
    m_params->setMinimumSize(600, 100);
    m_params->setMaximumHeight(110);
    layout->addWidget(m_params);
    m_tabs = new CVEYTabCtrl(this);
    m_tabs->setObjectName(QStringLiteral("1383"));
    m_tabs->setMinimumSize(600, 300);
    m_kinds = new CVEYListCtrl;
    m_kinds->setObjectName(QStringLiteral("1384"));
    m_kinds->verticalHeader()->hide();
    m_chart = new CPieChartWnd;
    m_tabs->AddPage(QStringLiteral("Lista"), 0, m_kinds);
    m_tabs->AddPage(QStringLiteral("Wykres"), 1, m_chart);
    layout->addWidget(m_tabs, 1);
    m_print = AddReportButtons(this, layout, QStringLiteral("1593"));
    connect(m_print, &QPushButton::clicked, this, &CCollectionStructureDlg::OnPrint);
}

// Defined in this file because unique_ptr needs the complete type of CVEYPrinter to delete it.
CCollectionStructureDlg::~CCollectionStructureDlg() = default;

void CCollectionStructureDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CCollectionStructureDlg::OnInitDialog()
{
    // Set before anything else, so that another show event arriving during the fill, for instance
    // around an error message, does not start it again.
    m_initialised = true;
    const QStringList titles{QStringLiteral("Parametr"), QStringLiteral("Wartość"), QStringLiteral("Parametr"),
                             QStringLiteral("Wartość")};
    const int widths[] = {80, 210, 80, 210};
    for (int c = 0; c < titles.size(); ++c)
        m_params->InsertColumn(c, titles[c], Qt::AlignLeft, widths[c]);
    // Each row holds two pairs of name and value side by side; the last row has only one pair and
    // leaves its other two cells blank.
    const QList<QStringList> params{
        {QStringLiteral("Zakres nr. inw"), QStringLiteral("- ") + m_range.numbersText, QStringLiteral("Sposoby nab"),
         QStringLiteral("- ") + m_range.waysText},
        {QStringLiteral("Księgi inw"), QStringLiteral("- ") + m_range.booksText, QStringLiteral("Ubytki"),
         QStringLiteral("- ") + m_range.includeWithdrawnText},
        {QStringLiteral("Zakres dat"), QStringLiteral("- ") + m_range.datesText, QString(), QString()}};
    for (const QStringList& p : params) {
        const int row = m_params->InsertItem(m_params->GetItemCount(), p[0]);
        for (int c = 1; c < p.size(); ++c)
            m_params->SetItemText(row, c, p[c]);
    }
    // The font must be set before the columns are measured, since their widths depend on it.
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // Each column at least as wide as its longest entry at the window's font; the values share what the
    // names leave of the list's width.
    for (int c = 0; c < titles.size(); ++c) {
        m_params->resizeColumnToContents(c);
        // The name columns (0 and 2) get at least 80; the value columns have no minimum here, only
        // the width of their contents, because their share is worked out next.
        m_params->setColumnWidth(c, qMax(c % 2 ? 0 : widths[c], m_params->columnWidth(c)));
    }
    // With 600 inside the list and names of 80 each, 440 is left and each value column gets 220,
    // or more if its longest text needs it.
    const int values = m_params->viewport()->width() - m_params->columnWidth(0) - m_params->columnWidth(2);
    for (int c : {1, 3})
        m_params->setColumnWidth(c, qMax(m_params->columnWidth(c), values / 2));
    m_registration.Register(m_printer.get());
    m_tabs->SelectPage(0);
    m_report = std::make_unique<CollectionStructureReport>(m_connection, m_range);
    // Counts that cannot be read are not shown as zeros: the list keeps no figures, nothing can be printed.
    const bool counted = FillKinds() && FillCounts();
    // A failed FillKinds stops the && before FillCounts runs, so the user gets one message and not
    // two.
    m_print->setEnabled(counted && m_printer->IsPrinterSelected());
}

bool CCollectionStructureDlg::FillKinds()
{
    QString error;
    if (m_report->FillKinds(&error))
        return true;
    Sql::TellReadFailure(QStringLiteral("rodzajów książek"), error);
    return false;
}

bool CCollectionStructureDlg::FillCounts()
{
    QString error;
    const bool counted = m_report->FillCounts(&error);
    // The list is filled before the result is checked, so it shows the report's rows even when the
    // count failed; the chart gets its data only after a successful count.
    m_report->m_kinds.FillList(m_kinds);
    if (!counted) {
        Sql::TellReadFailure(QStringLiteral("liczby egzemplarzy według rodzajów książek"), error);
        return false;
    }
    FillChart();
    return true;
}

void CCollectionStructureDlg::FillChart()
{
    QStringList labels;
    QList<int> values;
    const CollectionReportTable& t = m_report->m_kinds;
    // The last row of the table gets no slice: five rows give four slices, and a table of one row
    // or none gives an empty chart.
    for (int r = 0; r + 1 < t.rows.size(); ++r) {
        labels << t.Cell(r, 0);
        values << StrToInt(t.Cell(r, 1));
    }
    m_chart->SetData(QStringLiteral("Struktura zbiorów"), labels, values);
}

void CCollectionStructureDlg::OnPrint()
{
    // If the page setup returns false, nothing is laid out or shown.
    if (!m_printer->PageSetup(false, false, this))
        return;
    PreparePrintout();
    m_printer->PrintPreview(this);
}

void CCollectionStructureDlg::PreparePrintout()
{
    CVEYPrinter& p = *m_printer;
    BeginReportPrintout(p, QStringLiteral("Struktura zbiorów"));
    p.AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    // The texts come straight from m_range, not from the parameter list, where each value has a
    // dash in front.
    AddReportRangeBlock(p, {{QStringLiteral("Zakres nr. inw"), m_range.numbersText},
                            {QStringLiteral("Księgi inw"), m_range.booksText},
                            {QStringLiteral("Zakres dat"), m_range.datesText},
                            {QStringLiteral("Sposoby nab"), m_range.waysText},
                            {QStringLiteral("Uwzględniono ubytki"), m_range.includeWithdrawnText}});
    // AddBrush returns the number under which the printer knows the brush; AddListCtrl below takes
    // that number, so the brush has to be added first.
    const int grey = p.AddBrush(QBrush(QColor(192, 192, 192)));
    p.NewLine(280);
    // The list control itself is printed, so the printout holds the rows that FillCounts put
    // there.
    p.AddListCtrl(m_kinds, 80, 0, 1, grey);
    SetReportPageHeader(p, p.m_Title);
    p.m_bFooter = false;
}
