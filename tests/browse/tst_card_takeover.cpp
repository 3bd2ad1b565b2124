// The take-over of a bank card-file description into the library catalogue, on real main and bank
// databases, with a failure between the two databases and the take-over repeated.
#include "BrowseTestCase.h"

#include "browse/CSelectedBankStatement.h"
#include "browse/CardTakeover.h"
#include "db/SqlStatement.h"
#include "tests/support/CrossedSessions.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestMessageBoxes.h"

#include <thread>

class TestCardTakeover : public BrowseTestCase {
    Q_OBJECT

    int m_bankId = 0;
    CSelectedBankStatement m_holder;

    void Prepare() override
    {
        const QString text = "001  avey2000\r\n100  aNowak, Piotr\r\n245  aKamienie na szaniec\rcAleksander Kamiński\r\n";
        m_bankId = m_bank->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE) VALUES (61, 'Kamienie', 'Nowak', '" +
                                  QString(text).replace("'", "''") + "') RETURNING OPIS_ID")
                       .toInt();
        QVERIFY(m_bankId > 0);
        QCOMPARE(EnsureDeletedDescriptionsStatement(Bank()), 3);
        m_holder.SetConnection(Bank());
        m_holder.SetBankLink(Main());
    }

    QString CatalogueCount() { return m_db->scalar("SELECT count(*) FROM OPIS WHERE OPIS_TYTUL = 'Kamienie na szaniec'"); }
    QString BankMark() { return m_bank->scalar(QStringLiteral("SELECT OPIS_PRZEJ FROM OPIS WHERE OPIS_ID = %1").arg(m_bankId)); }

private slots:
    void takeOver()
    {
        TestMessageBoxes boxes;
        CardTakeover t(m_holder);
        QCOMPARE(t.TakeOver(m_bankId), CardTakeover::Done);
        QCOMPARE(CatalogueCount(), QStringLiteral("1"));
        QCOMPARE(BankMark(), QStringLiteral("1"));
        QCOMPARE(CardTakeover::CatalogueIdOf(Main(), m_bankId), t.CatalogueId());
        // Once more: nothing new in the catalogue.
        QCOMPARE(t.TakeOver(m_bankId), CardTakeover::Done);
        QVERIFY(t.WasInCatalogue());
        QCOMPARE(CatalogueCount(), QStringLiteral("1"));
        QCOMPARE(boxes.count(), 0);
    }

    void notACard()
    {
        const int book = m_bank->scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (11, 'Książka') RETURNING OPIS_ID").toInt();
        CardTakeover t(m_holder);
        QCOMPARE(t.TakeOver(book), CardTakeover::NotCard);
        QCOMPARE(m_db->scalar("SELECT count(*) FROM OPIS"), QStringLiteral("0"));
    }

    // The bank cannot be read: a failure with the server's reason, in the log and, unless quiet, on the
    // screen; nothing is saved.
    void failedReadIsAFailureWithItsReason_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("statement window") << false;
        QTest::newRow("take-over job") << true;
    }

    void failedReadIsAFailureWithItsReason()
    {
        QFETCH(bool, quiet);
        QVERIFY(m_bank->exec("ALTER TABLE OPIS RENAME COLUMN OPIS_TYP TO OPIS_RODZAJ"));
        const QString reason = QStringLiteral("Nie można odczytać opisu nr %1 z banku opisów: ").arg(m_bankId);
        const qsizetype logged = LogText().count(reason);
        TestMessageBoxes boxes;
        CardTakeover t(m_holder);
        QCOMPARE(t.TakeOver(m_bankId, quiet), CardTakeover::SaveFailed);
        QCOMPARE(boxes.count(), quiet ? 0 : 1);
        if (!quiet) {
            QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_001)")));
            QVERIFY(boxes.texts().first().contains(reason));
            QVERIFY(boxes.texts().first().contains(QStringLiteral("opis_typ")));
        }
        QCOMPARE(LogText().count(reason), logged + 1);
        QCOMPARE(CatalogueCount(), QStringLiteral("0"));
    }

    // The bank mark fails after the catalogue committed; the repeated take-over completes the work.
    void failureBetweenTheDatabasesThenRepeated()
    {
        QVERIFY(m_bank->exec("CREATE FUNCTION refuse_mark() RETURNS trigger LANGUAGE plpgsql AS "
                             "$$BEGIN RAISE EXCEPTION 'mark refused'; END$$;"
                             "CREATE TRIGGER refuse BEFORE UPDATE ON OPIS FOR EACH ROW EXECUTE FUNCTION refuse_mark();"));
        TestMessageBoxes boxes;
        CardTakeover t(m_holder);
        QCOMPARE(t.TakeOver(m_bankId), CardTakeover::MarkFailed);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("Błąd podczas przejęcia opisu kartotekowego! (ZB_002, 1)")});
        QCOMPARE(CatalogueCount(), QStringLiteral("1"));
        QCOMPARE(BankMark(), QStringLiteral("0"));
        QVERIFY(LogText().contains(QStringLiteral("(ZB_002, 1)")));

        QVERIFY(m_bank->exec("DROP TRIGGER refuse ON OPIS"));
        boxes.clear();
        QCOMPARE(t.TakeOver(m_bankId), CardTakeover::Done);
        QVERIFY(t.WasInCatalogue());
        QCOMPARE(CatalogueCount(), QStringLiteral("1"));
        QCOMPARE(BankMark(), QStringLiteral("1"));
        QCOMPARE(m_bank->scalar("SELECT count(*) FROM K_ZESTAW k JOIN ZESTAW z ON z.ZST_ID = k.WST_ZST_ID WHERE z.ZST_WWW = 4"),
                 QStringLiteral("1"));
        QCOMPARE(boxes.count(), 0);
    }

    // The catalogue save fails: neither database changes.
    void catalogueFailureChangesNothing()
    {
        QVERIFY(m_db->exec("CREATE FUNCTION refuse_key() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN RAISE EXCEPTION 'key refused'; END$$;"
                           "CREATE TRIGGER refuse BEFORE INSERT ON OPIS_Z_BANKU FOR EACH ROW EXECUTE FUNCTION refuse_key();"));
        TestMessageBoxes boxes;
        CardTakeover t(m_holder);
        QCOMPARE(t.TakeOver(m_bankId), CardTakeover::SaveFailed);
        QVERIFY(boxes.anyContains(QStringLiteral("(ZB_001)")));
        QCOMPARE(CatalogueCount(), QStringLiteral("0"));
        QCOMPARE(BankMark(), QStringLiteral("0"));
    }

    // The take-over's transaction takes the lock of the kept search texts before it writes anything, as
    // every save does: while a job of many links holds that table, it waits with no row of its own.
    void takeOverWaitsForAJobOfManyLinksBeforeWriting()
    {
        TestMessageBoxes boxes;
        CardTakeover t(m_holder);
        CardTakeover::Result result = CardTakeover::SaveFailed;
        QCOMPARE(LinkTextsHeld::WhileHeld(m_db->connectionString(), LockWait::BackendPid(*Main()),
                                          [&] { result = t.TakeOver(m_bankId, true); }),
                 QStringLiteral("0/1"));
        QCOMPARE(result, CardTakeover::Done);
        QCOMPARE(CatalogueCount(), QStringLiteral("1"));
    }

    // A take-over that the server cancels as a deadlock is run once more, whole, before anything is
    // shown: another session holds the author's group row that the save waits for, then asks for the
    // title row the save has just updated; the take-over, which waits the shorter time before the server
    // looks for a deadlock, is the one cancelled. The pause before the second run waits here until the
    // other session has committed.
    void takeOverCancelledAsADeadlockRunsAgain()
    {
        QVERIFY(m_db->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON) "
                           "VALUES (7, 7, 'F', '', 'Nowak, Piotr', 'Nowak, Piotr', '100000000', 2);"
                           "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST, KTYT_TYP_DOK) "
                           "VALUES (201, '', 'Kamienie na szaniec', '100000000')"));
        DeadlockCross other(m_db->connectionString(), *Main(), "UPDATE HASLA_OS SET HOS_ICON = 2 WHERE HOS_ID = 7",
                            "UPDATE KAT_TYTUL SET KTYT_DODAT = '' WHERE KTYT_ID = 201");
        TestMessageBoxes boxes;
        CardTakeover takeover(m_holder);
        const CardTakeover::Result result = takeover.TakeOver(m_bankId);
        const bool crossed = other.Finish();
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(" | ")));
        QCOMPARE(result, CardTakeover::Done);
        QVERIFY2(crossed, qPrintable(other.State()));
        QCOMPARE(CatalogueCount(), QStringLiteral("1"));
        QCOMPARE(BankMark(), QStringLiteral("1"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT count(*) FROM WYST_HOS WHERE WST_HOS_ID = 7 AND WST_OPIS_ID = %1")
                                  .arg(takeover.CatalogueId())),
                 QStringLiteral("1"));
    }

    // The bank description is deleted (at another workstation) after the catalogue committed its copy
    // and before the bank's mark: the take-over is done, and the user is told that the bank had no row
    // left to mark, not of a failure.
    void deletedFromTheBankMeanwhileIsToldAsItIs()
    {
        QVERIFY(m_bank->exec("ALTER FUNCTION vey_bank_przejmij_krt(integer) RENAME TO mark_after_delete;"
                             "CREATE FUNCTION vey_bank_przejmij_krt(p integer) RETURNS smallint LANGUAGE plpgsql AS "
                             "$$BEGIN DELETE FROM WYST_ZST WHERE WST_OPIS_ID = p; DELETE FROM OPIS WHERE OPIS_ID = p; "
                             "RETURN mark_after_delete(p); END$$"));
        TestMessageBoxes boxes;
        CardTakeover t(m_holder);
        QCOMPARE(t.TakeOver(m_bankId), CardTakeover::Done);
        QCOMPARE(CatalogueCount(), QStringLiteral("1"));
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(!boxes.texts().first().contains(QStringLiteral("ZB_002")), qPrintable(boxes.texts().first()));
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("przejęto do katalogu (opis nr %1), ale w międzyczasie usunięto go z banku")
                                                    .arg(t.CatalogueId())),
                 qPrintable(boxes.texts().first()));
        QVERIFY(LogText().contains(QStringLiteral("w międzyczasie usunięto go z banku")));
    }

    // "Hide all descriptions not taken over" beside a take-over: the hiding passes over the card that
    // the other session takes over meanwhile (its update checks the mark itself), and a take-over after
    // a hiding takes the card out of "Usunięte opisy"; the card ends taken over, only in "Przejęte opisy".
    void hidingAllBesideATakeOver_data()
    {
        QTest::addColumn<bool>("takeOverFirst");
        QTest::newRow("take-over holds the row") << true;
        QTest::newRow("hiding first") << false;
    }
    void hidingAllBesideATakeOver()
    {
        QFETCH(bool, takeOverFirst);
        const QString lists = QStringLiteral("SELECT coalesce(string_agg(z.ZST_WWW::text, ',' ORDER BY z.ZST_WWW), '') FROM WYST_ZST w "
                                             "JOIN ZESTAW z ON z.ZST_ID = w.WST_ZST_ID WHERE w.WST_OPIS_ID = %1")
                                  .arg(m_bankId);
        CSQLConnection other;
        other.SetDSN(m_bank->connectionString());
        QVERIFY(other.Open());
        int result = -1;
        if (takeOverFirst) {
            QVERIFY(other.BeginTrans());
            int marked = -1;
            QVERIFY(Sql::ScalarInt(&other, QStringLiteral("SELECT vey_bank_przejmij_krt(%1)").arg(m_bankId), marked));
            QCOMPARE(marked, 0);
            const QString pid = LockWait::BackendPid(*Bank());
            std::thread hide([&] { result = m_holder.HideAllCards(-1, 1); });
            const bool waited = LockWait::AllWaiting({pid});
            QVERIFY(other.CommitTrans());
            hide.join();
            QVERIFY(waited);
        } else {
            result = m_holder.HideAllCards(-1, 1);
            QCOMPARE(BankMark(), QStringLiteral("2"));
            QCOMPARE(m_bank->scalar(lists), QStringLiteral("2"));
            int marked = -1;
            QVERIFY(Sql::ScalarInt(&other, QStringLiteral("SELECT vey_bank_przejmij_krt(%1)").arg(m_bankId), marked));
            QCOMPARE(marked, 0);
        }
        QCOMPARE(result, 0);
        QCOMPARE(BankMark(), QStringLiteral("1"));
        QCOMPARE(m_bank->scalar(lists), QStringLiteral("4"));
    }
};

QTEST_GUILESS_MAIN(TestCardTakeover)
#include "tst_card_takeover.moc"
