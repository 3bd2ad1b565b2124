/*
 * Collects the details of a withdrawal and writes them through WithdrawalRegister, either as new
 * entries for one or several copies or by giving one copy the place of an earlier withdrawal. The
 * caller sets the public fields before the dialog is shown; the first show reads the kinds and
 * copy data, and accept does the writing. Both pages sit in one layout, and the tab bar only
 * switches their visibility. The state of OK depends on the current tab, on the pick made for a
 * replacement and on whether the kinds could be read. Results stay in public members, from which
 * RunWithdrawCopyDialog forms its answer.
 */
#include "CWithdrawCopyDlg.h"

#include "WithdrawalRegister.h"

#include "authority/CDictionaryDlg.h"
#include "authority/DictionaryKinds.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYComboBox.h"

#include <QDate>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// With a title T, an author A and the separator " / " the result is "T / A"; without a title the
// author stands alone, with no separator in front.
QString TitleAndAuthor(const QString& title, const QString& author, const QString& separator)
{
    return title.isEmpty() ? author : title + separator + author;
}

} // namespace

CWithdrawCopyDlg::CWithdrawCopyDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("305"));
    setWindowTitle(QStringLiteral("Ubytkowanie egzemplarza"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("1866"));
    // The replacement tab is not added here, because m_bSeveral is not known yet; OnInitDialog
    // adds it for a single copy.
    m_tabs->addTab(QStringLiteral("Ubytkowanie"));
    layout->addWidget(m_tabs);

    m_withdrawPage = new QWidget(this);
    auto* form = new QFormLayout(m_withdrawPage);
    m_list = new QTreeWidget(m_withdrawPage);
    m_list->setObjectName(QStringLiteral("1924"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Nr inw."), QStringLiteral("Tytuł / Hasło"), QStringLiteral("Wydawca"),
                             QStringLiteral("Rok")});
    m_list->setColumnWidth(0, 100);
    m_list->setColumnWidth(1, 235);
    m_list->setColumnWidth(2, 150);
    m_list->setColumnWidth(3, 60);
    form->addRow(m_list);
    const QList<QPair<int, QString>> texts = {{1532, QStringLiteral("Tytuł / Hasło:")}, {1533, QStringLiteral("Wydawca:")},
                                              {1534, QStringLiteral("Rok:")},           {1535, QStringLiteral("Nr. inw.:")},
                                              {1536, QStringLiteral("Księga inw.:")}};
    for (const auto& [id, label] : texts) {
        auto* text = new QLabel(m_withdrawPage);
        text->setObjectName(QString::number(id));
        text->setFrameShape(QFrame::StyledPanel);
        form->addRow(label, text);
        m_copyTexts.append(text);
    }
    m_date = new QDateEdit(m_withdrawPage);
    m_date->setObjectName(QStringLiteral("1519"));
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Data ubytkow.:"), m_date);
    m_kind = new CVEYComboBox(m_withdrawPage);
    m_kind->setObjectName(QStringLiteral("1246"));
    form->addRow(QStringLiteral("Rodzaj ubytku.:"), m_kind);
    layout->addWidget(m_withdrawPage);

    m_page = new CReplaceWithdrawalPage(this);
    layout->addWidget(m_page);
    // QTabBar manages no pages of its own, so the hidden page stays hidden until OnTabChanged
    // swaps the two.
    m_page->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Anuluj"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CWithdrawCopyDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_page->PickButton(), &QPushButton::clicked, this, &CWithdrawCopyDlg::OnPick);
    // Connected after the first addTab, whose currentChanged therefore does not reach
    // OnTabChanged.
    connect(m_tabs, &QTabBar::currentChanged, this, &CWithdrawCopyDlg::OnTabChanged);
}

// Finds a label by the control number stored as its object name. An unknown number gives nullptr,
// and the callers here use the result unchecked, so they must pass 1532 to 1536.
QLabel* CWithdrawCopyDlg::CopyText(int id) const
{
    for (QLabel* l : m_copyTexts)
        if (l->objectName() == QString::number(id))
            return l;
    return nullptr;
}

QLineEdit* CWithdrawCopyDlg::PageField(int id) const { return m_page->Field(id); }

// Builds two groups from one table: 1538, 1540 and 1541 describe the current copy, 1539, 1542 and
// 1543 the withdrawal to be replaced. The third tuple element decides which group a field lands
// in, so the numbers need not be in order.
CReplaceWithdrawalPage::CReplaceWithdrawalPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("458"));
    auto* pageLayout = new QVBoxLayout(this);
    auto* current = new QGroupBox(QStringLiteral("Pozycja ubytkowana:"), this);
    auto* currentForm = new QFormLayout(current);
    auto* replaced = new QGroupBox(QStringLiteral("Ubytek, który zostanie zastąpiony:"), this);
    auto* replacedForm = new QFormLayout(replaced);
    const QList<std::tuple<int, QString, QFormLayout*>> fields = {
        {1538, QStringLiteral("Tytuł / Hasło:"), currentForm}, {1540, QStringLiteral("Księga inw.:"), currentForm},
        {1541, QStringLiteral("Nr. inw.:"), currentForm},      {1539, QStringLiteral("Tytuł / Hasło:"), replacedForm},
        {1542, QStringLiteral("Księga inw.:"), replacedForm},  {1543, QStringLiteral("Nr. ub.:"), replacedForm}};
    for (const auto& [id, label, target] : fields) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::number(id));
        edit->setReadOnly(true);
        target->addRow(label, edit);
        m_fields.append(edit);
    }
    m_pick = new QPushButton(QStringLiteral("..."), replaced);
    m_pick->setObjectName(QStringLiteral("1874"));
    // An autoDefault button in a dialog takes over Enter while it has the focus; this one must
    // not.
    m_pick->setAutoDefault(false);
    replacedForm->addRow(QString(), m_pick);
    pageLayout->addWidget(current);
    pageLayout->addWidget(replaced);
    auto* warning = new QLabel(QStringLiteral("Uwaga! \nTej operacji nie można cofnąć! \nZamiana spowoduje przywrócenie "
                                              "wcześniej ubytkowanego zasobu!"),
                               this);
    warning->setObjectName(QStringLiteral("1873"));
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(16);
    bold.setBold(true);
    warning->setFont(bold);
    warning->setStyleSheet(QStringLiteral("color: rgb(250, 0, 0);"));
    pageLayout->addWidget(warning);
}

QLineEdit* CReplaceWithdrawalPage::Field(int id) const
{
    for (QLineEdit* e : m_fields)
        if (e->objectName() == QString::number(id))
            return e;
    return nullptr;
}

// Initialisation waits for the first show because the caller sets the connection, mode and copies
// only after construction.
void CWithdrawCopyDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CWithdrawCopyDlg::OnInitDialog()
{
    // Set before the early return below, so that neither a second show nor accept repeats the
    // set-up and its messages.
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    if (!m_pConnection) {
        VeyMessageBox(QStringLiteral("Nie określono połączenia z bazą"), Vey::MB_OK);
        m_ok->setEnabled(false);
        return;
    }
    if (m_bSeveral) {
        setWindowTitle(QStringLiteral("Ubytkowanie wybranych egzemplarzy"));
        m_list->show();
        m_list->setVerticalScrollBarPolicy(m_copyIds.size() > 8 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
        for (int id : {1532, 1533, 1534, 1535})
            CopyText(id)->setVisible(false);
        FillList();
    } else {
        const QSignalBlocker block(m_tabs);
        m_tabs->addTab(QStringLiteral("Zastąp istniejący ubytek"));
        // The list is reduced to the one copy, so that the loop in accept serves both modes.
        m_copyIds = {m_nCopyId};
        setWindowTitle(QStringLiteral("Ubytkowanie egzemplarza"));
        m_list->hide();
    }
    m_date->setDate(QDate::currentDate());
    QList<QStringList> kinds;
    QString error;
    if (!Sql::Rows(m_pConnection, QStringLiteral("SELECT RUB_ID, RUB_TEKST FROM RODZ_UB ORDER BY RUB_NUM"), kinds, &error)) {
        // OK would record the withdrawals with a kind the librarian never saw: nothing is recorded.
        Sql::TellReadFailure(QStringLiteral("listy rodzajów ubytków"), error);
        // Disabling the button is not enough, since OnTabChanged and UpdateReplaceOk set its state
        // again. Both test this flag, and so does accept, which blocks replacements as well as
        // plain withdrawals.
        m_kindsUnread = true;
        m_ok->setEnabled(false);
        m_kind->setEnabled(false);
    }
    // The text is shown and RUB_ID is kept as item data, which accept reads back as the kind. The
    // first kind by RUB_NUM is preselected.
    for (const QStringList& k : kinds)
        m_kind->addItem(k.value(1), k.value(0).toInt());
    if (m_kind->count() > 0)
        m_kind->setCurrentIndex(0);
    if (!m_bSeveral)
        ReadCopy();
    m_strNumbers.clear();
}

// Fills the list sorted by book and inventory number. This order is for display only: accept goes
// through m_copyIds in the order the caller gave.
void CWithdrawCopyDlg::FillList()
{
    QStringList ids;
    for (int id : m_copyIds)
        ids.append(QString::number(id));
    // Without ids the query would end in "IN ()", which is not valid SQL.
    if (ids.isEmpty())
        return;
    QList<QStringList> rows;
    if (!Sql::Rows(m_pConnection,
                   QStringLiteral("SELECT ZAS_NRI, OPIS_TYTUL, OPIS_AUTOR, OPIS_WYDAWCA, OPIS_RWYD FROM OPIS, ZASOB "
                                  "WHERE ZASOB.ZAS_OPIS_ID = OPIS.OPIS_ID AND ZASOB.ZAS_ID IN (%1) ORDER BY ZAS_KSINW_ID, ZAS_NRI")
                       .arg(ids.join(QLatin1Char(','))),
                   rows))
        return;
    // Constructing an item with the tree as parent both inserts it and hands its ownership to the
    // tree.
    for (const QStringList& r : rows)
        new QTreeWidgetItem(m_list, {r.value(0), TitleAndAuthor(r.value(1), r.value(2), QStringLiteral(" / ")), r.value(3),
                                     r.value(4)});
}

// Reads the single copy, its book and its description, and fills the matching fields on both
// pages. It also sets m_descriptionId, which ReplaceWithdrawal needs later. A missing copy ends
// the reading; a missing book name is reported and the description is still read.
void CWithdrawCopyDlg::ReadCopy()
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_pConnection,
                   QStringLiteral("SELECT ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI FROM ZASOB WHERE ZAS_ID = %1").arg(m_nCopyId),
                   rows) ||
        rows.isEmpty()) {
        VeyMessageBox(QStringLiteral("Błąd: Brak informacji o egzemplarzu"), Vey::MB_OK);
        VeyMessageBox(QStringLiteral("Księga inwentarzowa nie istnieje."), Vey::MB_OK);
        return;
    }
    m_descriptionId = rows.first().value(0).toInt();
    const int book = rows.first().value(1).toInt();
    // The caller's book id takes precedence, and the copy's own book replaces only a 0. The name
    // looked up below is that of the copy's own book.
    if (m_nBookId == 0)
        m_nBookId = book;
    CopyText(1535)->setText(rows.first().value(2));
    PageField(1541)->setText(rows.first().value(2));
    QString name;
    bool noRow = false;
    if (!Sql::Scalar(m_pConnection, QStringLiteral("SELECT KSINW_NAZWA FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(book), name,
                     &noRow) ||
        noRow) {
        VeyMessageBox(QStringLiteral("Brak informacji o księdze inwentarzowej."), Vey::MB_OK);
    } else {
        CopyText(1536)->setText(name);
        PageField(1540)->setText(name);
    }
    QList<QStringList> desc;
    if (!Sql::Rows(m_pConnection,
                   QStringLiteral("SELECT OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_RWYD, OPIS_WYDAWCA FROM OPIS WHERE OPIS_ID = %1")
                       .arg(m_descriptionId),
                   desc) ||
        desc.isEmpty()) {
        VeyMessageBox(QStringLiteral("Błąd: Brak informacji o opisie związanym z egzemplarzem"), Vey::MB_OK);
        return;
    }
    const QString title = TitleAndAuthor(desc.first().value(1), desc.first().value(2), QStringLiteral(" / "));
    CopyText(1532)->setText(title);
    PageField(1538)->setText(title);
    // The select list has the year (3) before the publisher (4), while the labels are numbered the
    // other way round: 1533 publisher, 1534 year.
    CopyText(1534)->setText(desc.first().value(3));
    CopyText(1533)->setText(desc.first().value(4));
}

// Entering the replacement tab needs a confirmation, and the pages are swapped only after it, so a
// refusal has just the tab to set back. An earlier pick survives switching between the tabs.
void CWithdrawCopyDlg::OnTabChanged(int index)
{
    if (m_switching)
        return;
    if (index == 1) {
        if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz użyć zamiany ubytku?"), Vey::MB_YESNO | Vey::MB_ICONWARNING) !=
            Vey::IDYES) {
            // setCurrentIndex emits currentChanged at once and would call this method again; the
            // flag makes that nested call return.
            m_switching = true;
            m_tabs->setCurrentIndex(0);
            m_switching = false;
            return;
        }
        m_withdrawPage->hide();
        m_page->show();
        UpdateReplaceOk();
    } else {
        m_withdrawPage->show();
        m_page->hide();
        m_ok->setEnabled(!m_kindsUnread);
    }
}

// A replacement needs the title, number and book of the picked withdrawal. The fields are
// read-only, so they are filled by OnPick and not by typing.
void CWithdrawCopyDlg::UpdateReplaceOk()
{
    m_ok->setEnabled(!m_kindsUnread && !PageField(1539)->text().isEmpty() && !PageField(1543)->text().isEmpty() &&
                     !PageField(1542)->text().isEmpty());
}

// Uses the picker hook if one is set, otherwise the dictionary dialog, each given m_nBookId.
// Cancelling leaves an earlier pick and its fields as they were.
void CWithdrawCopyDlg::OnPick()
{
    PickedWithdrawal picked;
    bool ok = false;
    if (m_pickWithdrawal) {
        ok = m_pickWithdrawal(this, m_nBookId, picked);
    } else {
        CDictionaryDlg dlg(this, m_pConnection);
        dlg.m_nKind = DICT_WITHDRAWALS;
        dlg.m_nInvBookId = m_nBookId;
        if (dlg.exec() == QDialog::Accepted) {
            ok = true;
            picked.withdrawalId = dlg.m_nWithdrawalId;
            picked.copyId = dlg.m_nCopyId;
            picked.descriptionId = dlg.m_nDescriptionId;
            picked.titleAuthor = dlg.m_strTitleAuthor;
            picked.number = dlg.m_strWithdrawalNumber;
        }
    }
    if (ok) {
        m_picked = picked;
        PageField(1539)->setText(picked.titleAuthor);
        PageField(1543)->setText(picked.number);
        // The withdrawal is picked for the same book, so the name is copied from the current copy.
        // If ReadCopy found no book name, this stays empty and UpdateReplaceOk keeps OK disabled.
        PageField(1542)->setText(PageField(1540)->text());
    }
    UpdateReplaceOk();
}

// Writes to the register after a confirmation; answering no leaves the dialog open with nothing
// written. Initialises first if it is called before any show, since the date, kinds and
// description id come from there. A replacement relies on UpdateReplaceOk having enabled OK only
// after a pick.
void CWithdrawCopyDlg::accept()
{
    if (!m_initialised)
        OnInitDialog();
    if (!m_pConnection || m_kindsUnread)
        return;
    WithdrawalRegister reg(m_pConnection);
    if (m_tabs->currentIndex() == 1) {
        if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz zamienić wybrane pozycje?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION) !=
            Vey::IDYES)
            return;
        m_nModeUsed = 1;
        m_nReplacedNumber = PageField(1543)->text().toInt();
        // A failed replacement has been reported; the dialog still ends with OK and tells it by m_bReplaced.
        m_bReplaced =
            reg.ReplaceWithdrawal(m_nCopyId, m_descriptionId, m_picked.withdrawalId, m_picked.copyId, m_picked.descriptionId);
        QDialog::accept();
        return;
    }
    if (VeyMessageBox(m_bSeveral ? QStringLiteral("Czy na pewno zubytkować wybrane pozycje?")
                                 : QStringLiteral("Czy na pewno zubytkować pozycję?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return;
    m_nModeUsed = 0;
    // With no kind in the list, 0 is passed on.
    const int kind = m_kind->currentIndex() >= 0 ? m_kind->currentData().toInt() : 0;
    const QString date = m_date->date().toString(QStringLiteral("yyyy-MM-dd"));
    for (int copy : m_copyIds) {
        // Only a committed withdrawal counts: a failed one has been reported and gave no number.
        const int number = reg.WithdrawCopy(copy, m_nBookId, kind, date);
        if (number <= 0)
            continue;
        // Each copy is withdrawn on its own, so one failure does not stop the rest. Results of 57,
        // 0 and 58 leave m_nLastNumber at 58 and m_nCommitted at 2, and only 57 and 58 go into
        // m_strNumbers.
        m_nLastNumber = number;
        m_strNumbers = WithdrawalRegister::AppendNumber(m_strNumbers, number);
        ++m_nCommitted;
    }
    QDialog::accept();
}

// The output parameters are written only on the way to returning true; on false they keep the
// caller's values.
bool RunWithdrawCopyDialog(QWidget* parent, CSQLConnection* connection, int bookId, const QList<int>& copies, bool listMode,
                           int& number, QString& numbers, int& handedOver)
{
    CWithdrawCopyDlg dlg(parent);
    dlg.m_pConnection = connection ? connection : &VeyApp().m_mainConnection;
    dlg.m_nBookId = bookId;
    dlg.m_bSeveral = listMode ? 1 : 0;
    // value(0) gives 0 for an empty list instead of failing. This id matters for a single copy,
    // while the list mode works from m_copyIds. Both must be set before exec, which triggers
    // OnInitDialog.
    dlg.m_nCopyId = copies.value(0);
    dlg.m_copyIds = copies;
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // Nothing committed: each failure has been reported; there is no number to announce.
    if (dlg.m_nModeUsed == 0 ? dlg.m_nCommitted == 0 : !dlg.m_bReplaced)
        return false;
    // A replacement reports the number taken over and a count of 1. Its numbers text is empty,
    // because only the withdrawal loop in accept appends to m_strNumbers.
    number = dlg.m_nModeUsed == 1 ? dlg.m_nReplacedNumber : dlg.m_nLastNumber;
    numbers = dlg.m_strNumbers;
    handedOver = dlg.m_nModeUsed == 1 ? 1 : dlg.m_nCommitted;
    return true;
}
