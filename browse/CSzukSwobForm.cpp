/*
 * Drives a window with two states, kept in m_doc.level: 0 while the search conditions are asked
 * and 1 while the grid shows the descriptions found. The first show queues the conditions dialog;
 * OK raises the level and fills the grid from m_results, and Esc lowers it and asks again. The
 * buttons work on the statement holder shared with other windows, and Broadcast tells those
 * windows, and this one, what changed. A non-empty m_resultTable means there is a result table to
 * drop, and the grid is closed before the drop.
 */
#include "CSzukSwobForm.h"

#include "CFreeTextSearchDlg.h"
#include "CSelectedStatement.h"
#include "CatalogueWorkServices.h"
#include "DescriptionColumns.h"
#include "GridKeys.h"
#include "StatementDialogs.h"
#include "StatementHolders.h"
#include "StatementRefresh.h"
#include "WindowPlacement.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kTypeColumn = 0;
constexpr int kIdColumn = 7;
} // namespace

// m_results takes its connection from m_connection, not from the argument, so m_connection must
// stay declared before it in the class: members are initialised in declaration order.
CSzukSwobForm::CSzukSwobForm(QWidget* parent, CSQLConnection* connection)
    : QWidget(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_results(m_connection)
{
    setWindowTitle(QStringLiteral("Wyszukiwanie swobodne"));
    // A client area of at least 610 by 200 pixels.
    setMinimumSize(610, 200);
    m_grid = new CVEYGrid(this, QRect(8, 8, 580, 150), true);
    m_grid->SetConnection(m_connection);
    m_grid->installEventFilter(this);
    // The buttons start hidden; Layout shows them only together with the results.
    const auto button = [this](const QString& text, void (CSzukSwobForm::*slot)()) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        b->hide();
        return b;
    };
    m_add = button(QStringLiteral("&Dodaj opis"), &CSzukSwobForm::OnAddDescription);
    m_remove = button(QStringLiteral("Usuń opis"), &CSzukSwobForm::OnRemoveDescription);
    m_addAll = button(QStringLiteral("Dodaj wszys&tkie"), &CSzukSwobForm::OnAddAll);
    m_choose = button(QStringLiteral("&Wybierz zest."), &CSzukSwobForm::OnChooseStatement);
    m_close = button(QStringLiteral("&Zamknij"), &CSzukSwobForm::OnClose);
    m_found = new QLabel(this);
    m_found->setObjectName(QStringLiteral("found"));
    m_found->setWordWrap(true);
    m_found->hide();

    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnEnter(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) {
        if (m_doc.level == 1)
            UpdateStatementButtons();
    });
    m_grid->m_headerClick = true;
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) {
        if (m_grid->m_selectedHeader < 0 || !m_grid->IsOpen())
            return;
        // A click on header 0 sorts by column 2, a click on header 3 by column 3. The search text
        // is emptied before the grid opens again, so text typed under the former order is not
        // carried over.
        m_grid->m_sortColumn = m_grid->m_selectedHeader == 0 ? 2 : m_grid->m_selectedHeader;
        m_grid->m_ascending = true;
        m_grid->Close(false);
        m_grid->SetSearchText(QString());
        m_grid->Open();
        UpdateStatementButtons();
    });
    connect(m_grid, &CVEYGrid::HeaderDblClk, this, [this](int, CVEYGrid*) {
        if (!m_grid->IsOpen())
            return;
        m_grid->m_ascending = !m_grid->m_ascending;
        m_grid->Close(false);
        m_grid->SetSearchText(QString());
        m_grid->Open();
        UpdateStatementButtons();
    });
    // The ids of the signal are ignored: buttons and caption are worked out afresh from the
    // holder, whichever window made the change.
    connect(&StatementRefresh::Instance(), &StatementRefresh::refreshSearchResults, this, [this](int, int) {
        UpdateStatementButtons();
        UpdateCaption();
    });
    resize(900, 500);
}

CSzukSwobForm::~CSzukSwobForm()
{
    // Covers a form destroyed without being closed. OnClose and closeEvent empty m_resultTable
    // after their drop, so the table is not dropped a second time here.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
    if (!m_resultTable.isEmpty())
        (void)m_results.Drop();
}

void CSzukSwobForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_initialised)
        return;
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    FitToWorkArea(this);
    // RunConditionsDialog adds one to the level on OK, and results are recognised by level 1
    // exactly. A document arriving at level 1 is lowered to 0 first, or it would end at 2.
    if (m_doc.level > 0)
        --m_doc.level;
    // The conditions are asked once the window stands.
    QTimer::singleShot(0, this, [this] {
        // The window may have been closed before the event loop reaches this call.
        if (!m_closing)
            RunConditionsDialog();
    });
}

bool CSzukSwobForm::RunConditionsDialog()
{
    Layout();
    CFreeTextSearchDlg dlg(m_doc, m_results, this);
    const int result = m_runDialog ? m_runDialog(dlg) : dlg.exec();
    // Cancel after an earlier search drops that search's table too, since m_resultTable still
    // holds its name. OnClose only queues the closing, so the form still exists when this method
    // returns.
    if (result != QDialog::Accepted) {
        OnClose();
        return false;
    }
    // The level must be 1 before ShowResults runs: Layout, UpdateCaption and CurrentOpisId treat
    // any other value as "no results shown".
    ++m_doc.level;
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_resultTable = FreeTextResults::TableName();
    ShowResults();
    return true;
}

void CSzukSwobForm::ShowResults()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(8, 7);
    m_grid->m_table = m_results.GridTable();
    m_grid->m_countSQL = FreeTextResults::CountStatement();
    m_grid->m_selectList = FreeTextResults::GridSelectList();
    m_grid->m_filter.clear();
    m_grid->m_orderBy.clear();
    DescriptionColumns columns;
    columns.iconSource = 8;
    SetDescriptionColumns(*m_grid, columns);
    // The order is set again for every search, so one chosen by a header click does not pass to
    // the next results.
    m_grid->m_sortColumn = 1;
    m_grid->m_ascending = true;
    m_grid->SetSearchText(QString());
    // A count of zero gets the hint. So does a negative one, which means "not counted"; the grid's
    // own total replaces it once the grid is open.
    const auto showFound = [this](int found) {
        m_found->setText(found > 0 ? QStringLiteral("Znalezione opisy: %1").arg(found)
                                   : QStringLiteral("Znalezione opisy: 0. Żaden opis nie spełnia warunków (Esc lub F4 – "
                                                    "nowe warunki)."));
    };
    // The search counted its results and described them as the grid reads them. The number found is
    // shown and the window laid out for the results before the grid opens, so the grid reads its first
    // screen once, at its own size (a grid resized while open reads its screen again), and it is told
    // the rest instead of asking the server.
    const int found = m_results.Found();
    showFound(found);
    Layout();
    if (found >= 0)
        m_grid->TellResult(found, m_results.ColumnNames(), m_results.ColumnTypes());
    m_grid->Open();
    if (found < 0 && m_grid->IsOpen()) {
        // Results the search did not count (none made by this window's search): the grid's count.
        showFound(m_grid->m_totalRows);
        // The new text may wrap to another number of lines, which moves the label and the lower
        // edge of the grid.
        Layout();
    }
    UpdateStatementButtons();
    UpdateCaption();
    m_grid->setFocus();
}

void CSzukSwobForm::UpdateCaption()
{
    if (m_doc.level != 1)
        return;
    setWindowTitle(LibraryStatement().MakeCaption(QStringLiteral("Wyszukiwanie swobodne")));
    // In an MDI area the parent is the subwindow, which gets the same title; elsewhere the cast
    // gives null and only the form is renamed.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setWindowTitle(windowTitle());
}

int CSzukSwobForm::CurrentOpisId() const
{
    if (m_doc.level != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return -1;
    return m_grid->GetCellInt(kIdColumn, m_grid->GetCurRow());
}

void CSzukSwobForm::OnEnter()
{
    if (m_doc.level == 0) {
        // The results of the existing table.
        if (m_resultTable.isEmpty())
            return;
        ++m_doc.level;
        ShowResults();
        return;
    }
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    if (StatementRefresh::Instance().openDescription)
        StatementRefresh::Instance().openDescription(opisId, m_grid->GetCellInt(kTypeColumn, m_grid->GetCurRow()));
}

// Goes one step back: from the results to the conditions, from the conditions to closing. The
// level returns to 0 before the dialog runs because OK adds one to it, so it goes 1, 0, 1.
void CSzukSwobForm::OnEscape()
{
    if (m_doc.level <= 0) {
        OnClose();
        return;
    }
    // The conditions again, pre-filled with the previous ones.
    m_doc.level = 0;
    Layout();
    RunConditionsDialog();
}

void CSzukSwobForm::AskConditionsAgain()
{
    // At level 0 OnEscape would close the window, so the command does nothing there.
    if (m_doc.level >= 1 && !m_closing)
        OnEscape();
}

void CSzukSwobForm::UpdateStatementButtons()
{
    CSelectedStatement& holder = LibraryStatement();
    const bool results = m_doc.level == 1 && m_grid->IsOpen();
    const int opisId = CurrentOpisId();
    if (!results || holder.GetSelectedId() <= 0) {
        m_add->setEnabled(false);
        m_remove->setEnabled(false);
        m_addAll->setEnabled(false);
        return;
    }
    // ContainsDescription gives -1 for "holds it", 0 for "does not" and -7 on failure. So -1
    // enables only the remove button, 0 only the add button, and -7 is treated like -1. Without a
    // current row both stay off.
    const int contains = opisId > 0 ? holder.ContainsDescription(opisId) : 0;
    m_remove->setEnabled(opisId > 0 && contains != 0);
    m_add->setEnabled(opisId > 0 && contains == 0);
    m_addAll->setEnabled(holder.CountNotIn(m_resultTable, m_countCondition, -1) > 0);
}

// refreshSearchResults comes back to this form's own handler, so the commands do not update the
// buttons themselves. An opisId of 0 is sent when no single description is concerned.
void CSzukSwobForm::Broadcast(int statementId, int opisId)
{
    StatementRefresh& r = StatementRefresh::Instance();
    emit r.refreshStatements(statementId, opisId);
    emit r.refreshDescriptionCard(statementId, opisId);
    emit r.refreshSearchResults(statementId, opisId);
    emit r.refreshCatalogue(statementId, opisId);
}

void CSzukSwobForm::OnAddDescription()
{
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    CSelectedStatement& holder = LibraryStatement();
    if (holder.GetRecordId() < 1) {
        CStatementChoiceDlg choice(this);
        if (choice.DoModal() != QDialog::Accepted)
            return;
        // Choice 1 creates a statement and then goes on to add the description. Any other choice
        // leads to choosing a statement and ends here, so this click adds nothing.
        if (choice.m_choice == 1) {
            CStatementEditDlg edit(this);
            if (edit.Run() != QDialog::Accepted)
                return;
        } else {
            OnChooseStatement();
            return;
        }
    }
    // Only an exact 0 leads to the insert: a description already held (-1) and a failed check (-7)
    // both skip it. The broadcast goes out in every case.
    if (holder.ContainsDescription(opisId) == 0)
        holder.AddDescription(opisId);
    Broadcast(holder.GetRecordId(), opisId);
}

void CSzukSwobForm::OnRemoveDescription()
{
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    CSelectedStatement& holder = LibraryStatement();
    holder.RemoveDescription(opisId);
    Broadcast(holder.GetRecordId(), opisId);
}

void CSzukSwobForm::OnAddAll()
{
    CSelectedStatement& holder = LibraryStatement();
    if (holder.GetSelectedId() <= 0 || m_resultTable.isEmpty())
        return;
    // CountToAdd tells the librarian about a failed count itself, so both that and "nothing to
    // add" can end here without another message.
    const int count = holder.CountToAdd(m_resultTable, m_countCondition, -1);
    if (count <= 0)
        return;
    // Both values go into one arg call, which replaces the markers in a single pass, so a
    // statement name containing "%1" is shown unchanged.
    const QString question = QStringLiteral("Ilość opisów do dodania: %1.\nAktualne zestawienie: '%2'\n\n Czy dodać opisy do aktualnego zestawienia?")
                                 .arg(QString::number(count), holder.GetSelectedName());
    if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    const int rc = holder.AddAll(m_resultTable, m_countCondition, -1, nullptr);
    // 0 and 1 are the ODBC codes SQL_SUCCESS and SQL_SUCCESS_WITH_INFO; both mean the call went
    // through.
    if (rc == 0 || rc == 1)
        VeyMessageBox(QStringLiteral("Opisy zostały dodane do zestawienia."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    Broadcast(holder.GetSelectedId(), 0);
}

void CSzukSwobForm::OnChooseStatement()
{
    // When the application has installed a statements window, the choice is made there and nothing
    // is broadcast here. The modal list is the fallback, and its result is announced by this form.
    if (CatalogueWork().openStatementsWindow) {
        CatalogueWork().openStatementsWindow();
        return;
    }
    CStatementListDlg dlg(this, &LibraryStatement());
    if (dlg.exec() == QDialog::Accepted)
        Broadcast(LibraryStatement().GetSelectedId(), 0);
}

void CSzukSwobForm::OnClose()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    if (!m_resultTable.isEmpty()) {
        (void)m_results.Drop();
        m_resultTable.clear();
    }
    CloseWindow();
}

void CSzukSwobForm::CloseWindow()
{
    // The closing runs from the event loop, after the calling slot or dialog code has returned.
    // The flag keeps a second request from queuing another close.
    if (m_closing)
        return;
    m_closing = true;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        QTimer::singleShot(0, sub, &QWidget::close);
    else
        QTimer::singleShot(0, this, &QWidget::close);
}

void CSzukSwobForm::closeEvent(QCloseEvent* event)
{
    // The close box drops the result table as "&Zamknij" does.
    if (m_grid->IsOpen())
        m_grid->Close(true);
    if (!m_resultTable.isEmpty()) {
        (void)m_results.Drop();
        m_resultTable.clear();
    }
    // Also stops a conditions dialog that showEvent has queued but not yet run.
    m_closing = true;
    QWidget::closeEvent(event);
}

bool CSzukSwobForm::eventFilter(QObject* watched, QEvent* event)
{
    if (HandleGridEnterEscape(m_grid, watched, event, [this] { OnEnter(); }, [this] { OnEscape(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CSzukSwobForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CSzukSwobForm::Layout()
{
    const bool results = m_doc.level == 1;
    QPushButton* row[] = {m_close, m_remove, m_add, m_addAll, m_choose};
    const int margin = 8, bh = 26;
    const int rowTop = height() - margin - bh;
    int x = width() - margin;
    // Buttons are placed from the right edge leftwards, so m_close is the rightmost. At a width of
    // 900 the first right edge is 892; a button 90 wide starts at 802 and the next one ends at
    // 794.
    for (QPushButton* b : row) {
        b->setVisible(results);
        const int bw = qMax(90, b->sizeHint().width());
        x -= bw;
        b->setGeometry(x, rowTop, bw, bh);
        x -= margin;
    }
    // What was found, on its own line above the buttons, as long as the form is wide.
    m_found->setVisible(results);
    const int foundW = qMax(100, width() - 2 * margin);
    // Without results the label takes no height and the grid reaches down to the margin. At a
    // height of 500 with a label of 26, rowTop is 466, the label starts at 432 and the grid's area
    // ends at 424 instead of 492.
    const int foundH = results ? qMax(bh, m_found->heightForWidth(foundW)) : 0;
    m_found->setGeometry(margin, rowTop - margin - foundH, foundW, foundH);
    const int bottom = results ? m_found->y() - margin : height() - margin;
    m_grid->PlaceInArea(QRect(margin, margin, qMax(100, width() - 2 * margin), qMax(60, bottom - margin)));
}
