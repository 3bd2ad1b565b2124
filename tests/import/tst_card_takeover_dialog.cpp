// The take-over of the bank's card-file descriptions into the catalogue through its dialog and worker
// job, on real main and bank databases, offscreen: the question's wording, a run of eleven descriptions
// with a failure in the third, a statement's run, and a cancelled run finished by a second one.
#include "tests/browse/BrowseTestCase.h"

#include "browse/CSelectedBankStatement.h"
#include "browse/StatementRefresh.h"
#include "import/CCardTakeoverDlg.h"
#include "import/CCardTakeoverJob.h"
#include "tests/support/TestMessageBoxes.h"

#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

class TestCardTakeoverDialog : public BrowseTestCase {
    Q_OBJECT

    CSelectedBankStatement m_holder;
    QList<int> m_ids;
    int m_statement = 0;

    static QString Title(int n) { return n == 3 ? QStringLiteral("Trzeci opis") : QStringLiteral("Opis numer %1").arg(n); }

    void Prepare() override
    {
        m_holder.SetConnection(Bank());
        m_holder.SetBankLink(Main());
        m_ids.clear();
        m_statement = m_bank->scalar("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Karty 2026') RETURNING ZST_ID").toInt();
        for (int n = 1; n <= 11; ++n) {
            const QString text = QStringLiteral("001  akrt%1\r\n100  aNowak, Piotr\r\n245  a%2\rcPiotr Nowak\r\n").arg(QString::number(n), Title(n));
            const int id = m_bank->scalar(QStringLiteral("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES "
                                                         "(61, %1, 'Nowak', %2) RETURNING OPIS_ID")
                                              .arg(Quote(Title(n)), Quote(text)))
                               .toInt();
            QVERIFY(id > 0);
            m_ids << id;
            if (n <= 4)
                QVERIFY(m_bank->exec(QStringLiteral("INSERT INTO WYST_ZST VALUES (%1, %2)").arg(QString::number(m_statement), QString::number(id))));
        }
        // A book and a card already taken over wait for nothing.
        QVERIFY(m_bank->exec("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_PRZEJ) VALUES (11, 'Książka', 0), (61, 'Dawna karta', 1)"));
    }

    static QString Quote(const QString& s) { return QLatin1Char('\'') + QString(s).replace("'", "''") + QLatin1Char('\''); }

    int InCatalogue(const QString& title) { return m_db->scalar("SELECT count(*) FROM OPIS WHERE OPIS_TYTUL = " + Quote(title)).toInt(); }
    int Waiting() { return m_bank->scalar("SELECT count(*) FROM OPIS WHERE OPIS_TYP / 10 = 6 AND OPIS_PRZEJ = 0").toInt(); }
    int Mark(int id) { return m_bank->scalar(QStringLiteral("SELECT OPIS_PRZEJ FROM OPIS WHERE OPIS_ID = %1").arg(id)).toInt(); }

    void RefuseThird()
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_third() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN IF NEW.OPIS_TYTUL LIKE 'Trzeci%' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION refuse_third();"));
    }

    // Runs the dialog modally with the body run inside it; the dialog is closed after the body however it
    // ended.
    static void RunModal(QDialog& dlg, const std::function<void()>& body)
    {
        QTimer::singleShot(0, &dlg, [&dlg, body] {
            body();
            if (dlg.isVisible())
                dlg.done(QDialog::Rejected);
        });
        dlg.exec();
    }

    // Starts the run and waits for its end.
    static void RunToEnd(CCardTakeoverDlg& dlg)
    {
        dlg.OnTakeOver();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsJobRunning() && dlg.CancelButton()->isEnabled(), 30000);
        QCoreApplication::processEvents();
    }

private slots:
    void question_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("middle");
        QTest::newRow("1") << 1 << QStringLiteral("jest w tej chwili 1 opis do");
        QTest::newRow("3") << 3 << QStringLiteral("są w tej chwili 3 opisy do");
        QTest::newRow("5") << 5 << QStringLiteral("jest w tej chwili 5 opisów do");
        QTest::newRow("12") << 12 << QStringLiteral("jest w tej chwili 12 opisów do");
        QTest::newRow("22") << 22 << QStringLiteral("jest w tej chwili 22 opisów do");
    }
    void question()
    {
        QFETCH(int, count);
        QFETCH(QString, middle);
        QCOMPARE(CardTakeoverText::Question(count, true),
                 QStringLiteral("Czy na pewno chcesz przejąć wszystkie opisy BZCZ z banku opisów?\n\n W banku ") + middle +
                     QStringLiteral(" przejęcia.\n"));
    }

    // Eleven descriptions, the third refused by the catalogue: it stays waiting in the bank, unmarked;
    // the other ten are in the catalogue and marked.
    void elevenWithTheThirdFailing()
    {
        RefuseThird();
        TestMessageBoxes boxes;
        CCardTakeoverDlg dlg(nullptr, &m_holder);
        QCOMPARE(dlg.m_mode, 1);
        dlg.SetStatement(0);
        QSignalSpy catalogue(&StatementRefresh::Instance(), &StatementRefresh::refreshBankCatalogue);
        QSignalSpy statements(&StatementRefresh::Instance(), &StatementRefresh::refreshBankStatements);
        RunModal(dlg, [&dlg] {
            QVERIFY(dlg.Text().contains(QStringLiteral("W banku jest w tej chwili 11 opisów do przejęcia.")));
            RunToEnd(dlg);
            dlg.CancelButton()->click(); // "&Zamknij"
        });
        QCOMPARE(dlg.Job().Processed(), 11);
        QCOMPARE(dlg.Job().Failed(), 1);
        QCOMPARE(dlg.Progress()->value(), 11);
        for (int n = 1; n <= 11; ++n) {
            QCOMPARE(InCatalogue(Title(n)), n == 3 ? 0 : 1);
            QCOMPARE(Mark(m_ids[n - 1]), n == 3 ? 0 : 1);
        }
        QCOMPARE(Waiting(), 1);
        QVERIFY(dlg.Text().startsWith(QStringLiteral("Zakończone. Przejęto 10 opisów kartotekowych.")));
        QVERIFY(LogText().contains(QStringLiteral("(ZB_001)")));
        QCOMPARE(boxes.count(), 0);
        // The bank windows reload once the run is over.
        QCOMPARE(catalogue.size(), 1);
        QCOMPARE(statements.size(), 1);
        QCOMPARE(catalogue.first().at(0).toInt(), -1);

        // With the fault gone a second run takes the one left.
        QVERIFY(m_db->exec("DROP TRIGGER refuse ON OPIS"));
        CCardTakeoverDlg again(nullptr, &m_holder);
        RunModal(again, [&again] {
            QVERIFY(again.Text().contains(QStringLiteral("W banku jest w tej chwili 1 opis do przejęcia.")));
            RunToEnd(again);
            again.CancelButton()->click();
        });
        QCOMPARE(InCatalogue(Title(3)), 1);
        QCOMPARE(Waiting(), 0);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS WHERE OPIS_TYTUL LIKE 'Opis numer%' OR OPIS_TYTUL = 'Trzeci opis'"),
                 QStringLiteral("11"));
    }

    // One statement: only its waiting card-file descriptions.
    void oneStatement()
    {
        QVERIFY(m_bank->exec(QStringLiteral("UPDATE OPIS SET OPIS_PRZEJ = 1 WHERE OPIS_ID = %1").arg(m_ids[0])));
        TestMessageBoxes boxes;
        CCardTakeoverDlg dlg(nullptr, &m_holder);
        dlg.m_mode = 0;
        dlg.SetStatement(m_statement);
        RunModal(dlg, [&dlg] {
            QVERIFY(dlg.Text().contains(QStringLiteral("z danego zestawienia?\n\n W zestawieniu są w tej chwili 3 opisy do przejęcia.")));
            RunToEnd(dlg);
            dlg.CancelButton()->click();
        });
        QCOMPARE(dlg.Job().Processed(), 3);
        QCOMPARE(InCatalogue(Title(1)), 0); // taken over before, not again
        QCOMPARE(InCatalogue(Title(2)), 1);
        QCOMPARE(InCatalogue(Title(4)), 1);
        QCOMPARE(InCatalogue(Title(5)), 0);
        QCOMPARE(Waiting(), 7);
    }

    // Nothing waiting: the message and no dialog.
    void nothingToTakeOver()
    {
        QVERIFY(m_bank->exec("UPDATE OPIS SET OPIS_PRZEJ = 1"));
        TestMessageBoxes boxes;
        CCardTakeoverDlg dlg(nullptr, &m_holder);
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("W banku opisów nie ma opisów kartotekowych do przejęcia!")});
        QVERIFY(boxes.shown().first().flags & Vey::MB_ICONERROR);
    }

    // Cancelled after the first descriptions: those are in the catalogue and marked, the rest wait; a
    // second run takes the rest.
    void cancelledThenRepeated()
    {
        // Each save waits a little, so the cancel comes while the job runs.
        QVERIFY(m_db->exec("CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN PERFORM pg_sleep(0.15); RETURN NEW; END$$;"
                           "CREATE TRIGGER slow BEFORE INSERT ON OPIS FOR EACH ROW EXECUTE FUNCTION slow();"));
        TestMessageBoxes boxes;
        boxes.queueAnswer(Vey::IDYES);
        CCardTakeoverDlg dlg(nullptr, &m_holder);
        RunModal(dlg, [&dlg] {
            dlg.OnTakeOver();
            QTRY_VERIFY_WITH_TIMEOUT(dlg.Progress()->value() >= 2, 20000);
            dlg.CancelButton()->click(); // asks, Yes
            QVERIFY(!dlg.CancelButton()->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsJobRunning() && dlg.CancelButton()->isEnabled(), 20000);
            QCoreApplication::processEvents();
            QVERIFY(dlg.Text().startsWith(QStringLiteral("Przerwane! Przejęto ")));
            QVERIFY(dlg.TakeOverButton()->isEnabled());
            dlg.CancelButton()->click();
        });
        QCOMPARE(boxes.texts().value(0), QStringLiteral("Czy na pewno chcesz przerwać operację przejmowania opisów kartotekowych?"));
        const int done = dlg.Job().Processed();
        QVERIFY(done >= 2 && done < 11);
        QCOMPARE(Waiting(), 11 - done);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS").toInt(), done);

        QVERIFY(m_db->exec("DROP TRIGGER slow ON OPIS"));
        CCardTakeoverDlg again(nullptr, &m_holder);
        RunModal(again, [&again] {
            RunToEnd(again);
            again.CancelButton()->click();
        });
        QCOMPARE(Waiting(), 0);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS"), QStringLiteral("11"));
    }
};

QTEST_MAIN(TestCardTakeoverDialog)
#include "tst_card_takeover_dialog.moc"
