/*
 * Turns the program's arguments into a set of options and reads a password from a file, a stream
 * or a descriptor. Parse first walks the words, collecting flags and values, and then settles on
 * one archive or update job, a mistake text, or neither. RunsWithoutWindows decides through the
 * same Parse, so the two cannot disagree about a command line. Parse only records where a password
 * is to be read from; the reading functions are separate calls that return false on failure.
 * Nothing is kept between calls.
 */
#include "CCommandLine.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One bit for each switch that takes the next plain word. They are bits and not a single state
// because several switches may wait together: "-U -H abc" makes abc both the user and the
// password.
enum Waiting : unsigned {
    WaitDate = 1,
    WaitFolder = 2,
    WaitUser = 4,
    WaitPassword = 8,
    WaitDatabase = 16,
    WaitDsn = 32,
    WaitPasswordFile = 64,
};

// Consulted only for words that begin with "/". A switch added to the chain in Parse must be added
// here too, or its "/" form is taken as a value while the "-" form works.
const char* const kWholeSwitches[] = {"ADMIN", "DIAGAUTH", "ARCH", "S",     "D",      "A",     "U",
                                      "H",     "DB",       "DSN",  "UPDATE", "SILENT", "Z3950", "HFILE",
                                      "HSTDIN"};

bool IsWholeSwitch(const QString& upper)
{
    for (const char* s : kWholeSwitches)
        if (upper == QLatin1String(s))
            return true;
    return false;
}

// Covers the forms that carry their value after a colon, so "/U:anna" is a switch while
// "/home/anna" stays a path.
bool IsPrefixSwitch(const QString& upper)
{
    return upper.startsWith(QLatin1String("U:")) || upper.startsWith(QLatin1String("H:")) ||
           upper.startsWith(QLatin1String("HFILE:"));
}

// Takes its own copy, so chopping leaves the caller's bytes alone. "abc\r\n" gives "abc"; spaces
// at the end are kept, as they may belong to the password.
QString StripLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

CCommandLineOptions CCommandLine::Parse(const QStringList& arguments, const QString& defaultUser)
{
    CCommandLineOptions o;
    unsigned waiting = 0;
    bool arch = false, backup = false;
    // A switch that was asked for and a value that arrived are tracked apart: a bare "-D" sets
    // deleteAsked but not dateSet, which lets the mistake text name the missing part.
    bool dateSet = false, folderSet = false, deleteAsked = false, dsnAsked = false;
    QString user, password, dsn;

    for (const QString& arg : arguments) {
        // A word with "-" is a switch even when its name is unknown, so a password such as "-abc"
        // can be given in the arguments only as "-H:-abc".
        bool isSwitch = arg.startsWith(QLatin1Char('-'));
        if (!isSwitch && arg.startsWith(QLatin1Char('/'))) {
            // An absolute path begins with "/" too: such a word is a switch only when it names one.
            const QString upper = arg.mid(1).toUpper();
            isSwitch = IsWholeSwitch(upper) || IsPrefixSwitch(upper);
        }
        if (!isSwitch) {
            if (waiting & WaitDate) {
                o.deletionDate = arg;
                dateSet = true;
            }
            if (waiting & WaitFolder) {
                o.archiveFolder = arg;
                folderSet = true;
            }
            if (waiting & WaitUser)
                user = arg;
            if (waiting & WaitPassword)
                password = arg;
            if (waiting & WaitDatabase)
                o.databaseName = arg;
            if (waiting & WaitDsn)
                dsn = arg;
            if (waiting & WaitPasswordFile)
                o.passwordFile = arg;
            // A value ends all waiting, so a second plain word in a row is dropped. Switches do
            // not end it: in "-D -ARCH 2024-01-05" the date still reaches "D".
            waiting = 0;
            continue;
        }
        // name keeps the typed case for values cut from it after the colon; only upper is used for
        // comparing.
        const QString name = arg.mid(1);
        const QString upper = name.toUpper();
        if (upper == QLatin1String("ADMIN"))
            o.admin = true;
        else if (upper == QLatin1String("DIAGAUTH"))
            o.diagAuth = true;
        else if (upper == QLatin1String("ARCH"))
            arch = true;
        else if (upper == QLatin1String("S"))
            backup = true;
        else if (upper == QLatin1String("D")) {
            waiting |= WaitDate;
            deleteAsked = true;
        }
        else if (upper == QLatin1String("A"))
            waiting |= WaitFolder;
        else if (upper == QLatin1String("U"))
            waiting |= WaitUser;
        else if (upper.startsWith(QLatin1String("U:")))
            user = name.mid(2);
        else if (upper == QLatin1String("H"))
            waiting |= WaitPassword;
        else if (upper.startsWith(QLatin1String("H:")))
            password = name.mid(2);
        else if (upper == QLatin1String("HFILE"))
            waiting |= WaitPasswordFile;
        else if (upper.startsWith(QLatin1String("HFILE:")))
            o.passwordFile = name.mid(6);
        else if (upper == QLatin1String("HSTDIN"))
            o.passwordFromStdin = true;
        else if (upper == QLatin1String("DB"))
            waiting |= WaitDatabase;
        else if (upper == QLatin1String("DSN")) {
            waiting |= WaitDsn;
            dsnAsked = true;
        }
        else if (upper == QLatin1String("UPDATE"))
            o.update = true;
        else if (upper == QLatin1String("SILENT"))
            o.silent = true;
        else if (upper == QLatin1String("Z3950"))
            o.z3950 = true;
        // any other switch is ignored
    }

    o.updateUser = user.isEmpty() ? defaultUser : user;
    o.updatePassword = password;
    // Both flags are cleared here and set again only in the update branch. An archive job
    // therefore wins over "UPDATE" on the same line, and "SILENT" alone has no effect.
    const bool updateAsked = o.update, silentAsked = o.silent;
    o.update = false;
    o.silent = false;

    // Tested before deletion: with "S", "D" and a folder all given, the backup is chosen and
    // nothing is marked for deletion.
    if (arch && backup && folderSet) {
        o.archiveBackup = true;
    } else if (arch && dateSet && folderSet) {
        if (IsValidDeletionDate(o.deletionDate)) {
            o.archiveDelete = true;
        } else {
            o.logLines << QStringLiteral("Błędne parametry ze strefy polecenia:")
                       << QStringLiteral("Nieprawidłowy format daty dla usunięcia plików archiwum ") + o.deletionDate +
                              QStringLiteral(" prawidłowy format: yyyy-mm-dd, * (wszystkie pliki)");
            o.jobMistake = o.logLines.join(QLatin1Char(' '));
        }
    } else if (arch) {
        // A scheduler's job never waits for a person: a job that cannot run as written says why and ends.
        QString what;
        // The order matters: the last case is reached only when the action is complete, so the
        // folder is the one thing left to be missing.
        if (!backup && !deleteAsked)
            what = QStringLiteral("nie podano, co zrobić: -S (archiwizacja) albo -D rrrr-mm-dd lub * (usunięcie starszych archiwów).");
        else if (!backup && !dateSet)
            what = QStringLiteral("po -D nie podano daty (rrrr-mm-dd albo * - wszystkie pliki).");
        else
            what = QStringLiteral("nie podano folderu archiwów (-A folder).");
        o.jobMistake = QStringLiteral("Błędne parametry ze strefy polecenia: ") + what;
    } else if (updateAsked && dsnAsked && dsn.isEmpty()) {
        // An update of a library named without its name would run on another one (VEY2000's).
        o.jobMistake = QStringLiteral("Błędne parametry ze strefy polecenia: po -DSN nie podano nazwy źródła danych.");
    } else if (updateAsked) {
        if (!dsn.isEmpty())
            o.updateDsn = dsn;
        o.update = true;
        o.silent = silentAsked;
    }
    return o;
}

bool CCommandLine::RunsWithoutWindows(const QStringList& arguments)
{
    // The program name is dropped because Parse expects only the words after it. The default user
    // can be empty, since the result does not depend on it.
    const CCommandLineOptions o = Parse(arguments.mid(1), QString());
    return o.archiveBackup || o.archiveDelete || (o.update && o.silent) || !o.jobMistake.isEmpty();
}

bool CCommandLine::IsRestartWord(const QString& firstArgument)
{
    return firstArgument.toUpper().contains(QLatin1String("APPRESTART"));
}

qint64 CCommandLine::RestartPredecessor(const QStringList& arguments)
{
    // value() yields an empty string past the end of the list, so a short command line ends in 0
    // without a size check.
    if (!IsRestartWord(arguments.value(1)))
        return 0;
    bool ok = false;
    const qint64 pid = arguments.value(2).toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool CCommandLine::IsResetWord(const QString& firstArgument)
{
    return firstArgument.toUpper().contains(QLatin1String("DARURAZ"));
}

bool CCommandLine::IsValidDeletionDate(const QString& date)
{
    if (date == QLatin1String("*"))
        return true;
    // Only the form is tested: "2024-1-5" has 8 characters and is refused.
    if (date.size() != 10)
        return false;
    for (QChar c : date)
        if (!c.isDigit() && c != QLatin1Char('-'))
            return false;
    return true;
}

bool CCommandLine::ReadPasswordFile(const QString& path, QString& password, QString& error)
{
    password.clear();
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: a named pipe or a device must not hold the start-up before it is refused below.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = QStringLiteral("Nie można otworzyć pliku z hasłem ") + path + QStringLiteral(": ") +
                QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // The checks are made on the opened file, so that it cannot be swapped between check and read.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("Plik z hasłem nie jest zwykłym plikiem: ") + path;
        return false;
    }
    // Modes 0600 and 0400 pass; 0640 fails because the group's read bit lies in the mask.
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        error = QStringLiteral("Plik z hasłem musi należeć do użytkownika i być dostępny tylko dla niego: ") + path;
        return false;
    }
    // Non-blocking mode was needed only for the open; the file is now known to be a regular one,
    // so ordinary reading is restored.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        ::close(fd);
        error = QStringLiteral("Nie można odczytać pliku z hasłem: ") + path;
        return false;
    }
    // After a successful open the QFile owns fd and closes it on leaving the function; until then
    // each failing path must close it itself.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = QStringLiteral("Nie można odczytać pliku z hasłem: ") + path;
        return false;
    }
    password = StripLineEnd(file.readLine());
    return true;
}

bool CCommandLine::ReadPasswordStream(QIODevice& stream, QString& password)
{
    password.clear();
    if (!stream.isReadable())
        return false;
    // An empty first line still returns true, so true does not mean that a password was given.
    password = StripLineEnd(stream.readLine());
    return true;
}

bool CCommandLine::ReadPasswordInput(int fd, QString& password)
{
    password.clear();
    termios saved {};
    // Input from a pipe or a file has no echo to switch off and skips the terminal steps.
    const bool terminal = ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL; // the line end still shows, so the next output starts on a new line
        if (::tcsetattr(fd, TCSANOW, &quiet) != 0)
            return false; // never read a password that would be shown
    }
    // Byte by byte, so that nothing after the first line is taken from the input.
    QByteArray line;
    bool ok = true;
    for (;;) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        // A signal may interrupt the read before a byte arrives; that is no failure, so the read
        // is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        // End of input counts as the end of the line, and 4096 bytes is the most that is
        // collected.
        if (n == 0 || c == '\n' || line.size() >= 4096)
            break;
        line.append(c);
    }
    // Every way out of the loop passes here, a read error included, so the echo does not stay off.
    if (terminal)
        ::tcsetattr(fd, TCSANOW, &saved);
    password = StripLineEnd(line);
    // Overwrites the raw bytes in this buffer; the decoded text lives on in password, which is the
    // caller's.
    line.fill('\0');
    return ok;
}
