/*
 * Runs the readers list at the lending desk: it shows readers in one of four layouts and turns
 * keys, scanned codes and electronic cards into opened loan cards, reader dialogs or returns.
 * SetLayout fills m_layout, and the other methods find the id and name columns through it, so it
 * must match what the grid has open. A code passes from the event filter to OnBarcodeEnter and a
 * card arrives in OnCardMessage; both can end in RunLoanCard, which holds the reader's mark while
 * the card is open. m_loanCardOpen and m_codeRuns record what is in progress, so that a card
 * presented meanwhile does not start something else on top.
 */
#include "CLstCzyt.h"
#include "ui/CommandButton.h"

#include "CCzyt.h"
#include "CReaderDlg.h"
#include "CReaderReports.h"
#include "CUDS.h"
#include "CUDSWindows.h"
#include "CVEYRFIDThread.h"
#include "CCardLibrary.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYGridSearchEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcutEvent>

// The loan card is reached through this function. While it is empty RunLoanCard still takes and
// releases the reader's mark but opens nothing.
std::function<void(QWidget*, int, CUDS*, const QString&, int)> CLstCzyt::s_runLoanCard;

namespace {

// Goes by the character produced, not the key code, so a digit counts whichever key or keyboard
// layout gave it.
bool IsDigitKey(const QKeyEvent* e)
{
    return e->text().size() == 1 && e->text().at(0).isDigit();
}

} // namespace

// The column numbers are zero-based positions in the select list, those past the titles being
// fetched but not shown. In the first layout NAZIM is entry 4 and ID entry 5, behind four titled
// columns. With "*" the positions depend on the column order of the view in the database, so a
// change there must be followed here.
ReadersListLayout ReadersListLayout::For(bool byClass, bool group)
{
    ReadersListLayout l;
    if (!byClass && !group) {
        l.table = QStringLiteral("uCZYTL");
        l.filter = QStringLiteral("V=1");
        l.selectList = QStringLiteral("NAZW, IMIE, KLASA, UWAGI, NAZIM, ID");
        l.titles = {QStringLiteral("Nazwisko"), QStringLiteral("Imię"), QStringLiteral("Klasa"), QStringLiteral("Uwagi")};
        l.widths = {25, 25, 10, 40};
        l.alignments = {0, 0, 1, 0};
        l.sortColumn = 4;
        l.idColumn = 5;
        l.nazimColumn = 4;
    } else if (!byClass) {
        l.table = QStringLiteral("uCZYTL");
        l.filter = QStringLiteral("V=1");
        // SZK pushes everything after the first name one place on, hence 5 and 6 here instead of 4
        // and 5.
        l.selectList = QStringLiteral("NAZW, IMIE, SZK, KLASA, UWAGI, NAZIM, ID");
        l.titles = {QStringLiteral("Nazwisko"), QStringLiteral("Imię"), QStringLiteral("Szkoła"), QStringLiteral("Klasa"),
                    QStringLiteral("Uwagi")};
        l.widths = {23, 23, 14, 10, 30};
        l.alignments = {0, 0, 1, 1, 0};
        l.sortColumn = 5;
        l.idColumn = 6;
        l.nazimColumn = 5;
    } else if (!group) {
        l.table = QStringLiteral("LSTCZYT1");
        l.selectList = QStringLiteral("*");
        l.titles = {QStringLiteral("Klasa"), QStringLiteral("Nazwisko"), QStringLiteral("Imię"), QStringLiteral("Uwagi")};
        l.widths = {10, 25, 25, 40};
        l.alignments = {1, 0, 0, 0};
        l.sortColumn = 4;
        l.idColumn = 5;
        l.nazwColumn = 1;
        l.imieColumn = 2;
        l.nazimColumn = 6;
    } else {
        l.table = QStringLiteral("LSTCZYT2");
        l.selectList = QStringLiteral("*");
        l.titles = {QStringLiteral("Szkoła"), QStringLiteral("Klasa"), QStringLiteral("Nazwisko"), QStringLiteral("Imię"),
                    QStringLiteral("Uwagi")};
        l.widths = {14, 10, 23, 23, 30};
        l.alignments = {1, 1, 0, 0, 0};
        l.sortColumn = 5;
        l.idColumn = 6;
        l.nazwColumn = 2;
        l.imieColumn = 3;
        l.nazimColumn = 7;
        l.columnCount = 8; // the view's NAZIM behind the declared columns
    }
    return l;
}

namespace {
const QString kUnknownCardText = QStringLiteral("Nieznany format karty elektronicznej!");
// The library's step of a card refused for its kind.
constexpr qintptr kRefusedCardStep = 17;
} // namespace

CLstCzyt::CLstCzyt(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CLstCzyt"));
    setWindowTitle(QStringLiteral("Lista czytelników"));
    m_barcode = new CVEYEdit(this);
    m_barcode->setObjectName(QStringLiteral("1045"));
    m_barcode->resize(150, 23);
    m_byClass = new QCheckBox(QStringLiteral("K&L"), this);
    m_byClass->setObjectName(QStringLiteral("1066"));
    m_byClass->resize(50, 23);
    m_card = MakeCommandButton(this, QStringLiteral("&Karta"), 1042);
    m_data = MakeCommandButton(this, QStringLiteral("&Dane"), 1036);
    m_new = MakeCommandButton(this, QStringLiteral("&Nowy"), 1033);
    m_close = MakeCommandButton(this, QStringLiteral("&Zamknij"), 1039);
    m_print = MakeCommandButton(this, QStringLiteral("D&rukuj"), 1159);
    m_grid = new CVEYGrid(this, QRect(8, 8, 600, 300), true);
    m_grid->SetConnection(&VeyApp().m_mainConnection);
    m_readerDlg = new CReaderDlg(this);
    // A static hook shared by every reader dialog. The function captures nothing, so it stays
    // usable after this list is destroyed.
    CReaderDlg::s_personalDataReport = [](QWidget* parent, int id) { ReaderReports::PersonalDataPreview(parent, id); };

    // The grid and its viewport are separate widgets and either may receive an event, so both are
    // watched; eventFilter treats them as one.
    for (QWidget* w : {static_cast<QWidget*>(m_grid), m_grid->viewport(), static_cast<QWidget*>(m_barcode),
                       static_cast<QWidget*>(m_byClass), static_cast<QWidget*>(m_card), static_cast<QWidget*>(m_data),
                       static_cast<QWidget*>(m_new), static_cast<QWidget*>(m_close), static_cast<QWidget*>(m_print)})
        w->installEventFilter(this);
    if (m_grid->SearchBox())
        m_grid->SearchBox()->installEventFilter(this);

    connect(m_close, &QPushButton::clicked, this, [this] { OnClose(); });
    connect(m_new, &QPushButton::clicked, this, [this] { OnNewReader(); });
    connect(m_data, &QPushButton::clicked, this, [this] { OnReaderData(); });
    connect(m_card, &QPushButton::clicked, this, [this] { OnLoanCard(); });
    connect(m_print, &QPushButton::clicked, this, [this] { OnPrint(); });
    // clicked comes only from the user's action; setting the box from code would not rebuild the
    // list.
    connect(m_byClass, &QCheckBox::clicked, this, [this] { SetLayout(); });
    connect(m_grid, &CVEYGrid::DblClk, this, [this](int, CVEYGrid*) { OnLoanCard(); });
    connect(&CCardMessageHub::Instance(), &CCardMessageHub::CardMessage, this, &CLstCzyt::OnCardMessage);
    // Keys typed while a window of the desk opens from here, or over its questions, wait in the desk's
    // key buffer for the control that reads codes.
    DeskKeys::Buffer::Instance().AddDeskWindow(this);

    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // Comes last because it reads the check box, opens the grid and enables buttons, all of which
    // must exist by then.
    SetLayout();
}

CLstCzyt::~CLstCzyt()
{
    if (CUDS* uds = GetUDS())
        uds->Printer().Reset();
}

bool CLstCzyt::ByClass() const
{
    return m_byClass->isChecked();
}

bool CLstCzyt::GroupOfSchools() const
{
    const CProgramSettings* s = VeyApp().m_settings;
    // Without settings the list behaves as for a single school.
    return s && s->m_nSchoolType == 1;
}

// The order matters: the open grid is closed before its columns are redefined, and opened only
// once table, filter, select list and sort column all belong to the new layout. The buttons follow
// the new row count, and the focus goes to the search box.
void CLstCzyt::SetLayout()
{
    if (m_grid->IsOpen())
        m_grid->Close(true);
    m_layout = ReadersListLayout::For(ByClass(), GroupOfSchools());
    m_grid->SetColumnCount(m_layout.columnCount, int(m_layout.titles.size()));
    for (int i = 0; i < m_layout.titles.size(); ++i)
        m_grid->SetColumn(i, m_layout.titles[i], m_layout.widths[i], 1, m_layout.alignments[i]);
    m_grid->m_table = m_layout.table;
    m_grid->m_filter = m_layout.filter;
    m_grid->m_selectList = m_layout.selectList;
    m_grid->m_sortColumn = m_layout.sortColumn;
    m_grid->Open();
    EnableButtons();
    if (m_grid->SearchBox())
        m_grid->SearchBox()->setFocus();
}

void CLstCzyt::EnableButtons()
{
    // With an empty list no reader is current, so only adding a reader and closing remain
    // available among the buttons.
    const bool rows = m_grid->GetRowCount() > 0;
    m_data->setEnabled(rows);
    m_card->setEnabled(rows);
    m_print->setEnabled(rows);
}

void CLstCzyt::Log(const QString& text)
{
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
}

int CLstCzyt::GetCurrentReaderId() const
{
    // An empty list gives -1; the callers act only on an id above 0.
    if (m_grid->GetRowCount() <= 0)
        return -1;
    return m_grid->GetCellInt(m_layout.idColumn, m_grid->GetCurRow());
}

// Puts the text together in the order of the current layout: name alone, class before it, or
// school and class before it. The reader is loaded from the database, not taken from the grid, so
// data just changed in the dialog is already in the text.
QString CLstCzyt::GetReaderSearchText(int readerId)
{
    CCzyt c;
    if (c.LoadById(readerId) != Loaded::Row) {
        Log(QStringLiteral("czyt.id: brak [%1]").arg(readerId));
        return QString();
    }
    const QString name = c.GetNazw() + QStringLiteral(" ") + c.GetImie();
    if (!ByClass())
        return name;
    if (!GroupOfSchools())
        return c.GetKlasa() + QStringLiteral(" ") + name;
    return c.GetSzk() + QStringLiteral(" ") + c.GetKlasa() + QStringLiteral(" ") + name;
}

void CLstCzyt::BringIntoView(const QString& searchText)
{
    m_grid->FindText(searchText);
    m_grid->viewport()->update();
    // With the focus in the grid, a digit typed next starts a code and another character a search,
    // as eventFilter directs them when the list is ordered by name.
    m_grid->setFocus();
}

// Takes the mark that keeps a reader's data and loan card from being open twice. Each success must
// be paired with DaneCzytClose for the same id, or the reader stays marked as in use.
bool CLstCzyt::DaneCzytOpen(int readerId)
{
    return m_marks.Open(readerId);
}

bool CLstCzyt::DaneCzytClose(int readerId)
{
    return m_marks.Close(readerId);
}

namespace {
void Refused()
{
    VeyMessageBox(QStringLiteral("Dane lub karta wypożyczeń czytelnika są otwarte przez innego użytkownika."));
}
} // namespace

// Returns -1 when the reader is in use elsewhere, 1 when something was saved and 0 otherwise. An
// id of 0 stands for a new reader. The mark is held until the dialog has ended and the list has
// been read again.
int CLstCzyt::RunReaderDialog(int readerId)
{
    if (!DaneCzytOpen(readerId)) {
        Refused();
        return -1;
    }
    m_readerDlg->m_readerId = readerId;
    m_readerDlg->m_readOnly = false;
    const int result = m_runReaderDialog ? m_runReaderDialog(*m_readerDlg) : m_readerDlg->exec();
    // Both are required: a dialog that was accepted without saving leaves the list as it is.
    const bool saved = result == QDialog::Accepted && m_readerDlg->m_saved;
    if (saved) {
        m_grid->Seek(QString());
        EnableButtons();
    }
    DaneCzytClose(readerId);
    return saved ? 1 : 0;
}

// False means the reader was refused and no card was opened. With a code and copyId the card gets
// the copy to be returned; an empty code opens it for the reader alone.
bool CLstCzyt::RunLoanCard(int readerId, const QString& code, int copyId)
{
    // Keys typed from now on wait until the card has the keyboard.
    DeskKeys::Buffer::Hold opening;
    CUDS* uds = GetUDS();
    // Done ahead of the mark, so it takes place even when the reader is then refused.
    if (uds)
        uds->ExpireReservations();
    if (!DaneCzytOpen(readerId)) {
        Refused();
        return false;
    }
    // Card messages still arrive while the loan card runs its own event loop, and OnCardMessage
    // reads these two fields then. They are reset as soon as the card ends; otherwise every later
    // card would be turned away.
    m_loanCardOpen = true;
    m_loanCardReader = readerId;
    if (s_runLoanCard)
        s_runLoanCard(this, readerId, uds, code, copyId);
    m_loanCardOpen = false;
    m_loanCardReader = 0;
    DaneCzytClose(readerId);
    return true;
}

void CLstCzyt::OnNewReader()
{
    RunReaderDialog(0);
    // A new reader has no id before the dialog runs, so it is asked of the dialog afterwards;
    // without a positive id the list is not moved.
    const int id = m_readerDlg->GetReaderId();
    if (id > 0)
        BringIntoView(GetReaderSearchText(id));
}

void CLstCzyt::OnReaderData()
{
    const int id = GetCurrentReaderId();
    if (id <= 0)
        return;
    RunReaderDialog(id);
    BringIntoView(GetReaderSearchText(id));
}

void CLstCzyt::OnLoanCard()
{
    // Taken before the card opens and used again afterwards, so the list returns to this reader
    // even if the current row has moved meanwhile.
    const int id = GetCurrentReaderId();
    if (id <= 0)
        return;
    RunLoanCard(id, QString());
    BringIntoView(GetReaderSearchText(id));
}

void CLstCzyt::DeleteReader()
{
    const int id = GetCurrentReaderId();
    if (id <= 0)
        return;
    if (!DaneCzytOpen(id)) {
        Refused();
        return;
    }
    // Read before the deletion, as the row is gone afterwards; the list is then read again from
    // this place and not from the top.
    const QString key = m_grid->GetCellText(m_layout.sortColumn, m_grid->GetCurRow());
    CCzyt c;
    if (c.UsunCzytelnika(id) != 0) {
        // Read again at the same place: a deleted reader leaves the list of active readers.
        m_grid->Seek(key);
        EnableButtons();
    }
    // Reached whether or not the deletion went through, so the mark is released in both cases.
    DaneCzytClose(id);
}

void CLstCzyt::OnClose()
{
    // Inside an MDI area the frame has to be closed, since closing the widget alone would leave
    // its empty frame behind.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}

// The kind found by FindInwKod decides the way: 1 is a reader, whose card opens; 2 a copy's
// barcode and 3 an inventory number, both leading to a return; below 0 the lookup failed. What
// remains is reported as unknown.
void CLstCzyt::OnBarcodeEnter()
{
    const QString code = m_barcode->text().trimmed();
    if (code.isEmpty())
        return;
    // The code stays in view; the next code typed or scanned takes its place.
    m_runBarcode.Ran();
    // A card presented while the code runs (its question open) is not read.
    ++m_codeRuns;
    // Lowers the count on each of the many ways out. It is a count and not a flag, so an inner run
    // that ends does not hide an outer one still waiting.
    auto ran = qScopeGuard([this] { --m_codeRuns; });
    // What is typed next (the next code) waits for the window this code opens, and a question the code
    // raises takes no part of it.
    DeskKeys::Buffer::Hold opening;
    CCzyt c;
    const int kind = c.FindInwKod(code, false);
    if (kind < 0) {
        VeyMessageBox(QStringLiteral("Błąd!\r\nCCzyt::FindInwKod ERR."));
        return;
    }
    if (kind == 1) {
        // The three results stay apart so that a database failure is not reported as a code
        // belonging to nobody.
        if (const Loaded read = c.LoadByKod(code); read == Loaded::Row) {
            const int id = c.GetId();
            RunLoanCard(id, QString());
            BringIntoView(c.GetNazw() + QStringLiteral(" ") + c.GetImie());
        } else if (read == Loaded::Failed) {
            VeyMessageBox(QStringLiteral("Nie udało się odczytać czytelnika o kodzie kreskowym ") + code + QStringLiteral("."),
                          Vey::MB_OK | Vey::MB_ICONERROR);
        } else {
            VeyMessageBox(QStringLiteral("Kod kreskowy ") + code + QStringLiteral(" nie jest przypisany żadnemu czytelnikowi."));
        }
        m_grid->viewport()->update();
        m_grid->setFocus();
        return;
    }
    if (kind == 2 || kind == 3) {
        const CProgramSettings* s = VeyApp().m_settings;
        // In this mode nothing is returned here: the borrower's loan card opens and is given the
        // copy. Otherwise the copy is returned first, by Zwrot below, and the card opens after it.
        const bool alternative = s && s->m_nReturnMode == 1;
        if (alternative) {
            // The borrower of the copy, and the copy's inventory number as the loan card shows it; the
            // code is read as the desk reads it everywhere.
            QString condition;
            if (kind == 2) {
                condition = QStringLiteral("ZAS_BARCOD = %1").arg(Sql::QuoteLiteral(code));
            } else {
                int number = 0, book = -1;
                // Only a failed reading stops here. When no row was found the loan query still
                // runs, and an empty result is answered with the message that the item is not
                // lent.
                if (CUDS::ReadInventoryNumber(&VeyApp().m_mainConnection, code, number, book) == Loaded::Failed) {
                    VeyMessageBox(QStringLiteral("Nie można sprawdzić, czy pozycja jest wypożyczona."),
                                  Vey::MB_OK | Vey::MB_ICONERROR);
                    return;
                }
                condition = QStringLiteral("ZAS_NRI = %1 AND ZAS_KSINW_ID = %2").arg(QString::number(number), QString::number(book));
            }
            QList<QStringList> rows;
            // The inner join gives a row only for a copy that is on loan. COALESCE turns a missing
            // book mark into an empty text, so the number then stands without one.
            if (!Sql::Rows(&VeyApp().m_mainConnection,
                           QStringLiteral("SELECT ZAS_NRI, COALESCE((SELECT trim(KSINW_WYR_LIT) FROM KSIEGA_INW WHERE KSINW_ID = "
                                          "ZAS_KSINW_ID), ''), CZ_ID, ZAS_ID FROM ZASOB JOIN uWYPOZ ON ZAS_ID = WOL_ID WHERE ") +
                               condition,
                           rows)) {
                VeyMessageBox(QStringLiteral("Nie można sprawdzić, czy pozycja jest wypożyczona."),
                              Vey::MB_OK | Vey::MB_ICONERROR);
                return;
            }
            if (rows.isEmpty()) {
                VeyMessageBox(QStringLiteral("Ta pozycja nie jest wypożyczona."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
                return;
            }
            // The number as the loan card shows it, with the book's mark as stored now.
            const QString number = rows[0][0] + rows[0][1];
            const int borrower = rows[0][2].toInt();
            CCzyt b;
            // Loading the borrower only serves to place the list; if it fails the card is opened
            // all the same.
            if (b.LoadById(borrower) == Loaded::Row)
                m_grid->Seek(b.GetNazw() + QStringLiteral(" ") + b.GetImie());
            // The copy's id goes along with the number, so the card need not find the copy from
            // the displayed text.
            RunLoanCard(borrower, number, rows[0][3].toInt());
            return;
        }
        // After a successful return the same object holds the reader concerned, which is where the
        // id and the name below come from. Without success no card opens.
        if (c.Zwrot(code, 0, true, kind == 3)) {
            const int id = c.GetId();
            RunLoanCard(id, QString());
            BringIntoView(c.GetNazw() + QStringLiteral(" ") + c.GetImie());
        }
        m_grid->viewport()->update();
        m_grid->setFocus();
        return;
    }
    VeyMessageBox(QStringLiteral("Nie ma takiego numeru inwentarzowego lub kodu kreskowego."));
}

const QString CLstCzyt::kCardWhileLoanCardOpen =
    QStringLiteral("Karta nie została odczytana: otwarta jest karta wypożyczeń innego czytelnika. Zamknij ją i przyłóż "
                   "kartę ponownie.");

const QString CLstCzyt::kCardWhileCodeRuns =
    QStringLiteral("Karta nie została odczytana: otwarte jest pytanie lub komunikat o zeskanowanym kodzie. Zamknij je i "
                   "przyłóż kartę ponownie.");

void CLstCzyt::CardWhileLoanCardOpen(const CardRead& card)
{
    if (!card.idCard && card.uid.isEmpty())
        return;
    CCardUidLookup lookup;
    // The card of the reader already being served passes without a message. The test above 0
    // matters because a lookup that finds nobody could otherwise equal an unset m_loanCardReader.
    if (lookup.FindReader(card) == m_loanCardReader && m_loanCardReader > 0)
        return;
    VeyMessageBox(kCardWhileLoanCardOpen, Vey::MB_OK | Vey::MB_ICONWARNING);
}

// The order of the checks is the rule here. An open loan card comes first, also when a scanned
// code opened it and m_codeRuns is above 0 as well; then comes a code still running. Only with
// neither in progress is the message acted on.
void CLstCzyt::OnCardMessage(int message, quintptr wParam, qintptr lParam, const CardRead& card)
{
    const int kind = CardMsg::Kind(unsigned(message));
    // The loan card open here keeps the desk: a card presented now is not read.
    if (m_loanCardOpen) {
        if (kind == CardMsg::Inserted)
            CardWhileLoanCardOpen(card);
        return;
    }
    // A code scanned here is being run, its question waiting for the librarian: the card is not acted on
    // over it (another pupil's card would hide the question), and the librarian is told.
    if (m_codeRuns > 0) {
        if (kind == CardMsg::Inserted && (card.idCard || !card.uid.isEmpty()))
            VeyMessageBox(kCardWhileCodeRuns, Vey::MB_OK | Vey::MB_ICONWARNING);
        return;
    }
    switch (kind) {
    case CardMsg::Inserted: {
        // A contactless card that gave no UID is no card to look up or to bind.
        if (!card.idCard && card.uid.isEmpty()) {
            VeyMessageBox(kUnknownCardText, Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        // An open reader dialog takes the card itself, so no loan card opens over data being
        // edited.
        if (m_readerDlg->isVisible()) {
            m_readerDlg->OnCardInserted(card);
            return;
        }
        CCardUidLookup lookup;
        const int id = lookup.FindReader(card);
        if (id > 0) {
            DeskKeys::Buffer::Hold opening;
            // The reader found by the card, not the row a name search happens to stop at.
            BringIntoView(GetReaderSearchText(id));
            // The text search can stop at another reader with the same name, so the rows are
            // compared by id. If the id is in none of them the current row stays, and the card
            // still opens for the right reader.
            for (int r = 0; r < m_grid->GetRowCount(); ++r)
                if (m_grid->GetCellInt(m_layout.idColumn, r) == id && r != m_grid->GetCurRow())
                    m_grid->SetCurRow(r);
            RunLoanCard(id, QString());
            return;
        }
        // Asked before the offer below: a failed lookup must not lead the librarian to enter a
        // reader who already exists.
        if (!lookup.m_error.isEmpty()) {
            VeyMessageBox(lookup.m_error, Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        if (VeyMessageBox(QStringLiteral("Nie ma czytelnika z takim kodem RFID\r\nCzy utworzyć dane nowego czytelnika?"),
                          Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
            // The dialog receives the hexadecimal UID without its first two characters, or an
            // empty code for an idCard.
            m_readerDlg->m_cardCode = card.idCard ? QString() : CCardUidLookup::UidToHex(card.uid).mid(2);
            OnNewReader();
            // Cleared after use, otherwise the next reader added with the button would be given
            // this card's code.
            m_readerDlg->m_cardCode.clear();
        }
        return;
    }
    case CardMsg::Removed: return;
    case CardMsg::Error: {
        // wParam carries the library's error code and lParam the step it arose in. The error
        // always goes to the log; only the step of a refused card also brings a message.
        Log(QString::asprintf("Niespodziewany błąd czytnika RFID Numer: 0x%08x, w sekcji %d \n", unsigned(wParam), int(lParam)) +
            CardLibrary().ErrorInfo(long(wParam), 300));
        // A card of the other kind than the reader is set for (a contact card while contactless cards are
        // read) is refused by the library: the librarian is told, not only the log.
        if (lParam == kRefusedCardStep)
            VeyMessageBox(kUnknownCardText, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    default: break;
    }
    // The remaining kinds report the state of the card reader or its service. Each one only picks
    // a text and an icon, and is then logged with the library's explanation and shown without it.
    QString text;
    unsigned icon = Vey::MB_ICONINFORMATION;
    switch (kind) {
    case CardMsg::ReaderUndetected:
        text = QStringLiteral("Brak podłączonego czytnika kart elektronicznych!");
        icon = Vey::MB_ICONERROR;
        break;
    case CardMsg::ReaderDetected: text = QStringLiteral("Czytnik kart elektronicznych został podłączony"); break;
    case CardMsg::UnknownCard:
        text = kUnknownCardText;
        icon = Vey::MB_ICONERROR;
        break;
    case CardMsg::ServiceActive: text = QStringLiteral("Usługa kart elektronicznych została aktywowana"); break;
    case CardMsg::ServiceInactive:
        text = QStringLiteral("Usługa kart elektronicznych została zatrzymana!\r\nProszę włączyć usługę, aby móc korzystać z czytnika!");
        break;
    default: return;
    }
    Log(text + CardLibrary().ErrorInfo(long(wParam), 100));
    VeyMessageBox(text, Vey::MB_OK | icon);
}

// True means the text was a code and has been run. On false the search box keeps its text and the
// Enter key goes on to its usual handling.
bool CLstCzyt::RunSearchTextAsCode()
{
    auto* box = qobject_cast<QLineEdit*>(m_grid->SearchBox());
    const QString text = box ? box->text().trimmed() : QString();
    if (text.isEmpty() || m_grid->GetRowCount() <= 0)
        return false;
    // A name is no code: only the code of a reader or of a copy is taken from the search.
    CCzyt c;
    // A failed lookup is treated like a text that is no code, so a search by name is not
    // interrupted by an error message.
    if (c.FindInwKod(text, false) <= 0)
        return false;
    box->clear();
    // Ends the "already run" state of the previous code before the field is filled; OnBarcodeEnter
    // sets it again for this one. The code is looked up a second time there, which settles its
    // kind.
    m_runBarcode.Mended();
    m_barcode->setText(text);
    m_barcode->setFocus();
    OnBarcodeEnter();
    return true;
}

void CLstCzyt::OnPrint()
{
    QString initial;
    if (m_grid->GetRowCount() > 0) {
        const int row = m_grid->GetCurRow();
        // Suggests the current reader to the report. The class layouts join surname and first name
        // from their own columns, the name layouts take the ready NAZIM column; an empty list
        // suggests nothing.
        initial = ByClass() ? m_grid->GetCellText(m_layout.nazwColumn, row) + QStringLiteral(" ") +
                                  m_grid->GetCellText(m_layout.imieColumn, row)
                            : m_grid->GetCellText(m_layout.nazimColumn, row);
    }
    ReaderReports::RunFromReadersList(this, initial);
}

void CLstCzyt::resizeEvent(QResizeEvent*)
{
    int w = width(), h = height();
    // Very small sizes are replaced by workable ones, so that the positions calculated from them
    // do not turn negative at once.
    if (w < 100)
        w = 200;
    if (h < 100)
        h = 100;
    // The close button's size stands for all the buttons, so they have to be equally large. They
    // are placed from the right: in a window 700 wide with buttons of 80, close is at 612, print
    // at 524 and new at 436.
    const int bw = m_close->width(), bh = m_close->height();
    const int y = h - 8 - bh;
    int x = w - 8 - bw;
    m_close->move(x, y);
    for (QPushButton* b : {m_print, m_new, m_data, m_card}) {
        x -= 8 + bw;
        b->move(x, y);
    }
    x -= 8 + m_byClass->width();
    m_byClass->move(x, y + bh / 4);
    m_barcode->move(8, y);
    // The grid takes what is left above the buttons, but at least 40. With a height of 400 and
    // buttons 25 high, y is 367 and the grid gets 319.
    const int gridH = qMax(40, y - 40 - 8);
    m_grid->MoveWindow(8, 8, w - 24, gridH);
}

void CLstCzyt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing moves the focus; when the window is shown again later this code
    // leaves it where it was.
    if (m_firstShow) {
        m_firstShow = false;
        if (m_grid->SearchBox())
            m_grid->SearchBox()->setFocus();
    }
}

// Returning true means the event is used up here; everything else goes to the base class. Presses
// and the shortcut are dealt with first, then keys with a fixed meaning, and last typed
// characters, which may be sent to another control.
bool CLstCzyt::eventFilter(QObject* watched, QEvent* event)
{
    // A click in the barcode field: the librarian mends the code run before.
    if (event->type() == QEvent::MouseButtonPress && watched == m_barcode)
        m_runBarcode.Mended();
    // "Karta" by its mnemonic (Alt+K) opens the card at once, at that key, not some time after as the
    // button's animated click would: a code scanned right behind the key then waits for the card whole,
    // instead of its first keys reaching the list before the card begins to open.
    if (event->type() == QEvent::Shortcut && watched == m_card) {
        // A disabled button or an ambiguous mnemonic keeps Qt's usual treatment.
        if (static_cast<QShortcutEvent*>(event)->isAmbiguous() || !m_card->isEnabled())
            return QWidget::eventFilter(watched, event);
        m_card->setFocus(Qt::ShortcutFocusReason);
        m_card->click();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* e = static_cast<QKeyEvent*>(event);
    QWidget* search = m_grid->SearchBox();
    const bool onGrid = watched == m_grid || watched == m_grid->viewport();
    const bool onSearch = search && watched == search;
    const bool onBarcode = watched == m_barcode;
    // The code run before stays in view: a new code takes its place, not its end.
    if (onBarcode)
        m_runBarcode.Key(*m_barcode, e);
    switch (e->key()) {
    case Qt::Key_Escape:
        OnClose();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // With an empty field or an empty list Enter is not taken here and falls through to the
        // default handling.
        if (onBarcode && !m_barcode->text().isEmpty() && m_grid->GetRowCount() > 0) {
            OnBarcodeEnter();
            return true;
        }
        if (onSearch && RunSearchTextAsCode())
            return true;
        break;
    case Qt::Key_Delete:
        if (onGrid || onSearch) {
            DeleteReader();
            return true;
        }
        break;
    case Qt::Key_Down:
        // Down leads from the search box to the code field and on to the check box; Up leads from
        // the code field back to the search box.
        if (onSearch) {
            m_barcode->setFocus();
            return true;
        }
        if (onBarcode) {
            m_byClass->setFocus();
            return true;
        }
        break;
    case Qt::Key_Up:
        if (onBarcode && search) {
            search->setFocus();
            return true;
        }
        break;
    default: break;
    }
    if (!DeskKeys::IsTypedCharacter(e))
        return QWidget::eventFilter(watched, event);
    auto sendTo = [e](QWidget* target) {
        target->setFocus();
        // Moving the focus does not move the key already pressed, so a copy is sent to the target
        // or the first character would be lost. It passes through this filter again with the
        // target as watched. sendEvent returns only after delivery, so the copy may live on the
        // stack.
        QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
        QApplication::sendEvent(target, &copy);
        return true;
    };
    // Ordered by class, the list does not treat a digit as the start of a code: whatever is typed
    // on the grid or the check box goes to the search box.
    if (ByClass()) {
        if (search && !onSearch && (onGrid || watched == m_byClass))
            return sendTo(search);
        return QWidget::eventFilter(watched, event);
    }
    // A code begun on another control starts the barcode field afresh: it is the code typed now, not
    // joined to what the field held.
    auto toBarcode = [this, &sendTo] {
        m_runBarcode.Mended();
        m_barcode->clear();
        return sendTo(m_barcode);
    };
    // Ordered by name, a digit begins a code and any other character a search.
    if (onGrid)
        return IsDigitKey(e) ? toBarcode() : sendTo(search ? search : static_cast<QWidget*>(m_grid));
    if (onSearch && IsDigitKey(e)) {
        auto* box = static_cast<QLineEdit*>(search);
        // A digit leaves the search box only if it would start the text there. In an empty box, or
        // over selected text, "2" moves to the code field; typed after "Kow" it stays part of the
        // search.
        if (box->text().isEmpty() || box->hasSelectedText()) {
            if (box->hasSelectedText())
                box->clear();
            return toBarcode();
        }
    }
    return QWidget::eventFilter(watched, event);
}
