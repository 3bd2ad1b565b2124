/*
 * Shows one reader of the central repository for editing and saves him, with his arrears on a
 * second page. InitDialog loads him into m_reader and fills the fields. OnOK and OnUpdateLibrary
 * then take the same path: Validate, CollectFields, HasChanges, Save; the second also carries the
 * saved change into the library's own database. m_reader holds a loaded and an edited copy, so the
 * fields must be collected before it is asked about changes or told to save. The arrears have
 * their own buttons and go through CArrears, apart from that save.
 */
#include "CRepositoryReaderDlg.h"

#include "CArrears.h"
#include "CArrearsEditDlg.h"
#include "CRepositorySync.h"
#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

// Builds the widgets and their connections only; no reader is read here. InitDialog fills the
// fields at each run, so one dialog object can be run again with another m_repositoryId.
CRepositoryReaderDlg::CRepositoryReaderDlg(QWidget* parent, CSQLConnection* repository, CSQLConnection* main, int school)
    : QDialog(parent), m_repo(repository), m_main(main), m_reader(repository, main, school), m_school(school)
{
    m_today = [] { return DateFromToday(0); };
    m_tabs = new QTabWidget(this);
    auto* data = new QWidget;
    auto* form = new QFormLayout(data);
    // The input rules of the fields: mask type (CVEYEditMask), whether empty is valid, and the length.
    const auto edit = [data](int type, bool emptyAllowed, int max) {
        auto* e = new CVEYEdit(data);
        e->SetType(type, emptyAllowed);
        // A max of 0 sets no length here. The PESEL and password fields use it, and Validate
        // bounds them instead: 11 digits, and 3 to 10 characters.
        if (max > 0)
            e->setMaxLength(max);
        return e;
    };
    m_nazw = edit(3, false, 20);
    m_imie = edit(3, false, 15);
    m_teacher = new QCheckBox(QStringLiteral("Nau&czyciel"), data);
    m_assigned = new QCheckBox(QStringLiteral("Przypisz do &bieżącej placówki"), data);
    m_klasa = edit(7, false, 6);
    m_klasaLabel = new QLabel(QStringLiteral("&Klasa"), data);
    m_klasaLabel->setBuddy(m_klasa);
    m_szk = new QComboBox(data);
    // Editable, so that a school not yet on the list can be typed; UpdateSchoolNames adds it to
    // the list after the save.
    m_szk->setEditable(true);
    m_szk->setMaxVisibleItems(7);
    m_szk->lineEdit()->setMaxLength(10);
    m_pesel = edit(16, true, 0);
    m_adres = edit(0, true, 500);
    m_tel = edit(0, true, 12);
    m_kod = edit(0, true, 150);
    m_haslo = edit(9, true, 0);
    m_uwagi = edit(0, true, 100);
    form->addRow(QStringLiteral("&Nazwisko"), m_nazw);
    form->addRow(QStringLiteral("&Imię"), m_imie);
    form->addRow(QString(), m_teacher);
    form->addRow(m_klasaLabel, m_klasa);
    form->addRow(QStringLiteral("&Szkoła"), m_szk);
    form->addRow(QStringLiteral("&PESEL"), m_pesel);
    form->addRow(QStringLiteral("&Adres"), m_adres);
    form->addRow(QStringLiteral("&Telefon"), m_tel);
    form->addRow(QStringLiteral("Ko&d kreskowy"), m_kod);
    form->addRow(QStringLiteral("&Hasło"), m_haslo);
    form->addRow(QStringLiteral("&Uwagi"), m_uwagi);
    form->addRow(QString(), m_assigned);
    m_tabs->addTab(data, QStringLiteral("Dane"));

    auto* arrears = new QWidget;
    auto* al = new QVBoxLayout(arrears);
    m_arrears = new QTreeWidget(arrears);
    m_arrears->setRootIsDecorated(false);
    m_arrears->setColumnCount(2);
    m_arrears->setHeaderLabels({QStringLiteral("Szkoła"), QStringLiteral("Ilość")});
    m_arrears->header()->setStretchLastSection(false);
    m_arrears->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_arrears->setSelectionMode(QAbstractItemView::SingleSelection);
    m_newArrears = new QPushButton(QStringLiteral("&Nowy"), arrears);
    m_editArrears = new QPushButton(QStringLiteral("&Edytuj"), arrears);
    m_deleteArrears = new QPushButton(QStringLiteral("&Usuń"), arrears);
    auto* arrearsButtons = new QHBoxLayout;
    arrearsButtons->addStretch();
    arrearsButtons->addWidget(m_newArrears);
    arrearsButtons->addWidget(m_editArrears);
    arrearsButtons->addWidget(m_deleteArrears);
    al->addWidget(m_arrears);
    al->addLayout(arrearsButtons);
    m_tabs->addTab(arrears, QStringLiteral("Zaległości"));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Anuluj"), this);
    m_update = new QPushButton(QStringLiteral("&Aktualizuj"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_update);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &CRepositoryReaderDlg::OnOK);
    // Escape arrives at OnCancel too, through the reject override, so it asks the same question
    // about unsaved changes.
    connect(m_cancel, &QPushButton::clicked, this, &CRepositoryReaderDlg::OnCancel);
    connect(m_teacher, &QCheckBox::clicked, this, &CRepositoryReaderDlg::OnTeacherClicked);
    connect(m_update, &QPushButton::clicked, this, &CRepositoryReaderDlg::OnUpdateLibrary);
    connect(m_newArrears, &QPushButton::clicked, this, &CRepositoryReaderDlg::OnNewArrears);
    connect(m_editArrears, &QPushButton::clicked, this, &CRepositoryReaderDlg::OnEditArrears);
    connect(m_arrears, &QTreeWidget::itemDoubleClicked, this, &CRepositoryReaderDlg::OnEditArrears);
    connect(m_deleteArrears, &QPushButton::clicked, this, &CRepositoryReaderDlg::OnDeleteArrears);
    m_exec = [](QDialog& d) { return d.exec(); };
}

// A failed load ends as Rejected without showing the form, so to the opener it looks like a
// cancelled run, with m_changed false.
int CRepositoryReaderDlg::exec()
{
    if (!InitDialog())
        return QDialog::Rejected;
    return QDialog::exec();
}

// Takes the name from the loaded copy, not from the text now in the fields.
QString CRepositoryReaderDlg::GetReaderName() const
{
    return m_reader.Loaded().NAZW + QLatin1Char(' ') + m_reader.Loaded().IMIE;
}

bool CRepositoryReaderDlg::InitDialog()
{
    m_changed = false;
    m_tabs->setCurrentIndex(0);
    // Id 0 skips the query and counts as no row. An id whose reader is no longer found gives the
    // same result, and both go on as an empty form for a new reader.
    const Loaded read = m_repositoryId == 0 ? Loaded::NoRow : m_reader.LoadById(m_repositoryId);
    m_readFailed = read == Loaded::Failed;
    if (m_readFailed) {
        Sql::TellReadFailure(QStringLiteral("danych czytelnika z repozytorium"), m_reader.ReadError());
        return false;
    }
    // Clears what an earlier run may have left, so that GetId gives 0 and the steps below treat
    // the reader as new.
    if (read == Loaded::NoRow)
        m_reader.Reset();
    const bool loaded = m_reader.GetId() != 0;
    setWindowTitle(loaded ? GetReaderName() : QStringLiteral("Nowy czytelnik"));
    m_szk->clear();
    if (m_schools)
        m_szk->addItems(*m_schools);
    m_nazw->setText(m_reader.GetNazw());
    m_imie->setText(m_reader.GetImie());
    m_klasa->setText(m_reader.GetKlasa());
    // Must come after the list is filled: adding items to an empty combo box selects the first
    // one, which would otherwise stand as this reader's school.
    m_szk->setEditText(m_reader.GetSzk());
    m_adres->setText(m_reader.GetAdres());
    m_tel->setText(m_reader.GetTel());
    m_kod->setText(m_reader.GetKod());
    m_haslo->setText(m_reader.GetHaslo());
    m_uwagi->setText(m_reader.GetUwagi());
    // Being a teacher is not a field of its own. It follows from the class, and the class field is
    // hidden while the box is ticked.
    m_teacher->setChecked(ReaderGroups::IsTeacher(m_klasa->text()));
    m_klasa->setVisible(!m_teacher->isChecked());
    m_klasaLabel->setVisible(!m_teacher->isChecked());
    m_assigned->setEnabled(true);
    // For a new reader the box starts unticked, so he is linked to this institution only if the
    // user ticks it.
    m_assigned->setChecked(loaded && m_reader.IsAssignedTo(m_school));
    // The library's own reader is the one his link to this institution names.
    m_libraryId = loaded ? m_reader.LocalIdAt(m_school) : 0;
    // Updating the library and adding arrears both need the ID of a stored reader, which a new one
    // does not have yet.
    m_update->setEnabled(loaded);
    m_newArrears->setEnabled(loaded);
    m_pesel->setText(m_reader.GetPesel());
    FillArrears();
    (loaded ? static_cast<QWidget*>(m_ok) : static_cast<QWidget*>(m_nazw))->setFocus();
    return true;
}

// Connected to clicked and not to toggled, so the setChecked in InitDialog does not run it and
// overwrite the class just loaded.
void CRepositoryReaderDlg::OnTeacherClicked(bool checked)
{
    if (checked) {
        // The hidden class field must still hold a text, because Validate checks it and it does
        // not allow empty.
        m_klasa->setText(ReaderGroups::TeacherClass());
    } else {
        // Unticking goes back to the loaded values. With a loaded class 3a changed by hand to 4b,
        // ticking and unticking gives 3a again, and a school typed meanwhile is replaced as well.
        m_klasa->setText(m_reader.GetKlasa());
        m_szk->setEditText(m_reader.GetSzk());
    }
    m_klasa->setVisible(!checked);
    m_klasaLabel->setVisible(!checked);
}

// The page comes forward first, so that the field taking the focus is in view. With null only the
// page changes.
void CRepositoryReaderDlg::SelectData(QWidget* focus)
{
    m_tabs->setCurrentIndex(0);
    if (focus)
        focus->setFocus();
}

// Stops at the first rule broken and leaves the user at that field. Rules that need the database,
// such as a code or PESEL already taken, are left to Save.
bool CRepositoryReaderDlg::Validate()
{
    const QString h = m_haslo->text();
    const int n = int(h.size());
    bool passwordOk = n == 0;
    // An empty password passes, "ab" is too short and "abc" passes. "Vey12" is refused in upper or
    // lower case unless it is exactly the loaded password, so a reader who already has such a one
    // can still have his other data saved.
    if (n >= 3 && n <= 10)
        passwordOk = !h.startsWith(QStringLiteral("vey"), Qt::CaseInsensitive) || h == m_reader.GetHaslo();
    if (!passwordOk) {
        SelectData(nullptr);
        VeyMessageBox(QStringLiteral("Hasło musi mieć od 3 do 10 znaków\n\r\n\ri nie może rozpoczynać się od \"vey\"."),
                      Vey::MB_OK | Vey::MB_ICONINFORMATION, QStringLiteral("VEY Lumetra"));
        m_haslo->setFocus();
        return false;
    }
    for (CVEYEdit* e : {m_nazw, m_imie, m_klasa, m_adres, m_tel, m_haslo, m_uwagi})
        if (!e->IsValid()) {
            SelectData(e);
            return false;
        }
    const QString pesel = m_pesel->text().trimmed();
    // The PESEL may be left empty. Otherwise its length and digits are checked first, so that
    // CheckPesel gets a text of 11 characters.
    if (!pesel.isEmpty()) {
        if (!m_pesel->IsValid() || pesel.size() != 11) {
            VeyMessageBox(QStringLiteral("Numer PESEL musi być 11 cyfrową liczbą."));
            SelectData(m_pesel);
            return false;
        }
        if (!CheckPesel(pesel)) {
            VeyMessageBox(QStringLiteral("Wpisany numeru PESEL jest nieprawidłowy."));
            SelectData(m_pesel);
            return false;
        }
    }
    return true;
}

// Copies the form into the edited record and leaves the loaded one alone, which is what HasChanges
// compares with. It checks and writes nothing, so OnCancel can call it on unfinished input, and a
// repeated call simply overwrites the last one.
void CRepositoryReaderDlg::CollectFields()
{
    const bool loaded = m_reader.GetId() != 0;
    m_reader.SetNazw(m_nazw->text());
    m_reader.SetImie(m_imie->text());
    m_reader.SetKlasa(m_klasa->text());
    m_reader.SetSzk(m_szk->currentText());
    m_reader.SetKod(m_kod->text());
    m_reader.SetAdres(m_adres->text());
    m_reader.SetTel(m_tel->text());
    m_reader.SetHaslo(m_haslo->text().trimmed());
    m_reader.SetUwagi(m_uwagi->text());
    // A loaded reader keeps his DATAPR, while a new one gets today. DATAAM becomes today for both.
    m_reader.SetDataPr(loaded ? m_reader.GetDataPr() : m_today());
    m_reader.SetDataAm(m_today());
    if (!loaded)
        m_reader.SetUserPrId(m_userId);
    m_reader.SetUserAmId(m_userId);
    // The second argument means remove, hence the negation: a ticked box adds the link. Without an
    // institution (0) the links are left alone.
    if (m_school > 0)
        m_reader.SetAssignment(m_school, !m_assigned->isChecked());
    m_reader.SetPesel(m_pesel->text().trimmed());
}

void CRepositoryReaderDlg::OnOK()
{
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    // Takes the focus from the field being typed in, so that its focus-out handling is done before
    // the texts are checked.
    m_ok->setFocus();
    if (!Validate())
        return;
    CollectFields();
    m_changed = m_reader.HasChanges() != 0;
    // With no change the form closes as accepted without a write. The opener tells this case from
    // a saved one by m_changed.
    if (!m_changed) {
        accept();
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy dane są poprawne?"), Vey::MB_YESNO | Vey::MB_ICONQUESTION,
                      QStringLiteral("Dane zostały zmodyfikowane.")) == Vey::IDNO)
        return;
    // Save returns nonzero on success, the reverse of GetStatus, where Saved is 0. After a refusal
    // the form stays open with the typed data.
    if (!m_reader.Save()) {
        FocusBySaveStatus();
        return;
    }
    UpdateSchoolNames();
    accept();
}

// Call it only after a refused save, since Saved would fall into the default branch. The first
// three cases only bring up the field concerned.
void CRepositoryReaderDlg::FocusBySaveStatus()
{
    switch (m_reader.GetStatus()) {
    case CRepositoryReader::SamePerson: SelectData(m_nazw); break;
    case CRepositoryReader::CodeTaken: SelectData(m_kod); break;
    case CRepositoryReader::PeselTaken: SelectData(m_pesel); break;
    case CRepositoryReader::ChangedElsewhere: break; // told by the save
    default: VeyMessageBox(QStringLiteral("ERR_UNKNOWN")); break;
    }
}

void CRepositoryReaderDlg::UpdateSchoolNames()
{
    if (!m_schools)
        return;
    const QString szk = m_reader.Loaded().SZK;
    // The match ignores case and the entry takes the saved spelling: "sp 5" on the list becomes
    // "SP 5" and no second entry is added. The list is the opener's own, so the change outlives
    // the dialog.
    for (QString& s : *m_schools)
        if (s.compare(szk, Qt::CaseInsensitive) == 0) {
            s = szk;
            return;
        }
    m_schools->append(szk);
}

void CRepositoryReaderDlg::OnUpdateLibrary()
{
    const CRepositoryReaderRecord& r = m_reader.Loaded();
    const QString text = r.NAZW + QLatin1Char(' ') + r.IMIE + QStringLiteral(", ") + r.KLASA + QLatin1Char(' ') + r.SZK;
    // Read to make sure that the library still has this reader before anything is written. An id
    // of 0 means no link and needs no query.
    const Loaded local = m_libraryId == 0 ? Loaded::NoRow : m_reader.LoadLocalReaderById(m_libraryId);
    if (local == Loaded::Failed) {
        Sql::TellReadFailure(QStringLiteral("danych czytelnika z bazy biblioteki"), m_reader.ReadError());
        return;
    }
    if (local == Loaded::NoRow) {
        VeyMessageBox(text + QStringLiteral("\r\nnie występuje na liście czytelników"));
        return;
    }
    if (VeyMessageBox(QStringLiteral("Czy chcesz aktualizować dane: \r\n") + text + QLatin1Char('?'), Vey::MB_YESNO,
                      QStringLiteral("Aktualizacja danych")) != Vey::IDYES)
        return;
    m_ok->setFocus();
    if (!Validate())
        return;
    CollectFields();
    if (!m_reader.HasChanges())
        return;
    // The repository row as it stands before the save: the library's reader takes only what the save changes.
    CRepositorySync sync(m_repo, m_main, m_school, QString());
    CRepositorySync::Row before;
    // Has to run before Save, since afterwards the old values are gone. If the class goes from 3a
    // to 4a, the difference from this row shows that only the class is to be passed on. A failed
    // read stops here, with neither database written.
    if (sync.ReadRepositoryRow(m_reader.GetId(), before) != Loaded::Row) {
        Sql::TellReadFailure(QStringLiteral("danych czytelnika z repozytorium"), QString());
        return;
    }
    // The repository row is written by the save, after its checks of the same person, the code and the
    // PESEL, so that a refused save leaves the row as it was.
    if (!m_reader.Save()) {
        FocusBySaveStatus();
        return;
    }
    // Set as soon as the repository is saved, so the opener learns of the change even if the
    // library's part fails below.
    m_changed = true;
    UpdateSchoolNames();
    // Then the library's reader takes the saved data through his link, as a synchronisation would; a
    // reader no longer assigned to this institution is no longer the library's reader.
    if (!m_reader.IsAssignedTo(m_school)) {
        accept();
        return;
    }
    // A failure here does not undo the repository's save. The user is told, and the form still
    // closes as accepted.
    if (!sync.PullChanges(m_libraryId, m_reader.GetId(), before) || !sync.m_errors.isEmpty())
        VeyMessageBox(sync.m_errors.isEmpty() ? QStringLiteral("Nie zaktualizowano czytelnika w bibliotece.")
                                              : sync.m_errors.join(QLatin1Char('\n')),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    accept();
}

// The fields are collected without Validate, because nothing is written on this path. With
// changes, only a clear yes leaves the form.
void CRepositoryReaderDlg::OnCancel()
{
    CollectFields();
    if (m_reader.HasChanges() &&
        VeyMessageBox(QStringLiteral("Czy chcesz zrezygnować z edycji rekordu ?\n\r\n\rDane nie zostaną zapisane."),
                      Vey::MB_DISCARD_QUESTION,
                      QStringLiteral("Dane zostały zmodyfikowane.")) != Vey::IDYES)
        return;
    // The base class must be named: the dialog's own reject leads back to OnCancel and would call
    // it without end.
    QDialog::reject();
}

void CRepositoryReaderDlg::FillArrears()
{
    // Cleared before the read, so that a new reader or a failed read shows an empty list and not
    // the rows of the reader before.
    m_arrears->clear();
    QList<ArrearsRow> rows;
    if (m_reader.GetId() == 0 || !CArrears(m_repo).List(m_reader.GetId(), rows))
        return;
    for (const ArrearsRow& r : std::as_const(rows)) {
        auto* item = new QTreeWidgetItem(m_arrears, {r.schoolName, QString::number(r.count)});
        // The arrears ID travels unseen in column 0, where SelectedArrears picks it up for editing
        // and deleting.
        item->setData(0, Qt::UserRole, r.id);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    }
}

int CRepositoryReaderDlg::SelectedArrears()
{
    const QList<QTreeWidgetItem*> selected = m_arrears->selectedItems();
    if (selected.isEmpty()) {
        VeyMessageBox(QStringLiteral("Nie wybrano zaległości"));
        return 0;
    }
    return selected.first()->data(0, Qt::UserRole).toInt();
}

void CRepositoryReaderDlg::OnNewArrears()
{
    if (m_reader.GetId() == 0)
        return;
    CArrearsEditDlg dlg(this, m_repo, m_reader.GetId());
    // The list is read again only after an accepted form; a cancelled one leaves it as it stands.
    if (m_exec(dlg) == QDialog::Accepted)
        FillArrears();
}

// Also runs on a double click, which has selected the row by then. The ID passed as the last
// argument is what sets this apart from adding a new row.
void CRepositoryReaderDlg::OnEditArrears()
{
    const int id = SelectedArrears();
    if (id <= 0)
        return;
    CArrearsEditDlg dlg(this, m_repo, m_reader.GetId(), id);
    if (m_exec(dlg) == QDialog::Accepted)
        FillArrears();
}

void CRepositoryReaderDlg::OnDeleteArrears()
{
    const int id = SelectedArrears();
    if (id <= 0)
        return;
    (void)CArrears(m_repo).Delete(id);
    // The result of the delete is not looked at; the list read again shows whether the row is
    // gone.
    FillArrears();
}
