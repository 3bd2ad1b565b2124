/*
 * Counts descriptions and copies with a CopyCountReport and shows its table in one list, either
 * for the whole catalogue or for one heading. The setters only store values in the dialog;
 * SyncReport copies them into the report before each fill or query, so they have to be set before
 * the first showEvent, which runs the count. Both fills end in Show, which fills the list and
 * tells the user of a failed read.
 */
#include "CCopyCountDlg.h"

#include "CollectionReportDialogs.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "ui/CVEYListCtrl.h"
#include "ui/CVEYPrinter.h"
#include "ui/PrintDrawText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

using namespace VeyDT;

// m_report is built from m_connection, which works because the class declares m_connection first:
// members are initialised in declaration order, not in the order written here.
CCopyCountDlg::CCopyCountDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_report(m_connection)
    , m_printer(std::make_unique<CVEYPrinter>())
{
    setObjectName(QStringLiteral("228"));
    setWindowTitle(QStringLiteral("Liczba egzemplarzy"));
    auto* layout = new QVBoxLayout(this);
    m_list = new CVEYListCtrl(this);
    m_list->setObjectName(QStringLiteral("1381"));
    m_list->verticalHeader()->hide();
    m_list->setMinimumSize(480, 240);
    layout->addWidget(m_list);
    m_print = AddReportButtons(this, layout, QStringLiteral("1592"));
    connect(m_print, &QPushButton::clicked, this, &CCopyCountDlg::OnPrint);
}

CCopyCountDlg::~CCopyCountDlg() = default;

void CCopyCountDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

// Const because the query builders that call it are, which is why m_report is mutable. A new
// setting of the dialog has to be copied here too, or the report keeps its old value.
void CCopyCountDlg::SyncReport() const
{
    m_report.m_includeWithdrawn = m_nIncludeWithdrawn;
    m_report.m_scope = m_nScope;
    m_report.m_headingId = m_nHeadingId;
    m_report.m_occurrenceTable = m_strOccurrenceTable;
    m_report.m_occurrenceKey = m_strOccurrenceKey;
    m_report.m_headingKey = m_strHeadingKey;
    m_report.m_filter = m_strFilter;
}

void CCopyCountDlg::OnInitDialog()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_registration.Register(m_printer.get());
    if (m_nScope == 0) {
        m_print->setEnabled(false);
        m_print->hide();
        setWindowTitle(QStringLiteral("Liczba egzemplarzy : \"") + m_strHeadingText + QLatin1Char('"'));
        (void)FillForHeading(m_nHeadingId, m_strOccurrenceTable, m_strOccurrenceKey);   // told there
    } else {
        // Counts that could not be read are not printed.
        m_print->setEnabled(FillTotals() && m_printer->IsPrinterSelected());
    }
}

// Passes read through unchanged, so a fill can show its table and return its result in one
// expression.
bool CCopyCountDlg::Show(bool read)
{
    m_report.m_table.FillList(m_list, m_list->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    if (m_report.ReadFailed())
        Sql::TellReadFailure(QStringLiteral("liczby opisów i egzemplarzy"), m_report.ReadError());
    return read;
}

bool CCopyCountDlg::FillTotals()
{
    SyncReport();
    return Show(m_report.FillTotals());
}

bool CCopyCountDlg::FillForHeading(int headingId, const QString& occurrenceTable, const QString& occurrenceKey)
{
    // The arguments replace the stored heading, so later query builds use them too. OnInitDialog
    // passes the members themselves, and assigning a QString to itself leaves it unchanged.
    m_nHeadingId = headingId;
    m_strOccurrenceTable = occurrenceTable;
    m_strOccurrenceKey = occurrenceKey;
    SyncReport();
    return Show(m_report.FillForHeading());
}

QString CCopyCountDlg::BuildDescriptionsQuery(int majorType) const
{
    SyncReport();
    return m_report.BuildDescriptionsQuery(majorType);
}

QString CCopyCountDlg::BuildCopiesQuery(int majorType) const
{
    SyncReport();
    return m_report.BuildCopiesQuery(majorType);
}

void CCopyCountDlg::OnPrint()
{
    // The scope is tested here as well as in OnInitDialog, because OnPrint is public and can be
    // called without the hidden button.
    if (m_nScope == 0 || !m_printer->PageSetup(false, false, this))
        return;
    PreparePrintout();
    m_printer->PrintPreview(this);
}

void CCopyCountDlg::PreparePrintout()
{
    CVEYPrinter& p = *m_printer;
    BeginReportPrintout(p, QStringLiteral("Liczba egzemplarzy"));
    const int grey = p.AddBrush(QBrush(QColor(192, 192, 192)));
    p.NewLine(20);
    p.AddListCtrl(m_list, 80, 0, 1, grey);
    SetReportPageHeader(p, p.m_Title);
    p.m_bFooter = false;
}
