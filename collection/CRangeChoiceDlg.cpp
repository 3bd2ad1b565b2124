/*
 * Builds the range dialog in code, keeps four choice flags in step with its radio buttons, and
 * hands a snapshot of the controls to CollectionRangeBuilder, which turns it into conditions and
 * texts. The constructor only creates and connects the controls. Their starting state and the
 * database lists wait for the first show, because the report kind and the withdrawals mode are
 * public fields that the caller sets after construction. One list control serves both modes,
 * filled with ways of acquisition or with kinds of withdrawal. OK checks the snapshot, builds the
 * range and gives it to a new report dialog, which the confirmation dialog receives as a pointer.
 */
#include "CRangeChoiceDlg.h"

#include "CCollectionStructureDlg.h"
#include "CCollectionValueDlg.h"
#include "CRangeConfirmDlg.h"
#include "CollectionReportHooks.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Qt makes radio buttons exclusive among those with the same parent, so each pair must be given
// its own group box here. With the dialog as common parent, choosing a book option would clear the
// number option.
QRadioButton* Radio(QWidget* parent, const char* id, const QString& text)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(id));
    return r;
}

// The choice is carried by the check marks, which Items reads, and not by the selected row. The
// headers are hidden, so the column title that FillList sets is not seen.
CVEYListCtrl* CheckList(QWidget* parent, const char* id)
{
    auto* list = new CVEYListCtrl(parent);
    list->setObjectName(QLatin1String(id));
    list->SetCheckBoxes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->horizontalHeader()->hide();
    list->verticalHeader()->hide();
    list->setMinimumSize(270, 110);
    return list;
}

// Both pickers begin at today's date. EnableDateRange later moves the start date to 1 January,
// while the end date keeps the day set here until the user changes it.
QDateEdit* DatePicker(QWidget* parent, const char* id)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(id));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setDate(QDate::currentDate());
    return d;
}

} // namespace

// Without a connection of its own the dialog uses the application's main connection. The pointer
// is only stored, so the connection has to outlive the dialog.
CRangeChoiceDlg::CRangeChoiceDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setObjectName(QStringLiteral("192"));
    setWindowTitle(QStringLiteral("Wybór zakresu"));
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QGridLayout;

    m_numbersGroup = new QGroupBox(QStringLiteral("Zakres numerów"), this);
    m_numbersGroup->setObjectName(QStringLiteral("1595"));
    auto* numbers = new QGridLayout(m_numbersGroup);
    m_wholeBook = Radio(m_numbersGroup, "1253", QStringLiteral("Cała księga"));
    m_numberRangeRadio = Radio(m_numbersGroup, "1255", QStringLiteral("Przedział"));
    m_fromLabel = new QLabel(QStringLiteral("od:"), m_numbersGroup);
    m_fromLabel->setObjectName(QStringLiteral("1292"));
    m_toLabel = new QLabel(QStringLiteral("do:"), m_numbersGroup);
    m_toLabel->setObjectName(QStringLiteral("1293"));
    m_lower = new CVEYEdit(m_numbersGroup);
    m_lower->setObjectName(QStringLiteral("1296"));
    m_upper = new CVEYEdit(m_numbersGroup);
    m_upper->setObjectName(QStringLiteral("1297"));
    numbers->addWidget(m_wholeBook, 0, 0, 1, 2);
    numbers->addWidget(m_numberRangeRadio, 1, 0, 1, 2);
    numbers->addWidget(m_fromLabel, 2, 0);
    numbers->addWidget(m_lower, 2, 1);
    numbers->addWidget(m_toLabel, 3, 0);
    numbers->addWidget(m_upper, 3, 1);
    groups->addWidget(m_numbersGroup, 0, 0);

    auto* booksGroup = new QGroupBox(QStringLiteral("Księgi inwentarzowe"), this);
    auto* books = new QVBoxLayout(booksGroup);
    auto* bookRadios = new QHBoxLayout;
    m_allBooks = Radio(booksGroup, "1258", QStringLiteral("Wszystkie"));
    m_chosenBooks = Radio(booksGroup, "1259", QStringLiteral("Wybrane"));
    bookRadios->addWidget(m_allBooks);
    bookRadios->addWidget(m_chosenBooks);
    books->addLayout(bookRadios);
    m_books = CheckList(booksGroup, "1265");
    books->addWidget(m_books);
    groups->addWidget(booksGroup, 0, 1);

    m_datesGroup = new QGroupBox(QStringLiteral("Zakres dat wpisu"), this);
    m_datesGroup->setObjectName(QStringLiteral("1596"));
    auto* dates = new QGridLayout(m_datesGroup);
    m_allDates = Radio(m_datesGroup, "1263", QStringLiteral("Bez wyróżnienia"));
    m_dateRangeRadio = Radio(m_datesGroup, "1264", QStringLiteral("Przedział czasowy"));
    m_from = new QCheckBox(QStringLiteral("Od:"), m_datesGroup);
    m_from->setObjectName(QStringLiteral("1044"));
    m_startDate = DatePicker(m_datesGroup, "1519");
    m_endDate = DatePicker(m_datesGroup, "1850");
    dates->addWidget(m_allDates, 0, 0, 1, 2);
    dates->addWidget(m_dateRangeRadio, 1, 0, 1, 2);
    dates->addWidget(m_from, 2, 0);
    dates->addWidget(m_startDate, 2, 1);
    dates->addWidget(new QLabel(QStringLiteral("Do:"), m_datesGroup), 3, 0);
    dates->addWidget(m_endDate, 3, 1);
    groups->addWidget(m_datesGroup, 1, 0);

    m_waysGroup = new QGroupBox(QStringLiteral("Sposoby nabycia"), this);
    m_waysGroup->setObjectName(QStringLiteral("1594"));
    auto* ways = new QVBoxLayout(m_waysGroup);
    auto* wayRadios = new QHBoxLayout;
    m_allWays = Radio(m_waysGroup, "1260", QStringLiteral("Wszystkie"));
    m_chosenWays = Radio(m_waysGroup, "1261", QStringLiteral("Wybrane"));
    wayRadios->addWidget(m_allWays);
    wayRadios->addWidget(m_chosenWays);
    ways->addLayout(wayRadios);
    m_ways = CheckList(m_waysGroup, "1262");
    ways->addWidget(m_ways);
    groups->addWidget(m_waysGroup, 1, 1);
    layout->addLayout(groups);

    m_includeWithdrawn = new QCheckBox(QStringLiteral("Uwzględniaj ubytki"), this);
    m_includeWithdrawn->setObjectName(QStringLiteral("1862"));
    layout->addWidget(m_includeWithdrawn);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("&Zamknij"), this);
    close->setObjectName(QStringLiteral("2"));
    buttons->addWidget(ok);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CRangeChoiceDlg::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_wholeBook, &QRadioButton::clicked, this, [this] { SetNumberRange(false); });
    connect(m_numberRangeRadio, &QRadioButton::clicked, this, [this] { SetNumberRange(true); });
    // EnableDateRange touches only the controls, so the flag is set separately here, unlike for
    // numbers, books and ways, whose setters do both. Code that calls EnableDateRange directly
    // must set m_bDateRange as well.
    connect(m_allDates, &QRadioButton::clicked, this, [this] {
        EnableDateRange(false);
        m_bDateRange = 0;
    });
    connect(m_dateRangeRadio, &QRadioButton::clicked, this, [this] {
        EnableDateRange(true);
        m_bDateRange = 1;
    });
    connect(m_from, &QCheckBox::clicked, this, [this] { m_startDate->setEnabled(m_from->isChecked()); });
    connect(m_allBooks, &QRadioButton::clicked, this, [this] { SetBooksChosen(false); });
    connect(m_chosenBooks, &QRadioButton::clicked, this, [this] { SetBooksChosen(true); });
    connect(m_allWays, &QRadioButton::clicked, this, [this] { SetWaysChosen(false); });
    connect(m_chosenWays, &QRadioButton::clicked, this, [this] { SetWaysChosen(true); });
    m_lower->installEventFilter(this);
    m_upper->installEventFilter(this);
}

// Runs the set-up on the first show only, so hiding and showing the dialog again keeps the user's
// choices. The report kind and the mode must be set before that, as captions and lists are not
// adapted afterwards.
void CRangeChoiceDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CRangeChoiceDlg::OnInitDialog()
{
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    if (m_nWithdrawalsMode) {
        m_waysGroup->setTitle(QStringLiteral("Rodzaje ubytków"));
        m_numbersGroup->setTitle(QStringLiteral("Zakres numerów ubytków"));
        m_datesGroup->setTitle(QStringLiteral("Zakres dat ubytkowania"));
    }
    // setChecked does not emit clicked, so the connected handlers do not run here. Each flag and
    // enabled state therefore has to be set explicitly next to its radio button.
    m_wholeBook->setChecked(true);
    SetNumberRange(false);
    m_allDates->setChecked(true);
    EnableDateRange(false);
    m_bDateRange = 0;
    m_allBooks->setChecked(true);
    SetBooksChosen(false);
    m_allWays->setChecked(true);
    SetWaysChosen(false);
    FillBooks();
    if (m_nWithdrawalsMode)
        FillWithdrawalKinds();
    else
        FillWaysOfAcquisition();
    // Choice reads this box even when it is hidden, so it must be unticked for the value report.
    // The structure report shows it and starts with it ticked.
    m_includeWithdrawn->setVisible(m_nReportKind == StructureReport);
    m_includeWithdrawn->setChecked(m_nReportKind == StructureReport);
}

// The placeholder words go only into empty fields, so numbers typed earlier survive a switch to
// the whole book and back.
void CRangeChoiceDlg::SetNumberRange(bool on)
{
    if (on) {
        if (m_lower->text().isEmpty())
            m_lower->setText(CollectionRangeBuilder::LowerPlaceholder());
        if (m_upper->text().isEmpty())
            m_upper->setText(CollectionRangeBuilder::UpperPlaceholder());
    }
    // The casts give the braced list a single element type; without them the loop would not
    // compile, as the pointers have different classes.
    for (QWidget* w : {static_cast<QWidget*>(m_fromLabel), static_cast<QWidget*>(m_toLabel),
                       static_cast<QWidget*>(m_lower), static_cast<QWidget*>(m_upper)})
        w->setEnabled(on);
    m_bNumberRange = on ? 1 : 0;
}

// Disabling the list does not clear its check marks. The flag goes to the builder with the items,
// and the marks are there again when the user returns to the chosen books.
void CRangeChoiceDlg::SetBooksChosen(bool on)
{
    m_books->setEnabled(on);
    m_bBooksChosen = on ? 1 : 0;
}

void CRangeChoiceDlg::SetWaysChosen(bool on)
{
    m_ways->setEnabled(on);
    m_bWaysChosen = on ? 1 : 0;
}

// Each call clears the "from" box and puts the start date back to 1 January of the current year,
// so during 2024 it becomes 2024-01-01. The start picker stays disabled even when the range is on,
// until the user ticks the box. The end date keeps its value.
void CRangeChoiceDlg::EnableDateRange(bool on)
{
    m_from->setEnabled(on);
    m_from->setChecked(false);
    m_startDate->setEnabled(false);
    m_startDate->setDate(QDate(QDate::currentDate().year(), 1, 1));
    m_endDate->setEnabled(on);
}

// The placeholder is real text in the field, not a Qt hint, so it is removed on entry and put back
// when an empty field loses focus. Choice passes on whatever stands there, the word included. The
// event still goes to the base class, so the field handles its focus normally.
bool CRangeChoiceDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_lower || watched == m_upper) {
        auto* edit = static_cast<CVEYEdit*>(watched);
        const QString word =
            watched == m_lower ? CollectionRangeBuilder::LowerPlaceholder() : CollectionRangeBuilder::UpperPlaceholder();
        if (event->type() == QEvent::FocusIn && edit->text() == word)
            edit->clear();
        else if (event->type() == QEvent::FocusOut && edit->text().isEmpty())
            edit->setText(word);
    }
    return QDialog::eventFilter(watched, event);
}

// The query must return the id first and the text second, since the id becomes the item data that
// Items reads back. The column is added only once, which lets the list be filled again.
void CRangeChoiceDlg::FillList(CVEYListCtrl* list, const QString& title, const QString& sql, const QString& noneItem)
{
    list->DeleteAllItems();
    if (list->columnCount() == 0)
        list->InsertColumn(0, title, Qt::AlignLeft, 250);
    // This item goes in before the query rows because Items recognises it by its position, row 0.
    // It also remains when the query fails, while a list without it is then empty.
    if (!noneItem.isEmpty()) {
        const int row = list->InsertItem(list->GetItemCount(), noneItem);
        list->SetItemData(row, 0);
    }
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection, sql, rows))
        return;
    for (const QStringList& r : rows) {
        const int row = list->InsertItem(list->GetItemCount(), r.value(1));
        list->SetItemData(row, StrToInt(r.value(0)));
    }
}

// Books have no "none" entry, which is why Choice reads this list without the firstIsNone
// argument.
void CRangeChoiceDlg::FillBooks()
{
    FillList(m_books, QStringLiteral("Księga"), QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA FROM KSIEGA_INW ORDER BY KSINW_NUM"),
             QString());
}

// Shares m_ways with FillWithdrawalKinds, and each call replaces what the other put there. Both
// must supply a first "none" item, because Choice treats row 0 of this list as such in either
// mode.
void CRangeChoiceDlg::FillWaysOfAcquisition()
{
    FillList(m_ways, QStringLiteral("Sposób"), QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB ORDER BY SPN_NUM"),
             CollectionRangeBuilder::NoWayItemText());
}

void CRangeChoiceDlg::FillWithdrawalKinds()
{
    FillList(m_ways, QStringLiteral("Rodzaj ubytku"), QStringLiteral("SELECT RUB_ID, RUB_TEKST FROM RODZ_UB ORDER BY RUB_NUM"),
             CollectionRangeBuilder::NoKindItemText());
}

// The "none" mark depends on the row and not on the id 0. With firstIsNone and three rows, the
// marks are true, false, false.
QList<CollectionRangeItem> CRangeChoiceDlg::Items(const CVEYListCtrl* list, bool firstIsNone)
{
    QList<CollectionRangeItem> items;
    for (int r = 0; r < list->GetItemCount(); ++r)
        items.append({int(list->GetItemData(r)), list->GetItemText(r, 0), list->GetCheck(r), firstIsNone && r == 0});
    return items;
}

// Copies disabled controls too, so a typed number or a ticked book is present even when its option
// is off. The flags tell the builder which option is chosen.
CollectionRangeChoice CRangeChoiceDlg::Choice() const
{
    CollectionRangeChoice c;
    c.withdrawalsMode = m_nWithdrawalsMode != 0;
    c.numberRange = m_bNumberRange != 0;
    c.lowerText = m_lower->text();
    c.upperText = m_upper->text();
    c.booksOneByOne = m_bBooksChosen != 0;
    c.books = Items(m_books);
    c.dateRange = m_bDateRange != 0;
    c.useStartDate = m_from->isChecked();
    c.startDate = m_startDate->date();
    c.endDate = m_endDate->date();
    c.today = QDate::currentDate();
    c.waysOneByOne = m_bWaysChosen != 0;
    c.ways = Items(m_ways, true);
    c.includeWithdrawn = m_includeWithdrawn->isChecked();
    return c;
}

// This getter and those below take a new snapshot on each call, so they follow the controls as
// they stand at that moment.
QString CRangeChoiceDlg::GetBooksCondition() const
{
    return CollectionRangeBuilder::BooksCondition(Choice());
}

QString CRangeChoiceDlg::GetNumbersCondition() const
{
    return CollectionRangeBuilder::NumbersCondition(Choice());
}

QString CRangeChoiceDlg::GetWithdrawalNumbersCondition() const
{
    return CollectionRangeBuilder::WithdrawalNumbersCondition(Choice());
}

QString CRangeChoiceDlg::GetDatesCondition() const
{
    return CollectionRangeBuilder::DatesCondition(Choice());
}

QString CRangeChoiceDlg::GetWaysCondition() const
{
    return CollectionRangeBuilder::WaysCondition(Choice());
}

QString CRangeChoiceDlg::GetKindsCondition() const
{
    return CollectionRangeBuilder::KindsCondition(Choice());
}

// Builds the range without the checks that OnOK makes first, so it can be called with no book
// ticked.
CollectionReportRange CRangeChoiceDlg::GetRange() const
{
    return CollectionRangeBuilder::Build(Choice());
}

// One snapshot serves both the checks and the build, so the range is made from exactly the state
// that was checked. A failed check returns with the dialog still open and its choices unchanged.
void CRangeChoiceDlg::OnOK()
{
    const CollectionRangeChoice choice = Choice();
    if (CollectionRangeBuilder::NoBookChecked(choice)) {
        VeyMessageBox(QStringLiteral("Proszę wybrać przynajmniej jedną księgę inwentarzową!"), Vey::MB_OK);
        return;
    }
    if (CollectionRangeBuilder::NoWayChecked(choice)) {
        VeyMessageBox(QStringLiteral("Proszę wybrać przynajmniej jeden sposób nabycia!"), Vey::MB_OK);
        return;
    }
    const CollectionReportRange range = CollectionRangeBuilder::Build(choice);
    // A fresh report dialog for every range: each report starts from fresh queries.
    std::unique_ptr<QDialog> report;
    // Every kind other than StructureReport leads to the value report. The range is set while the
    // pointer still has its concrete type, as QDialog has no m_range.
    if (m_nReportKind == StructureReport) {
        auto structure = std::make_unique<CCollectionStructureDlg>(this, m_connection);
        structure->m_range = range;
        report = std::move(structure);
    } else {
        auto value = std::make_unique<CCollectionValueDlg>(this, m_connection);
        value->m_range = range;
        report = std::move(value);
    }
    // Declared after the report so that it is destroyed first: it holds only a plain pointer to
    // the report, which the unique_ptr here owns. Deleting the report also removes it from its Qt
    // parent, so it is not deleted twice.
    CRangeConfirmDlg confirm(this);
    confirm.m_numbersText = range.numbersText;
    confirm.m_booksText = range.booksText;
    confirm.m_datesText = range.datesText;
    confirm.m_waysText = range.waysText;
    confirm.m_withdrawalsMode = range.withdrawalsMode;
    confirm.m_report = report.get();
    RunCollectionReportDialog(confirm);
}
