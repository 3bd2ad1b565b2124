/*
 * Create points the process at a temporary folder, writes the data source file, clones the
 * template and only then opens m_conn, the connection that Exec and Scalar share. The other
 * database helpers build on those two, so none of them has anything to work with before Create has
 * succeeded. The INI helpers look up XDG_CONFIG_HOME at each call and therefore follow the folder
 * that Create set. Failures come back as false, an empty string or 0.
 */
#include "AuthTestDb.h"

#include "db/CSQLQuery.h"
#include "tests/support/TestDb.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QSettings>

AuthTestDb::AuthTestDb() = default;

AuthTestDb::~AuthTestDb()
{
    // PostgreSQL refuses a plain DROP DATABASE while a session is connected, so the test's own
    // connection goes first.
    m_conn.Close();
    if (m_created)
        TestDb::DropDatabase(m_name);
}

bool AuthTestDb::Create()
{
    if (!m_dir.isValid() || !TestDb::ClusterConfigured())
        return false;
    qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
    QDir().mkpath(m_dir.path() + "/config");
    QDir().mkpath(m_dir.path() + "/data/Korfin/VEY Lumetra/LOG");
    // The process id and a random number keep parallel runs apart: "Login" in VEY_TEST_NAME,
    // process 4242 and a draw of 77 give atvey_login_4242_77. Cutting the first part to 20
    // characters keeps an ASCII name well below PostgreSQL's limit of 63 bytes.
    m_name = QStringLiteral("atvey_%1_%2_%3")
                 .arg(qEnvironmentVariable("VEY_TEST_NAME", QStringLiteral("t")).toLower().left(20),
                      QString::number(QCoreApplication::applicationPid()),
                      QString::number(QRandomGenerator::global()->bounded(100000)));
    const QString odbc = m_dir.path() + "/odbc";
    if (!TestDb::WriteOdbcIni(odbc, {{QStringLiteral("VEY2000"), m_name}}))
        return false;
    qputenv("ODBCSYSINI", odbc.toUtf8());
    QString error;
    if (!TestDb::CopyTemplate(m_name, TestDb::Kind::Main, &error)) {
        qWarning("cannot create %s: %s", qPrintable(m_name), qPrintable(error));
        return false;
    }
    // Set only after the clone exists, so the destructor drops nothing when an earlier step
    // failed.
    m_created = true;
    m_conn.SetDSN(TestDb::ConnectionString(m_name));
    return m_conn.Open();
}

bool AuthTestDb::Exec(const QString& sql)
{
    CSQLQuery q;
    q.SetConnection(&m_conn);
    const bool ok = q.Execute(sql);
    if (!ok)
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.GetErrorText()));
    q.Close();
    return ok;
}

QString AuthTestDb::Scalar(const QString& sql)
{
    CSQLQuery q;
    q.SetConnection(&m_conn);
    QString out;
    if (!q.ExecScalarString(out, sql))
        out.clear(); // a failure reads as no value
    q.Close();
    return out;
}

bool AuthTestDb::Reset()
{
    QSettings(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("VEYLumetra.ini"), QSettings::IniFormat).clear();
    // The chain stops at the first DELETE that fails, and the tables after it keep their rows.
    return Exec("DELETE FROM REJ_ZM") && Exec("DELETE FROM uCZYTL") && Exec("DELETE FROM USERS") &&
           Exec("DELETE FROM PARAM WHERE PAR_ID IN (41, 42)");
}

int AuthTestDb::AddUser(const QString& login, const QString& passwordOrMarker, int admin, int daysSinceChange)
{
    // digest is a piece of SQL, not a value: the marker becomes a quoted literal with its capitals
    // kept, and other text becomes an md5 call. That is why the INSERT puts no quotes around %2.
    const QString digest =
        passwordOrMarker.compare("lawe_csge", Qt::CaseInsensitive) == 0
            ? "'" + passwordOrMarker + "'"
            : "md5(convert_to('" + QuoteSQL(passwordOrMarker, true) + "', 'WIN1250'))";
    if (!Exec(QStringLiteral("INSERT INTO USERS (USER_NAME, LAWE_CSGEWD, USER_ADMIN, USER_LASTPC) VALUES "
                             "('%1', %2, %3, localtimestamp - interval '%4 days')")
                  .arg(QuoteSQL(login, true), digest, QString::number(admin), QString::number(daysSinceChange))))
        return 0;
    // The id is read back by login, so it is sure to be the new row's only while no other user has
    // that login.
    return Int("SELECT USER_ID FROM USERS WHERE USER_NAME = '" + QuoteSQL(login, true) + "'");
}

QString AuthTestDb::DigestOf(const QString& login)
{
    return Scalar("SELECT LAWE_CSGEWD FROM USERS WHERE USER_NAME = '" + QuoteSQL(login, true) + "'");
}

QString AuthTestDb::IniValue(const QString& key)
{
    return QSettings(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("VEYLumetra.ini"), QSettings::IniFormat)
        .value(key)
        .toString();
}

void AuthTestDb::SetIniValue(const QString& key, const QString& value)
{
    QSettings ini(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("VEYLumetra.ini"), QSettings::IniFormat);
    ini.setValue(key, value);
}

QString AuthTestDb::SqlUser() const
{
    return qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
}

QString AuthTestDb::SqlPassword() const
{
    return qEnvironmentVariable("PGPASSWORD");
}
