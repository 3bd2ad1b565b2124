#pragma once
// The database server's own dump and restore programs (pg_dump, pg_restore), run as child processes on
// one database, and the server address and logins the archive runs use.
//
// A password never appears on a command line nor in a file on disk: each run gets a password file of its
// own that lives in memory only (mode 0600, gone when the run's processes end, killed or not) through
// PGPASSFILE, and the programs are told never to prompt.

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// Where one database lives and the login used for it.
struct PgTarget {
    QString host;       // empty: the programs' default
    QString port;
    QString database;
    QString user;
    QString password;
    QString sslMode;    // empty: the configured mode (SslMode)
    QString role;       // the role the restore runs as (SET ROLE), empty: the login's own
};

namespace PgTools {

// The server address of an ODBC data source (keys "Servername" or "Server", and "Port"), with the
// database and login given.
PgTarget FromDataSource(const QString& dsn, const QString& database, const QString& user, const QString& password);

// The encryption the link to the server must have: [MSSQL] "SSLMode" of the program's INI file, else the
// data source's own "SSLmode", else "prefer". Only modes that encrypt when the server can are taken:
// "allow" or "disable" give "prefer"; a misspelt INI value comes back as it stands, and the programs and
// connections given it are refused.
QString SslMode(const QString& dsn = QString());

// An ODBC connection string for another database of the same server (the maintenance database
// "postgres", a database being restored), with the target's login.
QString ConnectionString(const PgTarget& target, const QString& database);

// The program's path: PGBIN when set, the PATH, then the server's own folder.
QString FindProgram(const QString& name);

struct Result {
    bool started = false;
    bool cancelled = false;
    int exitCode = -1;
    QString errors;      // what the program wrote to its error stream
    qint64 outputBytes = 0; // what it wrote to its standard output, when counted
    bool overLimit = false; // stopped because its output passed the limit
    bool ok() const { return started && !cancelled && !overLimit && exitCode == 0; }
};

// Runs one program with the target's login; cancel (when given) is polled and ends the program;
// ticks (when given) is called about every 200 ms while it runs. Its standard output is collected into
// output when given; else, with outputLimit 0 or more, it is counted and dropped, and the program is
// ended once it passes the limit; else it is dropped.
Result Run(const QString& program, const QStringList& arguments, const PgTarget& target,
           const std::atomic_bool* cancel = nullptr, const std::function<void()>& ticks = {},
           QString* output = nullptr, qint64 outputLimit = -1);

// Whether the restore program may read an archive from outside: its release must be at least the one
// that mends the known faults of its major version in reading crafted archives (see MinimumRestoreRelease).
// False with the reason, which says what to install.
bool RestoreProgramTrusted(QString* why = nullptr);
// The lowest minor release of a major version of pg_restore that may read an outside archive; -1 when
// the major version is not one the program knows (any such release is refused).
int MinimumRestoreRelease(int major);

// pg_dump of the target database in the custom format into file (made private first).
Result Dump(const PgTarget& target, const QString& file, const std::atomic_bool* cancel = nullptr,
            const std::function<void()>& ticks = {});
// pg_restore of the entries that useList names (a list file, one entry's number a line) of file into the
// database named (which must exist and be empty), as the target's login (and its role when set), leaving
// out the dump's owners and rights: every object belongs to whoever restores it. Stops at the first error.
// Without a list nothing runs: no archive is restored but by the entries checked.
Result Restore(const PgTarget& target, const QString& file, const QString& intoDatabase, const QString& useList,
               const std::atomic_bool* cancel = nullptr, const std::function<void()>& ticks = {});
// pg_dump of the target database's definitions only (no data), in the custom format.
Result DumpSchema(const PgTarget& target, const QString& file);
// The dump's table of contents, one entry a line ("id; catalogue-oid object-oid KIND schema name owner").
bool ListEntries(const QString& file, QStringList& entries, QString* errors = nullptr);
// Reads a dump's table of contents (the archive check): true with the number of entries when the file
// is a whole, readable dump.
bool List(const QString& file, int* entries = nullptr, QString* errors = nullptr);
// Reads the whole dump back as the restore would (every data block decompressed, nothing written):
// true when the file is a complete dump.
bool Verify(const QString& file, QString* errors = nullptr, const std::atomic_bool* cancel = nullptr);
// The same read-back, counting the bytes the dump's contents take once decompressed: stops and says so
// (result.overLimit) as soon as they pass limitBytes.
Result MeasureContents(const QString& file, qint64 limitBytes, const std::atomic_bool* cancel = nullptr);

// The line of a password file for the target ("host:port:*:user:password", ':' and '\' escaped).
QString PassFileLine(const PgTarget& target);

} // namespace PgTools
