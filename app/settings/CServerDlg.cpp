/*
 * Edits one row of SERVER, or inserts a new one when m_nServerId is 0 or less. The first show
 * loads an existing row twice: once into m_stored, which the save uses to notice changes made
 * elsewhere, and once to fill the edits. OK goes through accept to Save, and the dialog closes
 * only when the database took the data. Save compares the edits with the values loaded and writes
 * the differences, so an existing server whose load failed cannot be saved.
 */
#include "CServerDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/ChangedColumns.h"
#include "db/SqlStatement.h"
#include "ui/CVEYEdit.h"
#include "db/SharedSecret.h"
#include "db/VEYTable.h"
#include "db/VeyMessageBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Column order of SERVER.
enum { ColId, ColNum, ColName, ColAddress, ColPort, ColDatabase, ColUser, ColPass, ColCharset };
// The columns a save of an existing server writes when changed.
const QStringList kWritten{QStringLiteral("SRV_ADRES"), QStringLiteral("SRV_PORT"), QStringLiteral("SRV_DATABASE"),
                           QStringLiteral("SRV_USER"), QStringLiteral("SRV_PASS")};
} // namespace

CServerDlg::CServerDlg(CSQLConnection* connection, QWidget* parent)
    : QDialog(parent)
    , m_connection(connection)
{
    setWindowTitle(QStringLiteral("Informacje o serwerze:"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto edit = [&](const char* id, const char* label) {
        auto* e = new CVEYEdit(this);
        e->setObjectName(QLatin1String(id));
        e->SetType(0, true);
        form->addRow(new QLabel(QString::fromUtf8(label), this), e);
        return e;
    };
    m_name = edit("1676", "Nazwa:");
    m_address = edit("1686", "Adres:");
    m_port = edit("1677", "Port:");
    m_database = edit("1678", "Baza danych:");
    m_user = edit("1679", "Użytkownik:");
    m_password = edit("1680", "Hasło:");
    m_password->setEchoMode(QLineEdit::Password);
    // The lambda gave this edit type 0 like the others; the port then gets its own type and the
    // range of TCP port numbers.
    m_port->SetType(2, true);
    m_port->SetRange(0, 65535);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    CVEYEdit::MarkAsCancel(buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // textEdited fires for typing but not for setText, so filling the edit in OnInitDialog does
    // not count as a new password.
    connect(m_password, &QLineEdit::textEdited, this, [this] { m_passwordEdited = true; });
}

CServerDlg::~CServerDlg() = default;

// A dialog can be shown more than once; m_initialised keeps a later show from reloading the row
// over what the user typed.
void CServerDlg::showEvent(QShowEvent* event)
{
    if (!m_initialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CServerDlg::OnInitDialog()
{
    if (m_initialised)
        return;
    // Set before the reads, so a failed load is not tried again in this dialog: Save then refuses
    // and asks for the window to be reopened.
    m_initialised = true;
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // An existing server keeps its name; a new one is named here.
    m_name->setReadOnly(m_nServerId > 0);
    // The server with id 1 has its address, port and database locked, while its user and password
    // can still be changed.
    if (m_nServerId == 1) {
        m_address->setReadOnly(true);
        m_port->setReadOnly(true);
        m_database->setReadOnly(true);
    }
    // A new server has nothing to load. m_readDone stays false, which Save ignores for ids of 0 or
    // less.
    if (m_nServerId <= 0)
        return;
    // The stored columns first: a change saved between the two reads is asked about, never overwritten. A
    // read that failed leaves nothing to compare a save with: the dialog says so and saves nothing.
    QString error;
    if (m_stored.Read(m_connection, QStringLiteral("SERVER"), QStringLiteral("SRV_ID"), m_nServerId, kWritten, &error) ==
        Loaded::Failed) {
        Sql::TellReadFailure(QStringLiteral("danych serwera"), error);
        return;
    }
    VEYTable t;
    t.SetConnection(m_connection);
    t.SetSource(QStringLiteral("SERVER"));
    t.SetWhere(QStringLiteral("SRV_ID = %1").arg(m_nServerId));
    if (!t.Open() || !t.Requery()) {
        Sql::TellReadFailure(QStringLiteral("danych serwera"), t.GetErrorText());
        t.Close();
        return;
    }
    // Reached only when both reads succeeded. It is set even if the row was not found, since it
    // tells that the reading worked, not that a row exists.
    m_readDone = true;
    if (t.HasRow()) {
        m_name->setText(t.GetFieldString(ColName));
        m_address->setText(t.GetFieldString(ColAddress));
        m_port->setText(t.GetFieldString(ColPort));
        m_database->setText(t.GetFieldString(ColDatabase));
        m_user->setText(t.GetFieldString(ColUser));
        // Taken back from the edits, not from the table, so both sides of the later comparison are
        // cut and converted alike. An empty stored port, for example, gives "0" here and "0" again
        // in Save, and is not seen as a change.
        m_read = Typed();
        m_storedPassword = t.GetFieldString(ColPass);
        QString clear;
        // A password that cannot be read back stays as stored unless a new one is typed.
        if (SharedSecret::Unprotect(m_connection, m_storedPassword, clear, &m_passwordClear))
            m_password->setText(clear);
    }
    t.Close();
}

// The texts stand in the order of the first four names of kWritten, which Save relies on when it
// pairs them by index. The port goes through toInt, so "0210" becomes "210" and an empty edit
// becomes "0".
QStringList CServerDlg::Typed() const
{
    return {m_address->text().left(100), QString::number(m_port->text().toInt()), m_database->text().left(100),
            m_user->text().left(50)};
}

bool CServerDlg::Save()
{
    // Does nothing after the dialog was shown; when Save is called without showing it, the row is
    // loaded first so that there is something to compare with.
    OnInitDialog();
    QString password = m_storedPassword;
    // The password is protected anew when it was typed, when the stored one was in clear text, or
    // for a new server. Otherwise the stored form is kept unchanged: if it could not be read back
    // and only the address is edited, SRV_PASS is left out of the update.
    if (m_passwordEdited || m_passwordClear || m_nServerId <= 0) {
        if (!SharedSecret::Protect(m_connection, m_password->text().left(50), password)) {
            VeyMessageBox(QStringLiteral("Błąd zapisu do bazy danych."), Vey::MB_OK | Vey::MB_ICONERROR);
            return false;
        }
    }
    if (m_nServerId > 0 && !m_readDone) {
        VeyMessageBox(QStringLiteral("Nie udało się odczytać danych serwera: zmian nie zapisano. Otwórz okno serwera ponownie."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    if (m_nServerId > 0) {
        // The fields changed over what was read, and the password when typed or found in clear text.
        const QStringList typed = Typed();
        ChangedColumns set;
        // Index 1 is the port, which Typed made a plain decimal number, so it goes into the SQL
        // unquoted; the other three are free text and need QuoteLiteral.
        for (int i = 0; i < 4; ++i)
            set.Set(kWritten[i], typed[i] != m_read.value(i), i == 1 ? typed[i] : Sql::QuoteLiteral(typed[i]));
        set.Set(kWritten[4], password != m_storedPassword, Sql::QuoteLiteral(password));
        QString error;
        const ChangedColumns::Saved written = set.WriteAsking(
            m_connection, QStringLiteral("SERVER"), QStringLiteral("SRV_ID"), m_nServerId, m_stored,
            [](const QStringList& columns) {
                static const char* const kLabels[] = {"adres", "port", "baza danych", "użytkownik", "hasło"};
                QStringList fields;
                // kLabels follows the order of kWritten. indexOf gives -1 for a name not in the
                // list, and qMax turns that into 0 to stay inside the array.
                for (const QString& c : columns)
                    fields << QString::fromUtf8(kLabels[qMax<qsizetype>(0, kWritten.indexOf(c))]);
                return ChangedColumns::Question(QStringLiteral("Dane serwera"), fields);
            },
            &error);
        if (written == ChangedColumns::Saved::Gone)
            error = QStringLiteral("Serwer został w międzyczasie usunięty na innym stanowisku.");
        // Only these two outcomes are reported here. Any other outcome except Written returns
        // false without a message, and the dialog stays open.
        if (written == ChangedColumns::Saved::Gone || written == ChangedColumns::Saved::Failed)
            VeyMessageBox(QStringLiteral("Błąd zapisu do bazy danych.") +
                              (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error),
                          Vey::MB_OK | Vey::MB_ICONERROR);
        return written == ChangedColumns::Saved::Written;
    }
    VEYTable t;
    t.SetConnection(m_connection);
    t.SetSource(QStringLiteral("SERVER"));
    t.SetAutoKey(true);
    bool ok = false;
    const bool opened = t.Open();
    // When the table does not open, ok stays false and the same message as for a refused insert
    // follows.
    if (opened) {
        t.SetFieldNull(ColNum); // the insert trigger numbers the server
        t.SetFieldString(ColName, m_name->text().left(100));
        t.SetFieldString(ColAddress, m_address->text().left(100));
        t.SetFieldInt(ColPort, m_port->text().toInt());
        t.SetFieldString(ColDatabase, m_database->text().left(100));
        t.SetFieldString(ColUser, m_user->text().left(50));
        t.SetFieldString(ColPass, password);
        t.SetFieldString(ColCharset, QStringLiteral("ISO-6937-2"));
        ok = t.Insert();
    }
    const QString error = t.GetErrorText();
    t.Close();
    if (!ok)
        VeyMessageBox(QStringLiteral("Błąd zapisu do bazy danych.") +
                          (error.isEmpty() ? QString() : QStringLiteral("\n\n") + error),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    return ok;
}

void CServerDlg::accept()
{
    if (Save())
        QDialog::accept();
}
