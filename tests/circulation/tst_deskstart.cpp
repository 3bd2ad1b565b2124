// The lending desk in the running program: the card-reader start-up phase, the readers list opened by
// F2 (once), the settings sheet's card-reader switch, and the card reader ended at the exit.
#include "db/AppContext.h"
#include "app/frame/CMainFrame.h"
#include "app/settings/CParamHost.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "circulation/CCardLibrary.h"
#include "circulation/CLstCzyt.h"
#include "circulation/CUDS.h"
#include "circulation/CUDSWindows.h"
#include "circulation/CVEYRFIDThread.h"
#include "db/CProgramSettings.h"
#include "db/VeySecret.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Runs the program's start-up and exit in one process against temporary databases and a temporary
// configuration, and checks the lending desk on the way. The set-up builds an environment that the
// application then reads as if installed: ODBC entries, profile file, program directory and a
// parameter row that switches the card reader on. The single test depends on its order, since
// InitApplication yields the thread, InitInstance the main window, and the later steps use both
// until ExitInstance ends them. Clean-up closes the shared connections before it releases the
// databases.
class TestDeskStart : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestDb::Fresh> m_main, m_bank;

private slots:
    void initTestCase()
    {
        // Everything lives below m_dir, so QTemporaryDir removes it with the test object and the
        // user's own configuration is left alone.
        const QString odbc = m_dir.path() + "/odbc", program = m_dir.path() + "/program", config = m_dir.path() + "/config";
        QDir().mkpath(program);
        QDir().mkpath(config);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
        qputenv("VEY_PROGRAM_DIR", program.toUtf8());
        m_main = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main, "desk_main");
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank, "desk_bank");
        QVERIFY(m_main->ok() && m_bank->ok());
        QVERIFY(TestDb::WriteOdbcIni(odbc, {{"VEY2000", m_main->name()}, {"VEY2000_BANK", m_bank->name()}}));
        qputenv("ODBCSYSINI", odbc.toUtf8());
        QVERIFY(QFile::link(QStringLiteral(ATVEY_PATH), program + "/libatvey.so"));
        {
            // The inner scope matters: QSettings writes its pending values to disk when destroyed,
            // so the file is complete before SetProfilePath names it below.
            QSettings s(config + "/VEYLumetra.ini", QSettings::IniFormat);
            s.setValue("MSSQL/SQLServerLocalization", "local");
            s.setValue("MSSQL/PasswordWarnings", 3);
            s.setValue("MSSQL/UserName", qEnvironmentVariable("PGUSER"));
            s.setValue("MSSQL/Passwd", VeySecret::Protect(qEnvironmentVariable("PGPASSWORD")));
        }
        VeyApp().SetProfilePath(config + "/VEYLumetra.ini");
        // The card reader is on; its library is not there, so the thread ends its work at once.
        QVERIFY(m_main->exec("UPDATE PARAM SET PAR_INT = 1 WHERE PAR_ID = 40") &&
                m_main->scalar("SELECT COUNT(*) FROM PARAM WHERE PAR_ID = 40 AND PAR_INT = 1") == "1");
        CCardLibrary::s_path = m_dir.path() + "/no-such-libveysc.so";
    }

    void cleanupTestCase()
    {
        VeyApp().m_mainConnection.Close();
        VeyApp().m_bankConnection.Close();
        m_main.reset();
        m_bank.reset();
    }

    void readersListAndCardReader()
    {
        TestMessageBoxes boxes;
        CVEY2000App app;
        app.m_arguments = QStringList{"VEYLumetra"};
        QVERIFY2(app.InitApplication(), qPrintable(app.m_lastPhase + " | " + boxes.texts().join(" | ")));
        QCOMPARE(app.m_settings.m_nCardReader, 1);
        // QPointer turns null when the object is deleted, which lets the checks after ExitInstance
        // look at the thread, and at the list below, without touching freed memory.
        QPointer<CVEYRFIDThread> thread = CVEYRFIDThread::Current();
        QVERIFY(thread);
        // A fixed clock, 9 March 2024 at 10:00, and an empty survey callback keep the second stage
        // independent of the day of the run; both must be set before InitInstance.
        CStageTwo::Make(app).m_clock = [] { return QDateTime(QDate(2024, 3, 9), QTime(10, 0)); };
        CStageTwo::Make(app).m_surveyInvitation = [](QWidget*) {};
        QVERIFY(app.InitInstance());
        QPointer<CMainFrame> frame = qobject_cast<CMainFrame*>(app.m_mainWindow);
        QVERIFY(frame);
        CStageTwo* stage = CStageTwo::Of(&app);
        QVERIFY(stage->Threads().contains(thread.data()));
        QVERIFY(GetUDS());

        // F2 twice: one readers list, brought forward.
        frame->OnCommand(32786);
        QPointer<QMdiSubWindow> list = GetUDS()->Windows().m_readersList;
        QVERIFY(list);
        QVERIFY(qobject_cast<CLstCzyt*>(list->widget()));
        QCOMPARE(list->mdiArea(), frame->MdiArea());
        frame->OnCommand(32786);
        QCOMPARE(GetUDS()->Windows().m_readersList.data(), list.data());
        // A second window would make the count 2 even if m_readersList still pointed to the first.
        QCOMPARE(frame->MdiArea()->subWindowList().size(), 1);

        // A card message reaches the list through the main window (a removal: nothing to show).
        thread->Post(CardMsg::Id(CardMsg::ServiceActive), 0, 1);
        // QTRY_COMPARE keeps the event loop running while it waits, so a posted message can be
        // delivered; value(0) gives an empty string as long as no box has been recorded.
        QTRY_COMPARE(boxes.texts().value(0), QStringLiteral("Usługa kart elektronicznych została aktywowana"));

        // The settings switch suspends and resumes the same thread.
        SettingsHost().StopCardReader();
        QVERIFY(thread->IsSuspended());
        SettingsHost().StartCardReader();
        QVERIFY(!thread->IsSuspended());
        QCOMPARE(CVEYRFIDThread::Current(), thread.data());

        QCOMPARE(app.ExitInstance(), 0);
        // Either outcome counts as ended: the thread object is already deleted, or it still exists
        // but has finished running.
        QVERIFY(!thread || thread->isFinished());
        QVERIFY(!list);
    }
};

QTEST_MAIN(TestDeskStart)
#include "tst_deskstart.moc"
