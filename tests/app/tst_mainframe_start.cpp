// The program's whole start against a real database and the real login library: stage one, then the
// main window; a command that reads the database; and the exit, which leaves no connection open and no
// thread running.
#include "db/AppContext.h"
#include "app/frame/CMainFrame.h"
#include "db/CProgramSettings.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CStartupChecks.h"
#include "app/startup/CVEY2000App.h"
#include "app/startup/CWaitDlg.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "db/VeySecret.h"
#include "editor/CPreviewSubDlg.h"

#include <QMdiArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// A single test walks the whole life of the program, since each stage needs the state left by the
// one before: InitApplication, InitInstance, commands on the main frame, then ExitInstance.
// initTestCase builds the surroundings that the start reads, namely folders, environment
// variables, two databases and a settings file. The connections are reached through the shared
// VeyApp(), not through the local app object, so cleanupTestCase can still close them when a
// failed check has ended the test early.
class TestMainFrameStart : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Held by pointer so that the databases are created in initTestCase and released in
    // cleanupTestCase, not with the test object's own construction and destruction.
    std::unique_ptr<TestDb::Fresh> m_main, m_bank;

private slots:
    void initTestCase()
    {
        const QString odbc = m_dir.path() + "/odbc", program = m_dir.path() + "/program",
                      config = m_dir.path() + "/config";
        // Both folders must exist before the library link and the settings file are put in them.
        QDir().mkpath(program);
        QDir().mkpath(config);
        // The environment is redirected before anything is started, so that settings and data go
        // under the temporary folder and not into the user's own.
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
        qputenv("VEY_PROGRAM_DIR", program.toUtf8());
        m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "frame_main");
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank, "frame_bank");
        QVERIFY(m_main->ok() && m_bank->ok());
        // Each data source name is mapped to the generated name of a fresh database, so the
        // program can connect by its usual names. ODBCSYSINI then points the ODBC driver manager
        // at this folder.
        QVERIFY(TestDb::WriteOdbcIni(odbc, {{"VEY2000", m_main->name()}, {"VEY2000_BANK", m_bank->name()}}));
        qputenv("ODBCSYSINI", odbc.toUtf8());
        QVERIFY(QFile::link(QStringLiteral(ATVEY_PATH), program + "/libatvey.so"));
        {
            // The inner scope matters: QSettings writes its values out at the latest when
            // destroyed, so the file is complete before its path is handed to VeyApp().
            QSettings s(config + "/VEYLumetra.ini", QSettings::IniFormat);
            s.setValue("MSSQL/SQLServerLocalization", "local");
            s.setValue("MSSQL/PasswordWarnings", 3);
            s.setValue("MSSQL/UserName", qEnvironmentVariable("PGUSER"));
            s.setValue("MSSQL/Passwd", VeySecret::Protect(qEnvironmentVariable("PGPASSWORD")));
        }
        VeyApp().SetProfilePath(config + "/VEYLumetra.ini");
    }

    void cleanupTestCase()
    {
        // Connections close before the databases are released, because a server such as PostgreSQL
        // refuses to drop a database that still has sessions. After a complete run ExitInstance
        // has already closed them.
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        m_main.reset();
        m_bank.reset();
    }

    void startShowAndExit()
    {
        // Declared before app, so it outlives app and also covers boxes raised while app is
        // destroyed.
        TestMessageBoxes boxes;
        CVEY2000App app;
        app.m_arguments = QStringList{"VEYLumetra"};
        QVERIFY2(app.InitApplication(), qPrintable(app.m_lastPhase + " | " + boxes.texts().join(" | ")));
        QVERIFY(app.m_waitDlg && app.m_waitDlg->isVisible());

        // Stage two: the main window, maximised, with the status window gone. No notices on this
        // Saturday, and the survey invitation is not shown here.
        CStageTwo::Make(app).m_clock = [] { return QDateTime(QDate(2024, 3, 9), QTime(10, 0)); };
        CStageTwo::Make(app).m_surveyInvitation = [](QWidget*) {};
        QVERIFY(app.InitInstance());
        // QPointer turns null by itself when the window is deleted, which is what lets the check
        // after ExitInstance prove that the frame is gone.
        QPointer<CMainFrame> frame = qobject_cast<CMainFrame*>(app.m_mainWindow);
        QVERIFY(frame);
        QCOMPARE(VeyApp().m_mainWindow, static_cast<QObject*>(frame.data()));
        QVERIFY(frame->isVisible());
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        QVERIFY(!app.m_waitDlg->isVisible());
        QCOMPARE(frame->windowTitle(), QString("VEY Lumetra 2023 (16.00.0008)"));
        QVERIFY(app.m_settings.AppFont());
        QCOMPARE(app.m_settings.m_bSockets, 1);
        CStageTwo* stage = CStageTwo::Of(&app);
        QVERIFY(stage);
        QCOMPARE(stage->TemplateCount(), 21);
        QCOMPARE(stage->Template(DOC_CATALOGUE)->ResourceId(), 292);
        QCOMPARE(stage->Template(DOC_Z3950_RESULTS)->ViewClass(), QString("CZ39ResultForm"));
        // The server machine: archiving is offered.
        frame->UpdateCommandStates();
        QVERIFY(frame->Action(32810)->isEnabled());
        // Covers both stages, as boxes has been collecting since before InitApplication: a start
        // without problems shows no message.
        QCOMPARE(boxes.count(), 0);
        // The description editor's card page prints through the card-print dialog.
        QVERIFY(bool(CPreviewSubDlg::PrintCards()));

        // Runs the event loop for 50 ms so that pending layout and paint events are handled before
        // the window is grabbed.
        QTest::qWait(50);
        const QString shot = QDir::current().filePath("tst_app_mainframe_start-main-window.png");
        QVERIFY(frame->grab().save(shot));
        qInfo("screenshot: %s", qPrintable(shot));

        // Ending a stocktaking that was closed elsewhere.
        app.m_settings.m_bStocktakingOpen = 1;
        frame->OnCommand(32874);
        QCOMPARE(boxes.texts(), QStringList({"Skontrum zostało zakończone"}));
        QCOMPARE(app.m_settings.m_bStocktakingOpen, 0);
        QVERIFY(!frame->Action(32874)->isEnabled());
        QVERIFY(frame->Action(32872)->isEnabled());
        // Still open in the database: the flag stays and nothing is said.
        QVERIFY(m_main->exec("UPDATE PARAM SET PAR_INT = 5 WHERE PAR_ID = 14"));
        app.m_settings.m_bStocktakingOpen = 1;
        // Drops the message from the first case, so the count of 0 below speaks for the second
        // call alone.
        boxes.clear();
        frame->OnCommand(32874);
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(app.m_settings.m_bStocktakingOpen, 1);

        // The exit: templates, connections, threads, the main window.
        auto* worker = new QThread;
        worker->start();
        QVERIFY(worker->isRunning());
        stage->AdoptThread(worker);
        // These states are checked as true first, so that the opposite checks after ExitInstance
        // show a real change.
        QVERIFY(VeyApp().m_mainConnection.IsConnected());
        QVERIFY(VeyApp().m_bankConnection.IsConnected());
        QVERIFY(CStartupChecks::Of(app).m_lock.IsHeld());
        QCOMPARE(app.ExitInstance(), 0);
        QVERIFY(!CStartupChecks::Of(app).m_lock.IsHeld());
        QVERIFY(!VeyApp().m_mainConnection.IsConnected());
        QVERIFY(!VeyApp().m_bankConnection.IsConnected());
        QVERIFY(worker->isFinished());
        // The test still owns the thread after AdoptThread. Deleting a QThread that is still
        // running aborts the process, hence the isFinished() check before it.
        delete worker;
        QVERIFY(!frame);
        QVERIFY(!app.m_mainWindow);
        QVERIFY(!VeyApp().m_mainWindow);
        // The stage object itself must outlive ExitInstance, as it is asked here for a template
        // that now comes back null.
        QVERIFY(!stage->Template(DOC_CATALOGUE));
    }
};

QTEST_MAIN(TestMainFrameStart)
#include "tst_mainframe_start.moc"
