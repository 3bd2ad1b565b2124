// The version checks of the start-up: the main database must be at schema version 227 (PARAM 11), with
// the conversion from the old program finished, and the description bank at its version 109 (its
// PARAM 1). The schema upgrade itself is the upgrade driver's; here is decided when it runs, on which
// machine, after which safeguards, and how each outcome is reported.
#include "db/AppContext.h"
#include "CBankUpgrade.h"
#include "db/CSQLQuery.h"
#include "backup/CSchemaStepRunner.h"
#include "backup/CSchemaUpgrade.h"
#include "backup/UpgradeLock.h"
#include "backup/UpgradeWorkLeft.h"
#include "CWaitDlg.h"
#include "CStartupChecks.h"
#include "CVEY2000App.h"
#include "IStartupServices.h"
#include "db/HeldMessageBoxes.h"
#include "db/Logger.h"
#include "db/UnattendedRun.h"
#include "db/VeyMessageBox.h"

#include <QCoreApplication>
#include <QTimer>

#include <optional>

namespace {

constexpr int kSchemaVersion = SchemaUpgrade::kCurrentVersion;

const QString kConversionPending = QStringLiteral("KONWERSJA -");
const QString kConversionInterrupted = QStringLiteral("KONWERSJA PRZERWANA -");
const QString kConversionStarted = QStringLiteral("KONWERSJA ROZPOCZĘTA -");
const QString kConversionError = QStringLiteral("KONWERSJA ERROR -");
const QString kConversionDone = QStringLiteral("PO KONWERSJI - ");

// What the administrator does with a library the start-up could not upgrade.
QString UpgradeJobAdvice()
{
    return QStringLiteral("Przyczyna jest też zapisana w pliku vey.log. Usuń ją i uruchom program na serwerze ponownie "
                          "albo zaktualizuj bazę na serwerze zadaniem (z loginem administratora serwera bazy danych):\n"
                          "VEYLumetra -UPDATE -SILENT -U:administrator -HFILE plik_z_hasłem\n"
                          "Wiersz wyniku zadania poda przyczynę, jeśli aktualizacja znów się nie powiedzie.");
}

} // namespace

int CVEY2000App::CheckDatabaseVersion(int mode)
{
    const bool startup = mode == kVersionCheckStartup;
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    CSQLConnection& main = VeyApp().m_mainConnection;
    IStartupServices& services = StartupServices();
    CSQLQuery q;
    q.SetConnection(&main);
    auto exec = [&q](const QString& sql) {
        const bool ok = q.Execute(sql);
        q.Close();
        return ok;
    };
    auto finish = [&](int result) {
        if (!startup)
            ShowStatus(false);
        return result;
    };

    // 1.
    if (!startup) {
        SetStatus(QStringLiteral("Aktualizacja bazy, proszę czekać..."));
        ShowStatus(true);
    }
    m_upgradeFailure.clear();
    m_upgradeLeft.clear();

    // One upgrade of the library at a time: its lock, from before the version is read to the end of the
    // upgrade. An unattended run (which took it already for the whole of its work) never waits; a start-up
    // waits for another program's upgrade of the library, as long as the user does not cancel the wait,
    // and then finds the library as that left it. The lock is let go before every question and message of
    // the check, so that no other program's upgrade waits for somebody to answer; a question asked before
    // the upgrade is followed by the lock taken again and the version read anew.
    const bool attended = !(m_commandLineUpdate || m_registryUpdate || m_silent || Vey::IsUnattended());
    bool waitLogged = false;
    // What is told while the lock is held (the setup program's failure when the server's location is read
    // again, what the upgrade's steps and windows say) is kept and told when the lock is let go. Made before
    // the lock, so that a return with the lock held tells it after the lock is gone.
    std::optional<HeldMessageBoxes> heldUnderLock;
    std::optional<UpgradeLock::Hold> upgradeLock;
    const auto releaseLock = [&] {
        upgradeLock.reset();
        heldUnderLock.reset();
    };
    // Takes the lock and reads the version and the conversion state; 1, or the check's result.
    int version = 0;
    QString state;
    const auto lockAndRead = [&]() -> int {
        upgradeLock.emplace(main, &main, attended ? UpgradeLock::UntilFree : UpgradeLock::AtOnce, [&](const QString& holder) {
            const QString text = QStringLiteral("Trwa aktualizacja bazy danych w innym programie (%1), proszę czekać...").arg(holder);
            if (!waitLogged)
                log.WriteLine(text);
            waitLogged = true;
            SetStatus(text);
            ShowStatus(true);
            if (m_waitDlg)
                m_waitDlg->ShowCancel(true);
            QCoreApplication::processEvents();
            return !(m_waitDlg && m_waitDlg->Cancelled());
        });
        if (m_waitDlg)
            m_waitDlg->ShowCancel(false);
        if (!upgradeLock->Taken()) {
            m_upgradeFailure = upgradeLock->Cancelled()
                                   ? QStringLiteral("Przerwano oczekiwanie na zakończenie aktualizacji bazy danych w innym programie: "
                                                    "baza nie została sprawdzona.")
                               : upgradeLock->Busy()
                                   ? UpgradeLock::BusyText(upgradeLock->Database(), upgradeLock->Holder())
                                   : QStringLiteral("Nie można sprawdzić, czy trwa aktualizacja bazy danych: ") + upgradeLock->Error();
            const bool cancelled = upgradeLock->Cancelled();
            releaseLock();
            log.WriteLine(m_upgradeFailure);
            if (!cancelled)
                VeyMessageBox(m_upgradeFailure, Vey::MB_OK | Vey::MB_ICONERROR);
            return -2;
        }
        // What an upgrade killed meanwhile still commits on the server ends before the version is read.
        QString unsettled;
        if (!UpgradeLock::AwaitEarlierSteps(&main, log, &unsettled)) {
            log.WriteLine(QStringLiteral("Nie można odczytać wersji bazy: ") + unsettled);
            return -1;
        }
        // 2. an obsolete setting
        exec(QStringLiteral("DELETE FROM PARAM WHERE PAR_ID = 31"));
        // 3. the version and the conversion state
        if (!q.Execute(QStringLiteral("SELECT PAR_INT, PAR_CHR FROM PARAM WHERE PAR_ID = 11")) || q.ToFirst() != Fetched::Row) {
            q.Close();
            return -1;
        }
        version = q.IsNull(0) ? 0 : q.GetInt(0);
        state = q.IsNull(1) ? QString() : q.GetString(1);
        q.Close();
        return 1;
    };
    if (const int taken = lockAndRead(); taken != 1)
        return finish(taken);

    m_dbVersionBeforeUpgrade = version;
    VeyApp().m_schemaVersion = version;

    // 4, 5. the conversion from the old program
    bool startedAt103 = false;
    if (state.startsWith(kConversionPending)) {
        // The conversion is marked finished only after the heading initialisation and the series update
        // have both done all their work: a break in either leaves the mark as it is, and the next start
        // does them again (the series numbers that a finished update wrote get their titles back first).
        // Its windows work under the lock: nobody's answer is awaited meanwhile. They close themselves at
        // their end, their questions are answered by themselves and logged, and what they tell is kept and
        // told once the lock is let go (the lock is then taken again and the version read anew).
        std::optional<HeldMessageBoxes> told;
        std::optional<Vey::UnattendedAnswers> nobodyWaits;
        if (attended) {
            told.emplace();
            nobodyWaits.emplace();
        }
        const auto tell = [&] {
            nobodyWaits.reset();
            releaseLock();
            told.reset();
        };
        if (services.RunHeadingInitialisation(main, 100) != 1) {
            tell();
            return finish(-3);
        }
        startedAt103 = version == 103;
        bool seriesCleared = main.BeginTrans();
        for (const QString& sql : {SeriesNumbersToTitlesSql(), QStringLiteral("DELETE FROM WYST_SER"), QStringLiteral("DELETE FROM SERIA")})
            seriesCleared = seriesCleared && exec(sql);
        seriesCleared = seriesCleared && main.CommitTrans();
        if (!seriesCleared) {
            if (main.InTransaction())
                main.RollbackTrans();
            tell();
            VeyMessageBox(QStringLiteral("Błąd aktualizacji serii!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return finish(-3);
        }
        if (services.RunDescriptionUpdate(1) != 1) {
            tell();
            return finish(-3);
        }
        if (!exec(QStringLiteral("UPDATE PARAM SET PAR_CHR = '%1' WHERE PAR_ID = 11").arg(QuoteSQL(kConversionDone + state.mid(12), true)))) {
            tell();
            return finish(-3);
        }
        nobodyWaits.reset();
        if (told && !told->Empty()) {
            tell();
            if (const int taken = lockAndRead(); taken != 1)
                return finish(taken);
            startedAt103 = startedAt103 && version == 103;
            m_dbVersionBeforeUpgrade = version;
            VeyApp().m_schemaVersion = version;
        }
        told.reset();
    } else if (state.startsWith(kConversionInterrupted) || state.startsWith(kConversionStarted)) {
        return finish(-3);
    } else if (state.startsWith(kConversionError)) {
        releaseLock();
        VeyMessageBox(QStringLiteral("Podczas konwersji wystąpiły błędy.\r\nWykonaj archiwizację DOS-owej bazy danych\n\ri "
                                     "skontaktuj się z firmą VEY sp. z o.o."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        // Nobody attends a silent run: the restore wizard would wait for a person, so the question is not
        // asked and nothing is restored; the run reports the failed conversion and ends.
        if (m_silent || Vey::IsUnattended())
            return finish(-4);
        if (m_settings.m_bServerMachine &&
            VeyMessageBox(QStringLiteral("Czy odtworzyć bazę VEY Lumetra?"), Vey::MB_YESNO | Vey::MB_ICONINFORMATION) ==
                Vey::IDYES) {
            ShowStatus(false);
            services.RunDatabaseRestore();
        }
        return finish(-4);
    } else if (state.startsWith(kConversionDone)) {
        m_conversionNote = state.mid(kConversionDone.size());
    } else if (state.isEmpty()) {
        m_conversionNote.clear();
    }

    // 6. an old version: where the server runs is decided again, and the server backs up first (the
    // unattended updates have made sure of their backup before, and no one would answer the wizard)
    if (version != kSchemaVersion) {
        if (attended)
            heldUnderLock.emplace();
        CheckServerLocation(true);
        if (m_settings.m_bServerMachine && startup && !m_commandLineUpdate && !m_registryUpdate && GetBackupAge(true) != 0) {
            releaseLock();
            VeyMessageBox(QStringLiteral("W dniu dzisiejszym nie wykonano archiwizacji!\r\nPrzed aktualizacją uruchomi się "
                                         "kreator wykonywania archiwizacji bazy!"));
            ShowStatus(false);
            if (!RunBackupWizard(true)) {
                VeyMessageBox(QStringLiteral("Tworzenie archiwizacji danych nie powiodło się!\r\nPrzed aktualizacją danych "
                                             "należy wykonać archiwizację bazy!\r\nProgram zakończy działanie!"));
                return -1;
            }
            ShowStatus(true);
            if (const int taken = lockAndRead(); taken != 1)
                return finish(taken);
            m_dbVersionBeforeUpgrade = version;
            VeyApp().m_schemaVersion = version;
        }
    }

    // 7. the first start over a database of the old generation scans it: the user may decline
    if (version < 110) {
        ShowStatus(false);
        releaseLock();
        if (VeyMessageBox(QStringLiteral("Przy pierwszym uruchomieniu nowej wersji programu nastąpi skanowanie bazy danych.\n"
                                         "Operacja, w zależności od ilości danych, może zająć dużo czasu.\n"
                                         "Czy chcesz kontynuować?"),
                          Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDNO) {
            version = 999;
            // A running program (after a restore) ends; the start-up ends by the version's result.
            if (!startup && QCoreApplication::instance())
                QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        }
        ShowStatus(true);
        if (version != 999) {
            // Another program may have upgraded the library while the question was open.
            if (const int taken = lockAndRead(); taken != 1)
                return finish(taken);
            m_dbVersionBeforeUpgrade = version;
            VeyApp().m_schemaVersion = version;
        }
    }

    // 8. the upgrade, only where it may change the database
    int result = -1;
    int driverResult = 1;
    int transactionOpen = 0;
    QString notRun; // why the driver was not called where it would have been
    // The errors the upgrade's steps and windows told under the lock are why a failed upgrade stopped, which
    // an unattended update's result line says; where none told one, the server's message of the statement
    // that failed (which only the log had) is why, said by the failure at a start-up too.
    QStringList whyStopped;
    QString failedStatement;
    const bool upgradesHere = m_settings.m_bServerMachine || m_commandLineUpdate || m_registryUpdate;
    if (upgradesHere) {
        const int legacyOpen = services.IsLegacySkontrumOpen(q);
        if (legacyOpen > 0) {
            notRun = QStringLiteral("Uwaga! Wykryto otwarte, stare skontrum, którego nie można by było zamknąć w nowym "
                                    "programie.\n\nBaza danych nie zostanie zaktualizowana.\n\nMusisz uruchomić stary "
                                    "program i w starym programie dokończyć skontrum.");
            releaseLock();
            VeyMessageBox(notRun, Vey::MB_OK | Vey::MB_ICONERROR);
            result = -11;
        } else if (legacyOpen < 0) {
            // Whether an old stocktaking is open is not known: the database is not upgraded on a guess.
            notRun = QStringLiteral("Nie udało się sprawdzić, czy w bazie jest otwarte stare skontrum.\n\n"
                                    "Baza danych nie zostanie zaktualizowana.");
            releaseLock();
            VeyMessageBox(notRun, Vey::MB_OK | Vey::MB_ICONERROR);
            result = -11;
        } else {
            // Nobody waits on a message while the upgrade holds the lock: what its steps and windows would ask
            // is answered by itself and written to the log, what they tell is kept, and both that and what the
            // upgrade left undone are told once the lock is gone.
            if (!heldUnderLock)
                heldUnderLock.emplace();
            std::optional<Vey::UnattendedAnswers> nobodyWaits;
            if (attended)
                nobodyWaits.emplace();
            const UpgradeFailureNote failureNote;
            result = driverResult = services.UpgradeDatabaseSchema(version, transactionOpen, q, m_settings, startedAt103, startup, log);
            nobodyWaits.reset();
            for (const Vey::MessageBoxRequest& box : heldUnderLock->Kept())
                if ((box.flags & 0xF0) == Vey::MB_ICONERROR)
                    whyStopped << box.text;
            if (whyStopped.isEmpty())
                failedStatement = failureNote.Text();
        }
    }
    VeyApp().m_schemaVersion = version;

    // 9. current: the version text; 10. newer than the program; 11. still old. The driver's outcome
    // reports the incomplete schema, the unsupported version and the failed or remote upgrade.
    if (version == kSchemaVersion) {
        q.SetCompatibilityLevel(m_mainDbName, 100);
        QString digits;
        int noRow = 1;
        if (q.ExecScalarString(digits, &noRow, QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 11")) && !noRow) {
            m_dbVersionText = DatabaseVersionText(digits);
            result = 1;
        } else {
            m_dbVersionText = QStringLiteral("0.0");
        }
    } else if (version > kSchemaVersion) {
        m_dbVersionText = DatabaseVersionText(QString::number(version));
    }
    // At 2.27 the driver's own result tells whether it could complete the schema there. Where the driver
    // ran, its failure is this machine's, whatever the server location says. What the upgrade left undone
    // is read first, with the lock; the lock goes before the outcome is told.
    if (transactionOpen == 1)
        RollbackSchemaUpgradeStep(q, transactionOpen);
    const bool complete = version == kSchemaVersion && driverResult == 1;
    UpgradeWorkLeft::Left left;
    QString leftError;
    const bool leftRead = !upgradesHere || UpgradeWorkLeft::Read(&main, complete, left, &leftError);
    releaseLock();
    // A failed upgrade says why it stopped in an unattended update's result line; at a start-up (where that
    // was just shown) it says how the library is brought up to date. An upgrade not run says why itself.
    if (!failedStatement.isEmpty())
        whyStopped << failedStatement;
    const QString more = !upgradesHere || !notRun.isEmpty() ? QString()
                         : attended ? (failedStatement.isEmpty() ? QString() : failedStatement + QStringLiteral("\r\n")) + UpgradeJobAdvice()
                                    : whyStopped.join(QStringLiteral("\r\n"));
    if (ReportSchemaUpgradeOutcome(version, transactionOpen, version == kSchemaVersion ? driverResult : result, q,
                                   upgradesHere, log, &m_upgradeFailure, more) != 1) {
        result = -2;
        if (!notRun.isEmpty())
            m_upgradeFailure = notRun + QStringLiteral("\r\n") + m_upgradeFailure;
    }

    // What the upgrade has left undone in the library, where an upgrade runs: an unattended update says
    // it in its result line, the start-up in a message, at every start until it is done.
    if (upgradesHere) {
        if (leftRead && result != -2) {
            m_upgradeLeft = UpgradeWorkLeft::Text(left);
        } else if (leftRead) {
            // The keys are read only of a library whose schema is complete.
            left.keys.clear();
            m_upgradeLeft = UpgradeWorkLeft::Text(left);
        } else {
            m_upgradeLeft = QStringLiteral("Nie można odczytać, co aktualizacja bazy pozostawiła do zrobienia: ") + leftError;
        }
        if (!m_upgradeLeft.isEmpty()) {
            log.WriteLine(m_upgradeLeft);
            if (!m_commandLineUpdate && !m_registryUpdate)
                VeyMessageBox(m_upgradeLeft, Vey::MB_OK | Vey::MB_ICONWARNING);
        }
    }
    return finish(result);
}

int CVEY2000App::UpgradeBankDatabase()
{
    const CBankUpgrade::Outcome outcome = CBankUpgrade::Run(VeyApp().m_bankConnection, &VeyApp().m_mainConnection);
    // Told at every start where they hold: the pairs kept apart once, the keys missing until they are made.
    for (const QString& note : outcome.notes)
        VeyMessageBox(note, Vey::MB_OK | Vey::MB_ICONWARNING);
    if (outcome.result == -2) {
        const QString text =
            QStringLiteral("Aktualizacja bazy banku nie powiodła się. (kod %1 ; %2)").arg(QString::number(outcome.version), QString::number(outcome.code));
        VeyMessageBox(text);
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
    }
    return outcome.result;
}
