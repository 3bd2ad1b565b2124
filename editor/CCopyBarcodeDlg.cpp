/*
 * Shows one copy's inventory number, book and title read-only and lets only the barcode be
 * changed. The caller sets the public members first; exec() copies them into the fields before the
 * modal run, and OnOK cuts the typed code, compares it with the stored one and hands a changed one
 * to CopiesStore.
 */
#include "CCopyBarcodeDlg.h"

#include "CopiesStore.h"
#include "db/AppContext.h"
#include "db/VeyMessageBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CCopyBarcodeDlg::CCopyBarcodeDlg(QWidget* parent, CSQLConnection* connection) : QDialog(parent), m_pConnection(connection)
{
    setWindowTitle(QStringLiteral("Kod kreskowy"));
    auto* form = new QFormLayout;
    auto edit = [&](const QString& label, const char* id, bool readOnly) {
        auto* e = new QLineEdit;
        e->setObjectName(QString::fromLatin1(id));
        e->setReadOnly(readOnly);
        form->addRow(label, e);
        return e;
    };
    m_number = edit(QStringLiteral("Nr inw.:"), "1423", true);
    m_book = edit(QStringLiteral("Księga inw.:"), "1425", true);
    m_title = edit(QStringLiteral("Tytuł / Hasło:"), "1421", true);
    m_code = edit(QStringLiteral("Kod:"), "1426", false);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("&Anuluj"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, &CCopyBarcodeDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CCopyBarcodeDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CCopyBarcodeDlg::OnInitDialog()
{
    m_code->setText(m_strStoredBarcode);
    m_number->setText(m_strNumber);
    m_book->setText(m_strBook);
    m_title->setText(m_strTitle);
}

void CCopyBarcodeDlg::OnOK()
{
    bool cut = false;
    const QString code = CopiesStore::TruncateBarcode(m_code->text(), &cut);
    if (cut) {
        m_code->setText(code);
        VeyMessageBox(QStringLiteral("Kod kreskowy został skrócony do 150 znaków."), Vey::MB_OK);
    }
    // The comparison uses the code after cutting: with 150 characters stored, typing five more at
    // the end gives the stored code again, so the dialog closes as accepted and nothing is
    // written.
    if (code == m_strStoredBarcode) {
        accept();
        return;
    }
    // Without a connection of its own the dialog works on the main connection.
    CopiesStore store(m_pConnection ? m_pConnection : &VeyApp().m_mainConnection);
    QString message;
    if (!store.SetBarcode(m_nCopyId, code, message, &m_strStoredBarcode)) {
        // A code in use keeps the dialog open; a failed write is reported and the dialog ends.
        VeyMessageBox(message, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        // The two kinds of failure are told apart only by how the message begins, so rewording the
        // store's write error would change whether the dialog closes.
        if (!message.startsWith(QStringLiteral("Błąd zapisu")))
            return;
    }
    accept();
}
