/*
 * Lets the librarian pick periodical issues in one grid that is refilled for two levels: the
 * titles, then the issues of the title chosen. ShowTitles and ShowIssues close the grid, set its
 * query fields and open it again; OnChoose goes down a level or adds issues to the choice, and
 * OnEscape comes back up or rejects the dialog. The choice outlives the changes of level, so
 * issues of several titles can be gathered before the lend button accepts. UpdateControls has to
 * follow a change of level, row or choice, because it derives the buttons' state from them.
 */
#include "CPeriodicalLoanDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

CPeriodicalLoanDlg::CPeriodicalLoanDlg(QWidget* parent)
    : QDialog(parent)
{
    resize(560, 420);
    m_grid = new CVEYGrid(this, QRect(8, 8, 544, 340), true);
    m_grid->SetConnection(&VeyApp().m_mainConnection);
    m_choose = new QPushButton(QStringLiteral("&Pokaż"), this);
    m_choose->setObjectName(QStringLiteral("1367"));
    m_lend = new QPushButton(QStringLiteral("Wypożycz"), this);
    m_lend->setObjectName(QStringLiteral("1734"));
    m_clear = new QPushButton(QStringLiteral("Wyczyść"), this);
    m_clear->setObjectName(QStringLiteral("1735"));
    m_count = new QLabel(this);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter could then click
    // one; here Enter belongs to eventFilter.
    for (QPushButton* b : {m_choose, m_lend, m_clear})
        b->setAutoDefault(false);
    const int y = height() - 31;
    m_count->setGeometry(8, y, 200, 23);
    m_clear->setGeometry(width() - 249, y, 75, 23);
    m_choose->setGeometry(width() - 166, y, 75, 23);
    m_lend->setGeometry(width() - 83, y, 75, 23);
    connect(m_choose, &QPushButton::clicked, this, [this] { OnChoose(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClear(); });
    connect(m_lend, &QPushButton::clicked, this, [this] { QDialog::accept(); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnDblClk(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { UpdateControls(); });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int previous, CVEYGrid*) { OnHeaderClick(previous); });
    // The keys arrive at whichever of these has the focus, so each is watched to make Enter and
    // Escape act alike everywhere.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    if (m_grid->SearchBox())
        m_grid->SearchBox()->installEventFilter(this);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    ShowTitles();
    m_grid->setFocus();
}

CPeriodicalLoanDlg::~CPeriodicalLoanDlg()
{
    // The grid is a child widget and still exists here; the base class deletes it later.
    if (m_grid->IsOpen())
        m_grid->Close(true);
}

void CPeriodicalLoanDlg::ShowTitles()
{
    m_level = 0;
    setWindowTitle(QStringLiteral("Wypożyczanie czasopism"));
    m_choose->setText(QStringLiteral("&Pokaż"));
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(2, 1);
    m_grid->SetColumn(0, QStringLiteral("Tytuł"), 100, 1);
    m_grid->m_table = QStringLiteral("zasob, opis");
    m_grid->m_selectList = QStringLiteral("opis_tytul, count (zasob.zas_typ) as pozycje");
    // Grouping by title gives one row per title, with the number of its joined zasob rows beside
    // it.
    m_grid->m_filter = QStringLiteral("zas_typ = 1 and zasob.zas_opis_id = opis.opis_id");
    m_grid->m_groupBy = QStringLiteral("opis_tytul");
    m_grid->m_sortColumn = 0;
    m_grid->m_numericSort = false;
    m_grid->m_ascending = m_titlesAscending;
    if (m_grid->SearchBox())
        m_grid->SearchBox()->SetType(0, true);
    m_grid->Open();
    UpdateControls();
}

void CPeriodicalLoanDlg::ShowIssues()
{
    m_level = 1;
    setWindowTitle(QStringLiteral("Wypożyczanie czasopism - %1").arg(m_title));
    m_choose->setText(QStringLiteral("&Wybierz"));
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(6, 4);
    m_grid->SetColumn(0, QStringLiteral("Numer - rocznik"), 60, 1);
    m_grid->SetColumn(1, QStringLiteral("Rok"), 20, 1);
    m_grid->SetColumn(2, QStringLiteral("Całk."), 10, 1);
    m_grid->SetColumn(3, QStringLiteral("Dost."), 10, 1);
    m_grid->m_table = QStringLiteral("czasopisma");
    // The last two fields get no heading: field 4 is the sort key used for column 0, and field 5
    // is the id that OnChoose reads.
    m_grid->m_selectList = QStringLiteral("zcz_num_rocz, zcz_rok, zcz_ilosc_razem, zcz_ilosc_dost, zcz_szereg, zas_id");
    m_grid->m_filter = QStringLiteral("opis_tytul = %1").arg(Sql::QuoteLiteral(m_title));
    m_grid->m_groupBy.clear();
    m_grid->m_sortColumn = m_issueSortColumn;
    // The sort column starts at 4 and OnHeaderClick turns 0 into 4, so the issues are ordered as
    // numbers.
    m_grid->m_numericSort = m_issueSortColumn != 0;
    m_grid->m_ascending = m_issueAscending;
    m_grid->SetMarkColumns(5, 0, true);
    m_grid->Open();
    UpdateControls();
}

void CPeriodicalLoanDlg::UpdateControls()
{
    const bool rows = m_grid->GetRowCount() > 0;
    if (m_level == 1) {
        // Without rows there is no current row to read, so the count is taken as 0 and the button
        // goes grey.
        const int available = rows ? m_grid->GetCellInt(3, m_grid->GetCurRow()) : 0;
        m_choose->setEnabled(rows && available != 0);
        m_lend->hide();
        m_clear->hide();
        m_count->hide();
        return;
    }
    m_choose->setEnabled(rows);
    m_count->setText(CPeriodicalChoice::CountText(m_choice.Count()));
    m_count->setVisible(rows);
    m_clear->setVisible(m_choice.Count() > 0);
    m_lend->setVisible(m_choice.Count() > 0);
    m_lend->setEnabled(rows && m_choice.Count() > 0);
}

void CPeriodicalLoanDlg::OnChoose()
{
    if (m_level == 0) {
        if (m_grid->GetRowCount() <= 0)
            return;
        m_titleRow = m_grid->GetCurRow();
        // The title is kept as text because it is both the filter of ShowIssues and what OnEscape
        // seeks on the way back.
        m_title = m_grid->GetCellText(0, m_titleRow);
        ShowIssues();
        return;
    }
    auto add = [this](int issue) {
        if (!m_choice.Add(issue))
            VeyMessageBox(QStringLiteral("Pozycję już wybrałeś!"), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    };
    // With no marks the current row is meant; otherwise the marked rows are added and the current
    // one counts only if it is marked.
    if (m_grid->MarkCount() == 0) {
        if (m_grid->GetRowCount() > 0)
            add(m_grid->GetCellInt(5, m_grid->GetCurRow()));
    } else {
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark())
            add(m_grid->GetCurrentId());
    }
    // At level 1 this returns to the titles, where the new count and the lend button appear.
    OnEscape();
}

void CPeriodicalLoanDlg::OnEscape()
{
    if (m_level == 0) {
        reject();
        return;
    }
    ShowTitles();
    m_grid->Seek(m_title);
    m_grid->setFocus();
}

void CPeriodicalLoanDlg::OnClear()
{
    m_choice.Clear();
    UpdateControls();
}

void CPeriodicalLoanDlg::OnDblClk()
{
    if (m_choose->isEnabled())
        OnChoose();
    else
        VeyMessageBox(QStringLiteral("Brak dostępnych egzemplarzy!"));
}

void CPeriodicalLoanDlg::OnHeaderClick(int previous)
{
    Q_UNUSED(previous);
    if (m_level == 1) {
        int column = m_grid->m_selectedHeader;
        if (column < 0)
            column = 0;
        // Column 0 is sorted by field 4 instead of its own text. At first the sort column is 4,
        // ascending: a click on header 0 gives 4 again and turns the order round, while a click on
        // header 1 gives 1 and starts ascending.
        const int sortColumn = column == 0 ? 4 : column;
        if (sortColumn == m_issueSortColumn)
            m_issueAscending = !m_issueAscending;
        else
            m_issueAscending = true;
        m_issueSortColumn = sortColumn;
        if (m_grid->SearchBox())
            m_grid->SearchBox()->SetType(2, true);
        ShowIssues();
    } else {
        m_titlesAscending = !m_titlesAscending;
        ShowTitles();
    }
    m_grid->Seek(QString());
}

bool CPeriodicalLoanDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // OnChoose tests for an empty list at level 0 but not for availability at level 1, so
            // there the button's state has to be asked first.
            if (m_level == 0 || m_choose->isEnabled())
                OnChoose();
            return true;
        }
        if (key == Qt::Key_Escape) {
            OnEscape();
            // Were Escape passed on, QDialog would close the window instead of going back to the
            // titles.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
