/*
 * Sets up a throwaway world for upgrade tests, builds databases in it, reads them back as
 * comparable text and clicks through windows that would otherwise block the run. Prepare must come
 * first, because it works through process-wide environment variables that later connections and
 * child processes read. MakeDatabase then produces a database from a template or from fixture
 * scripts, and SchemaLines with Differences compares two of them. The reviver functions talk to
 * the shell script written by Prepare only through files in the program folder. WindowAnswers
 * stands apart: it polls from a timer while the code under test runs.
 */
#include "UpgradeTestSupport.h"

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "db/SqlScript.h"
#include "tests/support/TestDb.h"
#include "db/VeySecret.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace UpgradeTest {

// Stops with false at the first of three failures: no temporary folder, no ODBC file, no script
// file. Environment variables set before that point stay set, so the caller should give up on the
// process rather than go on.
bool Prepare(Environment& env)
{
    if (!env.dir.isValid())
        return false;
    const QString root = env.dir.path();
    // VEY_TEST_KEEP keeps the folder (logs, INI) for a look after the run.
    if (qEnvironmentVariableIsSet("VEY_TEST_KEEP")) {
        env.dir.setAutoRemove(false);
        qInfo("test folder: %s", qPrintable(root));
    }
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    QDir().mkpath(root + QStringLiteral("/config"));
    QDir().mkpath(root + QStringLiteral("/data/Korfin/VEY Lumetra/LOG"));
    // The process id keeps test programs running side by side apart. With pid 4242 and
    // VEY_TEST_NAME "tst_UpgradeLibrary", the last 12 characters in lower case give
    // "upg_4242_gradelibrary". Lower case matters because PostgreSQL folds unquoted names, and the
    // cut keeps the name, even with the suffix below, well under its 63-byte limit.
    env.database = QStringLiteral("upg_%1_%2").arg(QString::number(QCoreApplication::applicationPid()), qEnvironmentVariable("VEY_TEST_NAME").right(12).toLower());
    env.otherDatabase = env.database + QStringLiteral("_inna");
    if (!TestDb::WriteOdbcIni(root + QStringLiteral("/odbc"),
                              {{QStringLiteral("VEY2000"), env.database}, {QStringLiteral("VEYINNA"), env.otherDatabase}}))
        return false;
    // unixODBC looks for its system files in this folder, so the variable has to be in place
    // before the first connection.
    qputenv("ODBCSYSINI", (root + QStringLiteral("/odbc")).toLocal8Bit());

    // The library logs in as the cluster's administrator.
    QSettings ini(root + QStringLiteral("/config/VEYLumetra.ini"), QSettings::IniFormat);
    ini.setValue(QStringLiteral("VEYDBUpgrade/AdminUser"), qEnvironmentVariable("PGUSER", QStringLiteral("postgres")));
    ini.setValue(QStringLiteral("VEYDBUpgrade/AdminPasswd"), VeySecret::Protect(qEnvironmentVariable("PGPASSWORD")));
    ini.sync();

    env.programFolder = root + QStringLiteral("/program");
    QDir().mkpath(env.programFolder);
    QFile::link(QStringLiteral(VEY_UPGRADE_LIBRARY), env.programFolder + QStringLiteral("/libVEYDBUpgrade.so"));
    QFile reviver(env.programFolder + QStringLiteral("/reviver"));
    if (!reviver.open(QIODevice::WriteOnly))
        return false;
    // Each call appends its arguments, joined by spaces, as one line to reviver.calls. The exit
    // code is read from reviver.exit at every call, so a test can change it between calls; without
    // that file it is 0.
    reviver.write("#!/bin/sh\n"
                  "dir=$(dirname \"$0\")\n"
                  "echo \"$@\" >> \"$dir/reviver.calls\"\n"
                  "exit $(cat \"$dir/reviver.exit\" 2>/dev/null || echo 0)\n");
    reviver.close();
    // Without the owner's execute bit the script could not be started as a program.
    reviver.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("VEY_PROGRAM_DIR", env.programFolder.toLocal8Bit());
    return true;
}

// The code holds for all later calls until it is set again. Keep it within 0 to 255: a process
// passes on only the low eight bits, so 256 would arrive as 0.
void SetReviverExitCode(const Environment& env, int code)
{
    QFile f(env.programFolder + QStringLiteral("/reviver.exit"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(QByteArray::number(code) + '\n');
}

// No file yet means no call yet, hence the empty list. The record grows over the whole run, so
// compare sizes before and after a step. A call without arguments writes an empty line, which is
// skipped here.
QStringList ReviverCalls(const Environment& env)
{
    QFile f(env.programFolder + QStringLiteral("/reviver.calls"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString FixturePath(const QString& name)
{
    return QStringLiteral(VEY_UPGRADE_FIXTURES "/") + name;
}

QString ConnectionString(const QString& database)
{
    return TestDb::ConnectionString(database);
}

bool MakeDatabase(const QString& database, const QString& fixtureScript, QString* error)
{
    return MakeDatabase(database, fixtureScript.isEmpty() ? QStringList() : QStringList{fixtureScript}, error);
}

// The fixture scripts run on a new database.
static bool RunFixtures(const QString& database, const QStringList& fixtureScripts, QString* error)
{
    if (!TestDb::CopyTemplate(database, TestDb::Kind::Empty, error))
        return false;
    CSQLConnection c;
    c.SetDSN(ConnectionString(database));
    if (!c.Open()) {
        if (error)
            *error = c.m_lastConnectMessage;
        return false;
    }
    for (const QString& script : fixtureScripts) {
        QStringList batches;
        if (!SqlScript::ReadBatches(FixturePath(script), batches, error))
            return false;
        // Fewer batches run than read means that one failed; the script's name is put before the
        // message to tell which of several it was.
        const int ran = SqlScript::RunBatches(c, batches, error);
        if (ran != batches.size()) {
            if (error)
                error->prepend(script + QStringLiteral(": "));
            return false;
        }
    }
    // PostgreSQL refuses to copy a database while another session is connected to it, so the
    // session ends before the caller goes on.
    c.Close();
    return true;
}

// The zero bytes mark where a name and a text end; without them "ab" + "c" and "a" + "bc" would
// hash alike. The order of the scripts counts too. An edited script changes the digest and so the
// template's name, which keeps a template of the old text from being reused.
QString FixturesDigest(const QStringList& fixtureScripts)
{
    QCryptographicHash digest(QCryptographicHash::Md5);
    for (const QString& script : fixtureScripts) {
        digest.addData(script.toUtf8() + '\0');
        QFile f(FixturePath(script));
        if (f.open(QIODevice::ReadOnly))
            digest.addData(f.readAll());
        // The length is given because a view made from the bare literal would stop at the zero and
        // add nothing.
        digest.addData(QByteArrayView("\0", 1));
    }
    // 16 hex digits are 64 bits, enough to tell fixtures apart in a short database name.
    return QString::fromLatin1(digest.result().toHex().left(16));
}

bool MakeDatabase(const QString& database, const QStringList& fixtureScripts, QString* error)
{
    if (fixtureScripts.isEmpty()) {
        TestDb::DropDatabase(database);
        return TestDb::CopyTemplate(database, TestDb::Kind::Main, error);
    }
    // The scripts run once per cluster: the database is a copy of what they made.
    return TestDb::CopyRunTemplate(database, QStringLiteral("upg_") + FixturesDigest(fixtureScripts),
                                   [&](QString* e) { return RunFixtures(database, fixtureScripts, e); }, error);
}

// An empty result can mean a failed query as well as an empty value, so a test expecting emptiness
// proves little by this alone.
QString Scalar(CSQLConnection& connection, const QString& sql)
{
    CSQLQuery q;
    q.SetConnection(&connection);
    QString out;
    if (!q.ExecScalarString(out, sql))
        out.clear(); // a failure reads as no value
    return out;
}

bool Exec(CSQLConnection& connection, const QString& sql)
{
    CSQLQuery q;
    q.SetConnection(&connection);
    const bool ok = q.Execute(sql);
    q.Close();
    return ok;
}

// Lines hold names and definitions, never object ids, so two databases can be compared. Columns
// are numbered by rank, not by attnum: if column 2 of 3 was dropped, the rest read #1 and #2, as
// in a table made without it. Function bodies enter as an MD5 with carriage returns removed, so
// line endings make no difference. Functions belonging to an extension and internal triggers are
// left out. A failed query yields a single line with the error.
QStringList SchemaLines(CSQLConnection& connection)
{
    // Wrapped in a plain SELECT: the driver gives a statement that begins with WITH a forward-only cursor.
    static const char* const kSql = R"SQL(
SELECT line FROM (
WITH rel AS (
    SELECT c.oid, c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
     WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v')
)
SELECT 'relation ' || r.relname || ' ' || r.relkind::text
  FROM rel r
UNION ALL
SELECT 'column ' || r.relname || '.' || a.attname || ' #'
       || row_number() OVER (PARTITION BY r.oid ORDER BY a.attnum) || ' ' || format_type(a.atttypid, a.atttypmod)
       || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END
       || COALESCE(' default ' || pg_get_expr(d.adbin, d.adrelid), '')
       || CASE a.attidentity WHEN 'd' THEN ' identity by default' WHEN 'a' THEN ' identity always' ELSE '' END
  FROM rel r
  JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped
  LEFT JOIN pg_attrdef d ON d.adrelid = r.oid AND d.adnum = a.attnum
UNION ALL
SELECT 'constraint ' || r.relname || ' ' || k.conname || ' ' || pg_get_constraintdef(k.oid)
  FROM pg_constraint k JOIN rel r ON r.oid = k.conrelid
UNION ALL
SELECT 'index ' || pg_get_indexdef(i.indexrelid)
  FROM pg_index i JOIN rel r ON r.oid = i.indrelid
UNION ALL
SELECT 'view ' || r.relname || ' ' || regexp_replace(pg_get_viewdef(r.oid), '\s+', ' ', 'g')
  FROM rel r WHERE r.relkind = 'v'
UNION ALL
SELECT 'trigger ' || pg_get_triggerdef(t.oid) || ' enabled ' || t.tgenabled::text
  FROM pg_trigger t JOIN rel r ON r.oid = t.tgrelid WHERE NOT t.tgisinternal
UNION ALL
SELECT 'function ' || p.proname || '(' || pg_get_function_arguments(p.oid) || ') ' || pg_get_function_result(p.oid)
       || ' ' || l.lanname || ' volatility ' || p.provolatile::text || CASE WHEN p.proisstrict THEN ' strict' ELSE '' END
       || CASE WHEN p.prosecdef THEN ' security definer' ELSE '' END || ' ' || md5(replace(p.prosrc, E'\r', ''))
  FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_language l ON l.oid = p.prolang
 WHERE n.nspname = 'public'
   AND NOT EXISTS (SELECT 1 FROM pg_depend e WHERE e.objid = p.oid AND e.deptype = 'e')
UNION ALL
SELECT 'domain ' || t.typname || ' ' || format_type(t.typbasetype, t.typtypmod) || ' '
       || COALESCE((SELECT string_agg(pg_get_constraintdef(k.oid), ' ' ORDER BY k.conname) FROM pg_constraint k WHERE k.contypid = t.oid), '')
  FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname = 'public' AND t.typtype = 'd'
UNION ALL
SELECT 'extension ' || extname FROM pg_extension
) AS lines (line)
)SQL";
    QStringList lines;
    CSQLQuery q;
    q.SetConnection(&connection);
    q.SetCursorType(SQL_CURSOR_STATIC);
    if (!q.Execute(QString::fromUtf8(kSql), 200))
        return {QStringLiteral("query failed: ") + q.GetErrorText()};
    for (;;) {
        const int n = q.FetchNextBlock();
        if (n <= 0)
            break;
        for (int r = 0; r < n; ++r)
            lines << q.GetString(0, r);
    }
    q.Close();
    // The query has no ORDER BY; sorting here makes the order independent of the server's
    // collation.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Compares as sets: order and repeat counts are ignored. A changed column shows up twice, its old
// line with "- " and its new one with "+ ". An empty result means both hold the same lines.
QStringList Differences(const QStringList& a, const QStringList& b)
{
    QStringList out;
    const QSet<QString> sa(a.begin(), a.end());
    const QSet<QString> sb(b.begin(), b.end());
    for (const QString& line : a)
        if (!sb.contains(line))
            out << QStringLiteral("- ") + line;
    for (const QString& line : b)
        if (!sa.contains(line))
            out << QStringLiteral("+ ") + line;
    return out;
}

WindowAnswers::WindowAnswers(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // A modal window's own event loop still delivers timer events, so Poll runs while the library
    // waits inside that window.
    connect(m_timer, &QTimer::timeout, this, &WindowAnswers::Poll);
    m_timer->start(20);
}

WindowAnswers::~WindowAnswers() = default;

void WindowAnswers::Poll()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // Runs before the text is recorded, so Texts() does not yet contain this box during
            // the callback.
            if (m_beforeAnswer)
                m_beforeAnswer(box->text());
            m_texts << box->text();
            QAbstractButton* b = box->defaultButton();
            if (!b && !box->buttons().isEmpty())
                b = box->buttons().first();
            if (b)
                b->click();
            else
                box->close();
            // One window per tick: a click can destroy other windows, and the list being walked
            // would then hold dangling pointers.
            return;
        }
        if (w->objectName() == QLatin1String("CAdminLoginDlg")) {
            auto* dlg = qobject_cast<QDialog*>(w);
            ++m_passwordDialogs;
            // A refused password that brings the dialog up again takes the next one queued; once
            // the queue is empty the dialog is cancelled, which ends such a loop.
            if (m_passwords.isEmpty()) {
                dlg->reject();
            } else {
                w->findChild<QLineEdit*>(QStringLiteral("password"))->setText(m_passwords.takeFirst());
                dlg->accept();
            }
            return;
        }
    }
    // Reached only when no visible message box or password dialog was found, so a wizard is not
    // driven on while one of them waits.
    if (m_tick)
        m_tick();
}

} // namespace UpgradeTest
