// The setup wizard against the test cluster: the create road driven through its pages offscreen, and
// the decisions of its pages (connect road, refused logins, missing databases, the bank, the server
// that cannot be reached) through the pages' logic.
#include "reviver/CPropPage.h"
#include "reviver/CPropPgBase.h"
#include "reviver/CPropPgChs.h"
#include "reviver/CPropPgIntro.h"
#include "reviver/CPropPgUsr.h"
#include "reviver/CPropPgUsrN.h"
#include "reviver/CPropPgWnk.h"
#include "reviver/CPropShtMain.h"
#include "db/CSQLQuery.h"
#include "reviver/DatabaseTask.h"
#include "reviver/OdbcSetup.h"
#include "reviver/ReviverSettings.h"
#include "ReviverTestEnv.h"
#include "reviver/SetupConnection.h"
#include "reviver/SetupLogins.h"
#include "reviver/SetupWizardFlow.h"
#include "tests/support/TestMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

using namespace ReviverTestEnv;

// Drives the set-up wizard against a live PostgreSQL cluster, partly by clicking through the real
// sheet and partly by calling the flow's ServerNext, LoginNext and NewUserNext directly and
// checking which page they lead to. Qt Test runs the private slots in the order they are declared,
// and that order counts: the first road creates the program login, and later slots reuse it with
// its password. Settings, data sources and the INI file also carry over from slot to slot, so a
// slot sets the administrator or the configured password it depends on before it builds a flow.
// Results are checked from outside the wizard, by reading the data sources and the INI file and by
// opening new connections through them. The names of databases and roles are gathered along the
// way and dropped once at the end.
class TestReviverWizard : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Starts the names of the databases and logins the tests create, which keeps them apart from
    // whatever else lives on the cluster. It is empty until initTestCase sets it.
    QString m_prefix;
    // Names are noted when they are chosen, not when the database is made, so a test that stops
    // halfway still leaves them for the cleanup. The list therefore also holds names that no
    // database ever got.
    QStringList m_databases;
    // Holds the owner roles derived from the database names as well as the logins made by single
    // tests. A test that makes a login of its own has to add it here.
    QStringList m_roles;
    // Numbers the name pairs handed out by Values(); it is never reset, so no two calls give the
    // same names.
    int m_counter = 0;

    // Takes the product's own row and replaces both logins with prefixed ones, so the tests don't
    // touch logins of the real names. The program password is looked up on each call, which is why
    // the tests write or remove the configured password before they call this to build a flow.
    ProductDefaults Defaults() const
    {
        ProductDefaults d = ProductDefaults::MainRow();
        d.m_programLogin = m_prefix + QStringLiteral("_vey");
        d.m_opacLogin = m_prefix + QStringLiteral("_opac");
        d.m_programPassword = ReviverSettings::ProgramPassword(d.m_appName);
        return d;
    }

    // Fresh names for one road's databases, dropped at the end with their owner roles.
    ServerPageValues Values(const QString& port = Port())
    {
        ServerPageValues v;
        v.server = QStringLiteral("localhost");
        v.port = port;
        // Raised before use, so the first call gives names ending in _m1 and _b1, the second _m2
        // and _b2. A call uses up its number even when the test never creates the databases.
        ++m_counter;
        // Both parts go into one arg() call, which fills the two places in a single pass; text
        // inside the prefix that looks like a place marker would not be filled again.
        v.database = QStringLiteral("%1_m%2").arg(m_prefix, QString::number(m_counter));
        v.bank = QStringLiteral("%1_b%2").arg(m_prefix, QString::number(m_counter));
        m_databases << v.database << v.bank;
        // The owner roles follow from the database names. A test that puts other names into the
        // returned values must note those databases and their owner roles itself, as
        // namesTheDriverCarries() does.
        m_roles << SetupLogins::OwnerRoleName(v.database) << SetupLogins::OwnerRoleName(v.bank);
        return v;
    }

    // Sets the administrator that the flow tries by itself before it asks on the login page. The
    // setting stays in force for the following tests until the next call. A failed QVERIFY leaves
    // only this helper: the test is marked as failed, but its caller runs on.
    void SetAdmin(const QString& login, const QString& password)
    {
        QVERIFY(ReviverSettings::WriteIniString(QStringLiteral("VEYLumetra"), QStringLiteral("Reviver"),
                                                QStringLiteral("AdminLogin"), login));
        QVERIFY(ReviverSettings::WriteProtected(QStringLiteral("VEYLumetra"), QStringLiteral("Reviver"),
                                                QStringLiteral("AdminPasswd"), password));
    }

    // The tests read an empty result as "this data source is not there", for example after the
    // temporary one has been removed.
    QString Dsn(const QString& dsn, const QString& key) const { return ReadOdbcValue(dsn, key); }
    QString Ini(const QString& key) const
    {
        return ReviverSettings::ReadIniString(QStringLiteral("VEYLumetra"), QStringLiteral("MSSQL"), key);
    }

    // Connects through a data source as the program would; the first value of sql or a failure mark.
    QString Through(const QString& dsn, const QString& login, const QString& password, const QString& sql)
    {
        CSQLConnection c;
        c.SetDSN(dsn);
        c.SetLogin(login, password);
        // The marks in angle brackets can't equal a value the tests expect, so a failed comparison
        // prints the reason for the refusal instead of just an empty string.
        if (!c.Open())
            return QStringLiteral("<refused: %1>").arg(c.m_lastConnectMessage);
        CSQLQuery q;
        q.SetConnection(&c);
        QString out;
        if (!q.ExecScalarString(out, sql))
            return QStringLiteral("<failed>");
        return out;
    }

    // A created road up to the new-user page, on fresh databases.
    ServerPageValues CreateDatabases(SetupWizardFlow& flow)
    {
        // The right administrator has to be in place before ServerNext; with a refused one the
        // flow would go to the login page and no database would be made.
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
        flow.m_createNew = true;
        const ServerPageValues v = Values();
        const WizardTarget t = flow.ServerNext(v);
        // On failure QCOMPARE leaves its function with a plain return, which doesn't compile in a
        // function that returns a value. The lambda gives it a void function to leave. The failure
        // is recorded, yet the names are still returned and the caller goes on.
        [&] { QCOMPARE(int(t), int(WizardTarget::NewUser)); }();
        return v;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so a machine without a cluster reports a
        // skip and not a row of failures.
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster (PGPORT/PGPASSWORD)");
        QVERIFY(m_dir.isValid());
        // Comes before the first write of a setting, since the INI file and the log that the tests
        // read back are looked up under this directory.
        Install(m_dir);
        // The prefix has to exist before the next line builds the two login names from it, and
        // before any call of Defaults() or Values().
        m_prefix = MakePrefix("w");
        m_roles << m_prefix + QStringLiteral("_vey") << m_prefix + QStringLiteral("_opac");
        // The base scripts of the source tree (the test program has none beside it).
        DatabaseTask::SetScriptFolder(QStringLiteral(VEY_SOURCE_DIR "/sql"));
    }

    // Runs once after the last test, also when tests have failed. Databases and roles are handed
    // over together because PostgreSQL will not drop a role that still owns a database.
    void cleanupTestCase() { DropAll(m_databases, m_roles); }

    // Goes the whole create road by mouse clicks, from the first page to Finish. It leaves behind
    // the program login with its password, which createRoadAgainFindsTheDatabasesAndTheLogin() and
    // later tests build on.
    void createRoadThroughThePages()
    {
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        CPropShtMain sheet(&flow);
        // The pages go in following the order of the sheet's page numbers, because Page() and
        // ActiveIndex() are used with those numbers below. A page added out of turn would make the
        // later lookups return the wrong one.
        sheet.AddPage(new CPropPgIntro(&sheet));
        sheet.AddPage(new CPropPgChs(&sheet));
        sheet.AddPage(new CPropPgBase(&sheet));
        sheet.AddPage(new CPropPgUsr(&sheet));
        sheet.AddPage(new CPropPgUsrN(&sheet));
        sheet.AddPage(new CPropPgWnk(&sheet));
        sheet.show();
        // The isVisible() checks below depend on this: a child widget counts as visible only when
        // its window has been shown.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.windowTitle(), QStringLiteral("Kreator podłączania do bazy"));
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageIntro));
        QVERIFY(!sheet.ButtonWidget(CPropShtMain::ButtonBack)->isEnabled());
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonNext), Qt::LeftButton);
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageChs));
        // Creating is the preselected choice, so pressing Next without touching the page takes the
        // create road.
        QVERIFY(sheet.findChild<QRadioButton*>(QStringLiteral("choiceCreate"))->isChecked());
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonNext), Qt::LeftButton);
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageBase));

        CPropPage* base = sheet.Page(CPropShtMain::PageBase);
        auto* server = base->findChild<QLineEdit*>(QStringLiteral("serverName"));
        QCOMPARE(server->text(), QStringLiteral("localhost"));
        QVERIFY(!server->isEnabled());
        QVERIFY(!base->findChild<QCheckBox*>(QStringLiteral("serverOption"))->isEnabled()); // created here only
        QVERIFY(base->findChild<QPushButton*>(QStringLiteral("databaseFolder"))->isVisible());
        QCOMPARE(base->findChild<QLineEdit*>(QStringLiteral("databaseName"))->text(), QStringLiteral("vey2000"));

        // Each field opens after its question; the answer Cancel leaves it closed.
        const ServerPageValues v = Values();
        // The answer must be queued before the click, because the click opens the question and
        // waits for the answer before it returns.
        boxes.queueAnswer(Vey::IDCANCEL);
        base->findChild<QCheckBox*>(QStringLiteral("portOption"))->click();
        QVERIFY(!base->findChild<QLineEdit*>(QStringLiteral("port"))->isEnabled());
        QVERIFY(!base->findChild<QCheckBox*>(QStringLiteral("portOption"))->isChecked());
        QVERIFY(boxes.shown().last().text.contains(QStringLiteral("zmiany numera portu")));
        QCOMPARE(boxes.shown().last().caption, QStringLiteral("UWAGA!"));
        // The server field is left out since it can't be opened on this road. The port gets the
        // cluster's own number again, so that step tests the opening of the field, while the two
        // names really change.
        for (const auto& [option, field, value] :
             {std::tuple{"portOption", "port", v.port}, std::tuple{"databaseOption", "databaseName", v.database},
              std::tuple{"bankOption", "bankName", v.bank}}) {
            // One answer is queued for each round, matching the one question that each click asks.
            boxes.queueAnswer(Vey::IDOK);
            base->findChild<QCheckBox*>(QLatin1String(option))->click();
            auto* edit = base->findChild<QLineEdit*>(QLatin1String(field));
            QVERIFY(edit->isEnabled());
            edit->setText(value);
        }
        // Forgets the questions answered so far, so that the count of 0 after Next speaks for the
        // creation run alone.
        boxes.clear();
        // Both databases are created inside this click, so it can take a while; when it returns,
        // the next page is already active.
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonNext), Qt::LeftButton);
        QCOMPARE(boxes.count(), 0);
        // The page for the administrator's login is passed over, because the configured
        // administrator was accepted.
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageUsrN));
        // The flow collects its report with \r\n line ends, and the checks on m_details include
        // them. The expected versions are 227 for the main database and 109 for the bank; a base
        // script that raises a version needs these numbers changed, here and where they are read
        // from the tables.
        QVERIFY(flow.m_details.contains(QStringLiteral("Baza '%1' została pomyślnie utworzona !\r\n").arg(v.database)));
        QVERIFY(flow.m_details.contains(QStringLiteral("Wersja bazy '%1' - '227'.\r\n").arg(v.database)));
        QVERIFY(flow.m_details.contains(QStringLiteral("Baza banku '%1' została pomyślnie utworzona !\r\n").arg(v.bank)));
        QVERIFY(flow.m_details.contains(QStringLiteral("Wersja bazy banku '%1' - '109'.\r\n").arg(v.bank)));
        // With the databases made, the user can't return to the page where they were named.
        QVERIFY(!sheet.ButtonWidget(CPropShtMain::ButtonBack)->isEnabled());

        CPropPage* user = sheet.Page(CPropShtMain::PageUsrN);
        QCOMPARE(user->findChild<QLineEdit*>(QStringLiteral("login"))->text(), Defaults().m_programLogin);
        // The password fields start closed because the preselected choice is the configured
        // password; they serve only after the other choice is clicked.
        QVERIFY(!user->findChild<QLineEdit*>(QStringLiteral("password"))->isEnabled());
        user->findChild<QRadioButton*>(QStringLiteral("enterPassword"))->click();
        user->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("Wizard#Hasło1"));
        user->findChild<QLineEdit*>(QStringLiteral("confirm"))->setText(QStringLiteral("wizard#Hasło1"));
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonNext), Qt::LeftButton);
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageUsrN)); // confirmation differs in case only
        QVERIFY(boxes.anyContains(QStringLiteral("Potwierdzenie hasła nie powiodło się!")));
        QVERIFY(user->findChild<QLineEdit*>(QStringLiteral("password"))->text().isEmpty()); // emptied on activation
        // Both fields are typed again, but the choice to enter a password is not clicked again. It
        // outlives the emptying, as the connection with this password further down shows.
        user->findChild<QLineEdit*>(QStringLiteral("password"))->setText(QStringLiteral("Wizard#Hasło1"));
        user->findChild<QLineEdit*>(QStringLiteral("confirm"))->setText(QStringLiteral("Wizard#Hasło1"));
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonNext), Qt::LeftButton);
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageWnk));

        // Page() gives the base type. The cast holds because the page added sixth, at this index,
        // is a CPropPgWnk.
        auto* final = static_cast<CPropPgWnk*>(sheet.Page(CPropShtMain::PageWnk));
        QCOMPARE(final->TitleLabel()->text(), QStringLiteral("Gratulacje!"));
        QCOMPARE(final->MessageLabel()->text(), QStringLiteral("Program został pomyślnie podłączony do bazy!"));
        QVERIFY(!sheet.ButtonWidget(CPropShtMain::ButtonCancel)->isEnabled());
        QVERIFY(sheet.ButtonWidget(CPropShtMain::ButtonFinish)->isVisible());
        // The text widget gives its lines back with \n only, so the checks on this copy end in \n
        // where those on flow.m_details have \r\n.
        const QString details = final->Details()->toPlainText();
        QVERIFY(details.contains(QStringLiteral("Użytkownicy zostali pomyślnie utworzeni w bazie '%1'!").arg(v.database)));
        QVERIFY(details.contains(QStringLiteral("Pomyślnie utworzono klucz 'VEY2000'!")));
        QVERIFY(details.endsWith(QStringLiteral("Pomyślnie wpisano lokalizację Serwera SQL do pliku INI programu!\n")));
        final->findChild<QPushButton*>(QStringLiteral("copy"))->click();
        QCOMPARE(QApplication::clipboard()->text(), details);
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonFinish), Qt::LeftButton);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QVERIFY(flow.m_success);

        // What the main program relies on: both data sources, the INI keys, and its login.
        QCOMPARE(Dsn(QStringLiteral("VEY2000"), QStringLiteral("Database")), v.database);
        QCOMPARE(Dsn(QStringLiteral("VEY2000"), QStringLiteral("Servername")), QStringLiteral("localhost"));
        QCOMPARE(Dsn(QStringLiteral("VEY2000"), QStringLiteral("Port")), Port());
        QCOMPARE(Dsn(QStringLiteral("VEY2000_BANK"), QStringLiteral("Database")), v.bank);
        QCOMPARE(Ini(QStringLiteral("UserName")), Defaults().m_programLogin);
        // The INI file doesn't repeat the server name as entered: "localhost" on the page becomes
        // "local" here, while the data source keeps "localhost".
        QCOMPARE(Ini(QStringLiteral("SQLServerLocalization")), QStringLiteral("local"));
        // One query proves several things at once: the data source leads to the new database, the
        // login and its password work, and the login may read the table. The version sits in row
        // 11 of the main database, but in row 1 of the bank.
        QCOMPARE(Through(QStringLiteral("VEY2000"), Defaults().m_programLogin, QStringLiteral("Wizard#Hasło1"),
                         QStringLiteral("SELECT par_int FROM param WHERE par_id = 11")),
                 QStringLiteral("227"));
        QCOMPARE(Through(QStringLiteral("VEY2000_BANK"), Defaults().m_programLogin, QStringLiteral("Wizard#Hasło1"),
                         QStringLiteral("SELECT par_int FROM param WHERE par_id = 1")),
                 QStringLiteral("109"));
        // The password typed on the page must not reach the log in readable form.
        QVERIFY(!ReadFile(LogPath(m_dir)).contains(QStringLiteral("Wizard#Hasło1")));
    }

    void createRoadAgainFindsTheDatabasesAndTheLogin()
    {
        // The program login exists with the password of the first road; that password is configured.
        QVERIFY(ReviverSettings::WriteProtected(QStringLiteral("VEYLumetra"), QStringLiteral("MSSQL"),
                                                QStringLiteral("FallbackPasswd"), QStringLiteral("Wizard#Hasło1")));
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        // Calling the flow without a sheet means the test sets this choice itself; on the sheet it
        // comes from the choice page.
        flow.m_createNew = true;
        ServerPageValues v = Values();
        QCOMPARE(int(flow.ServerNext(v)), int(WizardTarget::NewUser));
        // Empties the report of the first pass, so the messages about existing databases can only
        // come from the second.
        flow.m_details.clear();
        QCOMPARE(int(flow.ServerNext(v)), int(WizardTarget::NewUser)); // the same names again
        QVERIFY(flow.m_details.contains(
            QStringLiteral("Baza '%1' już istnieje. Program został podłączony do tej bazy !\r\n").arg(v.database)));
        QVERIFY(flow.m_details.contains(QStringLiteral("Baza banku '%1' już istnieje.").arg(v.bank)));

        // Another password for the existing login is refused; the empty choice stands for the configured one.
        QCOMPARE(int(flow.NewUserNext(Defaults().m_programLogin, QStringLiteral("Other#1"), QStringLiteral("Other#1"), false)),
                 int(WizardTarget::Stay));
        QVERIFY(boxes.anyContains(QStringLiteral("Taki użytkownik już istnieje!")));
        // The last argument picks the configured password, which is why both password texts are
        // empty. It was written before Defaults() was called, and it matches the existing login,
        // so the login is accepted and not made anew.
        QCOMPARE(int(flow.NewUserNext(Defaults().m_programLogin, QString(), QString(), true)), int(WizardTarget::Final));
        QVERIFY(flow.m_success);
        QCOMPARE(Through(QStringLiteral("VEY2000"), Defaults().m_programLogin, QStringLiteral("Wizard#Hasło1"),
                         QStringLiteral("SELECT current_database()")),
                 v.database);
    }

    void emptyPasswordIsNeverCreated()
    {
        // No configured password: one is made, stored protected, and the login is created with it.
        QVERIFY(ReviverSettings::RemoveIniKey(QStringLiteral("VEYLumetra"), QStringLiteral("MSSQL"),
                                              QStringLiteral("FallbackPasswd")));
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        // Ends at the new-user page, so the configured password is still absent when NewUserNext
        // is called.
        CreateDatabases(flow);
        // A new login is needed here. The program login already exists with its own password, and
        // the previous test shows that an existing login with another password is refused.
        const QString login = m_prefix + QStringLiteral("_second");
        m_roles << login;
        QCOMPARE(int(flow.NewUserNext(login, QString(), QString(), true)), int(WizardTarget::Final));
        QVERIFY(flow.m_success);
        // Read only after the run, because the password comes into being during NewUserNext. It
        // stays configured, so later tests that use the first program login write that login's
        // password again.
        const QString made = ReviverSettings::ProgramPassword(QStringLiteral("VEYLumetra"));
        QVERIFY(made.size() >= 16);
        // Looks for the readable password in the raw text of the INI file; a stored value that
        // merely reads back correctly would not prove that it is protected.
        QVERIFY(!ReadFile(ConfigDir(m_dir) + QStringLiteral("/VEYLumetra.ini")).contains(made));
        QCOMPARE(Through(QStringLiteral("VEY2000"), login, made, QStringLiteral("SELECT 1")), QStringLiteral("1"));
        QCOMPARE(Ini(QStringLiteral("UserName")), login);
    }

    // Names the driver reads as they stand ('@', brackets, '=') are set up and then serve the program's
    // connections through the real driver. A line of the INI file that is no setting fails nothing and
    // stays.
    void namesTheDriverCarries()
    {
        TestMessageBoxes boxes;
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
        {
            // The inner block closes the file, and so writes the line out, before the flow starts
            // to change the same INI file. Without it the line could still sit in the buffer.
            QFile ini(ConfigDir(m_dir) + QStringLiteral("/VEYLumetra.ini"));
            QVERIFY(ini.open(QIODevice::Append));
            ini.write("# uwagi administratora\n");
        }
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        flow.m_createNew = true;
        ServerPageValues v = Values();
        // Replaces the names from Values(), so the new ones and their owner roles are noted again
        // below. The names that Values() noted stay in the lists without a database behind them.
        v.database = m_prefix + QStringLiteral("_sz(6)=a");
        v.bank = m_prefix + QStringLiteral("_bank[1]");
        m_databases << v.database << v.bank;
        m_roles << SetupLogins::OwnerRoleName(v.database) << SetupLogins::OwnerRoleName(v.bank);
        QCOMPARE(int(flow.ServerNext(v)), int(WizardTarget::NewUser));
        const QString login = m_prefix + QStringLiteral("_bib@szkola");
        m_roles << login;
        QCOMPARE(int(flow.NewUserNext(login, QStringLiteral("Bib#Hasło1"), QStringLiteral("Bib#Hasło1"), false)),
                 int(WizardTarget::Final));
        QVERIFY(flow.m_success);
        // No message box may appear at all: these names must pass the checks that turn away those
        // of namesTheDriverCannotCarry().
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(Through(QStringLiteral("VEY2000"), login, QStringLiteral("Bib#Hasło1"), QStringLiteral("SELECT current_database()")),
                 v.database);
        QCOMPARE(Through(QStringLiteral("VEY2000_BANK"), login, QStringLiteral("Bib#Hasło1"),
                         QStringLiteral("SELECT par_int FROM param WHERE par_id = 1")),
                 QStringLiteral("109"));
        // The flow has written its own keys to this file in the meantime, so this shows that
        // writing a key keeps lines it doesn't understand.
        QVERIFY(ReadFile(ConfigDir(m_dir) + QStringLiteral("/VEYLumetra.ini")).contains(QStringLiteral("# uwagi administratora\n")));
        QCOMPARE(Ini(QStringLiteral("UserName")), login);
    }

    // Names the driver cannot read in a connection text are refused where they are entered, before
    // anything is made with them.
    void namesTheDriverCannotCarry_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // Starts with the quote that closes the entered name, so the same text fits whichever
        // field the message speaks of.
        const QString unfit = QStringLiteral("' zawiera znaki, których nie przeniesie połączenie ODBC");
        // The %1 in a name stands for the prefix and is filled in by the test itself. The plain
        // literals are stored as QString, as the columns ask, so QFETCH can read them back.
        QTest::newRow("database with ';'") << "database" << "%1_sz;6" << unfit;
        QTest::newRow("bank beginning with '{'") << "bank" << "{%1_bank}" << unfit;
        QTest::newRow("server with outer blank") << "server" << "localhost " << unfit;
        QTest::newRow("port not a number") << "port" << "{5432}" << QStringLiteral("Numer portu musi być liczbą");
        QTest::newRow("program login with ';'") << "login" << "%1_bib;x" << unfit;
        QTest::newRow("administrator with outer blank") << "admin" << " postgres" << unfit;
        // The server would cut them at 63 bytes; 32 Polish letters take 64.
        const QString tooLong = QStringLiteral("' jest za długa: serwer przyjmuje nazwy baz i użytkowników do 63 bajtów");
        // The limit counts bytes, not letters: the letter U+0105 takes two bytes in UTF-8, so 32
        // of them make 64, one over the limit even before the prefix is added. A check that
        // counted characters would see only 32 and the prefix.
        QTest::newRow("database of 64 bytes") << "database" << QStringLiteral("%1") + QString(32, QChar(0x0105)) << tooLong;
        // Here each letter is one byte, so it takes 64 of them to pass the limit.
        QTest::newRow("bank of 64 ASCII bytes") << "bank" << QStringLiteral("%1_") + QString(64, QLatin1Char('b')) << tooLong;
        QTest::newRow("program login of 64 bytes") << "login" << QStringLiteral("%1_") + QString(32, QChar(0x017C)) << tooLong;
    }

    // Runs once for each row. Only the field named by the row gets the unfit value and the others
    // stay valid, so the single message can only be about that field.
    void namesTheDriverCannotCarry()
    {
        QFETCH(QString, field);
        QFETCH(QString, name);
        QFETCH(QString, message);
        name.replace(QStringLiteral("%1"), m_prefix);
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        flow.m_createNew = true;
        ServerPageValues v = Values();
        if (field == "database")
            v.database = name;
        else if (field == "bank")
            v.bank = name;
        else if (field == "server")
            v.server = name;
        else if (field == "port")
            v.port = name;
        // The program login is entered after the databases have been made, so this row first has
        // to get through ServerNext. The administrator row goes straight to LoginNext, and the
        // others must already stop at ServerNext.
        if (field == "login") {
            QCOMPARE(int(flow.ServerNext(v)), int(WizardTarget::NewUser));
            QCOMPARE(int(flow.NewUserNext(name, QStringLiteral("Bib#1"), QStringLiteral("Bib#1"), false)),
                     int(WizardTarget::Stay));
        } else if (field == "admin") {
            QCOMPARE(int(flow.LoginNext(name, AdminPassword(), false)), int(WizardTarget::Stay));
        } else {
            QCOMPARE(int(flow.ServerNext(v)), int(WizardTarget::Stay));
        }
        // Exactly one message: the refusal comes once and no second error follows from the same
        // name.
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.texts().first().contains(message), qPrintable(boxes.texts().first()));
        // Asks the server itself whether anything bears the name. PostgreSQL reads the literal as
        // a name and cuts it to 63 bytes, so a database made under a shortened name would be found
        // as well.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'")
                                         .arg(QuoteSQL(name, true))),
                 QStringLiteral("0"));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = '%1'")
                                         .arg(QuoteSQL(name, true))),
                 QStringLiteral("0"));
    }

    void connectRoad()
    {
        // The program login of the first road, with its configured password.
        QVERIFY(ReviverSettings::WriteProtected(QStringLiteral("VEYLumetra"), QStringLiteral("MSSQL"),
                                                QStringLiteral("FallbackPasswd"), QStringLiteral("Wizard#Hasło1")));
        SetupConnection connection;
        ServerPageValues existing;
        {
            // The maker prepares a finished set-up and is gone before the flow under test starts;
            // the two share only the connection and the stored settings.
            SetupWizardFlow maker(Defaults(), &connection);
            existing = CreateDatabases(maker);
            QCOMPARE(int(maker.NewUserNext(Defaults().m_programLogin, QString(), QString(), true)), int(WizardTarget::Final));
        }
        // Created after the maker has finished, so the messages read below belong to the connect
        // road.
        TestMessageBoxes boxes;
        SetupWizardFlow flow(Defaults(), &connection);
        flow.m_createNew = false;
        // A database name that does not exist: the message, the details emptied, the page stays.
        ServerPageValues wrong = existing;
        wrong.database = m_prefix + QStringLiteral("_missing");
        QCOMPARE(int(flow.ServerNext(wrong)), int(WizardTarget::Stay));
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Logowanie do bazy nie powiodło się! \nProszę o poprawne wprowadzenie nazwy bazy"));
        QVERIFY(flow.m_details.isEmpty());
        // Corrected, the road ends here with the data sources and the INI file.
        QCOMPARE(int(flow.ServerNext(existing)), int(WizardTarget::Final));
        QVERIFY(flow.m_success);
        QVERIFY(flow.m_details.startsWith(
            QStringLiteral("Program został pomyślnie podłączony do bazy '%1'!\r\n").arg(existing.database)));
        QVERIFY(flow.m_details.contains(
            QStringLiteral("Program został pomyślnie podłączony do bazy banku '%1'!\r\n").arg(existing.bank)));
        QCOMPARE(Ini(QStringLiteral("UserName")), Defaults().m_programLogin);
        QCOMPARE(Dsn(QStringLiteral("VEY2000_BANK"), QStringLiteral("Database")), existing.bank);
    }

    void connectRoadAsAnotherUser()
    {
        // A login that may not use the databases is sent to the login page; there it is told so.
        const QString stranger = m_prefix + QStringLiteral("_stranger");
        m_roles << stranger;
        // The role may log in to the server but is given no rights on the databases. Its name
        // stands unquoted in the statement, so the prefix has to be a plain lower-case identifier;
        // PostgreSQL would fold capitals and the later login would not match.
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'Str#1'").arg(stranger)));
        SetupConnection connection;
        ServerPageValues existing;
        {
            SetupWizardFlow maker(Defaults(), &connection);
            // Stops before the new-user step: the test needs the databases, but no user set up in
            // them.
            existing = CreateDatabases(maker);
        }
        TestMessageBoxes boxes;
        ProductDefaults d = Defaults();
        // Puts the stranger in the place of the program login, so ServerNext tries it first, just
        // as it would the real one.
        d.m_programLogin = stranger;
        d.m_programPassword = QStringLiteral("Str#1");
        SetupWizardFlow flow(d, &connection);
        flow.m_createNew = false;
        // A refused login leads to the login page, whereas in connectRoad() a missing database
        // keeps the server page. The two causes must stay apart, since the user has to correct
        // something different.
        QCOMPARE(int(flow.ServerNext(existing)), int(WizardTarget::Login));
        QCOMPARE(int(flow.LoginNext(stranger, QStringLiteral("Str#1"), false)), int(WizardTarget::Stay));
        QCOMPARE(boxes.shown().last().text,
                 QStringLiteral("Ten użytkownik nie posiada prawa dostępu do bazy %1\r\nProszę o wprowadzenie innego "
                                "użytkownika!")
                     .arg(existing.database));
        QCOMPARE(boxes.shown().last().caption, QStringLiteral("UWAGA!"));
        // The owner of the server may: the road ends with its name as the INI user.
        QCOMPARE(int(flow.LoginNext(QStringLiteral("postgres"), AdminPassword(), false)), int(WizardTarget::Final));
        QVERIFY(flow.m_success);
        QCOMPARE(Ini(QStringLiteral("UserName")), QStringLiteral("postgres"));
    }

    void loginPageRefusals()
    {
        // A wrong configured password makes ServerNext fail on its own attempt and hand over to
        // the login page. That attempt shows no message box, as the count of three below confirms.
        SetAdmin(QStringLiteral("postgres"), QStringLiteral("not the password"));
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        flow.m_createNew = true;
        // Remembers what the main data source points at, left over from an earlier test, to show
        // that a failed run doesn't change it.
        const QString before = Dsn(QStringLiteral("VEY2000"), QStringLiteral("Database"));
        QCOMPARE(int(flow.ServerNext(Values())), int(WizardTarget::Login));
        QCOMPARE(Dsn(QStringLiteral("VEY2000_SETUP"), QStringLiteral("Database")), QStringLiteral("postgres")); // temporary
        // No administrator is tried with an empty password: that is a refusal too.
        QCOMPARE(int(flow.LoginNext(QStringLiteral("postgres"), QString(), true)), int(WizardTarget::Stay));
        QCOMPARE(int(flow.LoginNext(QStringLiteral("postgres"), QStringLiteral("wrong 2"), false)), int(WizardTarget::Stay));
        QCOMPARE(int(flow.LoginNext(QStringLiteral("postgres"), QStringLiteral("wrong 3"), false)), int(WizardTarget::Stay));
        // Three attempts on the page, the empty password and two wrong ones, give the same message
        // three times.
        QCOMPARE(boxes.texts(), QStringList(3, QStringLiteral("Logowanie do serwera nie powiodło się! \nProszę wprowadzić "
                                                              "poprawną nazwę oraz hasło administratora")));
        // The fourth failed attempt ends the run. It adds no message box, so the count stays at 3,
        // and the reason goes into the report on the final page instead.
        QCOMPARE(int(flow.LoginNext(QStringLiteral("postgres"), QStringLiteral("wrong 4"), false)), int(WizardTarget::Final));
        QCOMPARE(boxes.count(), 3);
        QVERIFY(!flow.m_success);
        QVERIFY(flow.m_details.endsWith(QStringLiteral("Logowanie do serwera nie powiodło się!\r\n")));
        QCOMPARE(Dsn(QStringLiteral("VEY2000_SETUP"), QStringLiteral("Database")), QString()); // removed
        QCOMPARE(Dsn(QStringLiteral("VEY2000"), QStringLiteral("Database")), before);         // untouched
        // Length limits of the login.
        QCOMPARE(int(flow.LoginNext(QString(129, QLatin1Char('a')), QStringLiteral("x"), false)), int(WizardTarget::Stay));
        // The name tried has 129 letters, one more than the limit of 128, so it is turned away for
        // its length.
        QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Nazwa administratora musi mieć długość od 1 do 128")));
    }

    void administratorRights()
    {
        SetAdmin(QStringLiteral("postgres"), QString()); // no configured password: straight to the login page
        const QString admin = m_prefix + QStringLiteral("_adm");
        const QString weak = m_prefix + QStringLiteral("_weak");
        m_roles << admin << weak;
        // This role may create databases and roles but is no superuser. That is the case to test,
        // because the page asks for full administrator rights and not just for enough rights to do
        // the work.
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE ROLE %1 LOGIN CREATEDB CREATEROLE PASSWORD 'Adm#1'").arg(admin)));
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'Weak#1'").arg(weak)));
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        flow.m_createNew = true;
        const ServerPageValues v = Values();
        QCOMPARE(int(flow.ServerNext(v)), int(WizardTarget::Login));
        QCOMPARE(int(flow.LoginNext(admin, QStringLiteral("Adm#1"), false)), int(WizardTarget::Stay));
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Użytkownik '%1' nie posiada uprawnień administratora (sysadmin)! \nProszę wprowadzić "
                                "użytkownika posiadającego takie uprawnienia.")
                     .arg(admin));
        // The configured administrator is not checked; one that may not create databases is told so.
        SetAdmin(weak, QString());
        // With this login configured as administrator the superuser check falls away, and the
        // role, which lacks CREATEDB, meets the next one. The same call without the setting above
        // would give the first message again.
        QCOMPARE(int(flow.LoginNext(weak, QStringLiteral("Weak#1"), false)), int(WizardTarget::Stay));
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Użytkownik '%1' musi posiadać uprawnienia do tworzenia bazy! \nProszę wprowadzić "
                                "użytkownika posiadającego takie uprawnienia.")
                     .arg(weak));
        // Neither refusal may leave a database behind.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(v.database)),
                 QStringLiteral("0"));
        // Puts the working administrator back, since the setting outlasts this test.
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
    }

    void bankFailureDoesNotStopTheRoad()
    {
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        flow.m_createNew = true;
        const ServerPageValues v = Values();
        // The bank exists but refuses connections.
        QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1 ALLOW_CONNECTIONS false").arg(v.bank)));
        // The main database is made even though the bank fails, so the road goes on and the
        // failure is only noted in the report.
        QCOMPARE(int(flow.ServerNext(v)), int(WizardTarget::NewUser));
        QVERIFY(flow.m_details.contains(QStringLiteral("Wystąpił błąd przy tworzeniu bazy banku: '%1'!\r\n").arg(v.bank)));
        // Uses the configured password, which in a full run is the one connectRoad() wrote and so
        // fits the existing program login. The run counts as a success although the user could not
        // be set up in the bank.
        QCOMPARE(int(flow.NewUserNext(Defaults().m_programLogin, QString(), QString(), true)), int(WizardTarget::Final));
        QVERIFY(flow.m_success);
        QVERIFY(flow.m_details.contains(QStringLiteral("Błąd utworzenia użytkownika w bazie banku '%1'!\r\n").arg(v.bank)));
        // The cast turns the boolean into 0 or 1. A 0 shows that the wizard did not open the bank
        // to connections in order to get its work done.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT datallowconn::int FROM pg_database WHERE datname = '%1'").arg(v.bank)),
                 QStringLiteral("0")); // left as it was
        // Takes back the setting this test made, so the cleanup meets an ordinary database. The
        // result is not checked, because nothing in the test depends on it any more.
        TestDb::AdminExec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(v.bank));
    }

    void serverNotFound()
    {
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        flow.m_createNew = false;
        // Nothing is expected to listen on port 1, so the connection fails at once and the name of
        // the server can stay valid.
        QCOMPARE(int(flow.ServerNext(Values(QStringLiteral("1")))), int(WizardTarget::Stay));
        QVERIFY(boxes.texts().last().startsWith(QStringLiteral("Nie można odnaleźć podanego serwera SQL")));
        QVERIFY(boxes.texts().last().contains(QStringLiteral("portu (standardowo 5432)")));
        QVERIFY(boxes.texts().last().contains(QStringLiteral("pg_hba.conf")));
        // The temporary data source must be gone after a failed attempt too, not only after a
        // finished run.
        QCOMPARE(Dsn(QStringLiteral("VEY2000_SETUP"), QStringLiteral("Servername")), QString());
        ServerPageValues empty = Values();
        // An empty server name gets a message of its own, not the one about a server that can't be
        // found.
        empty.server.clear();
        QCOMPARE(int(flow.ServerNext(empty)), int(WizardTarget::Stay));
        QCOMPARE(boxes.texts().last(),
                 QStringLiteral("Nazwa serwera nie może być pusta! \nProszę o poprawne wprowadzenie nazwy serwera"));
    }

    // A workstation that worked before a run works after it, however the run ends: the run reaches the
    // server through a data source of its own, and the main one is written only when the run ends well.
    void workingSetUpSurvivesARunThatDoesNotFinish()
    {
        QVERIFY(ReviverSettings::WriteProtected(QStringLiteral("VEYLumetra"), QStringLiteral("MSSQL"),
                                                QStringLiteral("FallbackPasswd"), QStringLiteral("Wizard#Hasło1")));
        SetupConnection connection;
        ServerPageValues working;
        {
            SetupWizardFlow maker(Defaults(), &connection);
            working = CreateDatabases(maker);
            QCOMPARE(int(maker.NewUserNext(Defaults().m_programLogin, QString(), QString(), true)), int(WizardTarget::Final));
            QVERIFY(maker.m_success);
        }
        // Opens a new connection on each call, so it tests what is stored at that moment and not a
        // connection still open. The main database is checked by a real login, the bank only by
        // the name in its data source.
        const auto works = [&] {
            return Through(QStringLiteral("VEY2000"), Defaults().m_programLogin, QStringLiteral("Wizard#Hasło1"),
                           QStringLiteral("SELECT current_database()")) == working.database &&
                   Dsn(QStringLiteral("VEY2000_BANK"), QStringLiteral("Database")) == working.bank;
        };
        QVERIFY(works());
        TestMessageBoxes boxes;

        // Cancelled on the login page: while the run waits there (where a kill would end it) and after.
        SetAdmin(QStringLiteral("postgres"), QStringLiteral("not the password"));
        {
            SetupWizardFlow flow(Defaults(), &connection);
            flow.m_createNew = true;
            QCOMPARE(int(flow.ServerNext(Values())), int(WizardTarget::Login));
            // Checked before the cancel as well: at this point the run has already written its
            // temporary data source, and the main one must not have changed with it.
            QVERIFY(works());
            flow.LoginCancel();
            QVERIFY(works());
            QCOMPARE(Dsn(QStringLiteral("VEY2000_SETUP"), QStringLiteral("Database")), QString());
        }
        // A run that fails: the database named is none of the program's.
        SetAdmin(QStringLiteral("postgres"), AdminPassword());
        {
            SetupWizardFlow flow(Defaults(), &connection);
            flow.m_createNew = true;
            ServerPageValues foreign = Values();
            // An empty database under the chosen name has none of the program's tables, so the
            // flow can't take it for an existing one of its own.
            QVERIFY(TestDb::AdminExec(QStringLiteral("CREATE DATABASE %1").arg(foreign.database)));
            // Unlike a wrong entry, this ends the run: the target is the final page, with
            // m_success left false and the reason in the report.
            QCOMPARE(int(flow.ServerNext(foreign)), int(WizardTarget::Final));
            QVERIFY(!flow.m_success);
            QVERIFY(flow.m_details.contains(QStringLiteral("Prawdopodobnie nie jest to baza programu")));
            QVERIFY(works());
        }
        // The connect road to a database that is not there keeps the page, and the set-up.
        {
            SetupWizardFlow flow(Defaults(), &connection);
            flow.m_createNew = false;
            // A copy of the working values with only the database name changed, so the missing
            // database is the one possible cause of the refusal.
            ServerPageValues missing = working;
            missing.database = m_prefix + QStringLiteral("_nowhere");
            QCOMPARE(int(flow.ServerNext(missing)), int(WizardTarget::Stay));
            flow.ServerCancel();
            QVERIFY(works());
        }
    }

    // Covers what belongs to the sheet itself: the cancel question, the hint panel with its effect
    // on the height, and the choice kept between pages. It never presses Next on the server page,
    // so it needs no administrator.
    void sheetCancelAndHints()
    {
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        CPropShtMain sheet(&flow);
        sheet.AddPage(new CPropPgIntro(&sheet));
        sheet.AddPage(new CPropPgChs(&sheet));
        sheet.AddPage(new CPropPgBase(&sheet));
        sheet.AddPage(new CPropPgUsr(&sheet));
        sheet.AddPage(new CPropPgUsrN(&sheet));
        sheet.AddPage(new CPropPgWnk(&sheet));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        // Cancel answered with Cancel keeps the wizard where it is.
        boxes.queueAnswer(Vey::IDCANCEL);
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonCancel), Qt::LeftButton);
        QVERIFY(sheet.isVisible());
        QCOMPARE(boxes.shown().last().caption, QStringLiteral("UWAGA!"));
        QVERIFY(boxes.shown().last().text.startsWith(QStringLiteral("Proszę pamiętać, że przerwanie pracy kreatora")));
        // What was typed stays unless the user says otherwise: Enter (or Esc then Enter) keeps the wizard.
        QCOMPARE(Vey::DefaultAnswer(boxes.shown().last().flags), int(Vey::IDCANCEL));

        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonNext), Qt::LeftButton);
        // The height with the panel closed, taken on the choice page; the heights below are
        // measured against it.
        const int closed = sheet.height();
        // A longer hint grows the sheet, a shorter one shrinks it; Next closes the panel first.
        sheet.findChild<QToolButton*>(QStringLiteral("hintCreate"))->click();
        QVERIFY(sheet.IsHintOpen());
        const int longer = sheet.height();
        QVERIFY(longer > closed);
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("hintTitle"))->text(),
                 QStringLiteral("Utworzenie nowej bazy i/lub nowego użytkownika"));
        // Clicked while the other hint is still open, so the panel changes its text in place. The
        // three heights must come out in order: closed, then the connect hint, then the create
        // hint.
        sheet.findChild<QToolButton*>(QStringLiteral("hintConnect"))->click();
        QVERIFY(sheet.height() < longer);
        QVERIFY(sheet.height() > closed);
        sheet.findChild<QRadioButton*>(QStringLiteral("choiceConnect"))->click();
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonNext), Qt::LeftButton);
        QVERIFY(!sheet.IsHintOpen());
        // Must be exactly the height from before, so that opening and closing the panel doesn't
        // make the sheet grow bit by bit.
        QCOMPARE(sheet.height(), closed);
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageBase));
        // The choice reaches the flow when Next is pressed; the pages that follow take their road
        // from this flag.
        QVERIFY(!flow.m_createNew);
        // On the connect road the server may be changed and no folders are offered.
        QVERIFY(sheet.findChild<QCheckBox*>(QStringLiteral("serverOption"))->isEnabled());
        QVERIFY(!sheet.findChild<QPushButton*>(QStringLiteral("databaseFolder"))->isVisible());

        // Back to the choice page keeps the choice.
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonBack), Qt::LeftButton);
        QCOMPARE(sheet.ActiveIndex(), int(CPropShtMain::PageChs));
        QVERIFY(sheet.findChild<QRadioButton*>(QStringLiteral("choiceConnect"))->isChecked());

        // Cancel answered with OK ends the run without success.
        boxes.queueAnswer(Vey::IDOK);
        QTest::mouseClick(sheet.ButtonWidget(CPropShtMain::ButtonCancel), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        // The flow has ended without success and the dialog reports Rejected, so a caller can tell
        // a cancelled run by either.
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QVERIFY(!flow.m_success);
    }

    void folderChoice()
    {
        TestMessageBoxes boxes;
        SetupConnection connection;
        SetupWizardFlow flow(Defaults(), &connection);
        CPropShtMain sheet(&flow);
        sheet.AddPage(new CPropPgIntro(&sheet));
        sheet.AddPage(new CPropPgChs(&sheet));
        auto* base = new CPropPgBase(&sheet);
        sheet.AddPage(base);
        // Jumps straight to the server page, so only the pages up to it are added. The sheet is
        // never shown; the buttons are pressed with click(), which works on hidden widgets as long
        // as they are enabled.
        sheet.SetActivePage(CPropShtMain::PageBase);
        QTemporaryDir folder;
        QString answer = folder.path();
        // Stands in for the folder dialog, which would wait for a user. It holds answer by
        // reference, so changing the variable later changes what the next click gets.
        CPropPgBase::s_pickFolder = [&](QWidget*, const QString& title) {
            [&] { QCOMPARE(title, QStringLiteral("Wybierz katalog docelowy dla bazy")); }();
            return answer;
        };
        base->findChild<QPushButton*>(QStringLiteral("databaseFolder"))->click();
        // The page adds the closing slash itself; the picker returns the path without one.
        QCOMPARE(base->m_databaseFolder, folder.path() + QLatin1Char('/'));
        answer.clear(); // the picker cancelled after an earlier choice empties the folder again
        base->findChild<QPushButton*>(QStringLiteral("databaseFolder"))->click();
        // Fully empty, with no lone slash: a slash added to an empty answer would name the root
        // directory.
        QCOMPARE(base->m_databaseFolder, QString());
        // The hook is static and refers to local variables of this test, so it has to be cleared
        // before they go out of scope.
        CPropPgBase::s_pickFolder = nullptr;
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because a class with Q_OBJECT that is declared in a .cpp file needs its generated code in the
// same place.
QTEST_MAIN(TestReviverWizard)
#include "tst_reviver_wizard.moc"
