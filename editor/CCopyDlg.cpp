/*
 * Edits one copy, or the values shared by several marked copies, together with their withdrawal
 * data. exec() runs OnInitDialog, which resets the widgets, reads the value lists, loads the data
 * through InitPola or InitPolaMulti and opens the list at the bottom; when a list or the data
 * cannot be read the dialog is not shown. The loaders also decide which fields are open, by
 * enabling or read-only state. OnOK gathers the widgets with Fields(), and for several copies
 * Open() turns that state into the set of fields to save. The values as loaded go to CopyEditSet
 * along with the new ones.
 */
#include "CCopyDlg.h"

#include "ValueLists.h"

#include "CDescriptionViews.h"
#include "COpisSubDlg.h"
#include "CopiesStore.h"
#include "authority/DictionaryKinds.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

const char* const kWithdrawnAmong =
    "Wśród zaznaczonych egzemplarzy jest przynajmniej jeden ubytek!\r\nZmiana większości pól nie jest możliwa!\r\n"
    "Proszę o odznaczenie ubytku/ów w celu seryjnej zmiany wartości pól";

// A date field that can show no date: its first date stands for none and shows empty.
QDateEdit* NewDateEdit(const char* id)
{
    auto* e = new QDateEdit;
    e->setObjectName(QString::fromLatin1(id));
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    e->setCalendarPopup(true);
    // The lower bound doubles as the mark for no date: SetDate puts it in, DateText and
    // eventFilter test for it. Changing the range needs no other edit, since they all ask for
    // minimumDate().
    e->setDateRange(QDate(1753, 1, 1), QDate(9999, 12, 31));
    // One space and not an empty string: Qt takes an empty special text as none set and would then
    // show the minimum date itself.
    e->setSpecialValueText(QStringLiteral(" "));
    return e;
}

QLineEdit* NewEdit(const char* id, int limit = 0)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(id));
    // With limit 0 Qt's own default length stays. The limit also cuts text put in by setText, not
    // only what is typed.
    if (limit > 0)
        e->setMaxLength(limit);
    return e;
}

// A stored date, or none (the field then shows empty, and stays so unless a date is typed).
void SetDate(QDateEdit* edit, const QString& text)
{
    // Only the date part is parsed, so "2024-03-05 00:00:00" gives 2024-03-05. Empty or unreadable
    // text gives an invalid date and so the minimum date.
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    edit->setDate(d.isValid() ? d : edit->minimumDate());
}

// The reverse of SetDate: the minimum date gives an empty string, any other date its ISO text,
// such as "2024-03-05".
QString DateText(const QDateEdit* edit)
{
    return edit->date() == edit->minimumDate() ? QString() : edit->date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Empties a field whose value is not shared and makes it read-only.
void Lock(QLineEdit* edit)
{
    // Open() reports a read-only edit as closed, which is how this emptied text is told apart from
    // a value the user cleared on purpose.
    edit->clear();
    edit->setReadOnly(true);
}

} // namespace

// Builds and connects the widgets only. Lists, values and field states come later, in
// OnInitDialog, on each exec().
CCopyDlg::CCopyDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent), m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    setWindowTitle(QStringLiteral("Egzemplarz"));
    m_tabs = new QTabBar;
    m_tabs->setObjectName(QStringLiteral("1863"));

    m_fields = new QWidget;
    auto* form = new QGridLayout(m_fields);
    form->setContentsMargins(0, 0, 0, 0);
    int row = 0;
    // Each grid row holds two pairs of label and field: column 0 takes cells 0 and 1, column 1
    // takes cells 2 and 3. Only the right pair moves on to the next row, so a left one has to be
    // added first.
    auto add = [&](const QString& label, QWidget* w, int column = 0, QLabel** labelOut = nullptr) {
        auto* l = new QLabel(label);
        form->addWidget(l, row, column * 2);
        form->addWidget(w, row, column * 2 + 1);
        if (labelOut)
            *labelOut = l;
        if (column == 1)
            ++row;
    };
    m_book = new QComboBox;
    m_book->setObjectName(QStringLiteral("1244"));
    add(QStringLiteral("Księga inw.:"), m_book);
    m_number = NewEdit("1235");
    m_number->setReadOnly(true);
    add(QStringLiteral("Nr inw.:"), m_number, 1);
    m_date = NewDateEdit("1519");
    add(QStringLiteral("Data wpisu:"), m_date);
    m_way = new QComboBox;
    m_way->setObjectName(QStringLiteral("1248"));
    add(QStringLiteral("Spos. nab.:"), m_way, 1);
    m_price = NewEdit("1241");
    // The validator only restrains typing. The price is judged again at saving, where OnOK handles
    // the bad price result.
    m_price->setValidator(new QRegularExpressionValidator(CopiesStore::PriceInput(), m_price));
    add(QStringLiteral("Cena:"), m_price);
    m_document = NewEdit("1247", 12);
    add(QStringLiteral("Nr dow. wpł.:"), m_document, 1);
    m_callNumber = NewEdit("1233", 20);
    m_callNumberButton = new QPushButton(QStringLiteral("Sygnatura..."));
    m_callNumberButton->setObjectName(QStringLiteral("1880"));
    // The button stands where the label would be, so this pair is placed by hand; the barcode
    // added next as the right pair ends the row.
    form->addWidget(m_callNumberButton, row, 0);
    form->addWidget(m_callNumber, row, 1);
    m_barcode = NewEdit("1242", 150);
    add(QStringLiteral("Kod kresk.:"), m_barcode, 1);
    m_volume = NewEdit("1234", 50);
    add(QStringLiteral("Tom:"), m_volume, 0, &m_volumeLabel);
    m_volumeLabel->setObjectName(QStringLiteral("1157"));
    m_remarks = NewEdit("1243", 100);
    add(QStringLiteral("Uwagi:"), m_remarks, 1);
    m_title = NewEdit("1828", 50);
    add(QStringLiteral("Tytuł:"), m_title);
    m_author = NewEdit("1829", 50);
    add(QStringLiteral("Autor:"), m_author, 1);
    m_titleHeading = new QLabel;
    m_titleHeading->setObjectName(QStringLiteral("1331"));
    m_titleHeading->setWordWrap(true);
    form->addWidget(new QLabel(QStringLiteral("Tytuł / Hasło:")), row, 0);
    form->addWidget(m_titleHeading, row, 1, 1, 3);
    // The heading spans the three remaining cells and does not go through add(), so the row has to
    // be advanced here.
    ++row;
    m_year = new QLabel;
    m_year->setObjectName(QStringLiteral("1335"));
    add(QStringLiteral("Rok:"), m_year);
    m_publisher = new QLabel;
    m_publisher->setObjectName(QStringLiteral("1333"));
    add(QStringLiteral("Wydawca:"), m_publisher, 1);
    QLabel* l = nullptr;
    m_withdrawalNumber = NewEdit("1238", 9);
    // Digits only, and with the limit of 9 characters the largest entry is 999999999, which still
    // fits a 32-bit int.
    m_withdrawalNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_withdrawalNumber));
    add(QStringLiteral("Ubytek nr:"), m_withdrawalNumber, 0, &l);
    // The labels of the withdrawal fields are collected so that InitPola can grey them together
    // with their fields when the copy is not withdrawn.
    m_withdrawalLabels << l;
    m_kind = new QComboBox;
    m_kind->setObjectName(QStringLiteral("1246"));
    add(QStringLiteral("Rodzaj:"), m_kind, 1, &l);
    m_withdrawalLabels << l;
    m_withdrawalDate = NewDateEdit("1850");
    add(QStringLiteral("Data:"), m_withdrawalDate, 0, &l);
    m_withdrawalLabels << l;

    m_card = new QTextEdit;
    m_card->setObjectName(QStringLiteral("1443"));
    m_card->setReadOnly(true);
    QPalette palette = m_card->palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_card->setPalette(palette);
    m_sliderLabel = new QLabel(QStringLiteral("Rozmiar tekstu:"));
    m_sliderLabel->setObjectName(QStringLiteral("1916"));
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("1915"));
    // The slider's values are pixel heights handed straight to OnFontSize, so the range sets the
    // smallest and largest text of the card.
    m_slider->setRange(14, 21);
    m_slider->setValue(16);

    m_grid = new CVEYGrid(this, QRect(0, 0, 460, 120), false);
    m_grid->SetConnection(m_connection);
    m_grid->setMinimumHeight(110);
    m_grid->installEventFilter(this);
    // Both objects need the filter: eventFilter waits for the resize on the viewport, but for the
    // font change on the grid itself.
    m_grid->viewport()->installEventFilter(this);

    m_reader = new QPushButton(QStringLiteral("&Dane"));
    m_reader->setObjectName(QStringLiteral("1734"));
    m_ok = new QPushButton(QStringLiteral("&OK"));
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("&Anuluj"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_fields);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(m_sliderLabel);
    sliderRow->addWidget(m_slider, 1);
    layout->addLayout(sliderRow);
    layout->addWidget(m_card, 1);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_reader);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CCopyDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_reader, &QPushButton::clicked, this, &CCopyDlg::OnReader);
    // The double click is connected for both kinds of list; OnReader returns at once when several
    // copies are edited.
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnReader(); });
    connect(m_tabs, &QTabBar::currentChanged, this, &CCopyDlg::OnTabChange);
    connect(m_slider, &QSlider::valueChanged, this, &CCopyDlg::OnFontSize);
    // activated comes only from a choice by the user, not from setCurrentIndex, so filling the
    // form does not clear the flag the loaders set.
    connect(m_way, &QComboBox::activated, this, [this](int) { m_bNoWay = false; });
    connect(m_callNumberButton, &QPushButton::clicked, this, [this] {
        QString text = m_callNumber->text();
        if (COpisSubDlg::PickFromDictionary(this, DICT_CALL_NUMBERS, text))
            m_callNumber->setText(text.left(20));
    });
    // A field without a date opens its calendar on the current month.
    for (QDateEdit* edit : {m_date, m_withdrawalDate})
        if (QCalendarWidget* calendar = edit->calendarWidget())
            calendar->installEventFilter(this);
    // The withdrawal date's calendar: when it closes, the focus passes through the grid back to the picker.
    if (QCalendarWidget* calendar = m_withdrawalDate->calendarWidget()) {
        // window() gives the top-level widget around the calendar, normally its popup, whose
        // hiding marks the end of the picking. Should it be the dialog itself, the pointer is
        // cleared and eventFilter leaves the focus alone.
        m_withdrawalCalendar = calendar->window();
        if (m_withdrawalCalendar && m_withdrawalCalendar != this)
            m_withdrawalCalendar->installEventFilter(this);
        else
            m_withdrawalCalendar = nullptr;
    }
}

void CCopyDlg::FitLoanColumns()
{
    if (IsMulti() || !m_grid)
        return;
    // Each date whole ("2026-12-10", with the room a cell keeps beside its text) at any font and width of
    // the window; the name takes the rest of the list's width.
    const QFontMetrics fm = m_grid->fontMetrics();
    // The wider of a sample date and the heading, plus 28 for the cell. If that text takes 70, a
    // date column gets 98, and in a list 460 wide the name gets 460 - 196 = 264; it never falls
    // below 60.
    const int date = qMax(fm.horizontalAdvance(QStringLiteral("2026-12-10")), fm.horizontalAdvance(QStringLiteral("Data wyp."))) + 28;
    const int room = m_grid->ClientWidth();
    m_grid->SetColumn(0, QStringLiteral("Nazwisko i imię"), qMax(room - 2 * date, 60), 0, 0, false);
    m_grid->SetColumn(1, QStringLiteral("Data wyp."), date, 0, 1, false);
    m_grid->SetColumn(2, QStringLiteral("Data zwr."), date, 0, 1, false);
}

// Reacts to events of the grid, the calendars and the calendar popup, but passes each one on to
// the base class, so the watched widgets still get them.
bool CCopyDlg::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_grid->viewport() && event->type() == QEvent::Resize) ||
        (watched == m_grid && event->type() == QEvent::FontChange))
        FitLoanColumns();
    // Without this the calendar of an empty field would open in 1753. Only the page shown is
    // changed, not the selected date, so closing the calendar without a choice leaves the field
    // empty.
    for (QDateEdit* edit : {m_date, m_withdrawalDate})
        if (watched == edit->calendarWidget() && event->type() == QEvent::Show && edit->date() == edit->minimumDate())
            edit->calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    // The popup is also hidden when the dialog goes away; isVisible() keeps the focus from being
    // moved then.
    if (m_withdrawalCalendar && watched == m_withdrawalCalendar && event->type() == QEvent::Hide && isVisible()) {
        m_grid->setFocus(Qt::OtherFocusReason);
        m_withdrawalDate->setFocus(Qt::OtherFocusReason);
    }
    return QDialog::eventFilter(watched, event);
}

CCopyDlg::~CCopyDlg()
{
    // The grid is a child widget, destroyed by the base class after this body, so it still exists
    // here and can be closed.
    if (m_grid && m_grid->IsOpen())
        m_grid->Close(true);
}

int CCopyDlg::exec()
{
    // A form that could not be loaded is never shown, and the caller gets the same result as for a
    // cancelled one.
    if (!OnInitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool CCopyDlg::OnInitDialog()
{
    setResult(0);
    m_bWithdrawn = false;
    m_withdrawalId = 0;
    m_bNoWay = false;
    m_descriptionId = 0;
    // The same dialog object may be run again, and the loaders mostly close fields and seldom
    // reopen them. What the last run locked or disabled therefore has to be opened here, before
    // InitPola or InitPolaMulti decides anew.
    for (QLineEdit* e : {m_number, m_price, m_document, m_callNumber, m_barcode, m_volume, m_remarks, m_title, m_author,
                         m_withdrawalNumber}) {
        e->clear();
        // Opens these edits again, except the inventory number, which stays read-only in both
        // modes.
        e->setReadOnly(e == m_number);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{m_book, m_date, m_way, m_kind, m_withdrawalDate, m_volume, m_volumeLabel,
                                                      m_withdrawalNumber})
        w->setEnabled(true);
    for (QLabel* label : m_withdrawalLabels)
        label->setEnabled(true);
    m_volumeLabel->setText(QStringLiteral("Tom:"));

    // OK writes the choice of each list: a list that could not be read whole would save no choice over
    // the stored one, so the form does not open.
    auto fill = [this](QComboBox* combo, const QString& sql, const QString& what) {
        combo->clear();
        const bool read = FillValueList(combo, m_connection, sql, what);
        // A combo box selects its first entry by itself when filled. Without this reset a copy
        // with no stored value would seem to have that entry chosen, and Fields() would return it.
        combo->setCurrentIndex(-1);
        return read;
    };
    // The lists are read in turn and the first failure ends the chain, so the later ones are then
    // not read at all.
    m_readFailed =
        !fill(m_book, QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA FROM KSIEGA_INW ORDER BY KSINW_NUM, KSINW_ID"),
              QStringLiteral("listy ksiąg inwentarzowych")) ||
        !fill(m_way, QStringLiteral("SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB ORDER BY SPN_NUM, SPN_ID"),
              QStringLiteral("listy sposobów nabycia")) ||
        !fill(m_kind, QStringLiteral("SELECT RUB_ID, RUB_TEKST FROM RODZ_UB ORDER BY RUB_NUM, RUB_ID"),
              QStringLiteral("listy rodzajów ubytków"));
    if (m_readFailed)
        return false;
    if (VeyApp().m_settings)
        VeyApp().m_settings->SetDlgFont(this);

    m_readFailed = !(IsMulti() ? InitPolaMulti() : InitPola());
    if (m_readFailed)
        return false;
    SetUpGrid();
    // Readers can be shown only for a single copy, and only when its list of loans has at least
    // one row.
    m_reader->setEnabled(!IsMulti() && m_grid->IsOpen() && m_grid->GetRowCount() > 0);

    // Removing and adding tabs changes the current one and would run OnTabChange halfway through.
    // The signals stay blocked until this method returns, which is why OnTabChange(0) is called
    // directly further down.
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    m_tabs->addTab(IsMulti() ? QStringLiteral("Egzemplarze") : QStringLiteral("Egzemplarz"));
    m_card->clear();
    // The card tab must be the second one, since OnTabChange knows it by index 1. Several copies
    // and a withdrawn copy have no such tab.
    if (!IsMulti() && !m_bWithdrawn) {
        m_tabs->addTab(QStringLiteral("Karta"));
        Opis opis;
        // A description that cannot be read leaves the card empty but does not stop the dialog
        // from opening.
        if (m_descriptionId > 0 && opis.Load(m_descriptionId, m_connection) == Loaded::Row)
            m_card->setPlainText(opis.GetCardText());
    }
    m_slider->setValue(16);
    // Called directly because the slider sends valueChanged only when its value differs; on the
    // first run it already stands at 16.
    OnFontSize(16);
    m_tabs->setCurrentIndex(0);
    OnTabChange(0);
    if (IsMulti())
        setWindowTitle(m_bWithdrawalsMode ? QStringLiteral("Egzemplarze - ubytki") : QStringLiteral("Egzemplarze"));
    else
        setWindowTitle(QStringLiteral("Egzemplarz"));
    return true;
}

bool CCopyDlg::InitPola()
{
    CopyEditSet set(m_connection);
    CopyEditValues v;
    // The form is filled only from the stored copy: OK writes the fields changed over it.
    if (const Loaded read = set.LoadCopy(m_nCopyId, v); read != Loaded::Row) {
        CopiesStore::TellCopyNotRead(read, m_nCopyId, set.Error());
        return false;
    }
    m_descriptionId = v.descriptionId;
    // Kept as read from the database: OnOK gives it to SaveCopy beside the edited values.
    m_loaded = v;
    m_book->setCurrentIndex(m_book->findData(v.bookId));
    m_number->setText(QString::number(v.number));
    SetDate(m_date, v.entryDate);
    // An id of 0 or less means that no way of acquisition is stored. The list then shows no
    // choice, and Fields() turns that back into 0.
    m_bNoWay = v.acquisitionId <= 0;
    m_way->setCurrentIndex(m_bNoWay ? -1 : m_way->findData(v.acquisitionId));
    m_price->setText(v.price);
    m_document->setText(v.document);
    m_callNumber->setText(v.callNumber);
    m_barcode->setText(v.barcode);
    m_volume->setText(v.volume);
    m_remarks->setText(v.remarks);
    m_title->setText(v.title);
    m_author->setText(v.author);
    m_withdrawalId = v.withdrawalId;
    // A positive withdrawal id is what makes a copy withdrawn here. The flag also removes the card
    // tab and, outside the withdrawals mode, changes what OnOK passes to SaveCopy.
    m_bWithdrawn = v.withdrawalId > 0;
    if (!m_bWithdrawn) {
        for (QWidget* w : std::initializer_list<QWidget*>{m_withdrawalNumber, m_kind, m_withdrawalDate})
            w->setEnabled(false);
        for (QLabel* label : m_withdrawalLabels)
            label->setEnabled(false);
    } else {
        m_withdrawalNumber->setText(v.withdrawalNumber);
        m_kind->setCurrentIndex(v.withdrawalKind > 0 ? m_kind->findData(v.withdrawalKind) : -1);
        SetDate(m_withdrawalDate, v.withdrawalDate);
        // Outside the withdrawals mode a withdrawn copy has most of its fields closed. The title
        // and author are not in these lists and stay open for typing.
        if (!m_bWithdrawalsMode) {
            m_date->setEnabled(false);
            for (QLineEdit* e : {m_price, m_document, m_callNumber, m_barcode, m_volume, m_remarks, m_withdrawalNumber})
                e->setReadOnly(true);
            for (QWidget* w : std::initializer_list<QWidget*>{m_book, m_way, m_withdrawalDate, m_kind})
                w->setEnabled(false);
        }
    }
    m_book->setEnabled(false); // the book and the number of a copy stay as they are
    CopyDescriptionInfo info;
    if (set.LoadDescription(m_descriptionId, info)) {
        m_titleHeading->setText(info.title + QStringLiteral(" / ") + info.author);
        m_year->setText(info.year);
        m_publisher->setText(info.publisher);
    }
    // The periodical volume is tested first, so its field stays enabled under another label
    // whatever the type. Otherwise the last digit of the type decides: 10 % 10 is 0 and closes the
    // field, 11 % 10 is 1 and leaves it open. Enabling does not lift the read-only state set above
    // for a withdrawn copy.
    if (m_bPeriodicalVolume) {
        m_volume->setEnabled(true);
        m_volumeLabel->setEnabled(true);
        m_volumeLabel->setText(QStringLiteral("Opis zasobu"));
    } else if (info.type % 10 == 0) {
        m_volume->setEnabled(false);
        m_volumeLabel->setEnabled(false);
    }
    return true;
}

// Opens a field only when all the marked copies hold the same value in it. The closing comes first
// and the filling from the reference copy after it, so that a closed edit stays empty and does not
// show one copy's value as if it were common to all.
bool CCopyDlg::InitPolaMulti()
{
    QList<int> ids;
    for (const QString& id : m_copyIds)
        ids << id.toInt();
    CopyEditSet set(m_connection);
    m_shared = CopyEditSet::Shared();
    CopyEditSet::Shared& s = m_shared;
    if (!set.LoadShared(ids, m_bWithdrawalsMode, s)) {
        VeyMessageBox(QStringLiteral("Błąd data.Open() InitPolaMulti()!\r\nProszę skontaktowaćsięz serwisem!\r\n"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (s.rows == 0)
        return true;
    const CopyEditValues& ref = s.reference;
    if (!s.sameDate) {
        // The copies have different dates, so today's date only fills the disabled field; Open()
        // reports it as closed.
        m_date->setDate(QDate::currentDate());
        m_date->setEnabled(false);
    }
    if (!s.sameWay)
        m_way->setEnabled(false);
    const struct {
        bool same;
        QLineEdit* edit;
    } shared[] = {{s.samePrice, m_price},         {s.sameDocument, m_document}, {s.sameCallNumber, m_callNumber},
                  {s.sameVolume, m_volume},       {s.sameRemarks, m_remarks},   {s.sameTitle, m_title},
                  {s.sameAuthor, m_author}};
    for (const auto& f : shared)
        if (!f.same)
            Lock(f.edit);
    if (m_bWithdrawalsMode) {
        if (!s.sameKind) {
            m_kind->setCurrentIndex(-1);
            m_kind->setEnabled(false);
        }
        if (!s.sameWithdrawalDate)
            m_withdrawalDate->setEnabled(false);
    }
    // One withdrawn copy among the marked ones is enough to lock these fields for the whole set,
    // even where the values agree. Title and author keep the state decided above.
    if (s.anyWithdrawn && !m_bWithdrawalsMode) {
        VeyMessageBox(QString::fromUtf8(kWithdrawnAmong), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        m_date->setDate(QDate::currentDate());
        m_date->setEnabled(false);
        m_way->setEnabled(false);
        for (QLineEdit* e : {m_price, m_document, m_callNumber, m_volume, m_remarks})
            Lock(e);
    }
    // From here on the enabled or read-only state serves as the record of the decisions above, so
    // any further closing of a shared field belongs before this line.
    if (m_date->isEnabled())
        SetDate(m_date, ref.entryDate);
    const struct {
        QLineEdit* edit;
        QString value;
    } values[] = {{m_price, ref.price},   {m_document, ref.document}, {m_callNumber, ref.callNumber}, {m_volume, ref.volume},
                  {m_remarks, ref.remarks}, {m_title, ref.title},       {m_author, ref.author}};
    for (const auto& f : values)
        if (!f.edit->isReadOnly())
            f.edit->setText(f.value);
    if (m_kind->isEnabled())
        m_kind->setCurrentIndex(ref.withdrawalKind > 0 ? m_kind->findData(ref.withdrawalKind) : -1);
    if (m_withdrawalDate->isEnabled())
        SetDate(m_withdrawalDate, ref.withdrawalDate);
    // The book shown is that of the reference copy; the list is disabled, so it is for information
    // only.
    m_book->setCurrentIndex(m_book->findData(ref.bookId));
    m_book->setEnabled(false);
    m_number->clear();
    m_barcode->clear();
    // A barcode and a withdrawal number belong to a single copy, so in this mode they are emptied
    // and cannot be typed.
    m_barcode->setReadOnly(true);
    m_withdrawalNumber->clear();
    m_withdrawalNumber->setReadOnly(true);
    m_bNoWay = ref.acquisitionId <= 0;
    if (m_way->isEnabled())
        m_way->setCurrentIndex(m_bNoWay ? -1 : m_way->findData(ref.acquisitionId));
    m_titleHeading->setText(QStringLiteral(" / "));
    m_year->clear();
    m_publisher->clear();
    if (!m_bWithdrawalsMode) {
        m_withdrawalDate->setEnabled(false);
        m_kind->setEnabled(false);
    }
    return true;
}

// Fills the list at the bottom: the loans of a single copy, or the marked copies themselves. It
// runs after the loaders and closes the list of an earlier run before describing the new one.
void CCopyDlg::SetUpGrid()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    // The branch for several copies sets a sort column, which must not carry over to the list of
    // loans in a later run.
    m_grid->m_orderBy.clear();
    m_grid->m_sortColumn = -1;
    if (!IsMulti()) {
        m_grid->m_table = QStringLiteral("uCZYTL, uSTWYP");
        // Four columns are selected but only three get a heading. The fourth, ID, is the reader's
        // id that OnReader takes from column 3, so the order here must match it.
        m_grid->m_selectList = QStringLiteral("NAZW || ' ' || IMIE AS A, DT_WYP, DT_ZWR, ID");
        m_grid->SetColumnCount(4, 3);
        // These widths add up to 100 and are replaced straight away by FitLoanColumns, which
        // passes measured pixel widths and 0 as the fourth argument.
        m_grid->SetColumn(0, QStringLiteral("Nazwisko i imię"), 66, 1, 0, false);
        m_grid->SetColumn(1, QStringLiteral("Data wyp."), 17, 1, 1, false);
        m_grid->SetColumn(2, QStringLiteral("Data zwr."), 17, 1, 1, false);
        FitLoanColumns();
        // The first condition joins the two tables named in m_table; without it each loan would be
        // paired with every reader.
        m_grid->SetFilter(QStringLiteral("CZ_ID=ID AND WOL_ID = %1").arg(m_nCopyId));
        m_grid->SetToolTipMode(1, QStringLiteral("Lista czytelników, którzy wypożyczali tę pozycję"));
    } else {
        QStringList ids;
        // Going through int lets only numbers into the SQL text: "12" stays 12, while text that is
        // no number becomes 0.
        for (const QString& id : m_copyIds)
            ids << QString::number(id.toInt());
        m_grid->m_table = QStringLiteral("ZASOB_KSINW");
        m_grid->SetColumnCount(6, 4);
        if (m_bWithdrawalsMode) {
            m_grid->m_selectList = QStringLiteral("UB_NUMER, CAST(ZAS_NRI AS VARCHAR(10)) || trim(KSINW_WYR_LIT), OPIS_AUTOR, "
                                                  "OPIS_TYTUL, ZAS_ID, ZAS_NRI");
            m_grid->SetColumn(0, QStringLiteral("Num.Ubytku"), 15, 1, 2, false);
            m_grid->SetColumn(1, QStringLiteral("Num Inw."), 15, 1, 2, false);
        } else {
            m_grid->m_selectList = QStringLiteral("CAST(ZAS_NRI AS VARCHAR(10)) || trim(KSINW_WYR_LIT), ZKS_SYGNAT, OPIS_AUTOR, "
                                                  "OPIS_TYTUL, ZAS_ID, ZAS_NRI");
            m_grid->SetColumn(0, QStringLiteral("Num Inw."), 15, 1, 2, false);
            m_grid->SetColumn(1, QStringLiteral("Sygnat."), 15, 1, 0, false);
        }
        m_grid->SetColumn(2, QStringLiteral("Autor."), 30, 1, 0, false);
        m_grid->SetColumn(3, QStringLiteral("Tytuł."), 40, 1, 0, false);
        m_grid->SetFilter(QStringLiteral("ZAS_ID IN (%1)").arg(ids.join(QLatin1Char(','))));
        // Column 5 is the bare inventory number, selected last in both variants and given no
        // heading. Sorted as a number it puts 9 before 10, whereas the shown text with its letters
        // would put "10A" before "9A".
        m_grid->m_sortColumn = 5;
        m_grid->m_ascending = true;
        m_grid->m_numericSort = true;
        m_grid->SetToolTipMode(1, QStringLiteral("Lista zaznaczonych numerów inwentarzowych"));
    }
    m_grid->Open();
}

QList<QWidget*> CCopyDlg::FieldWidgets() const { return {m_fields, m_grid}; }

void CCopyDlg::OnTabChange(int tab)
{
    // Fields and card share one layout, and hiding one group gives its room to the other. Any
    // index but 1 shows the fields.
    const bool card = tab == 1;
    for (QWidget* w : FieldWidgets())
        w->setVisible(!card);
    m_card->setVisible(card);
    m_slider->setVisible(card);
    m_sliderLabel->setVisible(card);
}

void CCopyDlg::OnFontSize(int height)
{
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(height);
    m_card->setFont(font);
}

void CCopyDlg::OnReader()
{
    if (IsMulti() || !m_grid->IsOpen() || m_grid->GetRowCount() <= 0)
        return;
    const int readerId = m_grid->GetCellInt(3, m_grid->GetCurRow());
    // A handler set on this dialog comes before the common service; when neither is set, nothing
    // happens.
    if (m_showReader)
        m_showReader(this, readerId);
    else if (DescriptionViewServices().showReader)
        DescriptionViewServices().showReader(this, readerId);
}

// Reads each widget whether open or closed, so the result alone does not tell what may be written.
// For several copies Open() goes with it, for a single copy m_loaded. A list without a choice
// gives 0, an empty date an empty string, and only the barcode is trimmed.
CopyEditValues CCopyDlg::Fields() const
{
    CopyEditValues v;
    v.bookId = m_book->currentData().toInt();
    v.barcode = m_barcode->text().trimmed();
    v.remarks = m_remarks->text();
    v.acquisitionId = m_way->currentIndex() >= 0 ? m_way->currentData().toInt() : 0;
    v.entryDate = DateText(m_date);
    v.price = m_price->text();
    v.document = m_document->text();
    v.callNumber = m_callNumber->text();
    v.volume = m_volume->text();
    v.title = m_title->text();
    v.author = m_author->text();
    v.withdrawalId = m_withdrawalId;
    v.withdrawalKind = m_kind->currentIndex() >= 0 ? m_kind->currentData().toInt() : 0;
    v.withdrawalDate = DateText(m_withdrawalDate);
    v.withdrawalNumber = m_withdrawalNumber->text();
    return v;
}

CopyEditSet::OpenFields CCopyDlg::Open() const
{
    CopyEditSet::OpenFields open;
    open.date = m_date->isEnabled();
    open.price = !m_price->isReadOnly();
    open.way = m_way->isEnabled();
    open.document = !m_document->isReadOnly();
    open.callNumber = !m_callNumber->isReadOnly();
    // The volume field can be closed in two ways, read-only by Lock or disabled as InitPola does,
    // so both are tested.
    open.volume = !m_volume->isReadOnly() && m_volume->isEnabled();
    open.remarks = !m_remarks->isReadOnly();
    open.title = !m_title->isReadOnly();
    open.author = !m_author->isReadOnly();
    open.kind = m_kind->isEnabled();
    open.withdrawalDate = m_withdrawalDate->isEnabled();
    return open;
}

void CCopyDlg::OnOK()
{
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    CopyEditSet set(m_connection);
    const CopyEditValues values = Fields();
    QString message;
    bool badPrice = false;
    CopyEditSet::SaveResult result = CopyEditSet::SaveResult::Saved;
    if (!IsMulti()) {
        bool cut = false;
        CopiesStore::TruncateBarcode(values.barcode, &cut);
        if (cut)
            m_barcode->setText(CopiesStore::TruncateBarcode(values.barcode));
        // Fields() is read again because the barcode edit may just have been shortened; values
        // still holds the code as it was before. The fourth argument is false only for a withdrawn
        // copy opened outside the withdrawals mode.
        result = set.SaveCopy(m_nCopyId, Fields(), m_loaded, !m_bWithdrawn || m_bWithdrawalsMode, m_bWithdrawalsMode, message,
                              &badPrice);
    } else {
        QList<int> ids, withdrawals;
        for (const QString& id : m_copyIds)
            ids << id.toInt();
        // Entries that are empty, 0 or not a number are left out, so this list may be shorter than
        // the list of copies.
        for (const QString& id : m_withdrawalIds)
            if (id.toInt() > 0)
                withdrawals << id.toInt();
        // Open() is taken at the moment of saving and m_shared comes from the loading, so the save
        // knows both which fields were open and what they held at first.
        result = set.SaveShared(ids, withdrawals, values, m_shared, Open(), m_bWithdrawalsMode, message, &badPrice);
    }
    // A bad price can be reported through the flag or through the result; both are caught here,
    // before the other outcomes are looked at.
    if (badPrice || result == CopyEditSet::SaveResult::BadPrice) {
        // Nothing was written: the dialog stays open with the price as typed.
        VeyMessageBox(QStringLiteral("Błędny format ceny"), Vey::MB_OK | Vey::MB_ICONERROR);
        m_price->setFocus();
        return;
    }
    // Only Saved closes the dialog. Each other outcome returns with the typed values still in
    // place, and where one field is to blame the focus goes to it.
    switch (result) {
    case CopyEditSet::SaveResult::Saved: accept(); return;
    case CopyEditSet::SaveResult::BadWithdrawalNumber:
        VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
        m_withdrawalNumber->setFocus();
        return;
    case CopyEditSet::SaveResult::BarcodeTaken:
        VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
        m_barcode->setFocus();
        return;
    case CopyEditSet::SaveResult::Declined:
        return; // the librarian kept another workstation's change (and was told how to see it); the dialog stays open
    case CopyEditSet::SaveResult::Failed:
    case CopyEditSet::SaveResult::BadPrice:
        // Reported rather than passed over in silence; nothing was written and the dialog stays open.
        VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
}
