/*
 * Drives one grid that is re-aimed at different book, loan and order queries, chosen by m_Typ,
 * which has to be set before OnInitialUpdate. That method fills the combo boxes, lets InitGrid
 * turn a list number into table, filter and columns through the plain rules of Setup, and then
 * opens the grid, which InitGrid leaves closed. Types 0 and 1 drill down: OnDalej saves the view
 * and moves to a narrower list, OnWstecz restores it. Types 2 to 4 are flat lists, filtered by a
 * combo box and sorted by header clicks. m_aNum holds the number of the list now in the grid.
 */
#include "CLstKsi.h"
#include "ui/CommandButton.h"
#include "CopyTypeIcons.h"

#include "CKarWyp.h"
#include "CLoanCardData.h"
#include "CReaderDlg.h"
#include "CUDS.h"
#include "CUDSWindows.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Money.h"
#include "db/ReaderGroups.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"
#include "ui/VeyResources.h"

#include <QDate>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

// Appends title, width and alignment to three parallel lists, so one index describes one shown
// column. The entries have to follow the order of the select list, because the grid matches titles
// to data by position.
void Columns(BooksListSetup& s, std::initializer_list<std::tuple<const char*, int, int>> cols)
{
    for (const auto& [title, width, align] : cols) {
        s.titles << QString::fromUtf8(title);
        s.widths << width;
        s.alignments << align;
    }
}
} // namespace

// ---- plain rules ----

QString CLstKsi::HeadingsFilter()
{
    // HOS_TYP_DOK is nine characters: "1" and one flag per major document type (8 to 1). A heading
    // qualifies when any type's flag is set.
    QStringList parts;
    for (int i = 1; i <= 8; ++i) {
        // An underscore in LIKE matches exactly one character, so the pattern fixes the length at
        // nine and tests two places. For i = 1 it is 11_______ and for i = 8 it is 1_______1.
        QString pattern(9, QLatin1Char('_'));
        pattern[0] = QLatin1Char('1');
        pattern[i] = QLatin1Char('1');
        parts << QStringLiteral("HOS_TYP_DOK LIKE '%1'").arg(pattern);
    }
    // The brackets keep the eight alternatives together: AND binds tighter than OR, so without
    // them the HOS_KATAL test would apply to the last pattern alone.
    return QStringLiteral("(") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(" ) AND HOS_KATAL = 'T'");
}

// Splits the loans in two with no overlap: a loan due today is not yet overdue and falls under >=.
// The date is compared as quoted text, so today must come as yyyy-MM-dd, the form Today() gives.
// The reader-group condition is joined by a bare AND and therefore has to hold together as one
// term.
QString CLstKsi::ReportFilter(bool overdue, bool teachers, const QString& today)
{
    return (teachers ? ReaderGroups::TeacherSql() : ReaderGroups::PupilSql()) +
           (overdue ? QStringLiteral(" AND DT_ZWR<'") : QStringLiteral(" AND DT_ZWR>='")) + today + QStringLiteral("'");
}

// Works from its arguments alone, without the window or the database. columnCount covers the whole
// select list and shown just the leading visible part; the columns behind it are read by index in
// OnDalej, OnInfo and the icon setup. Adding or moving a column in a select list means changing
// those indexes, sortColumn and typeIconSource as well.
BooksListSetup CLstKsi::Setup(int aNum, bool group, int key, const QString& item, bool teachers, const QString& today)
{
    BooksListSetup s;
    s.valid = true;
    switch (aNum) {
    case 1:
        s.table = QStringLiteral("ZASOB_KSINW");
        s.selectList = QStringLiteral(
            "CAST(ZAS_NRI AS varchar(10)) || trim(KSINW_WYR_LIT), ZKS_OZN_TOMU, ZKS_DATA_WPS, ZKS_SYGNAT, OPIS_AUTOR, "
            "OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_RWYD, OPIS_WYDAWCA, ZKS_NR_DOW_WPL, SPN_TEKST, %1, RKS_TEKST, "
            "ZAS_BARCOD, UB_NUMER, ZAS_NRI, ZAS_ID, KSINW_ID, ZAS_STATUS, ZAS_TYP").arg(Money::ShownSql(QStringLiteral("ZKS_CENA")));
        s.filter = QStringLiteral("ZAS_TYP = 0 AND KSINW_ID = %1").arg(key);
        // Column 15 is the bare ZAS_NRI. Column 0 shows the same number with a letter suffix and
        // is text, where 10 would sort before 9. Further hidden columns are 16, the copy id that
        // OnDalej reads, and 18, the status that picks the icon.
        s.sortColumn = 15;
        s.caption = QStringLiteral("Księga inwentarzowa");
        s.columnCount = 20;
        s.shown = 15;
        // These widths add up to 210 where those of the other lists add up to 100, which is why
        // InitGrid turns on horizontal scrolling for this list.
        Columns(s, {{"Nr inw.", 10, 2}, {"Tom", 10, 0}, {"Data wpisu", 10, 1}, {"Sygnatura", 15, 0}, {"Hasło", 20, 0},
                    {"Tytuł", 25, 0}, {"Ozn. Tomu", 10, 0}, {"Rok wyd.", 10, 0}, {"Wydawca", 20, 0},
                    {"Dow. wpływu", 15, 0}, {"Sposób nabycia", 15, 0}, {"Cena", 10, 2}, {"Rodzaj", 15, 0},
                    {"Kod kreskowy", 15, 0}, {"Nr ubytku", 10, 0}});
        s.headerClicks = false;
        break;
    case 4:
        s.table = QStringLiteral("HASLA_OS");
        // COALESCE matters because joining NULL to a text gives NULL, which would blank a heading
        // that has no HOS_DODAT. Sorting goes by column 2, the plain HOS_TEKST, so the added
        // prefix does not affect the order.
        s.selectList = QStringLiteral("COALESCE(HOS_DODAT, '') || HOS_TEKST, HOS_ID, HOS_TEKST");
        s.filter = HeadingsFilter();
        s.sortColumn = 2;
        s.caption = QStringLiteral("Lista książek - hasła");
        s.columnCount = 3;
        s.shown = 1;
        Columns(s, {{"Hasło", 100, 0}});
        break;
    case 5:
        s.table = QStringLiteral("ZASOB, KSIEGA_INW, OPIS, WYST_HOS");
        s.selectList = QStringLiteral("OPIS_TYTUL, CAST(ZAS_NRI AS varchar(10)) || trim(KSINW_WYR_LIT), ZAS_ID");
        // Four tables are listed without JOIN, so these equalities are what ties them together;
        // dropping one would multiply the rows. The key is the heading id, and hidden column 2
        // gives the copy id for the next step.
        s.filter = QStringLiteral("ZAS_KSINW_ID=KSINW_ID AND ZAS_OPIS_ID=OPIS_ID AND OPIS_ID=WST_OPIS_ID AND WST_HOS_ID=%1")
                       .arg(key);
        s.sortColumn = 0;
        s.caption = QStringLiteral("Lista książek - hasła - ") + item;
        s.columnCount = 3;
        s.shown = 2;
        Columns(s, {{"Tytuł", 70, 0}, {"Nr inw.", 30, 2}});
        break;
    case 8:
        s.table = QStringLiteral("uCZYTL, uSTWYP");
        s.selectList = QStringLiteral("NAZW || ' ' || IMIE AS A, DT_WYP, DT_ZWR, ID");
        // Here the key is a copy id, not a heading id. Hidden column 3 is the reader's id, which
        // OnDalej uses to show the reader.
        s.filter = QStringLiteral("CZ_ID=ID AND WOL_ID=%1").arg(key);
        s.sortColumn = 1;
        s.caption = QStringLiteral("Lista książek - karta książki - ") + item;
        s.columnCount = 4;
        s.shown = 3;
        Columns(s, {{"Nazwisko i imię", 70, 0}, {"Data wyp.", 15, 1}, {"Data zwr.", 15, 1}});
        break;
    case 10:
    // Both reports share columns and differ in the filter and caption: 10 takes the overdue loans,
    // 12 the rest.
    case 12:
        s.filter = ReportFilter(aNum == 10, teachers, today);
        s.caption = aNum == 10 ? QStringLiteral("Raport zaległości") : QStringLiteral("Raport wypożyczeń");
        s.headerClicks = true;
        if (!group) {
            s.table = QStringLiteral("RAPZAL1");
            s.selectList = QStringLiteral("KLASA, NAZIM, NUMER, DT_WYP, DT_ZWR, OPIS_TYTUL, OPIS_AUTOR, RODZAJ, A, OPIS_TYP, "
                                          "ZAS_TYP, ZAS_NRI");
            s.sortColumn = 8;
            s.columnCount = 12;
            s.shown = 8;
            s.typeIconSource = 9;
            Columns(s, {{"Klasa", 6, 1}, {"Nazwisko i imię", 18, 0}, {"Numer", 8, 0}, {"Data wyp.", 8, 1},
                        {"Termin zwr.", 8, 1}, {"Tytuł", 20, 0}, {"Hasło", 20, 0}, {"Rodzaj literatury", 12, 0}});
        } else {
            // SZK in front moves each later column one place to the right against RAPZAL1: NUMER
            // from 2 to 3, A from 8 to 9, OPIS_TYP from 9 to 10. OrderFor and the icon column in
            // InitGrid rely on the same shift.
            s.table = QStringLiteral("RAPZAL2");
            s.selectList = QStringLiteral("SZK, KLASA, NAZIM, NUMER, DT_WYP, DT_ZWR, OPIS_TYTUL, OPIS_AUTOR, RODZAJ, A, "
                                          "OPIS_TYP, ZAS_TYP, ZAS_NRI");
            s.sortColumn = 9;
            s.columnCount = 13;
            s.shown = 9;
            s.typeIconSource = 10;
            Columns(s, {{"Szkoła", 5, 1}, {"Klasa", 5, 1}, {"Nazwisko i imię", 18, 0}, {"Numer", 8, 0}, {"Data wyp.", 8, 1},
                        {"Termin zwr.", 8, 1}, {"Tytuł", 18, 0}, {"Hasło", 18, 0}, {"Rodzaj literatury", 12, 0}});
        }
        break;
    case 11:
        // No filter is set here, so the list starts with the orders of all books, matching the
        // first entry of the book box. OnBookChanged narrows it later by ZAS_KSINW_ID.
        s.table = QStringLiteral("LSTZAM");
        s.selectList = QStringLiteral("ZKS_SYGNAT, NUMER, OPIS_TYTUL, OPIS_AUTOR, NAZIM, SZKKLA, DT_ODB, GODZ, STAT, CZ_ID,  "
                                      "WOL_ID, OPIS_TYP, ZAS_TYP, STATUS, ZAS_NRI, ZAS_KSINW_ID");
        s.sortColumn = 1;
        s.caption = QStringLiteral("Lista zamówionych pozycji");
        s.columnCount = 16;
        s.shown = 8;
        s.typeIconSource = 11;
        s.headerClicks = true;
        Columns(s, {{"Syg.", 9, 2}, {"Nr inw.", 9, 2}, {"Tytuł", 24, 0}, {"Hasło", 20, 0}, {"Nazwisko i imię", 18, 0},
                    {"Szk./Klasa", 6, 1}, {"Data odb.", 8, 1}, {"Godz.", 6, 1}});
        break;
    default:
        // InitGrid tests this flag before it touches the open grid, so an unknown number leaves
        // the list and m_aNum as they were.
        s.valid = false;
        break;
    }
    return s;
}

// mode is the window's m_Typ: 3 has its own column set, other values use the report columns, with
// or without the school column in front. The result pairs the ORDER BY text with the grid column
// used for searching, and these can differ from the clicked column.
BooksListOrder CLstKsi::OrderFor(int mode, bool group, int column, bool ascending)
{
    BooksListOrder o;
    const QString dir = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QStringList keys;
    if (mode == 3) {
        static const char* const k[] = {"ZKS_SYGNAT", "ZAS_NRI", "OPIS_TYTUL", "OPIS_AUTOR", "NAZIM", "SZKKLA", "DT_ODB", "GODZ"};
        // Maps a clicked column to its search column. Column 1 shows NUMER but is ordered by
        // ZAS_NRI, found in hidden column 14; column 5 is ordered by SZKKLA while the search goes
        // by the name in column 4.
        static const int sc[] = {0, 14, 2, 3, 4, 4, 6, 7};
        static const char* const tips[] = {"Wyszukaj po sygnaturze", "Wyszukaj po numerze inwentarzowym", "Wyszukaj po tytule",
                                           "Wyszukaj po autorze", "Wyszukaj po nazwie czytelnika",
                                           "Wyszukaj po nazwie czytelnika", "Wyszukaj po dacie odbioru",
                                           "Wyszukaj po godzinie"};
        // The bounds test guards the three arrays, which have eight entries each. A column outside
        // 0 to 7, such as -1 for no header chosen, falls back to NUMER.
        if (column >= 0 && column <= 7) {
            o.orderBy = QString::fromLatin1(k[column]) + dir;
            if (column == 5)
                o.orderBy += QStringLiteral(", NAZIM");
            o.sortColumn = sc[column];
            o.tooltip = QString::fromUtf8(tips[column]);
        } else {
            o.orderBy = QStringLiteral("NUMER") + dir;
            o.sortColumn = 1;
        }
        return o;
    }
    static const char* const tail[] = {"Wyszukaj po numerze inwentarzowy", "Wyszukaj po dacie wypożyczenia",
                                       "Wyszukaj po dacie zwrotu", "Wyszukaj po tytule", "Wyszukaj po autorze",
                                       "Wyszukaj po rodzaju literatury"};
    static const char* const tailKeys[] = {"ZAS_NRI", "DT_WYP", "DT_ZWR", "OPIS_TYTUL", "OPIS_AUTOR", "RODZAJ"};
    if (!group) {
        const QString who = QStringLiteral("Wyszukaj po klasie i nazwisku czytelnika");
        if (column == 0) {
            keys = {QStringLiteral("KLASA"), QStringLiteral("NAZIM")};
            o.sortColumn = 8;
            o.tooltip = who;
        } else if (column == 1) {
            keys = {QStringLiteral("NAZIM")};
            o.sortColumn = 8;
            o.tooltip = who;
        } else if (column >= 2 && column <= 7) {
            // The shared tables begin at the number column, which is 2 here and 3 with the school
            // column, hence the different offsets. Column 5 here gives index 3, OPIS_TYTUL; with
            // schools the same title stands in column 6 and gives index 3 again.
            keys = {QString::fromLatin1(tailKeys[column - 2])};
            o.sortColumn = column;
            o.tooltip = QString::fromUtf8(tail[column - 2]);
        }
    } else {
        const QString who = QStringLiteral("Wyszukaj po szkole, klasie i nazwisku czytelnika");
        if (column == 0) {
            keys = {QStringLiteral("SZK"), QStringLiteral("KLASA"), QStringLiteral("NAZIM")};
        } else if (column == 1) {
            keys = {QStringLiteral("KLASA"), QStringLiteral("NAZIM")};
        } else if (column == 2) {
            keys = {QStringLiteral("NAZIM")};
        }
        if (column >= 0 && column <= 2) {
            o.sortColumn = 9;
            o.tooltip = who;
        } else if (column >= 3 && column <= 8) {
            keys = {QString::fromLatin1(tailKeys[column - 3])};
            o.sortColumn = column;
            o.tooltip = QString::fromUtf8(tail[column - 3]);
        }
    }
    // Reached for a column outside the list. The search column -1 says there is none, and the
    // empty tooltip makes OnHeaderClick keep the old one.
    if (keys.isEmpty()) {
        o.orderBy = QStringLiteral("NAZIM") + dir;
        o.sortColumn = -1;
        return o;
    }
    QStringList parts;
    // The clicked key takes the chosen direction. For column 0 the further keys stay ascending, so
    // names read A to Z within a class: descending gives KLASA DESC, NAZIM ASC. With schools,
    // column 1 turns both keys: KLASA DESC, NAZIM DESC.
    for (int i = 0; i < keys.size(); ++i)
        parts << keys[i] + (i == 0 ? dir : (column == 0 ? QStringLiteral(" ASC") : dir));
    o.orderBy = parts.join(QStringLiteral(", "));
    return o;
}

// Takes the grid's order without the words ORDER BY, as OrderFor builds it, and puts the
// tie-breakers after it. For OPIS_TYTUL DESC the result is ORDER BY OPIS_TYTUL DESC, A ASC, ID,
// with a leading space so that it can be appended to a query.
QString CLstKsi::PrintOrder(const QString& gridOrder)
{
    // The reader's id last: the loans of two readers of one name stay apart.
    if (gridOrder.isEmpty())
        return QStringLiteral(" ORDER BY A ASC, ID ");
    return QStringLiteral(" ORDER BY ") + gridOrder + QStringLiteral(", A ASC, ID");
}

// ---- the window ----

CLstKsi::CLstKsi(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CLstKsi"));
    m_close = MakeCommandButton(this, QStringLiteral("&Zamknij"), 1076);
    m_next = MakeCommandButton(this, QStringLiteral("&Dalej"), 1078);
    m_back = MakeCommandButton(this, QStringLiteral("&Wstecz"), 1081);
    m_print = MakeCommandButton(this, QStringLiteral("D&rukuj"), 1156);
    m_info = MakeCommandButton(this, QStringLiteral("I&nfo"), 1157);
    m_info->hide();
    m_books = new CVEYComboBox(this);
    m_books->setObjectName(QStringLiteral("1135"));
    m_books->resize(220, 23);
    m_kinds = new CVEYComboBox(this);
    m_kinds->setObjectName(QStringLiteral("1137"));
    m_kinds->resize(140, 23);
    m_grid = new CVEYGrid(this, QRect(10, 10, 410, 290), true);
    m_grid->SetConnection(&VeyApp().m_mainConnection);
    m_grid->setFocus();

    connect(m_close, &QPushButton::clicked, this, [this] { OnClose(); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnDalej(); });
    connect(m_back, &QPushButton::clicked, this, [this] { OnWstecz(); });
    connect(m_print, &QPushButton::clicked, this, [this] { OnDrukuj(); });
    connect(m_info, &QPushButton::clicked, this, [this] { OnInfo(); });
    // activated fires on the user's choice and not on setCurrentIndex, so filling the boxes in
    // OnInitialUpdate does not reload a grid that has not been set up yet.
    connect(m_kinds, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnKindChanged(); });
    connect(m_books, QOverload<int>::of(&QComboBox::activated), this, [this](int) { OnBookChanged(); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) {
        if (m_aNum == 11)
            OnInfo();
    });
    connect(m_grid, &CVEYGrid::SelChange, this, [this](int row, CVEYGrid*) {
        // Column 12 of the orders list is ZAS_TYP; the info button works just for rows where it is
        // 1. OnInfo repeats the test, since a double click reaches it without the button.
        if (m_aNum == 11)
            m_info->setEnabled(GridHasRows(m_grid) && m_grid->GetCellInt(12, row) == 1);
    });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int previous, CVEYGrid*) { OnHeaderClick(previous); });
    m_grid->installEventFilter(this);
    // The window filters its own events too, so that Enter and Escape which a child control leaves
    // unhandled still arrive at eventFilter.
    installEventFilter(this);
}

CLstKsi::~CLstKsi()
{
    // The printer belongs to the CUDS object and outlives this window, so it is reset here and not
    // deleted.
    if (CVEYPrinter* p = Printer())
        p->Reset();
    if (m_Typ < 0 || m_Typ > 4)
        VeyMessageBox(QStringLiteral("ERROR CLstKsi::~CLstKsi()"));
}

CVEYPrinter* CLstKsi::Printer() const
{
    CUDS* uds = GetUDS();
    return uds ? &uds->Printer() : nullptr;
}

// Without loaded settings the answer is false, which selects the layouts without a school column.
bool CLstKsi::GroupOfSchools() const
{
    const CProgramSettings* s = VeyApp().m_settings;
    return s && s->m_nSchoolType == 1;
}

// m_today replaces the system clock when it is set. The date is read anew whenever a report filter
// is built, so a window left open past midnight keeps its old limit until the kind is changed.
QString CLstKsi::Today() const
{
    return m_today ? m_today() : QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

void CLstKsi::OnInitialUpdate()
{
    if (const CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    CUDS* uds = GetUDS();
    QString title;
    switch (m_Typ) {
    case 0:
        m_kinds->hide();
        m_print->hide();
        m_books->clear();
        if (uds)
            for (int i = 0; i < uds->m_inventoryBooks.GetCount(); ++i)
                m_books->addItem(uds->m_inventoryBooks.GetAt(i).name);
        // The box has to be filled and set before InitGrid, which takes the book id from its
        // current index. With no books the index stays -1, the key stays 0 and the filter asks for
        // KSINW_ID = 0.
        m_books->setCurrentIndex(0);
        InitGrid(1);
        title = QStringLiteral("Lista książek - księga inwentarzowa");
        break;
    case 1:
        m_books->hide();
        m_kinds->hide();
        m_print->hide();
        InitGrid(4);
        title = QStringLiteral("Lista książek - hasła");
        break;
    case 2:
    case 4:
        m_books->hide();
        m_print->show();
        m_kinds->clear();
        m_kinds->addItems({QStringLiteral("Uczniowie"), QStringLiteral("Nauczyciele")});
        m_kinds->setCurrentIndex(0);
        InitGrid(m_Typ == 2 ? 10 : 12);
        title = m_Typ == 2 ? QStringLiteral("Raport zaległości") : QStringLiteral("Raport wypożyczeń");
        break;
    case 3:
        m_kinds->hide();
        m_next->hide();
        m_back->hide();
        m_print->show();
        m_info->show();
        m_books->clear();
        // This extra first entry shifts the books by one against m_inventoryBooks; OnBookChanged
        // subtracts it again.
        m_books->addItem(QStringLiteral("[Wszystkie księgi]"));
        if (uds)
            for (int i = 0; i < uds->m_inventoryBooks.GetCount(); ++i)
                m_books->addItem(uds->m_inventoryBooks.GetAt(i).name);
        m_books->setCurrentIndex(0);
        InitGrid(11);
        title = QStringLiteral("Lista zamówionych pozycji");
        break;
    default:
        break;
    }
    // Set after InitGrid, which has already put the caption from Setup into the title, so for the
    // first list this text wins.
    setWindowTitle(title);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->setWindowTitle(title);
    m_grid->Open();
    UpdatePrint();
    // Can only switch the button off: InitGrid has decided whether the list allows a next step,
    // and an empty grid withdraws it. Row counts are valid here because the grid has just been
    // opened.
    m_next->setEnabled(m_next->isEnabled() && GridHasRows(m_grid));
    if (m_aNum == 11)
        m_info->setEnabled(GridHasRows(m_grid) && m_grid->GetCellInt(12, m_grid->GetCurRow()) == 1);
    Layout();
}

// Has to run after the grid is opened with a new filter. OnHeaderClick does not need it, as a new
// order leaves the set of rows unchanged.
void CLstKsi::UpdatePrint()
{
    // A PDF file counts as a printer: printing is possible whenever there is something to print.
    m_print->setEnabled(GridHasRows(m_grid));
}

// Rebuilds the grid for one list and leaves it closed, so the caller has to open it. Settings that
// one list turns on, such as scrolling, marking and the digits-only search, are first put back to
// neutral, because the same grid object serves each list in turn.
void CLstKsi::InitGrid(int aNum)
{
    m_grid->ShowHorzScrollBar(false);
    m_grid->m_horzScrolling = false;
    if (CVEYGridSearchEdit* box = m_grid->SearchBox()) {
        box->SetType(0, true);
        box->SetAllowedChars(QString());
    }
    m_books->hide();
    int key = 0;
    QString item;
    CUDS* uds = GetUDS();
    // Each list takes its key from another place: the book box for 1, the saved heading for 5 and
    // m_key for 8. The other lists need none and pass 0.
    if (aNum == 1) {
        const int idx = m_books->currentIndex();
        if (uds && idx >= 0 && idx < uds->m_inventoryBooks.GetCount())
            key = uds->m_inventoryBooks.GetAt(idx).id;
    } else if (aNum == 5) {
        key = m_headingId;
        item = m_headingText;
    } else if (aNum == 8) {
        key = m_key;
        item = m_item;
    }
    const BooksListSetup s = Setup(aNum, GroupOfSchools(), key, item, m_kinds->currentIndex() == 1, Today());
    if (!s.valid) {
        VeyMessageBox(QStringLiteral("InitGrid a_Num Err"));
        return;
    }
    m_aNum = aNum;
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->m_table = s.table;
    m_grid->m_selectList = s.selectList;
    m_grid->SetFilter(s.filter);
    m_grid->m_orderBy.clear();
    m_grid->m_sortColumn = s.sortColumn;
    m_grid->m_ascending = true;
    m_grid->m_numericSort = aNum == 1;
    m_grid->m_headerClick = s.headerClicks;
    m_grid->m_selectedHeader = -1;
    m_ascending = true;
    m_grid->SetMarkColumns(-1, -1, false);
    m_grid->m_marking = false;
    m_grid->SetColumnCount(s.columnCount, s.shown);
    for (int i = 0; i < s.shown; ++i)
        m_grid->SetColumn(i, s.titles.value(i), s.widths.value(i), 1, s.alignments.value(i), s.headerClicks);
    if (aNum == 1) {
        // Fetched after SetColumnCount, which sets up the columns; a reference taken earlier could
        // point at a replaced one. The icon is chosen by hidden column 18, ZAS_STATUS.
        CVEYGridColumn& number = m_grid->m_columns[0];
        number.m_iconColumn = true;
        number.m_iconWithText = true;
        number.m_iconSourceColumn = 18;
        number.m_icons = {VeyResources::Icon(207), VeyResources::Icon(213)};
        number.m_iconMap = {{0, 0}, {1, 1}};
        m_books->show();
        m_grid->ShowHorzScrollBar(true);
        m_grid->m_horzScrolling = true;
        if (CVEYGridSearchEdit* box = m_grid->SearchBox()) {
            box->SetAllowedChars(QStringLiteral("0123456789"));
            box->SetRange(0, 2147483647);
        }
    }
    if (s.typeIconSource >= 0) {
        // Finds the column that shows the copy's number: 1 in the orders list, 3 in reports with
        // the school column, 2 in reports without it.
        CVEYGridColumn& number = m_grid->m_columns[aNum == 11 ? 1 : (GroupOfSchools() ? 3 : 2)];
        number.m_iconColumn = true;
        number.m_iconWithText = true;
        number.m_iconSourceColumn = s.typeIconSource;
        SetCopyTypeIcons(number);
    }
    if (aNum == 11) {
        m_books->show();
        m_grid->SetMarkColumns(10, 1, true);
        m_grid->m_marking = true;
    }
    // These are the drill-down lists. Going back is possible from 5 and 8 alone, since 1 and 4 are
    // the starting points.
    const bool next = aNum == 1 || aNum == 4 || aNum == 5 || aNum == 8;
    m_next->setEnabled(next);
    m_back->setEnabled(aNum == 5 || aNum == 8);
    if (aNum == 10 || aNum == 12) {
        m_next->hide();
        m_back->hide();
    }
    setWindowTitle(s.caption);
    m_grid->EnableSearchBox(s.sortColumn >= 0);
    Layout();
}

// Type 0 goes from list 1 to 8, type 1 from 4 through 5 to 8, and in list 8 both show the reader.
// The saved caption and the pushed view must stay in pairs, because OnWstecz takes one of each.
void CLstKsi::OnDalej()
{
    if (m_Typ != 0 && m_Typ != 1) {
        VeyMessageBox(QStringLiteral("Error m_Typ"));
        return;
    }
    if (!GridHasRows(m_grid))
        return;
    const int row = m_grid->GetCurRow();
    // Tested first because list 8 ends both paths. Nothing is pushed here and the grid stays open,
    // so the list is unchanged when the dialog closes.
    if (m_aNum == 8) {
        const int reader = m_grid->GetCellInt(3, row);
        if (m_showReader) {
            m_showReader(this, reader);
        } else {
            CReaderDlg dlg(this);
            dlg.m_readerId = reader;
            dlg.m_readOnly = true;
            dlg.exec();
        }
    } else if (m_Typ == 0 && m_aNum == 1) {
        m_key = m_grid->GetCellInt(16, row);
        m_item = m_grid->GetCellText(0, row).trimmed();
        m_captions.push_back(windowTitle());
        // The view has to be saved before InitGrid, which overwrites the grid's table, filter and
        // columns.
        m_grid->PushView(true);
        InitGrid(8);
    } else if (m_Typ == 1 && m_aNum == 4) {
        // The heading is kept in fields of its own because the next step puts a copy id into
        // m_key.
        m_headingId = m_grid->GetCellInt(1, row);
        m_key = m_headingId;
        m_headingText = m_grid->GetCellText(0, row).trimmed();
        m_item = m_headingText;
        m_captions.push_back(windowTitle());
        m_grid->PushView(true);
        InitGrid(5);
    } else if (m_Typ == 1 && m_aNum == 5) {
        m_key = m_grid->GetCellInt(2, row);
        m_item = m_grid->GetCellText(1, row).trimmed();
        m_captions.push_back(windowTitle());
        m_grid->PushView(true);
        InitGrid(8);
    }
    if (!m_grid->IsOpen())
        m_grid->Open();
    if (!GridHasRows(m_grid))
        m_next->setEnabled(false);
}

void CLstKsi::OnWstecz()
{
    if (m_Typ != 0 && m_Typ != 1) {
        VeyMessageBox(QStringLiteral("Error m_Typ"));
        return;
    }
    // An empty caption stack means the window is at its starting list, with no saved view to pop.
    if (m_captions.isEmpty())
        return;
    m_grid->Close(true);
    if (m_Typ == 0 && m_aNum == 8) {
        m_books->show();
        m_aNum = 1;
        m_grid->PopView(true);
        // Needed because OnDalej switches the button off when the narrower list is empty; the list
        // returned to had a row to start from.
        m_next->setEnabled(true);
        m_back->setEnabled(false);
    } else if (m_Typ == 1 && m_aNum == 5) {
        m_aNum = 4;
        m_grid->PopView(true);
        m_next->setEnabled(true);
        m_back->setEnabled(false);
    } else if (m_Typ == 1 && m_aNum == 8) {
        m_aNum = 5;
        m_grid->PopView(true);
        m_next->setEnabled(true);
        m_back->setEnabled(true);
    }
    if (!m_grid->IsOpen())
        m_grid->Open();
    m_grid->EnableSearchBox(m_grid->m_sortColumn >= 0);
    if (!GridHasRows(m_grid))
        m_next->setEnabled(false);
    setWindowTitle(m_captions.takeLast());
}

// Changes just the filter, so the columns and the chosen order survive. Type 2 is the overdue
// report here, in agreement with list 10 in OnInitialUpdate.
void CLstKsi::OnKindChanged()
{
    m_grid->Close(true);
    m_grid->SetFilter(ReportFilter(m_Typ == 2, m_kinds->currentIndex() == 1, Today()));
    m_grid->Open();
    UpdatePrint();
}

void CLstKsi::OnBookChanged()
{
    m_grid->Close(true);
    CUDS* uds = GetUDS();
    const int k = m_books->currentIndex();
    if (m_Typ == 3) {
        // Index 0 means all books and clears the filter. Index 1 is the first book, read with
        // GetAt(0).
        if (k <= 0 || !uds || k - 1 >= uds->m_inventoryBooks.GetCount())
            m_grid->SetFilter(QString());
        else
            m_grid->SetFilter(QStringLiteral("ZAS_KSINW_ID = %1").arg(uds->m_inventoryBooks.GetAt(k - 1).id));
    } else if (m_Typ == 0 && uds && k >= 0 && k < uds->m_inventoryBooks.GetCount()) {
        // This box has no entry for all books, so the index is used as it is. The text repeats the
        // filter of list 1 in Setup, and the two must be changed together.
        m_grid->SetFilter(QStringLiteral("ZAS_TYP = 0 AND KSINW_ID = %1").arg(uds->m_inventoryBooks.GetAt(k).id));
    }
    m_grid->Open();
    if (m_Typ == 3)
        UpdatePrint();
}

void CLstKsi::OnHeaderClick(int previousColumn)
{
    if (m_Typ < 2)
        return;
    const int column = m_grid->m_selectedHeader;
    // A second click on the same header reverses the order; a click on another header starts
    // ascending.
    m_ascending = column == previousColumn ? !m_ascending : true;
    const BooksListOrder o = OrderFor(m_Typ, GroupOfSchools(), column, m_ascending);
    m_grid->Close(false);
    m_grid->m_orderBy = o.orderBy;
    m_grid->m_sortColumn = o.sortColumn;
    m_grid->m_ascending = m_ascending;
    if (!o.tooltip.isEmpty())
        if (CVEYGridSearchEdit* box = m_grid->SearchBox())
            box->SetToolTipText(o.tooltip);
    // The old search text was typed for the previous search column and would not fit the new one.
    m_grid->SetSearchText(QString());
    m_grid->Open();
}

void CLstKsi::OnInfo()
{
    if (m_aNum != 11 || !GridHasRows(m_grid))
        return;
    const int row = m_grid->GetCurRow();
    if (m_grid->GetCellInt(12, row) != 1)
        return;
    const int copy = m_grid->GetCellInt(10, row);
    // An installed s_showIssue takes over the display; otherwise the details appear as plain text
    // in a message box. Column 10, WOL_ID, identifies the copy.
    if (CKarWyp::s_showIssue)
        CKarWyp::s_showIssue(this, copy);
    else
        VeyMessageBox(CLoanCardData(0, GetUDS()).IssueDetails(copy), Vey::MB_OK | Vey::MB_ICONINFORMATION,
                      QStringLiteral("Czasopismo"));
    m_grid->setFocus();
}

void CLstKsi::OnClose()
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
}

void CLstKsi::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// Places the controls from the lower right corner. At 600 by 400 with a close button 75 wide, the
// row lies at y = 369, the close button at x = 517 and the next place at 434. The grid takes 576
// by 337 while the book box is 23 high.
void CLstKsi::Layout()
{
    const int w = qMax(width() < 100 ? 200 : width(), 100);
    const int h = qMax(height(), 100);
    const int y = h - 8 - 23;
    int x = w - 8 - m_close->width();
    m_close->move(x, y);
    x -= 8 + 75;
    m_print->move(x, y);
    // Print and next share one place, and back, info and the kinds box share the one to its left.
    // This works because no window type shows two controls of the same place.
    m_next->move(x, y);
    const int third = x - 8;
    m_back->move(third - m_back->width(), y);
    m_info->move(third - m_info->width(), y);
    m_kinds->move(third - m_kinds->width(), y);
    m_books->move(8, y);
    m_grid->MoveWindow(8, 8, qMax(50, w - 24), qMax(50, h - m_books->height() - 40));
}

// Enter acts as the next button and is swallowed even when that button is hidden or disabled.
// Escape goes back one list and closes the window at the starting one: in type 1 it leads from 8
// to 5, to 4, and then out.
bool CLstKsi::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (!m_next->isHidden() && m_next->isEnabled())
                OnDalej();
            return true;
        }
        if (e->key() == Qt::Key_Escape) {
            if (!m_back->isHidden() && m_back->isEnabled())
                OnWstecz();
            else
                OnClose();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
