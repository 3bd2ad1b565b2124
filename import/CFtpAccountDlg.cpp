/*
 * Edits the account of the descriptions server, starting from the stored settings. The connection
 * test takes the values straight from the fields through Account and stores nothing; OK goes
 * through accept to Save, which writes them and lets the dialog close only on success. The test's
 * network work runs on a worker thread while a local event loop keeps the window painted.
 */
#include "CFtpAccountDlg.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/VeyMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <thread>

CFtpAccountDlg::CFtpAccountDlg(QWidget* parent) : QDialog(parent), m_settings(FtpImport::ReadServerSettings())
{
    setWindowTitle(QStringLiteral("Serwer opisów FTP"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    QString host;
    int port = 21;
    // The stored server is one string holding host and port; Account and Save join the two fields
    // again with JoinServer.
    FtpImport::SplitServer(m_settings.server, host, port);
    m_server = new QLineEdit(host, this);
    m_server->setMaxLength(255);
    m_port = new QSpinBox(this);
    m_port->setRange(1, 65535);
    m_port->setValue(port);
    m_user = new QLineEdit(m_settings.user, this);
    m_user->setMaxLength(255);
    m_user->setPlaceholderText(QStringLiteral("puste: logowanie anonimowe"));
    m_password = new QLineEdit(m_settings.password, this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(255);
    form->addRow(QStringLiteral("&Serwer:"), m_server);
    form->addRow(QStringLiteral("&Port:"), m_port);
    form->addRow(QStringLiteral("&Użytkownik:"), m_user);
    form->addRow(QStringLiteral("&Hasło:"), m_password);
    layout->addLayout(form);
    m_passive = new QCheckBox(QStringLiteral("Włącz tryb pasywny połączenia FTP"), this);
    m_passive->setChecked(m_settings.passive);
    layout->addWidget(m_passive);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_test = buttons->addButton(QStringLiteral("&Test połączenia"), QDialogButtonBox::ActionRole);
    connect(m_test, &QPushButton::clicked, this, [this] { OnTest(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CFtpAccountDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFtpAccountDlg::reject);
    layout->addWidget(buttons);
    // The font must be set before the hint's width is measured below, or the width would be that
    // of another font.
    if (CProgramSettings* s = VeyApp().m_settings)
        s->SetDlgFont(this);
    // The user field shows its whole hint in the window's font.
    m_user->setMinimumWidth(m_user->fontMetrics().horizontalAdvance(m_user->placeholderText()) + 24);
}

FtpAccount CFtpAccountDlg::Account() const
{
    FtpAccount a;
    a.server = FtpImport::JoinServer(m_server->text(), m_port->value());
    a.user = m_user->text().trimmed();
    // Unlike the user name, the password is not trimmed, since spaces may belong to it.
    a.password = m_password->text();
    a.passive = m_passive->isChecked();
    a.timeoutSeconds = 15;
    return a;
}

FtpImport::ConnectionTest CFtpAccountDlg::OnTest()
{
    // Read from the widgets here, on the window's thread, because the worker must not touch them.
    const FtpAccount account = Account();
    FtpImport::ConnectionTest result;
    // The listing waits on the network: it runs beside the window, which keeps drawing meanwhile.
    m_test->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QEventLoop loop;
    std::thread worker([&] {
        result = FtpImport::TestConnection(account);
        // Queued, so that a worker finishing before exec starts still ends the loop: the call
        // waits in this thread's event queue, whereas a direct quit would be lost.
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    // Without user input the fields cannot be edited, nor the test started again, while the worker
    // runs.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker holds references to the locals of this method, so it must have ended before
    // result is read and before the method returns.
    worker.join();
    QApplication::restoreOverrideCursor();
    m_test->setEnabled(true);
    VeyMessageBox(result.text, Vey::MB_OK | (result.ok ? Vey::MB_ICONINFORMATION : Vey::MB_ICONERROR));
    return result;
}

bool CFtpAccountDlg::Save()
{
    // Starts from a copy so that settings without a field here keep their values, and m_settings
    // changes only once the write has succeeded.
    FtpImport::ServerSettings s = m_settings;
    s.server = FtpImport::JoinServer(m_server->text(), m_port->value());
    s.user = m_user->text().trimmed();
    s.password = m_password->text();
    s.passive = m_passive->isChecked();
    if (!FtpImport::WriteServerSettings(s)) {
        VeyMessageBox(QStringLiteral("Nie można zapisać ustawień serwera opisów: hasła nie udało się zapisać w postaci "
                                     "chronionej."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    m_settings = s;
    return true;
}

void CFtpAccountDlg::accept()
{
    // After a failed save the dialog stays open with the typed values, so the librarian can try
    // again or cancel.
    if (Save())
        QDialog::accept();
}

bool RunFtpAccountDialog(QWidget* parent)
{
    CFtpAccountDlg dlg(parent);
    // Accepted is reached only through a successful Save, so true means that the values were
    // stored.
    return dlg.exec() == QDialog::Accepted;
}
