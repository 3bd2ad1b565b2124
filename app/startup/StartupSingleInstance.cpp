// One copy of the program at a time, the wait of a restarted program for its predecessor, and the
// reset of the program administrator's password by whoever knows the database administrator's password.
#include "db/AppContext.h"
#include "db/CRunLogin.h"
#include "db/CSQLQuery.h"
#include "db/DatabaseOwner.h"
#include "db/Logger.h"
#include "CSqlLoginDlg.h"
#include "CStartupChecks.h"
#include "CVEY2000App.h"
#include "VEYAuth/PasswordRules.h"
#include "db/VeyMessageBox.h"

#include <QDialog>

bool CVEY2000App::HandleFirstArgument()
{
    const QString first = m_arguments.value(1);
    if (CCommandLine::IsRestartWord(first))
        m_restartMode = true;
    if (CCommandLine::IsResetWord(first) && m_settings.m_bServerMachine) {
        if (ResetAdministratorPassword()) {
            VeyMessageBox(QStringLiteral("Hasło zostało zmienione."));
            // The new copy waits for this one: this run ends at the single-instance check.
            CStartupChecks::Of(*this).m_restartAfterReset = true;
            Restart();
        } else {
            VeyMessageBox(QStringLiteral("Wystąpił błąd podczas zmiany hasła!"));
        }
    }
    return true;
}

bool CVEY2000App::AcquireSingleInstance()
{
    CStartupChecks& checks = CStartupChecks::Of(*this);
    if (checks.m_restartAfterReset)
        return false;
    // A job of the scheduler runs beside a copy the user has open and leaves the lock to it: it asks
    // nothing, the archive and the update meet the other workstations on the server in any case and guard
    // themselves there, and the archive works in files of its own. A job that stopped here would leave
    // the night without its backup whenever somebody left the program open.
    if (checks.IsJob())
        return true;
    // A restarted copy waits for its predecessor to end and then holds the lock like any other, so that
    // a copy started later during its run is refused.
    if (m_restartMode)
        checks.WaitForPredecessor();
    const CInstanceLock::Result lock = checks.m_lock.Acquire(CStartupChecks::LockFilePath());
    if (lock == CInstanceLock::HeldByOther) {
        VeyMessageBox(QStringLiteral("Jednocześnie może być uruchomiona tylko jedna kopia programu VEY Lumetra!"));
        return false;
    }
    if (lock != CInstanceLock::Acquired) {
        VeyMessageBox(checks.m_lock.ErrorText(), Vey::MB_OK | Vey::MB_ICONSTOP);
        return false;
    }
    return true;
}

// Asks for the database administrator's password in the dialog's mode and opens a connection of its own
// to the main database with the administrator's login; false when the dialog was left or the login refused.
// The administrator's login only looks at the catalogue: the statements run as the database's owner,
// through runLogin made for them, so that no code of the database runs with the server's rights.
static bool ConnectAsAdministrator(CStartupChecks& checks, CSqlLoginDlg& dlg, CSqlLoginDlg::Mode mode,
                                   CSQLConnection& c, CRunLogin& runLogin)
{
    dlg.SetMode(mode);
    if (checks.RunSqlDialog(dlg) != QDialog::Accepted)
        return false;
    const QString dsn = QStringLiteral("VEY2000");
    c.SetDSN(dsn);
    c.SetLogin(SqlLoginIni::AdminLogin(), dlg.m_password);
    const CRunLogin::AdminExec asAdmin = CRunLogin::Through(dsn, SqlLoginIni::AdminLogin(), dlg.m_password);
    runLogin.SetDatabase(asAdmin);
    QString error;
    if (DatabaseOwner::OpenAsOwner(c, runLogin, asAdmin, nullptr, &error))
        return true;
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(QStringLiteral("Nie można działać jako właściciel bazy: ") + error);
    return false;
}

bool CVEY2000App::ResetAdministratorPassword()
{
    CStartupChecks& checks = CStartupChecks::Of(*this);
    // 1., 2. the administrator's password, and a connection of its own as the database administrator
    CSqlLoginDlg dlg;
    CRunLogin runLogin;
    CSQLConnection c;
    if (!ConnectAsAdministrator(checks, dlg, CSqlLoginDlg::SaPassword, c, runLogin))
        return false;

    // 3. the program administrator
    CSQLQuery q;
    q.SetConnection(&c);
    if (!q.Execute(QStringLiteral("SELECT USER_ID, USER_NAME FROM USERS WHERE USER_ADMIN = 1 ORDER BY USER_ID"))) {
        VeyMessageBox(QStringLiteral("Błąd wykonania!"), Vey::MB_OK | Vey::MB_ICONERROR);
        c.Close();
        return false;
    }
    if (const Fetched first = q.ToFirst(); first != Fetched::Row) {
        VeyMessageBox(first == Fetched::End
                          ? QStringLiteral("Brak danych o użytkowniku!")
                          : QStringLiteral("Błąd podczas pobierania danych!"),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        q.Close();
        c.Close();
        return false;
    }
    const QString id = q.GetString(0).left(500);
    const QString name = q.GetString(1).left(500);
    q.Close();

    // 4. the new password, typed twice under the password rule
    dlg.SetMode(CSqlLoginDlg::NewPassword);
    dlg.m_userName = name;
    if (checks.RunSqlDialog(dlg) != QDialog::Accepted) {
        c.Close();
        return false;
    }

    // 5. stored as the login library stores it; a failed digest is never stored
    const QString digest = HashPasswordMD5(dlg.m_login);
    bool idOk = false;
    const int userId = id.toInt(&idOk);
    if (!IsPasswordDigest(digest) || !idOk ||
        !q.Execute(QStringLiteral("UPDATE USERS SET LAWE_CSGEWD = '%1' WHERE USER_ID = %2").arg(digest, QString::number(userId)))) {
        VeyMessageBox(QStringLiteral("Błąd podczas zmiany hasła!"), Vey::MB_OK | Vey::MB_ICONERROR);
        q.Close();
        c.Close();
        return false;
    }
    q.Close();

    // 6.
    return c.Close();
}

bool CVEY2000App::ExecuteAsSa(const QString& statement)
{
    CStartupChecks& checks = CStartupChecks::Of(*this);
    CSqlLoginDlg dlg;
    CRunLogin runLogin;
    CSQLConnection c;
    if (!ConnectAsAdministrator(checks, dlg, CSqlLoginDlg::CompactSaPassword, c, runLogin))
        return false;
    CSQLQuery q;
    q.SetConnection(&c);
    if (!q.Execute(statement)) {
        VeyMessageBox(QStringLiteral("Błąd wykonania!"), Vey::MB_OK | Vey::MB_ICONERROR);
        q.Close();
        c.Close();
        return false;
    }
    q.Close();
    return c.Close();
}
