// The repository window and the repository reader dialog, offscreen, over a real repository and library.

#include "db/AppContext.h"
#include "circulation/CGlobalStatsDlg.h"
#include "db/Convert.h"
#include "repository/CLstRep.h"
#include "repository/CRepositoryReaderDlg.h"
#include "tests/repository/RepositoryTestCase.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYComboBox.h"
#include "ui/CVEYStatGrid.h"
#include "ui/CVEYEdit.h"
#include "ui/CVEYGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace {
// The refusal shown when the institution id is 0. It is compared whole, line breaks included, so a
// change of the program's wording has to be repeated here.
const QString kRegistration = QStringLiteral("Nie wprowadzono nazwy Placówki!\nWprowadź nazwę Placówki w Ustawieniach "
                                             "programu\nw zakładce Organizacja roku szkolnego");
}

// Drives the window and its dialogs by calling their handlers directly. The hooks m_exec, m_school
// and m_runSync are replaced, so no modal dialog waits for a user, and what was stored is read
// back through repo, not from the window. repoConn belongs to the fixture because each window
// keeps only a pointer to it; the windows are locals of the tests and so are gone before cleanup()
// closes it.
class TestWindow : public RepositoryTestCase {
    Q_OBJECT
    CSQLConnection repoConn;

    // Builds a window on the current test's repository. The opener sets the connection string on
    // each call and succeeds at once when repoConn is already connected, so the window may call it
    // again at any time.
    std::unique_ptr<CLstRep> window(int schoolId)
    {
        auto w = std::make_unique<CLstRep>(nullptr, &repoConn, &lib->connection(), [this] {
            repoConn.SetDSN(repo->connectionString());
            return repoConn.IsConnected() || repoConn.Open();
        });
        // Replaced before OnInitialUpdate(), so that the first update already sees this id; 0
        // plays a library that is not registered.
        w->m_school = [schoolId] { return schoolId; };
        w->resize(800, 500);
        w->OnInitialUpdate();
        return w;
    }

    // The institution's modification stamp as stored. It starts at the date given in init(), so a
    // test can tell an untouched stamp (2026-01-01) from one set to today.
    QString datam() { return repo->scalar(QStringLiteral("SELECT DATAM FROM uSzkola WHERE id = %1").arg(school)); }

private slots:
    void init() { QVERIFY(EmptyRepository("2026-01-01")); }
    // The window's own repository connection is closed before the next test and before the repository
    // database goes away.
    void cleanup() { repoConn.Close(); }

    void listsReadersAndCreatesOne()
    {
        // Inserted before the window opens, so the first listing has it. It gets no row in
        // uSzkCzytl, so the single row counted there later comes from the reader saved through the
        // dialog.
        repo->exec("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Adamska', 'Ala', 'Adamska Ala', '1a', 'SP')");
        TestMessageBoxes boxes;
        auto w = window(school);
        QVERIFY(w->m_grid && w->m_grid->IsOpen());
        QCOMPARE(w->m_grid->GetRowCount(), 1);
        QCOMPARE(w->m_grid->GetCellText(3, 0), QStringLiteral("Adamska"));
        QVERIFY(w->m_data->isEnabled());

        // "Nowy": a new reader typed and saved, assigned to this institution.
        w->m_exec = [](QDialog& d) {
            auto* dlg = qobject_cast<CRepositoryReaderDlg*>(&d);
            if (!dlg)
                return int(QDialog::Rejected);
            // The hook stands in for the modal loop: it initialises the dialog, fills it in,
            // presses OK and hands the result back to OnNowy().
            dlg->InitDialog();
            dlg->m_nazw->setText("Nowak");
            dlg->m_imie->setText("Jan");
            dlg->m_klasa->setText("3b");
            dlg->m_assigned->setChecked(true);
            dlg->OnOK();
            return dlg->result();
        };
        // Queued before OnNowy(), because the question comes up while OnOK() runs inside that
        // call.
        boxes.queueAnswer(Vey::IDYES);   // "Czy dane są poprawne?"
        w->OnNowy();
        QCOMPARE(repo->scalar("SELECT count(*) FROM uCzytl WHERE NAZIM = 'Nowak Jan'"), QStringLiteral("1"));
        QCOMPARE(repo->scalar("SELECT count(*) FROM uSzkCzytl"), QStringLiteral("1"));
        QCOMPARE(datam(), DateFromToday(0));
        // GetCellText() takes the column first, then the row. Asking for the current row also
        // checks that the list was read again and stands on the new reader.
        QCOMPARE(w->m_grid->GetCellText(3, w->m_grid->GetCurRow()), QStringLiteral("Nowak"));
    }

    void cancelAndDeleteLeaveTheStamp()
    {
        const int id = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Bury', 'Bolek', 'Bury Bolek', "
                                    "'2b', 'SP') RETURNING ID").toInt();
        TestMessageBoxes boxes;
        auto w = window(school);
        w->m_exec = [](QDialog& d) {
            auto* dlg = qobject_cast<CRepositoryReaderDlg*>(&d);
            dlg->InitDialog();
            dlg->OnCancel();
            return dlg->result();
        };
        w->OnDane();
        QCOMPARE(datam(), QStringLiteral("2026-01-01"));
        boxes.queueAnswer(Vey::IDYES);
        w->DeleteReader();
        // Deleting only sets V to 0: the row is still found by its ID, while the grid below no
        // longer lists it.
        QCOMPARE(repo->scalar(QStringLiteral("SELECT V FROM uCzytl WHERE ID = %1").arg(id)), QStringLiteral("0"));
        QCOMPARE(datam(), QStringLiteral("2026-01-01"));
        QCOMPARE(w->m_grid->GetRowCount(), 0);
        QVERIFY(!w->m_data->isEnabled());
    }

    void unregisteredLibrary()
    {
        TestMessageBoxes boxes;
        auto w = window(0);
        int opened = 0;
        // One counter serves both hooks, so 0 after the three commands means that neither a dialog
        // nor a synchronisation was started.
        w->m_exec = [&](QDialog&) { ++opened; return int(QDialog::Rejected); };
        w->m_runSync = [&] { ++opened; };
        w->OnNowy();
        w->OnDane();
        w->OnSynchronizuj();
        QCOMPARE(opened, 0);
        QCOMPARE(boxes.count(), 3);
        QCOMPARE(boxes.texts().first(), kRegistration);
        w->OnRowDblClk();   // a double-click opens the reader all the same
        QCOMPARE(opened, 1);
    }

    void unreachableRepository()
    {
        TestMessageBoxes boxes;
        // Built directly, not with window(), because the constructor itself calls the opener: the
        // message is there and the grid is missing before any OnInitialUpdate().
        CLstRep w(nullptr, &repoConn, &lib->connection(), [] { return false; });
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Brak połączenia")});
        QVERIFY(!w.m_grid);
        QVERIFY(!w.m_new->isEnabled() && !w.m_sync->isEnabled());
        QVERIFY(w.m_close->isEnabled());
    }

    // The repository lost after the window opened: "Synchronizuj" says so and runs no synchronisation.
    void synchroniseWithoutTheRepository()
    {
        // Only the opener's answer changes later; repoConn itself stays open. The test therefore
        // passes only if OnSynchronizuj() asks the opener again instead of relying on the earlier
        // success.
        bool reachable = true;
        CLstRep w0(nullptr, &repoConn, &lib->connection(), [&] {
            repoConn.SetDSN(repo->connectionString());
            return reachable && (repoConn.IsConnected() || repoConn.Open());
        });
        CLstRep* w = &w0;
        w->m_school = [this] { return school; };
        w->OnInitialUpdate();
        reachable = false;
        // Created after the window opened, so the texts compared below come from OnSynchronizuj()
        // alone.
        TestMessageBoxes boxes;
        int runs = 0;
        w->m_exec = [&](QDialog&) { ++runs; return int(QDialog::Accepted); };
        w->OnSynchronizuj();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Brak połączenia")});
        QCOMPARE(runs, 0);
    }

    // The global statistics ("Statystyka") whose statement the repository refuses (its table held by
    // another session): no table with its columns and no rows, nothing to print; the librarian is told.
    void unreadGlobalStatisticsAreNotShown_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("table");
        QTest::newRow("synthetic") << 0 << "uStatSyntetyk";
        QTest::newRow("quantities") << 1 << "uStatIlosc";
        // Kind 0 once more, with another table held: the synthetic statistics read the
        // institutions too, so a refusal there must empty the grid as well.
        QTest::newRow("institutions") << 0 << "uSzkola";
    }
    void unreadGlobalStatisticsAreNotShown()
    {
        QFETCH(int, kind);
        QFETCH(QString, table);
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uStatSyntetyk (idSzkola, miesiac, wypoz) VALUES (%1, 9, 4); "
                                          "INSERT INTO uStatIlosc (idSzkola, typ, iloscObecnie) VALUES (%1, 1, 3), (%1, 2, 1), "
                                          "(%1, 3, 4)").arg(school)));
        TestMessageBoxes boxes;
        auto w = window(school);
        // The table is held and released by the same thread that clicks OK, so a statement waiting
        // for the lock without limit would hang the test. Set after window(), which opens
        // repoConn.
        QVERIFY(LockWait::Holder::RefuseAfter(&repoConn));
        // The starting values fail the checks below if the hook never runs. The hook only records
        // what it finds, since QVERIFY cannot be used in a function that returns a value.
        bool ran = false, shownBefore = false, printAfter = true;
        QStringList after;
        QString title;
        w->m_exec = [&](QDialog& d) {
            auto* dlg = qobject_cast<CGlobalStatsDlg*>(&d);
            if (!dlg)
                return int(QDialog::Rejected);
            ran = true;
            dlg->m_kindList->setCurrentIndex(kind);
            dlg->m_ok->click();
            // The first click, with the table free, must show the institution's name in row 1;
            // otherwise an empty grid after the second click would prove nothing.
            shownBefore = dlg->Grid()->GetText(0, 1) == QStringLiteral("SP 1");
            {
                // The inner block frees the table as soon as the second click is done. If the lock
                // was not obtained the click is skipped, the first table stays in the grid and the
                // test fails instead of passing by accident.
                LockWait::Holder holder(repo->name(), table);
                if (holder.ok())
                    dlg->m_ok->click();
            }
            for (int r = 0; r < dlg->Grid()->GetRowCount(); ++r)
                for (int c = 0; c < dlg->Grid()->GetColCount(); ++c)
                    after.append(dlg->Grid()->GetText(c, r));
            title = dlg->Grid()->m_Title;
            printAfter = dlg->m_print->isEnabled();
            return int(QDialog::Rejected);
        };
        w->OnStatystyka();
        // Removed before the checks, because a failing check leaves the function at once and the
        // rows would stay behind.
        QVERIFY(repo->exec("DELETE FROM uStatSyntetyk; DELETE FROM uStatIlosc"));
        QVERIFY(ran);
        QVERIFY(shownBefore);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać danych statystyki globalnej."), qPrintable(boxes.texts().join('|')));
        QVERIFY2(after.join(QString()).isEmpty(), qPrintable(after.join('|')));
        QCOMPARE(title, QString());
        QVERIFY(!printAfter);
    }

    void dialogValidation_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("pesel");
        QTest::addColumn<QString>("message");
        const QString pw = QStringLiteral("Hasło musi mieć od 3 do 10 znaków\n\r\n\ri nie może rozpoczynać się od \"vey\".");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("2 characters") << "ab" << "" << pw;
        QTest::newRow("3 characters") << "abc" << "" << "";
        QTest::newRow("10 characters") << "abcdefghij" << "" << "";
        // Six characters, so the length is fine: only the beginning is refused, and in capitals
        // too.
        QTest::newRow("new vey") << "VEYabc" << "" << pw;
        QTest::newRow("pesel 10 digits") << "" << "0123456789" << "Numer PESEL musi być 11 cyfrową liczbą.";
        // The weights 1, 3, 7, 9, 1, 3, 7, 9, 1, 3 over 4405140135 give 101, and 10 - 1 = 9. The
        // last digit must be 9, so 8 is refused and the next row is accepted.
        QTest::newRow("pesel wrong check digit") << "" << "44051401358" << "Wpisany numeru PESEL jest nieprawidłowy.";
        QTest::newRow("pesel right") << "" << "44051401359" << "";
    }
    void dialogValidation()
    {
        QFETCH(QString, password);
        QFETCH(QString, pesel);
        QFETCH(QString, message);
        TestMessageBoxes boxes;
        CRepositoryReaderDlg dlg(nullptr, &repo->connection(), &lib->connection(), school);
        dlg.InitDialog();
        dlg.m_nazw->setText("Nowak");
        dlg.m_imie->setText("Jan");
        dlg.m_klasa->setText("3b");
        dlg.m_haslo->setText(password);
        dlg.m_pesel->setText(pesel);
        QCOMPARE(dlg.Validate(), message.isEmpty());
        // value(0) is an empty string when no box was shown, so the accepted rows are checked for
        // silence by the same line.
        QCOMPARE(boxes.texts().value(0), message);
    }

    void dialogFieldRules()
    {
        TestMessageBoxes boxes;
        CRepositoryReaderDlg dlg(nullptr, &repo->connection(), &lib->connection(), school);
        dlg.InitDialog();
        dlg.m_haslo->setText("abcdefghijk");
        QCOMPARE(dlg.m_haslo->text().size(), 10);   // an 11th character cannot be typed
        dlg.m_nazw->setText("Nowak");
        dlg.m_imie->setText("Jan");
        dlg.m_klasa->setText("");   // a class is required
        dlg.m_haslo->clear();
        // With the password cleared, the empty class is the only thing left to refuse. This
        // refusal shows no message box, unlike those for the password and PESEL.
        QVERIFY(!dlg.Validate());
        QCOMPARE(boxes.count(), 0);
    }

    void teacherBoxAndKeptPassword()
    {
        // As a new password this one would be refused for its beginning; it passes below because
        // it was loaded and not touched.
        const int id = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, HASLO) VALUES ('Cis', 'Celina', "
                                    "'Cis Celina', '4c', 'SP', 'veyabc') RETURNING ID").toInt();
        TestMessageBoxes boxes;
        CRepositoryReaderDlg dlg(nullptr, &repo->connection(), &lib->connection(), school);
        // Set before InitDialog(), which loads the reader with this ID.
        dlg.m_repositoryId = id;
        dlg.InitDialog();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Cis Celina"));
        QVERIFY(dlg.Validate());   // the shown "vey..." password left as it is
        dlg.m_teacher->setChecked(true);
        // setChecked() does not emit clicked(), so the handler is called by hand. Ticking puts "N"
        // into the hidden class field, and unticking brings "4c" back.
        dlg.OnTeacherClicked(true);
        QCOMPARE(dlg.m_klasa->text(), QStringLiteral("N"));
        QVERIFY(dlg.m_klasa->isHidden());
        dlg.m_teacher->setChecked(false);
        dlg.OnTeacherClicked(false);
        QCOMPARE(dlg.m_klasa->text(), QStringLiteral("4c"));
        // OK without a change closes without a question.
        dlg.OnOK();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // The class went from "4c" to "N" and back, which must not count as a change.
        QVERIFY(!dlg.m_changed);
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
