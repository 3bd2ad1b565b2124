// The repository reader dialog's arrears page and its "&Aktualizuj", offscreen, over a real repository
// and a real library database: arrears added, edited and deleted through their form; the library's own
// reader found through his link and brought up to date; a refused save leaving both databases as they were.

#include "db/AppContext.h"
#include "db/Convert.h"
#include "repository/CArrears.h"
#include "repository/CArrearsEditDlg.h"
#include "repository/CRepositoryReaderDlg.h"
#include "tests/repository/RepositoryTestCase.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

class TestReaderDialog : public RepositoryTestCase {
    Q_OBJECT
    int other = 0;
    int repoId = 0, libId = 0;

    std::unique_ptr<CRepositoryReaderDlg> dialog(int id)
    {
        auto d = std::make_unique<CRepositoryReaderDlg>(nullptr, &repo->connection(), &lib->connection(), school);
        d->m_repositoryId = id;
        d->InitDialog();
        return d;
    }

    // The arrears form run by the dialog: filled by `fill` and confirmed.
    void answerForm(CRepositoryReaderDlg& d, std::function<void(CArrearsEditDlg&)> fill, QString* title = nullptr)
    {
        d.m_exec = [fill, title](QDialog& q) {
            auto* form = qobject_cast<CArrearsEditDlg*>(&q);
            if (!form)
                return int(QDialog::Rejected);
            form->InitDialog();
            if (title)
                *title = form->windowTitle();
            fill(*form);
            form->OnOK();
            return form->result();
        };
    }

    QStringList arrearsShown(CRepositoryReaderDlg& d)
    {
        QStringList rows;
        for (int i = 0; i < d.m_arrears->topLevelItemCount(); ++i)
            rows << d.m_arrears->topLevelItem(i)->text(0) + QLatin1Char('=') + d.m_arrears->topLevelItem(i)->text(1);
        return rows;
    }

private slots:
    void init()
    {
        QVERIFY(EmptyRepository("2026-01-01"));
        QVERIFY(lib->exec("DELETE FROM uCZYTL"));
        other = repo->scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('Gimnazjum nr 2 w Lesie', '2026-01-01') RETURNING id").toInt();
        repoId = repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, ADRES, HASLO, V, DATAAM) VALUES ('Lis', 'Ola', "
                              "'Lis Ola', '5a', 'SP', 'Leśna 2', 'veyabcdefg', 1, '2026-01-01') RETURNING ID").toInt();
        // The library reader's id differs from the repository reader's.
        libId = lib->scalar("INSERT INTO uCZYTL (ID, NAZW, IMIE, NAZIM, KLASA, SZK, ADRES, HASLO, V, DATAAM) VALUES (700, 'Lis', "
                            "'Ola', 'Lis Ola', '5a', 'SP', 'Leśna 2', 'veyhijklmn', 1, '2026-01-01') RETURNING ID").toInt();
        QVERIFY(repoId > 0 && libId > 0);
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, %3)")
                               .arg(QString::number(school), QString::number(repoId), QString::number(libId))));
    }

    void arrearsAddedEditedDeleted()
    {
        TestMessageBoxes boxes;
        auto d = dialog(repoId);
        QVERIFY(d->m_newArrears->isEnabled());
        QCOMPARE(arrearsShown(*d), QStringList());

        QString title;
        answerForm(*d, [](CArrearsEditDlg& f) {
            QCOMPARE(f.m_school->count(), 2);   // the registered institutions, by name
            f.m_school->setCurrentIndex(f.m_school->findText("Gimnazjum nr 2 w Lesie"));
            f.m_count->setText("3");
        }, &title);
        d->OnNewArrears();
        QCOMPARE(title, QStringLiteral("Nowa zaległość"));
        // Typed as the institution's name in another letter case.
        answerForm(*d, [](CArrearsEditDlg& f) {
            f.m_school->setEditText("sp 1");
            f.m_count->setText("1");
        });
        d->OnNewArrears();
        QCOMPARE(arrearsShown(*d), (QStringList{"Gimnazjum nr 2 w Lesie=3", "SP 1=1"}));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT string_agg(ID_CZ || ':' || IDSZKOL || ':' || ILOSC, ',' ORDER BY ID_ZAL) "
                                             "FROM uZaleglosci")),
                 QStringLiteral("%1:%2:3,%1:%3:1").arg(QString::number(repoId), QString::number(other), QString::number(school)));

        // "&Edytuj" needs a selection, then opens the row with its values.
        d->OnEditArrears();
        QCOMPARE(boxes.texts(), QStringList{"Nie wybrano zaległości"});
        d->m_arrears->topLevelItem(0)->setSelected(true);
        QString shownSchool, shownCount;
        answerForm(*d, [&](CArrearsEditDlg& f) {
            shownSchool = f.m_school->currentText();
            shownCount = f.m_count->text();
            f.m_count->setText("7");
        }, &title);
        d->OnEditArrears();
        QCOMPARE(title, QStringLiteral("Edycja zaległości"));
        QCOMPARE(shownSchool, QStringLiteral("Gimnazjum nr 2 w Lesie"));
        QCOMPARE(shownCount, QStringLiteral("3"));
        QCOMPARE(arrearsShown(*d), (QStringList{"Gimnazjum nr 2 w Lesie=7", "SP 1=1"}));

        // "&Usuń" deletes the selected row without a question.
        boxes.clear();
        d->m_arrears->topLevelItem(1)->setSelected(true);
        d->OnDeleteArrears();
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(arrearsShown(*d), QStringList{"Gimnazjum nr 2 w Lesie=7"});

        // A new reader has no arrears to add yet.
        auto fresh = dialog(0);
        QVERIFY(!fresh->m_newArrears->isEnabled());
        QVERIFY(!fresh->m_update->isEnabled());
    }

    // The arrears row refused by the server as "&Edytuj" opens it (a lock held by another session): the
    // form does not open empty, and no OK writes over the row.
    void unreadArrearsAreNotEdited()
    {
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (%1, %2, 3)")
                               .arg(QString::number(repoId), QString::number(other))));
        const QString stored = "SELECT string_agg(IDSZKOL || ':' || ILOSC, ',') FROM uZaleglosci";
        const QString before = repo->scalar(stored);
        TestMessageBoxes boxes;
        auto d = dialog(repoId);
        QCOMPARE(d->m_arrears->topLevelItemCount(), 1);
        d->m_arrears->topLevelItem(0)->setSelected(true);
        QVERIFY(LockWait::Holder::RefuseAfter(&repo->connection()));
        LockWait::Holder holder(repo->name(), "uZaleglosci");
        QVERIFY(holder.ok());
        bool opened = false;
        d->m_exec = [&](QDialog& q) {
            auto* form = qobject_cast<CArrearsEditDlg*>(&q);
            // Were the form to open, the librarian types a school and a count and presses OK, the lock gone.
            QTimer::singleShot(200, form, [&, form] {
                opened = true;
                holder.Release();
                form->m_school->setEditText("SP 1");
                form->m_count->setText("1");
                form->OnOK();
                if (form->isVisible())
                    form->done(QDialog::Rejected);
            });
            return form->exec();
        };
        d->OnEditArrears();
        holder.Release();
        QVERIFY(Sql::Exec(&repo->connection(), "SET lock_timeout = 0"));
        QVERIFY(!opened);
        QCOMPARE(repo->scalar(stored), before);
        QVERIFY2(boxes.anyContains("Nie udało się odczytać zaległości."), qPrintable(boxes.texts().join(" | ")));
    }

    void arrearsFormChecks_data()
    {
        QTest::addColumn<QString>("schoolText");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("no school") << "  " << "2" << "Brak nazwy szkoły!";
        QTest::newRow("no count") << "SP 1" << "" << "Brak ilości!";
        QTest::newRow("unknown school") << "SP 9" << "2" << "Nie ma takiej szkoły w repozytorium!";
        QTest::newRow("school by number") << "#" << "2" << "";
    }
    void arrearsFormChecks()
    {
        QFETCH(QString, schoolText);
        QFETCH(QString, count);
        QFETCH(QString, message);
        if (schoolText == "#")
            schoolText = QString::number(school);
        TestMessageBoxes boxes;
        CArrearsEditDlg f(nullptr, &repo->connection(), repoId);
        f.InitDialog();
        f.m_school->setEditText(schoolText);
        f.m_count->setText(count);
        f.OnOK();
        QCOMPARE(boxes.texts().value(0), message);
        QCOMPARE(f.result(), message.isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(repo->scalar("SELECT count(*)  FROM uZaleglosci"), message.isEmpty() ? QStringLiteral("1") : QStringLiteral("0"));
        if (message.isEmpty())
            QCOMPARE(f.Row().schoolId, school);
        // Letters cannot be typed into the count.
        f.m_count->clear();
        QTest::keyClicks(f.m_count, "x9");
        QCOMPARE(f.m_count->text(), QStringLiteral("9"));
    }

    // "&Aktualizuj": the library's reader is the one his link names; after the question the reader is
    // saved in the repository and the library's reader takes the new data.
    void updateReachesTheLinkedLibraryReader()
    {
        // A repository reader whose id is the library reader's, and a library reader whose id is the
        // repository reader's: neither is written.
        QVERIFY(repo->exec(QStringLiteral("INSERT INTO uCzytl (ID, NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES (%1, 'Obcy', 'Jan', "
                                          "'Obcy Jan', '1a', 'SP', 1)").arg(libId)));
        const int bystander = lib->scalar(QStringLiteral("INSERT INTO uCZYTL (ID, NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES (%1, "
                                                         "'Obcy', 'Jan', 'Obcy Jan', '1a', 'SP', 1) RETURNING ID").arg(repoId)).toInt();
        QVERIFY(bystander == repoId);
        TestMessageBoxes boxes;
        QStringList schools{"sp"};
        auto d = dialog(repoId);
        d->m_schools = &schools;
        QCOMPARE(d->m_libraryId, libId);
        QVERIFY(d->m_update->isEnabled());
        d->m_klasa->setText("6a");
        d->m_adres->setText("Polna 7");
        d->m_szk->setEditText("SP");
        boxes.queueAnswer(Vey::IDYES);
        d->m_update->click();
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Czy chcesz aktualizować dane: \r\nLis Ola, 5a SP?"));
        QCOMPARE(boxes.shown().value(0).caption, QStringLiteral("Aktualizacja danych"));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(d->m_changed);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA || '|' || ADRES || '|' || DATAAM FROM uCzytl WHERE ID = %1").arg(repoId)),
                 QStringLiteral("6a|Polna 7|") + DateFromToday(0));
        QCOMPARE(lib->scalar(QStringLiteral("SELECT KLASA || '|' || ADRES || '|' || DATAAM FROM uCZYTL WHERE ID = %1").arg(libId)),
                 QStringLiteral("6a|Polna 7|") + DateFromToday(0));
        // The library keeps its own password on this path; the other reader is untouched.
        QCOMPARE(lib->scalar(QStringLiteral("SELECT HASLO FROM uCZYTL WHERE ID = %1").arg(libId)), QStringLiteral("veyhijklmn"));
        QCOMPARE(lib->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID = %1").arg(bystander)), QStringLiteral("1a"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA || COALESCE(DATAAM, '-') FROM uCzytl WHERE ID = %1").arg(libId)),
                 QStringLiteral("1a-"));
        QCOMPARE(schools, QStringList{"SP"});
    }

    // Each field changed alone is saved by "&Aktualizuj" in the repository and reaches the library's reader.
    void updateOfOneFieldAlone_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        QTest::newRow("PESEL") << "pesel" << "PESEL" << "15031205678";
        QTest::newRow("telephone") << "tel" << "TEL" << "600700800";
        QTest::newRow("remarks") << "uwagi" << "UWAGI" << "legitymacja 12/2026";
        QTest::newRow("barcode") << "kod" << "KOD" << "4691234";
    }
    void updateOfOneFieldAlone()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, value);
        TestMessageBoxes boxes;
        auto d = dialog(repoId);
        CVEYEdit* edit = field == "pesel" ? d->m_pesel : field == "tel" ? d->m_tel : field == "uwagi" ? d->m_uwagi : d->m_kod;
        edit->setText(value);
        boxes.queueAnswer(Vey::IDYES);
        d->OnUpdateLibrary();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Czy chcesz aktualizować dane: \r\nLis Ola, 5a SP?")});
        QCOMPARE(d->result(), int(QDialog::Accepted));
        const QString read = QStringLiteral("SELECT COALESCE(%1, '') FROM %2 WHERE ID = %3");
        QCOMPARE(repo->scalar(read.arg(column, QStringLiteral("uCzytl"), QString::number(repoId))), value);
        QCOMPARE(lib->scalar(read.arg(column, QStringLiteral("uCZYTL"), QString::number(libId))), value);
    }

    // The library's reader changed at a desk before the repository's "&Aktualizuj" (not synchronised yet):
    // the library takes only what the window changed, the desk's change stays for the next synchronisation.
    void updateKeepsTheLibrarysOwnChange()
    {
        QVERIFY(lib->exec(QStringLiteral("UPDATE uCZYTL SET TEL = '600100200', UWAGI = 'legitymacja', DATAAM = '%1' WHERE ID = %2")
                              .arg(DateFromToday(0), QString::number(libId))));
        TestMessageBoxes boxes;
        auto d = dialog(repoId);
        d->m_klasa->setText("6a");
        boxes.queueAnswer(Vey::IDYES);
        d->OnUpdateLibrary();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(lib->scalar(QStringLiteral("SELECT KLASA || '|' || ADRES || '|' || TEL || '|' || UWAGI FROM uCZYTL WHERE ID = %1").arg(libId)),
                 QStringLiteral("6a|Leśna 2|600100200|legitymacja"));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA || '|' || COALESCE(TEL, '') FROM uCzytl WHERE ID = %1").arg(repoId)),
                 QStringLiteral("6a|"));
    }

    // Taken off this institution on the same save: the repository reader is saved without the link and
    // the library's reader is left alone.
    void updateOfAReaderTakenOffThisInstitution()
    {
        TestMessageBoxes boxes;
        auto d = dialog(repoId);
        d->m_klasa->setText("6a");
        d->m_assigned->setChecked(false);
        boxes.queueAnswer(Vey::IDYES);
        d->OnUpdateLibrary();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA FROM uCzytl WHERE ID = %1").arg(repoId)), QStringLiteral("6a"));
        QCOMPARE(repo->scalar("SELECT count(*) FROM uSzkCzytl"), QStringLiteral("0"));
        QCOMPARE(lib->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID = %1").arg(libId)), QStringLiteral("5a"));
    }

    void updateAnsweredNoOrUnchanged()
    {
        TestMessageBoxes boxes;
        auto d = dialog(repoId);
        d->m_klasa->setText("6a");
        boxes.queueAnswer(Vey::IDNO);
        d->OnUpdateLibrary();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA FROM uCzytl WHERE ID = %1").arg(repoId)), QStringLiteral("5a"));
        // Nothing changed: nothing written, the dialog stays.
        auto same = dialog(repoId);
        boxes.clear();
        boxes.queueAnswer(Vey::IDYES);
        same->OnUpdateLibrary();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(!same->m_changed);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT DATAAM FROM uCzytl WHERE ID = %1").arg(repoId)), QStringLiteral("2026-01-01"));
    }

    void updateWithoutLibraryReader()
    {
        TestMessageBoxes boxes;
        // Linked to this school but not taken in by the library yet.
        QVERIFY(repo->exec(QStringLiteral("UPDATE uSzkCzytl SET ID_CZ_LOKAL = 0 WHERE ID_CZ = %1").arg(repoId)));
        auto d = dialog(repoId);
        QCOMPARE(d->m_libraryId, 0);
        d->OnUpdateLibrary();
        QCOMPARE(boxes.texts(), QStringList{"Lis Ola, 5a SP\r\nnie występuje na liście czytelników"});
        // Linked to a library reader who is gone.
        QVERIFY(repo->exec(QStringLiteral("UPDATE uSzkCzytl SET ID_CZ_LOKAL = %1 WHERE ID_CZ = %2").arg(QString::number(libId + 500), QString::number(repoId))));
        auto gone = dialog(repoId);
        boxes.clear();
        gone->OnUpdateLibrary();
        QCOMPARE(boxes.texts(), QStringList{"Lis Ola, 5a SP\r\nnie występuje na liście czytelników"});
    }

    // A save the repository refuses (the code belongs to another reader) writes nothing in either database.
    void refusedUpdateWritesNothing()
    {
        QVERIFY(repo->exec("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, KOD, V) VALUES ('Kot', 'Ela', 'Kot Ela', '2b', "
                           "'SP', 'K-77', 1)"));
        TestMessageBoxes boxes;
        auto d = dialog(repoId);
        d->m_kod->setText("K-77");
        d->m_klasa->setText("6a");
        boxes.queueAnswer(Vey::IDYES);
        d->OnUpdateLibrary();
        QCOMPARE(boxes.count(), 2);
        QVERIFY(boxes.texts().at(1).contains("K-77"));
        QCOMPARE(d->m_kod->hasFocus() || d->focusWidget() == d->m_kod, true);
        QVERIFY(!d->m_changed);
        QCOMPARE(repo->scalar(QStringLiteral("SELECT KLASA || '|' || COALESCE(KOD, '') FROM uCzytl WHERE ID = %1").arg(repoId)),
                 QStringLiteral("5a|"));
        QCOMPARE(lib->scalar(QStringLiteral("SELECT KLASA FROM uCZYTL WHERE ID = %1").arg(libId)), QStringLiteral("5a"));
    }
};

QTEST_MAIN(TestReaderDialog)
#include "tst_reader_dialog.moc"
