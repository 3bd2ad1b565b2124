#include "CStartupChecks.h"

#include "backup/PgTools.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "CRestartWaitDlg.h"
#include "db/CSQLQuery.h"
#include "db/CRunLogin.h"
#include "db/DatabaseOwner.h"
#include "CSqlLoginDlg.h"
#include "CVEY2000App.h"
#include "db/Logger.h"
#include "db/PrivateFiles.h"
#include "db/UnattendedRun.h"
#include "db/VeyMessageBox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <odbcinst.h>

#include <cerrno>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

Logger AppLog()
{
    return Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
}

namespace {

// Waits, with the window messages flowing, until one of the processes ends, the application is told to
// quit, or a second has passed (then the caller looks at the process list again). The end of a process
// is seen through its pidfd, so the wait takes no processor time.
void WaitForAnyExit(const QList<qint64>& pids)
{
    QEventLoop loop;
    QList<int> fds;
    QList<QSocketNotifier*> notifiers;
    bool gone = false;
    for (qint64 pid : pids) {
#ifdef SYS_pidfd_open
        const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
        const int fd = -1;
        errno = ENOSYS;
#endif
        if (fd < 0) {
            if (errno == ESRCH)
                gone = true;
            continue;
        }
        fds << fd;
        auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(n, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        notifiers << n;
    }
    if (!gone) {
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    qDeleteAll(notifiers);
    for (int fd : fds)
        ::close(fd);
}

void Pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

CStartupChecks::CStartupChecks(CVEY2000App* app)
    : QObject(app)
    , m_app(app)
{
    setObjectName(QStringLiteral("startupChecks"));
}

// The boxes of a job: answered (and logged) as in any unattended run, and told on standard error, where
// the scheduler keeps what a job said.
struct CStartupChecks::JobAnswers {
    Vey::UnattendedAnswers unattended;
    Vey::MessageBoxHandler previous = Vey::SetMessageBoxHandler([](const Vey::MessageBoxRequest& request) {
        const QByteArray line = request.text.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        return Vey::AnswerUnattended(request);
    });
    ~JobAnswers() { Vey::SetMessageBoxHandler(std::move(previous)); }
};

CStartupChecks::~CStartupChecks()
{
    m_jobAnswers.reset();
    m_lock.Release();
    delete m_restartWaitDlg;
}

CStartupChecks& CStartupChecks::Of(CVEY2000App& app)
{
    if (auto* checks = qobject_cast<CStartupChecks*>(app.m_checks))
        return *checks;
    auto* checks = new CStartupChecks(&app);
    app.m_checks = checks;
    return *checks;
}

QDateTime CStartupChecks::Now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

int CStartupChecks::RunSqlDialog(CSqlLoginDlg& dlg)
{
    return m_runSqlDialog ? m_runSqlDialog(dlg) : dlg.exec();
}

CRestartWaitDlg* CStartupChecks::RestartWaitDlg()
{
    if (!m_restartWaitDlg)
        m_restartWaitDlg = new CRestartWaitDlg;
    return m_restartWaitDlg;
}

QString CStartupChecks::LockFilePath()
{
    return VeyPaths::ConfigFolder() + QStringLiteral("/VEYLumetra.lock");
}

void CStartupChecks::WaitForPredecessor()
{
    // Only the copy that started this one, as the command line names it, and only while that very
    // process runs (its start time tells it from a later process of the same id): other copies of the
    // same user (with other set-ups) are no concern of the restart.
    const qint64 pid = CCommandLine::RestartPredecessor(m_app->m_arguments);
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    quint64 started = 0;
    if (!CInstanceLock::IsProgramCopy(pid, exe, &started))
        return;
    CRestartWaitDlg* dlg = RestartWaitDlg();
    dlg->SetPredecessor(pid, started);
    dlg->show();
    for (;;) {
        QCoreApplication::processEvents();
        quint64 now = 0;
        if (!CInstanceLock::IsProgramCopy(pid, exe, &now) || now != started)
            break;
        WaitForAnyExit({pid});
    }
    Pause(500);
    dlg->hide();
}

bool CStartupChecks::IsJob() const
{
    return CCommandLine::RunsWithoutWindows(m_app->m_arguments);
}

void CStartupChecks::AnswerBoxesForJob()
{
    if (!m_jobAnswers)
        m_jobAnswers = std::make_unique<JobAnswers>();
}

void CStartupChecks::ReportUnattended(const QString& text, bool showBox)
{
    if (showBox)
        VeyMessageBox(text);
    else
        PrintLine(text);
    AppLog().WriteLine(text);
}

void CStartupChecks::PrintLine(const QString& text)
{
    if (m_printLine) {
        m_printLine(text);
    } else {
        const QByteArray bytes = text.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    }
}

bool CStartupChecks::ReportVersionCheck(int result)
{
    const bool box = !m_app->m_silent;
    switch (result) {
    case 0: ReportUnattended(QStringLiteral("Błędna wersja bazy"), box); return false;
    case -1: ReportUnattended(QStringLiteral("Brak informacji o wersji bazy"), box); return false;
    case -3:
        ReportUnattended(QStringLiteral("Konwersja danych z DOS'owej wersji programu VEY nie została ukończona.\rAby "
                                        "uruchomić program VEY Lumetra należy najpierw zakończyć konwersję."),
                         box);
        return false;
    case -4:
        // The conversion's own message went to the log only: a silent run says why it ended.
        if (!box)
            ReportUnattended(QStringLiteral("Podczas konwersji wystąpiły błędy. Baza nie została zaktualizowana ani "
                                            "odtworzona: odtworzenie bazy wymaga obsługi programu na serwerze "
                                            "(„Inne” › „Archiwizacja” › „Odtwarzanie danych”)."),
                             false);
        return false;
    case -2:
        // The upgrade's failure was told in a box; a silent run has none, so its result line says what
        // failed and what the upgrade has left undone.
        if (!box) {
            QString text = m_app->m_upgradeFailure.isEmpty() ? QStringLiteral("Aktualizacja bazy danych nie powiodła się.")
                                                             : m_app->m_upgradeFailure;
            if (!m_app->m_upgradeLeft.isEmpty())
                text += QStringLiteral("\r\n") + m_app->m_upgradeLeft;
            ReportUnattended(text, false);
        }
        return false;
    default: return true;
    }
}

int CStartupChecks::ReadParamWithUser(const QString& user, int paramId, bool logFailures)
{
    CSQLConnection& c = VeyApp().m_mainConnection;
    c.Close();
    c.SetDSN(QStringLiteral("VEY2000"));
    c.SetLogin(user, QString());
    if (!c.Open()) {
        if (logFailures) {
            if (c.m_lastState == QLatin1String("28000"))
                AppLog().WriteLine(QStringLiteral("[CheckDBVer] Błędne hasło dostępu dla użytkownika: ") + user);
            else
                AppLog().WriteLine(QStringLiteral("[CheckDBVer] Brak połączenia z bazą przez DSN; kod stanu: ") +
                                   c.m_lastState);
        }
        return -1;
    }
    int value = -1;
    CSQLQuery q;
    q.SetConnection(&c);
    if (!q.ExecScalarInt(value, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = %1").arg(paramId))) {
        if (logFailures)
            AppLog().WriteLine(QStringLiteral("[CheckDBVer] Błąd wykonywania zapytania; kod stanu: ") + q.GetErrorState());
        value = -1;
    }
    q.Close();
    c.Close();
    return value;
}

int CStartupChecks::ReadSchemaVersion(const QString& user)
{
    return ReadParamWithUser(user, 11, true);
}

int CStartupChecks::ReadProgramVersion(const QString& user)
{
    return ReadParamWithUser(user, 12, false);
}

QString CStartupChecks::DataSourceValue(const QString& dsn, const QString& key)
{
    char buf[1024] = {};
    SQLGetPrivateProfileString(dsn.toUtf8().constData(), key.toUtf8().constData(), "", buf, sizeof buf, "odbc.ini");
    return QString::fromUtf8(buf);
}

bool CStartupChecks::BackupDatabaseToFile(const QString& user, const QString& password, const QString& file,
                                          const QString& dataSource, QString* written)
{
    CSQLConnection& c = VeyApp().m_mainConnection;
    c.Close();
    c.SetDSN(dataSource);
    c.SetLogin(user, password);
    // The dump and its history row run as the database's owner, never as a server administrator: an
    // administrator's login only looks at the catalogue and gives way to a login made for this copy.
    CRunLogin runLogin;
    runLogin.SetDatabase(CRunLogin::Through(dataSource, user, password));
    QString actAs;
    // A failed connection leaves the database name empty and the dump fails.
    const bool opened = DatabaseOwner::OpenAsOwner(c, runLogin, CRunLogin::Through(dataSource, user, password), &actAs);
    const QString dumpUser = runLogin.IsCreated() ? runLogin.User() : user;
    const QString dumpPassword = runLogin.IsCreated() ? runLogin.Password() : password;
    CSQLQuery q;
    q.SetConnection(&c);
    QString database;
    if (opened && !q.ExecScalarString(database, QStringLiteral("SELECT current_database()")))
        database.clear();

    QString program = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    if (program.isEmpty())
        program = QStringLiteral("pg_dump");
    QString host = DataSourceValue(dataSource, QStringLiteral("Servername"));
    if (host.isEmpty())
        host = DataSourceValue(dataSource, QStringLiteral("Server"));
    const QString port = DataSourceValue(dataSource, QStringLiteral("Port"));
    // The copy is written under a name of its own and takes its name only when whole, never that of an
    // archive already there (one made earlier in the same minute keeps it).
    QString fileError;
    const QString temp = database.isEmpty() ? QString() : PrivateFiles::PrepareTemporary(file, &fileError);
    QStringList args{QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--file"),
                     temp.isEmpty() ? file : temp};
    if (!host.isEmpty())
        args << QStringLiteral("--host") << host;
    if (!port.isEmpty())
        args << QStringLiteral("--port") << port;
    args << QStringLiteral("--username") << dumpUser;
    if (!actAs.isEmpty())
        args << QStringLiteral("--role") << actAs;
    args << QStringLiteral("--dbname") << database;
    AppLog().WriteLine(QStringLiteral("[RegistryBackup]") + program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));

    bool ok = false;
    QString placed;
    if (!database.isEmpty() && temp.isEmpty())
        AppLog().WriteLine(QStringLiteral("[RegistryBackup]") + fileError);
    else if (!database.isEmpty()) {
        QProcess dump;
        // The copy holds the whole database: the file is the user's alone (made so above), and so is
        // anything else the dump creates.
        PrivateFiles::RestrictChild(dump);
        // The password goes through the environment, never the arguments; without one the dump finds
        // its login where the connection found it (the server's rules, the user's password file).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!dumpPassword.isEmpty())
            env.insert(QStringLiteral("PGPASSWORD"), dumpPassword);
        // The link is encrypted as the program's connections are ([MSSQL] "SSLMode").
        env.insert(QStringLiteral("PGSSLMODE"), PgTools::SslMode(QStringLiteral("VEY2000")));
        dump.setProcessEnvironment(env);
        dump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dump.setStandardOutputFile(QProcess::nullDevice());
        dump.start(program, args);
        ok = dump.waitForStarted(-1) && dump.waitForFinished(-1) && dump.exitStatus() == QProcess::NormalExit &&
             dump.exitCode() == 0;
        if (ok) {
            placed = PrivateFiles::PlaceWithoutReplacing(temp, file, &fileError);
            ok = !placed.isEmpty();
            if (!ok)
                AppLog().WriteLine(QStringLiteral("[RegistryBackup]") + fileError);
            else if (placed != file)
                AppLog().WriteLine(QStringLiteral("[RegistryBackup]") + file + QStringLiteral(" już istnieje: kopia zapisana jako ") + placed);
        }
        if (!ok)
            QFile::remove(temp); // no half-written copy is left behind
    }
    // The copy is whole even when its line in the history cannot be written: that is logged.
    if (ok && !q.Execute(QStringLiteral("INSERT INTO BACKUP_HISTORY (BH_DATABASE, BH_FINISH, BH_TYPE, BH_FILE) "
                                        "VALUES ('%1', localtimestamp, 'D', '%2')")
                             .arg(QuoteSQL(database, true), QuoteSQL(placed, true))))
        AppLog().WriteLine(QStringLiteral("Nie zapisano kopii %1 w historii kopii: %2").arg(placed, q.GetErrorText()));
    q.Close();
    c.Close();
    if (runLogin.IsCreated()) {
        // The program's own connection gets its login back; the copy's login goes.
        c.SetLogin(user, password);
        QString error;
        if (!runLogin.Drop(&error))
            AppLog().WriteLine(QStringLiteral("Nie usunięto użytkownika '%1': %2").arg(runLogin.User(), error));
    }
    if (ok && written)
        *written = placed.isEmpty() ? file : placed;
    return ok;
}

void CStartupChecks::SetRegistryUpdateMode(const QString& user)
{
    m_app->m_silent = true;
    m_app->m_registryUpdate = true;
    m_options.updateUser = user;
    m_options.updatePassword.clear();
    m_app->m_updateDsn = QStringLiteral("VEY2000");
}

QString FormatVersionNumber(int number)
{
    QString text = QString::number(number);
    if (text.isEmpty())
        return text;
    const QChar first = text.at(0);
    const int at = (first >= QLatin1Char('3') && first <= QLatin1Char('9')) ? 1 : 2;
    if (text.size() >= at)
        text.insert(at, QLatin1Char('.'));
    return text;
}

QString DatabaseVersionText(const QString& digits)
{
    if (digits.isEmpty())
        return QStringLiteral("0.0");
    QString text = digits;
    text.insert(1, QLatin1Char('.'));
    return text;
}
