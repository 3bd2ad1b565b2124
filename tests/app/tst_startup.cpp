// Stage one of the start-up against a real database, the real login library and a stand-in setup
// program: where the start ends, what it shows, and what it leaves in the INI file.
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "app/startup/CSqlLoginDlg.h"
#include "app/startup/CVEY2000App.h"
#include "collection/StocktakingState.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "db/VeySecret.h"

#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Drives CVEY2000App through its start-up with two fresh PostgreSQL databases, a temporary folder
// tree and environment variables that lead the program there. initTestCase prepares these once and
// the tests share them, so a test writes its own INI file and data sources first, and one that
// renames a table names it back. The usual path is: write the files, point the profile at them,
// close the connections held by VeyApp(), put a lambda in place of the login dialog, run
// InitApplication or a single phase, then compare the message boxes, the application's fields and
// the INI file read back. PGUSER, PGPASSWORD and PGPORT must be set in the environment, because
// the files are filled from them.
class TestStartup : public QObject {
    Q_OBJECT
private:
    // Holds the ODBC, program, configuration and data folders of the run; QTemporaryDir deletes
    // the whole tree when the test object goes.
    QTemporaryDir m_dir;
    // Made in initTestCase and released in cleanupTestCase, so all tests work on the same two
    // databases and see whatever rows an earlier test left there.
    std::unique_ptr<TestDb::Fresh> m_main, m_bank;
    // Folder paths under m_dir without a closing slash; where the application needs one, as in
    // m_programFolder, the test appends it.
    QString m_odbc, m_program, m_config;
    // The process id keeps two runs on one cluster apart, e.g. vey_start_4711. The name must stay
    // in lower case: CREATE ROLE uses it unquoted, which PostgreSQL folds to lower case, while the
    // look-up in pg_roles compares it as an exact string.
    const QString m_role = QString("vey_start_%1").arg(QCoreApplication::applicationPid());

    // Writes the data sources anew for a test. The bank is listed in either case; leaving out
    // withMain is what makes the main data source missing. With deadServer the finished file is
    // read back and patched, so only the main data source becomes unreachable.
    void writeOdbc(bool withMain, bool deadServer = false)
    {
        QList<QPair<QString, QString>> dsns;
        if (withMain)
            dsns << qMakePair(QStringLiteral("VEY2000"), m_main->name());
        dsns << qMakePair(QStringLiteral("VEY2000_BANK"), m_bank->name());
        QVERIFY(TestDb::WriteOdbcIni(m_odbc, dsns));
        if (deadServer) {
            QFile f(m_odbc + "/odbc.ini");
            QVERIFY(f.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(f.readAll());
            f.close();
            // The class [^\[]* cannot cross into the next section, so only the port of [VEY2000]
            // changes, e.g. Port=5432 to Port=1, and \1 puts back the lines between the header and
            // the port. [VEY2000_BANK] does not match because the pattern wants the closing
            // bracket right after VEY2000.
            text.replace(QRegularExpression("\\[VEY2000\\]([^\\[]*)Port=\\d+"), "[VEY2000]\\1Port=1");
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
    }

    // The stand-in setup program: "repair" registers the data sources and the login, "refuse" fails,
    // "crash" repairs and is then killed by a signal.
    void writeReviver(const QString& mode)
    {
        const QString path = m_program + "/reviver";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Each call appends its first argument to reviver.calls in the temporary folder, whatever
        // the mode does afterwards.
        QString script = "#!/bin/sh\necho \"$1\" >> '" + m_dir.path() + "/reviver.calls'\n";
        if (mode == "refuse") {
            script += "exit 1\n";
        } else {
            // Replaces odbc.ini with both data sources, then appends the user name to the INI
            // file. That line has no section header, so it joins the last section of the file;
            // this works because stageOne writes nothing but MSSQL keys. %2 stands twice and
            // receives the port in both places.
            script += QString("cat > '%1/odbc.ini' <<EOF\n[VEY2000]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\n"
                              "Port=%2\nDatabase=%3\nConnSettings=SET client_encoding TO 'UTF8'\nMaxVarcharSize=1000\n\n"
                              "[VEY2000_BANK]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=%2\nDatabase=%4\n"
                              "ConnSettings=SET client_encoding TO 'UTF8'\nMaxVarcharSize=1000\nEOF\n"
                              "printf 'UserName=%5\\n' >> '%6'\n")
                          .arg(m_odbc, qEnvironmentVariable("PGPORT"), m_main->name(), m_bank->name(),
                               qEnvironmentVariable("PGUSER"), m_config + "/VEYLumetra.ini");
            // The shell kills itself only after the repair is written, so in "crash" mode the
            // files are good and the signal alone can make the start fail.
            script += mode == "crash" ? "kill -SEGV $$\n" : "exit 0\n";
        }
        f.write(script.toUtf8());
        f.close();
        // The owner's execute right is needed for the program to run the script, and closing the
        // file first puts its whole text on disk.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // QSettings cannot be copied, so the object is returned directly as a temporary and built in
    // the caller's variable. It writes its changes at the latest when it is destroyed, which is
    // why callers that store values keep it in an inner block.
    QSettings ini() { return QSettings(m_config + "/VEYLumetra.ini", QSettings::IniFormat); }

    // The INI file of an ordinary start: the login with its password, stored protected. Warnings about
    // the password as many times as given have been shown before.
    void writeIni(const QString& localization = "local", int warningsShown = 3, bool fallbackOnly = false)
    {
        // Starts from nothing, so that keys of an earlier test, such as a fallback password or
        // Reviver/AdminLogin, cannot influence this one.
        QFile::remove(m_config + "/VEYLumetra.ini");
        {
            QSettings s = ini();
            s.setValue("MSSQL/SQLServerLocalization", localization);
            s.setValue("MSSQL/PasswordWarnings", warningsShown);
            s.setValue("MSSQL/UserName", qEnvironmentVariable("PGUSER"));
            const QString right = qEnvironmentVariable("PGPASSWORD");
            // With fallbackOnly the first password is bound to be refused and the right one sits
            // under FallbackPasswd, so a start that succeeds must have gone on to the fallback.
            s.setValue("MSSQL/Passwd", VeySecret::Protect(fallbackOnly ? QString("wrong-password") : right));
            if (fallbackOnly)
                s.setValue("MSSQL/FallbackPasswd", VeySecret::Protect(right));
        }
        // Comes after the block above, whose end has written the settings to disk.
        VeyApp().SetProfilePath(m_config + "/VEYLumetra.ini");
    }

    // Stage one with the login library of the program folder given (the real one by default).
    bool runStageOne(CVEY2000App& app, const QString& programFolder = QString())
    {
        // Puts both data sources back, so a special odbc.ini written by the caller would be lost
        // here. The INI file is left alone and must be written before the call.
        writeOdbc(true);
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        qputenv("VEY_PROGRAM_DIR", (programFolder.isEmpty() ? m_program : programFolder).toUtf8());
        app.m_arguments = QStringList{"VEYLumetra"};
        // A start that falls back on the login dialog is cancelled there instead of waiting for a
        // person.
        app.m_runLoginDialog = [](CSqlLoginDlg&) { return int(QDialog::Rejected); };
        const bool started = app.InitApplication();
        // Puts the usual program folder back for the tests that follow, whatever the result was.
        // The application object belongs to the caller, so its fields can still be inspected after
        // the connections are closed.
        qputenv("VEY_PROGRAM_DIR", m_program.toUtf8());
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        return started;
    }

    QString readLog()
    {
        // A log that cannot be opened reads as empty text, so a search for a message in it fails
        // in the calling test.
        QFile f(VeyPaths::LogFolder() + "/vey.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    // Runs once before the tests. The environment is set before the databases are made and before
    // the application is used, so that what is looked up through these variables comes from the
    // temporary folder.
    void initTestCase()
    {
        m_odbc = m_dir.path() + "/odbc";
        m_program = m_dir.path() + "/program";
        m_config = m_dir.path() + "/config";
        QDir().mkpath(m_program);
        QDir().mkpath(m_config);
        // Programs that follow the XDG rules take their configuration and data folders from these
        // two variables, which keeps the run out of the user's own folders.
        qputenv("XDG_CONFIG_HOME", m_config.toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
        qputenv("VEY_PROGRAM_DIR", m_program.toUtf8());
        // The driver manager reads its data sources once: it starts with none of ours.
        QVERIFY(TestDb::WriteOdbcIni(m_odbc, {}));
        qputenv("ODBCSYSINI", m_odbc.toUtf8());
        m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "startup_main");
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank, "startup_bank");
        QVERIFY(m_main->ok() && m_bank->ok());
        // QFile::link takes the target first and the link name second: libatvey.so in the program
        // folder leads to the built library. It fails on an existing name, which cannot happen in
        // a folder made for this run.
        QVERIFY(QFile::link(QStringLiteral(ATVEY_PATH), m_program + "/libatvey.so"));
    }

    void cleanupTestCase()
    {
        // The application's sessions are closed before the holders of the databases are released,
        // since PostgreSQL does not drop a database that still has sessions.
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        m_main.reset();
        m_bank.reset();
        // IF EXISTS covers a run of selected tests in which none of those that create the role
        // took part.
        TestDb::AdminExec("DROP ROLE IF EXISTS " + m_role);
    }

    // Rows with a data source all use the refusing setup program, so their result cannot be owed
    // to a repair. The texts in "messages" are beginnings, not whole messages, and must come in
    // the order given.
    void stageOne_data()
    {
        QTest::addColumn<bool>("dataSource");
        QTest::addColumn<bool>("deadServer");
        QTest::addColumn<QString>("reviver");
        QTest::addColumn<QString>("iniPassword");      // "right", "wrong" or empty
        QTest::addColumn<QString>("fallback");         // "right" or empty
        QTest::addColumn<QStringList>("dialogPasswords");
        QTest::addColumn<bool>("started");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QString>("storedPassword");   // "protected right", "none" or "any"

        QTest::newRow("good start") << true << false << "refuse" << "right" << "" << QStringList() << true
                                    << QStringList() << "protected right";
        // The INI file gets neither user name nor password here: the script supplies the name, the
        // fallback supplies the password, and "none" demands that the fallback is not copied to
        // MSSQL/Passwd.
        QTest::newRow("missing data source repaired")
            << false << false << "repair" << "" << "right" << QStringList() << true << QStringList() << "none";
        QTest::newRow("repair refused") << false << false << "refuse" << "" << "" << QStringList() << false
                                        << QStringList() << "any";
        // Signal 11 in the message is the SEGV the script sends itself. The start must end
        // although the data sources and the login are in place by then.
        QTest::newRow("repair crashed") << false << false << "crash" << "" << "right" << QStringList() << false
                                        << QStringList{"Program reviver przerwał pracę z powodu błędu (sygnał 11: "
                                                       "Segmentation fault)."}
                                        << "any";
        // The refused password must be gone from MSSQL/Passwd afterwards, with the accepted
        // fallback not written in its place.
        QTest::newRow("refused password, fallback accepted")
            << true << false << "refuse" << "wrong" << "right" << QStringList() << true << QStringList() << "none";
        // The wrong password from the INI file brings no message of its own: three typed passwords
        // give three messages, two asking for another try and the last one ending the program.
        QTest::newRow("three wrong tries")
            << true << false << "refuse" << "wrong" << "" << QStringList{"bad1", "bad2", "bad3"} << false
            << QStringList{"Błędne hasło dostępu do bazy danych. Spróbuj ponownie.",
                           "Błędne hasło dostępu do bazy danych. Spróbuj ponownie.",
                           "Błędne hasło dostępu do bazy danych.\n\nProgram zakończy działanie."}
            << "any";
        // The test cluster's login is a superuser: it is used for the run but never stored as the program's.
        QTest::newRow("right password typed at the second try")
            << true << false << "refuse" << "wrong" << "" << QStringList{"bad1", "right"} << true
            << QStringList{"Błędne hasło dostępu do bazy danych. Spróbuj ponownie."} << "protected wrong";
        // Port 1 stands in for the stopped server; the login data are right, so the only message
        // expected is the one about the connection.
        QTest::newRow("stopped server") << true << true << "refuse" << "right" << "" << QStringList() << false
                                        << QStringList{"Błąd połączenia z bazą danych."} << "any";
    }

    // Builds the files a row describes, runs the whole first stage, then checks in turn the
    // result, the messages, the INI file and the open connections.
    void stageOne()
    {
        QFETCH(bool, dataSource);
        QFETCH(bool, deadServer);
        QFETCH(QString, reviver);
        QFETCH(QString, iniPassword);
        QFETCH(QString, fallback);
        QFETCH(QStringList, dialogPasswords);
        QFETCH(bool, started);
        QFETCH(QStringList, messages);
        QFETCH(QString, storedPassword);

        const QString right = qEnvironmentVariable("PGPASSWORD");
        writeOdbc(dataSource, deadServer);
        writeReviver(reviver);
        QFile::remove(m_config + "/VEYLumetra.ini");
        {
            QSettings s = ini();
            s.setValue("MSSQL/SQLServerLocalization", "local");
            s.setValue("MSSQL/PasswordWarnings", 3);
            // Without a data source the name is left out, because the repairing script appends it
            // itself; writing it here too would put the key in the file twice.
            if (dataSource)
                s.setValue("MSSQL/UserName", qEnvironmentVariable("PGUSER"));
            if (!iniPassword.isEmpty())
                s.setValue("MSSQL/Passwd", VeySecret::Protect(iniPassword == "right" ? right : "wrong-password"));
            if (!fallback.isEmpty())
                s.setValue("MSSQL/FallbackPasswd", VeySecret::Protect(right));
        }
        VeyApp().SetProfilePath(m_config + "/VEYLumetra.ini");
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();

        // Created before the application so that it is in place for the first message of the
        // start.
        TestMessageBoxes boxes;
        CVEY2000App app;
        app.m_arguments = QStringList{"VEYLumetra"};
        QStringList typed = dialogPasswords;
        // Hands out the row's passwords one per call and cancels when none is left. The word
        // "right" is exchanged for the real password, so the table need not know it. The lambda
        // refers to local variables and is valid only while this test runs.
        app.m_runLoginDialog = [&](CSqlLoginDlg& dlg) {
            if (typed.isEmpty())
                return int(QDialog::Rejected);
            dlg.m_login = qEnvironmentVariable("PGUSER");
            const QString p = typed.takeFirst();
            dlg.m_password = p == "right" ? right : p;
            return int(QDialog::Accepted);
        };
        const bool ok = app.InitApplication();
        QVERIFY2(ok == started, qPrintable(app.m_lastPhase + " | " + boxes.texts().join(" | ")));
        // Passwords left over would mean the program asked fewer times than the row expects, e.g.
        // gave up after two of three tries.
        QVERIFY(typed.isEmpty());

        const QStringList shown = boxes.texts();
        QCOMPARE(shown.size(), messages.size());
        // The sizes were compared just before, so the index fits both lists. Comparing beginnings
        // leaves room for details that follow the fixed text.
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(shown[i].startsWith(messages[i]), qPrintable(shown[i]));

        // Values the application has set may still be in memory; they must reach the file before
        // it is read back.
        VeyApp().Profile().sync();
        QSettings s = ini();
        if (started)
            QCOMPARE(s.value("MSSQL/UserName").toString(), qEnvironmentVariable("PGUSER"));
        const QString stored = s.value("MSSQL/Passwd").toString();
        // "any" matches neither branch, so for such a row the stored password is not checked at
        // all.
        if (storedPassword == "none") {
            QVERIFY2(stored.isEmpty(), qPrintable(stored));
        } else if (storedPassword.startsWith("protected ")) {
            QVERIFY(VeySecret::IsProtected(stored));
            QString clear;
            QVERIFY(VeySecret::Unprotect(stored, clear));
            // "protected wrong" means the old entry is still there: the superuser's password
            // worked for this run but did not replace it.
            QCOMPARE(clear, storedPassword == "protected right" ? right : QString("wrong-password"));
        }
        // InitApplication leaves both connections open when it succeeds, which is why they are
        // checked before the closing lines below.
        if (started) {
            QVERIFY(VeyApp().m_mainConnection.IsConnected());
            QVERIFY(VeyApp().m_bankConnection.IsConnected());
            QCOMPARE(app.m_userId, 0); // single-user mode: nobody logs in
            // The name must be that of the database really reached, not the data source name
            // VEY2000.
            QCOMPARE(app.m_mainDbName, m_main->name());
        }
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
    }

    // The statement holders are bound at start-up and the bank's special statements made when missing;
    // a bank whose statements cannot be read ends the start-up.
    void statementHoldersAndSpecialStatements()
    {
        writeIni();
        // Takes away one of the special statements, so that the start has to make it again; the
        // query after the run looks for it.
        QVERIFY(m_bank->exec("DELETE FROM ZESTAW WHERE ZST_WWW = 4"));
        {
            TestMessageBoxes boxes;
            CVEY2000App app;
            QVERIFY2(runStageOne(app), qPrintable(app.m_lastPhase + " | " + boxes.texts().join(" | ")));
            // These compare addresses only, so they hold even though runStageOne has already
            // closed the connections.
            QCOMPARE(app.m_selectedStatement.GetConnection(), &VeyApp().m_mainConnection);
            QCOMPARE(app.m_selectedBankStatement.GetConnection(), &VeyApp().m_bankConnection);
            QCOMPARE(app.m_selectedBankStatement.GetBankLink(), &VeyApp().m_mainConnection);
            QCOMPARE(app.m_selectedStatement.GetSelectedId(), 0);
            QCOMPARE(app.m_selectedBankStatement.GetRecordId(), 0);
        }
        // Sorting by ZST_WWW fixes the order of the names: number 2 gives "Usunięte opisy", and
        // number 4, deleted above, gives "Przejęte opisy".
        QCOMPARE(m_bank->scalar("SELECT string_agg(ZST_NAZWA, ',' ORDER BY ZST_WWW) FROM ZESTAW WHERE ZST_WWW IN (2, 4)"),
                 QStringLiteral("Usunięte opisy,Przejęte opisy"));
        // Renaming makes the table unreadable without losing its rows.
        QVERIFY(m_bank->exec("ALTER TABLE ZESTAW RENAME TO ZESTAW_GONE"));
        // A failed QVERIFY returns from the test at once; the guard names the table back on that
        // path too, so later tests find it.
        auto restore = qScopeGuard([this] { (void)m_bank->exec("ALTER TABLE ZESTAW_GONE RENAME TO ZESTAW"); });
        TestMessageBoxes boxes;
        CVEY2000App app;
        QVERIFY(!runStageOne(app));
        QVERIFY2(boxes.anyContains("Nie można utworzyć zestawienia 'Usunięte opisy'! (ZESTB_003)"), qPrintable(boxes.texts().join(" | ")));
    }

    // Without the bank the bank holder is linked to nothing.
    void bankHolderUnlinkedWithoutBank()
    {
        writeIni();
        // Keeps the setup program from repairing the data source, which would make the bank
        // reachable after all.
        writeReviver("refuse");
        // The main database stays reachable while the bank's data source names a database that
        // does not exist.
        QVERIFY(TestDb::WriteOdbcIni(m_odbc, {qMakePair(QStringLiteral("VEY2000"), m_main->name()),
                                              qMakePair(QStringLiteral("VEY2000_BANK"), QStringLiteral("vey_no_such_bank"))}));
        auto restore = qScopeGuard([this] { writeOdbc(true); });
        VeyApp().m_bankConnection.Close();
        TestMessageBoxes boxes;
        CVEY2000App app;
        // ConnectBank is called on its own here, so the login and the folder have to be filled in
        // by hand.
        app.m_sqlUser = qEnvironmentVariable("PGUSER");
        app.m_sqlPassword = qEnvironmentVariable("PGPASSWORD");
        app.m_programFolder = m_program + QLatin1Char('/');
        // Both links are set beforehand, so finding them null afterwards shows that the failed
        // ConnectBank cleared them and not that they were never set.
        app.m_selectedBankStatement.SetConnection(&VeyApp().m_bankConnection);
        app.m_selectedBankStatement.SetBankLink(&VeyApp().m_mainConnection);
        QVERIFY(!app.ConnectBank());
        QCOMPARE(app.m_selectedBankStatement.GetConnection(), nullptr);
        QCOMPARE(app.m_selectedBankStatement.GetBankLink(), nullptr);
    }

    // A bank session the server ended is opened again: the connection still reads as connected, and
    // every statement on it would fail.
    void bankReopenedAfterTheServerEndedIt()
    {
        writeIni();
        writeOdbc(true);
        CSQLConnection& bank = VeyApp().m_bankConnection;
        bank.Close();
        TestMessageBoxes boxes;
        CVEY2000App app;
        app.m_sqlUser = qEnvironmentVariable("PGUSER");
        app.m_sqlPassword = qEnvironmentVariable("PGPASSWORD");
        app.m_programFolder = m_program + QLatin1Char('/');
        QVERIFY(app.ConnectBank());
        int before = 0, after = 0;
        // PostgreSQL runs a server process for each session, so the process id tells whether two
        // queries went through the same session.
        QVERIFY(Sql::ScalarInt(&bank, QStringLiteral("SELECT pg_backend_pid()"), before));
        QVERIFY(TestDb::AdminExec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(before)));
        // The client has not noticed the loss yet. ConnectBank therefore cannot rely on this flag
        // and has to find out in another way that the session is dead.
        QVERIFY(bank.IsConnected());
        QVERIFY(app.ConnectBank());
        QVERIFY(Sql::ScalarInt(&bank, QStringLiteral("SELECT pg_backend_pid()"), after));
        // A different process id proves a new session; the call below must then leave it in place,
        // so the id read last equals this one.
        QVERIFY(after != before);
        QCOMPARE(app.m_selectedBankStatement.GetConnection(), &bank);
        // A live session is kept as it is.
        QVERIFY(app.ConnectBank());
        int again = 0;
        QVERIFY(Sql::ScalarInt(&bank, QStringLiteral("SELECT pg_backend_pid()"), again));
        QCOMPARE(again, after);
        // Reopening is silent: the user is not to see a box for a session that could be restored.
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(" | ")));
        bank.Close();
    }

    // What the connection phase writes back after a login typed in the dialog: the program's own login,
    // never the server's administrator or any other superuser; a repository password typed into the INI
    // file in clear is rewritten protected.
    void loginWriteBack_data()
    {
        QTest::addColumn<bool>("superuser");    // the typed login is the cluster's superuser, else m_role
        QTest::addColumn<QString>("adminLogin"); // [Reviver] "AdminLogin": "role" names m_role
        QTest::addColumn<bool>("stored");
        QTest::newRow("the program's own login") << false << "" << true;
        // AdminLogin names someone else on purpose: the refusal to store can then come only from
        // the login being a superuser, not from a matching name.
        QTest::newRow("a superuser under another name") << true << "administrator_serwera" << false;
        // The reverse case: m_role is an ordinary role, so the match with AdminLogin alone must
        // keep it out of the INI file.
        QTest::newRow("the administrator login of the setup program") << false << "role" << false;
    }
    void loginWriteBack()
    {
        QFETCH(bool, superuser);
        QFETCH(QString, adminLogin);
        QFETCH(bool, stored);
        const QString rolePassword = "Haslo-Roli-1";
        // CREATE ROLE has no IF NOT EXISTS, hence the block. The role outlives the row and is
        // shared with unreadablePasswordIsSaid, so both must use the same password: whichever runs
        // second keeps the role as it finds it.
        QVERIFY(TestDb::AdminExec(QString("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                          "CREATE ROLE %1 LOGIN PASSWORD '%2'; END IF; END$$")
                                      .arg(m_role, rolePassword)));
        writeOdbc(true);
        writeReviver("refuse");
        QFile::remove(m_config + "/VEYLumetra.ini");
        {
            QSettings s = ini();
            s.setValue("MSSQL/SQLServerLocalization", "local");
            s.setValue("MSSQL/PasswordWarnings", 3);
            // An unknown user with a wrong password and no fallback, so the connection can succeed
            // only with what the dialog supplies. The pair also serves as a mark: it must survive
            // where the typed login is not to be stored.
            s.setValue("MSSQL/UserName", "vey_nieznany");
            s.setValue("MSSQL/Passwd", VeySecret::Protect("wrong-password"));
            s.setValue("MSSQL/RepoPasswd", "Repo-jawnie-1");
            if (!adminLogin.isEmpty())
                s.setValue("Reviver/AdminLogin", adminLogin == "role" ? m_role : adminLogin);
        }
        VeyApp().SetProfilePath(m_config + "/VEYLumetra.ini");
        VeyApp().m_mainConnection.Close();

        TestMessageBoxes boxes;
        CVEY2000App app;
        // Only the connection phase runs here, without InitApplication, so the login library is
        // loaded by hand first.
        QVERIFY(app.m_login.Load(CLoginLibrary::DefaultPath()));
        const QString user = superuser ? qEnvironmentVariable("PGUSER") : m_role;
        const QString password = superuser ? qEnvironmentVariable("PGPASSWORD") : rolePassword;
        app.m_runLoginDialog = [&](CSqlLoginDlg& dlg) {
            dlg.m_login = user;
            dlg.m_password = password;
            return int(QDialog::Accepted);
        };
        QVERIFY2(app.ConnectMainDatabase(), qPrintable(boxes.texts().join(" | ")));
        // The typed login is used for the run in all three rows, also where it may not be written
        // back.
        QCOMPARE(app.m_sqlUser, user);
        VeyApp().m_mainConnection.Close();

        VeyApp().Profile().sync();
        QSettings s = ini();
        QString clear;
        QVERIFY(VeySecret::Unprotect(s.value("MSSQL/Passwd").toString(), clear));
        // Name and password are replaced together or not at all. A superuser row must still hold
        // "vey_nieznany" with its wrong password.
        QCOMPARE(s.value("MSSQL/UserName").toString(), stored ? user : QString("vey_nieznany"));
        QCOMPARE(clear, stored ? password : QString("wrong-password"));
        const QString repo = s.value("MSSQL/RepoPasswd").toString();
        // Expected in every row: protecting the repository password does not depend on whether the
        // typed login was stored.
        QVERIFY2(VeySecret::IsProtected(repo), qPrintable(repo));
        QVERIFY(VeySecret::Unprotect(repo, clear));
        QCOMPARE(clear, QString("Repo-jawnie-1"));
        QCOMPARE(app.RepositoryPassword(), QString("Repo-jawnie-1"));
    }

    // A stored password whose key is gone is not quietly taken as empty: the reason is shown before the
    // login dialog takes over.
    void unreadablePasswordIsSaid()
    {
        QVERIFY(TestDb::AdminExec(QString("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                                          "CREATE ROLE %1 LOGIN PASSWORD 'Haslo-Roli-1'; END IF; END$$")
                                      .arg(m_role)));
        writeOdbc(true);
        writeReviver("refuse");
        QFile::remove(m_config + "/VEYLumetra.ini");
        {
            QSettings s = ini();
            s.setValue("MSSQL/SQLServerLocalization", "local");
            s.setValue("MSSQL/UserName", m_role);
            // Protecting the password needs the key, so this must happen before the key file is
            // moved away below.
            s.setValue("MSSQL/Passwd", VeySecret::Protect("Haslo-Roli-1"));
        }
        VeyApp().SetProfilePath(m_config + "/VEYLumetra.ini");
        VeyApp().m_mainConnection.Close();
        const QString key = VeySecret::KeyFilePath();
        // The stored text stays intact while the key that opens it is missing.
        QVERIFY(QFile::rename(key, key + ".away"));

        TestMessageBoxes boxes;
        CVEY2000App app;
        QVERIFY(app.m_login.Load(CLoginLibrary::DefaultPath()));
        app.m_runLoginDialog = [&](CSqlLoginDlg& dlg) {
            dlg.m_login = m_role;
            dlg.m_password = "Haslo-Roli-1";
            return int(QDialog::Accepted);
        };
        // The result is kept and checked only after the key is back; a failed check here would
        // leave the test at once and the later ones without their key.
        const bool connected = app.ConnectMainDatabase();
        VeyApp().m_mainConnection.Close();
        // The run may have made a new key file under the same name, and QFile::rename does not
        // overwrite an existing file, so it has to go first.
        QFile::remove(key);
        QVERIFY(QFile::rename(key + ".away", key));
        QVERIFY2(connected, qPrintable(boxes.texts().join(" | ")));
        QVERIFY(!boxes.texts().isEmpty());
        // The first box must give the reason for the unreadable password. The words excluded here
        // belong to the message about a wrong password, which would mislead the user.
        QVERIFY2(!boxes.texts().first().isEmpty() && !boxes.texts().first().contains(QStringLiteral("hasło dostępu")),
                 qPrintable(boxes.texts().join(" | ")));
    }

    // The login library: missing, refused for its marker, or refusing the login; each ends the start-up
    // with its one message.
    void loginLibrary_data()
    {
        QTest::addColumn<QString>("library");   // "none" or "standin"
        QTest::addColumn<QString>("marker");    // "lower" or empty
        QTest::addColumn<QString>("login");     // the stand-in's answer to LD
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message");
        QTest::newRow("no library") << "none" << "" << "0" << false << "Bład podczas ładowania biblioteki \"atvey.dll\"!";
        QTest::newRow("marker in small letters")
            << "standin" << "lower" << "0" << false
            << "Wykryto niekompatybilną wersję \"atvey.dll\"!\n\nZaktualizuj program instalatorem lub upewnij się, że "
               "masz najnowsze pliki.\n\nProgram zakończy działanie.";
        // An answer of -1 ends the start, while 0 in the row below lets it go on without a
        // message, as single-user mode.
        QTest::newRow("login cancelled") << "standin" << "" << "-1" << false << "Błąd autoryzacji!";
        QTest::newRow("single-user mode") << "standin" << "" << "0" << true << "";
    }

    void loginLibrary()
    {
        QFETCH(QString, library);
        QFETCH(QString, marker);
        QFETCH(QString, login);
        QFETCH(bool, started);
        QFETCH(QString, message);

        const QString folder = m_dir.path() + "/program-" + library;
        QDir().mkpath(folder);
        // The link is made by the first row that needs it; QFile::link would fail on the existing
        // name in the next.
        if (library == "standin" && !QFileInfo::exists(folder + "/libatvey.so"))
            QVERIFY(QFile::link(QStringLiteral(STANDIN_PATH), folder + "/libatvey.so"));
        qputenv("VEY_STANDIN_MARKER", marker.toUtf8());
        qputenv("VEY_STANDIN_LD", login.toUtf8());
        writeIni();

        TestMessageBoxes boxes;
        CVEY2000App app;
        const bool ok = runStageOne(app, folder);
        // Unset before the first check, so that a failing row does not leave its settings to the
        // tests after it.
        qunsetenv("VEY_STANDIN_MARKER");
        qunsetenv("VEY_STANDIN_LD");
        QVERIFY2(ok == started, qPrintable(app.m_lastPhase + " | " + boxes.texts().join(" | ")));
        // Whole texts are compared here, not beginnings as in stageOne, and an empty message means
        // that no box may appear.
        QCOMPARE(boxes.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty())
            QVERIFY(boxes.shown().first().flags & Vey::MB_ICONERROR);
    }

    // The weak-password warning: the configured fallback password used from another machine is warned
    // about at most three times; Cancel ends the start-up, OK goes on.
    void passwordWarnings_data()
    {
        QTest::addColumn<QString>("localization");
        QTest::addColumn<int>("shownBefore");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("started");
        QTest::addColumn<bool>("warned");
        QTest::newRow("remote, cancelled") << "remote" << 0 << int(Vey::IDCANCEL) << false << true;
        // Two warnings shown before still allow a third; OK continues the start and the counter
        // ends at 3. In the next row the counter is already 3, so no box comes.
        QTest::newRow("remote, accepted") << "remote" << 2 << int(Vey::IDOK) << true << true;
        QTest::newRow("remote, shown three times") << "remote" << 3 << int(Vey::IDCANCEL) << true << false;
        QTest::newRow("on the server machine") << "local" << 0 << int(Vey::IDCANCEL) << true << false;
    }

    void passwordWarnings()
    {
        QFETCH(QString, localization);
        QFETCH(int, shownBefore);
        QFETCH(int, answer);
        QFETCH(bool, started);
        QFETCH(bool, warned);

        // The last argument makes the stored password wrong and the fallback right, so the run
        // ends up on the configured fallback password, the one the warning is about.
        writeIni(localization, shownBefore, true);
        TestMessageBoxes boxes;
        // Also queued where no warning is expected. Those rows queue Cancel, so an unexpected
        // warning would end the start and fail the row.
        boxes.queueAnswer(answer);
        CVEY2000App app;
        const bool ok = runStageOne(app);
        QVERIFY2(ok == started, qPrintable(app.m_lastPhase + " | " + boxes.texts().join(" | ")));
        if (warned) {
            QCOMPARE(boxes.count(), 1);
            QVERIFY(boxes.texts().first().startsWith(
                "Uwaga! Używasz niebezpiecznego, domyślnego hasła do serwera bazy danych, a łączysz się zdalnie."));
            QCOMPARE(boxes.shown().first().flags, unsigned(Vey::MB_OKCANCEL | Vey::MB_ICONWARNING));
        } else {
            QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        }
        VeyApp().Profile().sync();
        // A shown warning counts whatever the answer: 0 becomes 1 even after Cancel. Without a
        // warning the number stays as it was.
        QCOMPARE(ini().value("MSSQL/PasswordWarnings").toInt(), shownBefore + (warned ? 1 : 0));

        // The texts themselves: the empty password always, the fallback password only from elsewhere.
        QVERIFY(app.GetSqlPasswordWarning(QString()).startsWith(
            "Uwaga! Używasz niebezpiecznego, bo pustego hasła do serwera bazy danych."));
        // The text depends on the password and the place, not on the counter: it is still returned
        // in the remote row with three warnings behind it, so the limit of three is applied
        // elsewhere.
        QCOMPARE(app.GetSqlPasswordWarning(qEnvironmentVariable("PGPASSWORD")).isEmpty(), localization == "local");
        QVERIFY(app.GetSqlPasswordWarning("another password").isEmpty());
    }

    // A stocktaking open at start: the warning, the flag and the number of stocktakings for the run.
    void openStocktaking()
    {
        // The start reads parameter 14; 7 shows that a value other than 1 also counts as open,
        // since the flag checked below must be 1.
        QVERIFY(m_main->exec("UPDATE param SET par_int = 7, par_chr = 'aktualne skontrum' WHERE par_id = 14"));
        // One row of each status. Both are counted, which gives the 2 expected in
        // m_nStocktakingCount.
        QVERIFY(m_main->exec("INSERT INTO holdingcheck (number, startdate, status) VALUES (1, '2024-01-10', 1), "
                             "(2, '2024-03-01', 0)"));
        writeIni();
        TestMessageBoxes boxes;
        CVEY2000App app;
        const bool ok = runStageOne(app);
        // The database is shared, so its rows are put back before the first check that could leave
        // the test.
        QVERIFY(m_main->exec("UPDATE param SET par_int = 0 WHERE par_id = 14"));
        QVERIFY(m_main->exec("DELETE FROM holdingcheck"));
        QVERIFY2(ok, qPrintable(app.m_lastPhase + " | " + boxes.texts().join(" | ")));
        QCOMPARE(boxes.texts(), QStringList{"Program jest w stanie skontrum."});
        QCOMPARE(boxes.shown().first().flags, unsigned(Vey::MB_OK | Vey::MB_ICONWARNING));
        QCOMPARE(int(app.m_settings.m_bStocktakingOpen), 1);
        QCOMPARE(app.m_settings.m_nStocktakingCount, 2);
    }

    // The stocktaking state that cannot be read: the error box with its text in the log, and the start-up
    // ends.
    void stocktakingUnreadable()
    {
        QVERIFY(m_main->exec("ALTER TABLE holdingcheck RENAME TO holdingcheck_away"));
        writeIni();
        TestMessageBoxes boxes;
        CVEY2000App app;
        const bool ok = runStageOne(app);
        // Named back before the checks, for the same reason as in openStocktaking: a failed one
        // returns at once.
        QVERIFY(m_main->exec("ALTER TABLE holdingcheck_away RENAME TO holdingcheck"));
        QVERIFY(!ok);
        QCOMPARE(boxes.texts(), QStringList{"Błąd dostępu do bazy (SK_001_cnt)!"});
        QVERIFY(boxes.shown().first().flags & Vey::MB_ICONERROR);
        QVERIFY(readLog().contains("Błąd dostępu do bazy (SK_001_cnt)!"));

        // The mark of an open stocktaking, read where the table is missing.
        CSQLConnection connection;
        // runStageOne has closed the application's connections, so this part opens one of its own
        // directly to the test database.
        connection.SetDSN(m_main->connectionString());
        QVERIFY(connection.Open());
        QVERIFY(m_main->exec("ALTER TABLE param RENAME TO param_away"));
        // A second collector, so that the message from the start above is not counted with the one
        // expected here.
        TestMessageBoxes more;
        const int mark = StocktakingState::GetParamInt(connection);
        QVERIFY(m_main->exec("ALTER TABLE param_away RENAME TO param"));
        // Three results are told apart: -1 when the parameter cannot be read, 0 when it is 0, and
        // 1 for another value, shown below with 3.
        QCOMPARE(mark, -1);
        QCOMPARE(more.texts(), QStringList{"Błąd dostępu do bazy (SK_001_param)!"});
        QVERIFY(more.shown().first().flags & Vey::MB_ICONERROR);
        QVERIFY(readLog().contains("Błąd dostępu do bazy (SK_001_param)!"));
        QCOMPARE(StocktakingState::GetParamInt(connection), 0);
        QVERIFY(m_main->exec("UPDATE param SET par_int = 3 WHERE par_id = 14"));
        QCOMPARE(StocktakingState::GetParamInt(connection), 1);
        // Leaves the shared database without an open stocktaking, which would add a warning to
        // later starts.
        QVERIFY(m_main->exec("UPDATE param SET par_int = 0 WHERE par_id = 14"));
        connection.Close();
    }

    // The rows vary one condition at a time: "Ab1!" has all kinds of characters but only four of
    // them, and "Biblioteka" is long enough to isolate the lack of anything but letters.
    // "Bibliotekaż" has no digit and passes because ż is taken as another kind of character.
    void passwordRules_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("strong");
        QTest::newRow("good") << "Biblio-2026" << true;
        QTest::newRow("short") << "Ab1!" << false;
        QTest::newRow("no upper case") << "biblioteka1" << false;
        QTest::newRow("no lower case") << "BIBLIOTEKA1" << false;
        QTest::newRow("letters only") << "Biblioteka" << false;
        QTest::newRow("polish letter counts as other") << "Bibliotekaż" << true;
    }

    void passwordRules()
    {
        QFETCH(QString, password);
        QFETCH(bool, strong);
        // The rule is a static function, so it is tested without making a dialog.
        QCOMPARE(CSqlLoginDlg::IsStrongPassword(password), strong);
    }
};

// Supplies main(), which runs initTestCase, the private slots in the order they are declared, and
// cleanupTestCase. The class with Q_OBJECT is defined in a .cpp, so the generated moc code has to
// be included after it.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
