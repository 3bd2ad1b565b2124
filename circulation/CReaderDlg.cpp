/*
 * Edits one reader on three tab pages, or only shows him when m_readOnly is set. exec first runs
 * OnInitDialog, which builds the pages, loads m_reader and fills the fields from it. OnOK checks
 * the fields, copies them back with CollectPages and saves if m_reader then reports a change;
 * OnCancel collects in the same way, but only to learn whether there are edits to lose. m_reader
 * is thus the state that loading, checking and saving share, and it must be filled from the pages
 * before IsModified is asked.
 */
#include "CReaderDlg.h"

#include "CReaderChecks.h"
#include "CReaderPages.h"
#include "CUDS.h"
#include "CUDSWindows.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYTabCtrl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// One hook serves all dialogs of this class; while it is unset, the report button does nothing.
std::function<void(QWidget*, int)> CReaderDlg::s_personalDataReport;

namespace {
// Gives 0 when there is no CUDS object; OnInitDialog adds a user's name only for ids above 0.
int LoggedUserId()
{
    CUDS* uds = GetUDS();
    return uds ? uds->Windows().m_userId : 0;
}

QString LoggedUserName()
{
    CUDS* uds = GetUDS();
    return uds ? uds->Windows().m_userName : QString();
}

QString UserName(int id)
{
    CUDS* uds = GetUDS();
    return uds ? uds->GetNameById(id, QStringLiteral("użytkownik usunięty")) : QStringLiteral("użytkownik usunięty");
}
} // namespace

CReaderDlg::CReaderDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CReaderDlg"));
    m_tabs = new CVEYTabCtrl(this);
    m_tabs->setObjectName(QStringLiteral("1217"));
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("1138"));
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    m_report = new QPushButton(QStringLiteral("Raport"), this);
    m_report->setObjectName(QStringLiteral("1912"));
    // A focused auto-default button would take over Enter, and OnInitDialog alone is to decide
    // which button is the default.
    for (QPushButton* b : {m_ok, m_cancel, m_report})
        b->setAutoDefault(false);
    CVEYEdit::MarkAsCancel(m_cancel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_info, 1);
    buttons->addWidget(m_report);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
    resize(480, 460);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    connect(m_report, &QPushButton::clicked, this, [this] { OnReport(); });
    // The pages do not exist before OnInitDialog has run, hence the null tests. The third tab gets
    // no focus of its own.
    connect(m_tabs, &CVEYTabCtrl::TabChanged, this, [this](CVEYTabCtrl*, int index) {
        if (index == 0 && m_dataPage)
            m_dataPage->m_nazw->setFocus();
        else if (index == 1 && m_photoPage)
            m_photoPage->m_add->setFocus();
    });
}

CReaderDlg::~CReaderDlg() = default;

int CReaderDlg::exec()
{
    // The record is read before the window appears, so a failed read ends as Rejected without
    // showing a dialog.
    if (!OnInitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

bool CReaderDlg::OnInitDialog()
{
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_saved = false;
    // Pages anew for every run.
    m_tabs->DeleteAllItems();
    delete m_dataPage;
    delete m_photoPage;
    delete m_gdprPage;
    m_dataPage = new CReaderDataPage;
    m_photoPage = new CReaderPhotoPage;
    m_gdprPage = new CReaderGdprPage;
    // The page works on the dialog's own record, not on a copy.
    m_dataPage->m_reader = &m_reader;
    m_tabs->AddPage(QStringLiteral("Dane"), 0, m_dataPage);
    m_tabs->AddPage(QStringLiteral("Zdjęcie"), 1, m_photoPage);
    m_tabs->AddPage(QStringLiteral("Dodatkowe"), 2, m_gdprPage);
    m_tabs->SelectPage(0);

    // The pages are disabled one by one and not through the tab control, so a reader who is only
    // shown can still be viewed tab by tab.
    for (QWidget* w : {static_cast<QWidget*>(m_dataPage), static_cast<QWidget*>(m_photoPage),
                       static_cast<QWidget*>(m_gdprPage), static_cast<QWidget*>(m_report)})
        w->setEnabled(!m_readOnly);
    m_ok->setVisible(!m_readOnly);
    // Enter in a field is the dialog's OK (its checks, then the save); a dialog that only shows a reader
    // closes on it.
    m_ok->setDefault(!m_readOnly);
    m_cancel->setDefault(m_readOnly);
    m_cancel->setEnabled(true);

    m_dataPage->Prepare();
    const QString today = DateFromToday(0);
    // Id 0 means a new reader and needs no query. A failed read is kept apart from a missing row:
    // taken for one, it would open an empty form as if the reader were new.
    const Loaded read = m_readerId != 0 ? m_reader.LoadById(m_readerId) : Loaded::NoRow;
    m_readFailed = read == Loaded::Failed;
    if (m_readFailed) {
        VeyMessageBox(QStringLiteral("Nie udało się odczytać danych czytelnika. Okno czytelnika nie zostanie otwarte."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (read == Loaded::Row) {
        setWindowTitle(m_reader.GetNazw() + QStringLiteral(" ") + m_reader.GetImie());
        QString info = QStringLiteral("Data utworzenia / Użytkownik: ");
        if (!m_reader.GetDataPr().isEmpty())
            info += m_reader.GetDataPr();
        if (m_reader.GetUserPrId() > 0)
            info += QStringLiteral(" / ") + UserName(m_reader.GetUserPrId());
        info += QStringLiteral("\r\nData modyfikacji / Użytkownik: ") + m_reader.GetDataAm();
        if (m_reader.GetUserAmId() > 0)
            info += QStringLiteral(" / ") + UserName(m_reader.GetUserAmId());
        m_info->setText(info);
        (m_readOnly ? m_cancel : m_ok)->setFocus();
    } else {
        // An id whose row was not found ends up here too. Setting it to 0 makes CollectPages treat
        // the record as new, with today's creation date and the logged user as its creator.
        m_readerId = 0;
        m_reader.Reset();
        setWindowTitle(QStringLiteral("Nowy czytelnik"));
        const QString user = LoggedUserName();
        const QString by = user.isEmpty() ? QString() : QStringLiteral(" / ") + user;
        m_info->setText(QStringLiteral("Data utworzenia / Użytkownik: ") + today + by +
                        QStringLiteral("\r\nData modyfikacji / Użytkownik: ") + today + by);
        m_dataPage->m_nazw->setFocus();
    }
    CReaderDataPage& d = *m_dataPage;
    d.m_nazw->setText(m_reader.GetNazw());
    d.m_imie->setText(m_reader.GetImie());
    d.m_klasa->setText(m_reader.GetKlasa());
    d.m_szk->setEditText(m_reader.GetSzk());
    d.m_adres->setText(m_reader.GetAdres());
    d.m_tel->setText(m_reader.GetTel());
    d.m_kod->setText(m_reader.GetKod());
    d.m_haslo->setText(m_reader.GetHaslo());
    d.m_uwagi->setText(m_reader.GetUwagi());
    d.m_pesel->setText(m_reader.GetPesel());
    d.m_teacher->setChecked(ReaderGroups::IsTeacher(m_reader.GetKlasa()));
    // A card code handed over before the run wins over the stored one. It is cleared two lines
    // below, so that a later run of the same dialog does not give it to another reader.
    d.m_cardCode->setText(!m_cardCode.isEmpty() ? m_cardCode : m_reader.GetKodRfid());
    d.m_clearCard->setEnabled(!d.m_cardCode->text().isEmpty() && !m_readOnly);
    m_cardCode.clear();
    m_photoPage->m_date = m_reader.GetDataFt();
    // The stored bytes are cut to the length recorded with them before the page gets them.
    m_photoPage->SetPhoto(m_reader.GetFoto().left(m_reader.GetFotoLen()));
    m_gdprPage->m_sources->setPlainText(m_reader.GetBdZrdlDn());
    m_gdprPage->m_recipients->setPlainText(m_reader.GetBdInfoDb());
    m_gdprPage->m_objection->setPlainText(m_reader.GetBdSprz());
    m_initialised = true;
    return true;
}

// Stops at the first field that fails, shows its page and leaves the focus in it; the order of the
// tests therefore decides which fault the user sees first.
bool CReaderDlg::ValidatePasswordAndPesel()
{
    CReaderDataPage& d = *m_dataPage;
    // The data page has to be in front before the focus is set, since a field on a hidden tab
    // cannot take it.
    auto failOn = [this](QWidget* w) {
        m_tabs->SelectPage(0);
        w->setFocus();
        return false;
    };
    if (!ReaderChecks::PasswordAcceptable(d.m_haslo->text().trimmed(), m_reader.GetHaslo())) {
        m_tabs->SelectPage(0);
        VeyMessageBox(QStringLiteral("Hasło musi mieć 3 lub więcej znaków\n\r\n\ri nie może rozpoczynać się od \"vey\"."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION, QStringLiteral("VEY Lumetra"));
        return failOn(d.m_haslo);
    }
    struct Required {
        CVEYEdit* edit;
        bool notEmpty;
    };
    // The first three fields must hold more than blanks; the others are asked only for IsValid and
    // may be left empty as far as this loop is concerned.
    for (const Required& r : {Required{d.m_nazw, true}, Required{d.m_imie, true}, Required{d.m_klasa, true},
                              Required{d.m_adres, false}, Required{d.m_tel, false}, Required{d.m_haslo, false},
                              Required{d.m_uwagi, false}}) {
        if ((r.notEmpty && r.edit->text().trimmed().isEmpty()) || !r.edit->IsValid())
            return failOn(r.edit);
    }
    const QString pesel = ReaderChecks::PeselMessage(d.m_pesel->text().trimmed());
    if (!pesel.isEmpty()) {
        m_tabs->SelectPage(0);
        VeyMessageBox(pesel);
        return failOn(d.m_pesel);
    }
    return true;
}

// Copies the pages into m_reader without saving. It runs on OK and also on Cancel, so after a
// cancelled Cancel the record already holds the edits.
void CReaderDlg::CollectPages()
{
    CReaderDataPage& d = *m_dataPage;
    m_reader.SetNazw(d.m_nazw->text().trimmed());
    m_reader.SetImie(d.m_imie->text().trimmed());
    m_reader.SetKlasa(d.m_klasa->text().trimmed());
    m_reader.SetSzk(d.m_szk->currentText().trimmed());
    m_reader.SetKod(d.m_kod->text().trimmed());
    // Address, telephone and remarks go in as typed, outer spaces included, while the other fields
    // of this page are trimmed.
    m_reader.SetAdres(d.m_adres->text());
    m_reader.SetTel(d.m_tel->text());
    m_reader.SetHaslo(d.m_haslo->text().trimmed());
    m_reader.SetUwagi(d.m_uwagi->text());
    m_reader.SetKodRfid(d.m_cardCode->text().trimmed());
    m_reader.SetPesel(d.m_pesel->text().trimmed());
    if (m_photoPage->HasPhoto()) {
        m_reader.SetDataFt(m_photoPage->m_date);
        m_reader.SetFoto(m_photoPage->Photo(), int(m_photoPage->Photo().size()));
    } else {
        // Without a photo its date is emptied as well, so no date stays behind for a picture that
        // is gone.
        m_reader.SetDataFt(QString());
        m_reader.SetFoto(QByteArray(), 0);
    }
    const QString today = DateFromToday(0);
    // An existing reader keeps his creation date and creator; the date and user of the change are
    // set on each call.
    m_reader.SetDataPr(m_readerId != 0 ? m_reader.GetDataPr() : today);
    m_reader.SetDataAm(today);
    if (m_readerId == 0)
        m_reader.SetUserPrId(LoggedUserId());
    m_reader.SetUserAmId(LoggedUserId());
    m_reader.SetBdZrdlDn(m_gdprPage->m_sources->toPlainText());
    m_reader.SetBdInfoDb(m_gdprPage->m_recipients->toPlainText());
    m_reader.SetBdSprz(m_gdprPage->m_objection->toPlainText());
}

// OnOK and OnCancel both close the window through here, so m_initialised is dropped before the
// dialog ends.
void CReaderDlg::Finish(int result)
{
    m_initialised = false;
    QDialog::done(result);
}

void CReaderDlg::OnOK()
{
    if (m_readOnly || m_readFailed)
        return;
    // The field being edited loses the focus first, so whatever it does on being left happens
    // before its text is checked.
    m_ok->setFocus();
    if (!ValidatePasswordAndPesel())
        return;
    CollectPages();
    // This can be asked only after CollectPages. Without a change the dialog ends as Accepted,
    // with no question and no write.
    m_saved = m_reader.IsModified() != 0;
    if (!m_saved) {
        Finish(QDialog::Accepted);
        return;
    }
    // Any answer but yes goes back to the open form, with the typed text still in it.
    if (VeyMessageBox(QStringLiteral("Czy dane są poprawne?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION,
                      QStringLiteral("Dane zostały zmodyfikowane.")) != Vey::IDYES)
        return;
    if (!m_reader.Save()) {
        // The window stays open after a failed save. Results 1, 2 and 4 put the cursor in the
        // field concerned, and 9 gets a box here.
        switch (m_reader.GetSaveResult()) {
        case 1: m_dataPage->m_nazw->setFocus(); break;
        case 2: m_dataPage->m_kod->setFocus(); break;
        case 4: m_dataPage->m_pesel->setFocus(); break;
        case 9: VeyMessageBox(QStringLiteral("ERR_UNKNOWN")); break;
        default: break;
        }
        return;
    }
    // The shared list of schools changes only after a successful save, so a name from an abandoned
    // edit does not get into it.
    if (CUDS* uds = GetUDS())
        ReaderChecks::UpdateSchools(uds->m_schools, m_reader.GetSzk());
    Finish(QDialog::Accepted);
}

void CReaderDlg::OnCancel()
{
    // A reader who is only shown cannot have edits, so the window closes without collecting or
    // asking.
    if (!m_readOnly && m_dataPage) {
        CollectPages();
        if (m_reader.IsModified() &&
            VeyMessageBox(QStringLiteral("Czy chcesz zrezygnować z edycji rekordu ?\n\r\n\rDane nie zostaną zapisane."),
                          Vey::MB_DISCARD_QUESTION,
                          QStringLiteral("Dane zostały zmodyfikowane.")) != Vey::IDYES)
            return;
    }
    Finish(QDialog::Rejected);
}

// Puts the code of a card into the form if no reader has it yet. Only the field changes; the code
// reaches the record through CollectPages and the database through OnOK.
void CReaderDlg::OnCardInserted(const CardRead& card)
{
    CCardUidLookup lookup;
    const int owner = lookup.FindReader(card);
    // The first two characters of the text from UidToHex are left out of the code; an ID card
    // gives an empty code.
    const QString code = card.idCard ? QString() : CCardUidLookup::UidToHex(card.uid).mid(2);
    m_tabs->SelectPage(0);
    if (owner > 0) {
        // When the card already belongs to the reader in this window, nothing needs to change and
        // no box appears.
        if (owner != m_reader.GetId()) {
            VeyMessageBox(QStringLiteral("Inny czytelnik (") + lookup.ReaderName(owner) +
                              QStringLiteral(") posiada już kod tej karty RFID!"),
                          Vey::MB_OK | Vey::MB_ICONINFORMATION);
        }
        return;
    }
    // Finding no owner may also mean that the lookup failed. The error is tested before binding,
    // so such a card is not taken for a free one.
    if (!lookup.m_error.isEmpty()) {
        VeyMessageBox(lookup.m_error, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    if (code.isEmpty())
        return; // an ID card carries no code to bind
    // A reader without a stored code gets the new one at once; an existing code is replaced only
    // after a yes.
    if (m_reader.GetKodRfid().isEmpty() ||
        VeyMessageBox(QStringLiteral("Ten czytelnik posiada już kod RFID!\r\nCzy zamienić kod?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES) {
        m_dataPage->m_cardCode->setText(code);
        m_dataPage->m_clearCard->setEnabled(true);
    }
}

void CReaderDlg::OnReport()
{
    if (s_personalDataReport)
        s_personalDataReport(this, m_reader.GetId());
}

// For a new reader m_readerId stays 0 even after the save, so his id comes from m_reader. An OK
// without changes gives 0 for him.
int CReaderDlg::GetReaderId() const
{
    if (m_readerId != 0)
        return m_readerId;
    return m_saved ? m_reader.GetId() : 0;
}
