#include "CSQLConnection.h"

#include <QDir>
#include <QFile>

namespace {

// A value goes in braces only where it holds a character the connection string would misread.
QString BraceValue(const QString& v)
{
    static const QString special = QStringLiteral(";{}=[](),?*!@");
    bool needs = v != v.trimmed();
    for (QChar c : v)
        needs = needs || special.contains(c);
    if (!needs)
        return v;
    QString out = v;
    out.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + out + QLatin1Char('}');
}

// The data source's keys as the files hold them now: the user's file first, then the system's.
QList<QPair<QString, QString>> ReadDataSource(const QString& dsn)
{
    QStringList files;
    const QString userIni = qEnvironmentVariable("ODBCINI");
    files << (userIni.isEmpty() ? QDir::homePath() + QStringLiteral("/.odbc.ini") : userIni);
    const QString sysDir = qEnvironmentVariable("ODBCSYSINI");
    files << (sysDir.isEmpty() ? QStringLiteral("/etc/odbc.ini") : sysDir + QStringLiteral("/odbc.ini"));
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QList<QPair<QString, QString>> keys;
        bool inSection = false, found = false;
        while (!f.atEnd()) {
            const QString line = QString::fromUtf8(f.readLine()).trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inSection = line.mid(1, line.indexOf(QLatin1Char(']')) - 1).trimmed().compare(dsn, Qt::CaseInsensitive) == 0;
                found = found || inSection;
                continue;
            }
            if (!inSection || line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
                continue;
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0)
                keys << qMakePair(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
        }
        if (found)
            return keys;
    }
    return {};
}

// The driver manager reads the data sources once per process, so a data source that the setup program
// registered or changed while the program runs is unknown to it. Its keys, read from the file as it is
// now, make a complete connection string.
QString ConnectionStringFromFile(const QString& dsn, const QString& user, const QString& password)
{
    QStringList parts;
    bool hasDriver = false;
    for (const auto& kv : ReadDataSource(dsn)) {
        const QString& key = kv.first;
        if (key.compare(QLatin1String("Driver"), Qt::CaseInsensitive) == 0)
            hasDriver = true;
        if (key.compare(QLatin1String("UID"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("Username"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) == 0 ||
            key.compare(QLatin1String("Password"), Qt::CaseInsensitive) == 0)
            continue;
        parts << key + QLatin1Char('=') + BraceValue(kv.second);
    }
    if (!hasDriver)
        return QString();
    parts << QStringLiteral("UID=") + BraceValue(user)
          << QStringLiteral("PWD={") + QString(password).replace(QLatin1Char('}'), QLatin1String("}}")) + QLatin1Char('}');
    return parts.join(QLatin1Char(';'));
}

} // namespace

CSQLConnection::CSQLConnection() = default;

CSQLConnection::~CSQLConnection()
{
    if (m_connected) {
        Odbc::Disconnect(m_hdbc);
        Odbc::FreeConnect(m_hdbc);
        Odbc::FreeEnv(m_henv);
        m_hdbc = SQL_NULL_HDBC;
        m_henv = SQL_NULL_HENV;
        m_connected = 0;
    }
}

void CSQLConnection::SetDSN(const QString& dsn) { m_dsn = dsn; }

void CSQLConnection::SetLogin(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

void CSQLConnection::SetDatabase(const QString& name) { m_database = name; }

bool CSQLConnection::Open()
{
    if (m_connected)
        return true;

    if (m_henv == SQL_NULL_HENV)
        m_lastRc = Odbc::AllocEnv(&m_henv);
    m_lastRc = Odbc::AllocConnect(m_henv, &m_hdbc);
    if (!SqlSucceeded(SQLRETURN(m_lastRc))) {
        Odbc::FreeEnv(m_henv);
        m_henv = SQL_NULL_HENV;
        m_hdbc = SQL_NULL_HDBC;
        return false;
    }

    // Cursors stay open across commit and rollback: psqlODBC keeps them open on commit by itself;
    // there is no driver attribute to set.
    // A data source is looked up in the files as they are now (the driver manager would keep what it
    // read first, and miss a data source the setup program registered or repaired meanwhile); one the
    // files do not hold goes to the driver manager by name, which reports it missing.
    SQLRETURN rc;
    if (m_dsn.startsWith(QLatin1String("Driver={"))) {
        rc = Odbc::DriverConnect(m_hdbc, m_dsn);
    } else {
        const QString cs = ConnectionStringFromFile(m_dsn, m_user, m_password);
        rc = cs.isEmpty() ? Odbc::Connect(m_hdbc, m_dsn, m_user, m_password) : Odbc::DriverConnect(m_hdbc, cs);
    }
    m_lastRc = rc;
    m_dsnFound = 1;
    if (SqlSucceeded(rc)) {
        m_connected = 1;
        m_linkLost = 0;
        m_inTransaction = false;
        return true;
    }

    m_connected = 0;
    const QList<Odbc::DiagRecord> recs = Odbc::ReadDiag(SQL_HANDLE_DBC, m_hdbc);
    if (!recs.isEmpty()) {
        m_lastState = Odbc::NormalizeConnectState(recs.last());
        m_lastConnectMessage = recs.last().message;
        // A refused login may be followed by a generic record; keep the refusal.
        for (const Odbc::DiagRecord& r : recs)
            if (Odbc::NormalizeConnectState(r) == QLatin1String("28000"))
                m_lastState = QStringLiteral("28000");
    }
    if (m_lastState == QLatin1String("IM002"))
        m_dsnFound = 0;
    Odbc::FreeConnect(m_hdbc);
    m_hdbc = SQL_NULL_HDBC;
    return false;
}

bool CSQLConnection::Close()
{
    if (!m_connected)
        return true;
    Odbc::Disconnect(m_hdbc);
    Odbc::FreeConnect(m_hdbc);
    const SQLRETURN rc = Odbc::FreeEnv(m_henv);
    m_hdbc = SQL_NULL_HDBC;
    m_henv = SQL_NULL_HENV;
    m_connected = 0;
    m_inTransaction = false;
    m_lastRc = rc;
    return rc == SQL_SUCCESS;
}

bool CSQLConnection::BeginTrans()
{
    if (!m_connected)
        return false;
    const SQLRETURN rc = Odbc::SetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
    m_lastRc = rc;
    m_inTransaction = SqlSucceeded(rc);
    return m_inTransaction;
}

bool CSQLConnection::EndTrans(SQLUSMALLINT type)
{
    if (!m_connected)
        return false;
    // After the link died the driver answers commit and rollback with success although nothing
    // reached the server: a dead link never ends a transaction successfully.
    SQLRETURN rc = Odbc::Transact(m_henv, m_hdbc, type);
    if (SqlSucceeded(rc) && !m_linkLost) {
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (SqlSucceeded(SQLGetConnectAttr(m_hdbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
            dead == SQL_CD_TRUE)
            m_linkLost = 1;
    } else if (rc == SQL_ERROR) {
        if (Odbc::AnyLinkLost(Odbc::ReadDiag(SQL_HANDLE_DBC, m_hdbc)))
            m_linkLost = 1;
    }
    m_lastRc = rc;
    Odbc::SetConnectOption(m_hdbc, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
    m_inTransaction = false;
    return SqlSucceeded(rc) && !m_linkLost;
}

bool CSQLConnection::CommitTrans()
{
    return EndTrans(SQL_COMMIT);
}

bool CSQLConnection::RollbackTrans()
{
    return EndTrans(SQL_ROLLBACK);
}
