/*
 * Shows the withdrawn copies of one inventory book in a sortable grid and starts editing, moving
 * back and printing from it. The first show fills the book combo and runs Load, which rebuilds the
 * grid's query for the chosen book and sort column; header clicks, a change of book and successful
 * edits or moves go through Load again. Sort column and direction are kept in members, so a reload
 * after an edit preserves them. The last withdrawal number, read by Load, decides whether the
 * current row may be moved back. Printing passes the connection and the chosen options to
 * WithdrawalsPrintout, not the grid's rows.
 */
#include "CUbytkiForm.h"

#include "CKsinwForm.h"
#include "CWithdrawalsPrintDlg.h"
#include "InventoryBooks.h"
#include "WithdrawalRegister.h"
#include "WithdrawalsPrintout.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Money.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/CVEYPrinter.h"
#include "ui/UiHelpers.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

enum ButtonId { BtnPrint = 1470, BtnModify = 1302, BtnMoveBack = 1538, BtnClose = 1013 };
// Positions in the select list that Load builds, so a change there must be repeated here. Columns
// 0 to 6 are shown; 7 to 12 only carry ids and sort values. ColWithdrawalId = 11, for example, is
// ZKS_UB_ID, the twelfth expression.
enum Col { ColNumber = 0, ColInventory = 1, ColPrice = 6, ColNri = 7, ColCopyId = 8, ColWithdrawalId = 11, ColPriceText = 12 };

} // namespace

// A null connection falls back to the application's main one. Load is not called here; it waits
// for the first show.
CUbytkiForm::CUbytkiForm(QWidget* parent, CSQLConnection* connection)
    : CCollectionForm(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_printer(std::make_unique<CVEYPrinter>())
{
    setObjectName(QStringLiteral("304"));
    m_books = new CVEYComboBox(this);
    m_books->setObjectName(QStringLiteral("1414"));
    m_books->resize(180, 23);
    const QList<QPair<int, QString>> buttons = {{BtnPrint, QStringLiteral("&Wydruk")},
                                                {BtnModify, QStringLiteral("&Modyf.")},
                                                {BtnMoveBack, QStringLiteral("&Cofnij ub.")},
                                                {BtnClose, QStringLiteral("&Zamknij")}};
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        b->resize(75, 23);
        m_buttons.append(b);
    }
    m_grid = new CVEYGrid(this, QRect(10, 10, 420, 300), true);
    m_grid->SetConnection(m_connection);
    // The filters on the grid, its viewport and the search box let the form see key presses before
    // these children handle them, whichever has the focus.
    m_grid->installEventFilter(this);
    m_grid->viewport()->installEventFilter(this);
    if (m_grid->SearchBox())
        m_grid->SearchBox()->installEventFilter(this);
    setWindowTitle(Title());
    resize(640, 440);
    connect(Button(BtnPrint), &QPushButton::clicked, this, &CUbytkiForm::Print);
    connect(Button(BtnModify), &QPushButton::clicked, this, &CUbytkiForm::Modify);
    connect(Button(BtnMoveBack), &QPushButton::clicked, this, &CUbytkiForm::MoveBack);
    connect(Button(BtnClose), &QPushButton::clicked, this, &CUbytkiForm::CloseWindow);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { Modify(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { UpdateMoveBack(); });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) { OnHeaderClicked(m_grid->m_selectedHeader); });
    connect(m_books, &QComboBox::currentIndexChanged, this, [this] {
        // Index changes made while the combo is still being filled must not load anything. A newly
        // chosen book starts by withdrawal number, ascending, whatever the sort was before.
        if (m_initialised) {
            m_ascending = true;
            Load(ColNumber);
        }
    });
}

CUbytkiForm::~CUbytkiForm()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CUbytkiForm::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitialUpdate();
    QWidget::showEvent(event);
}

void CUbytkiForm::OnInitialUpdate()
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    {
        // The first item added to an empty combo becomes current and emits currentIndexChanged;
        // with the signals blocked, the explicit Load below is the only one.
        const QSignalBlocker block(m_books);
        QList<InventoryBooks::Book> books;
        if (InventoryBooks::LoadBooks(m_connection, books))
            for (const InventoryBooks::Book& b : books)
                m_books->addItem(b.name, b.id);
        if (m_books->count() > 0)
            m_books->setCurrentIndex(0);
    }
    setWindowTitle(Title());
    m_initialised = true;
    Load(ColNumber);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        FillWorkAreaSoon(frame);
    m_grid->setFocus();
}

// Sets up columns, filter, order and search box anew and reopens the grid. The direction comes
// from m_ascending, which the caller must set beforehand. With no book selected the filter asks
// for KSINW_ID = 0.
void CUbytkiForm::Load(int sortColumn)
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    const int book = m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
    m_grid->SetColumnCount(13, 7);
    m_grid->m_table = QStringLiteral("UBYTEK_KSINW");
    m_grid->m_selectList = QStringLiteral("UB_NUMER, CAST(ZAS_NRI AS varchar(10)) || trim(KSINW_WYR_LIT), OPIS_AUTOR, OPIS_TYTUL, "
                                          "RUB_TEKST, UB_DATA, %1, ZAS_NRI, ZAS_ID, KSINW_ID, OPIS_ID, ZKS_UB_ID, "
                                          "ZKS_CENA_CHAR").arg(Money::ShownSql(QStringLiteral("ZKS_CENA")));
    m_grid->SetFilter(QStringLiteral("KSINW_ID = %1 AND ZKS_UB_ID IS NOT NULL").arg(book));
    m_grid->m_orderBy.clear();
    struct ColumnDef {
        const char* title;
        int width;
        int alignment;
    };
    static const ColumnDef columns[7] = {{"Nr ubytku", 11, 2}, {"Nr inw.", 10, 2}, {"Autor (hasło główne)", 30, 0}, {"Tytuł", 35, 0},
                                  {"Rodz. ubytku", 15, 0}, {"Data ubyt.", 10, 0}, {"Cena", 10, 2}};
    for (int i = 0; i < 7; ++i)
        m_grid->SetColumn(i, QString::fromUtf8(columns[i].title), columns[i].width, 1, columns[i].alignment, true);
    m_grid->SetMarkColumns(ColCopyId, ColWithdrawalId, true);
    m_grid->m_horzScrolling = true;
    m_sortColumn = sortColumn;
    CVEYGridSearchEdit* box = m_grid->SearchBox();
    // The price is ordered by ZKS_CENA_CHAR (column 12), not by the shown expression in column 6.
    // The form's m_sortColumn still holds 6, so that OnHeaderClicked recognises a second click on
    // the same header.
    if (sortColumn == ColPrice) {
        m_grid->m_orderBy = m_ascending ? QStringLiteral("ZKS_CENA_CHAR ASC") : QStringLiteral("ZKS_CENA_CHAR DESC");
        m_grid->m_sortColumn = ColPriceText;
        if (box) {
            box->SetType(15, true);
            box->SetAllowedChars(QStringLiteral("0123456789,."));
        }
    } else {
        m_grid->m_sortColumn = sortColumn;
        if (box) {
            if (sortColumn == ColNri || sortColumn == ColNumber) {
                box->SetType(15, true);
                box->SetAllowedChars(QStringLiteral("0123456789"));
            } else {
                box->SetType(0, true);
            }
        }
    }
    m_grid->m_numericSort = sortColumn == ColNri || sortColumn == ColNumber;
    m_grid->m_ascending = m_ascending;
    m_grid->Open();
    // A negative answer is stored as 0, and 0 keeps the move-back button disabled.
    m_lastNumber = qMax(0, WithdrawalRegister(m_connection).LastWithdrawalNumber(book));
    UpdateMoveBack();
    Button(BtnPrint)->setVisible(true);
    Button(BtnPrint)->setEnabled(true);
}

// Only the withdrawal with the book's last number can be moved back: with m_lastNumber 57 the
// button is enabled on the row of 57 and disabled on the row of 56. Must run after each change of
// rows or selection.
void CUbytkiForm::UpdateMoveBack()
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    Button(BtnMoveBack)->setEnabled(rows && m_grid->GetCellInt(ColNumber, m_grid->GetCurRow()) == m_lastNumber &&
                                    m_lastNumber > 0);
}

void CUbytkiForm::OnHeaderClicked(int column)
{
    if (column < 0 || column > 6)
        return;
    // The inventory column is text, number plus letters, so it is sorted by the plain ZAS_NRI in
    // column 7; as text, 10 would come before 9. A first click on header 1 gives sort 7 ascending;
    // a second finds 7 in m_sortColumn and turns to descending.
    const int sort = column == ColInventory ? ColNri : column;
    m_ascending = sort == m_sortColumn ? !m_ascending : true;
    // Load sets the columns up again, so the horizontal position is saved here and put back
    // afterwards.
    const int firstShown = m_grid->m_firstShownColumn;
    Load(sort);
    m_grid->m_firstShownColumn = firstShown;
    m_grid->viewport()->update();
}

// Edits the marked copies if there are any, otherwise the current row. For marks the hook gets -1
// and two lists; for one row it gets the copy id and an empty id list. The grid is reloaded only
// when the hook returns true.
void CUbytkiForm::Modify()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const CopiesWindowHooks& hooks = CopiesHooks();
    if (!hooks.editWithdrawnCopies)
        return;
    const int row = m_grid->GetCurRow();
    if (m_grid->MarkCount() > 0) {
        // Entry i of both lists comes from the same mark, so they must be appended together.
        QList<int> ids;
        QStringList withdrawals;
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark()) {
            ids.append(m_grid->GetCurrentId());
            withdrawals.append(m_grid->GetCurrentKey());
        }
        if (hooks.editWithdrawnCopies(this, -1, ids, withdrawals)) {
            m_grid->SetSearchText(QString());
            Load(m_sortColumn);
        }
    } else if (hooks.editWithdrawnCopies(this, m_grid->GetCellInt(ColCopyId, row), {},
                                         {m_grid->GetCellText(ColWithdrawalId, row)})) {
        Load(m_sortColumn);
    }
    // The reload may return fewer rows, so the old position is limited to the last one: row 9 with
    // last row 7 becomes row 7.
    if (m_grid->GetRowCount() > 0)
        m_grid->SetCurRow(qMin(row, m_grid->LastRow()));
    m_grid->setFocus();
}

void CUbytkiForm::MoveBack()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    if (VeyMessageBox(QStringLiteral("Czy na pewno przenieść tą pozycję do księgozbioru?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) !=
        Vey::IDYES)
        return;
    const int row = m_grid->GetCurRow();
    const int book = m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
    WithdrawalRegister reg(m_connection);
    // Read again because the register may have changed since Load; an outdated number would let a
    // withdrawal that is no longer the last pass the check below.
    m_lastNumber = qMax(0, reg.LastWithdrawalNumber(book));
    const int number = m_grid->GetCellInt(ColNumber, row);
    if (number != m_lastNumber) {
        VeyMessageBox(QStringLiteral("Ubytku nie można cofnąć, ponieważ nie ma on ostatniego numeru w księdze."), Vey::MB_OK);
        return;
    }
    if (!reg.MoveWithdrawalBack(m_grid->GetCellInt(ColCopyId, row), m_grid->GetCellInt(ColWithdrawalId, row), number, book))
        return;
    m_grid->SetSearchText(QString());
    m_grid->ClearMarks();
    // Load also refreshes m_lastNumber, so the loop below looks for the number that is last after
    // the move, not the one just moved.
    Load(m_sortColumn);
    // Stand on the row of the new last number.
    int found = -1;
    for (int r = 0; r < m_grid->GetRowCount() && found < 0; ++r)
        if (m_grid->GetCellInt(ColNumber, r) == m_lastNumber)
            found = r;
    // When the number is not found in the loop, Seek is tried, but only while the list is sorted
    // by withdrawal number.
    if (found >= 0)
        m_grid->SetCurRow(found);
    else if (m_lastNumber > 0 && m_sortColumn == ColNumber)
        m_grid->Seek(QString::number(m_lastNumber));
    UpdateMoveBack();
}

// Any step can end the printout early: an empty list, cancelled options, a cancelled page set-up
// or a failed build. The std::function members, when set, take the place of the corresponding
// dialogs.
void CUbytkiForm::Print()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0) {
        VeyMessageBox(QStringLiteral("Lista ubytków jest pusta."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    WithdrawalsPrintOptions options;
    if (m_printOptions) {
        if (!m_printOptions(this, m_books->currentIndex(), options))
            return;
    } else {
        CWithdrawalsPrintDlg dlg(this, m_connection);
        dlg.m_nBookIndex = m_books->currentIndex();
        if (dlg.exec() != QDialog::Accepted)
            return;
        options = dlg.Options();
    }
    // Set anew before each page set-up, so margins changed for an earlier printout in this window
    // are not the starting point.
    m_printer->m_Margins = CVEYPrintRect(150, 100, 100, 100);
    const bool confirmed = m_pageSetup ? m_pageSetup(*m_printer, this) : m_printer->PageSetup(false, false, this);
    if (!confirmed)
        return;
    if (!WithdrawalsPrintout::Build(*m_printer, m_connection, options)) {
        VeyMessageBox(QStringLiteral("Błąd odczytu rejestru ubytków!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (m_preview)
        m_preview(*m_printer, this);
    else
        m_printer->PrintPreview(this);
}

bool CUbytkiForm::HasPrintout() const
{
    return m_printer->GetItemCount() > 0;
}

void CUbytkiForm::PrintPrepared()
{
    PrintLaidOut(*m_printer);
}

bool CUbytkiForm::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: Modify(); return true;
    case Qt::Key_Escape: CloseWindow(); return true;
    // Insert and Delete are reported as handled although nothing is done for them.
    case Qt::Key_Insert:
    case Qt::Key_Delete: return true;
    default: return false;
    }
}

void CUbytkiForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The combo is not among the buttons handed to LayOutGrid, so it is placed separately at the y
    // returned; its height is passed in for the layout.
    const int y = LayOutGrid(m_grid, {Button(BtnClose), Button(BtnModify), Button(BtnMoveBack), Button(BtnPrint)}, m_books->height());
    m_books->move(8, y);
}
