/*
 * Lists the copies of the inventory book picked in the combo box and hands the current copy to the
 * editCopyBarcode service to receive its barcode. The first showing fills the books and then the
 * grid; after that, picking a book or switching the missing-only mode rebuilds the grid through
 * ListCopies, which reads both settings afresh. Cells are read by the Column enum, so the select
 * list, the column setup and the readers must keep the same order.
 */
#include "CKodyForm.h"

#include "WindowPlacement.h"
#include "CatalogueWorkServices.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/VeyResources.h"

#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>

// The seven expressions stand in the order of the Column enum. The first is text for display;
// ZAS_NRI comes again on its own so that the list can be sorted by number and the request can
// carry the plain value.
QString CKodyForm::SelectList()
{
    return QStringLiteral("CAST(ZAS_NRI AS VARCHAR(10)) || KSINW_WYR_LIT, ZAS_BARCOD, OPIS_AUTOR, OPIS_TYTUL, ZAS_ID, "
                          "ZAS_NRI, ZAS_STATUS");
}

QString CKodyForm::Condition(int bookId, bool missingOnly)
{
    // An empty string counts as no barcode just as NULL does, so both are tested.
    if (missingOnly)
        return QStringLiteral("(ZAS_TYP = 0 AND ((ZAS_BARCOD IS NULL) OR length(ZAS_BARCOD) = 0) AND KSINW_ID = %1)").arg(bookId);
    return QStringLiteral("(ZAS_TYP = 0 AND KSINW_ID = %1)").arg(bookId);
}

QString CKodyForm::DescriptionText(const QString& title, const QString& author)
{
    // Title "T" and author "A" give "T / A"; without a title the separator goes too and "A" is
    // left.
    return title.isEmpty() ? author : title + QStringLiteral(" / ") + author;
}

CKodyForm::CKodyForm(QWidget* parent, CSQLConnection* connection)
    : QWidget(parent), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QStringLiteral("Kody kreskowe"));
    m_grid = new CVEYGrid(this, QRect(8, 8, 600, 330), true);
    m_grid->SetConnection(m_connection);
    m_grid->installEventFilter(this);
    m_books = new CVEYComboBox(this);
    m_give = new QPushButton(QStringLiteral("&Nadaj"), this);
    m_missing = new QPushButton(QStringLiteral("&Braki"), this);
    m_close = new QPushButton(QStringLiteral("&Zamknij"), this);
    connect(m_give, &QPushButton::clicked, this, &CKodyForm::OnGiveBarcode);
    connect(m_missing, &QPushButton::clicked, this, &CKodyForm::OnToggleMissing);
    connect(m_close, &QPushButton::clicked, this, &CKodyForm::CloseWindow);
    // activated fires on the user's choice only, so setting the index in FillBooks does not list
    // the copies; showEvent does that itself.
    connect(m_books, qOverload<int>(&QComboBox::activated), this, [this](int) { ListCopies(); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnGiveBarcode(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { OnSelChange(); });
    resize(640, 440);
}

CKodyForm::~CKodyForm()
{
    // The grid is a child widget and still exists here; the base destructor deletes it afterwards.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CKodyForm::showEvent(QShowEvent* event)
{
    // Later showings keep the chosen book and mode. The flag is set first, so a show event
    // arriving during the set-up does not start it again.
    if (!m_initialised) {
        m_initialised = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        UpdateTitle();
        // It fills the main window, and has a size of its own to come back to when it no longer does.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            if (!sub->isMaximized())
                FitToWorkArea(this);
            sub->showMaximized();
        }
        m_missingOnly = false;
        FillBooks();
        ListCopies();
    }
    QWidget::showEvent(event);
}

void CKodyForm::FillBooks()
{
    m_books->clear();
    QList<QStringList> rows;
    // When the query fails the box stays empty, and ListCopies then asks for book 0.
    if (!Sql::Rows(m_connection, QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA FROM KSIEGA_INW ORDER BY KSINW_NUM"), rows))
        return;
    for (const QStringList& r : rows)
        m_books->addItem(r.value(1), r.value(0).toInt());
    if (m_books->count() > 0)
        m_books->setCurrentIndex(0);
}

void CKodyForm::ListCopies()
{
    // Every rebuild starts from a closed grid: the columns, filter and sorting below are set
    // before Open reads the rows.
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(7, 4);
    m_grid->SetColumn(0, QStringLiteral("Nr inw."), 15, 1);
    CVEYGridColumn& number = m_grid->m_columns[0];
    number.m_iconColumn = true;
    number.m_iconWithText = true;
    number.m_iconSourceColumn = StatusColumn;
    // The status picks the icon: one for a copy in the collection, another for a withdrawn one.
    number.m_icons = {VeyResources::Icon(207), VeyResources::Icon(213)};
    number.m_iconMap = {{0, 0}, {1, 1}};
    m_grid->SetColumn(1, QStringLiteral("Kod"), 15, 1);
    m_grid->SetColumn(2, QStringLiteral("Autor (hasło główne)"), 35, 1);
    m_grid->SetColumn(3, QStringLiteral("Tytuł"), 35, 1);
    m_grid->m_table = QStringLiteral("ZASOB_BARCOD");
    m_grid->m_selectList = SelectList();
    m_grid->m_orderBy.clear();
    // Without a book the list is empty.
    const int bookId = m_books->count() > 0 ? m_books->currentData().toInt() : 0;
    m_grid->m_filter = Condition(bookId, m_missingOnly);
    // The button names the list the next click brings, not the one on view.
    m_missing->setText(m_missingOnly ? QStringLiteral("Kody") : QStringLiteral("Braki"));
    // Sorting goes by the numeric column, not the text shown: as text, 10 would come before 9.
    m_grid->m_sortColumn = NriColumn;
    m_grid->m_ascending = true;
    m_grid->m_numericSort = true;
    m_grid->Open();
    // The new list may start on a withdrawn copy or be empty, so the button state is worked out
    // again.
    OnSelChange();
}

void CKodyForm::OnToggleMissing()
{
    m_missingOnly = !m_missingOnly;
    UpdateTitle();
    ListCopies();
}

void CKodyForm::UpdateTitle()
{
    setWindowTitle(m_missingOnly ? QStringLiteral("Kody kreskowe - braki") : QStringLiteral("Kody kreskowe"));
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setWindowTitle(windowTitle());
}

void CKodyForm::OnSelChange()
{
    const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
    // A withdrawn copy keeps its barcode: the button is off on it (Enter and a double click still work).
    m_give->setEnabled(!(rows && m_grid->GetCellInt(StatusColumn, m_grid->GetCurRow()) == 1));
}

void CKodyForm::OnGiveBarcode()
{
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    // The row number is kept because the list may be shorter after the edit. All cells are read
    // before the view is saved and the dialog runs.
    const int row = m_grid->GetCurRow();
    CopyBarcodeRequest copy;
    copy.copyId = m_grid->GetCellInt(CopyIdColumn, row);
    copy.inventoryNumber = m_grid->GetCellText(NumberColumn, row);
    copy.bookName = m_books->currentText();
    copy.description = DescriptionText(m_grid->GetCellText(TitleColumn, row), m_grid->GetCellText(AuthorColumn, row));
    copy.barcode = m_grid->GetCellText(BarcodeColumn, row);
    copy.inventoryNumberValue = m_grid->GetCellInt(NriColumn, row);
    m_grid->PushView(false);
    const auto& edit = CatalogueWork().editCopyBarcode;
    if (!edit || !edit(this, copy)) {
        // The saved view is dropped; the list stays as it was.
        if (!m_grid->m_views.isEmpty())
            m_grid->m_views.removeLast();
        return;
    }
    // Reading the rows again shows the new barcode. In the missing-only list the copy drops out:
    // with row 4 the last of five, four rows remain and the selection moves to row 3.
    m_grid->PopView(true);
    if (m_grid->GetRowCount() > 0)
        m_grid->SetCurRow(row >= m_grid->GetRowCount() ? m_grid->GetRowCount() - 1 : row);
    m_grid->viewport()->update();
    OnSelChange();
    m_grid->setFocus();
}

void CKodyForm::CloseWindow()
{
    // The close waits for the event loop, so the key or click handler that asked for it finishes
    // while the window still exists.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        QTimer::singleShot(0, sub, &QWidget::close);
    else
        QTimer::singleShot(0, this, &QWidget::close);
}

bool CKodyForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: OnGiveBarcode(); return true;
        case Qt::Key_Escape: CloseWindow(); return true;
        // Swallowed here, so the grid never gets these two keys.
        case Qt::Key_Delete:
        case Qt::Key_Insert: return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CKodyForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int w = width() < 100 ? 200 : width();
    const int h = height() < 100 ? 100 : height();
    const int bh = 24, margin = 8;
    const int y = h - margin - bh;
    int x = w - margin;
    // The buttons are laid from the right edge leftwards and the book box takes what is left. At
    // width 640 with 80-pixel buttons they start at 552, 464 and 376, and the box gets 360 pixels
    // from x = 8.
    for (QPushButton* b : {m_close, m_give, m_missing}) {
        const int bw = qMax(80, b->sizeHint().width());
        x -= bw;
        b->setGeometry(x, y, bw, bh);
        x -= margin;
    }
    m_books->setGeometry(margin, y, qMax(80, x - margin), bh);
    // The grid ends 40 pixels above the button row, but is never lower than 40 pixels itself.
    m_grid->MoveWindow(8, 8, w - 24, qMax(40, y - 40 - 8));
}
