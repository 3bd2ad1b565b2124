// The main window's commands of the collection reports: each opens its dialog in its mode, and an open
// report dialog's printer is the one the main print command uses while the dialog lives.
#include "app/frame/CMainFrame.h"
#include "app/frame/MainFrameServices.h"
#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "collection/CCollectionValueDlg.h"
#include "collection/CCopyCountDlg.h"
#include "collection/CRangeChoiceDlg.h"
#include "collection/CStatParamsDlg.h"
#include "collection/CollectionReportHooks.h"
#include "db/AppContext.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Starts the whole application once, in a temporary profile, and lets both tests share its main
// window. The command test runs once for each data row: it puts a recording function in place of
// the dialog runner, sends the command number to the frame and compares what was recorded with the
// row. The printer test shows a real dialog and asks the frame for its printer. Since the
// application is shared, each test has to leave the frame as it found it.
class TestCollectionReportsWiring : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<CVEY2000App> m_app;

private slots:
    void initTestCase()
    {
        // The paths and the profile are set before the application object exists, so that its
        // start reads them and not the user's own.
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + "/data").toUtf8());
        QDir().mkpath(m_dir.path() + "/config");
        QDir().mkpath(m_dir.path() + "/data/Korfin/VEY Lumetra/LOG");
        VeyApp().SetProfilePath(m_dir.path() + "/config/VEYLumetra.ini");
        m_app = std::make_unique<CVEY2000App>();
        CStageTwo& stage = CStageTwo::Make(*m_app);
        stage.m_clock = [] { return QDateTime(QDate(2024, 3, 9), QTime(10, 0)); };
        stage.m_surveyInvitation = [](QWidget*) {};
        QVERIFY(m_app->InitInstance());
    }
    void cleanupTestCase()
    {
        // A failed check in commands() returns before that function's own reset, so the runner,
        // which holds references to its locals, is also dropped here, before the shutdown.
        CollectionReportDialogRunner() = nullptr;
        if (m_app)
            m_app->ExitInstance();
        m_app.reset();
        FrameServices() = MainFrameServices();
    }

    void commands_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("withdrawals");
        QTest::newRow("value of the collection") << 32812 << "CRangeChoiceDlg" << 0 << 0;
        QTest::newRow("value of the withdrawals") << 32885 << "CRangeChoiceDlg" << 0 << 1;
        QTest::newRow("collection structure") << 32834 << "CRangeChoiceDlg" << 1 << 0;
        // This dialog is not a CRangeChoiceDlg, so the runner leaves both numbers at their initial
        // -1.
        QTest::newRow("number of descriptions") << 32835 << "CStatParamsDlg" << -1 << -1;
    }
    void commands()
    {
        QFETCH(int, command);
        auto* frame = qobject_cast<CMainFrame*>(m_app->m_mainWindow);
        QVERIFY(frame);
        QStringList dialogs;
        int kind = -1, withdrawals = -1;
        CollectionReportDialogRunner() = [&](QDialog& d) {
            dialogs << QString::fromLatin1(d.metaObject()->className());
            if (auto* range = qobject_cast<CRangeChoiceDlg*>(&d)) {
                kind = range->m_nReportKind;
                withdrawals = range->m_nWithdrawalsMode;
            }
            // Rejected answers as a cancelled dialog would.
            return int(QDialog::Rejected);
        };
        TestMessageBoxes boxes;
        frame->OnCommand(command);
        // value(0) gives an empty string when no dialog was opened, so the check fails without
        // reading past the list.
        QTEST(dialogs.value(0), "dialog");
        QCOMPARE(dialogs.size(), 1);
        QTEST(kind, "kind");
        QTEST(withdrawals, "withdrawals");
        CollectionReportDialogRunner() = nullptr;
    }

    void reportPrinterRegistered()
    {
        auto* frame = qobject_cast<CMainFrame*>(m_app->m_mainWindow);
        QVERIFY(frame);
        TestMessageBoxes boxes;
        {
            // The inner block destroys the dialog before the last check, which expects a null
            // printer.
            CCopyCountDlg counts(frame);
            counts.show();
            QCOMPARE(frame->ForeignPrinter(), counts.Printer());
        }
        QCOMPARE(frame->ForeignPrinter(), nullptr);
    }
};

QTEST_MAIN(TestCollectionReportsWiring)
#include "tst_collection_reports_wiring.moc"
