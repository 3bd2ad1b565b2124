/*
 * Lists stocktakings from one of two tables in a grid, returns the id of the picked one and can
 * delete the latest of the new storage. The first show reads the highest number and fills the
 * grid; the check box, and each deletion tried, fill it again. m_bLegacy says which table the grid
 * holds, and so which column numbers are valid, so it must change only together with a refill.
 * Fill ends in UpdateButtons, which compares the current row with m_nMaxNumber, so that number has
 * to be read first.
 */
#include "CStocktakingReportListDlg.h"
#include "ui/CommandButton.h"

#include "StocktakingStore.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

namespace {

// Result columns of the two storages.
enum NewColumn { NewNumber = 0, NewId = 5, NewStatus = 6 };
// These positions follow the order of the select lists in Fill: HOLDINGCHECK gives number at 0, id
// at 5 and status at 6, SKONTRUM_INFO gives SKI_ID at 4. A column added or moved there must be
// changed here too.
enum OldColumn { OldId = 4 };

} // namespace

CStocktakingReportListDlg::CStocktakingReportListDlg(QWidget* parent, CSQLConnection* connection, bool legacy)
    : QDialog(parent), m_bLegacy(legacy), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setObjectName(QStringLiteral("306"));
    setWindowTitle(QStringLiteral("Lista raportów skontrum"));
    resize(740, 345);
    auto* group = new QGroupBox(QStringLiteral("Raporty"), this);
    group->setGeometry(10, 8, 720, 300);
    m_legacy = new QCheckBox(QStringLiteral("raporty z wersji wcześniejszej niż 14.11"), this);
    m_legacy->setObjectName(QStringLiteral("1965"));
    m_legacy->setGeometry(20, 26, 400, 20);
    m_grid = new CVEYGrid(this, QRect(20, 50, 700, 250), true);
    m_grid->SetConnection(m_connection);
    m_delete = new QPushButton(QStringLiteral("&Usuń skontrum"), this);
    m_delete->setObjectName(QStringLiteral("1968"));
    m_choose = new QPushButton(QStringLiteral("&Wybierz"), this);
    m_choose->setDefault(true);
    m_close = new QPushButton(QStringLiteral("&Zamknij"), this);
    m_delete->setGeometry(10, 314, 110, 23);
    m_choose->setGeometry(570, 314, 75, 23);
    m_close->setGeometry(655, 314, 75, 23);
    // clicked, unlike toggled, is not emitted by setChecked, so setting the box in OnInitDialog
    // does not fill the grid a second time.
    connect(m_legacy, &QCheckBox::clicked, this, [this] { OnLegacyClicked(); });
    connect(m_choose, &QPushButton::clicked, this, [this] { OnChoose(); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnChoose(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { UpdateButtons(); });

}

void CStocktakingReportListDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_initialised)
        OnInitDialog();
}

void CStocktakingReportListDlg::OnInitDialog()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // The button on the left as wide as its text needs in the window's font.
    FitCommandButton(m_delete);
    m_legacy->setChecked(m_bLegacy);
    m_delete->setEnabled(false);
    m_choose->setEnabled(false);
    ReadMaxNumber();
    Fill();
}

CStocktakingReportListDlg::~CStocktakingReportListDlg()
{
    // The grid is a child widget, deleted only after this body by the base destructor, so the
    // pointer is still valid here.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

CStocktakingReportListDlg::ChooseHook& CStocktakingReportListDlg::TestHook()
{
    static ChooseHook hook;
    return hook;
}

bool CStocktakingReportListDlg::Choose(QWidget* parent, int& id, bool& legacy)
{
    // A set hook replaces the whole dialog and writes id and legacy itself. Otherwise both stay
    // untouched unless the dialog is accepted.
    if (TestHook())
        return TestHook()(id, legacy);
    CStocktakingReportListDlg dlg(parent ? parent : QApplication::activeWindow());
    if (dlg.exec() != QDialog::Accepted)
        return false;
    id = dlg.m_nId;
    legacy = dlg.m_bLegacy;
    return true;
}

void CStocktakingReportListDlg::ReadMaxNumber()
{
    m_nMaxNumber = 0;
    // An empty table gives 0 through COALESCE, and a failed read is set to 0 as well. No row
    // numbered 1 or more then matches, so the delete button stays off.
    if (!Sql::ScalarInt(m_connection, QStringLiteral("SELECT COALESCE(max(number), 0) FROM HOLDINGCHECK"), m_nMaxNumber))
        m_nMaxNumber = 0;
}

void CStocktakingReportListDlg::Fill()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->m_filter.clear();
    // Sorted as numbers and descending, 10 stands above 9; as text it would fall below. The old
    // storage has no number column, so there SKI_ID gives the order.
    m_grid->m_numericSort = true;
    m_grid->m_ascending = false;
    if (!m_bLegacy) {
        m_grid->m_table = QStringLiteral("HOLDINGCHECK");
        m_grid->m_selectList = QStringLiteral("number, startdate, startnote, enddate, endnote, id, status");
        m_grid->SetColumnCount(7, 5);
        m_grid->SetColumn(0, QStringLiteral("Numer"), 12, 1, 2);
        m_grid->SetColumn(1, QStringLiteral("Data rozp."), 16, 1);
        m_grid->SetColumn(2, QStringLiteral("Uwagi"), 28, 1);
        m_grid->SetColumn(3, QStringLiteral("Data zak."), 16, 1);
        m_grid->SetColumn(4, QStringLiteral("Uwagi"), 28, 1);
        m_grid->m_sortColumn = NewNumber;
    } else {
        m_grid->m_table = QStringLiteral("SKONTRUM_INFO");
        m_grid->m_selectList = QStringLiteral("SKI_DATA_START, SKI_UWAGI_START, SKI_DATA_STOP, SKI_UWAGI_STOP, SKI_ID");
        m_grid->SetColumnCount(5, 4);
        m_grid->SetColumn(0, QStringLiteral("Data rozp."), 17, 1);
        m_grid->SetColumn(1, QStringLiteral("Uwagi"), 33, 1);
        m_grid->SetColumn(2, QStringLiteral("Data zak."), 17, 1);
        m_grid->SetColumn(3, QStringLiteral("Uwagi"), 33, 1);
        m_grid->m_sortColumn = OldId;
    }
    m_grid->ShowHorzScrollBar(true);
    m_grid->Open();
    m_delete->setVisible(!m_bLegacy);
    UpdateButtons();
}

void CStocktakingReportListDlg::UpdateButtons()
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    m_choose->setEnabled(rows);
    bool deletable = false;
    if (rows && !m_bLegacy) {
        const int row = m_grid->GetCurRow();
        // Both conditions must hold. With a highest number of 12, row 12 with status 1 can be
        // deleted, while row 11 with status 1 and row 12 with any other status cannot.
        deletable = m_grid->GetCellInt(NewNumber, row) == m_nMaxNumber && m_grid->GetCellInt(NewStatus, row) == 1;
    }
    m_delete->setEnabled(deletable);
}

void CStocktakingReportListDlg::OnLegacyClicked()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_bLegacy = m_legacy->isChecked();
    Fill();
}

void CStocktakingReportListDlg::OnChoose()
{
    // A double click on the grid also ends here, past the disabled button, so an empty list has to
    // be turned away.
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    // The id column depends on the storage: column 4 is the id in the old one but the closing note
    // in the new one.
    m_nId = m_grid->GetCellInt(m_bLegacy ? int(OldId) : int(NewId), row);
    accept();
}

void CStocktakingReportListDlg::OnDelete()
{
    if (m_bLegacy || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const int id = m_grid->GetCellInt(NewId, row);
    // The number is only for the question to the user; the deletion itself goes by id.
    const int number = m_grid->GetCellInt(NewNumber, row);
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć skontrum o numerze \"%1\"").arg(number),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    QStringList messages;
    // The procedure's result decides: a deletion that failed inside was rolled back there.
    const int res = Stocktaking::Delete(m_connection, id, &messages);
    QString text;
    unsigned icon = Vey::MB_ICONERROR;
    switch (res) {
    case 0:
        text = QStringLiteral("Skontrum zostało usunięte.");
        icon = Vey::MB_ICONINFORMATION;
        break;
    case 1: text = QStringLiteral("Brak skontrum o podanym id = %1").arg(id); break;
    case 2: text = QStringLiteral("Skontrum jest otwarte. Nie można usunąć."); break;
    case 3: text = QStringLiteral("Nie można usunąć wybranego skontrum. Istnieją powiązania z innymi raportami."); break;
    default: text = QStringLiteral("Nie udało się usunąć skontrum."); break;
    }
    // The procedure's own messages go to the log only; the box below shows just the text chosen
    // from the result.
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
        .WriteLine(messages.isEmpty() ? text : text + QLatin1Char(' ') + messages.join(QLatin1Char(' ')));
    VeyMessageBox(text, Vey::MB_OK | icon);
    // The count kept in the settings is renewed only after a real deletion, and keeps its old
    // value if the count cannot be read.
    if (res == 0) {
        int count = 0;
        if (CProgramSettings* s = VeyApp().m_settings;
            s && Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM HOLDINGCHECK"), count))
            s->m_nStocktakingCount = count;
    }
    if (m_grid->IsOpen())
        m_grid->Close(true);
    // Done after a failure too, so the list shows the present state. Once number 12 is gone the
    // highest may be 11, and that row can then be deleted if its status is 1.
    ReadMaxNumber();
    Fill();
}
