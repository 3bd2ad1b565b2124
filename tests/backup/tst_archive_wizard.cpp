// The archive wizards offscreen: the framework's button and page rules on small pages, and the roads
// of the backup and restore wizards run for real on the test cluster (quick archive, restore from the
// quick archive list, restore from a folder of volumes), with the cancel question.
#include "backup/CArchiveDatabase.h"
#include "backup/CArchiveWizard.h"
#include "backup/CBackupPages.h"
#include "backup/CRestorePages.h"
#include "backup/CSqlErrorDlg.h"
#include "backup/CWizardDlg.h"
#include "backup/CWizardPage.h"
#include "backup/VolumeSetWriter.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "db/VeySecret.h"
#include "tests/support/LayoutCheck.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"
#include "VolumeTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

// A page that answers as told.
class StubPage : public CWizardPage {
public:
    // Both answers follow one scheme, as buttonsAndTargets shows for Next: 0 takes the
    // neighbouring page, -1 stays, and another value is the template id to jump to. With next left
    // at 0, a wizard of pages 10, 20, 30 goes from 10 to 20.
    int back = 0, next = 0;
    bool cancel = true;
    // Counts calls of OnPageCreated, so that a test can tell a page that was built once and shown
    // twice from one that was built twice.
    int created = 0;
    bool OnPageCreated() override
    {
        ++created;
        return true;
    }
    void OnPageShown() override {}
    bool CanCancel() override { return cancel; }
    int GetBackPage() override { return back; }
    int GetNextPage() override { return next; }
};

// A page whose work runs until it is released.
class BusyPage : public StubPage {
public:
    // Atomic because the worker reads it while the test's thread or the watchdog's thread sets it.
    std::atomic_bool release{false};
    void OnPageShown() override
    {
        // The work starts as soon as the page is shown and looks at the flag every 5 ms. The
        // lambda uses the page itself, so the page has to live until the work has ended; tests set
        // release and then wait for the worker.
        RunWorker(
            [this] {
                while (!release)
                    QThread::msleep(5);
            },
            {});
    }
};

// Null when no modal window is up, and also when the topmost one is not a wizard, for example an
// error dialog opened over it.
CWizardDlg* ActiveWizard() { return qobject_cast<CWizardDlg*>(QApplication::activeModalWidget()); }

// Gives 0 for a null wizard or one without a current page, so a comparison with a real template id
// fails in the report instead of crashing the test.
int CurrentTemplate(CWizardDlg* w)
{
    CWizardPage* p = w ? w->GetCurrentPage() : nullptr;
    return p ? p->m_templateId : 0;
}

// Runs the script against the modal wizard once it is up.
void Drive(std::function<void(CWizardDlg*)> script)
{
    // RunBackup and RunRestore block until the wizard closes, so Drive is called before them: the
    // timer fires inside the wizard's own event loop. The script is copied into the timer, but
    // what it captured by reference stays valid, because the test function is still waiting in the
    // Run call.
    QTimer::singleShot(0, [script] {
        CWizardDlg* w = nullptr;
        // The Qt Test macros leave only the function they stand in. A check that fails here or in
        // the script records the failure and returns from the lambda, and the test function goes
        // on after its Run call.
        QTRY_VERIFY_WITH_TIMEOUT((w = ActiveWizard()) != nullptr, 5000);
        // When the script returns early at a failed check, control still comes back here. A wizard
        // that the script finished or cancelled is no longer visible and is left alone, so its own
        // result stands.
        script(w);
        // A script that stopped early leaves the wizard open: it is closed without questions.
        if (w && w->isVisible())
            w->done(CWizardDlg::kCancel);
    });
}

} // namespace

// The slots share one temporary folder, one settings file and, when a cluster is configured, one
// program login. A test that needs an empty folder therefore clears it or takes a folder name of
// its own.
class TestArchiveWizard : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The folder paths end in a slash because file names are appended to them directly. The
    // folders are only named here, not created, and two calls give the same ones whatever the
    // database, so archives left by one test are visible to the next that uses Params unchanged.
    CVolumeArchiveParams Params(const QString& database)
    {
        CVolumeArchiveParams p;
        p.databaseName = database;
        p.fastPath = m_dir.filePath(QStringLiteral("fast")) + QLatin1Char('/');
        p.tempFolder = m_dir.filePath(QStringLiteral("temp")) + QLatin1Char('/');
        p.localPath = m_dir.filePath(QStringLiteral("volumes")) + QLatin1Char('/');
        return p;
    }

    // Parameters whose quick archive folder (under the test's folder) holds one file of that name and
    // contents.
    bool WithQuickArchive(const QString& folder, const QString& name, const QByteArray& contents, CVolumeArchiveParams& p)
    {
        // The database name does not matter to the callers: they stop at the list page or fail on
        // the archive's contents.
        p = Params(QStringLiteral("nieistotna"));
        p.fastPath = m_dir.filePath(folder) + QLatin1Char('/');
        QDir().mkpath(p.fastPath);
        QFile f(p.fastPath + name);
        // A short write counts as failure too, so a caller that gets true has a file of exactly
        // the given size. The file is closed when f goes out of scope.
        return f.open(QIODevice::WriteOnly) && f.write(contents) == contents.size();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // XDG_DATA_HOME is the root of per-user data on Linux. It is moved into the temporary
        // folder before the program's settings are touched, so data looked up through it lands
        // there and goes away with the folder.
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
        QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG")));
        // The settings file and the key file are both redirected before the login is saved below;
        // in the other order the save would work with the user's own files.
        VeyApp().SetProfilePath(m_dir.filePath(QStringLiteral("VEYLumetra.ini")));
        VeySecret::SetKeyFilePath(m_dir.filePath(QStringLiteral("key")));
        if (TestDb::ClusterConfigured()) {
            QVERIFY(CArchiveDatabase::SaveAdminLogin(qEnvironmentVariable("PGUSER", QStringLiteral("postgres")),
                                                     qEnvironmentVariable("PGPASSWORD")));
            // This stored name is the login a restore looks for on the server.
            // refusalIsNoServerError changes it for a while and puts this value back.
            QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), QStringLiteral("vey_wiz_prog")));
            // Roles belong to the whole cluster and outlive a run, so the role is created only if
            // it is absent. The password is set in either case, so a role left from an earlier run
            // ends up with the one the restore tests log in with.
            TestDb::AdminExec(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vey_wiz_prog') "
                                             "THEN CREATE ROLE vey_wiz_prog LOGIN; END IF; END$$; "
                                             "ALTER ROLE vey_wiz_prog PASSWORD 'Haslo-programu-2'"));
        }
    }

    // ---- The framework ----

    void onePageStartsFinishable()
    {
        // The dialog is declared before its pages and so is destroyed after them. In Qt a parent
        // that dies first deletes its child widgets, which must not happen to pages living on the
        // stack. The other framework tests keep the same order.
        CWizardDlg w;
        StubPage only;
        // A single page is the first and the last at once: there is nowhere to go back or on to,
        // so only Finish can be enabled.
        w.AddPage(&only, 1);
        w.OnInitDialog();
        QVERIFY(w.m_finishButton->isEnabled());
        QVERIFY(!w.m_nextButton->isEnabled());
        QVERIFY(!w.m_backButton->isEnabled());
    }

    void buttonsAndTargets()
    {
        CWizardDlg w;
        StubPage a, b, c;
        // The template ids 10, 20, 30 differ from the list positions 0, 1, 2, so code that mixed
        // up the two would be caught by the checks at the end.
        w.AddPage(&a, 10);
        w.AddPage(&b, 20);
        w.AddPage(&c, 30);
        w.OnInitDialog();
        QCOMPARE(CurrentTemplate(&w), 10);
        QVERIFY(!w.m_finishButton->isEnabled());
        QVERIFY(w.m_nextButton->isEnabled());
        w.OnNext();
        QCOMPARE(CurrentTemplate(&w), 20);
        b.next = -1; // stay
        w.OnNext();
        QCOMPARE(CurrentTemplate(&w), 20);
        b.next = 99; // not in the list: stay
        w.OnNext();
        QCOMPARE(CurrentTemplate(&w), 20);
        b.next = 30;
        w.OnNext();
        QCOMPARE(CurrentTemplate(&w), 30);
        QVERIFY(!w.m_nextButton->isEnabled());
        QVERIFY(w.m_finishButton->isEnabled());
        // Back can jump as well: from 30 it goes straight to 10, over page 20. The buttons then
        // have to match the first page again, with Back and Finish off and Next on.
        c.back = 10;
        w.OnBack();
        QCOMPARE(CurrentTemplate(&w), 10);
        QVERIFY(!w.m_backButton->isEnabled());
        QVERIFY(!w.m_finishButton->isEnabled());
        QVERIFY(w.m_nextButton->isEnabled());
        // Shown again: not created again.
        w.OnNext();
        QCOMPARE(CurrentTemplate(&w), 20);
        // Page 20 has been shown twice by now, on the way forward and again after the jump back.
        QCOMPARE(b.created, 1);
        // GetPage takes the zero-based position in the list, FindPage the template id. An id that
        // no page has gives null.
        QCOMPARE(w.GetPage(2), &c);
        QCOMPARE(w.FindPage(30), &c);
        QCOMPARE(w.FindPage(31), nullptr);
    }

    void cancelAskedOfCreatedPages()
    {
        CWizardDlg w;
        StubPage a, b;
        // The wizard closes below although this page would refuse, which proves that only pages
        // already created have a say.
        b.cancel = false; // never shown: never asked
        w.AddPage(&a, 1);
        w.AddPage(&b, 2);
        w.OnInitDialog();
        // Shown without a modal loop, so the test can call OnCancel itself and look at the
        // visibility straight after.
        w.show();
        a.cancel = false;
        w.OnCancel();
        QVERIFY(w.isVisible());
        a.cancel = true;
        w.OnCancel();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(CWizardDlg::kCancel));
        // Closing also clears the page's created mark.
        QVERIFY(!a.m_created);
    }

    // While a page's work runs, neither Escape nor the close box asks anything or ends the wizard.
    void noCancelWhileWorkRuns()
    {
        // Installed to count the questions: the refusals below must happen silently, so the count
        // has to be 0 at the end.
        TestMessageBoxes boxes;
        CWizardDlg w;
        StubPage intro;
        BusyPage busy;
        w.AddPage(&intro, 1);
        w.AddPage(&busy, 2);
        w.OnInitDialog();
        w.show();
        // Should the wizard wait for the work after all, the work ends by itself after a while.
        std::thread watchdog([&busy] {
            // 300 rounds of 10 ms, about 3 seconds at most. The loop ends earlier when the test
            // releases the page itself.
            for (int i = 0; i < 300 && !busy.release; ++i)
                QThread::msleep(10);
            busy.release = true;
        });
        // A failed check returns from the function at once, and destroying a std::thread that was
        // not joined terminates the program. The joiner is declared last, so it runs first and
        // waits for the watchdog while busy, which the watchdog uses, still exists.
        struct Joiner {
            std::thread& t;
            ~Joiner() { t.join(); }
        } joiner{watchdog};
        w.OnNext();
        QVERIFY(busy.IsRunning());
        // Both stub pages agree to a cancel, so only the running work can be what keeps the wizard
        // open.
        intro.cancel = true;
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(w.isVisible());
        // QWidget::close() returns false when the window declines the close event.
        QVERIFY(!w.close());
        QVERIFY(w.isVisible());
        w.reject();
        QVERIFY(w.isVisible());
        busy.release = true;
        // The worker has to be over before the last reject(). The very call that was refused a
        // moment ago now closes the wizard, with nothing changed but the work.
        busy.WaitWorker();
        w.reject();
        QVERIFY(!w.isVisible());
        QCOMPARE(boxes.count(), 0);
    }

    void pathShortening()
    {
        // A path of 16 characters is short enough to come back unchanged.
        QCOMPARE(ShortenArchivePath(QStringLiteral("/krótka/ścieżka/")), QStringLiteral("/krótka/ścieżka/"));
        const QString longPath = QStringLiteral("/home/biblioteka/archiwa/szkola-podstawowa-numer-dwanascie/kopie/"
                                                "szybka-archiwizacja/2026/grudzien/");
        const QString shown = ShortenArchivePath(longPath);
        // The long path has 99 characters and the limit here is 90, so a path returned uncut would
        // fail.
        QVERIFY(shown.size() <= 74 + 6 + 10);
        QVERIFY2(shown.startsWith(QStringLiteral("/home/biblioteka/archiwa/")), qPrintable(shown));
        // The beginning and the last folder stay readable and the middle gives way to the dots:
        // the reader sees both the root of the archive and the month.
        QVERIFY2(shown.endsWith(QStringLiteral(" ... /grudzien/")), qPrintable(shown));
    }

    // ---- The backup wizard ----

    void backupRoadWithNewFolder()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        TestDb::Fresh db(TestDb::Kind::Main, QStringLiteral("wiz_bk"));
        QVERIFY(db.ok());
        TestMessageBoxes boxes;
        const QString newFolder = m_dir.filePath(QStringLiteral("nowy"));
        QDir().mkpath(newFolder);
        // Stands in for the folder dialog, which would block an offscreen run. The picker is
        // static and outlives this test, so it holds the folder by value; the later tests that
        // press a folder button install their own.
        CWizardPage::s_folderPicker = [newFolder](QWidget*, const QString&, const QString&) { return newFolder; };
        CArchiveWizard wizard;
        wizard.m_params = Params(db.name());
        QList<int> road;
        Drive([&](CWizardDlg* w) {
            road << CurrentTemplate(w);
            QVERIFY(!w->m_backButton->isEnabled());
            w->m_nextButton->click();
            road << CurrentTemplate(w);
            // Position 1 in the wizard's list, whose template is 438. The cast gives null if the
            // pages were reordered, and the check after it reports that.
            auto* list = dynamic_cast<CQuickArchiveListPage*>(w->GetPage(1));
            QVERIFY(list);
            QCOMPARE(list->m_list->topLevelItem(0)->text(0), QStringLiteral("<brak plików archiwizacji>"));
            list->m_folderButton->click();
            // The picker returned the folder without a slash; the page has to add it, since the
            // paths in the parameters end in one.
            QCOMPARE(list->m_params.fastPath, newFolder + QLatin1Char('/'));
            w->m_nextButton->click();
            road << CurrentTemplate(w);
            // The archive starts as soon as the page is shown. Cancel is off while it runs, and
            // Next becoming enabled is the sign of success, so the wait is on Next.
            QVERIFY(!w->m_cancelButton->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(w->m_nextButton->isEnabled(), 60000);
            auto* run = dynamic_cast<CQuickArchiveRunPage*>(w->GetPage(2));
            QCOMPARE(run->m_status->text(),
                     QStringLiteral("Wszystkie operacje zakończyły się sukcesem. Naciśnij klawisz Następny w celu kontynuacji"));
            w->m_nextButton->click();
            road << CurrentTemplate(w);
            QVERIFY(w->m_finishButton->isEnabled());
            w->m_finishButton->click();
        });
        QVERIFY(wizard.RunBackup(nullptr));
        QCOMPARE(road, (QList<int>{407, 438, 440, 441}));
        // Finishing the wizard hands the chosen folder back to the caller's parameters.
        // backupCancelAsks checks the opposite: a cancelled wizard leaves them as they were.
        QCOMPARE(wizard.m_params.fastPath, newFolder + QLatin1Char('/'));
        const QStringList archives = QDir(newFolder).entryList({QStringLiteral("vey227*.bkc")}, QDir::Files);
        QCOMPARE(archives.size(), 1);
        // The backup also records itself in the database it archived, with one history row of type
        // 'D'.
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM BACKUP_HISTORY WHERE BH_TYPE = 'D'")), QStringLiteral("1"));
        QVERIFY2(boxes.count() == 0, qPrintable(boxes.texts().join(QLatin1Char('|'))));
    }

    void backupCancelAsks()
    {
        TestMessageBoxes boxes;
        // Answers are used in the order they are queued: the first click on Cancel gets No, the
        // second Yes. The boxes are answered at once, so click() returns with the question already
        // settled.
        boxes.queueAnswer(Vey::IDNO);
        boxes.queueAnswer(Vey::IDYES);
        CArchiveWizard wizard;
        wizard.m_params = Params(QStringLiteral("nieistotna"));
        const QString before = wizard.m_params.fastPath;
        Drive([&](CWizardDlg* w) {
            w->m_nextButton->click();
            w->m_cancelButton->click(); // No: stays
            QCOMPARE(CurrentTemplate(w), 438);
            QVERIFY(w->isVisible());
            w->m_cancelButton->click(); // Yes
        });
        QVERIFY(!wizard.RunBackup(nullptr));
        QCOMPARE(boxes.count(), 2);
        QCOMPARE(boxes.shown().at(0).text, QStringLiteral("Czy jesteś pewien, że chcesz zakończyć?"));
        QCOMPARE(wizard.m_params.fastPath, before);
    }

    // ---- The restore wizard ----

    // The restore's list of quick archives tells an archive its backup marked as not checked (or as one the
    // program does not restore) from the others, in the Status column the screen shows.
    void quickRestoreListStatus()
    {
        CArchiveWizard wizard;
        wizard.m_params = Params(QStringLiteral("status_listy"));
        wizard.m_params.fastPath = m_dir.filePath(QStringLiteral("status-listy")) + QLatin1Char('/');
        QDir(wizard.m_params.fastPath).removeRecursively();
        QVERIFY(QDir().mkpath(wizard.m_params.fastPath));
        // Both names carry 227, which the list accepts; newerArchiveCannotBeChosen shows what a
        // name with 228 leads to.
        const QString checked = QStringLiteral("vey22700000001.bkc"), unchecked = QStringLiteral("vey22700000002.bkc");
        for (const QString& name : {checked, unchecked}) {
            QFile f(wizard.m_params.fastPath + name);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write("x") == 1);
        }
        {
            // The mark is an empty file beside the archive: its presence alone says that the
            // archive was not checked.
            QFile mark(CArchiveDatabase::UncheckedMarkPath(wizard.m_params.fastPath + unchecked));
            QVERIFY(mark.open(QIODevice::WriteOnly));
        }
        TestMessageBoxes boxes;
        QMap<QString, QString> status;
        Drive([&](CWizardDlg* w) {
            w->m_nextButton->click();
            // The first Next leaves the introduction, the second the page that asks for the
            // source. Quick archives are preselected there, so two clicks are enough to reach the
            // list, here and in the tests below.
            w->m_nextButton->click();
            QCOMPARE(CurrentTemplate(w), 436);
            auto* list = dynamic_cast<CQuickRestoreListPage*>(w->GetPage(5));
            // Column 4 holds the file name and column 5 the status. Keying by name makes the
            // result independent of the order in which the list sorts its rows.
            for (int i = 0; i < list->m_list->topLevelItemCount(); ++i)
                status.insert(list->m_list->topLevelItem(i)->text(4), list->m_list->topLevelItem(i)->text(5));
        });
        // The script only reads the list and presses nothing more, so Drive closes the wizard and
        // the run counts as cancelled.
        QVERIFY(!wizard.RunRestore(nullptr));
        QCOMPARE(status.value(unchecked), QStringLiteral("niesprawdzone"));
        QCOMPARE(status.value(checked), QStringLiteral("???"));
        QDir(wizard.m_params.fastPath).removeRecursively();
    }

    void restoreRoads_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("quick archive") << "quick";
        QTest::newRow("folder of volumes") << "folder";
    }

    void restoreRoads()
    {
        QFETCH(QString, road);
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("wiz_src"));
        QVERIFY(source.ok());
        // 77 readers serve as the mark: the restored database has to hold the same number, which a
        // restore that only created empty tables would not give.
        QVERIFY(source.exec(QStringLiteral("INSERT INTO OPACUSR SELECT g, g, 'czytelnik ' || g, 0, 0 FROM generate_series(1, 77) g")));
        CVolumeArchiveParams p = Params(source.name());
        // Both data rows use the same folders, and other tests use the quick one. After clearing
        // it, row 0 of the list can only be the archive made here.
        QDir(p.fastPath).removeRecursively();
        QDir(p.localPath).removeRecursively();
        QDir().mkpath(p.localPath);
        p.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        p.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        if (road == QLatin1String("quick")) {
            CArchiveDatabase backup(p);
            QString report;
            QCOMPARE(backup.RunQuickArchive(report, true), 0);
        } else {
            CArchiveDatabase backup(p);
            // The volume set is made in three steps, each fed by the one before: a backup file, a
            // zip of it, and the zip split into volumes. Success is a positive number for
            // BackupDatabase but 0 for Pack and WriteVolumeSet.
            QVERIFY(backup.BackupDatabase(nullptr, true) > 0);
            QCOMPARE(backup.m_engine.Pack(backup.BackupPath(), p.tempFolder, source.name() + QStringLiteral(".bak.zip"), nullptr), 0);
            int files = 0;
            QCOMPARE(WriteVolumeSet(p.tempFolder + source.name() + QStringLiteral(".bak.zip"), p.localPath, VolumeSetOptions(), &files),
                     0);
            // On media each file carries the set's file count and ".vey".
            for (const QString& f : QDir(p.localPath).entryList(QDir::Files))
                QFile::rename(p.localPath + f, p.localPath + f + QStringLiteral("%1.vey").arg(files, 3, 10, QLatin1Char('0')));
            // The wizard below works with the same temporary folder, so this is done before it
            // starts.
            CArchiveDatabase(p).CleanTempFiles();
        }
        const QString target = source.name() + QStringLiteral("_cel");
        // A run that broke off may have left the target behind; without the drop, the count of
        // databases at the end could be satisfied by that old one.
        TestDb::DropDatabase(target);
        CArchiveWizard wizard;
        wizard.m_params = Params(target);
        // The restore runs as the program's own login.
        wizard.m_params.sqlUser = QStringLiteral("vey_wiz_prog");
        wizard.m_params.sqlPassword = QStringLiteral("Haslo-programu-2");
        CWizardPage::s_folderPicker = [p](QWidget*, const QString&, const QString&) { return p.localPath; };
        TestMessageBoxes boxes;
        QList<int> shown;
        Drive([&](CWizardDlg* w) {
            shown << CurrentTemplate(w);
            w->m_nextButton->click();
            shown << CurrentTemplate(w);
            // Inside the script this name hides the database called source outside; from here on
            // it means the page.
            auto* source = dynamic_cast<CRestoreSourcePage*>(w->GetPage(1));
            QVERIFY(source->m_quick->isChecked());
            if (road == QLatin1String("quick")) {
                w->m_nextButton->click();
                shown << CurrentTemplate(w);
                auto* list = dynamic_cast<CQuickRestoreListPage*>(w->GetPage(5));
                // Next stays off until an archive is picked. The row handler is called directly,
                // which spares working out mouse coordinates offscreen.
                QVERIFY(!w->m_nextButton->isEnabled());
                list->OnRowClicked(0);
                QVERIFY(w->m_nextButton->isEnabled());
            } else {
                source->m_folder->setChecked(true);
                w->m_nextButton->click();
                shown << CurrentTemplate(w);
                auto* folder = dynamic_cast<CFolderReadPage*>(w->GetPage(3));
                folder->m_browseButton->click();
                // The copy has ended when click() returns: Next and the result are checked
                // straight after, without waiting.
                folder->m_copyButton->click();
                QVERIFY(w->m_nextButton->isEnabled());
                QVERIFY2(folder->m_copyResult == 0, qPrintable(folder->m_status->text()));
            }
            w->m_nextButton->click();
            shown << CurrentTemplate(w);
            QVERIFY(!w->m_cancelButton->isEnabled());
            // Success enables Next and failure enables Cancel. Waiting for either lets a failed
            // restore end the wait at once, and the next check then prints the message texts
            // instead of a bare timeout.
            QTRY_VERIFY_WITH_TIMEOUT(w->m_nextButton->isEnabled() || w->m_cancelButton->isEnabled(), 60000);
            QVERIFY2(w->m_nextButton->isEnabled(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
            w->m_nextButton->click();
            shown << CurrentTemplate(w);
            w->m_finishButton->click();
        });
        QVERIFY(wizard.RunRestore(nullptr));
        // The roads share the introduction and the source page (414, 434) and part there: the
        // quick road goes on through 436, 437, 442, the folder road through 429, 418, 420.
        if (road == QLatin1String("quick"))
            QCOMPARE(shown, (QList<int>{414, 434, 436, 437, 442}));
        else
            QCOMPARE(shown, (QList<int>{414, 434, 429, 418, 420}));
        QVERIFY(boxes.anyContains(QStringLiteral("Odtwarzanie bazy zostało zakończone pomyślnie.")));
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(target)),
                 QStringLiteral("1"));
        CSQLConnection restored;
        // The contents are read over the test's own connection, so the check does not lean on what
        // the wizard reported.
        restored.SetDSN(TestDb::ConnectionString(target));
        QVERIFY(restored.Open());
        QString count;
        QVERIFY(Sql::Scalar(&restored, QStringLiteral("SELECT count(*) FROM OPACUSR"), count));
        QCOMPARE(count, QStringLiteral("77"));
        // PostgreSQL does not drop a database that still has sessions, unless forced, so the
        // connection is closed first.
        restored.Close();
        TestDb::DropDatabase(target);
    }

    // A set with two files of one group missing cannot be repaired: the engine's message and the page's
    // reach the user on the window's thread, and the temporary files stay until the wizard ends.
    void volumeSetBeyondRepair()
    {
        CVolumeArchiveParams p = Params(QStringLiteral("nieistotna"));
        p.localPath = m_dir.filePath(QStringLiteral("broken")) + QLatin1Char('/');
        QDir(p.localPath).removeRecursively();
        QDir(p.tempFolder).removeRecursively();
        QVERIFY(QDir().mkpath(p.localPath));
        const QString source = m_dir.filePath(QStringLiteral("broken.zip"));
        // The source is 700 bytes longer than six volumes, so the set has several data files, from
        // which two of the same group can be taken.
        QVERIFY(VolumeTest::WriteBytes(source, VolumeTest::SourceBytes(6 * VolumeTest::kVolumeBytes + 700, 3)));
        int files = 0;
        QCOMPARE(WriteVolumeSet(source, p.localPath, VolumeSetOptions(), &files), 0);
        for (const QString& f : QDir(p.localPath).entryList(QDir::Files))
            QFile::rename(p.localPath + f, p.localPath + f + QStringLiteral("%1.vey").arg(files, 3, 10, QLatin1Char('0')));
        // The count is padded to three digits. With 12 files it would be "012.vey", and the first
        // file would be called "v001012.vey".
        const QString count = QStringLiteral("%1.vey").arg(files, 3, 10, QLatin1Char('0'));
        QVERIFY(QFile::remove(p.localPath + QStringLiteral("v001") + count));
        QVERIFY(QFile::remove(p.localPath + QStringLiteral("v002") + count));

        QStringList onWindowThread, elsewhere;
        // The handler sorts the message texts by the thread that asked and gives the default
        // answer, so no box opens. The second list has to stay empty: Qt widgets may be used only
        // on the application's thread, and so a worker's message has to be handed over.
        Vey::MessageBoxHandler saved = Vey::SetMessageBoxHandler([&](const Vey::MessageBoxRequest& r) {
            (QThread::currentThread() == qApp->thread() ? onWindowThread : elsewhere) << r.text;
            return Vey::DefaultAnswer(r.flags);
        });
        CArchiveWizard wizard;
        wizard.m_params = p;
        CWizardPage::s_folderPicker = [p](QWidget*, const QString&, const QString&) { return p.localPath; };
        Drive([&](CWizardDlg* w) {
            w->m_nextButton->click();
            auto* sourcePage = dynamic_cast<CRestoreSourcePage*>(w->GetPage(1));
            sourcePage->m_folder->setChecked(true);
            w->m_nextButton->click();
            auto* folder = dynamic_cast<CFolderReadPage*>(w->GetPage(3));
            folder->m_browseButton->click();
            folder->m_copyButton->click();
            w->m_nextButton->click();
            // Copying a set with gaps is still accepted; the loss comes out only on this page,
            // when the files are put together again.
            QCOMPARE(CurrentTemplate(w), 418);
            // Cancel coming back marks the end of the failed work. The script then ends and Drive
            // closes the wizard.
            QTRY_VERIFY_WITH_TIMEOUT(w->m_cancelButton->isEnabled(), 20000);
        });
        QVERIFY(!wizard.RunRestore(nullptr));
        Vey::SetMessageBoxHandler(saved);
        QVERIFY2(onWindowThread.contains(QStringLiteral("Dwa brakujące pliki z grupy!!!")), qPrintable(onWindowThread.join(u'|')));
        QVERIFY(onWindowThread.contains(QStringLiteral("Archiwum nie dało się naprawić.")));
        QVERIFY2(elsewhere.isEmpty(), qPrintable(elsewhere.join(u'|')));
    }

    // The quick archive lists of both wizards, in the program's font: every column caption shows whole.
    void quickArchiveListCaptions_data()
    {
        QTest::addColumn<int>("size");
        // Wider text needs wider columns, so the captions are measured at three font sizes.
        for (int size : {8, 10, 12})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void quickArchiveListCaptions()
    {
        QFETCH(int, size);
        TestMessageBoxes boxes;
        CProgramSettings settings;
        settings.m_nFontSize = size;
        settings.CreateAppFont();
        const QFont desktop = QApplication::font();
        // The font is set for the whole application before a wizard is built, so the wizards'
        // widgets start with it. The guard puts the old font back even when a check returns early;
        // otherwise later tests would run in this one.
        QApplication::setFont(*settings.AppFont());
        const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
        // Findings from both wizards are gathered and checked once at the end, so one run reports
        // the cut texts of both lists.
        QStringList faults;
        {
            CArchiveWizard wizard;
            wizard.m_params = Params(QStringLiteral("nieistotna"));
            Drive([&](CWizardDlg* w) {
                w->m_nextButton->click();
                QCOMPARE(CurrentTemplate(w), 438);
                faults << LayoutCheck::Faults(w, QStringLiteral("backup list"), LayoutCheck::Captions);
                // The list's row ("<brak plików archiwizacji>") whole in its column.
                if (auto* list = dynamic_cast<CQuickArchiveListPage*>(w->GetCurrentPage()))
                    faults << LayoutCheck::CutTextsOf(list->m_list);
            });
            wizard.RunBackup(nullptr);
        }
        {
            CArchiveWizard wizard;
            wizard.m_params = Params(QStringLiteral("nieistotna"));
            Drive([&](CWizardDlg* w) {
                w->m_nextButton->click();
                w->m_nextButton->click();
                QCOMPARE(CurrentTemplate(w), 436);
                faults << LayoutCheck::Faults(w, QStringLiteral("restore list"), LayoutCheck::Captions);
                if (auto* list = dynamic_cast<CQuickRestoreListPage*>(w->GetCurrentPage()))
                    faults << LayoutCheck::CutTextsOf(list->m_list);
            });
            wizard.RunRestore(nullptr);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Archives of a few hundred kilobytes are "less than 1 MB" in both wizards' totals, never "0 MB".
    void smallArchivesTotal()
    {
        TestMessageBoxes boxes;
        CVolumeArchiveParams params;
        // 232 * 1024 is 237568 bytes, about 0.23 MB, which whole megabytes would show as 0. The
        // contents are no real archive, but the totals need only the file's size.
        QVERIFY(WithQuickArchive(QStringLiteral("small"), QStringLiteral("vey2271234abcd.bkc"), QByteArray(232 * 1024, 'x'), params));
        QStringList totals;
        {
            CArchiveWizard wizard;
            wizard.m_params = params;
            Drive([&](CWizardDlg* w) {
                w->m_nextButton->click();
                if (auto* list = dynamic_cast<CQuickArchiveListPage*>(w->GetCurrentPage()))
                    totals << list->m_summary->text();
            });
            wizard.RunBackup(nullptr);
        }
        {
            CArchiveWizard wizard;
            wizard.m_params = params;
            Drive([&](CWizardDlg* w) {
                w->m_nextButton->click();
                w->m_nextButton->click();
                if (auto* list = dynamic_cast<CQuickRestoreListPage*>(w->GetCurrentPage()))
                    totals << list->m_summary->text();
            });
            wizard.RunRestore(nullptr);
        }
        // The order is that of the runs, backup first. If a script did not reach its list page,
        // its text would be absent and the comparison would fail.
        QCOMPARE(totals, (QStringList{QStringLiteral("Łącznie zarchiwizowane pliki zajmują mniej niż 1 MB przestrzeni dyskowej.\n"
                                                     "Naciśnij \"Następny\" w celu wykonania archiwizacji."),
                                      QStringLiteral("Łącznie zarchiwizowane pliki zajmują mniej niż 1 MB przestrzeni dyskowej.")}));
    }

    // A restore that the program refuses (here: the program's login is not on the server) is no server
    // error: its window says so, under a title of its own, and the text tells why.
    void refusalIsNoServerError()
    {
        if (!TestDb::ClusterConfigured())
            QSKIP("no test cluster");
        TestDb::Fresh source(TestDb::Kind::Main, QStringLiteral("wiz_ref"));
        QVERIFY(source.ok());
        CVolumeArchiveParams p = Params(source.name());
        QDir(p.fastPath).removeRecursively();
        p.sqlUser = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
        p.sqlPassword = qEnvironmentVariable("PGPASSWORD");
        {
            CArchiveDatabase backup(p);
            QString report;
            QCOMPARE(backup.RunQuickArchive(report, true), 0);
        }
        // Changed only after the archive was made. The wizard still connects with a login that
        // exists, so the restore fails on the name stored here and not on the connection.
        QVERIFY(VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), QStringLiteral("vey_wiz_nikt")));
        // Runs on early returns too, so a failed check does not leave the unknown login to other
        // tests.
        const auto login = qScopeGuard(
            [] { VeyApp().WriteProfileString(QStringLiteral("MSSQL"), QStringLiteral("UserName"), QStringLiteral("vey_wiz_prog")); });
        const QString target = source.name() + QStringLiteral("_cel");
        CArchiveWizard wizard;
        wizard.m_params = Params(target);
        wizard.m_params.sqlUser = QStringLiteral("vey_wiz_prog");
        wizard.m_params.sqlPassword = QStringLiteral("Haslo-programu-2");
        TestMessageBoxes boxes;
        QStringList seen;
        QTimer watch;
        // The error window is modal and waits for the user, so a timer looks for it every 20 ms
        // and accepts it. While the wizard itself is topmost the cast gives null and nothing
        // happens. Title, label and error text are stored in that order, as entries 0, 1 and 2.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* dlg = qobject_cast<CSqlErrorDlg*>(QApplication::activeModalWidget())) {
                seen << dlg->windowTitle() << dlg->m_label->text() << dlg->ErrorText();
                dlg->accept();
            }
        });
        watch.start(20);
        Drive([&](CWizardDlg* w) {
            w->m_nextButton->click();
            w->m_nextButton->click();
            dynamic_cast<CQuickRestoreListPage*>(w->GetPage(5))->OnRowClicked(0);
            w->m_nextButton->click();
            QTRY_VERIFY_WITH_TIMEOUT(w->m_cancelButton->isEnabled(), 60000);
            // The page may enable Cancel before the timer has caught the error window, so both are
            // waited for before the wizard is closed.
            QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), 10000);
            boxes.queueAnswer(Vey::IDYES);
            w->m_cancelButton->click();
        });
        QVERIFY(!wizard.RunRestore(nullptr));
        watch.stop();
        // value() gives an empty string for an entry that is absent, so a window that never came
        // up fails the comparison instead of stopping the program.
        QCOMPARE(seen.value(0), QStringLiteral("Odtwarzanie danych"));
        QCOMPARE(seen.value(1), QStringLiteral("Odtwarzanie bazy danych nie zostało wykonane z powodu podanego poniżej. "
                                               "Baza danych programu pozostała bez zmian."));
        QCOMPARE(seen.value(2), QStringLiteral("Użytkownik programu 'vey_wiz_nikt' nie istnieje na serwerze."));
        // The refusal comes before anything is left on the server: no database of the target's
        // name exists.
        QCOMPARE(TestDb::AdminScalar(QStringLiteral("SELECT count(*) FROM pg_database WHERE datname = '%1'").arg(target)),
                 QStringLiteral("0"));
    }

    // A damaged quick archive: the run page marks its first step failed and stays with "&Anuluj".
    void quickRestoreFailureStays()
    {
        TestMessageBoxes boxes;
        CVolumeArchiveParams p;
        // The name is a proper one, so the list lets the file be chosen; the plain text inside is
        // found out only when the restore reads it.
        QVERIFY(WithQuickArchive(QStringLiteral("zepsute"), QStringLiteral("vey22712345678.bkc"), "to nie jest archiwum", p));
        CArchiveWizard wizard;
        wizard.m_params = p;
        Drive([&](CWizardDlg* w) {
            w->m_nextButton->click();
            w->m_nextButton->click();
            auto* list = dynamic_cast<CQuickRestoreListPage*>(w->GetPage(5));
            list->OnRowClicked(0);
            w->m_nextButton->click();
            QCOMPARE(CurrentTemplate(w), 437);
            QTRY_VERIFY_WITH_TIMEOUT(w->m_cancelButton->isEnabled(), 20000);
            auto* run = dynamic_cast<CQuickRestoreRunPage*>(w->GetPage(6));
            // The state property of a step's icon is -1 for a failed step.
            QCOMPARE(run->m_steps[0].icon->property("state").toInt(), -1);
            QVERIFY(!w->m_nextButton->isEnabled());
            QCOMPARE(run->m_status->text(),
                     QStringLiteral("Operacja odtwarzania kopii archiwalnej bazy danych VEYLumetra zakończyła się błędem!"));
            // The answer is queued just before the click, as Cancel asks for confirmation even
            // after a failure.
            boxes.queueAnswer(Vey::IDYES);
            w->m_cancelButton->click();
        });
        QVERIFY(!wizard.RunRestore(nullptr));
        QVERIFY(boxes.anyContains(QStringLiteral("Błędna suma kontrolna odtwarzanego pliku szybkiej archiwizacji!")));
    }

    void newerArchiveCannotBeChosen()
    {
        TestMessageBoxes boxes;
        CVolumeArchiveParams p = Params(QStringLiteral("x"));
        p.fastPath = m_dir.filePath(QStringLiteral("newer")) + QLatin1Char('/');
        QDir().mkpath(p.fastPath);
        // The file is empty, so only the name can tell its version: 228 here against the 227 of
        // the archives this program writes.
        for (const char* name : {"vey22800000001.bkc"}) {
            QFile f(p.fastPath + QLatin1String(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        CArchiveWizard wizard;
        wizard.m_params = p;
        Drive([&](CWizardDlg* w) {
            w->m_nextButton->click();
            w->m_nextButton->click();
            QCOMPARE(CurrentTemplate(w), 436);
            auto* list = dynamic_cast<CQuickRestoreListPage*>(w->GetPage(5));
            list->OnRowClicked(0);
            // The click brings up the message about a newer version and leaves Next off, so the
            // road ends at the list.
            QVERIFY(!w->m_nextButton->isEnabled());
            // The list has one row, so position 5 does not exist; the handler has to bear it
            // without choosing anything.
            list->OnRowClicked(5); // below the last row: nothing
            QVERIFY(!w->m_nextButton->isEnabled());
            boxes.queueAnswer(Vey::IDYES);
            w->m_cancelButton->click();
        });
        QVERIFY(!wizard.RunRestore(nullptr));
        QVERIFY(boxes.anyContains(QStringLiteral("Ta archiwizacja pochodzi z nowszej wersji programu.")));
    }
};

// Makes the application object and runs initTestCase first, then the private slots in the order
// they are declared. The class with Q_OBJECT lives in a source file, so the moc output has to be
// included below it.
QTEST_MAIN(TestArchiveWizard)
#include "tst_archive_wizard.moc"
