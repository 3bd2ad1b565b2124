/*
 * Edits one subject heading with its UKD, its rejected forms and its see-also references, and
 * saves them together on OK. For an existing heading OnInitDialog reads the record, a version text
 * and the rejected forms; the button handlers then change only the list controls. accept collects
 * the controls into a record and a list of forms and passes them to HeadingGroups, along with the
 * state that was loaded. The caller sets m_bNew and m_nHeadingId before the first exec or show. A
 * failed read blocks both opening through exec and saving.
 */
#include "CSubjectHeadingDlg.h"

#include "db/SqlStatement.h"

#include "db/AppContext.h"
#include "AuthoritySql.h"
#include "CHeadingPickerDlg.h"
#include "CHeadingTextDlg.h"
#include "db/CProgramSettings.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYListCtrl.h"
#include "db/VeyMessageBox.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QPushButton* Button(QWidget* parent, const QString& text, int id)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    // In a QDialog an auto-default button takes over Enter when it gets the focus. Turning that
    // off leaves Enter to the OK button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

CSubjectHeadingDlg::CSubjectHeadingDlg(QWidget* parent, CSQLConnection* connection)
    : QDialog(parent)
    , m_connection(connection ? connection : &VeyApp().m_mainConnection)
{
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    auto* first = new QWidget(m_tabs);
    auto* g1 = new QGridLayout(first);
    g1->addWidget(new QLabel(QStringLiteral("Forma właściwa:"), first), 0, 0, 1, 3);
    m_heading = new CVEYEdit(first);
    m_heading->SetType(0, true);
    g1->addWidget(m_heading, 1, 0, 1, 3);
    g1->addWidget(new QLabel(QStringLiteral("UKD:"), first), 2, 0, 1, 3);
    m_ukd = new CVEYEdit(first);
    m_ukd->SetType(0, true);
    g1->addWidget(m_ukd, 3, 0, 1, 3);
    g1->addWidget(new QLabel(QStringLiteral("Hasła odrzucone:"), first), 4, 0, 1, 3);
    m_rejected = new CVEYListCtrl(first);
    m_rejected->InsertColumn(0, QStringLiteral("Temat"), Qt::AlignLeft, 360);
    g1->addWidget(m_rejected, 5, 0, 1, 3);
    QPushButton* add = Button(first, QStringLiteral("Nowe"), 1324);
    QPushButton* edit = Button(first, QStringLiteral("Edytuj"), 1349);
    QPushButton* remove = Button(first, QStringLiteral("Usuń"), 1350);
    g1->addWidget(add, 6, 0);
    g1->addWidget(edit, 6, 1);
    g1->addWidget(remove, 6, 2);
    m_tabs->addTab(first, QStringLiteral("Hasło przedmiotowe"));
    auto* second = new QWidget(m_tabs);
    auto* g2 = new QGridLayout(second);
    g2->addWidget(new QLabel(QStringLiteral("Odsyłacze:"), second), 0, 0, 1, 2);
    m_references = new CVEYListCtrl(second);
    m_references->InsertColumn(0, QStringLiteral("Hasło"), Qt::AlignLeft, 360);
    g2->addWidget(m_references, 1, 0, 1, 2);
    QPushButton* fetch = Button(second, QStringLiteral("Pobierz"), 1361);
    QPushButton* drop = Button(second, QStringLiteral("Usuń"), 1364);
    g2->addWidget(fetch, 2, 0);
    g2->addWidget(drop, 2, 1);
    m_tabs->addTab(second, QStringLiteral("Odsyłacze"));
    layout->addWidget(m_tabs);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSubjectHeadingDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    connect(add, &QPushButton::clicked, this, &CSubjectHeadingDlg::OnNewRejected);
    connect(edit, &QPushButton::clicked, this, &CSubjectHeadingDlg::OnEditRejected);
    connect(remove, &QPushButton::clicked, this, &CSubjectHeadingDlg::OnRemoveRejected);
    connect(fetch, &QPushButton::clicked, this, &CSubjectHeadingDlg::OnFetchReference);
    connect(drop, &QPushButton::clicked, this, &CSubjectHeadingDlg::OnRemoveReference);
    resize(440, 420);
}

CSubjectHeadingDlg::~CSubjectHeadingDlg() = default;

// Loads the data before anything is shown, so after a failed read the dialog never appears and the
// caller gets Rejected, the same result as a cancel.
int CSubjectHeadingDlg::exec()
{
    if (!m_initialised)
        OnInitDialog();
    if (m_readFailed)
        return QDialog::Rejected;
    return QDialog::exec();
}

void CSubjectHeadingDlg::showEvent(QShowEvent* event)
{
    // Covers a dialog opened with show instead of exec. exec has already loaded the data by this
    // point.
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CSubjectHeadingDlg::UpdateTabText()
{
    // Index 1 is the references tab, so three references give 'Odsyłacze ( 3 )'. The list doesn't
    // update the caption itself; whatever changes its count has to call this.
    m_tabs->setTabText(1, QStringLiteral("Odsyłacze ( %1 )").arg(m_references->GetItemCount()));
}

void CSubjectHeadingDlg::OnInitDialog()
{
    m_initialised = true;
    m_readFailed = false;
    m_heading->setMaxLength(100);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    m_tabs->setCurrentIndex(0);
    // A new heading has nothing to read: the lists stay empty, and so do the loaded forms and
    // version.
    if (m_bNew) {
        setWindowTitle(QStringLiteral("Nowe hasło"));
        UpdateTabText();
        return;
    }
    setWindowTitle(QStringLiteral("Modyfikacja hasła"));
    QList<QPair<int, QString>> rows, rejectedRows, versionRows;
    QString error;
    // The heading's form is filled only from the stored heading and its rejected forms: OK writes them
    // all back.
    if (!AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT SKL_ID, COALESCE(SKL_DANE, '') FROM SLOWA_KL WHERE SKL_ID = %1").arg(m_nHeadingId),
                                rows, &error) ||
        !AuthoritySql::IntTexts(m_connection,
                                QStringLiteral("SELECT SKL_ID, %1 FROM SLOWA_KL WHERE SKL_ID = %2")
                                    .arg(HeadingGroups::SubjectVersionSql(), QString::number(m_nHeadingId)),
                                versionRows, &error) ||
        !AuthoritySql::IntTexts(
            m_connection,
            QStringLiteral("SELECT SKL_ID, SKL_TEKST FROM SLOWA_KL WHERE SKL_WLASC = %1 AND SKL_ID <> SKL_WLASC ORDER BY SKL_ID")
                .arg(m_nHeadingId),
            rejectedRows, &error)) {
        // accept tests this flag, so a dialog left with empty fields can't overwrite the stored
        // heading and its forms.
        m_readFailed = true;
        Sql::TellReadFailure(QStringLiteral("hasła przedmiotowego. Hasło nie zostanie otwarte do modyfikacji"), error);
        return;
    }
    SubjectAuthorityRecord record;
    // Missing means that no row has this id, not that the record text is empty.
    m_bRecordMissing = rows.isEmpty();
    // Kept unchanged while the user edits and passed back to SaveModifiedSubject, which thus knows
    // the state that the edits started from.
    m_loadedVersion = versionRows.isEmpty() ? QString() : versionRows.first().second;
    if (!m_bRecordMissing) {
        record = SubjectAuthorityRecord::Parse(rows.first().second);
        m_heading->setText(record.heading);
        m_strLoadedHeading = record.heading;
    }
    // The query leaves out the heading itself, whose SKL_WLASC is its own id. For heading 5, rows
    // 8 and 9 with SKL_WLASC 5 are listed and row 5 is not. Each list row carries its database id
    // as item data, and m_loadedRejected keeps the forms as they were read.
    for (const auto& r : rejectedRows) {
        const int row = m_rejected->InsertItem(m_rejected->GetItemCount(), r.second);
        m_rejected->SetItemData(row, r.first);
        m_loadedRejected.append({r.second, r.first});
    }
    if (!m_bRecordMissing) {
        m_ukd->setText(record.ukd);
        for (const QString& ref : record.seeAlso)
            m_references->InsertItem(m_references->GetItemCount(), ref);
    }
    UpdateTabText();
}

// Compares exactly, so texts that differ only in case or blanks count as different entries.
bool CSubjectHeadingDlg::Listed(const CVEYListCtrl* list, const QString& text) const
{
    for (int k = 0; k < list->GetItemCount(); ++k)
        if (list->GetItemText(k, 0) == text)
            return true;
    return false;
}

void CSubjectHeadingDlg::OnNewRejected()
{
    // The check mode stays 0, so the prompt refuses just an empty text; the duplicate test is done
    // here against the list.
    CHeadingTextDlg dlg(this, m_connection);
    dlg.m_strCaption = QStringLiteral("Forma odrzucona");
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (Listed(m_rejected, dlg.m_strText)) {
        VeyMessageBox(QStringLiteral("Hasło znajduje się już na liście"), Vey::MB_OK);
        return;
    }
    const int row = m_rejected->InsertItem(m_rejected->GetItemCount(), dlg.m_strText);
    // -1 marks a form that has no row in the database yet. accept passes it on as the form's id.
    m_rejected->SetItemData(row, -1);
}

void CSubjectHeadingDlg::OnEditRejected()
{
    const int row = m_rejected->GetSelectedItem();
    if (row < 0)
        return;
    CHeadingTextDlg dlg(this, m_connection);
    dlg.m_strCaption = QStringLiteral("Forma odrzucona");
    dlg.m_strText = m_rejected->GetItemText(row, 0);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (Listed(m_rejected, dlg.m_strText)) {
        VeyMessageBox(QStringLiteral("Hasło znajduje się już na liście"), Vey::MB_OK);
        return;
    }
    // Only the text changes; the item data keeps the id. A stored form 'Auta' with id 8 changed to
    // 'Samochody' is saved as 'Samochody' with id 8, not as a new form.
    m_rejected->SetItemText(row, 0, dlg.m_strText);
}

void CSubjectHeadingDlg::OnRemoveRejected()
{
    const int row = m_rejected->GetSelectedItem();
    if (row >= 0)
        m_rejected->DeleteItem(row);
}

// The single way in for references the user adds: it ignores an empty text, reports a duplicate
// and keeps the count on the tab right.
void CSubjectHeadingDlg::AddReference(const QString& text)
{
    if (text.isEmpty())
        return;
    if (Listed(m_references, text)) {
        VeyMessageBox(QStringLiteral("Hasło znajduje się już na liście"), Vey::MB_OK);
        return;
    }
    m_references->InsertItem(m_references->GetItemCount(), text);
    UpdateTabText();
}

void CSubjectHeadingDlg::OnFetchReference()
{
    CHeadingPickerDlg dlg(this, m_connection);
    dlg.m_nQueryKind = 20;
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Marked headings each become a reference.
    if (!dlg.m_astrChosenHeadings.isEmpty()) {
        for (const QString& t : dlg.m_astrChosenHeadings)
            if (!Listed(m_references, t))
                AddReference(t);
        return;
    }
    AddReference(dlg.m_strChosenHeading);
}

void CSubjectHeadingDlg::OnRemoveReference()
{
    const int row = m_references->GetSelectedItem();
    if (row >= 0)
        m_references->DeleteItem(row);
    UpdateTabText();
}

// Builds the record from the controls as they are now, with the references in list order. Rejected
// forms are not part of it; accept passes them separately.
SubjectAuthorityRecord CSubjectHeadingDlg::Record() const
{
    SubjectAuthorityRecord r;
    r.heading = m_heading->text();
    r.ukd = m_ukd->text();
    for (int k = 0; k < m_references->GetItemCount(); ++k)
        r.seeAlso.append(m_references->GetItemText(k, 0));
    return r;
}

void CSubjectHeadingDlg::accept()
{
    if (!m_initialised)
        OnInitDialog();
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    // Trimming serves the test only; the heading is saved as typed.
    if (m_heading->text().trimmed().isEmpty()) {
        VeyMessageBox(QStringLiteral("Brak formy podstawowej."), Vey::MB_OK);
        return;
    }
    QList<HeadingGroups::RejectedForm> rejected;
    for (int k = 0; k < m_rejected->GetItemCount(); ++k)
        rejected.append({m_rejected->GetItemText(k, 0), int(m_rejected->GetItemData(k))});
    HeadingGroups g(m_connection);
    // The two saves report success differently: a new heading by a number above 0, a changed one
    // by a bool.
    const bool ok = m_bNew ? g.SaveNewSubject(Record(), rejected) > 0
                           : g.SaveModifiedSubject(m_nHeadingId, Record(), m_loadedRejected, rejected, nullptr, m_loadedVersion);
    if (!ok) {
        VeyMessageBox(g.Message(), Vey::MB_OK | g.MessageFlags());
        // The dialog stays open after a failed save, with the user's edits still in the controls.
        return;
    }
    // Set only after a successful save, so the caller never gets a heading that was not stored.
    m_strHeading = m_heading->text();
    QDialog::accept();
}
