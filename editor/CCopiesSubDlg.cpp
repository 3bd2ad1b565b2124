/*
 * Manages the copies of a description: a grid of book copies or periodical issues and, for
 * periodicals, a second tab with a tree of volumes and their issues. OnInitDialog fixes the type
 * and the description's id, on which the grid's filter, the tree's query and the dialogs depend.
 * The handlers run a dialog or CopiesStore against the database, then reopen the grid or adjust
 * the tree, and UpdateButtons follows from the rows left. Rows are identified by ZAS_ID, read from
 * m_idColumn in the grid and from Qt::UserRole in the tree.
 */
#include "CCopiesSubDlg.h"

#include "CDescriptionEditorDlg.h"
#include "CPeriodicalCopyDlg.h"
#include "CPeriodicalInventoryDlg.h"
#include "CZasobAddKsiegDlg.h"
#include "CopiesStore.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridColumn.h"
#include "ui/VeyResources.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTreeWidget>

namespace {
enum ButtonId { BtnEdit = 1520, BtnAdd = 1011, BtnMove = 1845, BtnDelete = 1227, BtnInventory = 1934 };

// Icons of the volume tree.
enum TreeImage { VolumeWithIssues = 482, VolumeEmpty = 481, IssueImage = 483, WithdrawnWithIssues = 484, WithdrawnEmpty = 485 };

// The issue number, when present, stands in place of the serial. Year 1998 with serial 3 gives
// 1998/3, and with number 3-4 it gives 1998/3-4. The slash depends on year and serial, so with
// both empty the number stands alone.
QString IssueText(const QString& year, const QString& serial, const QString& number)
{
    QString text = year;
    if (!(year.isEmpty() && serial.isEmpty()))
        text += QLatin1Char('/');
    return text + (number.isEmpty() ? serial : number);
}
} // namespace

// One object for the whole program: OnMove fills it, and whoever carries out the move reads it
// afterwards, when this page's click handler has already returned.
PendingCopiesMove& CopiesToMove()
{
    static PendingCopiesMove pending;
    return pending;
}

// Empty until someone assigns a handler, so OnMove tests it before the call.
std::function<void()>& CopiesMoveRequest()
{
    static std::function<void()> request;
    return request;
}

CCopiesSubDlg::CCopiesSubDlg(QWidget* parent) : COpisSubDlg(CDescriptionEditorDlg::TPL_COPIES, parent) {}

CCopiesSubDlg::~CCopiesSubDlg()
{
    // The widths of the book grid's columns, as the user left them, for the next time.
    if (!m_grid || IsPeriodical() || m_grid->GetColumnCount() < 5)
        return;
    CProgramSettings* settings = VeyApp().m_settings;
    if (!settings)
        return;
    for (int i = 0; i < 5; ++i) {
        // The setting is an unsigned char, so a width above 255 would wrap round. The lower bound
        // is 1 because OpenGrid takes 0 as no stored width and uses its default.
        const int width = qBound(1, m_grid->m_columns[i].GetWidth(true), 255);
        // Only a changed width is written to the profile, and the setting in memory is updated
        // with it so that the next page opens with the same value.
        if (width != settings->m_copiesGridWidths[i]) {
            settings->m_copiesGridWidths[i] = static_cast<unsigned char>(width);
            VeyApp().WriteProfileInt(QStringLiteral("GridZosobEgz"), QString::number(i), width);
        }
    }
}

QWidget* CCopiesSubDlg::FocusWidget() const
{
    return m_grid;
}

// Finds a button by the id stored as its object name. An unknown id gives null; the callers use
// the result unchecked, so they may ask only for ids listed in OnInitDialog and only after it has
// run.
QPushButton* CCopiesSubDlg::Button(int id) const
{
    for (QPushButton* b : m_buttons)
        if (b->objectName() == QString::number(id))
            return b;
    return nullptr;
}

// Integer division makes the type codes 70 to 79 periodicals: 74 / 10 is 7, while 80 / 10 is 8. It
// reads the type stored by OnInitDialog, so the answer stays the same while the page lives.
bool CCopiesSubDlg::IsPeriodical() const
{
    return m_type / 10 == 7;
}

// The description's own connection comes first, and the main one serves a description that has
// none. Reads and deletions both use this choice, so they meet the same database.
CSQLConnection* CCopiesSubDlg::Conn() const
{
    return (m_opis && m_opis->connection) ? m_opis->connection : &VeyApp().m_mainConnection;
}

QString CCopiesSubDlg::Heading() const
{
    return m_opis ? m_opis->authors.value(0) : QString();
}

void CCopiesSubDlg::OnInitDialog()
{
    m_type = m_opis ? m_opis->typeCode : 0;
    // A new description or a copy gets -1 whatever GetId says. The grid then filters on an id of
    // -1, FillTree stops early, and OnAdd knows that a save must come first.
    m_descriptionId = (!m_opis || m_opis->isNew || m_opis->isCopy) ? -1 : m_opis->GetId();
    const QList<QPair<int, QString>> buttons = {{BtnEdit, QStringLiteral("&Edytuj")},
                                                {BtnAdd, QStringLiteral("&Dodaj")},
                                                {BtnMove, QStringLiteral("Przenieś")},
                                                {BtnDelete, QStringLiteral("&Usuń")},
                                                {BtnInventory, QStringLiteral("Inwentaryzuj")}};
    int x = 10;
    for (const auto& [id, text] : buttons) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        b->setAutoDefault(false);
        b->setGeometry(x, 290, 85, 25);
        x += 92;
        m_buttons.append(b);
    }
    connect(Button(BtnAdd), &QPushButton::clicked, this, &CCopiesSubDlg::OnAdd);
    connect(Button(BtnEdit), &QPushButton::clicked, this, &CCopiesSubDlg::OnEdit);
    connect(Button(BtnDelete), &QPushButton::clicked, this, &CCopiesSubDlg::OnDelete);
    connect(Button(BtnMove), &QPushButton::clicked, this, &CCopiesSubDlg::OnMove);
    connect(Button(BtnInventory), &QPushButton::clicked, this, &CCopiesSubDlg::OnInventory);

    m_tree = new CVEYCheckTree(this);
    m_tree->setObjectName(QStringLiteral("1932"));
    m_tree->setHeaderHidden(true);
    m_tree->setGeometry(10, 40, 460, 240);
    m_tree->hide();
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("1933"));
    m_tabs->setGeometry(10, 10, 460, 25);

    const bool periodical = IsPeriodical();
    m_grid = new CVEYGrid(this, periodical ? QRect(10, 40, 460, 240) : QRect(10, 15, 460, 265), true);
    m_grid->SetConnection(Conn());
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnEdit(); });
    // The position of ZAS_ID in the select list that OpenGrid sets, counted from 0: column 4 for
    // issues, 6 for books. It has to change together with those lists.
    m_idColumn = periodical ? 4 : 6;
    if (periodical) {
        Button(BtnMove)->hide();
        m_tabs->addTab(QStringLiteral("Zeszyty"));
        m_tabs->addTab(QStringLiteral("Roczniki"));
        // The tab is chosen before the signal is connected, so OnTabChange does not run while the
        // page is still being built.
        m_tabs->setCurrentIndex(0);
        connect(m_tabs, &QTabBar::currentChanged, this, &CCopiesSubDlg::OnTabChange);
    } else {
        Button(BtnInventory)->hide();
        m_tabs->hide();
    }
    // One dialog serves every add and edit of a book copy or volume and keeps its fields between
    // runs. Each caller therefore sets the mode and the data again before running it.
    m_copyDlg = new CZasobAddKsiegDlg(this);
    // The buttons come last, since their state depends on the rows in the grid and the tree.
    OpenGrid();
    FillTree();
    UpdateButtons();
}

void CCopiesSubDlg::resizeEvent(QResizeEvent* event)
{
    COpisSubDlg::resizeEvent(event);
}

// Reopens the grid at the first showing only. Later showings leave the user's row and marks as
// they were.
void CCopiesSubDlg::showEvent(QShowEvent* event)
{
    COpisSubDlg::showEvent(event);
    // A grid opened while the page was hidden fetched for no visible rows: open it again once shown.
    if (!m_shown && m_grid) {
        m_shown = true;
        OpenGrid();
        UpdateButtons();
    }
}

// Closes an open grid, sets its columns, order and filter, and opens it again, so rows changed in
// the database appear. With seek, the text of a first-column cell, it then goes to that row;
// without it the grid stays where Open put it.
void CCopiesSubDlg::OpenGrid(const QString& seek)
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    if (IsPeriodical()) {
        // The select list has eleven columns, of which the first four are shown. The others serve
        // the id, the sort key and further values, and their positions are used by number, so a
        // new column must not shift them.
        m_grid->SetColumnCount(11, 4);
        m_grid->m_table = QStringLiteral("ZASOB_CZAS");
        // SORT is multiplied and rounded to a whole number so that it can be ordered as a bigint
        // while keeping nine decimal places: 0.5 becomes 500000000.
        m_grid->m_selectList = QStringLiteral("SEARCHCOL, ZCZ_NUM_ZESZ, ZCZ_ROCZNIK, ZCZ_ILOSC_RAZEM, ZAS_ID, ZAS_TYP, "
                                              "ZCZ_SZEREG, CAST(round(SORT * 1000000000) AS bigint) AS SORT, ZAS_TYP, ZKS_UB_ID, ZCZ_ROK");
        m_grid->SetColumn(0, QStringLiteral("Rok/Nr Zeszytu"), 40, 1, 0, true);
        m_grid->SetColumn(1, QStringLiteral("Zeszyt"), 20, 1, 0, true);
        m_grid->SetColumn(2, QStringLiteral("Rocznik"), 20, 1, 1, true);
        m_grid->SetColumn(3, QStringLiteral("Ilość egz."), 20, 1, 0, true);
        // Newest issue first: descending by the key SORT.
        m_grid->m_sortColumn = 7;
        m_grid->m_ascending = false;
        m_grid->m_numericSort = true;
        m_grid->SetMarkColumns(4, 0, true);
    } else {
        m_grid->SetColumnCount(9, 5);
        m_grid->m_table = QStringLiteral("ZASOB_KSINW");
        m_grid->m_selectList = QStringLiteral("CAST(ZAS_NRI AS VARCHAR(10)) || trim(KSINW_WYR_LIT), ZKS_OZN_TOMU, ZKS_DATA_WPS, "
                                              "ZKS_SYGNAT, ZAS_BARCOD, ZAS_NRI, ZAS_ID, ZAS_TYP, ZAS_STATUS");
        // Default widths for the five shown columns. A stored width above 0 replaces its default,
        // and the destructor writes the stored ones.
        int widths[5] = {20, 25, 25, 25, 30};
        if (const CProgramSettings* settings = VeyApp().m_settings)
            for (int i = 0; i < 5; ++i)
                widths[i] = settings->m_copiesGridWidths[i] > 0 ? settings->m_copiesGridWidths[i] : widths[i];
        const char* titles[5] = {"Nr inw.", "Tom", "Data wpisu", "Sygnatura", "Kod kreskowy"};
        const int align[5] = {2, 0, 1, 0, 2};
        for (int i = 0; i < 5; ++i)
            m_grid->SetColumn(i, QString::fromUtf8(titles[i]), widths[i], 1, align[i], false);
        // The number cell shows an icon beside its text. The icon follows column 8, ZAS_STATUS:
        // status 0 takes the first icon and status 1 the second.
        CVEYGridColumn& number = m_grid->m_columns[0];
        number.m_iconColumn = true;
        number.m_iconWithText = true;
        number.m_iconSourceColumn = 8;
        number.m_icons = {VeyResources::Icon(207), VeyResources::Icon(213)};
        number.m_iconMap = {{0, 0}, {1, 1}};
        // Sorts by ZAS_NRI, the plain number, and not by the shown text in column 0: as text, 10
        // would come before 9.
        m_grid->m_sortColumn = 5;
        m_grid->m_ascending = true;
        m_grid->m_numericSort = true;
        m_grid->SetMarkColumns(6, 0, true);
    }
    m_grid->SetFilter(QStringLiteral("ZAS_OPIS_ID = %1").arg(m_descriptionId));
    m_grid->Open();
    // The book grid is sorted by the number: it is sought by the digits of the inventory number.
    QString key = seek;
    if (!IsPeriodical()) {
        // The shown number may end in letters, which the sort column lacks, so 123A is sought as
        // 123. A text that does not begin with a digit leaves an empty key, and nothing is sought.
        int digits = 0;
        while (digits < key.size() && key.at(digits).isDigit())
            ++digits;
        key = key.left(digits);
    }
    if (key.isEmpty() || m_grid->GetRowCount() <= 0)
        return;
    // A copy among the rows read from the top is chosen there, the copies before it staying in sight (a
    // seek would start the list at it).
    if (IsPeriodical())
        m_grid->Seek(key);
    else
        m_grid->FindText(key);
}

// Reads the volumes of the description, then the issues bound to each by ZAS_RCZ_ID, one query per
// volume. Book descriptions and unsaved ones leave the tree empty.
void CCopiesSubDlg::FillTree()
{
    m_tree->clear();
    if (!IsPeriodical() || m_descriptionId <= 0)
        return;
    CSQLConnection* c = Conn();
    QList<QStringList> volumes;
    if (!Sql::Rows(c,
                   QStringLiteral("SELECT CAST(ZAS_NRI AS VARCHAR(10)) || trim(COALESCE(KSINW_WYR_LIT, '')), ZAS_KSINW_ID, "
                                  "COALESCE(ZKS_OZN_TOMU, ''), ZAS_ID, ZAS_STATUS FROM ZASOB LEFT JOIN KSIEGA_INW ON "
                                  "ZAS_KSINW_ID = KSINW_ID WHERE ZAS_OPIS_ID = %1 AND ZCZ_ISROCZNIK = 1 "
                                  "ORDER BY ZAS_NRI DESC, ZKS_OZN_TOMU, KSINW_WYR_LIT")
                       .arg(m_descriptionId),
                   volumes))
        return;
    for (const QStringList& v : volumes) {
        // The label is the inventory number, a separator and the volume, such as 12A - 3. OnEdit
        // cuts the label at that separator, so the two places must agree on it.
        auto* item = new QTreeWidgetItem(m_tree, {v.value(0) + QStringLiteral(" - ") + v.value(2)});
        // The item carries its ZAS_ID; editing and deleting in the tree take the id from here and
        // not from the label.
        item->setData(0, Qt::UserRole, v.value(3).toInt());
        const bool withdrawn = v.value(4).toInt() == 1;
        QList<QStringList> issues;
        QString error;
        if (!Sql::Rows(c,
                       QStringLiteral("SELECT COALESCE(CAST(ZCZ_ROK AS varchar(10)), ''), COALESCE(CAST(ZCZ_SZEREG AS "
                                      "varchar(10)), ''), COALESCE(ZCZ_NUM_ZESZ, ''), ZAS_ID FROM ZASOB WHERE ZAS_RCZ_ID = %1 "
                                      "ORDER BY ZCZ_ROK DESC, ZCZ_SZEREG DESC")
                           .arg(v.value(3)),
                       issues, &error)) {
            // A volume shown without the issues it has could be deleted as an empty one.
            m_tree->clear();
            Sql::TellReadFailure(QStringLiteral("zeszytów rocznika ") + v.value(0), error);
            return;
        }
        for (const QStringList& i : issues) {
            auto* child = new QTreeWidgetItem(item, {IssueText(i.value(0), i.value(1), i.value(2))});
            child->setData(0, Qt::UserRole, i.value(3).toInt());
            child->setIcon(0, VeyResources::Icon(IssueImage));
        }
        // The icon can be chosen only after the issues are attached, because it tells an empty
        // volume from one with issues.
        const bool any = item->childCount() > 0;
        item->setIcon(0, VeyResources::Icon(withdrawn ? (any ? WithdrawnWithIssues : WithdrawnEmpty)
                                                      : (any ? VolumeWithIssues : VolumeEmpty)));
    }
}

// Judges the view in front: the tree on the second tab of a periodical, the grid otherwise. Moving
// is for books and taking into inventory is for issues in the grid. It must be called after each
// change of rows or tab.
void CCopiesSubDlg::UpdateButtons()
{
    const bool inTree = IsPeriodical() && m_tabs->currentIndex() == 1;
    const bool rows = inTree ? m_tree->topLevelItemCount() > 0 : (m_grid->IsOpen() && m_grid->GetRowCount() > 0);
    Button(BtnEdit)->setEnabled(rows);
    Button(BtnDelete)->setEnabled(rows);
    Button(BtnMove)->setEnabled(rows && !IsPeriodical());
    Button(BtnInventory)->setEnabled(rows && !inTree);
}

// The tree takes the grid's place on the page. The grid's search box is switched separately, and
// adding and taking into inventory are offered beside the grid only.
void CCopiesSubDlg::OnTabChange(int tab)
{
    const bool tree = tab == 1;
    m_grid->ShowWindow(!tree);
    m_grid->ShowSearchBox(!tree);
    Button(BtnAdd)->setVisible(!tree);
    Button(BtnInventory)->setVisible(!tree);
    m_tree->setVisible(tree);
    UpdateButtons();
}

// The keys call the handlers directly and can arrive while the matching button is disabled, so
// OnEdit and OnDelete check for rows themselves. Escape is consumed here and does not reach the
// surrounding window.
void CCopiesSubDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: OnEdit(); return;
    case Qt::Key_Escape: return;
    case Qt::Key_Insert: OnAdd(); return;
    case Qt::Key_Delete: OnDelete(); return;
    default: COpisSubDlg::keyPressEvent(event);
    }
}

// A replacement set in m_runCopyDialog gets the prepared dialog instead of the user and answers
// with a dialog result, so the callers cannot tell the two apart.
int CCopiesSubDlg::RunCopyDialog()
{
    return m_runCopyDialog ? m_runCopyDialog(*m_copyDlg) : m_copyDlg->exec();
}

// Copies are tied to a description by its id, so an unsaved description is first offered for
// saving. After that a periodical gets the issue dialog and a book the copy dialog.
void CCopiesSubDlg::OnAdd()
{
    bool switched = false;
    if (m_descriptionId <= 0 && m_opis) {
        if (VeyMessageBox(QStringLiteral("Opis nie został jeszcze zapisany. Czy zapisać?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) ==
            Vey::IDYES) {
            // The other pages hold values that have not reached the description yet. They are
            // collected before Save, which would otherwise store the older ones; pages never
            // opened have nothing to give.
            if (Owner())
                for (int i = 0; i < Owner()->PageCount(); ++i)
                    if (COpisSubDlg* page = Owner()->PageEntry(i).page; page && page != this && page->IsCreated())
                        page->SaveFields();
            if (m_opis->Save()) {
                m_opis->isCopy = false;
                switched = true;
            }
        }
        if (m_opis->isNew || m_opis->GetId() <= 0) {
            VeyMessageBox(QStringLiteral("Opis, który nie został zapisany nie może mieć egzemplarzy"),
                          Vey::MB_OK | Vey::MB_ICONINFORMATION);
            return;
        }
        if (!switched)
            return;
        // From here on the page works on the saved record, and the grid opened below filters by
        // its id.
        m_descriptionId = m_opis->GetId();
    }
    if (IsPeriodical()) {
        CPeriodicalCopyDlg dlg(this, Conn());
        dlg.m_nDescriptionId = m_descriptionId;
        if (m_runIssueDialog)
            m_runIssueDialog(dlg);
        else
            dlg.exec();
        // The dialog's answer is not consulted: the grid is read again in either case.
        OpenGrid();
    } else {
        CZasobAddKsiegDlg& d = *m_copyDlg;
        d.m_bAddMode = true;
        d.m_bVolumeEnabled = true;
        d.m_bPeriodicalVolume = false;
        d.m_nDescriptionId = m_descriptionId;
        // The inventory book of the last accepted copy, or of the last inventory run, is
        // preselected. A value of 0 or less means none is remembered yet.
        d.m_nBookId = m_rememberedBook;
        d.m_bPreselectBook = m_rememberedBook > 0;
        d.m_strTitle = m_opis ? m_opis->title : QString();
        d.m_strHeading = Heading();
        d.m_pConnection = Conn();
        // The dialog is reused, so the text of an earlier run is cleared before the grid may be
        // asked to seek it.
        d.m_strResult.clear();
        if (RunCopyDialog() == QDialog::Accepted) {
            m_rememberedBook = d.m_nBookId;
            OpenGrid(d.m_strResult);
        }
    }
    UpdateButtons();
}

// Three cases: an issue in the tree, a volume in the tree, or the current row of the grid. In the
// tree an accepted change only rewrites the item's label, which keeps the branches and the
// selection; in the grid the rows are read again.
void CCopiesSubDlg::OnEdit()
{
    CSQLConnection* c = Conn();
    if (IsPeriodical() && m_tabs->currentIndex() == 1) {
        QTreeWidgetItem* item = m_tree->currentItem();
        if (!item)
            return;
        const int id = item->data(0, Qt::UserRole).toInt();
        // An item with a parent is an issue; top-level items are volumes.
        if (item->parent()) {
            CPeriodicalCopyDlg dlg(this, c);
            dlg.m_nDescriptionId = m_descriptionId;
            dlg.m_nCopyId = id;
            const int r = m_runIssueDialog ? m_runIssueDialog(dlg) : dlg.exec();
            if (r == QDialog::Accepted)
                item->setText(0, dlg.ResultText());
            return;
        }
        CZasobAddKsiegDlg& d = *m_copyDlg;
        d.m_bAddMode = false;
        d.m_nCopyId = id;
        d.m_bVolumeEnabled = true;
        d.m_bPeriodicalVolume = true;
        d.m_bPreselectBook = false;
        d.m_strTitle = m_opis ? m_opis->title : QString();
        d.m_strHeading = Heading();
        d.m_pConnection = c;
        // Keeps the number before the separator and replaces the volume after it: 12A - 3 with the
        // new volume 4 becomes 12A - 4.
        if (RunCopyDialog() == QDialog::Accepted)
            item->setText(0, item->text(0).section(QStringLiteral(" -"), 0, 0) + QStringLiteral(" - ") + d.m_strVolume);
        return;
    }
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    const int id = m_grid->GetCellInt(m_idColumn, row);
    if (IsPeriodical()) {
        // Taken before the dialog runs, since OpenGrid closes the grid and the row would be lost.
        // The issue is then sought by the text it had before the edit.
        const QString current = m_grid->GetCellText(0, row);
        CPeriodicalCopyDlg dlg(this, c);
        dlg.m_nDescriptionId = m_descriptionId;
        dlg.m_nCopyId = id;
        if (m_runIssueDialog)
            m_runIssueDialog(dlg);
        else
            dlg.exec();
        OpenGrid(current);
        return;
    }
    CZasobAddKsiegDlg& d = *m_copyDlg;
    d.m_bAddMode = false;
    d.m_nCopyId = id;
    d.m_bVolumeEnabled = true;
    d.m_bPeriodicalVolume = false;
    d.m_bPreselectBook = false;
    d.m_strTitle = m_opis ? m_opis->title : QString();
    d.m_strHeading = Heading();
    d.m_pConnection = c;
    // The first cell is the inventory number; OpenGrid seeks its leading digits, which brings the
    // user back to the copy after an accepted edit.
    const QString current = m_grid->GetCellText(0, row);
    if (RunCopyDialog() == QDialog::Accepted)
        OpenGrid(current);
}

// Two or more marks are taken as the selection. With fewer the current row counts, even if another
// row carries a single mark. An empty grid without marks gives an empty list.
QList<int> CCopiesSubDlg::SelectedIds() const
{
    QList<int> ids;
    if (m_grid->MarkCount() >= 2) {
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark())
            ids.append(m_grid->GetCurrentId());
    } else if (m_grid->GetRowCount() > 0) {
        ids.append(m_grid->GetCellInt(m_idColumn, m_grid->GetCurRow()));
    }
    return ids;
}

// Loans were recorded at another workstation since the history question: the copy stays (asked again next time).
static void TellLentMeanwhile()
{
    VeyMessageBox(QStringLiteral("Egzemplarz został w międzyczasie wypożyczony na innym stanowisku - nie usunięto go."),
                  Vey::MB_OK | Vey::MB_ICONINFORMATION);
}

// Deletes one copy after three hurdles in this order: the store's refusal, the user's
// confirmation, and a second consent when loan statistics would go too. True means that the copy
// is gone, so callers may remove its row or item.
bool CCopiesSubDlg::DeleteOneCopy(int copyId)
{
    CopiesStore store(Conn());
    const CopiesStore::Refusal refusal = store.CanDeleteCopy(copyId);
    if (refusal != CopiesStore::Refusal::None) {
        VeyMessageBox(CopiesStore::RefusalMessage(refusal), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno usunąć ten egzemplarz ?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return false;
    bool history = false;
    store.HasLoanHistory(copyId, history);
    if (history && VeyMessageBox(QStringLiteral("Po usunięciu tego egzemplarza - jego statystyka wypożyczeń zostanie usunięta! "
                                                "\nCzy kontynuować usunięcie?"),
                                 Vey::MB_YESNO | Vey::MB_ICONWARNING) != Vey::IDYES)
        return false;
    // The state may have changed while the questions stood open, so DeleteCopy can still refuse
    // and gives the reason in late. It is also told through history whether the user was warned
    // about the loans; NeedsHistoryConsent means that loans exist without that consent.
    CopiesStore::Refusal late = CopiesStore::Refusal::None;
    switch (store.DeleteCopy(copyId, history, &late)) {
    case CopiesStore::DeleteResult::Deleted: return true;
    case CopiesStore::DeleteResult::Refused:
        VeyMessageBox(CopiesStore::RefusalMessage(late), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    case CopiesStore::DeleteResult::NeedsHistoryConsent:
        TellLentMeanwhile();
        return false;
    case CopiesStore::DeleteResult::Failed:
        VeyMessageBox(QStringLiteral("Błąd usunięcia egzemplarza!\n\n") + store.Error(), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    return false;
}

// With askFirst the question comes before the checks, otherwise after them. False means that
// nothing was tried. True means that the run took place, though single copies may have been kept,
// so a caller that needs to know which ones went must read deleted.
bool CCopiesSubDlg::DeleteSeveralCopies(const QList<int>& ids, const QString& question, bool askFirst, QList<int>* deleted)
{
    CopiesStore store(Conn());
    auto ask = [&question] {
        return VeyMessageBox(question, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
    };
    if (askFirst && !ask())
        return false;
    // Every copy passes the refusal checks of a single copy before anything is deleted.
    for (int id : ids) {
        const CopiesStore::Refusal refusal = store.CanDeleteCopy(id);
        // A lent copy gets its own text, which says that one of several is the obstacle.
        if (refusal == CopiesStore::Refusal::Lent) {
            VeyMessageBox(QStringLiteral("Jeden z egzemplarzy jest udostępniony - nie można usunąć"), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
        if (refusal != CopiesStore::Refusal::None) {
            VeyMessageBox(CopiesStore::RefusalMessage(refusal), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
    }
    if (!askFirst && !ask())
        return false;
    for (int id : ids) {
        bool history = false;
        store.HasLoanHistory(id, history);
        // Declining to lose the statistics keeps this copy only, and the loop goes on with the
        // next.
        if (history && VeyMessageBox(QStringLiteral("Po usunięciu tego egzemplarza - jego statystyka wypożyczeń zostanie "
                                                    "usunięta! \nCzy kontynuować usunięcie?"),
                                     Vey::MB_YESNO | Vey::MB_ICONWARNING) != Vey::IDYES)
            continue;
        CopiesStore::Refusal late = CopiesStore::Refusal::None;
        // A failure is reported for its copy and does not stop the others; copies deleted before
        // it stay deleted.
        const CopiesStore::DeleteResult r = store.DeleteCopy(id, history, &late);
        if (r == CopiesStore::DeleteResult::Deleted && deleted)
            deleted->append(id);
        else if (r == CopiesStore::DeleteResult::Refused)
            VeyMessageBox(CopiesStore::RefusalMessage(late), Vey::MB_OK | Vey::MB_ICONERROR);
        else if (r == CopiesStore::DeleteResult::NeedsHistoryConsent)
            TellLentMeanwhile();
        else if (r == CopiesStore::DeleteResult::Failed)
            VeyMessageBox(QStringLiteral("Błąd usunięcia egzemplarza!\n\n") + store.Error(), Vey::MB_OK | Vey::MB_ICONERROR);
    }
    return true;
}

// Deletes a volume, or issues of a single volume. Issues can be unbound from the volume or deleted
// altogether, and the tree is adjusted item by item instead of being read again, so its open
// branches remain.
void CCopiesSubDlg::DeleteFromTree()
{
    // The picked items, else the caret item; the picks are held to the parent of the first one.
    QList<QTreeWidgetItem*> picked = m_tree->m_selection;
    if (picked.isEmpty() && m_tree->currentItem())
        picked.append(m_tree->currentItem());
    if (picked.isEmpty())
        return;
    // A null parent means that volumes were picked. Picks under another parent are dropped from
    // the list, so the checks on one volume below hold for everything that follows.
    QTreeWidgetItem* const parent = picked.first()->parent();
    picked.removeIf([parent](QTreeWidgetItem* i) { return i->parent() != parent; });
    QList<int> ids;
    for (QTreeWidgetItem* i : std::as_const(picked))
        ids.append(i->data(0, Qt::UserRole).toInt());
    // Items whose rows are gone or unbound leave the tree; an emptied volume changes its image.
    auto drop = [&](const QList<int>& gone) {
        // Deleting a tree item also takes it out of its parent. The list picked then still holds
        // the old pointers, so drop may run only once per call, as it does in either branch below.
        for (QTreeWidgetItem* i : std::as_const(picked))
            if (gone.contains(i->data(0, Qt::UserRole).toInt()))
                delete i;
    };

    if (!parent) {
        if (picked.size() > 1) {
            VeyMessageBox(QStringLiteral("Jednocześnie można usunąć tylko jeden rocznik czasopisma!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        QTreeWidgetItem* volume = picked.first();
        // Issues refer to their volume by its id, so a volume must be emptied before it can go.
        if (volume->childCount() > 0) {
            VeyMessageBox(QStringLiteral("Rocznik posiada zeszyty - nie można usunąć"), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        if (DeleteOneCopy(ids.first()))
            delete volume;
        return;
    }

    const QString volumeId = parent->data(0, Qt::UserRole).toString();
    // Issues of a volume that is lent, ordered or withdrawn must stay. The three values are read
    // in one chain that stops at the first failed query.
    int lent = 0, reserved = 0, status = 0;
    CSQLConnection* c = Conn();
    // A check that cannot be made lets nothing be deleted.
    QString error;
    if (!Sql::ScalarInt(c, QStringLiteral("SELECT count(*) FROM uWYPOZ WHERE WOL_ID = %1").arg(volumeId), lent, nullptr, &error) ||
        !Sql::ScalarInt(c, QStringLiteral("SELECT count(*) FROM uZAM WHERE WOL_ID = %1").arg(volumeId), reserved, nullptr, &error) ||
        !Sql::ScalarInt(c, QStringLiteral("SELECT ZAS_STATUS FROM ZASOB WHERE ZAS_ID = %1").arg(volumeId), status, nullptr, &error)) {
        Sql::TellReadFailure(QStringLiteral("wypożyczeń, zamówień i stanu rocznika"), error);
        return;
    }
    // When several obstacles apply, the loan is named first, then the order, then the withdrawal.
    if (lent > 0 || reserved > 0 || status >= 1) {
        VeyMessageBox(lent > 0       ? QStringLiteral("Nie można usuwać egzemplarzy wypożyczonego rocznika!")
                      : reserved > 0 ? QStringLiteral("Nie można usuwać egzemplarzy zamówionego rocznika!")
                                     : QStringLiteral("Nie można usuwać egzemplarzy zubytkowanego rocznika!"),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return;
    }
    CPeriodicalDeleteChoiceDlg choice(this);
    const int answer = m_runDeleteChoice ? m_runDeleteChoice(choice) : choice.exec();
    if (answer != QDialog::Accepted)
        return;
    // Choice 0 takes the issues out of the volume and keeps their records; any other choice
    // deletes them.
    if (choice.m_nChoice == 0) {
        CopiesStore store(c);
        // Items leave the tree only after the store has reported success. The grid is read again
        // either way.
        if (store.UnbindIssues(volumeId.toInt(), ids))
            drop(ids);
        OpenGrid();
    } else {
        QList<int> deleted;
        DeleteSeveralCopies(ids,
                            ids.size() > 1 ? QStringLiteral("Czy na pewno usunąć wybrane egzemplarze ?")
                                           : QStringLiteral("Czy na pewno usunąć wybrany egzemplarz ?"),
                            true, &deleted);
        // Only the issues really deleted leave the tree; refused or skipped ones remain under the
        // volume.
        drop(deleted);
    }
    // The two icons for withdrawn volumes are not needed here, since a volume with status 1 or
    // more has already been turned away above.
    parent->setIcon(0, VeyResources::Icon(parent->childCount() > 0 ? VolumeWithIssues : VolumeEmpty));
}

void CCopiesSubDlg::OnDelete()
{
    if (IsPeriodical() && m_tabs->currentIndex() == 1) {
        DeleteFromTree();
        UpdateButtons();
        return;
    }
    if (!m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int row = m_grid->GetCurRow();
    // The current row may be gone afterwards, so the text of the row above is kept to find the
    // place again: from row 5 that of row 4, from row 0 its own.
    const QString above = m_grid->GetCellText(0, row > 0 ? row - 1 : 0);
    const QList<int> ids = SelectedIds();
    if (ids.size() == 1) {
        if (!DeleteOneCopy(ids.first()))
            return;
    } else {
        // False leaves the marks in place for another try. After a run they are cleared, because
        // they may name copies that no longer exist.
        if (!DeleteSeveralCopies(ids, QStringLiteral("Czy na pewno usunąć wybrane egzemplarze ?"), false))
            return;
        m_grid->ClearMarks();
    }
    OpenGrid(above);
    UpdateButtons();
}

// Passes the marked issues, or the current one when fewer than two are marked, to the inventory
// dialog. Afterwards both views are read again without asking for the dialog's answer.
void CCopiesSubDlg::OnInventory()
{
    if (!IsPeriodical() || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    CPeriodicalInventoryDlg dlg(this, Conn());
    dlg.m_nDescriptionId = m_descriptionId;
    dlg.m_nBookId = m_rememberedBook;
    dlg.m_strTitle = m_opis ? m_opis->title : QString();
    dlg.m_strHeading = Heading();
    if (m_grid->MarkCount() > 1) {
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark())
            dlg.m_issueIds.append(m_grid->GetCurrentId());
    } else {
        dlg.m_issueIds.append(m_grid->GetCellInt(m_idColumn, m_grid->GetCurRow()));
    }
    // The position is kept as a number and brought into range after reopening: row 9 in a list
    // that now has 6 rows becomes row 5.
    const int row = m_grid->GetCurRow();
    if (m_runInventoryDialog)
        m_runInventoryDialog(dlg);
    else
        dlg.exec();
    // A book chosen here is offered again at the next inventory run; a dialog left without one
    // does not erase the earlier choice.
    if (dlg.m_nBookId > 0)
        m_rememberedBook = dlg.m_nBookId;
    m_grid->ClearMarks();
    OpenGrid();
    if (m_grid->GetRowCount() > 0)
        m_grid->SetCurRow(qMin(row, m_grid->GetRowCount() - 1));
    // The tree keeps what it read last time, so it does not follow the grid by itself.
    FillTree();
    UpdateButtons();
}

// Only records which copies are to move and from where; the move itself is left to the owner and
// to the registered request.
void CCopiesSubDlg::OnMove()
{
    if (IsPeriodical() || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    PendingCopiesMove& move = CopiesToMove();
    // Starts from an empty record, so no copy of an earlier move that was never finished is
    // carried along.
    move = PendingCopiesMove();
    move.sourceId = m_descriptionId;
    move.sourceType = m_type;
    QList<int> ids;
    // Unlike SelectedIds, a single mark is enough here to take precedence over the current row.
    if (m_grid->MarkCount() > 0) {
        m_grid->BeginMarkIteration();
        while (m_grid->NextMark())
            ids.append(m_grid->GetCurrentId());
    } else {
        ids.append(m_grid->GetCellInt(m_idColumn, m_grid->GetCurRow()));
    }
    for (int id : ids)
        move.copyIds.append(QString::number(id));
    // The handlers run from the event loop, after this click has been dealt with. The page is the
    // timer's context, so the call is dropped if the page is destroyed before that.
    QTimer::singleShot(0, this, [this] {
        if (Owner())
            Owner()->OnMoveCopies();
        if (CopiesMoveRequest())
            CopiesMoveRequest()();
    });
}
