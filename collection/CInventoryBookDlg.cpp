/*
 * Builds and runs the form in which one inventory book is added or changed. The caller sets the
 * connection, the new-book flag and the book id first, because the first exec() or show fills the
 * form from them, once. What was read stays in m_read, and accept() hands it to
 * InventoryBookRecord along with the typed values, so that a save can notice a field changed
 * elsewhere in the meantime. A failed read stops both the running of the dialog and the writing.
 */
#include "CInventoryBookDlg.h"

#include "InventoryBookRecord.h"
#include "InventoryBooks.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

CInventoryBookDlg::CInventoryBookDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("196"));
    setWindowTitle(QStringLiteral("Nowa księga inwentarzowa"));
    auto* layout = new QVBoxLayout(this);

    auto* marking = new QGroupBox(QStringLiteral("Oznaczenie"), this);
    auto* markingForm = new QFormLayout(marking);
    m_name = new CVEYEdit(marking);
    m_name->setObjectName(QStringLiteral("1270"));
    m_mark = new CVEYEdit(marking);
    m_mark->setObjectName(QStringLiteral("1267"));
    // Letters only: the desk reads a digit, blank or sign after a number as part of the number.
    m_mark->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\p{L}*")), m_mark));
    markingForm->addRow(QStringLiteral("Nazwa:"), m_name);
    markingForm->addRow(QStringLiteral("Wyr. lit.:"), m_mark);
    layout->addWidget(marking);

    auto* withdrawals = new QGroupBox(QStringLiteral("Ubytki"), this);
    auto* withdrawalsForm = new QFormLayout(withdrawals);
    m_lastNumber = new CVEYEdit(withdrawals);
    m_lastNumber->setObjectName(QStringLiteral("1269"));
    m_value = new CVEYEdit(withdrawals);
    m_value->setObjectName(QStringLiteral("1268"));
    withdrawalsForm->addRow(QStringLiteral("Ostatni nr:"), m_lastNumber);
    withdrawalsForm->addRow(QStringLiteral("Wartość:"), m_value);
    layout->addWidget(withdrawals);

    m_count = new QCheckBox(QStringLiteral("Uwzględniaj wartość przy liczeniu wartości ubytków lub księgozbioru"), this);
    m_count->setObjectName(QStringLiteral("1044"));
    layout->addWidget(m_count);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CInventoryBookDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void CInventoryBookDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

// Initialises before any window appears, so a book that cannot be read gives Rejected without the
// form being shown. showEvent() does the same for a dialog opened with show().
int CInventoryBookDlg::exec()
{
    if (!m_initialised)
        OnInitDialog();
    if (m_readFailed)
        return QDialog::Rejected;
    return QDialog::exec();
}

// Runs once per dialog object: the flag is set first, and exec(), showEvent() and accept() test
// it. A second run would replace what the user has typed with the stored or default values.
void CInventoryBookDlg::OnInitDialog()
{
    m_initialised = true;
    m_readFailed = false;
    m_name->setMaxLength(20);
    m_mark->setMaxLength(4);
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    if (!m_pConnection)
        m_pConnection = &VeyApp().m_mainConnection;
    if (m_bNew) {
        setWindowTitle(QStringLiteral("Nowa księga inwentarzowa"));
        m_name->clear();
        m_mark->clear();
        m_lastNumber->setText(QStringLiteral("0"));
        m_value->setText(QStringLiteral("0,00"));
        m_count->setChecked(false);
        return;
    }
    setWindowTitle(QStringLiteral("Modyfikacja księgi inwentarzowej"));
    InventoryBookRecord record(m_pConnection);
    // With withdrawn copies in the book, the last paper number can still be read and selected, but
    // not edited.
    if (record.HasWithdrawnCopies(m_nBookId))
        m_lastNumber->setReadOnly(true);
    InventoryBookFields& f = m_read;
    // The book's form is filled only from the stored book: OK writes the fields changed over what it read.
    if (const Loaded read = record.Load(m_nBookId, f); read != Loaded::Row) {
        // A missing row and a failed read differ only in the message. Both leave the flag set, so
        // exec() returns Rejected.
        m_readFailed = true;
        if (read == Loaded::Failed)
            Sql::TellReadFailure(QStringLiteral("księgi inwentarzowej"), record.Error());
        else
            VeyMessageBox(QStringLiteral("Księga inwentarzowa o id = %1 nie istnieje.").arg(m_nBookId), Vey::MB_OK | Vey::MB_ICONERROR);
    } else {
        m_name->setText(f.name);
        m_mark->setText(f.mark);
        m_lastNumber->setText(f.lastNumber);
        m_value->setText(f.value);
        m_count->setChecked(f.countRetro);
        // The book stored under this name keeps its name and mark. accept() passes the enabled
        // state of the name field to Check(), so disabling it here also changes how the fields are
        // checked.
        if (f.name == InventoryBooks::kMainBookName) {
            m_name->setEnabled(false);
            m_mark->setEnabled(false);
        }
    }
}

void CInventoryBookDlg::accept()
{
    if (!m_initialised)
        OnInitDialog();
    if (m_readFailed)
        return; // nothing was read, so nothing is written back
    InventoryBookFields f;
    f.name = m_name->text();
    // Only the mark is trimmed; the name, the number and the value go on as typed.
    f.mark = m_mark->text().trimmed();
    f.lastNumber = m_lastNumber->text();
    f.value = m_value->text();
    f.countRetro = m_count->isChecked();
    InventoryBookRecord record(m_pConnection);
    // An empty answer means the fields are accepted. Otherwise it is the text to show, and the
    // dialog stays open with nothing written.
    const QString refusal = record.Check(f, m_bNew != 0, m_name->isEnabled(), m_nBookId);
    if (!refusal.isEmpty()) {
        VeyMessageBox(refusal, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // A write that fails is reported and the dialog stays open with the values typed. A field another
    // workstation changed too is written over only after a question.
    bool saved = record.Save(f, m_bNew != 0, m_nBookId, m_read);
    // Repeats as long as a save fails on clashing columns and the user agrees to overwrite them. A
    // failure without such columns leaves the loop and is reported below.
    while (!saved && !record.ClashingColumns().isEmpty()) {
        if (!ChangedColumns::AskToOverwrite(ChangedColumns::Question(QStringLiteral("Dane księgi inwentarzowej"), record.Clashing())))
            return;
        const QStringList columns = record.ClashingColumns();
        // The clashing columns are read again into m_read.stored, so the next Save() works against
        // the values now in the database. If yet another change comes in between, the question is
        // asked again.
        if (record.ReadStored(m_nBookId, columns, m_read.stored) == Loaded::Failed) {
            Sql::TellReadFailure(QStringLiteral("księgi inwentarzowej"), record.Error());
            return;
        }
        saved = record.Save(f, m_bNew != 0, m_nBookId, m_read);
    }
    // A refusal brings its own complete message, which replaces the general one; other error texts
    // are appended to it.
    if (!saved) {
        QString text = QStringLiteral("Błąd zapisu księgi inwentarzowej!");
        if (record.Refused())
            text = record.Error();
        else if (!record.Error().isEmpty())
            text += QStringLiteral("\n\n") + record.Error();
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    QDialog::accept();
}

// The members must be set before exec(), which loads the form from them. False covers a cancelled
// dialog and a book that could not be read.
bool RunInventoryBookDialog(QWidget* parent, CSQLConnection* connection, bool isNew, int bookId)
{
    CInventoryBookDlg dlg(parent);
    dlg.m_pConnection = connection;
    dlg.m_bNew = isNew ? 1 : 0;
    dlg.m_nBookId = bookId;
    return dlg.exec() == QDialog::Accepted;
}
