// The login library's operations against a real database, with scripted dialogs and the message-box
// seam: LD's order, PARAM 41/42, the login flow and policies, user records, the administrator choice,
// the user-management sheet, and who may use the administrator's exports.
#include "AuthTestDb.h"
#include "FailedRead.h"
#include "db/CSQLQuery.h"
#include "VEYAuth/CVEYAuthApp.h"
#include "db/OdbcCalls.h"
#include "VEYAuth/PasswordRules.h"
#include "ScriptedDialogs.h"
#include "tests/support/SharedRowWriters.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QtTest>

#include <thread>

using namespace Vey;

namespace {
// These texts are compared in full with what the library shows, line breaks included, so a changed
// wording there has to be changed here as well.
const QString kWrong = "Błędne hasło użytkownika!";
const QString kTaken = "Użytkownik o takim loginie już istnieje!";
const QString kChanged = "Hasło zostało zmienione.";
const QString kNeverSet = "Twoje hasło nie zostało ustawione, zgłoś się do Administratora programu!";
const QString kOldQuestion = "Ostatnia zmiana hasła została dokonana dawniej niż 30 dni temu.\nCzy chcesz ustawić nowe hasło?";
const QString kOldWarning = "Ostatnia zmiana hasła została dokonana dawniej niż 30 dni temu.\nProszę ustawić nowe hasło!!";
// Satisfies the strength rule, so a login with it goes on to the later checks; "tajne" in
// weakPasswordMustBeChanged is the counterpart that does not.
const QString kStrong = "Tajne123";
} // namespace

// Each test and each data row starts from a reset database, empty dialog scripts and a new
// CVEYAuthApp, all set up in init(). A test then fills the scripts, calls the library and compares
// three things: the result, the texts shown and the rows stored.
class TestAuthFlow : public QObject {
    Q_OBJECT
private:
    AuthTestDb m_db;
    ScriptedDialogs m_dlg;
    // Holds a pointer to m_dlg, so it is declared after it: members are destroyed in reverse order
    // and the dialogs outlive the application object.
    std::unique_ptr<CVEYAuthApp> m_app;
    // Set by the writer's make step and read by its later steps, which run as separate callbacks.
    int m_user = 0; // the user of the shared-row template

    // Gives the id of the user who logged in, 0 when the program runs without a login, and -1 when
    // the start is refused.
    int LD() { return m_app->ExportLD(m_db.SqlUser(), m_db.SqlPassword()); }
    // The value goes into the statement as it stands, so "NULL" stores a real NULL. A failed
    // QVERIFY marks the test as failed but returns from this helper alone, not from its caller.
    void SetParam(int id, const QString& value)
    {
        QVERIFY(m_db.Exec(QString("INSERT INTO PARAM (PAR_ID, PAR_INT) VALUES (%1, %2)").arg(QString::number(id), value)));
    }
    QString Param(int id) { return m_db.Scalar(QString("SELECT PAR_INT FROM PARAM WHERE PAR_ID = %1").arg(id)); }
    // The digest is made by the server from the WIN1250 bytes. This matters for Polish letters, as
    // in "Zażółć12", whose UTF-8 bytes would give another digest.
    QString Md5(const QString& password)
    {
        return m_db.Scalar("SELECT md5(convert_to('" + QuoteSQL(password, true) + "', 'WIN1250'))");
    }
    int Admins() { return m_db.Int("SELECT count(*) FROM USERS WHERE USER_ADMIN = 1"); }
    // Subtracting two dates gives whole days: 0 for a password changed today, 10 for one changed
    // ten days ago. The login has to be given with its stored capitals.
    int LastChangeDays(const QString& login)
    {
        return m_db.Int("SELECT CAST(localtimestamp AS date) - CAST(USER_LASTPC AS date) FROM USERS WHERE USER_NAME = '" +
                        login + "'");
    }
    // Logs anna in as the administrator (multi-user mode, no policy).
    int LogInAnnaAsAdmin()
    {
        const int anna = m_db.AddUser("anna", kStrong, 1);
        SetParam(41, "1");
        m_dlg.logins = {{true, "anna", kStrong}};
        // A start that let in somebody else or nobody becomes -1, so callers need just one check
        // for a positive id.
        return LD() == anna ? anna : -1;
    }

private slots:
    void initTestCase() { QVERIFY(m_db.Create()); }

    void init()
    {
        QVERIFY(m_db.Reset());
        m_dlg.Clear();
        m_app = std::make_unique<CVEYAuthApp>(&m_dlg);
        // The fault belongs to the process and not to m_app, so a new application object would not
        // clear it. It is reset here and in cleanup(), which also runs after a test that failed
        // halfway.
        SetPasswordDigestFault(0);
    }

    void cleanup() { SetPasswordDigestFault(0); }

    void sqlPasswordWithConnectionStringCharacters()
    {
        // The data source's keys and the login make one connection string; a password holding its
        // special characters still reaches the server unchanged, also after the caller wiped its text.
        const QString role = QStringLiteral("vey_auth_pw_") + m_db.Name();
        // In a connection string a semicolon ends a value and braces enclose one, with a closing
        // brace inside doubled. The password holds these, an equals sign, a space and a letter
        // outside ASCII.
        const QString password = QString::fromUtf8("a}b;c{d=}} ł");
        QString error;
        // Roles belong to the server and not to the test database, so one left by an interrupted
        // run would still be there and make CREATE ROLE fail.
        QVERIFY2(TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role)), "drop role");
        QVERIFY2(TestDb::AdminExec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password), &error),
                 qPrintable(error));
        QString given = password;
        // QString shares its buffer between copies. Detaching gives this one its own, so the wipe
        // below hits the text that was handed over and leaves the constant alone.
        given.detach();
        m_app->StoreCredentials(role, given);
        // Wiped before the first connection is made, so dbCheckAuth succeeds only if the
        // application kept characters of its own.
        Odbc::WipeSecret(given);
        const bool connected = m_app->dbCheckAuth();
        // The same password without its last two characters. Its refusal shows that the server
        // does check the password and that the end of the text reaches it.
        m_app->StoreCredentials(role, QString::fromUtf8("a}b;c{d=}}"));
        const bool refused = !m_app->dbCheckAuth();
        // Dropped before the results are checked, because a failing QVERIFY leaves the function
        // and the role would stay on the server.
        TestDb::AdminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
        QVERIFY(connected);
        QVERIFY(refused);
    }

    void exportsNeedStoredLogin()
    {
        TestMessageBoxes boxes;
        // With an administrator in the table, the refusals below come from the missing login and
        // not from an empty list of users.
        m_db.AddUser("anna", kStrong, 1);
        QCOMPARE(m_app->ExportMU(), 1);
        QVERIFY(!m_app->ExportPC(1));
        QVERIFY(!m_app->ExportCA());
        QVERIFY(!m_app->ExportWM());
        QVERIFY(!m_app->ExportIA(1));
        QVERIFY(m_app->ExportInit());
        // A login the server refuses gives -1 with no message from the library, and so does an
        // empty one; the caller has just the return value to go by.
        QCOMPARE(m_app->ExportLD(m_db.SqlUser(), "wrong password"), -1);
        QCOMPARE(m_app->ExportLD(QString(), QString()), -1);
        QCOMPARE(boxes.count(), 0);
        QVERIFY(m_dlg.loginLists.isEmpty() && m_dlg.sheetData.isEmpty() && m_dlg.passOldNotAsked.isEmpty());
    }

    void multiUserSwitch_data()
    {
        QTest::addColumn<bool>("withUsers");
        QTest::addColumn<QString>("row41"); // "" no row
        QTest::addColumn<bool>("loginAsked");
        QTest::addColumn<QString>("after41");
        // A missing row and a NULL are treated alike: the mode is derived from whether there are
        // users, 1 with them and 0 without, and is then stored.
        QTest::newRow("no users, no row 41") << false << "" << false << "0";
        QTest::newRow("users, no row 41") << true << "" << true << "1";
        QTest::newRow("no users, row 41 NULL") << false << "NULL" << false << "0";
        QTest::newRow("users, row 41 NULL") << true << "NULL" << true << "1";
        QTest::newRow("users, row 41 = 0") << true << "0" << false << "0";
        // A value other than 0 counts as multi-user mode and is left as it is, here 5, instead of
        // being normalised to 1.
        QTest::newRow("users, row 41 = 5") << true << "5" << true << "5";
    }

    void multiUserSwitch()
    {
        QFETCH(bool, withUsers);
        QFETCH(QString, row41);
        QFETCH(bool, loginAsked);
        QFETCH(QString, after41);
        TestMessageBoxes boxes;
        // anna is the administrator, otherwise the multi-user rows would stop at the choice of one
        // before the login.
        const int anna = withUsers ? m_db.AddUser("anna", kStrong, 1) : 0;
        if (!row41.isEmpty())
            SetParam(41, row41);
        // Scripted for every row, also where no login is expected; the number of login lists below
        // tells whether the dialog was opened.
        m_dlg.logins = {{true, "anna", kStrong}};
        QCOMPARE(LD(), loginAsked ? anna : 0);
        QCOMPARE(m_dlg.loginLists.size(), loginAsked ? 1 : 0);
        QCOMPARE(Param(41), after41);
        // One row in all cases: a NULL is replaced in its own row and no second row with the same
        // id is added.
        QCOMPARE(m_db.Int("SELECT count(*) FROM PARAM WHERE PAR_ID = 41"), 1);
        QCOMPARE(boxes.count(), 0);
    }

    void administratorChoiceBeforeLogin()
    {
        TestMessageBoxes boxes;
        // "lawe_csge" in the digest column marks a user without a password. Neither user has the
        // administrator flag, so in multi-user mode LD opens the choice before it asks for a
        // login.
        m_db.AddUser("bartek", "lawe_csge");
        const int anna = m_db.AddUser("anna", kStrong);
        SetParam(41, "1");

        // Cancelled: no login.
        m_dlg.admins = {{2, "anna"}};
        QCOMPARE(LD(), -1);
        // The names come in the order the users were added and not by the alphabet: bartek stands
        // before anna.
        QCOMPARE(m_dlg.adminLists.value(0), QStringList({"bartek", "anna"}));
        QVERIFY(m_dlg.loginLists.isEmpty());
        QCOMPARE(Admins(), 0);

        // OK with nothing chosen.
        m_dlg.Clear();
        m_dlg.admins = {{1, ""}};
        QCOMPARE(LD(), -1);
        QCOMPARE(Admins(), 0);

        // A user without a password must get one first (no old one asked); cancelling changes nothing.
        m_dlg.Clear();
        m_dlg.admins = {{1, "bartek"}};
        m_dlg.passChanges = {{false, "", ""}};
        QCOMPARE(LD(), -1);
        // One password dialog was opened, with true for "old password not asked", as there is none
        // to ask for.
        QCOMPARE(m_dlg.passOldNotAsked, QList<bool>({true}));
        QCOMPARE(Admins(), 0);
        QCOMPARE(m_db.DigestOf("bartek"), QString("lawe_csge"));

        // "Dodaj użytkownika..." adds a user, the list is read again; anna (with a password) is chosen
        // without a password dialog and then logs in.
        m_dlg.Clear();
        // Result 5 stands for the add button and 1 for OK. After the add, the loop opens the
        // choice a second time with a list read anew.
        m_dlg.admins = {{5, ""}, {1, "anna"}};
        m_dlg.users = {{true, "celina", "Celina", "Kowalska", kStrong}};
        m_dlg.logins = {{true, "anna", kStrong}};
        QCOMPARE(LD(), anna);
        QCOMPARE(m_dlg.adminLists.value(1), QStringList({"bartek", "anna", "celina"}));
        QVERIFY(m_dlg.passOldNotAsked.isEmpty());
        QCOMPARE(m_db.Int("SELECT USER_ADMIN FROM USERS WHERE USER_NAME = 'anna'"), 1);
        QCOMPARE(Admins(), 1);
        QVERIFY(m_dlg.AllUsed());
        QCOMPARE(boxes.count(), 0);
    }

    void administratorWithNewPassword()
    {
        m_db.AddUser("anna", kStrong);
        // The last change lies 40 days back, beyond the 30 that policy 2 allows. Without a new
        // change date the login that follows would demand another password.
        const int bartek = m_db.AddUser("bartek", "lawe_csge", 0, 40);
        SetParam(41, "1");
        SetParam(42, "2");
        m_dlg.admins = {{1, "bartek"}};
        // The old password is left empty, since a user with the marker has none to give.
        m_dlg.passChanges = {{true, "", "Nowe_haslo1"}};
        m_dlg.logins = {{true, "bartek", "Nowe_haslo1"}};
        QCOMPARE(LD(), bartek);
        QCOMPARE(m_db.DigestOf("bartek"), Md5("Nowe_haslo1"));
        QCOMPARE(LastChangeDays("bartek"), 0); // the password is new: policy 2 asks nothing
        QCOMPARE(Admins(), 1);
        QVERIFY(m_dlg.AllUsed());
    }

    void neverSetPassword_data()
    {
        QTest::addColumn<QString>("marker");
        // The marker is recognised whatever its capitals, so both spellings have to lead to the
        // same refusal.
        QTest::newRow("lawe_csge") << "lawe_csge";
        QTest::newRow("capitals") << "LAWE_CSGE";
    }

    void neverSetPassword()
    {
        QFETCH(QString, marker);
        TestMessageBoxes boxes;
        m_db.AddUser("anna", kStrong, 1);
        m_db.AddUser("bartek", marker);
        SetParam(41, "1");
        // The marker's own text is typed as the password and must not open the account. The
        // refusal also ends the start at once, without a second attempt.
        m_dlg.logins = {{true, "bartek", "lawe_csge"}};
        QCOMPARE(LD(), -1);
        QCOMPARE(boxes.texts(), QStringList({kNeverSet}));
        QCOMPARE(boxes.shown().first().caption, QString("VEY Lumetra"));
        QCOMPARE(boxes.shown().first().flags, unsigned(MB_OK | MB_ICONERROR));
        // The login is remembered only after a password was accepted, so this refusal leaves the
        // setting empty.
        QVERIFY(m_db.IniValue("Auth/LastLoggedUser").isEmpty());
    }

    void wrongPasswords()
    {
        TestMessageBoxes boxes;
        const int anna = m_db.AddUser("anna", kStrong, 1);
        SetParam(41, "1");
        m_db.SetIniValue("Auth/LastLoggedUser", "an");
        // Three different mistakes: another text, the right letters in lower case, and one
        // character too many. The second one shows that capitals count in the password, although
        // they do not in the login.
        m_dlg.logins = {{true, "anna", "x"}, {true, "anna", kStrong.toLower()}, {true, "ANNA", "Tajne1234"}};
        QCOMPARE(LD(), -1);
        // Three attempts but two messages: the third failure ends the start without a box.
        QCOMPARE(boxes.texts(), QStringList({kWrong, kWrong}));
        QCOMPARE(m_dlg.loginLists.size(), 3);
        // The remembered login is offered again at each attempt, and a failed attempt does not
        // replace it.
        QCOMPARE(m_dlg.preselects, QStringList({"an", "an", "an"}));
        QCOMPARE(m_db.IniValue("Auth/LastLoggedUser"), QString("an"));

        // Right at the third attempt; the login is matched whatever its capitals.
        boxes.clear();
        m_dlg.Clear();
        m_dlg.logins = {{true, "anna", "x"}, {true, "anna", ""}, {true, "ANNA", kStrong}};
        QCOMPARE(LD(), anna);
        QCOMPARE(boxes.count(), 2);
        // The setting takes the login as it was entered, "ANNA", and not as the table spells it.
        QCOMPARE(m_db.IniValue("Auth/LastLoggedUser"), QString("ANNA"));

        // Cancelling the dialog.
        m_dlg.Clear();
        // The password in the script is right, so the refusal comes from the cancelled dialog
        // alone.
        m_dlg.logins = {{false, "anna", kStrong}};
        QCOMPARE(LD(), -1);
    }

    void weakPasswordMustBeChanged()
    {
        TestMessageBoxes boxes;
        const int anna = m_db.AddUser("anna", "tajne", 1);
        SetParam(41, "1");

        // The password is correct but too weak. The login itself succeeds, and the forced change
        // then decides whether the user gets in.
        m_dlg.logins = {{true, "anna", "tajne"}};
        m_dlg.passChanges = {{false, "", ""}};
        QCOMPARE(LD(), -1);
        QCOMPARE(boxes.count(), 1);
        // Just the end of the text is compared, which fixes the request to change the password and
        // leaves the first part of the message free.
        QVERIFY(boxes.texts().first().endsWith("jedną cyfrę lub znak specjalny.\n Proszę zmienić hasło!"));
        // Here the old password is asked, unlike for a user who has none.
        QCOMPARE(m_dlg.passOldNotAsked, QList<bool>({false}));
        QCOMPARE(m_db.IniValue("Auth/LastLoggedUser"), QString("anna")); // remembered although refused

        // One attempt only: a wrong old password refuses the login.
        boxes.clear();
        m_dlg.Clear();
        m_dlg.logins = {{true, "anna", "tajne"}};
        // Differs from "tajne" by its capitals alone, which is enough to make the old password
        // wrong. There is no second try as in the login dialog.
        m_dlg.passChanges = {{true, "TAJNE", "Mocne123"}};
        QCOMPARE(LD(), -1);
        QCOMPARE(boxes.texts().last(), kWrong);
        QCOMPARE(m_db.DigestOf("anna"), Md5("tajne"));

        // Changed: let in, no message of success.
        boxes.clear();
        m_dlg.Clear();
        m_dlg.logins = {{true, "anna", "tajne"}};
        m_dlg.passChanges = {{true, "tajne", "Mocne123"}};
        QCOMPARE(LD(), anna);
        // The single box is the warning before the change; a success message would make it two.
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(m_db.DigestOf("anna"), Md5("Mocne123"));
    }

    void passwordAgePolicy_data()
    {
        QTest::addColumn<QString>("policy"); // "" no row 42
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("answer");     // to the question, 0 when none
        QTest::addColumn<bool>("changeOk");
        QTest::addColumn<bool>("letIn");
        QTest::addColumn<QStringList>("texts");
        // The limit is more than 30 days: 30 passes even under the strict policy, and 31 is the
        // first age that is acted on.
        QTest::newRow("30 days, policy 2") << "2" << 30 << 0 << false << true << QStringList();
        QTest::newRow("31 days, policy 0") << "0" << 31 << 0 << false << true << QStringList();
        QTest::newRow("31 days, no row 42") << "" << 31 << 0 << false << true << QStringList();
        // Policy 1 asks, and "No" lets the user in with the old password. After "Yes" the change
        // has to be completed, so cancelling it then refuses the login.
        QTest::newRow("31 days, policy 1, No") << "1" << 31 << int(IDNO) << false << true << QStringList({kOldQuestion});
        QTest::newRow("31 days, policy 1, changed")
            << "1" << 31 << int(IDYES) << true << true << QStringList({kOldQuestion, kChanged});
        QTest::newRow("31 days, policy 1, cancelled")
            << "1" << 31 << int(IDYES) << false << false << QStringList({kOldQuestion});
        QTest::newRow("31 days, policy 2, changed") << "2" << 31 << 0 << true << true << QStringList({kOldWarning, kChanged});
        QTest::newRow("31 days, policy 2, cancelled") << "2" << 31 << 0 << false << false << QStringList({kOldWarning});
        // A policy outside 0, 1 and 2 behaves as the strict one: a warning without a choice, then
        // the change.
        QTest::newRow("400 days, policy 7") << "7" << 400 << 0 << true << true << QStringList({kOldWarning, kChanged});
    }

    void passwordAgePolicy()
    {
        QFETCH(QString, policy);
        QFETCH(int, days);
        QFETCH(int, answer);
        QFETCH(bool, changeOk);
        QFETCH(bool, letIn);
        QFETCH(QStringList, texts);
        TestMessageBoxes boxes;
        // Queued only for rows that expect a question; with 0 the box is a plain message.
        if (answer)
            boxes.queueAnswer(answer);
        const int anna = m_db.AddUser("anna", kStrong, 1, days);
        SetParam(41, "1");
        if (!policy.isEmpty())
            SetParam(42, policy);
        m_dlg.logins = {{true, "anna", kStrong}};
        m_dlg.passChanges = {{changeOk, kStrong, "Nowe_haslo1"}};
        // The change dialog opens after a warning, or after a question not answered with No. For
        // policy 1 with No there is a text but no dialog, so the flag is false.
        const bool asked = !texts.isEmpty() && answer != IDNO;
        QCOMPARE(LD(), letIn ? anna : -1);
        QCOMPARE(boxes.texts(), texts);
        QCOMPARE(m_dlg.passOldNotAsked.size(), asked ? 1 : 0);
        // The age drops to 0 only where the dialog was opened and confirmed; in the other rows it
        // keeps the days the user was added with.
        QCOMPARE(LastChangeDays("anna"), changeOk && asked ? 0 : days);
        // A missing row 42 is read as policy 0 and is also written with that value.
        QCOMPARE(Param(42), policy.isEmpty() ? QString("0") : policy);
    }

    void usersTableUpgrade()
    {
        TestMessageBoxes boxes;
        m_db.AddUser("anna", kStrong, 1);
        // Single-user mode keeps the login out of this test: a successful LD gives 0, and -1 can
        // be put down to the upgrade.
        SetParam(41, "0");

        // Some of the columns but not USER_ADMIN: the upgrade fails and so does LD.
        QVERIFY(m_db.Exec("ALTER TABLE USERS DROP COLUMN USER_ADMIN"));
        QCOMPARE(LD(), -1);
        QCOMPARE(boxes.texts(), QStringList({"Aktualizacja bazy nie powiodła się (użytkownicy)!"}));

        // None of the five: they are added, old rows get their defaults.
        boxes.clear();
        // Together with USER_ADMIN, dropped above, the table now lacks the whole set, which is the
        // state the upgrade handles.
        QVERIFY(m_db.Exec("ALTER TABLE USERS DROP COLUMN LAWE_CSGEWD, DROP COLUMN USER_RNAME, DROP COLUMN USER_RSURNAME, "
                          "DROP COLUMN USER_LASTPC"));
        QCOMPARE(LD(), 0);
        QCOMPARE(boxes.count(), 0);
        // The old row gets the marker for "no password", no administrator flag, no first name and
        // today as the date of the last change, so its age starts now.
        QCOMPARE(m_db.Scalar("SELECT LAWE_CSGEWD || '/' || USER_ADMIN || '/' || COALESCE(USER_RNAME, 'null') || '/' || "
                             "(CAST(USER_LASTPC AS date) = current_date) FROM USERS"),
                 QString("lawe_csge/0/null/true"));

        // Already upgraded: nothing changes.
        QCOMPARE(LD(), 0);
        QCOMPARE(boxes.count(), 0);
    }

    void readers()
    {
        TestMessageBoxes boxes;
        // Each of these letters takes two bytes in UTF-8, so 50 of them make 100 bytes. A buffer
        // or limit counted in bytes would cut the text; the 49 letters and an "x" make a cut at
        // the end visible.
        const QString login = QString(50, QChar(0x017B));
        const QString first = QString(49, QChar(0x0105)) + "x";
        const QString surname = QString(100, QChar(0x015B));
        QVERIFY(m_db.Exec(QString("INSERT INTO USERS (USER_NAME, USER_RNAME, USER_RSURNAME, USER_ADMIN) VALUES "
                                  "('%1', '%2', '%3', 1), ('ola', NULL, NULL, 0)")
                              .arg(login, first, surname)));
        // The readers are called directly here, without LD, so the connection's login has to be
        // stored first.
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
        QList<__user> users;
        QVERIFY(m_app->LoadUsers(users));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0].login, login);
        QCOMPARE(users[0].firstName, first);
        QCOMPARE(users[0].surname, surname);
        QCOMPARE(users[0].admin, 1);
        // A NULL name arrives as an empty string, so callers need no separate case for it.
        QCOMPARE(users[1].firstName, QString(""));
        QStringList names;
        QVERIFY(m_app->LoadUserNames(names));
        QCOMPARE(names, QStringList({login, "ola"}));

        // A query without a row.
        bool ok = true;
        QCOMPARE(m_app->dbGetString("SELECT USER_NAME FROM USERS WHERE USER_ID = ?", {-5}, &ok), QString());
        QVERIFY(!ok);
        QCOMPARE(boxes.texts(), QStringList({"Błąd podczas pobierania danych!"}));

        // A user id without a row leaves the record as it was.
        __user u;
        u.login = "keep";
        // A missing row is not an error for LoadUser: it returns true. The id cannot be judged by
        // the result, only by the record staying unchanged.
        QVERIFY(m_app->LoadUser(u, -5));
        QCOMPARE(u.login, QString("keep"));

        // No connection: the readers say so.
        boxes.clear();
        // Replaces the working login with one the server refuses, so the next read fails at the
        // connection and not at the statement.
        m_app->StoreCredentials(m_db.SqlUser(), "wrong");
        QVERIFY(!m_app->LoadUsers(users));
        QCOMPARE(boxes.texts(), QStringList({"Brak połączenia z bazą danych!"}));
    }

    void addingUsers()
    {
        TestMessageBoxes boxes;
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
        m_dlg.users = {{true, "anna", "Anna", "Nowak", kStrong}};
        m_app->AddUser();
        // For a new user the dialog insists on a password, in contrast to the edit of an existing
        // one.
        QCOMPARE(m_dlg.userPasswordRequired, QList<bool>({true}));
        // USER_NUM starts at 1 in an empty table, and a new user is not an administrator.
        QCOMPARE(m_db.Scalar("SELECT USER_NUM || '/' || USER_RNAME || '/' || USER_RSURNAME || '/' || USER_ADMIN FROM USERS"),
                 QString("1/Anna/Nowak/0"));
        QCOMPARE(m_db.DigestOf("anna"), Md5(kStrong));

        // The same login in other capitals: refused, and the dialog comes again, empty.
        m_dlg.users = {{true, "ANNA", "", "", kStrong}, {true, "bartek", "", "", "Zażółć12"}};
        m_app->AddUser();
        QCOMPARE(boxes.texts(), QStringList({kTaken}));
        // The count runs on from the first AddUser, as the dialogs were not cleared: one record
        // from there, then the refused attempt and its repetition.
        QCOMPARE(m_dlg.userRecords.size(), 3);
        QVERIFY(m_dlg.userRecords[2].login.isEmpty());
        QCOMPARE(m_db.Int("SELECT count(*) FROM USERS"), 2);
        // Numbered right after anna's 1; the refused attempt took no number.
        QCOMPARE(m_db.Int("SELECT USER_NUM FROM USERS WHERE USER_NAME = 'bartek'"), 2);
        QCOMPARE(m_db.DigestOf("bartek"), Md5("Zażółć12"));
    }

    void changingUsers()
    {
        TestMessageBoxes boxes;
        const int anna = m_db.AddUser("anna", kStrong, 0, 10);
        const int bartek = m_db.AddUser("bartek", kStrong);
        QVERIFY(m_db.Exec("UPDATE USERS SET USER_RNAME = 'Anna', USER_RSURNAME = 'Nowak' WHERE USER_NAME = 'anna'"));
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());

        // Own login in other capitals, both password fields empty: password and its age stay.
        m_dlg.users = {{true, "Anna", "Anka", "Nowakowska", ""}};
        QVERIFY(m_app->EditUser(anna));
        // The password may stay empty in an edit, and an empty one means "keep the present one".
        QCOMPARE(m_dlg.userPasswordRequired, QList<bool>({false}));
        QCOMPARE(m_dlg.userRecords[0].login, QString("anna"));
        QCOMPARE(m_dlg.userRecords[0].surname, QString("Nowak"));
        QCOMPARE(m_db.Scalar(QString("SELECT USER_NAME || '/' || USER_RNAME || '/' || USER_RSURNAME FROM USERS "
                                     "WHERE USER_ID = %1").arg(anna)),
                 QString("Anna/Anka/Nowakowska"));
        QCOMPARE(m_db.DigestOf("anna"), Md5(kStrong));
        QCOMPARE(LastChangeDays("anna"), 10);

        // A new password: stored, its age still counts from the last change.
        m_dlg.Clear();
        m_dlg.users = {{true, "Anna", "Anka", "Nowakowska", "Inne_haslo1"}};
        QVERIFY(m_app->EditUser(anna));
        QCOMPARE(m_db.DigestOf("anna"), Md5("Inne_haslo1"));
        QCOMPARE(LastChangeDays("anna"), 10);

        // Another user's login: refused, the dialog again with the edited values; FALSE whatever follows.
        m_dlg.Clear();
        m_dlg.users = {{true, "ANNA", "B", "C", ""}, {true, "bartek2", "B", "C", ""}};
        // The second dialog does store "bartek2", as the count below shows, yet the result is
        // still false because the first attempt was refused.
        QVERIFY(!m_app->EditUser(bartek));
        QCOMPARE(boxes.texts(), QStringList({kTaken}));
        QCOMPARE(m_dlg.userRecords[1].login, QString("ANNA"));
        QCOMPARE(m_db.Int("SELECT count(*) FROM USERS WHERE USER_NAME = 'bartek2'"), 1);

        // Cancelled.
        m_dlg.Clear();
        m_dlg.users = {{false, "x", "", "", ""}};
        QVERIFY(!m_app->EditUser(bartek));

        // Another workstation changes the surname while the dialog is open here, and this one changes only
        // the first name: both changes stay.
        m_dlg.Clear();
        m_dlg.users = {{true, "Anna", "Ania", "Nowakowska", ""}};
        // Runs between the loading of the record and its saving, which is the moment another
        // workstation's change can slip in.
        m_dlg.whileUserOpen = [&] {
            QVERIFY(m_db.Exec(QString("UPDATE USERS SET USER_RSURNAME = 'Kowalska' WHERE USER_ID = %1").arg(anna)));
        };
        QVERIFY(m_app->EditUser(anna));
        // The dialog handed back the surname it had been given, "Nowakowska". As that equals the
        // loaded value it is not written, and "Kowalska" survives.
        QCOMPARE(m_db.Scalar(QString("SELECT USER_NAME || '/' || USER_RNAME || '/' || USER_RSURNAME FROM USERS "
                                     "WHERE USER_ID = %1").arg(anna)),
                 QString("Anna/Ania/Kowalska"));
        QCOMPARE(m_db.DigestOf("anna"), Md5("Inne_haslo1"));
    }

    // The user edit through the template every writer of a shared row is tested by: another workstation's
    // change of a field this edit writes is written over only after a question; one of a field it does not
    // write stays, with no question.
    SharedRowWriter UserWriter()
    {
        SharedRowWriter w;
        w.name = "użytkownik";
        // The columns the edit can write; mine and changeElsewhere must have a value for each of
        // them.
        w.written = QStringList{"USER_NAME", "USER_RNAME", "USER_RSURNAME", "LAWE_CSGEWD"};
        w.kept = "USER_ADMIN";
        w.make = [this] {
            m_user = m_db.AddUser("anna", kStrong);
            m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
            return m_user > 0 && m_db.Exec("UPDATE USERS SET USER_RNAME = 'Anna', USER_RSURNAME = 'Nowak' WHERE USER_NAME = 'anna'");
        };
        // Loads the record as the dialog would and returns the save as a function, so the other
        // workstation's change can be made between the two. An empty function reports that loading
        // failed.
        w.open = [this]() -> std::function<bool()> {
            // Shared, because the returned function uses the record after open has ended.
            auto record = std::make_shared<__user>();
            if (!m_app->LoadUser(*record, m_user))
                return {};
            record->USER_ID = m_user;
            // A copy taken before the edit. UpdateUser compares against it to tell what the user
            // changed here and what was changed elsewhere.
            const __user loaded = *record;
            m_dlg.Clear();
            // Each of the four fields differs from the values make stored, so each written column
            // can run into a conflict.
            m_dlg.users = {{true, "anna2", "Ania", "Nowakowska", "Inne_haslo1"}};
            return [this, record, loaded] { return m_app->UpdateUser(*record, loaded); };
        };
        w.changeElsewhere = [this](const QString& c) {
            // The flag goes into the statement as a bare number and the others as quoted text; the
            // digest comes from a password that is neither the old nor the new one.
            const QString value = c == "USER_ADMIN" ? QStringLiteral("1") : c == "LAWE_CSGEWD" ? "'" + Md5("Obce_haslo1") + "'" : QStringLiteral("'obcy'");
            return m_db.Exec(QStringLiteral("UPDATE USERS SET %1 = %2 WHERE USER_ID = %3").arg(c, value, QString::number(m_user)));
        };
        w.stored = [this](const QString& c) {
            // NULL is given a text of its own, so it is not confused with an empty value.
            return m_db.Scalar(QStringLiteral("SELECT COALESCE(CAST(%1 AS varchar), '<null>') FROM USERS WHERE USER_ID = %2").arg(c, QString::number(m_user)));
        };
        // Must agree with the dialog values scripted in open: these are what the row holds once
        // this edit has been saved.
        w.mine = [this](const QString& c) {
            return c == "USER_NAME" ? QStringLiteral("anna2") : c == "USER_RNAME" ? QStringLiteral("Ania")
                   : c == "USER_RSURNAME" ? QStringLiteral("Nowakowska") : Md5("Inne_haslo1");
        };
        return w;
    }
    void userEditKeepsAnotherWorkstationsChange_data()
    {
        // The rows come from the template, which passes the name of the column changed elsewhere;
        // the test fetches it as "column".
        SharedRowWriters::AddRows({UserWriter()});
    }
    void userEditKeepsAnotherWorkstationsChange()
    {
        QFETCH(QString, column);
        QVERIFY(m_db.Reset());
        SharedRowWriters::Run(UserWriter(), column);
    }

    // The dialog changes only the surname while another workstation renames the login and changes the
    // surname too: the question names the surname alone, and after "Tak" the login keeps the other
    // workstation's name (only what the dialog changed is written over). The same with the first name
    // changed here and the login and first name there.
    void userEditYesWritesOnlyWhatTheDialogChanged_data()
    {
        QTest::addColumn<QString>("column");
        // The label is the Polish field name that the question shows to the user.
        QTest::addColumn<QString>("label");
        QTest::newRow("surname") << "USER_RSURNAME" << "nazwisko";
        QTest::newRow("first name") << "USER_RNAME" << "imię";
    }
    void userEditYesWritesOnlyWhatTheDialogChanged()
    {
        QFETCH(QString, column);
        QFETCH(QString, label);
        TestMessageBoxes boxes;
        boxes.queueAnswer(IDYES);
        const int anna = m_db.AddUser("anna", kStrong);
        QVERIFY(m_db.Exec("UPDATE USERS SET USER_RNAME = 'Anna', USER_RSURNAME = 'Nowak' WHERE USER_NAME = 'anna'"));
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
        const bool surname = column == "USER_RSURNAME";
        // In the first row the dialog returns anna, Anna, Nowakowska and in the second anna, Ania,
        // Nowak, so exactly one field differs from the loaded record.
        m_dlg.users = {{true, "anna", surname ? "Anna" : "Ania", surname ? "Nowakowska" : "Nowak", ""}};
        m_dlg.whileUserOpen = [&] {
            // The other workstation renames the login and sets the tested column to "Obca"; the
            // field this dialog changes is therefore in conflict, while the login is changed on
            // one side only.
            QVERIFY(m_db.Exec(QString("UPDATE USERS SET USER_NAME = 'anna.k', %1 = 'Obca' WHERE USER_ID = %2").arg(column, QString::number(anna))));
        };
        QVERIFY(m_app->EditUser(anna));
        QCOMPARE(boxes.texts(), QStringList{QString("Dane użytkownika zmieniono w międzyczasie na innym stanowisku: %1.\n\nCzy "
                                                    "zapisać zmiany z tego okna mimo to (zmiany z innego stanowiska w tych "
                                                    "polach zostaną zastąpione)?").arg(label)});
        // The dialog still held the login "anna". Writing its whole record would undo the rename,
        // so "anna.k" shows that unchanged fields are left out.
        QCOMPARE(m_db.Scalar(QString("SELECT USER_NAME || '/' || USER_RNAME || '/' || USER_RSURNAME FROM USERS WHERE USER_ID = %1")
                                 .arg(anna)),
                 surname ? QString("anna.k/Anna/Nowakowska") : QString("anna.k/Ania/Nowak"));
        QCOMPARE(m_db.DigestOf("anna.k"), Md5(kStrong));
    }

    // The other order: the window renames the login, another administrator renamed it and changed the
    // surname meanwhile. After "Tak" the login is the window's and the surname stays the other's.
    void userEditYesOverAnotherLogin()
    {
        TestMessageBoxes boxes;
        boxes.queueAnswer(IDYES);
        const int anna = m_db.AddUser("anna", kStrong);
        QVERIFY(m_db.Exec("UPDATE USERS SET USER_RNAME = 'Anna', USER_RSURNAME = 'Nowak' WHERE USER_NAME = 'anna'"));
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
        // The login is the one field the window changes; first name and surname come back as
        // loaded.
        m_dlg.users = {{true, "anna.n", "Anna", "Nowak", ""}};
        m_dlg.whileUserOpen = [&] {
            QVERIFY(m_db.Exec(QString("UPDATE USERS SET USER_NAME = 'anna.k', USER_RSURNAME = 'Obca' WHERE USER_ID = %1").arg(anna)));
        };
        QVERIFY(m_app->EditUser(anna));
        // The surname changed elsewhere too, but it is not in the question because this window
        // does not write it.
        QCOMPARE(boxes.texts(), QStringList{QString("Dane użytkownika zmieniono w międzyczasie na innym stanowisku: login.\n\nCzy "
                                                    "zapisać zmiany z tego okna mimo to (zmiany z innego stanowiska w tych "
                                                    "polach zostaną zastąpione)?")});
        QCOMPARE(m_db.Scalar(QString("SELECT USER_NAME || '/' || USER_RNAME || '/' || USER_RSURNAME FROM USERS WHERE USER_ID = %1")
                                 .arg(anna)),
                 QString("anna.n/Anna/Obca"));
    }

    void deletingUsers_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("text");
        // An answer of 0 marks the rows where a plain message refuses the deletion and no question
        // is asked.
        QTest::newRow("registered a reader") << "registrar" << 0 << false
                                             << "Ten użytkownik dokonał rejestracji czytelnika — nie można go usunąć";
        QTest::newRow("changed a reader") << "changer" << 0 << false
                                          << "Ten użytkownik dokonał rejestracji czytelnika — nie można go usunąć";
        QTest::newRow("administrator") << "admin" << 0 << false << "Ten użytkownik jest Administratorem — nie można go usunąć";
        QTest::newRow("No") << "plain" << int(IDNO) << false << "Czy napewno chcesz usunąć użytkownika: 'plain'?";
        QTest::newRow("Yes") << "plain" << int(IDYES) << true << "Czy napewno chcesz usunąć użytkownika: 'plain'?";
    }

    void deletingUsers()
    {
        QFETCH(QString, who);
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        QFETCH(QString, text);
        TestMessageBoxes boxes;
        if (answer)
            boxes.queueAnswer(answer);
        // The role is taken from the name: "admin" gets the administrator flag and the other users
        // none.
        const int id = m_db.AddUser(who, kStrong, who == "admin" ? 1 : 0);
        // A reader's record can name a user in two columns, and a reference in either one is
        // enough to block the deletion.
        if (who == "registrar")
            QVERIFY(m_db.Exec(QString("INSERT INTO uCZYTL (USERPR_ID) VALUES (%1)").arg(id)));
        if (who == "changer")
            QVERIFY(m_db.Exec(QString("INSERT INTO uCZYTL (USERAM_ID) VALUES (%1)").arg(id)));
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
        QCOMPARE(m_app->DeleteUser(id), deleted);
        // Exactly one box: a user who cannot be deleted is not asked about first, and a deletion
        // that was confirmed gives no second message.
        QCOMPARE(boxes.texts(), QStringList({text}));
        QCOMPARE(m_db.Int("SELECT count(*) FROM USERS"), deleted ? 0 : 1);
    }

    void digestThatCannotBeMade()
    {
        TestMessageBoxes boxes;
        const int anna = m_db.AddUser("anna", kStrong, 1);
        m_db.AddUser("bartek", "lawe_csge");
        SetParam(41, "1");
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
        SetPasswordDigestFault(2);
        // On failure the function returns a text and not an empty string, so callers have to
        // recognise it. Stored as a digest, it would be the same for every password.
        QCOMPARE(HashPasswordMD5(kStrong), QString("Error creating hash"));

        // The calls below go through each path that makes a digest: new user, own change, edit,
        // administrator choice and login. Each must fail without writing.
        QVERIFY(!m_app->InsertUser(__user{0, "celina", "", "", 0, QString()}, kStrong));
        QVERIFY(!m_app->SetPassword(kStrong, "Nowe_haslo1", anna));
        m_dlg.users = {{true, "anna", "", "", "Nowe_haslo1"}};
        QVERIFY(!m_app->EditUser(anna));
        // bartek has no password, so the choice has to set one first. When that fails, the flag
        // must not move to him either.
        m_dlg.admins = {{1, "bartek"}};
        m_dlg.passChanges = {{true, "", "Nowe_haslo1"}};
        QVERIFY(!m_app->SelectAdmin());
        // The right password three times: each attempt is counted as a failure, and AllUsed below
        // confirms that all three were made.
        m_dlg.logins = {{true, "anna", kStrong}, {true, "anna", kStrong}, {true, "anna", kStrong}};
        QCOMPARE(m_app->Login(0), -1);

        QCOMPARE(m_db.Int("SELECT count(*) FROM USERS"), 2);
        QCOMPARE(m_db.DigestOf("anna"), Md5(kStrong));
        QCOMPARE(m_db.DigestOf("bartek"), QString("lawe_csge"));
        // The administrator choice would have cleared anna's flag before setting the new one, so
        // it is checked that she still has it.
        QCOMPARE(m_db.Int("SELECT USER_ADMIN FROM USERS WHERE USER_NAME = 'anna'"), 1);
        QVERIFY(m_dlg.AllUsed());
    }

    void administratorRoleHandedOn()
    {
        TestMessageBoxes boxes;
        m_db.AddUser("bartek", kStrong);
        const int anna = LogInAnnaAsAdmin();
        QVERIFY(anna > 0);
        QVERIFY(m_app->ExportIA(anna));

        // No: nothing.
        boxes.queueAnswer(IDNO);
        QVERIFY(!m_app->ExportCA());
        QVERIFY(boxes.texts().first().startsWith("Uwaga!\nZmiana spowoduje zmianę Administratora programu"));

        // The new flag cannot be written after the old ones were cleared: all or nothing, anna stays.
        QVERIFY(m_db.Exec("CREATE FUNCTION refuse_bartek() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                          "IF NEW.USER_ADMIN = 1 AND NEW.USER_NAME = 'bartek' THEN RAISE EXCEPTION 'refused'; END IF; "
                          "RETURN NEW; END $$"));
        QVERIFY(m_db.Exec("CREATE TRIGGER refuse_bartek BEFORE UPDATE ON USERS FOR EACH ROW "
                          "EXECUTE FUNCTION refuse_bartek()"));
        boxes.queueAnswer(IDYES);
        m_dlg.admins = {{1, "bartek"}};
        const bool handedOn = m_app->ExportCA();
        // Removed before the result is checked, since a failing check would leave the function and
        // keep the trigger in the table.
        QVERIFY(m_db.Exec("DROP TRIGGER refuse_bartek ON USERS"));
        QVERIFY(m_db.Exec("DROP FUNCTION refuse_bartek()"));
        QVERIFY(!handedOn);
        QCOMPARE(Admins(), 1);
        QVERIFY(m_app->ExportIA(anna));

        // A login that is gone by the time of the write (it gets a password first, having none).
        boxes.queueAnswer(IDYES);
        // No user has this login, so the update that sets the flag meets no row. This has to count
        // as a failure, or the program would be left without an administrator.
        m_dlg.admins = {{1, "zenon"}};
        m_dlg.passChanges = {{true, "", "Nowe_haslo1"}};
        QVERIFY(!m_app->ExportCA());
        QCOMPARE(Admins(), 1);

        boxes.queueAnswer(IDYES);
        m_dlg.admins = {{1, "bartek"}};
        QVERIFY(m_app->ExportCA());
        // The names of all administrators are joined, so the comparison also shows that anna's
        // flag is gone.
        QCOMPARE(m_db.Scalar("SELECT string_agg(USER_NAME, ',') FROM USERS WHERE USER_ADMIN = 1"), QString("bartek"));

        // anna is no longer the administrator: the administrator's exports refuse her.
        boxes.clear();
        // The role is read from the database at each call and not kept from the login: anna is
        // still logged in but is refused, without a message.
        QCOMPARE(m_app->ExportMU(), 1);
        QVERIFY(!m_app->ExportCA());
        QCOMPARE(boxes.count(), 0);
        QVERIFY(m_dlg.sheetData.isEmpty());
    }

    void administratorExportsNeedAdministrator()
    {
        TestMessageBoxes boxes;
        m_db.AddUser("anna", kStrong, 1);
        const int bartek = m_db.AddUser("bartek", kStrong);
        SetParam(41, "1");
        m_dlg.logins = {{true, "bartek", kStrong}};
        QCOMPARE(LD(), bartek);
        // Gives 1, just as for a sheet that was opened and closed, so the empty sheetData at the
        // end is what proves the refusal.
        QCOMPARE(m_app->ExportMU(), 1);
        QVERIFY(!m_app->ExportCA());

        // Single-user mode: nobody is logged in.
        QVERIFY(m_db.Exec("UPDATE PARAM SET PAR_INT = 0 WHERE PAR_ID = 41"));
        // This start replaces bartek's login by none. anna has the flag in the table, but without
        // a logged-in user the exports refuse all the same.
        QCOMPARE(LD(), 0);
        QCOMPARE(m_app->ExportMU(), 1);
        QVERIFY(!m_app->ExportCA());
        QCOMPARE(boxes.count(), 0);
        QVERIFY(m_dlg.sheetData.isEmpty());
    }

    void userManagementSheet()
    {
        TestMessageBoxes boxes;
        const int bartek = m_db.AddUser("bartek", kStrong);
        QVERIFY(LogInAnnaAsAdmin() > 0);

        // Closed with policy 2 chosen: PARAM 42 written.
        m_dlg.sheets = {{5, "", 2}};
        QCOMPARE(m_app->ExportMU(), 1);
        QCOMPARE(Param(42), QString("2"));
        const ManageSheetData first = m_dlg.sheetData.value(0);
        QCOMPARE(first.users.size(), 2);
        QVERIFY(first.multiUser);
        // The sheet showed policy 0 although row 42 did not exist when the test began.
        QCOMPARE(first.policy, 0);

        // A policy chosen before an add is dropped; the next sheet shows the stored one.
        m_dlg.Clear();
        // Policy 1 is chosen together with result 1, the add, and is lost. The second sheet is
        // closed with -1, no choice, and so leaves the stored 2 alone.
        m_dlg.sheets = {{1, "", 1}, {5, "", -1}};
        m_dlg.users = {{true, "celina", "", "", kStrong}};
        QCOMPARE(m_app->ExportMU(), 1);
        QCOMPARE(Param(42), QString("2"));
        QCOMPARE(m_dlg.sheetData.value(1).policy, 2);
        QCOMPARE(m_dlg.sheetData.value(1).users.size(), 3);

        // Change and delete act on the chosen user, each followed by a new sheet.
        m_dlg.Clear();
        boxes.queueAnswer(IDYES);
        // Result 6 opens the edit, cancelled by the script below, 3 deletes after the queued Yes,
        // and 4 ends the loop by turning multi-user mode off.
        m_dlg.sheets = {{6, "bartek"}, {3, "bartek"}, {4, "", 0}};
        m_dlg.users = {{false, "", "", "", ""}};
        // 2 instead of 1 tells the program that the mode was changed. Rows 41 and 42 are both 0
        // afterwards.
        QCOMPARE(m_app->ExportMU(), 2);
        QCOMPARE(m_dlg.userRecords.value(0).login, QString("bartek"));
        QCOMPARE(m_db.Int(QString("SELECT count(*) FROM USERS WHERE USER_ID = %1").arg(bartek)), 0);
        QCOMPARE(Param(41), QString("0"));
        QCOMPARE(Param(42), QString("0"));

        // The next start runs without a login.
        m_dlg.Clear();
        QCOMPARE(LD(), 0);
        QVERIFY(m_dlg.loginLists.isEmpty());
    }

    void ownPasswordChange()
    {
        const int anna = m_db.AddUser("anna", kStrong, 1, 5);
        SetParam(41, "0");
        // Stores the database login without a user login: a password can be changed by user id in
        // single-user mode too.
        QCOMPARE(LD(), 0);

        {
            TestMessageBoxes boxes;
            // The old password may be tried three times. Each failure shows its message, and the
            // third is followed by a final one, which makes four boxes.
            m_dlg.passChanges = {{true, "a", "Nowe_haslo1"}, {true, "b", "Nowe_haslo1"}, {true, "c", "Nowe_haslo1"}};
            QVERIFY(!m_app->ExportPC(anna));
            QCOMPARE(boxes.texts(),
                     QStringList({kWrong, kWrong, kWrong, "Wystąpił bład podczas zmiany hasła użytkownika!"}));
            QCOMPARE(m_db.DigestOf("anna"), Md5(kStrong));
        }
        {
            TestMessageBoxes boxes;
            // The third attempt is still accepted; the two messages before it do not end the
            // change.
            m_dlg.passChanges = {{true, "a", "Nowe_haslo1"}, {true, "b", "Nowe_haslo1"}, {true, kStrong, "Nowe_haslo1"}};
            QVERIFY(m_app->ExportPC(anna));
            QCOMPARE(boxes.texts(), QStringList({kWrong, kWrong, kChanged}));
            QCOMPARE(m_db.DigestOf("anna"), Md5("Nowe_haslo1"));
            QCOMPARE(LastChangeDays("anna"), 0);
        }
        {
            TestMessageBoxes boxes;
            // Cancelling is a refusal without a message, unlike the used-up attempts.
            m_dlg.passChanges = {{false, "", ""}};
            QVERIFY(!m_app->ExportPC(anna));
            QCOMPARE(boxes.count(), 0);
        }
    }

    // A read of the login library that fails ends the start-up or the action, and nothing is written: the
    // one statement is cancelled on the server while a second session holds its table, the statements
    // before it going through.
    void failedReadEndsTheAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("tables");
        QTest::addColumn<QString>("statement"); // a part of its text
        QTest::addColumn<int>("skip");          // statements of that text let through first
        QTest::addColumn<int>("result");
        // Taken for an answer, the failed count would be 0 administrators, and LD would open the
        // choice and could give the role to bartek.
        QTest::newRow("start-up, administrator count") << "start-up" << "USERS" << "WHERE USER_ADMIN = 1" << 0 << -1;
        QTest::newRow("login, password age") << "login" << "USERS" << "USER_LASTPC AS date" << 0 << -1;
        QTest::newRow("login, password policy") << "login" << "PARAM" << "SELECT PAR_INT FROM PARAM" << 0 << -1;
        // 0 stands for a deletion that returned false. A failed read of the flag must not pass for
        // "not an administrator".
        QTest::newRow("delete, administrator flag") << "delete anna" << "USERS" << "SELECT USER_ADMIN FROM USERS" << 0 << 0;
        QTest::newRow("delete, readers count") << "delete registrar" << "uCZYTL" << "FROM uCZYTL" << 0 << 0;
        // The mode's value is read first, then the policy's.
        QTest::newRow("user sheet, password policy") << "sheet" << "PARAM" << "SELECT PAR_INT FROM PARAM" << 1 << 0;
    }

    void failedReadEndsTheAction()
    {
        QFETCH(QString, action);
        QFETCH(QString, tables);
        QFETCH(QString, statement);
        QFETCH(int, skip);
        QFETCH(int, result);
        // 31 days under policy 2 would demand a change, so a login that overlooked the failed read
        // would show a warning or let anna in.
        const int anna = m_db.AddUser("anna", kStrong, 1, 31);
        m_db.AddUser("bartek", kStrong);
        const int registrar = m_db.AddUser("registrar", kStrong);
        QVERIFY(m_db.Exec(QString("INSERT INTO uCZYTL (USERPR_ID) VALUES (%1)").arg(registrar)));
        SetParam(41, "1");
        SetParam(42, "2");
        // Joins everything the actions could write into one text per table, so a single comparison
        // before and after finds any change.
        const QString usersSql = "SELECT string_agg(USER_NAME || ':' || USER_ADMIN || ':' || LAWE_CSGEWD || ':' || USER_LASTPC, "
                                 "',' ORDER BY USER_ID) FROM USERS";
        const QString paramSql = "SELECT string_agg(PAR_ID || ':' || PAR_INT, ',' ORDER BY PAR_ID) FROM PARAM WHERE PAR_ID IN (41, 42)";
        const QString usersBefore = m_db.Scalar(usersSql);
        const QString paramBefore = m_db.Scalar(paramSql);
        // An empty result would make the comparisons at the end equal without proving anything.
        QVERIFY(!usersBefore.isEmpty() && !paramBefore.isEmpty());
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());

        // What each path would go on with, were the failure taken for an answer.
        m_dlg.admins = {{1, "bartek"}};
        m_dlg.logins = {{true, "anna", kStrong}};
        m_dlg.sheets = {{5, ""}};
        TestMessageBoxes boxes;
        // A deletion that went on to its question would be confirmed, so a failure taken for an
        // answer would really remove the user.
        boxes.queueAnswer(IDYES);
        // A value that no row expects, so it cannot pass for a result if no action ran.
        int got = 99;
        {
            FailedRead failing(m_db.Name(), tables, statement, skip);
            if (action == "start-up")
                got = LD();
            else if (action == "login")
                got = m_app->Login(0);
            else if (action == "delete anna")
                got = m_app->DeleteUser(anna) ? 1 : 0;
            else if (action == "delete registrar")
                got = m_app->DeleteUser(registrar) ? 1 : 0;
            else
                got = m_app->ManageUsers();
            // Checked inside the block while the second session still exists; it confirms that the
            // intended statement was met and cancelled, and not another one.
            QVERIFY2(failing.Finish(), qPrintable(failing.State()));
        }
        QCOMPARE(got, result);
        // One general error and nothing after it: neither a question nor a refusal that would
        // explain the failure wrongly.
        QCOMPARE(boxes.texts(), QStringList({"Błąd wykonania!"}));
        QCOMPARE(m_db.Scalar(usersSql), usersBefore);
        QCOMPARE(m_db.Scalar(paramSql), paramBefore);
        QVERIFY(m_dlg.adminLists.isEmpty());
        QVERIFY(m_dlg.sheetData.isEmpty());
        QVERIFY(m_dlg.passOldNotAsked.isEmpty());
    }

    // Two programs change one user's password at once: this one read the old digest, the other one's
    // change holds the row until it commits, and this one's write comes after it. The second write finds
    // the password changed under it: refused, and the other one's password stays.
    void passwordChangedMeanwhile()
    {
        const int anna = m_db.AddUser("anna", kStrong, 1);
        m_app->StoreCredentials(m_db.SqlUser(), m_db.SqlPassword());
        CSQLConnection other;
        other.SetDSN(TestDb::ConnectionString(m_db.Name()));
        QVERIFY(other.Open() && other.BeginTrans());
        // Not yet committed, so the other session holds the row lock while readers still see the
        // old digest.
        QVERIFY(Sql::Exec(&other, "UPDATE USERS SET LAWE_CSGEWD = md5(convert_to('Inne_haslo2', 'WIN1250')), "
                                  "USER_LASTPC = localtimestamp WHERE USER_NAME = 'anna'"));
        TestMessageBoxes boxes;
        m_dlg.passChanges = {{true, kStrong, "Nowe_haslo1"}};
        // Starts as true, so the refusal has to come from the thread's own result.
        bool changed = true;
        // The change blocks on the locked row, so it needs its own thread while this one stays
        // free to commit.
        std::thread program([&] { changed = m_app->ChangePassword(anna, 2); });
        bool met = false;
        // Waits up to 400 times 25 ms, about ten seconds, until the server shows an UPDATE of
        // USERS waiting for a lock. Committing earlier would let the program read the new digest,
        // and the overlap would not be tested.
        for (int i = 0; i < 400 && !met; ++i) {
            met = TestDb::AdminScalar("SELECT count(*) FROM pg_stat_activity WHERE datname = '" + m_db.Name() +
                                      "' AND wait_event_type = 'Lock' AND query LIKE 'UPDATE USERS%'") == "1";
            if (!met)
                QThread::msleep(25);
        }
        // Commit and join come before any check. Without the commit the thread could not go on,
        // and leaving the function with a thread not yet joined would end the process.
        const bool committed = other.CommitTrans();
        program.join();
        other.Close();
        QVERIFY(met);
        QVERIFY(committed);
        QVERIFY(!changed);
        QCOMPARE(m_db.DigestOf("anna"), Md5("Inne_haslo2"));
        // The lost race is reported like a wrong old password, which it has become by the time of
        // the write.
        QCOMPARE(boxes.texts(), QStringList({kWrong, "Wystąpił bład podczas zmiany hasła użytkownika!"}));
    }

    void switchingMultiUserOn()
    {
        SetParam(41, "0");
        // Stores the database login that ExportWM needs and leaves the program in single-user
        // mode.
        QCOMPARE(LD(), 0);
        TestMessageBoxes boxes;
        boxes.queueAnswer(IDNO);
        QVERIFY(!m_app->ExportWM());
        QCOMPARE(Param(41), QString("0"));
        // After No there is the question alone; the notice of the restart follows only a Yes that
        // was carried out.
        QCOMPARE(boxes.count(), 1);
        boxes.queueAnswer(IDYES);
        QVERIFY(m_app->ExportWM());
        QCOMPARE(boxes.texts().last(), QString("Program zostanie ponownie uruchomiony."));
        QCOMPARE(Param(41), QString("1"));
    }
};

QTEST_MAIN(TestAuthFlow)
#include "tst_flow.moc"
