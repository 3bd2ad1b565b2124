/*
 * Shows the bank catalogue in one grid that serves two levels: the headings of an index, and the
 * descriptions filed under a chosen heading. Toolbar switches and the index list change only the
 * document, which calls OnUpdate; that compares the word and index with the last ones seen and
 * rebuilds the level in view. GoDown pushes the heading view before the grid is reused and GoBack
 * pops it. At the description level the buttons add descriptions to the selected bank statement or
 * delete them from the bank, working through Holder() and the view and condition stored by
 * ShowDescriptions, and StatementRefresh signals keep the windows in step.
 */
#include "CKatalogBankForm.h"


#include "browse/CSelectedBankStatement.h"
#include "browse/DescriptionColumns.h"
#include "browse/GridKeys.h"
#include "browse/KatalogQueries.h"
#include "browse/StatementHolders.h"
#include "browse/StatementRefresh.h"
#include "browse/WindowPlacement.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "editor/CDescriptionTextDlg.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/ListIcons.h"

#include <QAction>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

using namespace KatalogBank;

// One set of hooks shared by all windows, built at the first call. It is returned by reference so
// that a caller can fill it in; an empty hook is tested for before use.
KatalogBankHooks& BankCatalogueHooks()
{
    static KatalogBankHooks hooks;
    return hooks;
}

namespace {

const QString kTitle = QStringLiteral("Katalog banku opisów");

} // namespace

// Without a bank the application's bank connection is used. A null holder is kept as null and
// resolved in Holder() at each use.
CKatalogBankForm::CKatalogBankForm(const QString& documentName, QWidget* parent, CSQLConnection* bank,
                                   CSelectedBankStatement* holder)
    : QWidget(parent)
    , m_doc(documentName)
    , m_bank(bank ? bank : &VeyApp().m_bankConnection)
    , m_holder(holder)
{
    setMinimumSize(200, 100);
    setWindowTitle(kTitle);
    BuildToolBar();
    m_grid = new CVEYGrid(this, QRect(8, 40, 420, 270), true);
    m_grid->SetConnection(m_bank);
    m_grid->installEventFilter(this);
    m_combo = new QComboBox(this);
    for (int i = 0; i < kIndexCount; ++i)
        m_combo->addItem(QString::fromUtf8(Index(i)->comboText));
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The drop-down list is as wide as its longest text.
    m_combo->view()->setMinimumWidth(m_combo->view()->sizeHintForColumn(0) + 24);

    // The order of creation is the order on screen, for resizeEvent places m_buttons from the
    // right edge leftwards. A new button therefore goes in at the place where it should stand.
    const auto button = [this](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        m_buttons << b;
        return b;
    };
    // Right to left from "&Zamknij".
    m_close = button(QStringLiteral("&Zamknij"), &CKatalogBankForm::OnClose);
    m_remove = button(QStringLiteral("Usuń opis"), &CKatalogBankForm::OnDeleteDescription);
    m_add = button(QStringLiteral("&Dodaj opis"), &CKatalogBankForm::OnAddDescription);
    m_addAll = button(QStringLiteral("Dodaj wszys&tkie"), &CKatalogBankForm::OnAddAll);
    m_removeAll = button(QStringLiteral("Usuń wsz&ystkie"), &CKatalogBankForm::OnDeleteAll);
    m_select = button(QStringLiteral("&Wybierz"), &CKatalogBankForm::OnSelectStatement);
    m_describe = button(QStringLiteral("Opis"), &CKatalogBankForm::OnShowDescription);

    // Must be set before the index is chosen at the end of the constructor, as that choice fills
    // the grid for the first time through OnUpdate.
    m_doc.updateAllViews = [this](int hint) { OnUpdate(hint); };
    // The document and the freshly filled list both start at index 0, so choosing entry 1 below is
    // a real change and gets past the equality test in SetIndex.
    connect(m_combo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) { m_doc.SetIndex(index); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnEnter(); });
    // At the heading level the document follows the selected row, column 1 being the heading id;
    // an empty list leaves the id alone. At the description level the buttons depend on the row
    // instead.
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int row, CVEYGrid*) {
        if (m_doc.GetLevel() == 0) {
            if (m_grid->GetRowCount() > 0)
                m_doc.SetHeadingId(m_grid->GetCellInt(1, row));
        } else {
            UpdateStatementButtons();
        }
    });
    m_grid->m_headerClick = true;
    // Sorting by another column means running the query again: the column is set, the old search
    // text, which belonged to the former column, is cleared, and the grid is closed and opened.
    // Columns with m_headerClick off, such as the description type, are passed over.
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) {
        int column = m_grid->m_selectedHeader;
        if (column < 0 || column >= m_grid->GetColumnCount() || !m_grid->m_columns[column].m_headerClick)
            return;
        const int level = m_doc.GetLevel();
        if (level == 0 && column == 0)
            column = 2; // the display text sorts by the filed text
        m_grid->m_sortColumn = column;
        m_grid->m_ascending = true;
        if (CVEYGridSearchEdit* box = m_grid->SearchBox())
            box->SetType(level == 1 && column == kYearColumn ? 2 : 0, true);
        m_grid->SetSearchText(QString());
        if (m_grid->IsOpen())
            m_grid->Close(false);
        m_grid->Open();
        if (level == 1)
            UpdateStatementButtons();
    });
    // A catalogue signal may reload the list, depending on its statement id; a statement signal
    // touches only the title and the buttons.
    connect(&StatementRefresh::Instance(), &StatementRefresh::refreshBankCatalogue, this,
            [this](int statementId, int) { OnRefreshBankCatalogue(statementId); });
    connect(&StatementRefresh::Instance(), &StatementRefresh::refreshBankStatements, this, [this](int, int) {
        UpdateTitle();
        UpdateStatementButtons();
    });
    resize(900, 500);
    // The window starts with the title index at its heading level.
    m_combo->setCurrentIndex(1);
}

// The callback captures this window, so it is dropped first and the document can no longer reach
// OnUpdate. The grid, a child widget, still exists here and is closed before the base class
// destroys it.
CKatalogBankForm::~CKatalogBankForm()
{
    m_doc.updateAllViews = nullptr;
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

CSelectedBankStatement& CKatalogBankForm::Holder() const
{
    return m_holder ? *m_holder : BankStatement();
}

// Runs early in the constructor, before the grid, the list and the document's callback exist, so
// nothing in it may cause an update.
void CKatalogBankForm::BuildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The switches show the document kinds' icons; the names are their tips.
    QList<QIcon> icons;
    LoadListIcons(icons, false);
    for (int major = 1; major <= 8; ++major) {
        const QString name = KatalogIndex::KindName(major);
        QAction* a = m_toolBar->addAction(icons.value(major - 1), name);
        a->setToolTip(name);
        a->setCheckable(true);
        // Checked before toggled is connected, so the start state, which matches the document's
        // initial word of all types, sends nothing to the document.
        a->setChecked(true);
        // Only the one digit is changed in the document's current word, so the other switches keep
        // their state. The grid is rebuilt from OnUpdate, not from here.
        connect(a, &QAction::toggled, this, [this, major](bool on) { m_doc.SetFilter(SetType(m_doc.GetFilter(), major, on)); });
        m_typeActions << a;
    }
    m_toolBar->addSeparator();
    m_back = m_toolBar->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Powrót do katalogu"));
    connect(m_back, &QAction::triggered, this, &CKatalogBankForm::GoBack);
    m_back->setEnabled(false);
    // The references button has no use in this window.
    m_references = m_toolBar->addAction(QStringLiteral("Odsyłacz&e"));
    if (auto* b = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_references))) {
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(80);
    }
    m_references->setEnabled(m_doc.ReferencesEnabled());
    connect(m_toolBar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Pokaż wszystkie dokumenty"), this, [this] { m_doc.SetFilter(kAllTypes); });
        menu.addAction(QStringLiteral("Ukryj wszystkie dokumenty"), this, [this] { m_doc.SetFilter(kNoTypes); });
        menu.addAction(QStringLiteral("Odwróć zaznaczenie dokumentów"), this, [this] { m_doc.SetFilter(InvertTypes(m_doc.GetFilter())); });
        menu.exec(m_toolBar->mapToGlobal(at));
    });
}

// Compares the whole text with its "&" mark: "&Dodaj opis" is found, "Dodaj opis" gives null.
QPushButton* CKatalogBankForm::Button(const QString& text) const
{
    for (QPushButton* b : m_buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

QAction* CKatalogBankForm::TypeAction(int majorType) const
{
    return majorType >= 1 && majorType <= 8 ? m_typeActions.value(majorType - 1) : nullptr;
}

// Brings the switches in line after a menu command has changed the word as a whole. Signals are
// blocked so that setting a switch does not come back as a call of SetFilter.
void CKatalogBankForm::SyncTypeButtons()
{
    for (int k = 0; k < 8; ++k) {
        QAction* a = m_typeActions[k];
        const QSignalBlocker block(a);
        a->setChecked(TypeShown(m_doc.GetFilter(), k + 1));
    }
}

void CKatalogBankForm::showEvent(QShowEvent* event)
{
    // The font, the fitting to the work area and the focus are set at the first showing only;
    // later showings leave the user's size and focus as they are.
    if (!m_initialised) {
        m_initialised = true;
        if (CProgramSettings* s = VeyApp().m_settings)
            s->SetDlgFont(this);
        FitToWorkArea(this);
        m_grid->setFocus();
    }
    QWidget::showEvent(event);
}

// Lays out all children by hand. ShowLevelControls calls it directly with a null event when
// buttons appear or vanish without a change of size, so the base class is called only for a real
// event.
void CKatalogBankForm::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const int gap = 8, bh = 24;
    const int barHeight = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, 0, width(), barHeight);
    const int top = barHeight + gap;
    const int buttonsTop = height() - gap - bh;
    // The grid, and its search box under it, fill the space above the buttons.
    CVEYGridSearchEdit* box = m_grid->SearchBox();
    // Asks whether the box would show together with this window, because the layout also runs
    // before the window itself is on screen, when isVisible() would be false.
    const bool boxShown = box && box->isVisibleTo(this);
    const int boxH = boxShown ? box->height() : 0;
    const int gridW = qMax(100, width() - 2 * gap);
    // With height 500 and a 30 pixel toolbar, top is 38 and buttonsTop 468, so the grid gets 468 -
    // 8 - 38 = 422; a 24 pixel search box with its gap leaves 390.
    const int gridH = qMax(40, buttonsTop - gap - top - (boxShown ? boxH + gap : 0));
    m_grid->setGeometry(gap, top, gridW, gridH);
    if (boxShown)
        box->setGeometry(gap, top + gridH + gap, gridW, boxH);
    int right = width() - gap;
    // Hidden buttons take no room, so the shown ones close up. At width 900 the first starts from
    // right = 892; 90 pixels wide, it stands at 802 and the next one ends at 794.
    for (QPushButton* b : m_buttons) {
        if (b->isHidden())
            continue;
        const int w = qMax(90, b->sizeHint().width());
        b->setGeometry(right - w, buttonsTop, w, bh);
        right -= w + gap;
    }
    // The list wants at least 200 pixels but gets no more than the buttons leave, and never less
    // than 120: with right at 100 the room is 84, so the width is 120.
    if (!m_combo->isHidden())
        m_combo->setGeometry(gap, buttonsTop, qMin(qMax(200, m_combo->sizeHint().width()), qMax(120, right - 2 * gap)), bh);
}

void CKatalogBankForm::UpdateTitle()
{
    setWindowTitle(Holder().MakeCaption(kTitle));
}

// Builds the heading level anew from the document's index and word, for the first filling and
// after a change. GoBack normally restores the pushed view instead, and comes here only when there
// is none.
void CKatalogBankForm::ShowHeadings()
{
    m_doc.SetLevel(0);
    const GridQuery q = HeadingQuery(m_doc.GetIndex(), m_doc.GetFilter());
    if (q.table.isEmpty()) {
        VeyMessageBox(QStringLiteral("Niewłaściwy katalog (InitGrid)! (KATB_006)"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // A view pushed by GoDown is dropped before the grid is set up again. Flag and pop go
    // together, so a later GoBack cannot pop the same view twice.
    if (m_viewPushed) {
        m_viewPushed = false;
        m_grid->PopView(false);
    }
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(3, 1);
    m_grid->SetColumn(0, QString::fromUtf8(Index(m_doc.GetIndex())->headingTitle), 100, 1);
    m_grid->m_table = q.table;
    m_grid->m_selectList = q.selectList;
    m_grid->m_filter = q.filter;
    m_grid->m_orderBy.clear();
    m_grid->m_sortColumn = 2;
    m_grid->m_ascending = true;
    m_grid->SetSearchText(QString());
    if (CVEYGridSearchEdit* box = m_grid->SearchBox())
        box->SetType(0, true);
    m_grid->ShowHorzScrollBar(true);
    m_grid->Open();
    // The document needs the id of the row the list opens on, not just of rows selected later. An
    // empty list keeps the former id, which does no harm as GoDown refuses an empty list.
    if (m_grid->GetRowCount() > 0)
        m_doc.SetHeadingId(m_grid->GetCellInt(1, m_grid->GetCurRow()));
    UpdateTitle();
    ShowLevelControls();
}

// Fills the grid for the document's heading and word. It pushes no view itself, so it can run
// again at the same level when the types change, while the heading view saved by GoDown stays in
// place.
void CKatalogBankForm::ShowDescriptions()
{
    const GridQuery q = DescriptionQuery(m_doc.GetIndex(), m_doc.GetHeadingId(), m_doc.GetFilter());
    if (q.table.isEmpty()) {
        VeyMessageBox(QStringLiteral("Niewłaściwy katalog (ShowOpisy)! (KATB_007)"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    m_doc.SetLevel(1);
    // Kept for the counts and for adding or deleting all, so that these work on the same entry and
    // types as the grid. Changing the grid's filter without these two would make them act on other
    // rows than those listed.
    m_descView = q.table;
    m_descWhere = q.filter;
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(10, 7);
    m_grid->m_table = q.table;
    m_grid->m_selectList = q.selectList;
    m_grid->m_filter = q.filter;
    m_grid->m_orderBy.clear();
    DescriptionColumns columns;
    // The icon comes from the computed column of DescriptionQuery, so its position there and
    // kIconColumn must change together.
    columns.iconSource = kIconColumn;
    SetDescriptionColumns(*m_grid, columns);
    // No sorting by the type; place, publisher and year centred.
    m_grid->m_columns[kTypeColumn].m_headerClick = false;
    for (int c : {4, 5, int(kYearColumn)})
        m_grid->m_columns[c].m_alignment = 1;
    m_grid->m_sortColumn = 1;
    m_grid->m_ascending = true;
    m_grid->SetSearchText(QString());
    if (CVEYGridSearchEdit* box = m_grid->SearchBox())
        box->SetType(0, true);
    m_grid->Open();
    UpdateTitle();
    ShowLevelControls();
    UpdateStatementButtons();
}

// Hiding the index list at the description level leaves the index to be changed only among
// headings. The layout runs again at the end because the set of visible buttons has changed.
void CKatalogBankForm::ShowLevelControls()
{
    const bool descriptions = m_doc.GetLevel() == 1;
    m_combo->setVisible(!descriptions);
    m_describe->setVisible(descriptions);
    m_select->setVisible(descriptions);
    m_add->setVisible(descriptions);
    m_remove->setVisible(descriptions);
    m_addAll->setVisible(descriptions);
    m_removeAll->setVisible(descriptions);
    m_close->setVisible(true);
    m_back->setEnabled(descriptions);
    resizeEvent(nullptr);
}

// The order matters: the word is saved for the comparison in GoBack, the heading id is read while
// the grid still shows headings, and the view is pushed before ShowDescriptions overwrites the
// grid's columns and query.
void CKatalogBankForm::GoDown()
{
    if (m_doc.GetLevel() != 0 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    m_doc.SetSavedFilter(m_doc.GetFilter());
    m_doc.SetHeadingId(m_grid->GetCellInt(1, m_grid->GetCurRow()));
    m_grid->PushView(true);
    m_viewPushed = true;
    ShowDescriptions();
}

void CKatalogBankForm::GoBack()
{
    if (m_doc.GetLevel() != 1)
        return;
    m_doc.SetLevel(0);
    if (!m_viewPushed) {
        ShowHeadings();
        return;
    }
    m_viewPushed = false;
    // If 111111111 was saved and the word is still the same, the pushed view returns unchanged. If
    // type 1 was hidden meanwhile, the word is 111111110 and the old heading filter no longer
    // fits, so a new one is set and the list opened again.
    if (m_doc.GetFilter() == m_doc.GetSavedFilter()) {
        m_grid->PopView(true);
    } else {
        // The heading list as it was, narrowed by the word of now.
        m_grid->PopView(false);
        m_grid->m_filter = HeadingFilter(m_doc.GetIndex(), m_doc.GetFilter());
        if (m_grid->IsOpen())
            m_grid->Close(false);
        m_grid->Open();
    }
    UpdateTitle();
    ShowLevelControls();
}

void CKatalogBankForm::OnEnter()
{
    if (m_doc.GetLevel() == 0)
        GoDown();
    else
        OnShowDescription();
}

// Hint 1 forces a rebuild of the present level; the document itself sends 0, and then only a
// difference from the last seen index or word leads to work.
void CKatalogBankForm::OnUpdate(int hint)
{
    SyncTypeButtons();
    if (hint == 1) {
        if (m_doc.GetLevel() == 0)
            ShowHeadings();
        else
            ShowDescriptions();
    }
    // A new index goes back to the headings, since the chosen heading belongs to the old one. The
    // word is marked as seen too, because ShowHeadings already builds its query with it.
    if (m_doc.GetIndex() != m_seenIndex) {
        m_seenIndex = m_doc.GetIndex();
        m_seenFilter = m_doc.GetFilter();
        m_doc.SetLevel(0);
        ShowHeadings();
    } else if (m_doc.GetFilter() != m_seenFilter) {
        m_seenFilter = m_doc.GetFilter();
        if (m_doc.GetLevel() == 0)
            ShowHeadings();
        else
            ShowDescriptions();
    }
}

// Gives -1 when no description can be meant: at the heading level, with a closed grid or with an
// empty list. Callers test for a value above 0.
int CKatalogBankForm::CurrentOpisId() const
{
    if (m_doc.GetLevel() != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return -1;
    return m_grid->GetCellInt(kIdColumn, m_grid->GetCurRow());
}

int CKatalogBankForm::CurrentOpisTyp() const
{
    if (m_doc.GetLevel() != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return 0;
    return m_grid->GetCellInt(kTypeColumn, m_grid->GetCurRow());
}

// Called after whatever may change the answer: another row, another list, another statement or
// changed contents. It does nothing at the heading level, where these buttons are hidden.
void CKatalogBankForm::UpdateStatementButtons()
{
    if (m_doc.GetLevel() != 1)
        return;
    CSelectedBankStatement& holder = Holder();
    const int opisId = CurrentOpisId();
    // Without a selected statement or its connection there is nothing to ask the holder, so all
    // four buttons go off before any query.
    if (holder.GetSelectedId() <= 0 || !holder.GetConnection()) {
        m_add->setEnabled(false);
        m_addAll->setEnabled(false);
        m_remove->setEnabled(false);
        m_removeAll->setEnabled(false);
        return;
    }
    const bool listed = opisId > 0;
    // Two exact answers count: 0 permits adding and -1 permits removing. With any other value both
    // buttons stay off.
    const int contains = listed ? holder.ContainsDescription(opisId) : 0;
    m_add->setEnabled(listed && contains == 0);
    m_remove->setEnabled(listed && contains == -1);
    // With an empty list the test of listed comes out false first, and the counting calls are not
    // made.
    m_addAll->setEnabled(listed && holder.CountNotIn(m_descView, m_descWhere, 0) > 0);
    m_removeAll->setEnabled(listed && holder.CountIn(m_descView, m_descWhere, 0) > 0);
}

// Statement id -1 asks for the list to be read again, from its start and without search text. Any
// other id leaves the rows alone, and only the title and the buttons follow.
void CKatalogBankForm::OnRefreshBankCatalogue(int statementId)
{
    if (statementId == -1 && m_grid->IsOpen()) {
        m_grid->SetSearchText(QString());
        m_grid->Close(false);
        m_grid->Open();
    }
    UpdateTitle();
    UpdateStatementButtons();
}

void CKatalogBankForm::Reopen()
{
    // The list again at the search text it had.
    if (m_grid->IsOpen())
        m_grid->Close(false);
    m_grid->Open();
    UpdateStatementButtons();
}

// This window listens to both signals as well, so its own title and buttons are brought up to date
// through the same handlers as those of other windows.
void CKatalogBankForm::Broadcast(int opisId)
{
    const int statement = Holder().GetSelectedId();
    StatementRefresh& refresh = StatementRefresh::Instance();
    emit refresh.refreshBankStatements(statement, opisId);
    emit refresh.refreshBankCatalogue(statement, opisId);
}

// Browsing shows the description for viewing only. When picking, an accepted description is
// announced with its id and type, and the window closes. The showDescription hook, if set, stands
// in for the dialog and its result counts as acceptance.
void CKatalogBankForm::OnShowDescription()
{
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    // Read together with the id, before the dialog runs its own event loop: a refresh arriving
    // meanwhile could reopen the grid and put another row under the cursor.
    const int opisTyp = CurrentOpisTyp();
    const bool picking = m_doc.IsPicking();
    const KatalogBankHooks& hooks = BankCatalogueHooks();
    bool taken = false;
    if (hooks.showDescription) {
        taken = hooks.showDescription(opisId, picking, this);
    } else {
        CDescriptionTextDlg dlg(this, nullptr, m_bank);
        dlg.m_nOpisId = opisId;
        dlg.m_bViewOnly = !picking;
        taken = dlg.exec() == QDialog::Accepted;
    }
    if (!picking || !taken)
        return;
    // The description list makes a new catalogue description of it; this window has done its work.
    emit StatementRefresh::Instance().createFromBank(opisId, opisTyp);
    OnClose();
}

void CKatalogBankForm::OnSelectStatement()
{
    if (BankCatalogueHooks().openBankStatements)
        BankCatalogueHooks().openBankStatements();
}

void CKatalogBankForm::OnAddDescription()
{
    CSelectedBankStatement& holder = Holder();
    const int opisId = CurrentOpisId();
    if (opisId <= 0 || holder.GetSelectedId() <= 0)
        return;
    // The holder is asked again at the moment of adding, as the button shows only the state of its
    // last update. Any answer but 0 ends in the message and nothing is added.
    if (holder.ContainsDescription(opisId) != 0) {
        VeyMessageBox(QStringLiteral("Dodanie opisu o ID=%1 do zestawienia nie powiodło się! (KATB_008)").arg(opisId),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    holder.AddDescription(opisId);
    UpdateStatementButtons();
    Broadcast(opisId);
}

void CKatalogBankForm::OnDeleteDescription()
{
    // Taken before the deletion, because after Reopen the current row is another one, while
    // Broadcast has to name this description.
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    if (VeyMessageBox(QStringLiteral("Czy usunąć opis z banku i zestawień?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        CSelectedBankStatement& holder = Holder();
        // Only a result of 0 lets the description be taken out of the holder too; otherwise the
        // holder is left as it was.
        if (holder.DeleteDescription(opisId, 1, -1, true) == 0)
            holder.RemoveDescription(opisId);
        Reopen();
    }
    Broadcast(opisId);
}

void CKatalogBankForm::OnAddAll()
{
    CSelectedBankStatement& holder = Holder();
    if (holder.GetSelectedId() <= 0 || m_doc.GetLevel() != 1)
        return;
    // A negative count ends the command without a question.
    const int count = holder.CountToAdd(m_descView, m_descWhere, 0);
    if (count < 0)
        return;
    // Both values go into one arg() call, so a statement name that itself contains "%1" is not
    // taken for a place to fill.
    const QString question = QStringLiteral("Ilość opisów do dodania: %1.\nAktualne zestawienie: '%2'\n\n Czy dodać opisy do aktualnego "
                                            "zestawienia?")
                                 .arg(QString::number(count), holder.GetSelectedName());
    if (VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        QStringList messages;
        const int rc = holder.AddAll(m_descView, m_descWhere, 0, &messages);
        if (rc == 0 || rc == 1)
            VeyMessageBox(QStringLiteral("Opisy zostały dodane do zestawienia."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        UpdateStatementButtons();
    }
    Broadcast(CurrentOpisId());
}

// Deletes what the stored view and condition select, that is the present heading and the shown
// types. The grid's search text plays no part in the choice.
void CKatalogBankForm::OnDeleteAll()
{
    if (m_doc.GetLevel() != 1 || m_descView.isEmpty())
        return;
    if (VeyMessageBox(QStringLiteral("Czy usunąć wszystkie widoczne opisy?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    // Every listed id is read before the first goes.
    QList<int> ids;
    if (Sql::Ints(m_bank, QStringLiteral("SELECT OPIS_ID FROM ") + m_descView + QStringLiteral(" WHERE ") + m_descWhere, ids)) {
        CSelectedBankStatement& holder = Holder();
        // The first refusal ends the run: it is reported, and what is left stays listed.
        for (int id : ids) {
            if (holder.DeleteDescription(id, 1, -1, true) != 0)
                break;
            holder.RemoveDescription(id);
        }
    } else {
        VeyMessageBox(QStringLiteral("Błąd odczytu danych z bazy."), Vey::MB_OK | Vey::MB_ICONERROR);
    }
    // Runs after a full run, an early stop and a failed read alike, so the grid shows what the
    // bank really holds now.
    Reopen();
}

// Inside an MDI area the surrounding subwindow is closed, so that its frame goes with the
// contents; standing alone, the widget closes itself.
void CKatalogBankForm::OnClose()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

bool CKatalogBankForm::event(QEvent* event)
{
    // Another window may have chosen a statement meanwhile.
    if (event->type() == QEvent::WindowActivate) {
        UpdateTitle();
        UpdateStatementButtons();
    }
    return QWidget::event(event);
}

// Enter and Escape in the grid are handled here, and true keeps a handled key from going further.
// Escape climbs one level at a time: from the descriptions to the headings, and from there it
// closes the window.
bool CKatalogBankForm::eventFilter(QObject* watched, QEvent* event)
{
    const auto escape = [this] {
        if (m_doc.GetLevel() == 1)
            GoBack();
        else
            OnClose();
    };
    if (HandleGridEnterEscape(m_grid, watched, event, [this] { OnEnter(); }, escape))
        return true;
    return QWidget::eventFilter(watched, event);
}
