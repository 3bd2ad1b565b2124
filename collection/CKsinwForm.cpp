/*
 * Shows the copies of one inventory book in a grid, filtered by book and way of acquisition, and
 * starts editing, deleting, withdrawing and printing from it. OpenList() is the centre: a change
 * of book, way or sort order closes the grid and opens it again with a new setup. Commands
 * remember the current row and its sort value, do their work through InventoryCopies or a function
 * in CopiesHooks(), and then call KeepPlace() to reload the list near the same copy. The printout
 * is laid out in m_printer, which keeps it for PrintPrepared().
 */
#include "CKsinwForm.h"

#include "CInventoryBookPrintDlg.h"
#include "InventoryBooks.h"
#include "InventoryCopies.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CommandButton.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/CVEYPrinter.h"
#include "ui/VeyResources.h"
#include "ui/UiHelpers.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

// The numbers serve as the buttons' object names and as the keys by which Button() is asked for
// them, so each has to stay unique.
enum ButtonId { BtnModify = 1302, BtnModifyDescription = 1957, BtnDelete = 1065, BtnWithdraw = 1380, BtnPrint = 1470,
                BtnClose = 1013, BtnDescription = 1809 };

struct ColumnSpec {
    const char* title;
    int width;
    int alignment; // 0 left, 1 centre, 2 right
    bool sorts;
};

// The position here is the grid column, and OpenList() loops over exactly 16 entries. Only the
// first two sort, and OnHeaderClick() maps just these two to data columns, so another sortable
// column needs a case there too.
const ColumnSpec kColumns[16] = {
    {"Nr inw.", 10, 2, true},        {"Kod kreskowy", 15, 0, true}, {"Data wpisu", 10, 1, false},
    {"Sygnatura", 15, 0, false},     {"Autor (hasło główne)", 20, 0, false}, {"Tytuł", 25, 0, false},
    {"Ozn. tomu", 10, 0, false},     {"Rok wyd.", 10, 0, false},    {"Wydawca", 20, 0, false},
    {"Dow. wpływu", 15, 0, false},   {"Sposób nabycia", 15, 0, false}, {"Cena", 10, 2, false},
    {"Rodzaj", 15, 0, false},        {"Tom", 10, 0, false},         {"Nr ubytku", 10, 2, false},
    {"Uwagi", 25, 0, false},
};

} // namespace

// One set of hooks shared by the whole program, created at the first call. An empty editCopies,
// editDescription or withdrawCopies makes its command end without effect; an empty printRange,
// pageSetup or preview falls back to the built-in dialog or the printer's own method.
CopiesWindowHooks& CopiesHooks()
{
    static CopiesWindowHooks hooks;
    return hooks;
}

CKsinwForm::CKsinwForm(QWidget* parent, CSQLConnection* connection)
    : CCollectionForm(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_printer(std::make_unique<CVEYPrinter>())
{
    setObjectName(QStringLiteral("174"));
    m_books = new CVEYComboBox(this);
    m_books->setObjectName(QStringLiteral("1414"));
    m_books->resize(180, 23);
    m_ways = new CVEYComboBox(this);
    m_ways->setObjectName(QStringLiteral("1881"));
    m_ways->resize(150, 23);
    const QList<QPair<int, QString>> buttons = {
        {BtnModify, QStringLiteral("&Modyf.")},   {BtnModifyDescription, QStringLiteral("Modyf. Opis")},
        {BtnDelete, QStringLiteral("Usuń")},     {BtnWithdraw, QStringLiteral("U&bytkuj")},
        {BtnPrint, QStringLiteral("&Wydruk")},    {BtnClose, QStringLiteral("&Zamknij")},
        {BtnDescription, QStringLiteral("Opis")},
    };
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        b->resize(75, 23);
        m_buttons.append(b);
    }
    // This button is hidden and also left out of the row that resizeEvent() lays out.
    Button(BtnDescription)->hide();
    m_grid = new CVEYGrid(this, QRect(8, 8, 420, 300), true);
    m_grid->SetConnection(m_connection);
    // The viewport is a widget of its own and gets its own events, so a filter on the grid alone
    // would not see them.
    for (QObject* o : {static_cast<QObject*>(m_grid), static_cast<QObject*>(m_grid->viewport())})
        o->installEventFilter(this);
    if (m_grid->SearchBox())
        m_grid->SearchBox()->installEventFilter(this);
    setWindowTitle(Title());
    resize(640, 440);

    connect(Button(BtnModify), &QPushButton::clicked, this, &CKsinwForm::EditCopies);
    connect(Button(BtnModifyDescription), &QPushButton::clicked, this, &CKsinwForm::EditDescription);
    connect(Button(BtnDelete), &QPushButton::clicked, this, &CKsinwForm::DeleteCopy);
    connect(Button(BtnWithdraw), &QPushButton::clicked, this, &CKsinwForm::WithdrawCopies);
    connect(Button(BtnPrint), &QPushButton::clicked, this, &CKsinwForm::PrintInventoryBook);
    connect(Button(BtnClose), &QPushButton::clicked, this, &CKsinwForm::CloseWindow);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { EditCopies(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { OnSelChange(); });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) { OnHeaderClick(); });
    // Until OnInitialUpdate() has set m_initialised, a change of selection must not open the list;
    // afterwards each change reopens it with the current sort column.
    connect(m_books, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialised)
            OpenList(m_sortColumn);
    });
    connect(m_ways, &QComboBox::currentIndexChanged, this, [this] {
        if (m_initialised)
            OpenList(m_sortColumn);
    });
}

// The grid is a child widget, and Qt destroys children after this body has run, so it can still be
// closed here.
CKsinwForm::~CKsinwForm()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CKsinwForm::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitialUpdate();
    QWidget::showEvent(event);
}

// Runs at the first show. The lists must be filled before OpenList(), which builds its filter from
// their selection.
void CKsinwForm::OnInitialUpdate()
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    FillCombos();
    setWindowTitle(Title());
    m_initialised = true;
    m_sortColumn = InventoryCopies::ColNumber;
    m_ascending = true;
    OpenList(m_sortColumn);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        frame->resize(640, 440);
        // Centres the frame in its parent and never places it left of or above the edge: in an
        // area of 1000 by 700 it goes to 180, 130, while a smaller area gives 0.
        if (QWidget* area = frame->parentWidget())
            frame->move(qMax(0, (area->width() - 640) / 2), qMax(0, (area->height() - 440) / 2));
        FillWorkAreaSoon(frame);
    }
}

// Both lists are filled with their signals blocked, and the caller opens the grid afterwards. If
// the books cannot be read, the list stays empty and OpenList() filters with book id 0.
void CKsinwForm::FillCombos()
{
    const QSignalBlocker b1(m_books);
    const QSignalBlocker b2(m_ways);
    m_books->clear();
    QList<InventoryBooks::Book> books;
    if (InventoryBooks::LoadBooks(m_connection, books))
        for (const InventoryBooks::Book& b : books)
            m_books->addItem(b.name, b.id);
    if (m_books->count() > 0)
        m_books->setCurrentIndex(0);
    m_ways->clear();
    // The first two entries both carry the id 0, so the id alone cannot tell them apart.
    // OpenList() therefore passes the position in the list to the filter as well; inserting an
    // entry before them would shift these positions.
    m_ways->addItem(QStringLiteral("Sposoby nabycia"), 0);
    m_ways->addItem(QStringLiteral("'bez sposobu'"), 0);
    QList<QStringList> rows;
    if (Sql::Rows(m_connection, QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB ORDER BY SPN_NUM"), rows))
        for (const QStringList& r : rows)
            m_ways->addItem(r.value(1), r.value(0).toInt());
    m_ways->setCurrentIndex(0);
}

// Sets up the whole grid again and opens it. The direction comes from m_ascending, which the
// caller sets beforehand. The table, columns, filter and sorting are all in place before Open().
void CKsinwForm::OpenList(int sortColumn)
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(InventoryCopies::ColumnCount - 1, 16);
    m_grid->m_table = QStringLiteral("ZASOB_KSINW");
    m_grid->m_selectList = InventoryCopies::SelectList();
    for (int i = 0; i < 16; ++i) {
        const ColumnSpec& c = kColumns[i];
        m_grid->SetColumn(i, QString::fromUtf8(c.title), c.width, 1, c.alignment, c.sorts);
    }
    CVEYGridColumn& number = m_grid->m_columns[0];
    number.m_iconColumn = true;
    number.m_iconWithText = true;
    // The icon in the number column is chosen by the status column: status 0 shows the first icon,
    // and status 1, which the commands treat as withdrawn, the second.
    number.m_iconSourceColumn = InventoryCopies::ColStatus;
    number.m_icons = {VeyResources::Icon(207), VeyResources::Icon(213)};
    number.m_iconMap = {{0, 0}, {1, 1}};
    m_grid->m_horzScrolling = true;
    m_grid->SetMarkColumns(InventoryCopies::ColCopyId, InventoryCopies::ColNumberText, true);
    // Without a selection the book id and the way id become 0, and the position -1 is raised to 0,
    // the first entry.
    const int book = m_books->currentIndex() >= 0 ? m_books->currentData().toInt() : 0;
    const int wayItem = qMax(0, m_ways->currentIndex());
    const int wayId = m_ways->currentIndex() >= 0 ? m_ways->currentData().toInt() : 0;
    m_grid->SetFilter(InventoryCopies::Filter(book, wayItem, wayId));
    // Any column other than the barcode falls back to the inventory number, so m_sortColumn holds
    // one of these two after every call.
    m_sortColumn = sortColumn == InventoryCopies::ColBarcode ? InventoryCopies::ColBarcode : InventoryCopies::ColNumber;
    m_grid->m_sortColumn = m_sortColumn;
    m_grid->m_ascending = m_ascending;
    // Inventory numbers are compared as numbers, so that 9 comes before 10; barcodes are compared
    // as text.
    m_grid->m_numericSort = m_sortColumn == InventoryCopies::ColNumber;
    // The search box follows the sort column: while the list is sorted by number, it takes digits
    // only.
    if (CVEYGridSearchEdit* box = m_grid->SearchBox()) {
        box->SetType(15, true);
        box->SetAllowedChars(m_sortColumn == InventoryCopies::ColNumber ? QStringLiteral("0123456789") : QString());
        if (m_sortColumn != InventoryCopies::ColNumber)
            box->SetType(0, true);
    }
    m_grid->Open();
    UpdateButtons();
}

// Switches the three copy commands by whether there are rows, then lets OnSelChange() narrow
// deleting and withdrawing for the current copy. The order matters, since the general setting
// would otherwise undo the narrower one.
void CKsinwForm::UpdateButtons()
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    Button(BtnModify)->setEnabled(rows);
    Button(BtnDelete)->setEnabled(rows);
    Button(BtnWithdraw)->setEnabled(rows);
    if (rows)
        OnSelChange();
}

// A copy with status 1 can be neither deleted nor withdrawn again; editing stays available for it.
void CKsinwForm::OnSelChange()
{
    if (m_grid->GetRowCount() <= 0)
        return;
    const bool withdrawn = m_grid->GetCellInt(InventoryCopies::ColStatus, m_grid->GetCurRow()) == 1;
    Button(BtnDelete)->setEnabled(!withdrawn);
    Button(BtnWithdraw)->setEnabled(!withdrawn);
}

void CKsinwForm::OnHeaderClick()
{
    const int clicked = m_grid->m_selectedHeader;
    int column;
    if (clicked == 0)
        column = InventoryCopies::ColNumber;
    else if (clicked == 1)
        column = InventoryCopies::ColBarcode;
    else
        return;
    // A click on the column already sorted turns the direction round; a click on the other one
    // starts ascending. From numbers ascending, one click gives numbers descending, and a click on
    // the barcode then gives barcodes ascending.
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    // Opening the list sets the columns up anew, so the horizontal position is saved before it and
    // put back after it.
    const int firstShown = m_grid->m_firstShownColumn;
    OpenList(column);
    m_grid->m_firstShownColumn = firstShown;
    m_grid->viewport()->update();
}

// Reloads the list after a command and returns to the remembered place. Painting is off meanwhile,
// so the steps in between do not show; every path has to switch it on again.
void CKsinwForm::KeepPlace(int row, const QString& sortValue)
{
    m_grid->setUpdatesEnabled(false);
    OpenList(m_sortColumn);
    // A list longer than the grid shows is positioned on the remembered copy's value first.
    if (!sortValue.isEmpty() && m_grid->GetRowCount() >= m_grid->GetVisibleRowCount())
        m_grid->Seek(sortValue);
    // The row may no longer exist, for instance after a deletion: row 9 with a last row of 8
    // becomes 8. An empty list gets no current row.
    if (m_grid->GetRowCount() > 0)
        m_grid->SetCurRow(qMin(row, m_grid->LastRow()));
    m_grid->setUpdatesEnabled(true);
    UpdateButtons();
}

// Edits the marked copies, or the current one if none is marked. The row and its sort value are
// read first, because KeepPlace() needs them after the list has been reloaded.
void CKsinwForm::EditCopies()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const int copyId = m_grid->GetCellInt(InventoryCopies::ColCopyId, row);
    const QString sortValue = m_grid->GetCellText(m_sortColumn, row);
    InventoryCopies copies(m_connection);
    bool annual = false;
    copies.IsAnnualVolume(copyId, annual);
    QList<int> ids;
    if (m_grid->MarkCount() > 0) {
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark())
            ids.append(m_grid->GetCurrentId());
        bool twoLevel = false;
        copies.AnyTwoLevel(ids, twoLevel);
        // Several copies can be edited together only if none of them belongs to a two-level
        // description. The check is made for a single marked copy too, but not for the unmarked
        // current one.
        if (twoLevel) {
            VeyMessageBox(QStringLiteral("Edycja wielu egzemplarzy możliwa jest tylko dla opisów na jednym poziomie!"),
                          Vey::MB_OK | Vey::MB_ICONINFORMATION);
            return;
        }
    }
    const CopiesWindowHooks& hooks = CopiesHooks();
    if (!hooks.editCopies)
        return;
    // The copy id -1 goes with a filled list of ids; with a real copy id the list is empty. The
    // annual flag describes the current row in both cases.
    const bool ok = ids.isEmpty() ? hooks.editCopies(this, copyId, {}, annual) : hooks.editCopies(this, -1, ids, annual);
    if (ok)
        KeepPlace(row, sortValue);
    else
        m_grid->SetCurRow(row);
}

// The hook needs the type of the description, which is read from the database first; if that read
// fails, the command ends without a message.
void CKsinwForm::EditDescription()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const int descriptionId = m_grid->GetCellInt(InventoryCopies::ColDescriptionId, row);
    const QString sortValue = m_grid->GetCellText(m_sortColumn, row);
    int type = 0;
    if (!Sql::ScalarInt(m_connection, QStringLiteral("SELECT OPIS_TYP FROM OPIS WHERE OPIS_ID = %1").arg(descriptionId), type))
        return;
    if (!CopiesHooks().editDescription)
        return;
    CopiesHooks().editDescription(this, descriptionId, type);
    // The list is reloaded whatever the user did in the editor, since the hook's result is not
    // used here.
    KeepPlace(row, sortValue);
}

// Deletes the current copy after up to three questions: the general one, one if the copy is listed
// in a stocktaking, and one if it has a loan history. A no to any of these ends the command before
// Delete() is called. Marks play no part here.
void CKsinwForm::DeleteCopy()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    if (m_grid->GetCellInt(InventoryCopies::ColStatus, row) == 1)
        return;
    const int copyId = m_grid->GetCellInt(InventoryCopies::ColCopyId, row);
    const QString sortValue = m_grid->GetCellText(m_sortColumn, row);
    InventoryCopies copies(m_connection);
    bool lent = false;
    copies.IsLent(copyId, lent);
    if (lent) {
        VeyMessageBox(QStringLiteral("Egzemplarz jest udostępniony - nie można usunąć"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // The second button, No, is the default, so pressing Enter by habit deletes nothing.
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć ten egzemplarz ?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION | Vey::MB_DEFBUTTON2) != Vey::IDYES)
        return;
    const auto removeFromStocktaking = [] {
        return VeyMessageBox(QStringLiteral("Usunięcie egzemplarza - spowoduje jego usunięcie z raportów skontrum \r\n"
                                            "Kontynuować operację?"),
                             Vey::MB_YESNO | Vey::MB_ICONWARNING) == Vey::IDYES;
    };
    bool listed = false;
    copies.InStocktaking(copyId, listed);
    if (listed) {
        if (!removeFromStocktaking())
            return;
        // The consent is kept in a member, so it has to be reset on every way out from here on.
        // Otherwise the next deletion would start with a consent given for another copy.
        m_removeFromStocktaking = true;
    }
    bool history = false;
    copies.HasLoanHistory(copyId, history);
    if (history &&
        VeyMessageBox(QStringLiteral("Po usunięciu tego egzemplarza - jego statystyka wypożyczeń zostanie usunięta! \n"
                                     "Czy kontynuować usunięcie?"),
                      Vey::MB_YESNO | Vey::MB_ICONWARNING) != Vey::IDYES) {
        m_removeFromStocktaking = false;
        return;
    }
    InventoryCopies::DeleteResult result = copies.Delete(copyId, m_removeFromStocktaking, history);
    // Listed in a stocktaking since the question was asked (or its check failed): asked now.
    if (result == InventoryCopies::DeleteResult::InStocktaking && removeFromStocktaking())
        result = copies.Delete(copyId, true, history);
    m_removeFromStocktaking = false;
    // The first two cases report and leave the list as it stands. A general failure is reported
    // too, but the list is then read again, as it is after a success.
    switch (result) {
    case InventoryCopies::DeleteResult::HasIssues:
        VeyMessageBox(QStringLiteral("Rocznik posiada zeszyty - nie można usunąć"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    case InventoryCopies::DeleteResult::StocktakingFailed:
        VeyMessageBox(QStringLiteral("Błąd usunięcia ekzemplarza z raporta skontrum!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    case InventoryCopies::DeleteResult::Failed:
        VeyMessageBox(QStringLiteral("Błąd usunięcia egzemplarza!") +
                          (copies.Error().isEmpty() ? QString() : QStringLiteral("\n\n") + copies.Error()),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        break;
    default: break;
    }
    KeepPlace(row, sortValue);
}

// Withdraws the current copy if nothing is marked, otherwise the marked ones that can be
// withdrawn. Both ways end in a list of copy ids for the hook, which assigns the withdrawal
// numbers. The value of marked is taken at the start and decides the messages at the end, when the
// marks themselves are already gone.
void CKsinwForm::WithdrawCopies()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const int copyId = m_grid->GetCellInt(InventoryCopies::ColCopyId, row);
    const int bookId = m_grid->GetCellInt(InventoryCopies::ColBookId, row);
    const QString sortValue = m_grid->GetCellText(m_sortColumn, row);
    InventoryCopies copies(m_connection);
    const int marked = m_grid->MarkCount();
    QList<int> list;
    int lent = 0;
    if (marked == 0) {
        bool isLent = false;
        copies.IsLent(copyId, isLent);
        if (isLent) {
            VeyMessageBox(QStringLiteral("Egzemplarz jest wypożyczony. Nie można ubytkować."), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        if (m_grid->GetCellInt(InventoryCopies::ColStatus, row) == 1) {
            VeyMessageBox(QStringLiteral("Ubytku nie można zubytkować."), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        list.append(copyId);
    } else {
        const int answer = VeyMessageBox(QStringLiteral("Zaznaczono kilka pozycji. Czy chcesz zubytkować wszystkie zaznaczone?"),
                                         Vey::MB_YESNO | Vey::MB_ICONQUESTION);
        // The ids are collected before the marks are cleared, and this happens before the answer
        // is looked at, so a no clears the marks as well.
        QList<int> ids;
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark())
            ids.append(m_grid->GetCurrentId());
        m_grid->ClearMarks();
        m_grid->viewport()->update();
        if (answer != Vey::IDYES)
            return;
        // Sorts out the marked copies: those that can be withdrawn go into list, and lent counts
        // those on loan. Copies in neither group are reported below as withdrawn before.
        if (!copies.CopiesToWithdraw(ids, list, lent)) {
            VeyMessageBox(QStringLiteral("Przetwarzanie ubytków: Błąd przy budowaniu listy!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        if (list.isEmpty()) {
            // With a single marked copy the exact reason is known, so it gets the same message as
            // an unmarked copy would.
            if (marked > 1)
                VeyMessageBox(QStringLiteral("Wszystkie zaznaczone pozycje są wypożyczone, albo były już zubytkowane.\r\n\r\n"
                                             "Ubytku nie można ponownie zubytkować. Egzemplarze wypożyczone muszą być "
                                             "najpierw zwrócone."),
                              Vey::MB_OK | Vey::MB_ICONERROR);
            else
                VeyMessageBox(lent > 0 ? QStringLiteral("Egzemplarz jest wypożyczony. Nie można ubytkować.")
                                       : QStringLiteral("Ubytku nie można zubytkować."),
                              Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
    }
    const CopiesWindowHooks& hooks = CopiesHooks();
    if (!hooks.withdrawCopies)
        return;
    int number = 0, handedOver = 0;
    QString numbers;
    // The book id is that of the current row, for marked copies too. When the hook returns false,
    // the list is not reloaded.
    if (!hooks.withdrawCopies(this, bookId, list, marked > 0, number, numbers, handedOver))
        return;
    if (marked == 0) {
        // Giving arg() both texts at once replaces the two markers in one pass, so a book name
        // that contains %1 is shown unchanged.
        VeyMessageBox(QStringLiteral("Wybrana pozycja została zubytkowana.\r\nNadano numer ubytku: %1 / %2")
                          .arg(QString::number(number), m_books->currentText()),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
    } else if (handedOver == marked) {
        VeyMessageBox(QStringLiteral("Wszystkie wybrane pozycje zostały zubytkowane.\r\nNadane numery ubytków: %1").arg(numbers),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
    } else {
        // Each reason by itself: lent, withdrawn before, and refused while the withdrawal ran.
        const int failed = int(list.size()) - handedOver;
        const QString reasons = QStringLiteral("w tym %1 było wypożyczonych, %2 było już zubytkowanych")
                                    .arg(QString::number(lent), QString::number(marked - lent - int(list.size()))) +
                                (failed > 0 ? QStringLiteral(", %1 nie udało się zubytkować").arg(failed) : QString());
        VeyMessageBox(QStringLiteral("Część wybranych pozycji została zubytkowana.\r\nNadane numery ubytków: %1\r\n\r\n"
                                     "Liczb pominiętych pozycji: %2 (%3)\r\n")
                          .arg(numbers, QString::number(marked - handedOver), reasons),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
    }
    KeepPlace(row, sortValue);
}

// Goes through range, page setup, layout and preview in this order; cancelling the range or the
// page setup ends the command before anything is laid out.
void CKsinwForm::PrintInventoryBook()
{
    const CopiesWindowHooks& hooks = CopiesHooks();
    InventoryBookPrintRange range;
    if (hooks.printRange) {
        if (!hooks.printRange(this, m_books->currentIndex(), range))
            return;
    } else {
        CInventoryBookPrintDlg dlg(this, m_connection);
        // A position in the list is passed, not a book id. This works because both windows fill
        // their lists in the order in which LoadBooks() returns the books.
        dlg.m_nBookIndex = m_books->currentIndex();
        if (dlg.exec() != QDialog::Accepted)
            return;
        range = dlg.Range();
    }
    // The margins are set anew for each printout, before the page setup opens.
    m_printer->m_Margins = CVEYPrintRect(160, 100, 100, 50);
    const bool confirmed = hooks.pageSetup ? hooks.pageSetup(*m_printer, this) : m_printer->PageSetup(false, true, this);
    if (!confirmed)
        return;
    if (!InventoryBookPrintout::Build(*m_printer, m_connection, range)) {
        VeyMessageBox(QStringLiteral("Błąd odczytu egzemplarzy księgi inwentarzowej!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (hooks.preview)
        hooks.preview(*m_printer, this);
    else
        m_printer->PrintPreview(this);
}

// Tells whether m_printer holds any laid-out items, which is what PrintPrepared() prints.
bool CKsinwForm::HasPrintout() const
{
    return m_printer->GetItemCount() > 0;
}

void CKsinwForm::PrintPrepared()
{
    PrintLaidOut(*m_printer);
}

// Returns true for a key that is dealt with here. Insert and Delete are taken without doing
// anything, so the Delete key does not remove a copy; that needs the button.
bool CKsinwForm::HandleKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: EditCopies(); return true;
    case Qt::Key_Escape: CloseWindow(); return true;
    case Qt::Key_Insert:
    case Qt::Key_Delete: return true;
    default: return false;
    }
}

void CKsinwForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QList<QPushButton*> row{Button(BtnClose),    Button(BtnModify),   Button(BtnModifyDescription),
                                  Button(BtnDelete),   Button(BtnWithdraw), Button(BtnPrint)};
    // The two lists at their usual widths, wider where the window's font needs it for their entries.
    m_books->resize(qMax(180, m_books->sizeHint().width()), m_books->height());
    m_ways->resize(qMax(150, m_ways->sizeHint().width()), m_ways->height());
    // The two lists beside the buttons, or on a line of their own above them where the row is too narrow.
    int rowWidth = 8 + m_books->width() + 8 + m_ways->width() + 8;
    // The buttons are fitted to their texts first, since the sum must use their final widths.
    for (QPushButton* b : row) {
        FitCommandButton(b);
        rowWidth += b->width() + 8;
    }
    // Example: lists of 180 and 150 with their gaps take 354, and six buttons of 75 with gaps of 8
    // add 498, which makes 852. A window 640 wide therefore puts the lists on their own line.
    const bool ownLine = rowWidth > width();
    // The reserved height is one row of 23, or two rows with a gap of 8 between them, 54 in all.
    // The lists then go 8 above the button row, or level with it if everything fits on one line.
    const int y = LayOutGrid(m_grid, row, ownLine ? 23 + 8 + 23 : 23);
    const int listsY = ownLine ? y - 8 - m_books->height() : y;
    m_books->move(8, listsY);
    m_ways->move(8 + m_books->width() + 8, listsY);
}
