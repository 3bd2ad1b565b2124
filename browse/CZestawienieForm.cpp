/*
 * Shows the statements of one database in a grid (level 0) and, on Enter, the descriptions of one
 * of them (level 1); m_bank decides between the library and the description bank. At level 0
 * RecordFromRow copies the current row into the shared holder, and the contents, editing,
 * deleting, printing and export take their statement from that record, so it must be right before
 * they run. Commands that change data read the grid again with Reopen, and Broadcast passes many
 * of these changes to the other windows. Its statement signals also reach this window.
 */
#include "CZestawienieForm.h"

#include "CSelectedBankStatement.h"
#include "CardTakeover.h"
#include "DescriptionColumns.h"
#include "GridKeys.h"
#include "KatalogQueries.h"
#include "StatementDialogs.h"
#include "StatementHolders.h"
#include "StatementPrint.h"
#include "StatementRefresh.h"
#include "StatementWindowLogic.h"
#include "WindowPlacement.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/COfficeExportDlg.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/CVEYPrinter.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

using namespace StatementWindow;

CZestawienieForm::CZestawienieForm(QWidget* parent, CSQLConnection* connection) : CZestawienieForm(parent, connection, false) {}

// The bank flag selects the default connection here, and later the holder, the buttons, the
// queries and the signals. A connection given by the caller takes precedence over either default.
CZestawienieForm::CZestawienieForm(QWidget* parent, CSQLConnection* connection, bool bank)
    : QWidget(parent)
    , m_bank(bank)
    , m_connection(connection ? connection : (bank ? &VeyApp().m_bankConnection : &VeyApp().m_mainConnection))
    , m_printer(std::make_unique<CVEYPrinter>())
{
    setMinimumSize(620, 200);
    BuildToolBar();
    m_grid = new CVEYGrid(this, QRect(10, 40, 420, 270), true);
    m_grid->SetConnection(m_connection);
    m_grid->installEventFilter(this);
    // The order of these calls is the order of the buttons from top to bottom, because resizeEvent
    // walks m_buttons.
    const auto button = [this](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        m_buttons << b;
        return b;
    };
    // Only one kind's special buttons are created, so other code may touch m_export or the
    // take-over buttons only after testing m_bank.
    if (m_bank) {
        m_takeOverAll = button(QStringLiteral("Przejmij wszys&tkie"), &CZestawienieForm::OnTakeOverAll);
        m_takeOver = button(QStringLiteral("P&rzejmij"), &CZestawienieForm::OnTakeOver);
    } else {
        m_export = button(QStringLiteral("Eksport"), &CZestawienieForm::OnExport);
    }
    m_print = button(QStringLiteral("&Drukuj"), &CZestawienieForm::OnPrint);
    m_new = button(QStringLiteral("&Nowe"), &CZestawienieForm::OnNew);
    m_modify = button(QStringLiteral("&Modyfikuj"), &CZestawienieForm::OnModify);
    m_select = button(QStringLiteral("&Wybierz"), &CZestawienieForm::OnSelect);
    m_delete = button(QStringLiteral("Usuń"), &CZestawienieForm::OnDelete);
    m_removeDesc = button(QStringLiteral("Usuń opis"), &CZestawienieForm::OnRemoveDescription);
    m_close = button(QStringLiteral("&Zamknij"), [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });

    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnEnter(); });
    // In the list the holder's record follows the current row. Among the contents it must stay on
    // the statement being shown, so only the buttons are updated.
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) {
        if (m_level == 0)
            RecordFromRow();
        UpdateButtons();
    });
    // A header click sorts by that column, ascending; a double click turns the direction.
    m_grid->m_headerClick = true;
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) {
        if (m_grid->m_selectedHeader < 0)
            return;
        m_grid->m_sortColumn = m_grid->m_selectedHeader;
        m_grid->m_ascending = true;
        // The year of publication of the contents is searched by its digits only.
        if (CVEYGridSearchEdit* box = m_grid->SearchBox())
            box->SetType(m_level == 1 && m_grid->m_sortColumn == kYearColumn ? 2 : 0, true);
        Reopen();
    });
    connect(m_grid, &CVEYGrid::HeaderDblClk, this, [this](int, CVEYGrid*) {
        m_grid->m_ascending = !m_grid->m_ascending;
        Reopen();
    });
    StatementRefresh& refresh = StatementRefresh::Instance();
    if (m_bank) {
        // The bank window reads its rows again only for the statement id -1; any other id just
        // updates the buttons. Its own commands have already reopened the grid when they
        // broadcast.
        connect(&refresh, &StatementRefresh::refreshBankStatements, this, [this](int statementId, int) {
            if (statementId == -1)
                Reopen();
            UpdateButtons();
        });
    } else {
        // The library window reads its rows again when the changed statement is the holder's
        // record, whether the signal came from another window or from its own Broadcast.
        connect(&refresh, &StatementRefresh::refreshStatements, this, [this](int statementId, int) {
            if (statementId == Holder().GetRecordId() && m_grid->IsOpen())
                Reopen();
            UpdateButtons();
        });
    }
    resize(900, 500);
}

CZestawienieForm::~CZestawienieForm()
{
    // The grid is a child widget, deleted by the base class destructor after this class's own
    // members are gone, so it is closed here while they still exist.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CZestawienieForm::BuildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // Action number major stands at index major - 1 in m_typeActions; TypeAction and
    // SetDocTypeWord rely on this. Each action is checked before its toggled signal is connected,
    // so building the bar does not start a change of the type word.
    for (int major = 1; major <= 8; ++major) {
        QAction* a = m_toolBar->addAction(KatalogIndex::KindName(major));
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, this, [this, major](bool on) { SetDocTypeWord(SetTypeDigit(m_docTypeWord, major, on)); });
        m_typeActions << a;
    }
    m_back = m_toolBar->addAction(QStringLiteral("Powrót do katalogu"));
    connect(m_back, &QAction::triggered, this, &CZestawienieForm::BackToList);
    connect(m_toolBar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Pokaż wszystkie dokumenty"), this, [this] { SetDocTypeWord(kAllTypes); });
        menu.addAction(QStringLiteral("Ukryj wszystkie dokumenty"), this, [this] { SetDocTypeWord(kNoTypes); });
        menu.exec(m_toolBar->mapToGlobal(at));
    });
}

// Code common to both kinds goes through this base reference; calls that only the bank's holder
// offers use BankHolder and need m_bank to be set.
CSelectedStatement& CZestawienieForm::Holder() const
{
    return m_bank ? static_cast<CSelectedStatement&>(BankStatement()) : LibraryStatement();
}

CSelectedBankStatement& CZestawienieForm::BankHolder() const
{
    return BankStatement();
}

// The text must match exactly, with its ampersand: "&Drukuj" finds the print button, "Drukuj"
// gives null.
QPushButton* CZestawienieForm::Button(const QString& text) const
{
    for (QPushButton* b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

QAction* CZestawienieForm::TypeAction(int majorType) const
{
    return majorType >= 1 && majorType <= m_typeActions.size() ? m_typeActions[majorType - 1] : nullptr;
}

bool CZestawienieForm::RecordIsSpecial() const
{
    return m_bank && BankHolder().GetSpecialKind() > 0;
}

// The single place where the type word changes, for a toggled action as well as for the menu. An
// equal word returns at once, so the contents are not read again for nothing. In the list the new
// word is only kept; it takes effect when contents are opened.
void CZestawienieForm::SetDocTypeWord(int word)
{
    if (word == m_docTypeWord)
        return;
    m_docTypeWord = word;
    for (int major = 1; major <= 8; ++major) {
        QAction* a = m_typeActions[major - 1];
        // Without the blocker each setChecked would fire toggled, which computes a new word and
        // calls this method again in the middle of the loop.
        const QSignalBlocker block(a);
        a->setChecked(TypeShown(word, major));
    }
    if (m_level == 1)
        ShowContents();
}

void CZestawienieForm::showEvent(QShowEvent* event)
{
    // The list is read at the first show only; hiding and showing the window later keeps the level
    // and position.
    if (!m_initialised) {
        m_initialised = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        FitToWorkArea(this);
        ShowList();
    }
    QWidget::showEvent(event);
}

// UpdateButtons also calls this with a null event to place the buttons again, so the event must
// not be dereferenced here.
void CZestawienieForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int bw = 150, bh = 26, margin = 10;
    const int top = m_toolBar->sizeHint().height() + 4;
    m_toolBar->setGeometry(0, 0, width(), m_toolBar->sizeHint().height());
    // At a width of 900 the grid's area is 900 - 150 - 30 = 720 wide, from 10 to 730, and the
    // buttons start at 740, which leaves a gap of 10.
    m_grid->PlaceInArea(QRect(margin, top, qMax(100, width() - bw - 3 * margin), qMax(60, height() - top - margin)));
    int y = top;
    for (QPushButton* b : m_buttons) {
        // isHidden is true only for buttons hidden on purpose. isVisible would also be false for
        // all of them while the window itself is not yet shown, and none would be placed.
        if (b->isHidden())
            continue;
        b->setGeometry(width() - bw - margin, y, bw, bh);
        y += bh + 6;
    }
}

void CZestawienieForm::ShowList()
{
    m_level = 0;
    // The list is rebuilt: a saved list state is dropped.
    if (m_viewPushed) {
        m_viewPushed = false;
        m_grid->PopView(false);
    }
    if (m_grid->IsOpen())
        m_grid->Close(true);
    const GridQuery q = ListQuery();
    // Columns 0 and 1 are given headings here; columns 2 and 3 carry the flag and the statement id
    // that RecordFromRow reads, so the select list must keep this order.
    m_grid->SetColumnCount(4, 2);
    m_grid->m_table = q.table;
    m_grid->m_selectList = q.selectList;
    m_grid->m_filter = q.filter;
    m_grid->m_orderBy = q.orderBy;
    m_grid->SetColumn(0, QStringLiteral("Nazwa zestawienia"), 40, 1);
    m_grid->SetColumn(1, QStringLiteral("Uwagi"), 60, 1);
    m_grid->m_sortColumn = 0;
    m_grid->m_ascending = true;
    m_grid->Open();
    RecordFromRow();
    UpdateTitle();
    UpdateButtons();
}

// Runs on entry from the list and again at level 1 when the type word changes. The word and the
// list view are saved only on entry, so a later change of the filter does not overwrite them.
void CZestawienieForm::ShowContents()
{
    if (m_level == 0) {
        m_wordAtEntry = m_docTypeWord;
        // The library window keeps the list's state (query, columns, search text, position) to come back
        // to; the bank window rebuilds its list each time.
        if (!m_bank && m_grid->IsOpen()) {
            m_grid->PushView(true);
            m_viewPushed = true;
        }
    }
    // From here on RecordFromRow does nothing, so a row of the contents cannot be taken for a
    // statement while the grid changes its query.
    m_level = 1;
    if (m_grid->IsOpen())
        m_grid->Close(true);
    const GridQuery q = ContentsQuery(Holder().GetRecordId(), m_docTypeWord, m_bank);
    m_grid->SetColumnCount(m_bank ? 10 : 11, 7);
    m_grid->m_table = q.table;
    m_grid->m_selectList = q.selectList;
    m_grid->m_filter = q.filter;
    m_grid->m_orderBy.clear();
    // The type as the icon of its document kind, from the column "(opis_typ / 10)+1".
    DescriptionColumns columns;
    columns.iconSource = m_bank ? 8 : 9;
    // Kinds start at 1 and the column adds one, so the first value is 2: a description of type 61
    // gives 61 / 10 + 1 = 7.
    columns.firstKind = 2;
    SetDescriptionColumns(*m_grid, columns);
    m_grid->m_sortColumn = 1;
    m_grid->m_ascending = true;
    m_grid->Open();
    UpdateTitle();
    UpdateButtons();
}

void CZestawienieForm::BackToList()
{
    if (m_level == 0)
        return;
    // The name is taken before the list returns, because ShowList puts the list's current row into
    // the record. SeekName then moves back to the statement just left.
    const QString name = Holder().GetRecordName();
    // The saved view is restored only if the type word is still the one at entry. Otherwise, and
    // in the bank window, which saves no view, ShowList builds the list again and discards a saved
    // view.
    if (m_viewPushed && m_docTypeWord == m_wordAtEntry) {
        m_viewPushed = false;
        m_level = 0;
        m_grid->PopView(true);
        UpdateTitle();
        UpdateButtons();
    } else {
        ShowList();
    }
    SeekName(name);
}

// Moves the list to a statement and makes the row where the grid then stands the record. An empty
// name, the contents level or a closed grid leaves everything as it is.
void CZestawienieForm::SeekName(const QString& name)
{
    if (name.isEmpty() || m_level != 0 || !m_grid->IsOpen())
        return;
    m_grid->Seek(name);
    RecordFromRow();
    UpdateButtons();
}

// Reads the rows again with the grid's present query and order. In the list this also replaces the
// holder's record with the current row, so a caller that needs the former id or name must keep it
// beforehand.
void CZestawienieForm::Reopen()
{
    if (m_grid->IsOpen())
        m_grid->Close(false);
    m_grid->Open();
    if (m_level == 0)
        RecordFromRow();
    UpdateButtons();
}

void CZestawienieForm::RecordFromRow()
{
    // An empty list leaves the former record in the holder, which is why the buttons depend on
    // there being rows.
    if (m_level != 0 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    Holder().SetRecord(m_grid->GetCellInt(3, row), m_grid->GetCellText(0, row), m_grid->GetCellText(1, row),
                       m_grid->GetCellInt(2, row));
}

// Gives -1 outside level 1, so also in the list and while OnEnter holds the level at 2.
int CZestawienieForm::CurrentOpisId() const
{
    if (m_level != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return -1;
    return m_grid->GetCellInt(kContentsIdColumn, m_grid->GetCurRow());
}

void CZestawienieForm::UpdateTitle()
{
    setWindowTitle(Holder().MakeCaption(m_bank ? QStringLiteral("Zestawienie w banku opisów") : QStringLiteral("Zestawienie")));
}

void CZestawienieForm::UpdateButtons()
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    const bool special = RecordIsSpecial();
    const bool list = m_level == 0;
    m_new->setVisible(list);
    m_modify->setVisible(list);
    m_delete->setVisible(list);
    m_removeDesc->setVisible(!list);
    m_new->setEnabled(true);
    m_modify->setEnabled(rows && !special);
    m_delete->setEnabled(rows && !special);
    m_removeDesc->setEnabled(rows);
    m_print->setEnabled(rows);
    if (m_bank) {
        m_select->setEnabled(rows && !special);
        // Types 60 to 69 count as cards, since 63 / 10 is 6. The level and the row count are
        // tested first, so the cell is read only when a contents row exists. Both take-over
        // buttons follow the current row.
        const bool card = !list && rows && m_grid->GetCellInt(kContentsTypeColumn, m_grid->GetCurRow()) / 10 == 6 && !special;
        m_takeOver->setVisible(!list);
        m_takeOverAll->setVisible(!list);
        m_takeOver->setEnabled(card);
        m_takeOverAll->setEnabled(card);
    } else {
        // The library allows the choice of a statement only from the list, the bank also from the
        // contents.
        m_select->setEnabled(list && rows);
        m_export->setVisible(!list);
        m_export->setEnabled(rows);
    }
    m_back->setEnabled(m_level > 0);
    // Showing and hiding changes which buttons are stacked, so they are placed again without gaps.
    // Before the window is visible this is left to its first real resize.
    if (isVisible())
        resizeEvent(nullptr);
}

bool CZestawienieForm::eventFilter(QObject* watched, QEvent* event)
{
    // Esc leaves the contents first and closes the window only from the list.
    const auto escape = [this] {
        if (m_level > 0)
            BackToList();
        else
            m_close->click();
    };
    if (HandleGridEnterEscape(m_grid, watched, event, [this] { OnEnter(); }, escape))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CZestawienieForm::OnEnter()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    if (m_level == 0) {
        // ShowContents takes the statement id from the record, so the record is set from the row
        // first.
        RecordFromRow();
        ShowContents();
        return;
    }
    // Read before the level becomes 2, because CurrentOpisId gives -1 at any level but 1.
    const int opisId = CurrentOpisId();
    StatementRefresh& refresh = StatementRefresh::Instance();
    if (m_bank) {
        if (refresh.showBankDescription)
            refresh.showBankDescription(opisId, this);
    } else if (refresh.openDescription) {
        // The level reads 2 while the description window opens: its updates leave this window alone.
        m_level = 2;
        refresh.openDescription(opisId, m_grid->GetCellInt(kContentsTypeColumn, m_grid->GetCurRow()));
        m_level = 1;
    }
}

// The two kinds use separate signals, so a change in the bank does not disturb library windows.
// The window's own statement signal is emitted last, after the other windows have been told.
void CZestawienieForm::Broadcast(int statementId, int opisId)
{
    StatementRefresh& refresh = StatementRefresh::Instance();
    if (m_bank) {
        emit refresh.refreshBankCatalogue(statementId, opisId);
        emit refresh.refreshBankStatements(statementId, opisId);
    } else {
        emit refresh.refreshDescriptionCard(statementId, opisId);
        emit refresh.refreshCatalogue(statementId, opisId);
        emit refresh.refreshSearchResults(statementId, opisId);
        emit refresh.refreshStatements(statementId, opisId);
    }
}

void CZestawienieForm::OnSelect()
{
    if (m_bank && RecordIsSpecial()) {
        VeyMessageBox(QStringLiteral("Nie można wybrać zestawienia specjalnego znaczenia!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    CSelectedStatement& h = Holder();
    h.SelectRecord();
    UpdateTitle();
    // The others are told only if the record really became the selected statement. From the list
    // the description id sent is -1, as no description is current there.
    if (h.GetSelectedId() == h.GetRecordId())
        Broadcast(h.GetSelectedId(), CurrentOpisId());
    m_grid->setFocus();
}

void CZestawienieForm::OnNew()
{
    CStatementEditDlg dlg(this);
    dlg.m_target = m_bank ? 1 : 0;
    dlg.m_selectNew = false;
    if (dlg.Run() != QDialog::Accepted)
        return;
    if (m_level == 0) {
        // Reopen sets the record from whatever row the grid stands on; SeekName then moves both
        // the row and the record to the new statement.
        Reopen();
        SeekName(dlg.m_name);
    }
}

void CZestawienieForm::OnModify()
{
    if (m_bank && RecordIsSpecial()) {
        VeyMessageBox(QStringLiteral("Nie można modyfikować zestawienia specjalnego znaczenia!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    CSelectedStatement& h = Holder();
    CStatementEditDlg dlg(this);
    dlg.m_target = m_bank ? 1 : 0;
    // The dialog starts from the holder's record, not from the grid, so the fields show what
    // RecordFromRow last copied.
    dlg.m_name = h.GetRecordName();
    dlg.m_notes = h.GetRecordNotes();
    dlg.m_www = h.GetRecordWww();
    if (dlg.Run() != QDialog::Accepted)
        return;
    UpdateTitle();
    if (m_level == 0) {
        // A new name can move the statement to another place in the sorted list, so it is looked
        // up again by name.
        Reopen();
        SeekName(dlg.m_name);
    }
}

void CZestawienieForm::OnDelete()
{
    CSelectedStatement& h = Holder();
    if (m_bank) {
        if (RecordIsSpecial()) {
            VeyMessageBox(QStringLiteral("Nie można usunąć zestawienia specjalnego znaczenia!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        if (h.GetSelectedId() == h.GetRecordId() && h.GetRecordId() > 0) {
            if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć wybrane zestawienie?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) !=
                Vey::IDYES)
                return;
            h.SetSelected(0, QString());
            UpdateTitle();
        }
    }
    // A negative count is a failure the holder has already reported; nothing is deleted then.
    // Otherwise the number goes into the question put to the librarian.
    const int count = h.CountDescriptions(h.GetRecordId());
    if (count < 0)
        return;
    if (VeyMessageBox(DeleteQuestion(count, h.GetRecordName()), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    // Only the bank offers to delete the descriptions themselves. Any answer but Yes keeps them
    // and deletes just the statement with its links. Their ids are all read before the first one
    // is deleted.
    if (m_bank && VeyMessageBox(QStringLiteral("Czy razem z zestawieniem usunąć opisy, które się w nim znajdują?"),
                                Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        QList<int> ids;
        QString error;
        // Descriptions that cannot be listed cannot go with the statement: the statement stays as well,
        // rather than leave them behind without it.
        if (!Sql::Ints(m_connection, QStringLiteral("SELECT WST_OPIS_ID FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(h.GetRecordId()),
                       ids, &error)) {
            Sql::TellReadFailure(QStringLiteral("opisów zestawienia. Zestawienie nie zostało usunięte"), error);
            return;
        }
        for (int id : ids)
            BankHolder().DeleteDescription(id, 2, -1); // a failure does not stop the others
    }
    // Kept before ShowList, which replaces the record with the list's current row; reading the id
    // afterwards could delete another statement.
    const int id = h.GetRecordId();
    if (m_level != 0)
        ShowList();
    h.DeleteStatement(id);
    Reopen();
    UpdateTitle();
}

void CZestawienieForm::OnRemoveDescription()
{
    CSelectedStatement& h = Holder();
    // Read before Reopen, which may leave the grid on another row, because the broadcast at the
    // end still needs this id.
    const int opisId = CurrentOpisId();
    // In a special statement of the bank, Yes deletes the description itself. In any other
    // statement only its link to the statement goes and the description stays.
    if (m_bank && RecordIsSpecial()) {
        if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz fizycznie usunąć ten opis z banku?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) ==
            Vey::IDYES)
            BankHolder().DeleteDescription(opisId, 2, -1);
    } else if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć ten opis z zestawienia?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) ==
               Vey::IDYES) {
        if (opisId > 0)
            h.RemoveFromStatement(h.GetRecordId(), opisId);
    } else {
        return;
    }
    Reopen();
    // The library tells the other windows only when the statement shown is also the selected one,
    // since their buttons depend on the selected statement. The bank tells them each time.
    if (m_bank)
        Broadcast(h.GetRecordId(), opisId);
    else if (h.GetRecordId() == h.GetSelectedId())
        Broadcast(h.GetRecordId(), opisId);
}

// Fills the printer with the list at level 0 and with the statement's contents otherwise. Only the
// library's contents have options; m_printOptions, when set, takes the place of the dialog. False
// means that the librarian cancelled or the filling failed, and OnPrint then shows no preview.
bool CZestawienieForm::PreparePrintout()
{
    CSelectedStatement& h = Holder();
    if (m_level == 0)
        return StatementPrint::FillList(*m_printer, m_connection, m_bank);
    if (m_bank)
        return StatementPrint::FillBankContents(*m_printer, m_connection, h.GetRecordId());
    PrintOptions options;
    if (m_printOptions) {
        options = *m_printOptions;
    } else {
        CStatementPrintOptionsDlg dlg(this);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        options.annotations = dlg.Annotations();
        options.copies = dlg.Copies();
    }
    return StatementPrint::FillContents(*m_printer, m_connection, h.GetRecordId(), h.GetRecordName(), options.annotations,
                                        options.copies);
}

void CZestawienieForm::OnPrint()
{
    if (!m_printer->PageSetup(true, false, this))
        return;
    if (!PreparePrintout())
        return;
    m_printer->PrintPreview(this);
}

void CZestawienieForm::OnExport()
{
    if (m_bank || m_level != 1)
        return;
    PrintOptions chosen;
    // The same options as for printing, taken from m_printOptions when set, so both commands can
    // run without the dialog.
    if (m_printOptions) {
        chosen = *m_printOptions;
    } else {
        CStatementPrintOptionsDlg options(this);
        if (options.exec() != QDialog::Accepted)
            return;
        chosen.annotations = options.Annotations();
        chosen.copies = options.Copies();
    }
    CSelectedStatement& h = Holder();
    COfficeExportDlg dlg(COfficeExportDlg::TargetWord, this);
    dlg.m_StatementId = h.GetRecordId();
    dlg.m_StatementName = h.GetRecordName();
    // The grid's columns 1..6 are author, title, volume, place, publisher and year: the export's numbers.
    dlg.m_SortColumn = m_grid->m_sortColumn;
    // Together with the sort column this gives the export the order the grid has on the screen.
    // The dialog takes its flags as 0 or 1.
    dlg.m_Ascending = m_grid->m_ascending ? 1 : 0;
    dlg.m_IncludeSummary = chosen.annotations ? 1 : 0;
    dlg.m_IncludeCopies = chosen.copies ? 1 : 0;
    dlg.exec();
}

void CZestawienieForm::OnTakeOver()
{
    if (!m_bank || m_level != 1 || m_grid->GetRowCount() <= 0)
        return;
    const int opisId = CurrentOpisId();
    const int type = m_grid->GetCellInt(kContentsTypeColumn, m_grid->GetCurRow());
    // Integer division keeps the tens: 65 / 10 is 6 and passes, 59 / 10 is 5 and is refused.
    if (type / 10 != 6) {
        VeyMessageBox(QStringLiteral("To nie jest opis kartotekowy!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno przejąć opis kartotekowy?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    CardTakeover takeover(BankHolder());
    takeover.TakeOver(opisId); // shows its own failures
    // The grid may stand on another row after this, so the broadcast uses the id read at the
    // start.
    Reopen();
    Broadcast(Holder().GetRecordId(), opisId);
}

void CZestawienieForm::OnTakeOverAll()
{
    if (!m_bank)
        return;
    // Kept for the whole method: it is used for the query and again for the broadcast after the
    // grid has been reopened.
    const int statement = Holder().GetRecordId();
    StatementRefresh& refresh = StatementRefresh::Instance();
    // A handler installed by the application does the whole work; the loop below runs only without
    // one.
    if (refresh.takeOverStatementCards) {
        refresh.takeOverStatementCards(statement, this);
    } else {
        QList<int> ids;
        QString error;
        // Only cards with OPIS_PRZEJ = 0 are listed, and the whole list is read before the first
        // card is taken over, so the loop does not depend on rows that change meanwhile.
        if (Sql::Ints(m_connection,
                      QStringLiteral("SELECT OPIS_ID FROM K_ZESTAW WHERE WST_ZST_ID = %1 AND OPIS_TYP / 10 = 6 AND OPIS_PRZEJ = 0 "
                                     "ORDER BY OPIS_ID")
                          .arg(statement),
                      ids, &error)) {
            CardTakeover takeover(BankHolder());
            for (int id : ids)
                takeover.TakeOver(id, true); // failures go to the log; a repeat finishes them
        } else {
            Sql::TellReadFailure(QStringLiteral("opisów zestawienia"), error);
        }
    }
    Reopen();
    // -1 stands for no single description, as many may have changed.
    Broadcast(statement, -1);
}

// Differs from the base only by the bank flag; with a null connection the base uses the
// application's bank connection.
CZestawienieBankForm::CZestawienieBankForm(QWidget* parent, CSQLConnection* bank) : CZestawienieForm(parent, bank, true) {}

CZestawienieBankForm::~CZestawienieBankForm() = default;
