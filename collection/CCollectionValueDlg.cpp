/*
 * Shows the figures of a CollectionValueReport in three lists and prints them. The constructor
 * only builds the widgets; the first showEvent creates the report from m_range, so the range has
 * to be set before the dialog is shown. The Fill methods each recompute one part of that report
 * and copy one table into its list, which needs the report to exist already. Printing works from
 * the lists rather than from the report, so the printout carries what they hold at that moment.
 */
#include "CCollectionValueDlg.h"

#include "CollectionReportDialogs.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "ui/CVEYListCtrl.h"
#include "ui/CVEYPrinter.h"
#include "ui/PrintDrawText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace VeyDT;

CCollectionValueDlg::CCollectionValueDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_printer(std::make_unique<CVEYPrinter>())
{
    setObjectName(QStringLiteral("194"));
    setWindowTitle(QStringLiteral("Wartość księgozbioru"));
    auto* layout = new QVBoxLayout(this);
    // The lists stack in the order of these calls, because each is appended to the vertical
    // layout. The dialog is their parent and deletes them.
    const auto makeList = [this, layout](const char* id, int height) {
        auto* list = new CVEYListCtrl(this);
        list->setObjectName(QLatin1String(id));
        list->setMinimumSize(560, height);
        list->verticalHeader()->hide();
        layout->addWidget(list);
        return list;
    };
    m_copies = makeList("1368", 130);
    m_values = makeList("1366", 130);
    m_ways = makeList("1266", 170);
    m_print = AddReportButtons(this, layout, QStringLiteral("1591"));
    connect(m_print, &QPushButton::clicked, this, &CCollectionValueDlg::OnPrint);
}

CCollectionValueDlg::~CCollectionValueDlg() = default;

void CCollectionValueDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the dialog appears again; the flag keeps the report from
    // being computed a second time.
    if (!m_initialised)
        OnInitDialog();
}

void CCollectionValueDlg::OnInitDialog()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_registration.Register(m_printer.get());
    m_report = std::make_unique<CollectionValueReport>(m_connection, m_range);
    m_report->Compute();
    ShowTables();
    // A report with figures that could not be read is not printed as the collection's value.
    if (m_report->ReadFailed())
        Sql::TellReadFailure(QStringLiteral("liczby i wartości egzemplarzy"));
    // The button needs both a complete report and a selected printer, and stays disabled if either
    // is missing.
    m_print->setEnabled(!m_report->ReadFailed() && m_printer->IsPrinterSelected());
}

void CCollectionValueDlg::ShowTables()
{
    m_report->m_copies.FillList(m_copies);
    m_report->m_values.FillList(m_values);
    m_report->m_byWay.FillList(m_ways);
}

void CCollectionValueDlg::FillCounts()
{
    m_report->FillCounts();
    m_report->m_copies.FillList(m_copies);
}

void CCollectionValueDlg::FillValues()
{
    m_report->FillValues();
    m_report->m_values.FillList(m_values);
}

void CCollectionValueDlg::FillByWayOfAcquisition()
{
    m_report->FillByWayOfAcquisition();
    m_report->m_byWay.FillList(m_ways);
}

// Ends in the same list as FillCounts, from the same m_copies table. The two value methods share
// m_values in the same way, and the two breakdowns share m_byWay.
void CCollectionValueDlg::FillWithdrawnCounts()
{
    m_report->FillWithdrawnCounts();
    m_report->m_copies.FillList(m_copies);
}

void CCollectionValueDlg::FillWithdrawnValues()
{
    m_report->FillWithdrawnValues();
    m_report->m_values.FillList(m_values);
}

void CCollectionValueDlg::FillByWithdrawalKind()
{
    m_report->FillByWithdrawalKind();
    m_report->m_byWay.FillList(m_ways);
}

void CCollectionValueDlg::OnPrint()
{
    // When PageSetup returns false, nothing is laid out and no preview opens.
    if (!m_printer->PageSetup(false, false, this))
        return;
    PreparePrintout();
    m_printer->PrintPreview(this);
}

void CCollectionValueDlg::PreparePrintout()
{
    CVEYPrinter& p = *m_printer;
    BeginReportPrintout(p, QStringLiteral("Wartość księgozbioru"));
    p.AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    p.AddFont(6, 400, false, false, false, QStringLiteral("Courier New"));

    AddReportRangeBlock(p, {{QStringLiteral("Zakres nr. inw"), m_range.numbersText},
                            {QStringLiteral("Księgi inw"), m_range.booksText},
                            {QStringLiteral("Zakres dat"), m_range.datesText},
                            {QStringLiteral("Sposoby nab."), m_range.waysText}});
    // AddListCtrl takes this result in the loop below, so the brush has to be added first.
    const int grey = p.AddBrush(QBrush(QColor(192, 192, 192)));
    p.NewLine(200);

    // The third title depends on the mode, and the page header below makes the same distinction
    // with its suffix; a change to one condition concerns the other too.
    const QList<QPair<QString, CVEYListCtrl*>> lists{
        {QStringLiteral("Ilość"), m_copies},
        {QStringLiteral("Wartość"), m_values},
        {m_range.withdrawalsMode ? QStringLiteral("Rodzaje") : QStringLiteral("Wpływy"), m_ways}};
    for (const auto& [title, list] : lists) {
        if (CVEYPrintItem* item = p.AddText(title, -100, 140, CVEYPrintItem::Flow, 2, DT_CENTER | DT_VCENTER | DT_SINGLELINE))
            item->SetBorders(0);
        p.NewLine(-1);
        p.AddListCtrl(list, 80, 0, 1, grey);
        p.NewLine(-1);
    }

    SetReportPageHeader(p, m_range.withdrawalsMode ? p.m_Title + QStringLiteral(" - ubytki") : p.m_Title);
    p.m_bFooter = true;
    p.m_Footer.m_Text = QStringLiteral("Wydruk wykonano programem VeyLumetra w dniu ") + DateFromToday(0);
    p.m_Footer.m_Font = 5;
    p.m_Footer.m_Format = DT_BOTTOM | DT_WORDBREAK;
    p.m_Footer.m_Height = 60;
    p.m_Footer.m_Borders = 0;
}
