/*
 * Runs PostgreSQL's pg_dump and pg_restore as child processes and builds the ODBC connection
 * string for a server. A PgTarget holds server, login and link mode; the public calls turn it into
 * arguments for Run, which hands the password over in a memory file, waits in short steps and
 * reports exit code, error text and output size. Restore, ListEntries and MeasureContents first
 * check the version of pg_restore and do not hand it the archive when that is refused. Run blocks
 * the calling thread until the program ends or is stopped.
 */
#include "PgTools.h"

#include "db/AppContext.h"
#include "db/PrivateFiles.h"
#include "db/SslMode.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString DataSourceValue(const QString& dsn, const QString& key)
{
    char buf[1024] = {};
    SQLGetPrivateProfileString(dsn.toUtf8().constData(), key.toUtf8().constData(), "", buf, sizeof buf, "odbc.ini");
    return QString::fromUtf8(buf);
}

QString Escape(const QString& text)
{
    QString out = text;
    // Backslashes go first: a:b must become a\:b, and in the other order the added backslash would
    // be doubled to a\\:b, which ends the field at the colon.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char(':'), QLatin1String("\\:"));
    return out;
}

// Arguments that place the program on the target's server with its login (no password).
QStringList ServerArguments(const PgTarget& target)
{
    // Without a prompt, a missing password ends in an error instead of a wait for input. An empty
    // host, port or user is left out, so the program falls back on its own defaults.
    QStringList args{QStringLiteral("--no-password")};
    if (!target.host.isEmpty())
        args << QStringLiteral("--host") << target.host;
    if (!target.port.isEmpty())
        args << QStringLiteral("--port") << target.port;
    if (!target.user.isEmpty())
        args << QStringLiteral("--username") << target.user;
    return args;
}

} // namespace

namespace PgTools {

PgTarget FromDataSource(const QString& dsn, const QString& database, const QString& user, const QString& password)
{
    PgTarget t;
    t.host = DataSourceValue(dsn, QStringLiteral("Servername"));
    if (t.host.isEmpty())
        t.host = DataSourceValue(dsn, QStringLiteral("Server"));
    t.port = DataSourceValue(dsn, QStringLiteral("Port"));
    t.database = database.isEmpty() ? DataSourceValue(dsn, QStringLiteral("Database")) : database;
    t.user = user;
    t.password = password;
    t.sslMode = SslMode(dsn);
    return t;
}

QString SslMode(const QString& dsn)
{
    const QString configured = ::SslMode::Configured();
    if (!configured.isEmpty())
        return configured; // a misspelt mode as it stands: the link is refused
    if (!dsn.isEmpty()) {
        // Unlike the configured mode above, an unusable value in the data source is passed over
        // and prefer is used.
        const QString own = DataSourceValue(dsn, QStringLiteral("SSLmode")).trimmed().toLower();
        if (::SslMode::IsUsable(own))
            return own;
    }
    return QStringLiteral("prefer");
}

QString ConnectionString(const PgTarget& target, const QString& database)
{
    QString password = target.password;
    // Inside braces a closing brace is written twice: a}b becomes PWD={a}}b}. The braces let the
    // password hold a semicolon.
    password.replace(QLatin1Char('}'), QLatin1String("}}"));
    // One arg() call with all the values fills the places in a single pass, so a password that
    // contains %1 or %6 stays as it is. The database comes from the parameter, not from
    // target.database.
    QString s = QStringLiteral("Driver={PostgreSQL Unicode};Servername=%1;Port=%2;Database=%3;UID=%4;PWD={%5};"
                               "ConnSettings=SET client_encoding TO 'UTF8';MaxVarcharSize=1000;SSLmode=%6")
                    .arg(target.host.isEmpty() ? QStringLiteral("localhost") : target.host,
                         target.port.isEmpty() ? QStringLiteral("5432") : target.port, database, target.user, password,
                         target.sslMode.isEmpty() ? SslMode() : target.sslMode);
    return s;
}

QString FindProgram(const QString& name)
{
    // PGBIN wins over PATH, and the fixed folder comes last. If nothing is found the bare name is
    // returned, and Run then reports the failed start.
    const QString bin = qEnvironmentVariable("PGBIN");
    if (!bin.isEmpty() && QFileInfo(bin + QLatin1Char('/') + name).isExecutable())
        return bin + QLatin1Char('/') + name;
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/lib/postgresql/15/bin")});
    return path.isEmpty() ? name : path;
}

namespace {

// A password file without a name on disk: an anonymous memory file, mode 0600, opened close-on-exec so
// that only the child it is handed to (PrivateFiles::RestrictChild) keeps it.
class PassFile {
public:
    explicit PassFile(const QByteArray& text)
    {
        m_fd = ::memfd_create("vey-pgpass", MFD_CLOEXEC);
        // The chain stops at the first failing step, so errno belongs to that step. The mode
        // matters because libpq ignores a password file that group or others can access.
        if (m_fd < 0 || ::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0 || !WriteAll(text) || ::lseek(m_fd, 0, SEEK_SET) != 0)
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~PassFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would close the same descriptor twice.
    PassFile(const PassFile&) = delete;
    PassFile& operator=(const PassFile&) = delete;

    bool ok() const { return m_fd >= 0 && m_error.isEmpty(); }
    QString error() const { return m_error; }
    int descriptor() const { return m_fd; }
    // The file as the child names it: the same descriptor number, inherited.
    QString childPath() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

private:
    bool WriteAll(const QByteArray& text)
    {
        qsizetype done = 0;
        while (done < text.size()) {
            // One write may take only part of the text: if 60 of 100 bytes are stored, the next
            // round sends the other 40. An interrupted call is repeated; a result of 0 counts as
            // failure, so the loop cannot spin without progress.
            const ssize_t n = ::write(m_fd, text.constData() + done, size_t(text.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    int m_fd = -1;
    QString m_error;
};

} // namespace

QString PassFileLine(const PgTarget& target)
{
    // The fields are host, port, database, user and password. The database is * because a run may
    // connect to another one than target.database, as Restore can. Host db, no port, user a and
    // password x:y give db:*:*:a:x\:y.
    return QStringLiteral("%1:%2:*:%3:%4\n")
        .arg(target.host.isEmpty() ? QStringLiteral("*") : Escape(target.host),
             target.port.isEmpty() ? QStringLiteral("*") : Escape(target.port), Escape(target.user),
             Escape(target.password));
}

Result Run(const QString& program, const QStringList& arguments, const PgTarget& target,
           const std::atomic_bool* cancel, const std::function<void()>& ticks, QString* output, qint64 outputLimit)
{
    // There are three uses: with output the text is collected; without it a limit of 0 or more
    // counts the bytes and drops them; otherwise standard output goes to the null device.
    const bool counted = !output && outputLimit >= 0;
    Result r;
    // The password reaches the program through a password file that lives in memory only, never its
    // arguments or a file on disk: the program reads it through the descriptor it inherits, and it is
    // gone with the two processes, also when both are killed while the login is valid.
    PassFile passFile(PassFileLine(target).toUtf8());
    if (!passFile.ok()) {
        r.errors = passFile.error();
        return r;
    }

    const QString sslMode = target.sslMode.isEmpty() ? SslMode() : target.sslMode;
    // Checked before the start, so a misspelt mode runs no program at all.
    if (!::SslMode::IsUsable(sslMode)) {
        r.errors = ::SslMode::MisspeltText(sslMode);
        return r;
    }
    QProcess process;
    PrivateFiles::RestrictChild(process, passFile.descriptor());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A login given without a password (one the server trusts, or whose password the user's own password
    // file or environment holds) reaches the server as the program's own connections reach it: no
    // password of the program's is then handed over.
    if (!target.password.isEmpty()) {
        // libpq prefers PGPASSWORD to a password file, so an inherited one would win over
        // target.password.
        env.remove(QStringLiteral("PGPASSWORD"));
        env.insert(QStringLiteral("PGPASSFILE"), passFile.childPath());
    }
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    // The link is encrypted as the program's own connections are.
    env.insert(QStringLiteral("PGSSLMODE"), sslMode);
    process.setProcessEnvironment(env);
    if (!output && !counted)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(FindProgram(program), arguments);
    if (!process.waitForStarted(30000)) {
        r.errors = process.errorString();
        return r;
    }
    r.started = true;
    QByteArray out, err;
    auto drain = [&] {
        if (output)
            out += process.readAllStandardOutput();
        else if (counted)
            r.outputBytes += process.readAllStandardOutput().size();
    };
    // Counted output is taken as it comes, so that no more than a pipe's worth waits in memory.
    auto waitForEnd = [&] {
        // The 200 ms step lets the loop look at cancel and call ticks about five times a second.
        if (!counted)
            return process.waitForFinished(200);
        process.waitForReadyRead(200);
        return process.state() == QProcess::NotRunning && process.bytesAvailable() == 0;
    };
    while (!waitForEnd()) {
        drain();
        err += process.readAllStandardError();
        // With a limit of 1000, exactly 1000 bytes pass and 1001 stop the program.
        if (counted && r.outputBytes > outputLimit) {
            process.kill();
            process.waitForFinished(5000);
            r.overLimit = true;
            break;
        }
        if (cancel && cancel->load()) {
            // The program gets five seconds to end by itself before it is killed.
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
            r.cancelled = true;
            break;
        }
        if (ticks)
            ticks();
        // waitForFinished also returns false for a process that has already ended, so the loop
        // needs its own way out.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    // Takes what arrived after the last round. That can be what crosses the limit, hence the
    // second test below.
    drain();
    if (output)
        *output = QString::fromUtf8(out);
    r.overLimit = r.overLimit || (counted && r.outputBytes > outputLimit);
    err += process.readAllStandardError();
    r.errors = QString::fromUtf8(err).trimmed();
    // A program ended by a crash or a signal has no usable exit code; -1 stands for that.
    r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return r;
}

namespace {

// pg_dump of the target's database into a private file in the custom format, with the options given.
Result DumpInto(const PgTarget& target, const QString& file, const QStringList& options, const std::atomic_bool* cancel = nullptr,
                const std::function<void()>& ticks = {})
{
    Result r;
    QString error;
    if (!PrivateFiles::Prepare(file, &error)) {
        r.errors = error;
        return r;
    }
    QStringList args = ServerArguments(target);
    // pg_restore reads the custom format and can list its entries and restore a chosen part, which
    // ListEntries and Restore rely on.
    args << QStringLiteral("--format=custom") << options << QStringLiteral("--file") << file;
    if (!target.role.isEmpty())
        args << QStringLiteral("--role") << target.role;
    args << QStringLiteral("--dbname") << target.database;
    return Run(QStringLiteral("pg_dump"), args, target, cancel, ticks);
}

} // namespace

Result Dump(const PgTarget& target, const QString& file, const std::atomic_bool* cancel,
            const std::function<void()>& ticks)
{
    return DumpInto(target, file, {}, cancel, ticks);
}

Result DumpSchema(const PgTarget& target, const QString& file)
{
    // Definitions only, no rows. No cancel flag is passed, so the call runs until pg_dump ends.
    return DumpInto(target, file, {QStringLiteral("--schema-only")});
}

int MinimumRestoreRelease(int major)
{
    // 15.20 mends the reading of crafted custom-format archives, which could run code as the user that
    // runs pg_restore. The install brings the server's own major version only: any other is unknown.
    struct Release {
        int major, minor;
    };
    static const Release kFixed[] = {{15, 20}};
    for (const Release& r : kFixed)
        if (r.major == major)
            return r.minor;
    return -1;
}

bool RestoreProgramTrusted(QString* why)
{
    QString out;
    // An empty target is enough, as --version connects to no server.
    const Result r = Run(QStringLiteral("pg_restore"), {QStringLiteral("--version")}, PgTarget(), nullptr, {}, &out);
    static const QRegularExpression version(QStringLiteral("\\(PostgreSQL\\)\\s+(\\d+)(?:\\.(\\d+))?"));
    const QRegularExpressionMatch m = version.match(out);
    if (!r.ok() || !m.hasMatch()) {
        if (why)
            *why = QStringLiteral("Nie można ustalić wersji programu pg_restore (%1).").arg(r.errors.isEmpty() ? out.trimmed() : r.errors);
        return false;
    }
    const int major = m.captured(1).toInt();
    // The text "pg_restore (PostgreSQL) 15.4" gives 15 and 4 and is refused, while 15.20 is
    // accepted. A version without a minor part counts as minor 0. Major 16 has no entry in the
    // table, so each of its releases is refused.
    const int minor = m.captured(2).toInt();
    const int minimum = MinimumRestoreRelease(major);
    if (minimum >= 0 && minor >= minimum)
        return true;
    if (why) {
        // A release of a major version the program does not know is refused as well: which of its minor
        // releases mends the fault is not known here.
        const int wanted = 15;
        *why = (minimum < 0 ? QStringLiteral("Program pg_restore w wersji %1.%2 nie jest znany programowi: archiwum nie zostanie mu "
                                             "przekazane. Zainstaluj pakiet postgresql-client-%3 w wersji %3.%4 lub nowszej.")
                            : QStringLiteral("Program pg_restore w wersji %1.%2 ma znany błąd bezpieczeństwa w odczycie archiwów: "
                                             "archiwum nie zostanie mu przekazane. Zainstaluj pakiet postgresql-client-%3 w wersji "
                                             "%3.%4 lub nowszej."))
                   .arg(QString::number(major), QString::number(minor), QString::number(wanted),
                        QString::number(MinimumRestoreRelease(wanted)));
    }
    return false;
}

Result Restore(const PgTarget& target, const QString& file, const QString& intoDatabase, const QString& useList,
               const std::atomic_bool* cancel, const std::function<void()>& ticks)
{
    Result refused;
    // Without a list pg_restore would restore the whole archive, so an empty name is an error
    // here.
    if (useList.isEmpty()) {
        refused.errors = QStringLiteral("Brak listy obiektów archiwum do odtworzenia.");
        return refused;
    }
    QStringList args = ServerArguments(target);
    // The first error ends the run and the single transaction is rolled back, so the database gets
    // the whole list or nothing. The archive's owners and grants are not applied: new objects
    // belong to the login, or to the role given below.
    args << QStringLiteral("--exit-on-error") << QStringLiteral("--single-transaction") << QStringLiteral("--no-owner")
         << QStringLiteral("--no-privileges") << QStringLiteral("--use-list") << useList;
    if (!target.role.isEmpty())
        args << QStringLiteral("--role") << target.role;
    args << QStringLiteral("--dbname") << intoDatabase << file;
    if (!RestoreProgramTrusted(&refused.errors))
        return refused;
    return Run(QStringLiteral("pg_restore"), args, target, cancel, ticks);
}

bool ListEntries(const QString& file, QStringList& entries, QString* errors)
{
    entries.clear();
    if (!RestoreProgramTrusted(errors))
        return false;
    QString out;
    const Result r = Run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, PgTarget(), nullptr, {}, &out);
    if (errors)
        *errors = r.errors;
    entries.clear();
    if (!r.ok())
        return false;
    // Lines that start with a semicolon are the listing's comments. An archive with no entries
    // gives true and an empty list here, whereas List gives false.
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty() && !line.startsWith(QLatin1Char(';')))
            entries << line.trimmed();
    return true;
}

bool List(const QString& file, int* entries, QString* errors)
{
    QString out;
    const Result r = Run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, PgTarget(), nullptr, {}, &out);
    if (errors)
        *errors = r.errors;
    if (!r.ok())
        return false;
    int count = 0;
    for (const QString& line : out.split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char(';')))
            ++count;
    if (entries)
        *entries = count;
    return count > 0;
}

bool Verify(const QString& file, QString* errors, const std::atomic_bool* cancel)
{
    // Without --dbname pg_restore writes the archive out as an SQL script, here to /dev/null. No
    // database is needed, yet the data is read and unpacked, so damage that a listing of the
    // contents would not reach can show.
    const Result r = Run(QStringLiteral("pg_restore"), {QStringLiteral("--file=/dev/null"), file}, PgTarget(), cancel);
    if (errors)
        *errors = r.errors;
    return r.ok();
}

Result MeasureContents(const QString& file, qint64 limitBytes, const std::atomic_bool* cancel)
{
    Result refused;
    if (!RestoreProgramTrusted(&refused.errors))
        return refused;
    // The script goes to standard output, where Run counts it, so the size measured is that of the
    // SQL text. A negative limit is raised to 0, since Run would take it as no counting at all;
    // with 0 the first byte already exceeds the limit.
    return Run(QStringLiteral("pg_restore"), {QStringLiteral("--file=-"), file}, PgTarget(), cancel, {}, nullptr,
               std::max<qint64>(0, limitBytes));
}

} // namespace PgTools
