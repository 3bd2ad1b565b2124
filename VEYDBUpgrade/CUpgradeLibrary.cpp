#include "CUpgradeLibrary.h"

#include "db/DatabaseOwner.h"

#include "db/AppPaths.h"
#include "CAcquisitionModule.h"
#include "CCatalogueModule.h"
#include "CCataloguingModule.h"
#include "CReportsModule.h"
#include "db/CSQLQuery.h"
#include "db/VEYTable.h"
#include "db/VeyMessageBox.h"
#include "db/VeySecret.h"

#include "db/IniFile.h"

#include <QSettings>

namespace {

const char* const kDefaultDatabase = "vey2000";

struct StepInfo {
    const char* title;
    int notConnected;
    int useFailed;
    int versionFailed;
    int version;
};

const StepInfo kSteps[] = {
    {"Aktualizacja bazy z wersji 1.00 do 1.01", -2, -3, -5, 101},
    {"Aktualizacja bazy z wersji 1.01 do 1.02", -1, -2, -1, 102},
    {"Aktualizacja bazy z wersji 1.02 do 1.03", -1, -2, -1, 103},
    {"Aktualizacja bazy z wersji 1.03 do 1.04", -1, -2, -1, 104},
};

} // namespace

CUpgradeLibrary::CUpgradeLibrary()
    : m_log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
{
}

CUpgradeLibrary::~CUpgradeLibrary()
{
    m_connection.Close();
}

QString CUpgradeLibrary::AdminUser()
{
    QSettings ini(VeyPaths::IniFilePath(), VeyIni::Format());
    const QString user = ini.value(QStringLiteral("VEYDBUpgrade/AdminUser")).toString();
    return user.isEmpty() ? QStringLiteral("postgres") : user;
}

QString CUpgradeLibrary::AdminPassword()
{
    QSettings ini(VeyPaths::IniFilePath(), VeyIni::Format());
    const QString stored = ini.value(QStringLiteral("VEYDBUpgrade/AdminPasswd")).toString();
    QString clear;
    bool wasClear = false;
    // An unreadable value stays as it is (VeySecret says why); it is readable again once the key is back.
    if (!VeySecret::Unprotect(stored, clear, &wasClear))
        return QString();
    if (wasClear && !stored.isEmpty()) {
        // Rewritten protected only when that worked: never an empty value over the clear one.
        const QString sealed = VeySecret::Protect(clear);
        if (!sealed.isEmpty())
            ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"), sealed);
    }
    return clear;
}

void CUpgradeLibrary::SetSource(const QString& dataSource, const QString& database, const QString& user, const QString& password)
{
    const QString source = dataSource.isEmpty() ? QStringLiteral("VEY2000") : dataSource;
    if (source != m_dataSource || database != m_expectedDatabase || user != m_givenUser || password != m_givenPassword) {
        m_connection.Close();
        m_loginDone = false;
        m_database.clear();
    }
    m_dataSource = source;
    m_expectedDatabase = database;
    m_givenUser = user;
    m_givenPassword = password;
}

bool CUpgradeLibrary::OpenAsOwner()
{
    // The administrator's login only looks at the catalogue: the steps run as the database's owner, through
    // a login made for this run that acts as it.
    const QString dsn = m_dataSource;
    const CRunLogin::AdminExec asAdmin = CRunLogin::Through(dsn, m_connection.m_user, m_connection.m_password);
    m_runLogin.SetDatabase(asAdmin);
    QString error;
    if (DatabaseOwner::OpenAsOwner(m_connection, m_runLogin, asAdmin, nullptr, &error))
        return true;
    m_log.WriteLine(QStringLiteral("Nie można działać jako właściciel bazy: ") + error);
    m_connection.Close();
    return false;
}

int CUpgradeLibrary::MakeConnect()
{
    if (m_connection.IsConnected())
        return 0;
    const bool given = !m_givenUser.isEmpty();
    const QString user = given ? m_givenUser : AdminUser();
    m_connection.SetDSN(m_dataSource);
    m_connection.SetLogin(user, given ? m_givenPassword : AdminPassword());
    if (OpenAsOwner())
        return 0;
    for (int attempt = 0; attempt < 3 && m_prompt; ++attempt) {
        QString password;
        if (!m_prompt(user, password))
            break;
        m_connection.SetLogin(user, password);
        if (OpenAsOwner()) {
            m_loginDone = true;
            return 1;
        }
    }
    VeyMessageBox(QStringLiteral("Nie udało się połączyć z bazą VEY2000"), Vey::MB_OK | Vey::MB_ICONERROR);
    return -1;
}

// Single-user mode: no new sessions of the program's login while the step runs. Sessions that are open
// (the main program's own) stay; the request is logged and the step goes on either way.
bool CUpgradeLibrary::SetSingleUser(bool on)
{
    const QString option = QStringLiteral("single user");
    const QString value = on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    CSQLQuery q;
    q.SetConnection(&m_connection);
    QString db = m_database;
    if (db.isEmpty() && !q.ExecScalarString(db, QStringLiteral("SELECT current_database()")))
        db.clear(); // the change below is then not made, and the log says so
    bool ok = !db.isEmpty() &&
              q.Execute(QStringLiteral("ALTER DATABASE %1 CONNECTION LIMIT %2").arg(QuoteIdentifier(db), on ? QStringLiteral("1") : QStringLiteral("-1")));
    q.Close();
    const QString shown = !db.isEmpty() ? db : !m_expectedDatabase.isEmpty() ? m_expectedDatabase : QString::fromLatin1(kDefaultDatabase);
    m_log.WriteLine(ok ? QStringLiteral("Zmiana atrybutu '%1' bazy '%2' na '%3'.").arg(option, shown, value)
                       : QStringLiteral("Zmiana atrybutu '%1' bazy '%2' na '%3' nie powiodła się!").arg(option, shown, value));
    return ok;
}

bool CUpgradeLibrary::SwitchDatabase(Step step)
{
    // The steps run on the database of the library being upgraded and on no other: a data source that leads
    // elsewhere fails the switch.
    bool ok;
    QString name;
    const QString expected = m_expectedDatabase.isEmpty() ? QString::fromLatin1(kDefaultDatabase) : m_expectedDatabase;
    if (step == Step100to101) {
        CUpgradeModule module(&m_connection);
        ok = module.UseDatabase(m_expectedDatabase);
        name = module.GetDatabaseName();
        if (!ok)
            m_log.WriteLine(QStringLiteral("Zmiana kontekstu połączenia na '%1' nie powiodła się!").arg(expected));
    } else {
        CSQLQuery q;
        q.SetConnection(&m_connection);
        ok = q.ExecScalarString(name, QStringLiteral("SELECT current_database()")) && !name.isEmpty() &&
             (m_expectedDatabase.isEmpty() || name == m_expectedDatabase);
        m_log.WriteLine(ok ? QStringLiteral("Zmiana kontekstu połączenia na '%1'.").arg(name)
                           : QStringLiteral("Zmiana kontekstu połączenia na '%1' nie powiodła się!").arg(expected));
    }
    if (ok)
        m_database = name;
    return ok;
}

int CUpgradeLibrary::Work(Step step)
{
    switch (step) {
    case Step100to101: {
        CReportsModule reports(&m_connection);
        if (!reports.UseDatabase(m_database))
            return -4;
        return reports.Upgrade100to101() < 0 ? -4 : 1;
    }
    case Step101to102: {
        CAcquisitionModule acquisition(&m_connection);
        if (!acquisition.Upgrade101to102())
            return -5;
        CCataloguingModule cataloguing(&m_connection);
        if (!cataloguing.Upgrade101to102())
            return -4;
        CCatalogueModule catalogue(&m_connection);
        return catalogue.Upgrade101to102() < 0 ? -3 : 1;
    }
    case Step102to103: {
        CCatalogueModule catalogue(&m_connection);
        return catalogue.Upgrade102to103() < 0 ? -10 : 1;
    }
    case Step103to104:
        return 1;
    }
    return -1;
}

// PARAM row 11 written through a table: a missing row or a table that cannot be opened is a failure.
int CUpgradeLibrary::WriteVersionByTable(int version)
{
    VEYTable table;
    table.SetConnection(&m_connection);
    table.SetSource(QStringLiteral("PARAM"), QStringLiteral("PAR_ID, PAR_INT"));
    table.SetWhere(QStringLiteral("PAR_ID = 11"));
    if (!table.Open() || !table.Requery()) {
        table.Close();
        return -1;
    }
    int result = -1;
    if (table.HasRow()) {
        table.SetFieldInt(1, version);
        result = table.Update() ? 1 : -1;
        m_log.WriteLine(result == 1 ? QStringLiteral("Zmiana wersji bazy na '%1'.").arg(version)
                                    : QStringLiteral("Zmiana wersji bazy na '%1' nie powiodła się!").arg(version));
    }
    table.Close();
    return result;
}

int CUpgradeLibrary::RunStep(Step step)
{
    const StepInfo& info = kSteps[step];
    m_log.m_text = QString::fromUtf8(info.title);
    VeyMessageBox(m_log.m_text, Vey::MB_OK);
    m_log.WriteStoredText();

    if (!m_loginDone)
        MakeConnect();
    if (!m_connection.IsConnected())
        OpenAsOwner();
    int result;
    if (!m_connection.IsConnected()) {
        result = info.notConnected;
    } else {
        const bool singleUser = SetSingleUser(true);
        bool singleUserEnded = false;
        if (!SwitchDatabase(step)) {
            result = info.useFailed;
        } else {
            CUpgradeModule frame(&m_connection);
            if (!frame.BeginTrans()) {
                // Without its transaction the step does not start: nothing of it may stay half done.
                m_log.WriteLine(QStringLiteral("Nie udało się rozpocząć transakcji."));
                result = info.versionFailed;
            } else {
                result = Work(step);
                if (result != 1) {
                    frame.RollbackTrans();
                } else {
                    const int written = step == Step100to101 ? frame.WriteDbVersion(info.version)
                                                             : WriteVersionByTable(info.version);
                    // The library leaves single-user mode in the step's own transaction too: a run stopped
                    // once the step has committed leaves no single-user mode that no later step would end.
                    const bool ending = written == 1 && singleUser && SetSingleUser(false);
                    if (written == 1 && (!singleUser || ending) && frame.CommitTrans()) {
                        singleUserEnded = ending;
                        result = 1;
                    } else {
                        // A version that was not committed is no version: the step counts as failed.
                        if (written == 1)
                            m_log.WriteLine(QStringLiteral("Zatwierdzenie zmiany wersji bazy na '%1' nie powiodło się!").arg(info.version));
                        frame.RollbackTrans();
                        result = info.versionFailed;
                    }
                }
            }
        }
        if (!singleUserEnded)
            SetSingleUser(false);
    }
    m_log.WriteLine(QStringLiteral("Kod aktualizacji %1").arg(result));
    return result;
}
