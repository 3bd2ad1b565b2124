/*
 * Shows the copies of one stocktaking, book by book, in a window that marks them as found, closes
 * the stocktaking or presents its reports. The document holds the mode and the id; most methods
 * read the mode afresh, because filling the books or refreshing can run the close and change it
 * midway. SetupList opens the list for the current book and mode, then lays out and enables the
 * controls. A marking leads to Refresh, which moves on to the next unfinished book or to the
 * close. Two flags, m_refreshing and m_closing, stop these paths from re-entering themselves.
 */
#include "CSkontrumInwForm.h"

#include "CStocktakingFinishDlg.h"
#include "CStocktakingMarkDlg.h"
#include "StocktakingState.h"
#include "StocktakingStore.h"
#include "CHoldingCheckInfoDlg.h"
#include "CStocktakingInfoDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/ListIcons.h"
#include "ui/VeyResources.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <QShowEvent>
#include <QPushButton>

namespace {

// Shown by the three ways of marking (code field, current row, mark dialog), which work with the
// new storage only. The text is UTF-8 and has to be read with fromUtf8.
const char* const kLegacyRefusal = "Funkcja nie jest obsługiwana dla starego skontrum!";

void SetStocktakingOpen(int open)
{
    if (VeyApp().m_settings)
        VeyApp().m_settings->m_bStocktakingOpen = open;
}

} // namespace

// Without a connection the form uses the application's main one. When the mode is refused, the
// report choice is cancelled or no stocktaking is open, m_valid becomes false and no list is
// opened.
CSkontrumInwForm::CSkontrumInwForm(const QString& documentName, CSQLConnection* connection, QWidget* parent)
    : QWidget(parent), m_doc(std::make_unique<CSkontrumInwDoc>(connection ? connection : &VeyApp().m_mainConnection))
{
    setObjectName(QStringLiteral("CSkontrumInwForm"));
    // Closing deletes the form, so it must be created on the heap and not be used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    if (documentName.isEmpty())
        m_doc->OnNewDocument();
    else
        m_valid = m_doc->OnOpenDocument(documentName);

    setMinimumSize(600, 200);
    m_code = new QLineEdit(this);
    m_code->setPlaceholderText(QStringLiteral("Nr inwentarzowy lub kod kreskowy"));
    m_book = new QComboBox(this);
    m_reportKind = new QComboBox(this);
    // The order of the entries matters: the index goes to PrintReport as the report kind (0 to 4)
    // and selects the status condition in OpenList.
    m_reportKind->addItems({QStringLiteral("Lista braków"), QStringLiteral("Lista zainwentaryzowanych"),
                            QStringLiteral("Lista niepodlegających"), QStringLiteral("Protokół skontrum"),
                            QStringLiteral("Spis inwentarzowy")});
    // No letters that the main window's menus "Udostępnianie" and "Inne" have: Alt and the letter would
    // reach neither.
    m_markButton = new QPushButton(QStringLiteral("Usuń"), this);
    m_runButton = new QPushButton(QStringLiteral("Inw."), this);
    m_infoButton = new QPushButton(QStringLiteral("I&nfo"), this);
    m_finishButton = new QPushButton(QStringLiteral("Za&kończ"), this);
    m_printButton = new QPushButton(QStringLiteral("&Wydruk"), this);
    m_closeButton = new QPushButton(QStringLiteral("&Zamknij"), this);
    // The list with its search box; the form places both (PlaceControls).
    m_grid = new CVEYGrid(this, QRect(10, 10, 420, 300), true);
    m_grid->SetConnection(m_doc->Connection());
    m_grid->installEventFilter(this);
    if (m_grid->SearchBox())
        m_grid->SearchBox()->installEventFilter(this);
    m_code->installEventFilter(this);

    connect(m_code, &QLineEdit::returnPressed, this, [this] { MarkFromEdit(); });
    connect(m_book, &QComboBox::activated, this, [this](int i) { SelectBook(i); });
    connect(m_reportKind, &QComboBox::activated, this, [this](int) { SetupList(); });
    connect(m_markButton, &QPushButton::clicked, this, [this] { MarkCurrentRow(); });
    connect(m_runButton, &QPushButton::clicked, this, [this] { RunMarkDialog(); });
    connect(m_infoButton, &QPushButton::clicked, this, [this] { ShowInfo(); });
    connect(m_finishButton, &QPushButton::clicked, this, [this] { RunClose(); });
    connect(m_printButton, &QPushButton::clicked, this, [this] { PrintReport(); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OpenDescription(); });
    // In marking mode each change of row lays the form out again, which also renews the button
    // states and so counts the rows in the database.
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) {
        if (m_doc->m_nCurGrid == 0)
            Layout();
    });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) { SortBy(m_grid->m_selectedHeader); });
    connect(m_closeButton, &QPushButton::clicked, this, [this] { CloseWindow(); });
    // Leaves after the controls and connections are made, so that the event handlers and the
    // destructor find them in a refused form too.
    if (!m_valid)
        return;

    const int mode = m_doc->m_nCurGrid;
    // No open stocktaking to mark or close: no window.
    if (mode != 2 && m_doc->FindActiveStocktaking() <= 0) {
        m_valid = false;
        return;
    }
    if (mode == 0) {
        // Filling the books runs the close when nothing of the whole stocktaking is left to find.
        FillBooks(true);
        // The mode is read again instead of using the local copy: FillBooks may have run the
        // close, and a completed close has already switched to the reports.
        if (m_doc->m_nCurGrid == 0) {
            if (m_book->count() > 0) {
                // Setting the index from code does not emit activated(), so SelectBook does not
                // run and the document's book name is set by hand. Starts at the first book with
                // something left to find.
                m_book->setCurrentIndex(qMax(0, FirstOpenBook()));
                m_doc->m_strBook = m_book->currentText();
                m_code->setEnabled(true);
            } else {
                m_book->setEnabled(false);
                m_code->setEnabled(false);
                VeyMessageBox(QStringLiteral("Wszystkie pozycje objęte skontrum zostały zainwentaryzowane."),
                              Vey::MB_OK | Vey::MB_ICONINFORMATION);
                m_doc->m_nCurGrid = 1;
            }
        }
    } else {
        FillBooks();
        if (m_book->count() > 0) {
            m_book->setCurrentIndex(0);
            m_doc->m_strBook = m_book->currentText();
        }
    }
    m_reportKind->setCurrentIndex(0);
    SetupList();
}

void CSkontrumInwForm::showEvent(QShowEvent* event)
{
    // Done once: a second pass would undo the user's own size and position and connect the signal
    // again.
    if (!m_shown) {
        m_shown = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        // The frame takes 15/16 of the main window's work area in width and 9/10 in height, centred.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            if (QMdiArea* area = sub->mdiArea()) {
                const QSize client = area->viewport() ? area->viewport()->size() : area->size();
                // Multiplies before dividing to keep the integer result exact: a work area of 1600
                // x 1000 gives 1500 x 900, placed at (50, 50). The size is read back for centring
                // because the minimum size may have enlarged it, and qMax keeps the top-left
                // corner inside the area.
                const int w = client.width() * 15 / 16, h = client.height() * 9 / 10;
                sub->resize(w, h);
                sub->move(qMax(0, (client.width() - sub->width()) / 2), qMax(0, (client.height() - sub->height()) / 2));
            }
            // Activating the window enables its buttons.
            connect(sub, &QMdiSubWindow::windowStateChanged, this, [this](Qt::WindowStates before, Qt::WindowStates now) {
                if ((now & Qt::WindowActive) && !(before & Qt::WindowActive))
                    OnActivateView();
            });
        }
    }
    QWidget::showEvent(event);
}

void CSkontrumInwForm::changeEvent(QEvent* event)
{
    // isActiveWindow() speaks for the top-level window, so this covers a return to the whole
    // application window; the sub-window signal connected in showEvent covers switching between
    // MDI windows.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        OnActivateView();
    QWidget::changeEvent(event);
}

void CSkontrumInwForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Only the geometry is redone here. The button states need a database count, which would be
    // too much for each step of a resize.
    PlaceControls();
}

void CSkontrumInwForm::OnActivateView() { EnableButtons(); }

int CSkontrumInwForm::FirstOpenBook() const
{
    // The stocktaking's id names a row of the storage it is kept in.
    const auto remaining = m_doc->IsLegacy() ? Stocktaking::LegacyRemainingCount : Stocktaking::RemainingCount;
    for (int i = 0; i < m_book->count(); ++i) {
        if (remaining(m_doc->Connection(), m_doc->GetHoldingCheckId(), m_book->itemData(i).toInt()) > 0)
            return i;
    }
    return m_book->count() > 0 ? 0 : -1;
}

CSkontrumInwForm::~CSkontrumInwForm()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

bool CSkontrumInwForm::eventFilter(QObject* watched, QEvent* event)
{
    // Escape empties the search box or the code field that holds text, else closes the window.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        (watched == m_code || (m_grid->SearchBox() && watched == m_grid->SearchBox()))) {
        if (watched == m_code && !m_code->text().isEmpty()) {
            m_code->clear();
        } else if (watched != m_code && !m_grid->SearchBox()->text().isEmpty()) {
            // The search box is emptied through the grid's own close and reopen, not by clearing
            // its text here.
            if (m_grid->IsOpen()) {
                m_grid->Close(false);
                m_grid->Open();
            }
        } else {
            CloseWindow();
        }
        return true;
    }
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OpenDescription();
            return true;
        }
        if (key == Qt::Key_Delete) {
            // Delete marks a row in marking mode alone, but the key is consumed in the other modes
            // as well.
            if (m_doc->m_nCurGrid == 0)
                MarkCurrentRow();
            return true;
        }
        if (key == Qt::Key_Escape) {
            CloseWindow();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The book's id is the item data set by FillBooks; 0 stands for no book chosen.
int CSkontrumInwForm::BookId() const { return m_book->currentIndex() >= 0 ? m_book->currentData().toInt() : 0; }


int CSkontrumInwForm::RowCount() const
{
    // The grid fetches only the rows it shows: the list's size comes from the database.
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return 0;
    int count = 0;
    // Counts with the same table and condition that OpenList gave the grid, so m_listFilter must
    // stay in step with SetFilter. If the query fails, the grid's own row count is the fallback.
    if (!Sql::ScalarInt(m_doc->Connection(), QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(m_grid->m_table, m_listFilter), count))
        return m_grid->GetRowCount();
    return count;
}

// Reloads the combo with the books of the stocktaking; the source depends on storage and mode. The
// combo is cleared first, so a failed read leaves it empty and returns false. The document's
// m_strBook is not updated here; callers do that. With closeWhenDone it can run the whole close,
// after which mode, id and book list may all differ from before the call.
bool CSkontrumInwForm::FillBooks(bool closeWhenDone)
{
    m_book->clear();
    const int id = m_doc->GetHoldingCheckId();
    const int mode = m_doc->m_nCurGrid;
    CSQLConnection* c = m_doc->Connection();
    QString sql;
    if (m_doc->IsLegacy() && mode == 0) {
        sql = QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in (SELECT zasob.zas_ksinw_id "
                             "FROM skontrum join zasob on skontrum.sk_zas_id=zasob.zas_id AND skontrum.sk_ski_id = %1 "
                             "group by zasob.zas_ksinw_id) ORDER BY KSINW_NUM")
                  .arg(id);
    } else if (m_doc->IsLegacy()) {
        // The books named in the stocktaking's record (every book without one); only numbers reach the query.
        QList<QStringList> info;
        if (!Sql::Rows(c, QStringLiteral("select ski_ksinw_lista from skontrum_info where ski_id = %1 ").arg(id), info)) {
            VeyMessageBox(QStringLiteral("Błąd podczas odczytu zakresu ksiąg inw. w skontrum!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
        if (info.isEmpty()) {
            sql = QStringLiteral("SELECT ksinw_id, ksinw_nazwa, KSINW_WYR_LIT FROM ksiega_inw ORDER BY ksinw_num");
        } else {
            QStringList ids;
            // Parts that are not numbers are dropped: "3, 5,x" becomes "3,5".
            for (const QString& part : info.first().value(0).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const int book = part.trimmed().toInt(&ok);
                if (ok)
                    ids << QString::number(book);
            }
            // "in ()" is not valid SQL, while "in (NULL)" matches no row, so a record that names
            // no usable book gives an empty list instead of an error.
            if (ids.isEmpty())
                ids << QStringLiteral("NULL");
            sql = QStringLiteral("SELECT ksinw_id, ksinw_nazwa, KSINW_WYR_LIT FROM ksiega_inw WHERE ksinw_id in (%1) ORDER BY ksinw_num")
                      .arg(ids.join(QLatin1Char(',')));
        }
    } else if (mode == 0) {
        sql = QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in (SELECT distinct "
                             "inventorybookid FROM HOLDINGCHECKENTRY WHERE holdingcheckid=%1) ORDER BY KSINW_NUM")
                  .arg(id);
    } else {
        sql = QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA, KSINW_WYR_LIT FROM KSIEGA_INW WHERE KSINW_ID in (SELECT inventorybookid "
                             "FROM HOLDINGCHECKINVBOOK WHERE holdingcheckid=%1) ORDER BY KSINW_NUM")
                  .arg(id);
    }
    QList<QStringList> rows;
    if (!Sql::Rows(c, sql, rows)) {
        VeyMessageBox(QStringLiteral("Błąd podczas odczytu zakresu ksiąg inw. w skontrum!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    for (const QStringList& r : rows)
        m_book->addItem(r.value(1), r.value(0).toInt());
    // Marking with nothing left to find anywhere in the stocktaking: on to the close.
    if (closeWhenDone && mode == 0 && !m_doc->IsLegacy() && Stocktaking::RemainingCount(c, id) == 0) {
        VeyMessageBox(QStringLiteral("Wszystkie egzemplarze objęte skontrum zostały zinwentaryzowane!"),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        RunClose();
    }
    return true;
}

void CSkontrumInwForm::SelectBook(int index)
{
    // Changes nothing when the user picked the entry, but is needed for the calls from RefreshList
    // and RunClose.
    m_book->setCurrentIndex(index);
    m_doc->m_strBook = m_book->currentText();
    m_code->clear();
    SetupList();
}

void CSkontrumInwForm::SetupList()
{
    const int mode = m_doc->m_nCurGrid;
    static const char* const titles[] = {"Inwentaryzacja", "Skontrum - zakończenie", "Skontrum - raporty"};
    setWindowTitle(QString::fromUtf8(titles[qBound(0, mode, 2)]));
    // Back to the order by number; an order chosen from a header does not outlive a change of
    // book, mode or report kind.
    m_sortColumn = -1;
    OpenList();
    // Must follow OpenList, since the buttons are enabled according to the rows of the list just
    // opened.
    Layout();
    if (mode == 0 && !m_doc->IsLegacy() && m_book->count() > 0 && RowCount() == 0)
        VeyMessageBox(QStringLiteral("Zinwentaryzowano już wszystkie pozycje z tej księgi."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    // The old storage's list ends with a refresh: a window closing an old stocktaking starts the close
    // at once. A set-up made by a refresh (after a close or a cancelled one) does not refresh again.
    if (m_doc->IsLegacy() && !m_refreshing)
        Refresh();
}

// Rebuilds the grid for the current storage, book, mode and report kind. The optional seek key and
// row let a refresh return to where the user was; the grid is closed first because columns, table
// and filter all change.
void CSkontrumInwForm::OpenList(const QString& seek, int row)
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    const int id = m_doc->GetHoldingCheckId();
    // Without a stocktaking or a book the grid stays closed, and RowCount then reports 0.
    if (id <= 0 || m_book->currentIndex() < 0)
        return;
    const int mode = m_doc->m_nCurGrid;
    const bool legacy = m_doc->IsLegacy();
    m_grid->m_orderBy.clear();
    int numberColumn = 0;
    if (legacy) {
        // Ten columns are read and the first five are shown; the rest carry the ids and the status
        // that the code needs. The order of the select list must match the column indexes used
        // with GetCellInt.
        m_grid->SetColumnCount(10, 5);
        m_grid->m_table = QStringLiteral("sk_lista");
        m_grid->m_selectList = QStringLiteral("typ2, zas_nri_lit, zks_sygnat, opis_autor, opis_tytul, zas_nri, opis_id, sk_zas_id, "
                                              "sk_id, sk_ub");
        m_listFilter = QStringLiteral(" sk_ski_id = %1 and  zas_ksinw_id = %2 ").arg(QString::number(id), QString::number(BookId()));
        m_grid->SetFilter(m_listFilter);
        const struct {
            const char* title;
            int width;
        } columns[] = {{"Typ", 5}, {"Nr inw.", 10}, {"Sygnatura", 15}, {"Autor - Hasło", 25}, {"Tytuł - ozn. tomu", 55}};
        for (int i = 0; i < 5; ++i)
            m_grid->SetColumn(i, QString::fromUtf8(columns[i].title), columns[i].width, 1, i == 0 ? 1 : 0, true);
        CVEYGridColumn& number = m_grid->m_columns[ColNri];
        number.m_iconColumn = true;
        number.m_iconWithText = true;
        number.m_iconSourceColumn = OldColStatus;
        number.m_icons = {VeyResources::Icon(207), VeyResources::Icon(300), VeyResources::Icon(301)};
        number.m_iconMap = {{0, 0}, {1, 1}, {2, 2}};
        numberColumn = OldColNri;
        m_grid->SetMarkColumns(7, 0, true);
    } else {
        m_grid->SetColumnCount(13, 7);
        m_grid->m_table = QStringLiteral("SK_LISTA_2");
        m_grid->m_selectList = QStringLiteral("typ2, zas_nri_lit, barcode, signature, author, title, titlepartnumber, price, currency, "
                                              "inventorynumber, inventorybookid, holdingcheckid, status");
        QString status;
        // Outside report mode the list keeps to status below 3 whatever kind is chosen. In report
        // mode kind 0 does the same, kind 1 takes status 3 and kind 2 takes 4 and 5; kinds 3 and 4
        // add no condition and list the whole book.
        if (mode != 2 || m_reportKind->currentIndex() == 0)
            status = QStringLiteral(" and (status<%1) ").arg(3);
        else if (m_reportKind->currentIndex() == 1)
            status = QStringLiteral(" and (status=%1) ").arg(3);
        else if (m_reportKind->currentIndex() == 2)
            status = QStringLiteral(" and (status in (%1, %2) ) ").arg(QString::number(5), QString::number(4));
        // For stocktaking 12, book 4 and marking mode this gives, apart from spacing,
        // "(holdingcheckid = 12) and (inventorybookid = 4) and (status<3)". RowCount reuses the
        // text.
        m_listFilter = QStringLiteral(" (holdingcheckid = %1) and (%2) %3 ")
                           .arg(QString::number(id),
                                QStringLiteral(" inventorybookid = %1 ").arg(BookId()), status);
        m_grid->SetFilter(m_listFilter);
        const struct {
            const char* title;
            int width;
        } columns[] = {{"Typ", 5},           {"Nr inw.", 8}, {"Kod kreskowy", 12}, {"Sygnatura", 12},
                       {"Autor - Hasło", 20}, {"Tytuł", 40}, {"Ozn. tomu", 6}};
        for (int i = 0; i < 7; ++i)
            m_grid->SetColumn(i, QString::fromUtf8(columns[i].title), columns[i].width, 1, i == 0 ? 1 : 0, true);
        CVEYGridColumn& number = m_grid->m_columns[ColNri];
        number.m_iconColumn = true;
        number.m_iconWithText = true;
        number.m_iconSourceColumn = ColStatus;
        // OpenList runs again and again on the same grid, so the icons are cleared before they are
        // appended.
        number.m_icons.clear();
        number.m_iconMap.clear();
        int i = 0;
        // The position in this list is the status: 0 takes icon 207, 3 takes 510 and 5 takes 513.
        // Reordering the list would change the picture shown for a status.
        for (int icon : {207, 300, 301, 510, 512, 513}) {
            number.m_icons.append(VeyResources::Icon(icon));
            number.m_iconMap.insert(i, i);
            ++i;
        }
        numberColumn = ColInventoryNumber;
    }
    CVEYGridColumn& type = m_grid->m_columns[ColType];
    type.m_iconColumn = true;
    type.m_iconSourceColumn = 0;
    LoadListIcons(type.m_icons, true);
    type.m_iconMap.clear();
    for (int k = 0; k < type.m_icons.size(); ++k)
        type.m_iconMap.insert(k, k);
    // The order: by the number unless a header chose another column; "Nr inw." sorts by the number.
    const bool byNumber = m_sortColumn < 0 || m_sortColumn == ColNri;
    m_grid->m_sortColumn = byNumber ? numberColumn : m_sortColumn;
    m_grid->m_numericSort = byNumber;
    m_grid->m_ascending = true;
    m_grid->Open();
    if (!seek.isEmpty() && m_grid->GetRowCount() >= m_grid->GetVisibleRowCount())
        m_grid->Seek(seek);
    // A marked row leaves the list, so the old index now points at its successor. If row 9 was the
    // last and has gone, qMin(9, 8) puts the cursor on the new last row. The default of -1 leaves
    // the cursor alone.
    if (row >= 0 && m_grid->GetRowCount() > 0)
        m_grid->SetCurRow(qMin(row, m_grid->LastRow()));
}

void CSkontrumInwForm::SortBy(int column)
{
    if (!m_grid->IsOpen() || column < 0 || column == ColType)
        return;
    // Kept in the member because a refresh calls OpenList again and should keep the chosen order.
    m_sortColumn = column;
    OpenList();
    Layout();
}

int CSkontrumInwForm::CurrentNumber() const
{
    // Returns 0 when there is no current row, so callers check RowCount before they use the
    // number.
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return 0;
    return m_grid->GetCellInt(m_doc->IsLegacy() ? int(OldColNri) : int(ColInventoryNumber), m_grid->GetCurRow());
}

void CSkontrumInwForm::OpenDescription()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    // Turns the row's type into the code passed to the hook: 0 gives 10, 2 gives 30.
    const int type = (m_grid->GetCellInt(ColType, row) + 1) * 10;
    int descriptionId = 0;
    if (m_doc->IsLegacy()) {
        // The old list carries the description's id in a column of its own. The new one does not,
        // so there the id is looked up by book and inventory number, and a missing copy or an id
        // of 0 ends with the message box.
        descriptionId = m_grid->GetCellInt(OldColDescriptionId, row);
    } else if (!Sql::ScalarInt(m_doc->Connection(),
                               QStringLiteral("SELECT ZAS_OPIS_ID FROM ZASOB WHERE ZAS_KSINW_ID=%1 AND ZAS_NRI=%2")
                                   .arg(QString::number(m_grid->GetCellInt(ColBookId, row)),
                                        QString::number(m_grid->GetCellInt(ColInventoryNumber, row))),
                               descriptionId) ||
               descriptionId <= 0) {
        VeyMessageBox(QStringLiteral("Brak opis w bazie."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (StocktakingWindowServices().openDescription)
        StocktakingWindowServices().openDescription(descriptionId, type);
}

void CSkontrumInwForm::PrintReport()
{
    const int id = m_doc->GetHoldingCheckId();
    // The old storage has a single report, made per book; the new one has a report per kind and is
    // not given the book. qMax covers a combo without a selection, whose index is -1.
    if (m_doc->IsLegacy())
        m_doc->PrintLegacyReport(id, BookId(), this);
    else
        m_doc->PrintReport(id, qMax(0, m_reportKind->currentIndex()), this);
}

void CSkontrumInwForm::Layout()
{
    const int mode = m_doc->m_nCurGrid;
    const bool legacy = m_doc->IsLegacy();
    m_code->setVisible(mode == 0);
    m_markButton->setVisible(mode == 0);
    m_runButton->setVisible(mode == 0);
    m_finishButton->setVisible(mode == 1);
    m_reportKind->setVisible((mode == 1 || mode == 2) && !legacy);
    m_printButton->setVisible(mode == 1 || mode == 2);
    m_book->setVisible(true);
    m_infoButton->setVisible(true);
    m_closeButton->setVisible(true);
    // Placement comes after the visibility calls, because PlaceControls gives room only to the
    // controls that are not hidden.
    PlaceControls();
    EnableButtons();
}

void CSkontrumInwForm::PlaceControls()
{
    const int margin = 8;
    int rowH = m_closeButton->sizeHint().height();
    for (QWidget* w : std::initializer_list<QWidget*>{m_code, m_book, m_reportKind})
        rowH = qMax(rowH, w->sizeHint().height());
    // "&Zamknij" in the bottom-right corner; the edit, the combos and the buttons in one row beside it.
    const int rowY = height() - margin - rowH;
    const int closeW = qMax(80, m_closeButton->sizeHint().width());
    m_closeButton->setGeometry(width() - margin - closeW, rowY, closeW, rowH);
    struct Item {
        QWidget* widget;
        int width; // the usual width; 0: as wide as the control asks
        int fits;  // what it shows whole: the edit its hint, a list its longest entry
    };
    QList<Item> row;
    for (const Item& item : {Item{m_code, 150, 0}, Item{m_book, 190, 0}, Item{m_reportKind, 180, 0}, Item{m_markButton, 0, 0},
                             Item{m_runButton, 0, 0}, Item{m_infoButton, 0, 0}, Item{m_finishButton, 0, 0},
                             Item{m_printButton, 0, 0}}) {
        // isHidden() reflects what Layout set even before the form is on screen, when isVisible()
        // would still be false for each control.
        if (item.widget->isHidden())
            continue;
        // The code field must show its whole hint, plus 16 pixels for the frame. The wider of this
        // and the usual width is taken, so width minus fits is not negative below.
        const int fits = item.widget == m_code ? m_code->fontMetrics().horizontalAdvance(m_code->placeholderText()) + 16
                                               : qMax(70, item.widget->sizeHint().width());
        row.append({item.widget, qMax(item.width, fits), fits});
    }
    // Where the row would reach "&Zamknij", the fields give up their room beyond what they show.
    int over = margin - 6 - (width() - margin - closeW - margin);
    for (const Item& item : std::as_const(row))
        over += item.width + 6;
    for (Item& item : row) {
        // Controls give way from left to right. With 32 to lose, a 190-wide book list that fits in
        // 120 shrinks to 158 and the rest keep their widths. Buttons already have the width they
        // need and give nothing.
        const int give = qBound(0, over, item.width - item.fits);
        item.width -= give;
        over -= give;
    }
    int x = margin;
    for (const Item& item : std::as_const(row)) {
        item.widget->setGeometry(x, rowY, item.width, rowH);
        x += item.width + 6;
    }
    // The list from the top-left corner, 24 pixels narrower than the form, its search box under it.
    m_grid->PlaceInArea(QRect(margin, margin, qMax(40, width() - 24), qMax(60, rowY - margin - margin)));
}

void CSkontrumInwForm::EnableButtons()
{
    const int mode = m_doc->m_nCurGrid;
    // Asked once and kept, since RowCount sends a query.
    const bool rows = RowCount() > 0;
    m_code->setEnabled(mode == 0 && rows);
    m_markButton->setEnabled(mode == 0 && rows);
    m_runButton->setEnabled(mode == 0 && rows);
    // In report mode printing stays possible with an empty list; in closing mode it needs rows.
    m_printButton->setEnabled(mode == 2 || (mode == 1 && rows));
    m_infoButton->setEnabled(rows);
    m_book->setEnabled(m_book->count() > 0);
}

void CSkontrumInwForm::MarkFromEdit()
{
    if (m_doc->m_nCurGrid != 0)
        return;
    if (m_doc->IsLegacy()) {
        VeyMessageBox(QString::fromUtf8(kLegacyRefusal), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (m_code->text().trimmed().isEmpty())
        return;
    // The book's letter mark as it is now, not as the list of books was read.
    QString mark;
    // If the letter mark cannot be read or the marking is refused, the typed code stays in the
    // field to be corrected.
    if (!CStocktakingMarkDlg::MarkInForce(m_doc->Connection(), BookId(), mark) || !MarkAndRefresh(m_code->text(), mark))
        return;
    m_code->clear();
    // Keeps the field ready, so the next code can be typed or scanned without a click.
    m_code->setFocus();
}

void CSkontrumInwForm::MarkCurrentRow()
{
    // The row count is checked first because CurrentNumber gives 0 without a row, and that must
    // not be sent as a number to mark.
    if (m_doc->m_nCurGrid != 0 || RowCount() <= 0)
        return;
    if (m_doc->IsLegacy()) {
        VeyMessageBox(QString::fromUtf8(kLegacyRefusal), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // The row's own inventory number, without the book's letter mark.
    MarkAndRefresh(QString::number(CurrentNumber()), QString());
}

// Marks one copy and brings the window up to date. Returns true when the list was refreshed, which
// includes a failed marking and a copy already found; it returns false when the stocktaking has
// been closed or the code was turned down.
bool CSkontrumInwForm::MarkAndRefresh(const QString& code, const QString& letterMark)
{
    using Stocktaking::MarkResult;
    const MarkResult result = CStocktakingMarkDlg::MarkWithBoxes(m_doc->Connection(), m_doc->GetHoldingCheckId(), code, BookId(),
                                                                 letterMark, true, false);
    if (result == MarkResult::Closed) {
        // Closed at another workstation meanwhile: the mark is refused.
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        SetStocktakingOpen(0);
        CloseWindow();
        return false;
    }
    // A failed marking and a copy found elsewhere meanwhile refresh the list as well.
    if (result != MarkResult::Marked && result != MarkResult::Error && result != MarkResult::AlreadyFound)
        return false;
    Refresh();
    return true;
}

void CSkontrumInwForm::Refresh()
{
    // For the old storage SetupList ends in Refresh, and RefreshList can reach SetupList again
    // through SelectBook or RunClose. The flag cuts this circle after one round.
    if (m_refreshing)
        return;
    m_refreshing = true;
    RefreshList();
    m_refreshing = false;
}

void CSkontrumInwForm::RefreshList()
{
    const int mode = m_doc->m_nCurGrid;
    const bool open = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    // Row and key are taken before OpenList, which closes the grid and loses both.
    const int row = open ? m_grid->GetCurRow() : 0;
    const QString key = open ? m_grid->KeyOfRow(row) : QString();
    OpenList(key, row);
    Layout();
    // In closing mode a refresh leads straight to the finish dialog, whatever the list holds.
    if (mode == 1) {
        RunClose();
        return;
    }
    if (mode == 2 || RowCount() > 0)
        return;
    // The book is done: the next one with something left to find, or the close when nothing is left anywhere.
    FillBooks(true);
    // FillBooks may have closed the stocktaking and set up the reports by now. Going on would
    // replace that view with a book chosen for marking, so the mode is read again.
    if (m_doc->m_nCurGrid != 0 || m_book->count() == 0)
        return;
    SelectBook(qMax(0, FirstOpenBook()));
}

void CSkontrumInwForm::RunClose()
{
    // FillBooks and RefreshList both call this method, and it calls FillBooks and SetupList
    // itself; without the flag a second finish dialog could open on top of the first.
    if (m_closing)
        return;
    m_closing = true;
    // Id and storage are saved now because a successful Close resets the document's id to 0.
    const int id = m_doc->GetHoldingCheckId();
    const bool legacy = m_doc->IsLegacy();
    CStocktakingFinishDlg dlg(this, m_doc->Connection(), id, legacy);
    if (dlg.exec() != QDialog::Accepted) {
        // Cancelling leads to marking mode, even in a window that was opened for closing. The
        // books are then refilled, since each mode reads them from a different place.
        m_doc->m_nCurGrid = 0;
        m_closing = false;
        FillBooks(false);
        if (m_book->count() > 0)
            SelectBook(0);
        else
            SetupList();
        return;
    }
    const Stocktaking::CloseFields f = dlg.Fields();
    // The document has already shown its own message with the cause. The mode is unchanged on this
    // path, so the close can be tried again.
    if (!m_doc->Close(f.endDate, f.startNote, f.endNote, f.committee, f.committeeNotes, f.inspectionBasis, f.attachments)) {
        VeyMessageBox(QStringLiteral("Wystąpił błąd. Nie udało się zakończyć skontrum."), Vey::MB_OK | Vey::MB_ICONERROR);
        m_closing = false;
        return;
    }
    SetStocktakingOpen(0);
    if (VeyApp().m_settings) {
        int count = 0;
        // A failed query or a count of 0 leaves the stored number as it was.
        if (Sql::ScalarInt(m_doc->Connection(), QStringLiteral("select count(*) from HOLDINGCHECK"), count) && count > 0)
            VeyApp().m_settings->m_nStocktakingCount = count;
    }
    VeyMessageBox(QStringLiteral("Skontrum zostało zakończone - raport ze skontrum jest gotowy."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    // Puts the closed stocktaking back, so that the books, list and reports below belong to it.
    // Without this the next lookup would search for an open one.
    m_doc->SetHoldingCheck(id, legacy);
    FillBooks();
    if (m_book->count() > 0)
        m_book->setCurrentIndex(0);
    SetupList();
    // Lowered last, so nothing started by SetupList can begin another close.
    m_closing = false;
}

void CSkontrumInwForm::ShowInfo()
{
    const int id = m_doc->GetHoldingCheckId();
    // The two storages number their stocktakings separately, so the id goes to the dialog that
    // belongs to its storage.
    if (m_doc->IsLegacy()) {
        CStocktakingInfoDlg dlg(this, m_doc->Connection());
        dlg.SetSkontrumId(id);
        dlg.exec();
        return;
    }
    CHoldingCheckInfoDlg dlg(this, m_doc->Connection());
    dlg.SetHoldingCheckId(id);
    dlg.exec();
}

void CSkontrumInwForm::CloseWindow()
{
    // Inside the MDI area the frame is closed together with the form; a form without such a frame
    // closes itself.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void CSkontrumInwForm::RunMarkDialog()
{
    if (m_doc->IsLegacy()) {
        VeyMessageBox(QString::fromUtf8(kLegacyRefusal), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // Asks the database before the dialog opens, because the stocktaking may have been closed at
    // another workstation since this window was opened.
    if (StocktakingState::GetParamInt(*m_doc->Connection()) == 0) {
        VeyMessageBox(QStringLiteral("Skontrum zostało zakończone"));
        SetStocktakingOpen(0);
        CloseWindow();
        return;
    }
    // The dialog starts with the number of the current row, or empty when the list has none.
    const QString initial = RowCount() > 0 ? QString::number(CurrentNumber()) : QString();
    CStocktakingMarkDlg dlg(this, m_doc.get(), m_doc->IsLegacy(), true, initial, BookId());
    dlg.m_afterMark = [] {
        // Refreshes each open stocktaking form, not just this one, since others may list the same
        // copies. The m_refreshing flag of each form covers a call that arrives during its own
        // refresh.
        for (QWidget* w : QApplication::allWidgets())
            if (auto* form = qobject_cast<CSkontrumInwForm*>(w))
                form->Refresh();
    };
    dlg.exec();
}
