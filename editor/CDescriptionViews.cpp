/*
 * Builds the read-only windows for one description and runs their queries. MakeDescriptionView
 * picks the frame; the frame creates the card form and, in the catalogue view, the copies form,
 * which share one description id and one connection. The copies form derives a category from the
 * description's type, and that category decides the table, filter, columns and counts. One grid
 * serves both the copies list and the loan history, with m_copiesMode telling which of them it
 * holds. Card forms reach the selected statement only through the hooks in
 * DescriptionViewServices, which may be empty.
 */
#include "CDescriptionViews.h"

#include "catalog/Opis.h"
#include "catalog/OpisBank.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/UiHelpers.h"
#include "ui/VeyResources.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace DescriptionCopies {

// The tens digit of OPIS_TYP decides first and the units digit only afterwards: 71 gives 7, 52
// gives -2, 10 gives 2 and 12 gives 3. A failed query and a missing row both give -1, which the
// other functions here handle like any category other than 7.
int Category(CSQLConnection* connection, int descriptionId)
{
    int type = 0;
    bool noRow = false;
    if (!Sql::ScalarInt(connection, QStringLiteral("SELECT OPIS_TYP FROM OPIS WHERE OPIS_ID = %1").arg(descriptionId), type,
                        &noRow) ||
        noRow)
        return -1;
    const int major = type / 10;
    if (major == 7)
        return 7;
    if (major == 6)
        return 6;
    if (major == 5 || major == 8)
        return -2;
    return type % 10 == 0 ? 2 : 3;
}

// Returns a FROM clause without the keyword. The loan tables are joined on the outside, so a copy
// without a loan still gives a row and a copy with several loans gives several.
QString Table(int category)
{
    const QString loans = QStringLiteral(" LEFT OUTER JOIN uWYPOZ ON uWYPOZ.WOL_ID = %1.ZAS_ID LEFT OUTER JOIN uCZYTL ON "
                                         "uWYPOZ.CZ_ID = uCZYTL.ID");
    // The RIGHT OUTER JOIN keeps copies that have no entry in KSIEGA_INW; their inventory columns
    // are then null.
    if (category != 7)
        return QStringLiteral("KSIEGA_INW RIGHT OUTER JOIN ZASOB ON KSINW_ID = ZAS_KSINW_ID") + loans.arg(QStringLiteral("ZASOB"));
    // Two selects are stacked: rows of type 1 with no ZAS_RCZ_ID, and rows flagged ZCZ_ISROCZNIK.
    // The column names come from the first select, so both must keep the same order and number of
    // columns. SORT puts the year above the serial number: year 2004 with serial 12 gives
    // 20040000012, which does not fit 32 bits, hence the bigint casts. The second select takes the
    // year from the first four characters of ZKS_DATA_WPS and gives 0 when these are not four
    // digits, which places such rows first in ascending order.
    return QStringLiteral(
               "(SELECT z.ZCZ_NUM_ZESZ, z.ZCZ_ROCZNIK, z.ZCZ_ROK, z.ZCZ_ILOSC_RAZEM, z.ZAS_ID, z.ZAS_TYP, z.ZCZ_SZEREG, "
               "z.ZAS_OPIS_ID, z.ZKS_UB_ID, CAST(z.ZCZ_ROK AS bigint) * 10000000 + z.ZCZ_SZEREG AS SORT, "
               "COALESCE(CAST(z.ZCZ_ROK AS varchar(10)), '') || CASE WHEN z.ZCZ_ROK IS NULL AND z.ZCZ_SZEREG IS NULL THEN '' "
               "ELSE '/' END || COALESCE(z.ZCZ_NUM_ZESZ, CAST(z.ZCZ_SZEREG AS varchar(10)), '') AS SEARCHCOL, z.ZAS_UWAGI "
               "FROM ZASOB z WHERE z.ZAS_TYP = 1 AND z.ZAS_RCZ_ID IS NULL "
               "UNION ALL SELECT CAST(v.ZAS_NRI AS varchar(10)) || trim(COALESCE(k.KSINW_WYR_LIT, '')), "
               "CASE WHEN COALESCE(v.ZKS_DATA_WPS, '') = '' THEN v.ZKS_OZN_TOMU ELSE left(v.ZKS_DATA_WPS, 4) || ' - ' || "
               "COALESCE(v.ZKS_OZN_TOMU, '') END, NULL, NULL, v.ZAS_ID, v.ZAS_TYP, NULL, v.ZAS_OPIS_ID, v.ZKS_UB_ID, "
               "CASE WHEN left(COALESCE(v.ZKS_DATA_WPS, ''), 4) ~ '^[0-9]{4}$' THEN CAST(left(v.ZKS_DATA_WPS, 4) AS bigint) * "
               "10000000 + v.ZAS_NRI ELSE 0 END, CAST(v.ZAS_NRI AS varchar(10)) || "
               "trim(COALESCE(k.KSINW_WYR_LIT, '')), v.ZAS_UWAGI FROM ZASOB v LEFT JOIN KSIEGA_INW k ON k.KSINW_ID = "
               "v.ZAS_KSINW_ID WHERE v.ZCZ_ISROCZNIK = 1) A") +
           loans.arg(QStringLiteral("A"));
}

// Goes after WHERE together with the clause from Table for the same category; the grid and Counts
// both use this pair, so the status line counts the same set that the list shows.
QString Filter(int category, int descriptionId)
{
    if (category == 7)
        return QStringLiteral(" zas_opis_id=%1").arg(descriptionId);
    // In SQL a null zas_status does not satisfy the <> test, so such a row is left out just like
    // one with status 1.
    return QStringLiteral("zas_status <> 1 AND zas_opis_id=%1").arg(descriptionId);
}

bool Counts(CSQLConnection* connection, int category, int descriptionId, int& total, int& available)
{
    // Both results start at -1. The second query is skipped when the first fails, so available
    // then keeps that value; callers should use the numbers only after a true result.
    total = available = -1;
    // A copy or issue lent to several readers stands in the list once per loan, and counts once.
    const QString base = QStringLiteral("SELECT COUNT(DISTINCT ZAS_ID) FROM ") + Table(category) + QStringLiteral(" WHERE ") +
                         Filter(category, descriptionId);
    return Sql::ScalarInt(connection, base, total) &&
           Sql::ScalarInt(connection, base + QStringLiteral(" and zas_id not in (select wol_id from uWypoz) "), available);
}

// Three wordings: 0 copies, all available, or a split such as total 5 and available 3, which gives
// "Liczba egzemplarzy : 5, dostępnych : 3."
QString CountText(int total, int available)
{
    if (total == 0)
        return QStringLiteral("Liczba egzemplarzy : 0");
    if (total == available)
        return QStringLiteral("Liczba egzemplarzy : %1, wszystkie dostępne").arg(total);
    return QStringLiteral("Liczba egzemplarzy : %1, dostępnych : %2.").arg(QString::number(total), QString::number(available));
}

} // namespace DescriptionCopies

// Returns the one shared set of hooks by reference, so whoever installs a function changes it for
// all the views. A hook that was not installed is an empty std::function, and calling it would
// throw; test it before each call.
DescriptionViewHooks& DescriptionViewServices()
{
    static DescriptionViewHooks hooks;
    return hooks;
}

namespace {
// A fixed-pitch font keeps text aligned with spaces in its columns. The size is in pixels, so it
// does not follow the screen's point scaling.
QFont CardFont()
{
    QFont f(QStringLiteral("Courier New"));
    f.setPixelSize(16);
    return f;
}
} // namespace

// ---- card view ----

COpisShowKartaForm::COpisShowKartaForm(QWidget* parent, CSQLConnection* connection, int descriptionId)
    : QWidget(parent), m_descriptionId(descriptionId)
{
    m_card = new QTextEdit(this);
    m_card->setObjectName(QStringLiteral("1226"));
    m_card->setReadOnly(true);
    m_card->setFont(CardFont());
    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("1494"));
    m_picture->setFixedSize(32, 32);
    m_add = new QPushButton(QStringLiteral("&Dodaj opis"), this);
    m_add->setObjectName(QStringLiteral("1319"));
    m_remove = new QPushButton(QStringLiteral("Usuń opis"), this);
    m_remove->setObjectName(QStringLiteral("1321"));
    auto* close = new QPushButton(QStringLiteral("&Zamknij"), this);
    close->setObjectName(QStringLiteral("1337"));
    auto* side = new QVBoxLayout;
    side->addWidget(m_picture);
    side->addStretch();
    side->addWidget(m_add);
    side->addWidget(m_remove);
    side->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_card, 1);
    layout->addLayout(side);

    Opis opis;
    // Without a loaded row the card stays blank, m_typeIndex stays -1 and no picture is set.
    if (opis.Load(descriptionId, connection, 0) == Loaded::Row) {
        m_card->setPlainText(opis.GetCardText());
        // The tens digit of the type, counted from zero, is the picture's place in the strip: type
        // 71 gives 7 - 1 = 6. A type below 10 gives -1, which counts as no picture.
        m_typeIndex = opis.typeCode / 10 - 1;
    }
    if (m_typeIndex >= 0) {
        // The strip holds 32-pixel pictures side by side, so index 6 is cut out at x = 192.
        const QPixmap strip = VeyResources::Bitmap(263);
        if (!strip.isNull())
            m_picture->setPixmap(strip.copy(m_typeIndex * 32, 0, 32, 32));
    }
    setWindowTitle(QStringLiteral("Opis i egzemplarz z nim związany"));
    SetStatementButtons();
    connect(close, &QPushButton::clicked, this, [this] { CloseOwnWindow(this); });
    // A change to the selected statement affects each open card, not just this one, so the cards
    // found inside the application's top-level windows are refreshed too. This form is refreshed
    // first and then skipped in the loop.
    auto changed = [this] {
        SetStatementButtons();
        for (QWidget* w : QApplication::topLevelWidgets())
            for (COpisShowKartaForm* other : w->findChildren<COpisShowKartaForm*>())
                if (other != this)
                    other->SetStatementButtons();
    };
    // The hook is tested before the call, and the buttons are refreshed only when it returns true.
    connect(m_add, &QPushButton::clicked, this, [this, changed] {
        if (DescriptionViewServices().add && DescriptionViewServices().add(this, m_descriptionId))
            changed();
    });
    connect(m_remove, &QPushButton::clicked, this, [this, changed] {
        if (DescriptionViewServices().remove && DescriptionViewServices().remove(m_descriptionId))
            changed();
    });
}

// The state is 0 when the statement lacks the description and 1 when it holds it, so at most one
// button is enabled. Any other value, such as -1 for no selected statement or no installed hook,
// disables both.
void COpisShowKartaForm::SetStatementButtons()
{
    const int state = DescriptionViewServices().contains ? DescriptionViewServices().contains(m_descriptionId) : -1;
    m_add->setEnabled(state == 0);
    m_remove->setEnabled(state == 1);
}

bool COpisShowKartaForm::event(QEvent* e)
{
    // The selected statement may have changed while another window was active, so the buttons are
    // brought up to date when this one becomes active again.
    if (e->type() == QEvent::WindowActivate)
        SetStatementButtons();
    return QWidget::event(e);
}

void COpisShowKartaForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        CloseOwnWindow(this);
        // Returns without calling the base class, which would ignore the key and let it travel on
        // to the parent widget.
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- copies view ----

COpisShowZasobForm::COpisShowZasobForm(QWidget* parent, CSQLConnection* connection, int descriptionId, QStatusBar* status)
    : QWidget(parent), m_connection(connection), m_descriptionId(descriptionId), m_status(status)
{
    m_cardButton = new QPushButton(QStringLiteral("K&arta"), this);
    m_cardButton->setObjectName(QStringLiteral("1734"));
    m_dataButton = new QPushButton(QStringLiteral("&Dane"), this);
    m_dataButton->setObjectName(QStringLiteral("1067"));
    m_dataButton->hide();
    m_grid = new CVEYGrid(this, QRect(10, 10, 390, 90), false);
    m_grid->SetConnection(connection);
    const CProgramSettings* settings = VeyApp().m_settings;
    // The school flag and the category must be set before OpenList, which builds the columns from
    // them.
    m_school = settings && settings->m_nSchoolType == 1;
    m_category = DescriptionCopies::Category(connection, descriptionId);
    // The same button goes both ways: from the copies list to the loan history and back again.
    connect(m_cardButton, &QPushButton::clicked, this, [this] { m_copiesMode ? OnCard() : Back(); });
    connect(m_dataButton, &QPushButton::clicked, this, &COpisShowZasobForm::OnData);
    // A double click goes one step deeper: from a copy to its loan history, and from a loan to the
    // reader's data.
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { m_copiesMode ? OnCard() : OnData(); });
    connect(m_grid, &CVEYGrid::HeaderClick, this, [this](int, CVEYGrid*) {
        // Sorting by a clicked header works only in the copies list of categories other than 7;
        // the periodical list keeps its order by SORT, and the loan history is not re-sorted here.
        if (m_copiesMode && m_category != 7 && m_grid->m_selectedHeader >= 0) {
            m_grid->m_sortColumn = m_grid->m_selectedHeader;
            m_grid->Seek(QString());
        }
        WriteCounts();
    });
    OpenList();
    // OnCard needs a current row, so the button is off while the list is empty.
    m_cardButton->setEnabled(m_grid->GetRowCount() > 0);
}

// The grid is a child widget, which Qt deletes only after this body has run, so it can still be
// closed here.
COpisShowZasobForm::~COpisShowZasobForm()
{
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

// Sets up and opens the copies list from the start. It runs in the constructor and again on the
// first show, so a list that is already open is closed first.
void COpisShowZasobForm::OpenList()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_grid->m_table = DescriptionCopies::Table(m_category);
    struct Col {
        const char* title;
        int width;
        int align;
    };
    // Only the displayed columns are listed here, and they must follow the order of the select
    // list, whose remaining columns are fetched but not shown. The widths add up to 100 in each
    // variant, for example 5 + 15 + 31 + 10 + 20 + 19 for periodicals without the school column;
    // when adding a column, take its width from another.
    QList<Col> cols;
    if (m_category == 7) {
        m_grid->m_selectList = m_school ? QStringLiteral("ZAS_TYP, SEARCHCOL, ZCZ_ROCZNIK, ZCZ_ROK, nazim, szk, dt_zwr, A.ZAS_ID, "
                                                         "ZCZ_SZEREG, SORT")
                                        : QStringLiteral("ZAS_TYP, SEARCHCOL, ZCZ_ROCZNIK, ZCZ_ROK, nazim, dt_zwr, A.ZAS_ID, "
                                                         "ZCZ_SZEREG, SORT");
        // The return date gets room for a whole date.
        cols = {{"Typ", 5, 1}, {"Numer", 15, 0}, {"Rocznik", m_school ? 21 : 31, 0}, {"Rok", 10, 1}, {"Czytelnik", 20, 0}};
        if (m_school)
            cols.append({"Szkoła", 10, 1});
        cols.append({"Data zwr.", 19, 1});
        // Ascending by year and serial number (the key SORT, the last column).
        m_grid->m_orderBy.clear();
    } else {
        // The volume column also appears for categories -1 and -2, not only for 3.
        const bool volume = m_category != 6 && m_category != 2;
        QString select = QStringLiteral("CAST(zas_nri AS varchar(10)) || trim(ksinw_wyr_lit) AS zas_nri_text, ");
        if (volume)
            select += QStringLiteral("zks_ozn_tomu, ");
        select += QStringLiteral("zks_sygnat, nazim, klasa, ");
        if (m_school)
            select += QStringLiteral("szk, ");
        // These last four columns must stay together at the end: OnCard finds zas_id as the fourth
        // from the end, and the sort uses zas_nri as the last.
        select += QStringLiteral("dt_zwr, zas_id, zas_opis_id, uczytl.id, zas_nri");
        m_grid->m_selectList = select;
        cols = {{"Nr inw.", m_school ? 10 : 15, 2}};
        if (volume)
            cols.append({"Tom", 10, 2});
        cols.append({"Sygnatura", volume && m_school ? 10 : 15, 1});
        cols.append({"Czytelnik", volume ? 31 : (m_school ? 36 : 41), 0});
        cols.append({"Klasa", 10, 1});
        if (m_school)
            cols.append({"Szkoła", 10, 1});
        cols.append({"Data zwr.", 19, 1});
        m_grid->m_orderBy.clear();
    }
    // The number of fetched columns is the number of commas plus one, so no expression in the
    // select list may contain a comma of its own; a two-argument function call would shift the
    // sort and id columns.
    const int fetched = m_grid->m_selectList.count(QLatin1Char(',')) + 1;
    m_grid->SetColumnCount(fetched, int(cols.size()));
    // The titles are narrow literals with Polish letters, so they are decoded as UTF-8.
    for (int i = 0; i < cols.size(); ++i)
        m_grid->SetColumn(i, QString::fromUtf8(cols[i].title), cols[i].width, 1, cols[i].align, m_category != 7);
    if (m_category == 7) {
        // Column 0 holds ZAS_TYP and is drawn as an icon: value 0 takes the first icon and 1 the
        // second. This must come after SetColumnCount and SetColumn, which set up the columns.
        CVEYGridColumn& type = m_grid->m_columns[0];
        type.m_iconColumn = true;
        type.m_iconSourceColumn = 0;
        type.m_icons = {VeyResources::Icon(482), VeyResources::Icon(209)};
        type.m_iconMap = {{0, 0}, {1, 1}};
    }
    // The last fetched column is the sort key: SORT for periodicals, zas_nri for the rest. It is
    // compared as a number, so 9 comes before 10.
    m_grid->m_sortColumn = fetched - 1;
    m_grid->m_ascending = true;
    m_grid->m_numericSort = true;
    m_grid->SetFilter(DescriptionCopies::Filter(m_category, m_descriptionId));
    m_grid->Open();
    WriteCounts();
}

// Does nothing while the loan history is shown, so the status line keeps the counts of the copies
// list. When a count fails, the previous text stays.
void COpisShowZasobForm::WriteCounts()
{
    if (!m_copiesMode)
        return;
    int total = 0, available = 0;
    if (!DescriptionCopies::Counts(m_connection, m_category, m_descriptionId, total, available))
        return;
    m_statusText = DescriptionCopies::CountText(total, available);
    if (m_status)
        m_status->showMessage(m_statusText);
}

// Replaces the copies list in the grid with the loans of the current copy. If the history is
// already showing, as when Enter is pressed there, it passes on to the reader's data instead.
void COpisShowZasobForm::OnCard()
{
    if (!m_copiesMode) {
        OnData();
        return;
    }
    if (m_grid->GetRowCount() <= 0)
        return;
    const int fetched = int(m_grid->m_selectList.count(QLatin1Char(','))) + 1;
    // The position of ZAS_ID among the fetched columns. For periodicals it is 6, or 7 when the
    // school column comes before it. Otherwise it is counted from the end: 9 fetched columns give
    // 5, and 11 give 7. Change it together with the select lists in OpenList.
    const int idColumn = m_category == 7 ? (m_school ? 7 : 6) : fetched - 4;
    // The id must be read before the view is pushed, while the grid still holds the copies.
    const int copyId = m_grid->GetCellInt(idColumn, m_grid->GetCurRow());
    // Puts the copies list aside; Back restores it with the matching PopView.
    m_grid->PushView(true);
    m_grid->m_table = QStringLiteral("uCZYTL, uSTWYP");
    m_grid->m_selectList = QStringLiteral("NAZW || ' ' || IMIE AS A, DT_WYP, DT_ZWR, ID");
    m_grid->m_orderBy.clear();
    // Four columns are fetched and three shown; the hidden fourth is the reader's ID, which OnData
    // reads.
    m_grid->SetColumnCount(4, 3);
    m_grid->SetColumn(0, QStringLiteral("Nazwisko i imię"), 62, 1, 0, false);
    m_grid->SetColumn(1, QStringLiteral("Data wyp."), 19, 1, 1, false);
    m_grid->SetColumn(2, QStringLiteral("Data zwr."), 19, 1, 1, false);
    m_grid->m_sortColumn = -1;
    // The two tables are listed without a join, so CZ_ID=ID is what ties each loan to its reader;
    // without it every loan would be paired with every reader.
    m_grid->SetFilter(QStringLiteral("CZ_ID=ID AND WOL_ID = %1").arg(copyId));
    m_grid->SetToolTipMode(1, QStringLiteral("Lista czytelników, którzy wypożyczali tę pozycję"));
    m_grid->Open();
    m_cardButton->setText(QStringLiteral("Z&asób"));
    m_dataButton->show();
    m_dataButton->setEnabled(m_grid->GetRowCount() > 0);
    m_copiesMode = false;
}

// Works only in the loan history, because column 3 holds a reader's ID only there; in the copies
// list it holds something else.
void COpisShowZasobForm::OnData()
{
    if (m_copiesMode || m_grid->GetRowCount() <= 0)
        return;
    if (DescriptionViewServices().showReader)
        DescriptionViewServices().showReader(this, m_grid->GetCellInt(3, m_grid->GetCurRow()));
}

void COpisShowZasobForm::Back()
{
    if (m_copiesMode)
        return;
    // The history is closed before the saved copies list is popped back into the same grid.
    m_grid->Close(true);
    m_grid->PopView(true);
    m_cardButton->setText(QStringLiteral("K&arta"));
    m_dataButton->hide();
    // The mode must be switched before WriteCounts, which returns at once in the history mode.
    m_copiesMode = true;
    WriteCounts();
}

void COpisShowZasobForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize b = m_cardButton->sizeHint();
    // The buttons sit 8 pixels from the right and bottom edges, both with the size of the first
    // one. The grid takes the space above: with the buttons at y = 153 it starts at 8 and is 129
    // high, which leaves 16 pixels between them. The lower limit of 10 keeps the size positive in
    // a very small window.
    m_cardButton->setGeometry(width() - 8 - b.width(), height() - 8 - b.height(), b.width(), b.height());
    m_dataButton->setGeometry(m_cardButton->x() - 8 - b.width(), m_cardButton->y(), b.width(), b.height());
    m_grid->MoveWindow(8, 8, qMax(10, width() - 16), qMax(10, m_cardButton->y() - 16 - 8));
    WriteCounts();
}

void COpisShowZasobForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A list opened while the view was hidden fetched for no visible rows: open it again once shown.
    if (!m_shown && m_copiesMode) {
        // Done once only, so later hiding and showing keeps the list and its position. The history
        // mode is excluded because OpenList would overwrite the history in the grid.
        m_shown = true;
        OpenList();
        m_cardButton->setEnabled(m_grid->GetRowCount() > 0);
    }
}

void COpisShowZasobForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Escape goes back one step at a time: from the history to the copies, and only from there
        // out of the window.
        if (m_copiesMode)
            CloseOwnWindow(this);
        else
            Back();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnCard();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- frames ----

COpisShowFrame::COpisShowFrame(CSQLConnection* connection, int descriptionId, bool withCopies)
{
    // The status bar comes first because the copies form writes its counts into it while being
    // constructed.
    m_status = new QStatusBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (withCopies) {
        auto* splitter = new QSplitter(Qt::Vertical, this);
        m_card = new COpisShowKartaForm(splitter, connection, descriptionId);
        m_copies = new COpisShowZasobForm(splitter, connection, descriptionId, m_status);
        splitter->addWidget(m_card);
        splitter->addWidget(m_copies);
        splitter->setSizes({255, 185});
        layout->addWidget(splitter, 1);
        setMinimumSize(600, 450);
        const QString base = QStringLiteral("Karta katalogowa");
        setWindowTitle(DescriptionViewServices().caption ? DescriptionViewServices().caption(base) : base);
        resize(640, 440);
        // The grid takes the focus, so the arrow keys and Enter work on the copies at once.
        m_copies->Grid()->setFocus();
    } else {
        // Without the copies m_copies stays null, so callers of Copies() must check it.
        m_card = new COpisShowKartaForm(this, connection, descriptionId);
        layout->addWidget(m_card, 1);
        setMinimumSize(600, 300);
        setWindowTitle(m_card->windowTitle());
    }
    layout->addWidget(m_status);
}

COpisBankShowFrame::COpisBankShowFrame(CSQLConnection* bankConnection, int descriptionId)
{
    m_card = new QTextEdit(this);
    m_card->setObjectName(QStringLiteral("1550"));
    m_card->setReadOnly(true);
    m_card->setFont(CardFont());
    auto* import = new QPushButton(QStringLiteral("I&mportuj"), this);
    import->setObjectName(QStringLiteral("1551"));
    auto* close = new QPushButton(QStringLiteral("&Zamknij"), this);
    close->setObjectName(QStringLiteral("2"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(import);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_card, 1);
    layout->addLayout(buttons);
    OpisBank bank;
    // A failed read has been shown in a box; the view then stays empty.
    (void)bank.Load(descriptionId, bankConnection);
    m_card->setPlainText(bank.GetStoredText());
    setWindowTitle(QStringLiteral("Bank opisów"));
    setMinimumSize(600, 300);
    resize(600, 300);
    connect(close, &QPushButton::clicked, this, [this] { CloseOwnWindow(this); });
}

// Returns a new frame without a parent, so the caller takes it over; an unknown view number gives
// null.
QWidget* MakeDescriptionView(int view, const QString& path, CSQLConnection* main, CSQLConnection* bank)
{
    CSQLConnection* m = main ? main : &VeyApp().m_mainConnection;
    CSQLConnection* b = bank ? bank : &VeyApp().m_bankConnection;
    // Only the part before the first "|" is read, so "123|b" gives 123; text that is not a number
    // gives 0.
    const int id = path.section(QLatin1Char('|'), 0, 0).toInt();
    switch (view) {
    case 0: return new COpisShowFrame(m, id, true);
    case 1: return new COpisShowFrame(m, id, false);
    case 2: return new COpisBankShowFrame(b, id);
    default: return nullptr;
    }
}
