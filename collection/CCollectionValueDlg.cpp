#include "CCollectionValueDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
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
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_print = new QPushButton(QStringLiteral("&Drukuj"), this);
    m_print->setObjectName(QStringLiteral("1591"));
    auto* close = new QPushButton(QStringLiteral("&Zamknij"), this);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    buttons->addWidget(m_print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(m_print, &QPushButton::clicked, this, &CCollectionValueDlg::OnPrint);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

CCollectionValueDlg::~CCollectionValueDlg() = default;

void CCollectionValueDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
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
    if (m_range.withdrawalsMode) {
        FillWithdrawnCounts();
        FillWithdrawnValues();
        FillByWithdrawalKind();
    } else {
        FillCounts();
        FillValues();
        FillByWayOfAcquisition();
    }
    m_print->setEnabled(m_printer->IsPrinterSelected());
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
    if (!m_printer->PageSetup(false, false, this))
        return;
    PreparePrintout();
    m_printer->PrintPreview(this);
}

void CCollectionValueDlg::PreparePrintout()
{
    CVEYPrinter& p = *m_printer;
    p.Reset();
    p.m_Title = QStringLiteral("Wartość księgozbioru");
    p.AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    p.AddFont(10, 700, false, false, false, QStringLiteral("Arial"));
    p.AddFont(12, 700, false, false, false, QStringLiteral("Arial"));
    p.AddFont(12, 700, false, true, false, QStringLiteral("Arial"));
    p.AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    p.AddFont(6, 400, false, false, false, QStringLiteral("Courier New"));

    const int line = DT_VCENTER | DT_SINGLELINE;
    const QList<QPair<QString, QString>> block{{QStringLiteral("Zakres nr. inw"), m_range.numbersText},
                                               {QStringLiteral("Księgi inw"), m_range.booksText},
                                               {QStringLiteral("Zakres dat"), m_range.datesText},
                                               {QStringLiteral("Sposoby nab."), m_range.waysText}};
    const int ys[] = {100, 145, 195, 240};
    for (int i = 0; i < block.size(); ++i) {
        p.AddTextAt(10, ys[i], 1000, 40, block[i].first, 4, line)->SetBorders(0);
        p.AddTextAt(350, ys[i], 1000, 40, QStringLiteral("- ") + block[i].second, 4, line)->SetBorders(0);
    }
    const int grey = p.AddBrush(QBrush(QColor(192, 192, 192)));
    p.NewLine(200);

    const QList<QPair<QString, CVEYListCtrl*>> lists{
        {QStringLiteral("Ilość"), m_copies},
        {QStringLiteral("Wartość"), m_values},
        {m_range.withdrawalsMode ? QStringLiteral("Rodzaje") : QStringLiteral("Wpływy"), m_ways}};
    for (const auto& [title, list] : lists) {
        if (CVEYPrintItem* item = p.AddText(title, -100, 140, CVEYPrintItem::Flow, 2, DT_CENTER | line))
            item->SetBorders(0);
        p.NewLine(-1);
        p.AddListCtrl(list, 80, 0, 1, grey);
        p.NewLine(-1);
    }

    p.m_bHeader = true;
    p.m_bHeaderFirstPage = true;
    p.m_Header.m_Text = m_range.withdrawalsMode ? p.m_Title + QStringLiteral(" - ubytki") : p.m_Title;
    p.m_Header.m_Font = 2;
    p.m_Header.m_Format = DT_CENTER | line;
    p.m_Header.m_Height = 80;
    p.m_bFooter = true;
    p.m_Footer.m_Text = QStringLiteral("Wydruk wykonano programem VeyLumetra w dniu ") + DateFromToday(0);
    p.m_Footer.m_Font = 5;
    p.m_Footer.m_Format = DT_BOTTOM | DT_WORDBREAK;
    p.m_Footer.m_Height = 60;
    p.m_Footer.m_Borders = 0;
    p.m_PageNumberMode = 0;
}
