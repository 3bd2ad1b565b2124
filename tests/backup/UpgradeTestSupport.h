#pragma once
// Shared by the tests of the upgrade driver and of the upgrade library: a private environment for the
// process (folders, ODBC data source "VEY2000" on a database of the test's own, the administrator login
// of the library, the program folder with the library and a stand-in setup program), old databases made
// from the fixture scripts, a description of a database's schema for comparison, and an answering
// machine for the message boxes and dialogs that the library shows as real windows.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

class CSQLConnection;
class QTimer;

namespace UpgradeTest {

struct Environment {
    QTemporaryDir dir;
    QString database;      // the database the data source VEY2000 names
    QString otherDatabase; // the database the data source VEYINNA names: another library on the same server
    QString programFolder; // holds libVEYDBUpgrade.so (a link) and the stand-in reviver
};

// Call first in initTestCase, before any connection of the process.
bool Prepare(Environment& env);
// Makes `database` anew: without fixture scripts a copy of the main template (a new database); with them
// an empty database (the extension only) on which the scripts run in order, the first building a whole
// database of an old version, the others adding rows to it.
bool MakeDatabase(const QString& database, const QString& fixtureScript, QString* error = nullptr);
bool MakeDatabase(const QString& database, const QStringList& fixtureScripts, QString* error = nullptr);
QString FixturePath(const QString& name);
// A digest of the fixture scripts' names and texts (for the names of templates made from them).
QString FixturesDigest(const QStringList& fixtureScripts);
// Exit code and recorded arguments of the stand-in setup program.
void SetReviverExitCode(const Environment& env, int code);
QStringList ReviverCalls(const Environment& env);
// A connection string for the test's own connections.
QString ConnectionString(const QString& database);

// One line per column, constraint, index, view, trigger, function, domain and extension of the public
// schema, sorted.
QStringList SchemaLines(CSQLConnection& connection);
// Lines of `a` missing from `b` ("- ...") and of `b` missing from `a` ("+ ...").
QStringList Differences(const QStringList& a, const QStringList& b);
QString Scalar(CSQLConnection& connection, const QString& sql);
bool Exec(CSQLConnection& connection, const QString& sql);

// Answers the library's windows: every message box gets its default button and its text is recorded;
// the administrator's password dialog gets the passwords queued, in order (none left: Cancel).
class WindowAnswers : public QObject {
    Q_OBJECT
public:
    explicit WindowAnswers(QObject* parent = nullptr);
    ~WindowAnswers() override;

    void QueuePassword(const QString& password) { m_passwords.append(password); }
    const QStringList& Texts() const { return m_texts; }
    int PasswordDialogs() const { return m_passwordDialogs; }
    void Clear() { m_texts.clear(); m_passwordDialogs = 0; }
    // Something else to do on each tick (driving a wizard).
    void SetTick(std::function<void()> tick) { m_tick = std::move(tick); }
    // Called with a message box's text while it is shown, before it is answered.
    void SetBeforeAnswer(std::function<void(const QString& text)> before) { m_beforeAnswer = std::move(before); }

private:
    void Poll();

    QTimer* m_timer;
    QStringList m_texts;
    QStringList m_passwords;
    int m_passwordDialogs = 0;
    std::function<void()> m_tick;
    std::function<void(const QString&)> m_beforeAnswer;
};

} // namespace UpgradeTest
