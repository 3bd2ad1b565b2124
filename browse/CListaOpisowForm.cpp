/*
 * Shows two levels in one grid: the headings of a catalogue index, and the descriptions under the
 * heading entered. The document object holds the level, index and kind word; its setters emit
 * UpdateAllViews, and OnUpdate compares them with m_formIndex and m_formWord, what the grid was
 * last built for, to decide what to rebuild. Entering a heading saves the heading view on the
 * grid's view stack, and going back restores it, so m_viewPushed must agree with that stack.
 * Creating, editing and importing go through the CatalogueWork services, each tested before it is
 * called.
 */
#include "CListaOpisowForm.h"

#include "WindowPlacement.h"
#include "CatalogueWorkServices.h"
#include "DescriptionColumns.h"
#include "GridKeys.h"
#include "KatalogQueries.h"
#include "StatementWindowLogic.h"

#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/VeyResources.h"

#include <QAction>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

using namespace KatalogIndex;

namespace {

const char* const kTitle = "Opisy bibliograficzne";

// The description list windows open at the moment.
QList<QPointer<CListaOpisowForm>>& OpenLists()
{
    // Lists stand in the order they were opened. A QPointer turns null when its window is
    // destroyed, so readers test each entry.
    static QList<QPointer<CListaOpisowForm>> lists;
    return lists;
}

} // namespace

// ---- CListaOpisowDoc ----

void CListaOpisowDoc::SetFilterWord(int word)
{
    // An unchanged word sends no signal, which spares the grid a rebuild.
    if (word == m_filterWord)
        return;
    m_filterWord = word;
    emit UpdateAllViews(0);
}

void CListaOpisowDoc::SetIndex(int index)
{
    // Sent even for the same index; OnUpdate then finds nothing changed and leaves the grid alone.
    m_index = index;
    emit UpdateAllViews(0);
}

// ---- CListaOpisowForm ----

CListaOpisowForm::CListaOpisowForm(QWidget* parent, CSQLConnection* connection)
    : QWidget(parent), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QString::fromUtf8(kTitle));
    BuildToolBar();
    m_grid = new CVEYGrid(this, QRect(8, 40, 600, 330), true);
    m_grid->SetConnection(m_connection);
    m_grid->installEventFilter(this);
    m_index = new CVEYComboBox(this);
    for (int i = 0; i < KatalogIndex::kIndexCount; ++i)
        m_index->addItem(IndexName(i));
    const auto button = [this](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    // This button and the next change their job with the level. The level is read at the click,
    // and ShowLevelControls keeps the captions in step, so both places must change together.
    m_addDelete = button(QStringLiteral("Dodaj"), [this] {
        if (m_doc.level == 0)
            OnAdd();
        else
            OnDelete();
    });
    m_importEdit = button(QStringLiteral("Import"), [this] {
        if (m_doc.level == 0)
            OnImport();
        else
            OnEdit();
    });
    m_add = button(QStringLiteral("&Dodaj"), [this] { OnAdd(); });
    m_basedOn = button(QStringLiteral("Pobierz"), [this] { OnBasedOnCurrent(); });
    m_import = button(QStringLiteral("Import"), [this] { OnImport(); });
    m_close = button(QStringLiteral("Zamknij"), [this] { CloseWindow(); });

    // Only the user's choice fires activated; setting the index from code does not reach the
    // document.
    connect(m_index, qOverload<int>(&QComboBox::activated), this, [this](int item) { m_doc.SetIndex(item); });
    connect(&m_doc, &CListaOpisowDoc::UpdateAllViews, this, &CListaOpisowForm::OnUpdate);
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) {
        if (m_doc.level == 0)
            EnterHeading();
        else
            OnEdit(true);
    });
    m_grid->m_headerClick = true;
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) { HeaderClick(); });
    resize(640, 440);
    OpenLists().append(this);
}

CListaOpisowForm::~CListaOpisowForm()
{
    // Runs before the base destructor, while the QPointer still compares equal to this window and
    // the child grid still exists to be closed.
    OpenLists().removeAll(this);
    OpenLists().removeAll(nullptr);
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CListaOpisowForm::BuildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    // The action of major type n is stored at n - 1. It is checked before toggled is connected, so
    // building the bar changes no kind word.
    for (int major = 1; major <= 8; ++major) {
        QAction* a = m_toolBar->addAction(KindName(major));
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::toggled, this,
                [this, major](bool on) { SetKindWord(StatementWindow::SetTypeDigit(m_doc.GetFilterWord(), major, on)); });
        m_kindActions << a;
    }
    m_back = m_toolBar->addAction(QStringLiteral("Powrót do katalogu"));
    connect(m_back, &QAction::triggered, this, [this] {
        if (m_doc.level > 0)
            BuildHeadingLevel();
    });
    connect(m_toolBar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Pokaż wszystkie dokumenty"), this, [this] { SetKindWord(StatementWindow::kAllTypes); });
        menu.addAction(QStringLiteral("Ukryj wszystkie dokumenty"), this, [this] { SetKindWord(StatementWindow::kNoTypes); });
        menu.addAction(QStringLiteral("Odwróć zaznaczenie"), this, [this] {
            // The eight digits below the leading 1 turn over.
            SetKindWord(StatementWindow::kAllTypes - (m_doc.GetFilterWord() - StatementWindow::kNoTypes));
        });
        menu.exec(m_toolBar->mapToGlobal(at));
    });
}

void CListaOpisowForm::SetKindWord(int word)
{
    // Signals are blocked because each setChecked would otherwise emit toggled and come back here
    // with a word worked out from the document's old one. The word is stored once at the end, so
    // the grid is rebuilt at most once.
    for (int major = 1; major <= 8; ++major) {
        QAction* a = m_kindActions[major - 1];
        const QSignalBlocker block(a);
        a->setChecked(StatementWindow::TypeShown(word, major));
    }
    m_doc.SetFilterWord(word);
}

QPushButton* CListaOpisowForm::Button(int id) const
{
    // The numbers are fixed control ids. 1065 and 1412 give the two buttons whose caption and
    // action depend on the level.
    switch (id) {
    case 1065: return m_addDelete;
    case 1412: return m_importEdit;
    case 1415: return m_add;
    case 1314: return m_basedOn;
    case 1417: return m_import;
    case 1343: return m_close;
    default: return nullptr;
    }
}

QAction* CListaOpisowForm::KindAction(int majorType) const
{
    // Major types run from 1 to 8; anything else gives null instead of reading outside the list.
    return majorType >= 1 && majorType <= m_kindActions.size() ? m_kindActions[majorType - 1] : nullptr;
}

void CListaOpisowForm::showEvent(QShowEvent* event)
{
    // Only the first showing builds the window; later ones leave level, index and rows as they
    // were.
    if (!m_initialised) {
        m_initialised = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        m_formWord = StatementWindow::kAllTypes;
        m_formIndex = 0;
        {
            // Form and document get the same starting values with signals blocked, so the first
            // build is the explicit one below.
            const QSignalBlocker block(&m_doc);
            m_doc.SetFilterWord(m_formWord);
            m_doc.SetIndex(m_formIndex);
        }
        m_index->setCurrentIndex(0);
        ShowLevelControls();
        BuildHeadingLevel();
        // It fills the main window, and has a size of its own to come back to when it no longer does.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            if (!sub->isMaximized())
                FitToWorkArea(this);
            sub->showMaximized();
        }
    }
    QWidget::showEvent(event);
}

void CListaOpisowForm::SetTitle(const QString& title)
{
    setWindowTitle(title);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setWindowTitle(title);
}

void CListaOpisowForm::ShowLevelControls()
{
    const bool descriptions = m_doc.level == 1;
    // An unknown level shows the message and leaves the controls as they are.
    if (m_doc.level != 0 && m_doc.level != 1) {
        VeyMessageBox(QStringLiteral("Niewłaściwy katalog"));
        return;
    }
    m_addDelete->setText(descriptions ? QStringLiteral("Usuń") : QStringLiteral("Dodaj"));
    m_importEdit->setText(descriptions ? QStringLiteral("Edytuj") : QStringLiteral("Import"));
    m_add->setVisible(descriptions);
    m_basedOn->setVisible(descriptions);
    m_import->setVisible(descriptions);
    m_index->setVisible(!descriptions);
    m_back->setEnabled(descriptions);
    // Showing and hiding buttons changes the row, so it is laid out again. The null event tells
    // resizeEvent that no real resize took place.
    resizeEvent(nullptr);
}

// Fills the grid from the query for m_formIndex. Column 0 is the text shown, column 1 the key
// EnterHeading reads, column 2 the sort key; index 4 adds two more, the last one choosing the
// icon. An index without a table leaves the grid untouched.
void CListaOpisowForm::SetUpHeadingGrid()
{
    // The heading lists of the catalogue window, without the id column its copy counts read.
    const HeadingLevel q = Headings(m_formIndex, false);
    if (q.table.isEmpty()) {
        VeyMessageBox(QStringLiteral("Niewłaściwy katalog"));
        return;
    }
    if (m_grid->IsOpen())
        m_grid->Close(true);
    if (m_formIndex == 4) {
        m_grid->SetColumnCount(5, 1);
        m_grid->SetColumn(0, q.title, 100, 1);
        // Before the text, the mark of a heading with see-also references.
        CVEYGridColumn& c = m_grid->m_columns[0];
        c.m_iconColumn = true;
        c.m_iconWithText = true;
        c.m_iconSourceColumn = 4;
        c.m_icons = {VeyResources::Icon(207), VeyResources::Icon(208)};
        c.m_iconMap = {{0, 0}, {1, 1}};
    } else {
        m_grid->SetColumnCount(3, 1);
        m_grid->SetColumn(0, q.title, 100, 1);
    }
    m_grid->m_table = q.table;
    m_grid->m_selectList = q.selectList;
    m_grid->m_filter = BuildHeadingFilter(m_formWord, m_formIndex);
    m_grid->m_orderBy.clear();
    m_grid->m_sortColumn = 2;
    m_grid->m_ascending = true;
    m_grid->m_numericSort = false;
    m_grid->SetSearchText(QString());
    m_grid->Open();
}

// Serves both the first build and the way back from the descriptions. With a saved view the grid
// returns to it; without one, as after a change of index, the heading list is set up from nothing.
void CListaOpisowForm::BuildHeadingLevel()
{
    if (m_doc.level > 0)
        m_doc.level = 0;
    if (m_viewPushed) {
        m_viewPushed = false;
        // savedWord is the kind word at the time the heading was entered. If it still holds, the
        // saved rows fit and the view returns as it was.
        if (m_formWord != m_doc.savedWord) {
            // The kinds changed meanwhile: the saved view is rebuilt with the new condition.
            m_grid->PopView(false);
            m_grid->m_filter = BuildHeadingFilter(m_formWord, m_formIndex);
            m_grid->SetSearchText(QString());
            m_grid->Open();
        } else {
            m_grid->PopView(true);
        }
    } else {
        SetUpHeadingGrid();
    }
    ShowLevelControls();
    SetTitle(QString::fromUtf8(kTitle));
    m_grid->viewport()->update();
}

void CListaOpisowForm::EnterHeading()
{
    if (m_doc.level != 0 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    // Key and text are read now because the same grid is about to be refilled with descriptions.
    // The key serves the filter, the text the window title.
    const int row = m_grid->GetCurRow();
    m_doc.level = 1;
    m_doc.headingKey = m_grid->GetCellInt(1, row);
    m_doc.savedWord = m_formWord;
    m_headingText = m_grid->GetCellText(0, row);
    // At most one heading view is saved; a second push would leave one behind when
    // BuildHeadingLevel pops a single view.
    if (!m_viewPushed) {
        m_grid->PushView(true);
        m_viewPushed = true;
    }
    BuildDescriptionLevel();
}

// Reads the heading from the document and the kinds from m_formWord, so OnUpdate can call it again
// under the same heading when the kinds change. The saved heading view is not touched.
void CListaOpisowForm::BuildDescriptionLevel()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(11, 7);
    SetDescriptionColumns(*m_grid, {kDescIcon, 0, {23, 30, 6, 10, 16, 10}});
    const DescriptionLevel d = Descriptions(m_formIndex);
    m_grid->m_table = d.view;
    m_grid->m_selectList = d.selectList;
    m_grid->m_filter = DescriptionCondition(m_formIndex, m_doc.headingKey, m_formWord);
    m_grid->m_orderBy.clear();
    m_grid->m_sortColumn = d.sortColumn;
    m_grid->m_ascending = true;
    m_grid->m_numericSort = false;
    m_grid->SetSearchText(QString());
    m_grid->Open();
    ShowLevelControls();
    // Under the heading "Historia" the title ends in " - <Historia>", after the name of the index.
    SetTitle(QString::fromUtf8(kTitle) + QStringLiteral(" - ") + IndexName(m_formIndex) + QStringLiteral(" - <")
             + m_headingText + QLatin1Char('>'));
}

int CListaOpisowForm::CurrentOpisId() const
{
    // -1 stands for no description: the heading level, a closed grid or an empty list.
    if (m_doc.level != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return -1;
    return m_grid->GetCellInt(IdColumn, m_grid->GetCurRow());
}

void CListaOpisowForm::ReopenEmptySearch()
{
    // The table, columns and filter already set are used again, so this works at either level.
    // Only the search text is cleared and the rows are read anew.
    if (m_grid->IsOpen())
        m_grid->Close(false);
    m_grid->SetSearchText(QString());
    m_grid->Open();
    m_grid->viewport()->update();
}

void CListaOpisowForm::OnEnter()
{
    if (m_doc.level == 0)
        EnterHeading();
    else
        OnEdit();
}

void CListaOpisowForm::OnEscape()
{
    // Escape goes back one level first and closes the window only from the headings.
    if (m_doc.level > 0)
        BuildHeadingLevel();
    else
        CloseWindow();
}

void CListaOpisowForm::OnEdit(bool afterDoubleClick)
{
    if (m_doc.level != 1 || !m_grid->IsOpen())
        return;
    const int row = m_grid->GetCurRow();
    // This view lies on top of the saved heading view, so it must be popped before anyone returns
    // to the headings. The pop below therefore runs even when there was no row or no editor to
    // call.
    m_grid->PushView(false);
    if (m_grid->GetRowCount() > 0 && CatalogueWork().editExisting)
        CatalogueWork().editExisting(this, m_grid->GetCellInt(TypeColumn, row), m_grid->GetCellInt(IdColumn, row), 0);
    // The list shows what the editor left: the saved view comes back at its position.
    m_grid->setUpdatesEnabled(false);
    m_grid->PopView(true);
    m_grid->setUpdatesEnabled(true);
    // If the edited description left the list, the old row number may lie past the end: row 4 with
    // four rows left becomes row 3.
    if (afterDoubleClick && m_grid->GetRowCount() > 0 && row >= m_grid->GetRowCount())
        m_grid->SetCurRow(m_grid->GetRowCount() - 1);
    m_grid->viewport()->update();
    m_grid->setFocus();
}

void CListaOpisowForm::OnBasedOnCurrent()
{
    if (m_doc.level != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    // The same service as in OnEdit; the last argument 1 instead of 0 asks for a new description
    // based on this one.
    if (CatalogueWork().editExisting)
        CatalogueWork().editExisting(this, m_grid->GetCellInt(TypeColumn, row), m_grid->GetCellInt(IdColumn, row), 1);
    ReopenEmptySearch();
}

void CListaOpisowForm::OnAdd()
{
    CatalogueWorkServices& s = CatalogueWork();
    // The chooser fills these in. Way 0 creates a description of the chosen type and variant, way
    // 1 searches the Internet, any other value only shows the message. The list is read again in
    // each case, even after a cancelled choice.
    int way = 0, major = 0, variant = 0;
    if (s.chooseDocumentType && s.chooseDocumentType(this, way, major, variant)) {
        if (way == 0) {
            if (s.createNew)
                s.createNew(this, major, variant);
        } else if (way == 1) {
            if (s.searchInternetForNew)
                s.searchInternetForNew(this);
        } else {
            VeyMessageBox(QStringLiteral("Błędny sposób tworzenia"));
        }
    }
    ReopenEmptySearch();
}

void CListaOpisowForm::OnDelete()
{
    // Deletes only a description with no copies in ZASOB and no entry in WYST_ZST. Each check can
    // end the command, and the question to the user comes after both. A failed query also stops
    // it, since an unanswered check proves nothing.
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    const int row = m_grid->GetCurRow();
    // Row number and first key are taken before the deletion, to find the place again afterwards.
    const QString firstKey = m_grid->KeyOfRow(0);
    QString found;
    bool noRow = true;
    if (!Sql::Scalar(m_connection, QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_OPIS_ID = %1").arg(opisId), found, &noRow)) {
        VeyMessageBox(QStringLiteral("Błąd dostępu do danych"));
        return;
    }
    if (!noRow) {
        VeyMessageBox(QStringLiteral("Nie można usunąć opisu ponieważ posiada związane egzemplarze."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // Set back to true because the first check used the same flag.
    noRow = true;
    if (!Sql::Scalar(m_connection, QStringLiteral("SELECT WST_OPIS_ID FROM WYST_ZST WHERE WST_OPIS_ID = %1").arg(opisId), found, &noRow)) {
        VeyMessageBox(QStringLiteral("Błąd dostępu do danych"));
        return;
    }
    if (!noRow) {
        VeyMessageBox(QStringLiteral("Opisu nie można usunąć gdyż jest w zestawieniu."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć ten opis"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    Opis opis;
    // The description is loaded first, and Delete runs only on a row really read. The list is read
    // again below whatever the outcome.
    if (const Loaded loaded = opis.Load(opisId, m_connection); loaded == Loaded::Row)
        (void)opis.Delete(); // Delete shows its own failure
    else if (loaded == Loaded::Failed)
        VeyMessageBox(QStringLiteral("Nie udało się odczytać opisu. Opis nie został usunięty."), Vey::MB_OK | Vey::MB_ICONERROR);
    // The same first row again, and the same row number (or the last row when fewer remain).
    m_grid->Close(false);
    m_grid->SetSearchText(QString());
    m_grid->Open();
    if (!firstKey.isEmpty())
        m_grid->Seek(firstKey);
    // Deleting row 9, the last of ten, leaves nine rows, and the smaller of 9 and 8 selects row 8.
    if (m_grid->GetRowCount() > 0)
        m_grid->SetCurRow(qMin(row, m_grid->GetRowCount() - 1));
    m_grid->viewport()->update();
    m_grid->setFocus();
}

void CListaOpisowForm::OnImport()
{
    if (CatalogueWork().openBankCatalogueForImport)
        CatalogueWork().openBankCatalogueForImport();
    ReopenEmptySearch();
}

void CListaOpisowForm::OnCreateFromBank(int bankOpisId, int typeCode)
{
    if (CatalogueWork().createFromBank)
        CatalogueWork().createFromBank(this, typeCode, bankOpisId);
}

bool CListaOpisowForm::CreateFromBankInOpenList(int bankOpisId, int typeCode)
{
    // Only the first live window in opening order gets the record. Returning right after the call
    // also means the loop never goes on over a list the call may have changed. False tells the
    // caller that no list is open.
    for (const QPointer<CListaOpisowForm>& form : OpenLists())
        if (form) {
            form->OnCreateFromBank(bankOpisId, typeCode);
            return true;
        }
    return false;
}

void CListaOpisowForm::OnUpdate(int hint)
{
    // Hint 1 forces a rebuild of the current level; the document's setters send 0 and rely on the
    // comparison below.
    if (hint == 1) {
        if (m_doc.level == 0)
            BuildHeadingLevel();
        else
            BuildDescriptionLevel();
    }
    // With the index unchanged, a new kind word rebuilds the level on view, so the user stays
    // under the same heading.
    if (m_doc.GetIndex() == m_formIndex) {
        if (m_doc.GetFilterWord() != m_formWord) {
            m_formWord = m_doc.GetFilterWord();
            if (m_doc.level == 0)
                BuildHeadingLevel();
            else
                BuildDescriptionLevel();
        }
    } else {
        m_formIndex = m_doc.GetIndex();
        m_formWord = m_doc.GetFilterWord();
        // The heading list of another index: the saved heading view belongs to the old one.
        if (m_viewPushed) {
            // Flag and saved view go together. With the flag cleared, BuildHeadingLevel sets up
            // the new index instead of restoring the old list.
            m_viewPushed = false;
            if (!m_grid->m_views.isEmpty())
                m_grid->m_views.removeLast();
        }
        m_doc.level = 0;
        BuildHeadingLevel();
    }
}

void CListaOpisowForm::HeaderClick()
{
    if (m_grid->m_selectedHeader < 0 || !m_grid->IsOpen())
        return;
    // Header 0 sorts by result column 2, which for headings is the sort key set in
    // SetUpHeadingGrid; any other header sorts by its own column, 3 by 3. The order is ascending
    // on each click.
    m_grid->m_sortColumn = m_grid->m_selectedHeader == 0 ? 2 : m_grid->m_selectedHeader;
    m_grid->m_ascending = true;
    ReopenEmptySearch();
}

void CListaOpisowForm::CloseWindow()
{
    // Closing is put off to the event loop, so the click or Escape being handled ends before the
    // window goes.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        QTimer::singleShot(0, sub, &QWidget::close);
    else
        QTimer::singleShot(0, this, &QWidget::close);
}

bool CListaOpisowForm::eventFilter(QObject* watched, QEvent* event)
{
    if (HandleGridEnterEscape(m_grid, watched, event, [this] { OnEnter(); }, [this] { OnEscape(); }))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CListaOpisowForm::resizeEvent(QResizeEvent* event)
{
    // ShowLevelControls calls this with null, which must not reach the base class.
    if (event)
        QWidget::resizeEvent(event);
    const int w = width() < 100 ? 200 : width();
    const int h = height() < 100 ? 100 : height();
    const int bh = 24, margin = 8;
    const int top = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, 0, w, top);
    const int y = h - margin - bh;
    int x = w - margin;
    for (QPushButton* b : {m_close, m_addDelete, m_importEdit, m_add, m_basedOn, m_import}) {
        // isHidden is true only for buttons hidden on purpose. isVisible would be false for all of
        // them before the window is first shown, and none would be placed.
        if (b->isHidden())
            continue;
        const int bw = qMax(75, b->sizeHint().width());
        x -= bw;
        b->setGeometry(x, y, bw, bh);
        x -= margin;
    }
    // The box takes the space left of the buttons, between 80 and 220 pixels. At width 640 with
    // three 75-pixel buttons 375 are free, so it gets 220.
    m_index->setGeometry(margin, y, qMin(220, qMax(80, x - margin)), bh);
    m_grid->PlaceInArea(QRect(margin, top + margin, w - 24, qMax(60, y - margin - (top + margin))));
}
