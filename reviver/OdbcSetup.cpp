/*
 * Writes, checks, reads and removes the program's ODBC data sources, and tells whether a server is
 * this computer. A new data source goes through the installer library and is then compared with
 * the file itself before it counts as done. The update and restore functions take server, port and
 * database from the main data source before they remove and rewrite entries, so that reading has
 * to come first. The installer's configuration mode is shared by the whole process; the writing
 * and removing helpers set it for their calls and then put it back to both places.
 */
#include "OdbcSetup.h"

#include "db/Logger.h"
#include "db/OdbcCalls.h"
#include "ProductDefaults.h"
#include "ReviverSettings.h"

#include <QSysInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <odbcinst.h>

namespace {

const char kOdbcIni[] = "odbc.ini";

Logger ReviverLog(const QString& application)
{
    return Logger(application, QStringLiteral("reviver.log"));
}

struct InstallerError {
    int rc;
    DWORD code;
    QString text;
};

// The installer's error records of the call that failed last (read before any other installer call).
void ReadInstallerErrors(QList<InstallerError>& out)
{
    // Records count from 1 and the installer keeps at most eight. A message too long for the
    // buffer is kept in its cut form, since only the no-data and error results end the loop.
    for (WORD i = 1; i <= 8; ++i) {
        DWORD code = 0;
        char msg[512] = {};
        WORD len = 0;
        const RETCODE rc = SQLInstallerError(i, &code, msg, sizeof(msg), &len);
        if (rc == SQL_NO_DATA || rc == SQL_ERROR)
            break;
        out.append({rc, code, QString::fromUtf8(msg)});
    }
}

// Writes the data source in the configuration mode given; false at the first refused call.
bool WriteDataSource(UWORD mode, const QString& dsn, const QString& driver, const QStringList& attributes,
                     QList<InstallerError>& errors)
{
    SQLSetConfigMode(mode);
    const QByteArray name = dsn.toUtf8();
    // This starts the section afresh with its driver line, so the attributes must be written after
    // it; in the other order they would go with the old section.
    bool ok = SQLWriteDSNToIni(name.constData(), driver.toUtf8().constData());
    for (const QString& attr : attributes) {
        if (!ok)
            break;
        // The first '=' splits key from value, so a value may hold more of them:
        // "ConnSettings=a=b" gives "ConnSettings" and "a=b". Each attribute must contain one, as
        // both callers ensure.
        const qsizetype eq = attr.indexOf(QLatin1Char('='));
        const QString key = attr.left(eq);
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) == 0)
            continue;
        ok = SQLWritePrivateProfileString(name.constData(), key.toUtf8().constData(), attr.mid(eq + 1).toUtf8().constData(),
                                          kOdbcIni);
    }
    if (!ok)
        ReadInstallerErrors(errors);
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return ok;
}

// Whether the file holds every value just written: the installer reports success also when the file
// was cut short (a full disk). The file is read as it is now, past the installer's own copies.
bool WrittenWhole(const QString& file, const QString& dsn, const QString& driver, const QStringList& attributes)
{
    bool found = false;
    const QList<QPair<QString, QString>> keys = Odbc::ReadDataSourceIn(file, dsn, &found);
    // The first entry with the key decides. The attribute "Servername=" passes when the file has
    // that key empty or not at all, while "Port=5432" needs exactly that value.
    auto holds = [&](const QString& key, const QString& value) {
        for (const auto& kv : keys)
            if (kv.first.compare(key, Qt::CaseInsensitive) == 0)
                return kv.second == value.trimmed();
        return value.trimmed().isEmpty(); // an empty value may be left out
    };
    if (!found || !holds(QStringLiteral("Driver"), driver))
        return false;
    for (const QString& attr : attributes) {
        const qsizetype eq = attr.indexOf(QLatin1Char('='));
        const QString key = attr.left(eq);
        if (key.compare(QLatin1String("DSN"), Qt::CaseInsensitive) != 0 && !holds(key, attr.mid(eq + 1)))
            return false;
    }
    return true;
}

void RemoveIn(UWORD mode, const QByteArray& name)
{
    SQLSetConfigMode(mode);
    // Writing a null entry deletes the whole section and, unlike SQLRemoveDSNFromIni, also drops the
    // values the installer library keeps cached for this process.
    SQLWritePrivateProfileString(name.constData(), nullptr, nullptr, kOdbcIni);
    SQLRemoveDSNFromIni(name.constData());
    SQLSetConfigMode(ODBC_BOTH_DSN);
}

} // namespace

QString ChooseOdbcDriver(const QString& serverVersion)
{
    Q_UNUSED(serverVersion);
    return QStringLiteral("PostgreSQL Unicode");
}

// An empty port is left out, which leaves the choice to the driver; server and database are
// written even when empty. With port "5433" the list gains "Port=5433" between the two.
QStringList BuildDataSourceAttributes(const QString& dsn, const QString& server, const QString& database,
                                      const QString& port, const QString& sslMode)
{
    QStringList out;
    out << QStringLiteral("DSN=") + dsn << QStringLiteral("Servername=") + server;
    if (!port.isEmpty())
        out << QStringLiteral("Port=") + port;
    out << QStringLiteral("Database=") + database << QStringLiteral("ConnSettings=SET client_encoding TO 'UTF8';SET standard_conforming_strings TO on")
        << QStringLiteral("MaxVarcharSize=1000");
    out << QStringLiteral("SSLmode=") + sslMode;
    return out;
}

// Returns 0 once one place holds the whole data source, else -1 with the causes logged. The errors
// of both attempts gather in one list, so the log shows why the system's place and then the user's
// were refused.
int AddOdbcDataSource(const QString& application, const QString& dsn, const QString& server, const QString& database,
                      const QString& port, const QString& serverVersion)
{
    const QString driver = ChooseOdbcDriver(serverVersion);
    const QStringList attributes = BuildDataSourceAttributes(dsn, server, database, port, ReviverSettings::SslMode(application));
    QList<InstallerError> errors;
    QString cut;
    for (const UWORD mode : {UWORD(ODBC_SYSTEM_DSN), UWORD(ODBC_USER_DSN)}) {
        // Without the right to write the system's data sources, the user's own.
        if (!WriteDataSource(mode, dsn, driver, attributes, errors))
            continue;
        const QString file = mode == ODBC_SYSTEM_DSN ? Odbc::SystemDataSourceFile() : Odbc::UserDataSourceFile();
        if (WrittenWhole(file, dsn, driver, attributes))
            return 0;
        // The installer accepted the write but the file lacks values: the loop ends without
        // another attempt, and the file name kept here selects the message below.
        cut = file;
        break;
    }
    Logger log = ReviverLog(application);
    if (!cut.isEmpty()) {
        log.WriteLine(QStringLiteral("Błąd dodawania źródła danych: ") + dsn);
        log.WriteLine(QStringLiteral("Plik ") + cut +
                      QStringLiteral(" nie zawiera po zapisie wartości źródła danych (zapis przerwany, np. brak miejsca "
                                     "na dysku)"));
        return -1;
    }
    log.WriteLine(QStringLiteral("Błąd dodawania źródła danych: ") + dsn);
    log.WriteLine(QStringLiteral("Sterownik: ") + driver);
    for (const InstallerError& e : errors)
        log.WriteLine(e.text + QStringLiteral(" (rc=%1, pfErrorCode=%2)").arg(QString::number(e.rc), QString::number(qulonglong(e.code))));
    return -1;
}

// Clears the name from both places, so that no older entry stays beside the one written next. The
// result is 0 also when there was nothing to remove.
int RemoveOdbcDataSource(const QString& dsn)
{
    const QByteArray name = dsn.toUtf8();
    RemoveIn(ODBC_USER_DSN, name);
    RemoveIn(ODBC_SYSTEM_DSN, name);
    return 0;
}

QString ReadOdbcValue(const QString& dsn, const QString& key)
{
    // At most 99 bytes of a value fit; the rest is cut. A missing data source or key reads as
    // empty text, just like an empty value.
    char buf[100] = {};
    SQLSetConfigMode(ODBC_BOTH_DSN);
    SQLGetPrivateProfileString(dsn.toUtf8().constData(), key.toUtf8().constData(), "", buf, sizeof(buf), kOdbcIni);
    return QString::fromUtf8(buf);
}

// The system's file is searched first, the order in which AddOdbcDataSource writes, and the first
// file that has the name wins. The keys include the driver, which PutBackDataSource separates
// again.
StoredDataSource ReadStoredDataSource(const QString& dsn)
{
    StoredDataSource out;
    out.dsn = dsn;
    for (const bool system : {true, false}) {
        bool found = false;
        const auto keys = Odbc::ReadDataSourceIn(system ? Odbc::SystemDataSourceFile() : Odbc::UserDataSourceFile(), dsn, &found);
        if (!found)
            continue;
        out.exists = true;
        out.system = system;
        out.keys = keys;
        break;
    }
    return out;
}

// Returns a data source to the state ReadStoredDataSource found. One that did not exist then is
// only removed; one that did is written to the same place, without turning to the other if the
// write is refused.
int PutBackDataSource(const StoredDataSource& stored)
{
    RemoveOdbcDataSource(stored.dsn);
    if (!stored.exists)
        return 0;
    QString driver;
    QStringList attributes;
    for (const auto& kv : stored.keys) {
        if (kv.first.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
            driver = kv.second;
        else
            attributes << kv.first + QLatin1Char('=') + kv.second;
    }
    QList<InstallerError> errors;
    const UWORD mode = stored.system ? UWORD(ODBC_SYSTEM_DSN) : UWORD(ODBC_USER_DSN);
    if (!WriteDataSource(mode, stored.dsn, driver, attributes, errors))
        return -1;
    return WrittenWhole(stored.system ? Odbc::SystemDataSourceFile() : Odbc::UserDataSourceFile(), stored.dsn, driver,
                        attributes)
               ? 0
               : -1;
}

QString GetLocalComputerName(const QString& application)
{
    Logger log = ReviverLog(application);
    const QString name = QSysInfo::machineHostName().left(255);
    if (name.isEmpty()) {
        log.WriteLine(QStringLiteral("Can't retreive computer name"));
        return QStringLiteral("localhost");
    }
    log.WriteLine(QStringLiteral("Computer name: "));
    log.WriteLine(name);
    log.WriteLine(QStringLiteral("\r\n"));
    return name;
}

namespace {

bool IsDottedAddress(const QString& name)
{
    if (name.count(QLatin1Char('.')) != 3)
        return false;
    for (QChar c : name)
        if (c != QLatin1Char('.') && !c.isDigit())
            return false;
    return true;
}

// This computer's IPv4 addresses, all interfaces.
QStringList LocalAddresses()
{
    QStringList out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before the family is
        // read.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof(text));
        out << QString::fromLatin1(text);
    }
    freeifaddrs(list);
    return out;
}

} // namespace

// Gives 1 for this computer, 0 for another and -1 when the name cannot be resolved. For example
// "db1:5433" becomes "DB1", is resolved to an IPv4 address, and that text is looked up among the
// addresses of the interfaces.
int IsLocalServer(const QString& application, const QString& server)
{
    if (server == QLatin1String(".") || server == QLatin1String("(local)"))
        return 1;
    QString name = server.trimmed().toUpper();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        name = name.left(colon);

    QString address;
    if (IsDottedAddress(name)) {
        address = name;
    } else {
        // Limiting the lookup to IPv4 is what makes the cast to sockaddr_in below valid and the
        // text comparable with LocalAddresses. Only the first address found is used.
        addrinfo hints = {};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = getaddrinfo(name.toUtf8().constData(), nullptr, &hints, &found);
        if (rc != 0 || !found) {
            Logger log = ReviverLog(application);
            if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAIL)
                log.WriteLine(QStringLiteral("Host ") + name + QStringLiteral(" nie został znaleziony"));
            else
                log.WriteLine(QStringLiteral("Błąd otrzymania IP hosta po jego nazwie!"));
            if (found)
                freeaddrinfo(found);
            return -1;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text, sizeof(text));
        freeaddrinfo(found);
        address = QString::fromLatin1(text);
    }
    // The whole loopback network is this computer (Debian names the host 127.0.1.1).
    if (address.startsWith(QLatin1String("127.")))
        return 1;
    return LocalAddresses().contains(address) ? 1 : 0;
}

namespace {

// Whether a data source is there with what a connection needs: the driver, the server and the database.
bool Readable(const QString& dsn)
{
    const StoredDataSource stored = ReadStoredDataSource(dsn);
    if (!stored.exists)
        return false;
    // A data source with a driver and a server but a blank database counts 2 and is not readable;
    // a missing port does not matter.
    int needed = 0;
    for (const auto& kv : stored.keys)
        for (const char* key : {"Driver", "Servername", "Database"})
            if (kv.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0 && !kv.second.trimmed().isEmpty())
                ++needed;
    return needed >= 3;
}

} // namespace

// Gives 0 when nothing is left to repair, 11 when the main data source names no server to rebuild
// from, and 12 when a write fails. A rewritten bank entry takes its server and port from the main
// one.
int RestoreOdbcDataSources(const ProductDefaults& defaults)
{
    const QString server = ReadOdbcValue(defaults.m_mainDsn, QStringLiteral("Servername"));
    if (server.isEmpty())
        return 11;
    // Only what is missing or unreadable is written again: a data source the administrator set up (another
    // server, port, database or SSL mode for the bank) stays as it is. A connection that failed is no
    // reason to point the program elsewhere.
    const QString port = ReadOdbcValue(defaults.m_mainDsn, QStringLiteral("Port"));
    // Read before the removal below, which would lose it. It also names the bank's database: "lib"
    // gives "lib_bank".
    QString database = ReadOdbcValue(defaults.m_mainDsn, QStringLiteral("Database"));
    if (!Readable(defaults.m_mainDsn)) {
        if (database.isEmpty())
            database = defaults.m_mainDatabase;
        RemoveOdbcDataSource(defaults.m_mainDsn);
        if (AddOdbcDataSource(defaults.m_appName, defaults.m_mainDsn, server, database, port, QStringLiteral("8.00")) != 0)
            return 12;
    }
    if (!Readable(defaults.m_bankDsn)) {
        if (database.isEmpty())
            database = defaults.m_mainDatabase;
        RemoveOdbcDataSource(defaults.m_bankDsn);
        if (AddOdbcDataSource(defaults.m_appName, defaults.m_bankDsn, server, database + QStringLiteral("_bank"), port,
                              QStringLiteral("8.00")) != 0)
            return 12;
    }
    return 0;
}

// Unlike RestoreOdbcDataSources, this rewrites both data sources even when they are readable, so
// attributes other than server, port and database return to what BuildDataSourceAttributes sets.
// Without a stored server it gives 11 and touches nothing.
int UpdateTo113(const ProductDefaults& defaults, QChar suffix)
{
    // The suffix after "-UPDATETO113_" selects nothing.
    Q_UNUSED(suffix);
    const QString server = ReadOdbcValue(defaults.m_mainDsn, QStringLiteral("Servername"));
    if (server.isEmpty())
        return 11;
    const QString port = ReadOdbcValue(defaults.m_mainDsn, QStringLiteral("Port"));
    QString database = ReadOdbcValue(defaults.m_mainDsn, QStringLiteral("Database"));
    if (database.isEmpty())
        database = QStringLiteral("vey2000");
    RemoveOdbcDataSource(defaults.m_mainDsn);
    RemoveOdbcDataSource(defaults.m_bankDsn);
    if (AddOdbcDataSource(defaults.m_appName, defaults.m_mainDsn, server, database, port, QStringLiteral("8.00")) != 0)
        return 12;
    if (AddOdbcDataSource(defaults.m_appName, defaults.m_bankDsn, server, database + QStringLiteral("_bank"), port,
                          QStringLiteral("8.00")) != 0)
        return 12;
    return 0;
}

int UpdateServerLocation(const QString& application)
{
    const QString dsn = application == QLatin1String("VEYLumetra") ? QStringLiteral("VEY2000") : QStringLiteral("CORVA2000");
    QString server = ReadOdbcValue(dsn, QStringLiteral("Servername"));
    if (server.isEmpty())
        return 11;
    // A server stored as "HOST\NAME" is cut to "HOST", because IsLocalServer strips only a port
    // and would try to resolve the rest.
    const qsizetype slash = server.indexOf(QLatin1Char('\\'));
    if (slash >= 0)
        server = server.left(slash);
    // Only a definite 0 gives "remote"; a name that cannot be resolved (-1) is recorded as
    // "local".
    const QString location = IsLocalServer(application, server) == 0 ? QStringLiteral("remote") : QStringLiteral("local");
    if (!ReviverSettings::WriteIniString(application, QStringLiteral("MSSQL"), QStringLiteral("SQLServerLocalization"),
                                         location))
        return 12;
    return 0;
}
