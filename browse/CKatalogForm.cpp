/*
 * Shows the library catalogue in one grid that switches between two lists: the headings of the
 * chosen index (level 0) and the descriptions under one heading (level 1); level 2 lasts while a
 * description is open. Nothing is read until the first show. After that a change of index or of
 * document kinds goes through OnUpdate, which compares the wanted state with the built one and
 * reopens the grid only when they differ. The description list also feeds the statement commands,
 * which work on its view and condition. In moving mode a double click moves copies instead of just
 * opening the description.
 */
#include "CKatalogForm.h"

#include "CSelectedStatement.h"
#include "DescriptionColumns.h"
#include "GridKeys.h"
#include "KatalogCopyMove.h"
#include "KatalogHooks.h"
#include "StatementDialogs.h"
#include "StatementHolders.h"
#include "StatementRefresh.h"
#include "WindowPlacement.h"

#include "authority/CSeeAlsoDlg.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/VeyResources.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QMenu>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

using namespace KatalogIndex;

namespace {

// Ties a toolbar command to a document kind. The major type, 1 to 8, also gives the kind's place
// in m_kindActions (type minus 1), which is not its place on the toolbar: type 8 stands sixth
// there but is stored at position 7.
struct KindButton {
    int command;
    int majorType;
    const char* status;
    const char* tip;
};
// The toolbar's order.
const KindButton kKindButtons[] = {
    {CKatalogForm::CMD_BOOKS, 1, "Włącz/wyłącz z widoku książki", "Książki"},
    {CKatalogForm::CMD_SOUND, 2, "Włącz/wyłącz z widoku dokumenty dźwiękowe", "Dokumenty dźwiękowe"},
    {CKatalogForm::CMD_FILMS, 3, "Włącz/wyłącz z widoku dokumenty filmowe", "Dokumenty filmowe"},
    {CKatalogForm::CMD_ELECTRONIC, 4, "Włącz/wyłącz z widoku dokumenty elektroniczne", "Dokumenty elektroniczne"},
    {CKatalogForm::CMD_MUSIC, 5, "Włącz/wyłącz z widoku druki muzyczne", "Druki muzyczne"},
    {CKatalogForm::CMD_CARTOGRAPHIC, 8, "Włącz/wyłącz z widoku dokumenty kartograficzne", "Dokumenty kartograficzne"},
    {CKatalogForm::CMD_CARDS, 6, "Włącz/wyłącz z widoku kartotekę", "Kartoteka"},
    {CKatalogForm::CMD_PERIODICALS, 7, "Włącz/wyłącz z widoku czasopisma", "Czasopisma"},
};

// Reads one catalogue option, numbered 0 to 5. Without settings, or for a number outside that
// range, the result is 0, which the callers take as switched off.
int CatalogOption(int option)
{
    const CProgramSettings* s = VeyApp().m_settings;
    return s && option >= 0 && option < 6 ? s->m_nCatalogOption[option] : 0;
}

const QString kCaption = QStringLiteral("Katalog");
const QString kMovingCaption = QStringLiteral("Katalog - przeniesienie zasobów");

} // namespace

// Builds the controls only; the grid is opened by Initialise on the first show. The document name
// "1" puts the form into moving mode for its whole life, and a null connection means the main one.
CKatalogForm::CKatalogForm(const QString& documentName, QWidget* parent, CSQLConnection* connection)
    : QWidget(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
    , m_moving(documentName == QStringLiteral("1"))
{
    // The frame keeps a client area of at least 450 by 200 pixels.
    setMinimumSize(450, 200);
    BuildToolBar();
    m_grid = new CVEYGrid(this, QRect(8, 48, 420, 270), true);
    m_grid->SetConnection(m_connection);
    m_grid->installEventFilter(this);
    if (CVEYGridSearchEdit* box = m_grid->SearchBox())
        box->installEventFilter(this);
    m_grid->m_headerClick = true;

    m_combo = new QComboBox(this);
    // Filled before the signal is connected, since adding the first item makes it current and
    // would already fire currentIndexChanged.
    for (int i = 0; i < KatalogIndex::kIndexCount; ++i)
        m_combo->addItem(IndexName(i));
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        SetCatalogueIndex(index);
        UpdateSeeAlso();
    });

    const auto button = [this](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    m_close = button(QStringLiteral("&Zamknij"), &CKatalogForm::CloseWindow);
    m_count = button(QStringLiteral("Po&licz"), &CKatalogForm::OnCount);
    m_remove = button(QStringLiteral("Usuń opis"), &CKatalogForm::OnRemoveDescription);
    m_add = button(QStringLiteral("&Dodaj opis"), &CKatalogForm::OnAddDescription);
    m_removeAll = button(QStringLiteral("Usuń wsz&ystkie"), &CKatalogForm::OnRemoveAll);
    m_addAll = button(QStringLiteral("Dodaj wszys&tkie"), &CKatalogForm::OnAddAll);
    m_select = button(QStringLiteral("&Wybierz"), &CKatalogForm::OnSelectStatement);
    m_modify = button(QStringLiteral("Modyf. Opis"), &CKatalogForm::OnModifyDescription);
    // The order matters to DoLayout, which places the buttons from the right edge leftwards: the
    // first one here stands rightmost.
    m_rowButtons = {m_close, m_count, m_remove, m_add, m_removeAll, m_addAll, m_select, m_modify};

    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnDoubleClick(); });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int, CVEYGrid*) { OnRowChange(); });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) { OnHeaderClick(); });
    connect(m_grid, &CVEYGrid::HeaderDblClk, this, [this](int, CVEYGrid*) {
        // Reverses the order on the sort column already in use; OnHeaderClick is the one that
        // changes the column and goes back to ascending.
        m_grid->m_ascending = !m_grid->m_ascending;
        Reopen(false);
    });
    // The ids carried by the signal are ignored: whatever changed in a statement, the buttons are
    // worked out again for the current row. The form's own Broadcast comes back through here too.
    connect(&StatementRefresh::Instance(), &StatementRefresh::refreshCatalogue, this,
            [this](int, int) { UpdateStatementButtons(); });
    resize(900, 520);
}

CKatalogForm::~CKatalogForm()
{
    // The grid is a child widget, so it still exists here and is deleted later by the QWidget
    // destructor.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

void CKatalogForm::BuildToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    m_kindActions.resize(8);
    for (const KindButton& k : kKindButtons) {
        QAction* a = m_toolBar->addAction(QString::fromUtf8(k.tip));
        a->setData(k.command);
        a->setStatusTip(QString::fromUtf8(k.status));
        a->setToolTip(QString::fromUtf8(k.tip));
        a->setCheckable(true);
        a->setChecked(true);
        const int major = k.majorType;
        // The new word is computed from m_word at the time of the click, not when the button is
        // built. The triggered signal is used because setChecked does not emit it, so
        // UpdateKindButtons can set the marks without starting another filter change.
        connect(a, &QAction::triggered, this, [this, major](bool pressed) { SetDocTypeFilter(SetKind(m_word, major, pressed)); });
        m_kindActions[major - 1] = a;
    }
    m_toolBar->addSeparator();
    m_back = m_toolBar->addAction(QStringLiteral("Powrót do katalogu"));
    m_back->setData(int(CMD_BACK));
    connect(m_back, &QAction::triggered, this, [this] { OnCommand(CMD_BACK); });
    m_toolBar->addSeparator();
    m_seeAlsoButton = new QPushButton(QStringLiteral("Odsyłacz&e"), m_toolBar);
    connect(m_seeAlsoButton, &QPushButton::clicked, this, &CKatalogForm::OnSeeAlso);
    // A widget placed on a QToolBar is shown and hidden through the action that addWidget returns,
    // so UpdateSeeAlso sets visibility on the action and the enabled state on the button.
    m_seeAlsoAction = m_toolBar->addWidget(m_seeAlsoButton);
    m_seeAlsoAction->setVisible(false);
    m_seeAlsoButton->setEnabled(false);
    connect(m_toolBar, &QToolBar::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Pokaż wszystkie dokumenty"), this, [this] { OnCommand(CMD_SHOW_ALL); });
        menu.addAction(QStringLiteral("Ukryj wszystkie dokumenty"), this, [this] { OnCommand(CMD_HIDE_ALL); });
        menu.addAction(QStringLiteral("Odwróć zaznaczenie dokumentów"), this, [this] { OnCommand(CMD_INVERT); });
        menu.exec(m_toolBar->mapToGlobal(at));
    });
}

// Finds a button by its exact text, ampersand included: "&Zamknij" matches, "Zamknij" does not.
// Null when no button has the text.
QPushButton* CKatalogForm::Button(const QString& text) const
{
    for (QPushButton* b : m_rowButtons)
        if (b->text() == text)
            return b;
    return text == m_seeAlsoButton->text() ? m_seeAlsoButton : nullptr;
}

QAction* CKatalogForm::Action(int command) const
{
    // Separators and the see-also widget carry no data, which reads as 0, so only the kind buttons
    // and the back button can be found by their command number.
    for (QAction* a : m_toolBar->actions())
        if (a->data().toInt() == command)
            return a;
    return nullptr;
}

// ---------------------------------------------------------------- document

void CKatalogForm::SetDocTypeFilter(int word)
{
    // Called before the comparison because a clicked button has already flipped its own check
    // mark. If the word comes out unchanged, the early return would otherwise leave the mark out
    // of step with the filter.
    UpdateKindButtons();
    if (word == m_word)
        return;
    m_word = word;
    UpdateKindButtons();
    OnUpdate();
}

void CKatalogForm::SetCatalogueIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    // When the change comes from the combo box it already shows this index. For other callers the
    // box is set with its signals blocked, so its handler does not run for a change being handled
    // here.
    if (m_combo->currentIndex() != index) {
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(index);
    }
    OnUpdate();
    UpdateSeeAlso();
}

// Brings the grid up to date with m_index and m_word. Before Initialise it does nothing. With the
// same index, a new word reopens the list of the current level, so the user stays under the
// heading; a new index always goes back to level 0.
void CKatalogForm::OnUpdate()
{
    if (!m_initialised)
        return;
    if (m_index == m_builtIndex) {
        if (m_word == m_builtWord)
            return;
        m_builtWord = m_word;
        if (m_level == 0) {
            ShowHeadings();
        } else if (m_level == 1) {
            ShowDescriptions();
            UpdateStatementButtons();
        }
        return;
    }
    m_builtIndex = m_index;
    m_builtWord = m_word;
    // An index change drops the saved heading view: the headings are built anew.
    m_grid->m_views.clear();
    m_level = 0;
    ShowHeadings();
    UpdateLevelControls();
}

// Puts the check marks in line with m_word. In moving mode kinds 6 to 8 are disabled, and kinds 1
// to 5 are enabled only when the option for moving to another type is on.
void CKatalogForm::UpdateKindButtons()
{
    const bool otherTypes = CatalogOption(CProgramSettings::CAT_MOVE_TO_OTHER_TYPE) != 0;
    for (int major = 1; major <= 8; ++major) {
        QAction* a = m_kindActions[major - 1];
        const QSignalBlocker block(a);
        a->setChecked(KindShown(m_word, major));
        if (m_moving)
            a->setEnabled(major <= 5 && otherTypes);
    }
    m_back->setEnabled(m_level > 0);
}

void CKatalogForm::OnCommand(int command)
{
    switch (command) {
    case CMD_BACK:
        if (m_level > 0)
            ReturnToHeadings();
        break;
    case CMD_HIDE_ALL: SetDocTypeFilter(kNoKinds); break;
    case CMD_SHOW_ALL: SetDocTypeFilter(kAllKinds); break;
    case CMD_INVERT: SetDocTypeFilter(InvertKinds(m_word)); break;
    case CMD_SEE_ALSO: OnSeeAlso(); break;
    default:
        for (const KindButton& k : kKindButtons)
            if (k.command == command) {
                QAction* a = m_kindActions[k.majorType - 1];
                // trigger() flips the check mark and emits triggered, so a command takes the same
                // path as a click on the button. A disabled kind is passed over.
                if (a->isEnabled())
                    a->trigger();
            }
        break;
    }
}

// ---------------------------------------------------------------- levels

void CKatalogForm::showEvent(QShowEvent* event)
{
    // The size is fitted once, before the base class handles the event; loading comes after it and
    // is likewise done only once.
    if (!m_sized) {
        m_sized = true;
        FitToWorkArea(this);
    }
    QWidget::showEvent(event);
    if (!m_initialised)
        Initialise();
}

void CKatalogForm::Initialise()
{
    if (m_initialised)
        return;
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // The filter word is a decimal number with one digit for each kind, kind 1 being the units
    // digit; a 1 shows the kind.
    int word = kAllKinds;
    if (m_moving) {
        if (CatalogOption(CProgramSettings::CAT_MOVE_TO_OTHER_TYPE) != 0) {
            // Read from the right, this word shows kinds 1 to 5 and 8 and hides 6 and 7.
            word = 110011111;
        } else {
            const KatalogServices& hooks = KatalogHooks();
            // The tens of the source type give the major type. A source type of 23 gives 2, and
            // PowerOfTen(1) adds 10 to the empty word, so only kind 2 is shown. Without a pending
            // move the result is 0 and no kind is shown.
            const int major = hooks.pendingMove ? hooks.pendingMove().sourceType / 10 : 0;
            word = kNoKinds + (major >= 1 && major <= 8 ? PowerOfTen(major - 1) : 0);
        }
    }
    // The wanted and the built state are set together, so OnUpdate finds no difference left over
    // after the headings are opened below.
    m_word = m_builtWord = word;
    m_index = m_builtIndex = 0;
    {
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(0);
    }
    UpdateKindButtons();
    m_modify->setEnabled(CatalogOption(CProgramSettings::CAT_MODIFY_DESCRIPTIONS) != 0);
    ShowHeadings();
    UpdateLevelControls();
    UpdateSeeAlso();
    DoLayout();
}

// Opens the heading list of the current index afresh, sorted ascending. It does not touch the
// grid's saved views; OnUpdate clears them itself when the index changes. An index without a table
// is reported and leaves the grid as it was.
void CKatalogForm::ShowHeadings()
{
    if (m_level > 0)
        m_level = 0;
    const HeadingLevel h = Headings(m_index);
    if (h.table.isEmpty()) {
        VeyMessageBox(QStringLiteral("Niewłaściwy katalog"), Vey::MB_OK);
        return;
    }
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(h.columnCount, 1);
    m_grid->SetColumn(0, h.title, 100, 1);
    CVEYGridColumn& c = m_grid->m_columns[0];
    c.m_icons.clear();
    c.m_iconMap.clear();
    // Only index 4 draws an icon beside the heading; for the other indexes the icon list and map
    // stay empty.
    c.m_iconColumn = m_index == 4;
    c.m_iconWithText = m_index == 4;
    if (m_index == 4) {
        // Group icon 207 for a heading without see-also references, 208 for one with them.
        static const QList<QIcon> groupIcons{VeyResources::Icon(207), VeyResources::Icon(208)};
        c.m_icons = groupIcons;
        // The map leads from the value in the see-also column to a position in the icon list:
        // value 0 draws icon 207, value 1 draws icon 208.
        c.m_iconMap.insert(0, 0);
        c.m_iconMap.insert(1, 1);
        c.m_iconSourceColumn = kHeadingSeeAlso;
        c.m_iconPlacement = 3;
    }
    m_grid->m_table = h.table;
    m_grid->m_selectList = h.selectList;
    m_grid->m_filter = BuildHeadingFilter(m_word, m_index);
    m_grid->m_orderBy.clear();
    m_grid->m_sortColumn = kHeadingSortColumn;
    m_grid->m_ascending = true;
    if (CVEYGridSearchEdit* box = m_grid->SearchBox())
        box->SetType(0, true);
    m_grid->Open();
    // Recorded here as well as in OnUpdate, since Initialise and ReturnToHeadings call this method
    // directly.
    m_builtIndex = m_index;
    m_builtWord = m_word;
    // The grid now stands on a new current row, so the heading key and the see-also flag have to
    // be read again.
    OnRowChange();
    UpdateCaption();
}

// Goes from a heading to its descriptions. The key is read while the grid still holds the
// headings, and the view is pushed before ShowDescriptions changes columns, table and filter, so
// that ReturnToHeadings can bring it back.
void CKatalogForm::EnterHeading()
{
    if (!m_grid->IsOpen())
        return;
    m_level = 1;
    // Kept so that ReturnToHeadings can tell whether the kinds were changed while the descriptions
    // were shown.
    m_savedWord = m_word;
    m_headingKey = m_grid->GetCellInt(kHeadingKey, m_grid->GetCurRow());
    m_grid->PushView(true);
    ShowDescriptions();
    UpdateLevelControls();
    // Comes after UpdateLevelControls, which enables all the statement buttons; this call then
    // disables those that do not apply to the current row.
    UpdateStatementButtons();
}

void CKatalogForm::ShowDescriptions()
{
    const DescriptionLevel d = Descriptions(m_index);
    if (d.view.isEmpty())
        return;
    // View, select list and condition are kept in members because the statement commands count,
    // add and remove by the same view and condition. They therefore cover the heading's whole
    // filtered list, not just the current row.
    m_view = d.view;
    m_descSelect = d.selectList;
    m_descCondition = DescriptionCondition(m_index, m_headingKey, m_word);
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->SetColumnCount(11, 7);
    DescriptionColumns columns;
    columns.iconSource = kDescIcon;
    SetDescriptionColumns(*m_grid, columns);
    m_grid->m_columns[0].m_iconPlacement = 1;
    m_grid->m_table = m_view;
    m_grid->m_selectList = m_descSelect;
    m_grid->m_filter = m_descCondition;
    m_grid->m_orderBy.clear();
    m_grid->m_sortColumn = d.sortColumn;
    m_grid->m_ascending = true;
    if (CVEYGridSearchEdit* box = m_grid->SearchBox())
        box->SetType(0, true);
    // Text typed to find a heading must not carry over to the descriptions, so it is cleared
    // before the grid opens.
    m_grid->SetSearchText(QString());
    m_grid->Open();
    m_builtWord = m_word;
    UpdateCaption();
}

// Takes one of three ways back. Without a saved view the headings are built anew; with the same
// kinds as on entry the saved view is simply popped; with other kinds it is popped unopened, given
// a new filter and then opened. The level is set first because OnRowChange and UpdateLevelControls
// act on it.
void CKatalogForm::ReturnToHeadings()
{
    m_level = 0;
    if (m_grid->m_views.isEmpty()) {
        ShowHeadings();
    } else if (m_word == m_savedWord) {
        m_grid->PopView(true);
    } else {
        // The kinds changed under the heading: the saved list comes back with the new condition.
        if (m_grid->IsOpen())
            m_grid->Close(true);
        m_grid->PopView(false);
        m_grid->m_filter = BuildHeadingFilter(m_word, m_index);
        m_grid->Open();
    }
    m_builtWord = m_word;
    OnRowChange();
    UpdateCaption();
    UpdateLevelControls();
}

// Shows the controls that belong to the level: index box and count for headings, statement buttons
// and the modify button for descriptions. In moving mode the latter stay hidden. Layout comes
// last, since it skips hidden buttons.
void CKatalogForm::UpdateLevelControls()
{
    const bool headings = m_level == 0;
    if (m_level != 0 && m_level != 1) {
        VeyMessageBox(QStringLiteral("Nieprawidłowy poziom katalogu!"), Vey::MB_OK);
        return;
    }
    m_combo->setVisible(headings);
    m_combo->setEnabled(headings);
    m_count->setVisible(headings);
    m_count->setEnabled(headings);
    m_close->setVisible(true);
    m_close->setEnabled(true);
    const bool statements = !headings && !m_moving;
    for (QPushButton* b : {m_select, m_add, m_remove, m_addAll, m_removeAll}) {
        b->setVisible(statements);
        b->setEnabled(statements);
    }
    m_modify->setVisible(statements);
    m_back->setEnabled(m_level > 0);
    UpdateSeeAlso();
    DoLayout();
}

// The see-also button is visible for index 4 at either level, but enabled only in the heading list
// and on a heading that has references.
void CKatalogForm::UpdateSeeAlso()
{
    const bool subject = m_index == 4;
    m_seeAlsoAction->setVisible(subject);
    m_seeAlsoButton->setEnabled(subject && m_level == 0 && m_seeAlso == 1);
}

void CKatalogForm::UpdateCaption()
{
    setWindowTitle(LibraryStatement().MakeCaption(m_moving ? kMovingCaption : kCaption));
}

// Closes and opens the grid so that a new sort column or direction takes effect, then refreshes
// what depends on the current row. Both callers here drop the search text.
void CKatalogForm::Reopen(bool keepSearch)
{
    if (m_grid->IsOpen())
        m_grid->Close(false);
    if (!keepSearch)
        m_grid->SetSearchText(QString());
    m_grid->Open();
    OnRowChange();
}

// At level 0 it keeps the key and the see-also flag of the current heading for later use; at level
// 1 it updates the statement buttons. While a description is open, at level 2, it does nothing.
void CKatalogForm::OnRowChange()
{
    if (m_level == 0) {
        const bool rows = m_grid->IsOpen() && m_grid->GetRowCount() > 0;
        m_headingKey = m_grid->GetCellInt(kHeadingKey, m_grid->GetCurRow());
        m_seeAlso = m_index == 4 && rows && m_grid->GetCellInt(kHeadingSeeAlso, m_grid->GetCurRow()) == 1 ? 1 : 0;
        UpdateSeeAlso();
    } else if (m_level == 1) {
        UpdateStatementButtons();
    }
}

void CKatalogForm::OnHeaderClick()
{
    int column = m_grid->m_selectedHeader;
    if (column < 0)
        return;
    // In the heading list the first column is sorted by its own sort column rather than by the
    // displayed one.
    if (column == 0 && m_level == 0)
        column = kHeadingSortColumn;
    m_grid->m_sortColumn = column;
    m_grid->m_ascending = true;
    // The year of publication is searched by its digits.
    if (CVEYGridSearchEdit* box = m_grid->SearchBox())
        box->SetType(m_level == 1 && column == kDescYear ? 2 : 0, true);
    Reopen(false);
}

// ---------------------------------------------------------------- layout and keys

void CKatalogForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    DoLayout();
}

void CKatalogForm::DoLayout()
{
    const int w = qMax(200, width());
    const int h = qMax(100, height());
    const int bar = m_toolBar->sizeHint().height();
    m_toolBar->setGeometry(0, 0, w, bar);
    const int bh = 26;
    const int rowTop = h - 8 - bh;
    int right = w - 8;
    for (QPushButton* b : m_rowButtons) {
        // isHidden tells whether a button was hidden on purpose. isVisible would be false for
        // every button until the form itself is on screen, and the row would be laid out empty.
        if (b->isHidden())
            continue;
        const int bw = qMax(90, b->sizeHint().width());
        b->setGeometry(right - bw, rowTop, bw, bh);
        // The next button ends 8 pixels to the left of this one. In a form 900 wide a 90 pixel
        // button starts at 802, and its neighbour ends at 794.
        right -= bw + 8;
    }
    m_combo->setGeometry(8, rowTop, qMax(160, m_combo->sizeHint().width()), bh);
    // The grid and its search box from 8 pixels under the toolbar to 8 pixels above the row, 24 pixels
    // narrower than the form.
    m_grid->PlaceInArea(QRect(8, bar + 8, w - 24, qMax(60, rowTop - 8 - (bar + 8))));
}

bool CKatalogForm::eventFilter(QObject* watched, QEvent* event)
{
    const auto escape = [this] {
        if (m_level > 0)
            ReturnToHeadings();
        else
            CloseWindow();
    };
    // The shared handler gets the first look at the event. Escape steps back from the descriptions
    // to the headings and closes the form only from the headings.
    if (HandleGridEnterEscape(m_grid, watched, event, [this] { OnEnter(); }, escape))
        return true;
    // Enter in the search box opens what the typed text found, as Enter in the list does.
    if (watched == m_grid->SearchBox() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            OnEnter();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CKatalogForm::CloseWindow()
{
    // Closed after the current event, as a posted close command.
    QTimer::singleShot(0, this, [this] {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
            sub->close();
        else
            close();
    });
}

// ---------------------------------------------------------------- opening and moving

int CKatalogForm::CurrentOpisId() const
{
    if (m_level < 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return -1;
    return m_grid->GetCellInt(kDescId, m_grid->GetCurRow());
}

void CKatalogForm::OnEnter()
{
    if (m_level == 0) {
        EnterHeading();
        return;
    }
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    const KatalogServices& hooks = KatalogHooks();
    // Level 2 lasts for the duration of the hook call. Meanwhile a refresh signal leaves the
    // statement buttons alone, because UpdateStatementButtons works only at level 1.
    m_level = 2;
    if (hooks.openDescription)
        hooks.openDescription(opisId, m_grid->GetCellInt(kDescType, m_grid->GetCurRow()));
    m_level = 1;
}

// Outside moving mode this does the same as Enter. In moving mode it moves the pending copies to
// the description, opens it and closes the catalogue; any result other than 1 leaves the form open
// on the same list. Enter opens a description without moving anything, even in moving mode.
void CKatalogForm::OnDoubleClick()
{
    if (m_level == 0) {
        EnterHeading();
        return;
    }
    if (!m_moving) {
        OnEnter();
        return;
    }
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    // Read before the move, so that the type handed to openDescription is that of the row the user
    // clicked.
    const int type = m_grid->GetCellInt(kDescType, m_grid->GetCurRow());
    if (MoveCopies() != 1)
        return;
    m_level = 2;
    if (KatalogHooks().openDescription)
        KatalogHooks().openDescription(opisId, type);
    m_level = 1;
    CloseWindow();
}

int CKatalogForm::MoveCopies()
{
    const int opisId = CurrentOpisId();
    KatalogServices& hooks = KatalogHooks();
    KatalogMoveList list = hooks.pendingMove ? hooks.pendingMove() : KatalogMoveList();
    KatalogMoveTarget target;
    target.opisId = opisId;
    if (opisId > 0) {
        const int row = m_grid->GetCurRow();
        target.opisTyp = m_grid->GetCellInt(kDescType, row);
        target.title = m_grid->GetCellText(kDescTitle, row);
        target.author = m_grid->GetCellText(kDescAuthor, row);
    }
    KatalogCopyMove move(m_connection);
    const int moved = move.MoveCopies(list, target);
    // The pending list is cleared only after a move that returned 1; otherwise it stays, and the
    // user can pick another description.
    if (moved == 1 && hooks.clearPendingMove)
        hooks.clearPendingMove();
    return moved;
}

void CKatalogForm::OnModifyDescription()
{
    if (m_level != 1 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const int opisId = CurrentOpisId();
    QString type;
    bool noRow = false;
    // The type is read from the database, not from the grid row. When the query fails or the
    // description no longer exists, the editor is not opened.
    if (!Sql::Scalar(m_connection, QStringLiteral("select OPIS_TYP FROM OPIS WHERE OPIS_ID=%1").arg(opisId), type, &noRow) ||
        noRow)
        return;
    if (KatalogHooks().editDescription)
        KatalogHooks().editDescription(this, opisId, type.toInt());
    m_grid->Close(false);
    m_grid->Open();
    // The position is restored by row number and limited to the last row: if row 9 was current and
    // the list now ends at 8, row 8 becomes current.
    m_grid->SetCurRow(qMin(row, m_grid->LastRow()));
    m_grid->viewport()->update();
    m_grid->setFocus();
    UpdateStatementButtons();
}

// ---------------------------------------------------------------- statements

void CKatalogForm::UpdateStatementButtons()
{
    if (m_grid->GetColumnCount() == 0) {
        m_add->setEnabled(false);
        m_remove->setEnabled(false);
        m_count->setEnabled(false);
        return;
    }
    if (m_level != 1)
        return;
    CSelectedStatement& h = LibraryStatement();
    // Without a selected statement there is nothing to add to or remove from, so the four buttons
    // are disabled and no counting is done.
    if (h.GetSelectedId() < 1) {
        for (QPushButton* b : {m_add, m_remove, m_addAll, m_removeAll})
            b->setEnabled(false);
        return;
    }
    const int opisId = CurrentOpisId();
    const bool contained = opisId > 0 && h.ContainsDescription(opisId) != 0;
    // Add and remove exclude each other: a description already in the statement can only be
    // removed, one outside it can only be added. With no current row both are off.
    m_add->setEnabled(opisId > 0 && !contained);
    m_remove->setEnabled(opisId > 0 && contained);
    // A count that failed (-1) has nothing to offer.
    m_addAll->setEnabled(h.CountNotIn(m_view, m_descCondition, -1) > 0);
    m_removeAll->setEnabled(h.CountIn(m_view, m_descCondition, -1) > 0);
}

// Tells the other views that the selected statement has changed. The second number is the
// description concerned; OnAddAll and OnRemoveAll pass 0 because their change is not about a
// single one.
void CKatalogForm::Broadcast(int opisId)
{
    StatementRefresh& r = StatementRefresh::Instance();
    const int id = LibraryStatement().GetSelectedId();
    emit r.refreshStatements(id, opisId);
    emit r.refreshDescriptionCard(id, opisId);
    emit r.refreshSearchResults(id, opisId);
    emit r.refreshCatalogue(id, opisId);
}

void CKatalogForm::OnSelectStatement()
{
    if (KatalogHooks().openStatements)
        KatalogHooks().openStatements();
}

void CKatalogForm::OnAddDescription()
{
    CSelectedStatement& h = LibraryStatement();
    // With a statement selected the description goes straight into it, unless it is already there.
    // Otherwise the user is first asked where to put it: choice 1 opens the statement editor,
    // choice 0 the list of statements.
    if (h.GetRecordId() > 0 && h.GetSelectedId() > 0) {
        const int opisId = CurrentOpisId();
        if (opisId > 0 && h.ContainsDescription(opisId) == 0)
            h.AddDescription(opisId);
        UpdateStatementButtons();
        Broadcast(opisId);
        return;
    }
    CStatementChoiceDlg choice(this);
    if (choice.DoModal() != QDialog::Accepted)
        return;
    if (choice.m_choice == 1) {
        CStatementEditDlg dlg(this);
        dlg.m_target = 0;
        dlg.Run();
        UpdateCaption();
        UpdateStatementButtons();
    } else if (choice.m_choice == 0) {
        OnSelectStatement();
    }
}

void CKatalogForm::OnRemoveDescription()
{
    const int opisId = CurrentOpisId();
    if (opisId <= 0)
        return;
    LibraryStatement().RemoveDescription(opisId);
    m_grid->Seek(m_grid->m_searchText);
    UpdateStatementButtons();
    Broadcast(opisId);
}

void CKatalogForm::OnAddAll()
{
    CSelectedStatement& h = LibraryStatement();
    const int n = h.CountToAdd(m_view, m_descCondition, -1);
    // A negative count means that counting failed, so no question is asked; the buttons are only
    // worked out again.
    if (n < 0) {
        UpdateStatementButtons();
        return;
    }
    if (VeyMessageBox(QStringLiteral("Ilość opisów do dodania: %1.\nAktualne zestawienie: '%2'\n\n Czy dodać opisy do aktualnego "
                                     "zestawienia?")
                          .arg(QString::number(n), h.GetSelectedName()),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        QStringList messages;
        const int rc = h.AddAll(m_view, m_descCondition, h.GetSelectedId(), &messages);
        if (rc == 0 || rc == 1)
            VeyMessageBox(QStringLiteral("Opisy zostały dodane do zestawienia."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    }
    // Runs after either answer, so the buttons and the other views are refreshed even when the
    // user chose No.
    UpdateStatementButtons();
    Broadcast(0);
}

void CKatalogForm::OnRemoveAll()
{
    // Counts and removes by the view and condition of the list on screen, so descriptions of the
    // statement that lie outside this heading or the shown kinds stay in it.
    CSelectedStatement& h = LibraryStatement();
    const int n = h.CountIn(m_view, m_descCondition, -1);
    if (VeyMessageBox(QStringLiteral("Ilość opisów do usunięcia: %1.\nAktualne zestawienie: '%2'\n\n Czy usunąć opisy z aktualnego "
                                     "zestawienia?")
                          .arg(QString::number(n), h.GetSelectedName()),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        QStringList messages;
        const int rc = h.RemoveAll(m_view, m_descCondition, h.GetSelectedId(), &messages);
        if (rc == 0 || rc == 1)
            VeyMessageBox(QStringLiteral("Opisy zostały usunięte z zestawienia."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    }
    UpdateStatementButtons();
    Broadcast(0);
}

// ---------------------------------------------------------------- heading commands

void CKatalogForm::OnCount()
{
    // The index decides which table, key column and prefix the count uses and which grid column
    // holds the heading's id. An index without a table is logged and reported before the grid is
    // looked at.
    const CountSource source = CountSourceOf(m_index);
    if (source.table.isEmpty()) {
        const QString text = QStringLiteral("CKatalogForm::OnBtZlicz(): Niewłaściwy katalog ");
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
        VeyMessageBox(text, Vey::MB_OK);
        return;
    }
    if (m_level != 0 || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    KatalogCountRequest request;
    request.filterWord = QString::number(m_word);
    request.scope = 0;
    request.headingId = m_grid->GetCellInt(source.idColumn, row);
    request.table = source.table;
    request.keyColumn = source.keyColumn;
    request.prefix = source.prefix;
    request.headingText = m_grid->GetCellText(kHeadingText, row);
    if (KatalogHooks().runCopyCount)
        KatalogHooks().runCopyCount(this, request);
}

void CKatalogForm::OnSeeAlso()
{
    if (m_level != 0 || m_index != 4 || m_seeAlso != 1 || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const QString former = m_grid->GetCellText(kHeadingText, row);
    CSeeAlsoDlg dlg(this);
    // The dialog gets the heading's record together with its text; the text is also kept to find
    // the way back to this row.
    dlg.SetHeading(m_grid->GetCellText(kHeadingRecord, row), former);
    if (dlg.exec() != QDialog::Accepted)
        return;
    const QString chosen = dlg.GetChosenHeading();
    m_grid->Seek(chosen);
    // The seek counts as a success only when the current row's text equals the chosen heading
    // exactly. Otherwise the grid goes back to the former heading before the user is told.
    if (m_grid->GetRowCount() <= 0 || m_grid->GetCellText(kHeadingText, m_grid->GetCurRow()) != chosen) {
        m_grid->Seek(former);
        VeyMessageBox(QStringLiteral("Nie ma takiego hasła w bazie!"), Vey::MB_OK | Vey::MB_ICONWARNING);
    }
    // Needed after both outcomes, since the seeks may have moved the current row and the key and
    // see-also flag must match it.
    OnRowChange();
}
