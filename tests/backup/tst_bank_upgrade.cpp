// The description bank's own upgrade: a statement that cannot run stops the upgrade at its step, and the
// version is never raised over a bank that lacks what the step was to create.
#include "app/startup/CBankUpgrade.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestBankUpgrade : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(TestDb::ClusterConfigured());
        // The failed statements are logged: a log folder of the test's own.
        QVERIFY(m_dir.isValid());
        qputenv("XDG_DATA_HOME", m_dir.path().toLocal8Bit());
        QDir().mkpath(m_dir.path() + QStringLiteral("/Korfin/VEY Lumetra/LOG"));
    }

    // A bank at 1.04 whose FTP_LIST can be neither read nor created (a type holds the name) stays at
    // 1.04; a bank where the table is missing gets it and reaches 1.09.
    void missingTableAt104_data()
    {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("version");
        QTest::addColumn<QString>("stored");
        QTest::newRow("cannot be created") << "DROP TABLE FTP_LIST; CREATE TYPE ftp_list AS (a integer)" << -2 << 104 << "104";
        QTest::newRow("created") << "DROP TABLE FTP_LIST" << 1 << 109 << "109";
    }
    void missingTableAt104()
    {
        QFETCH(QString, prepare);
        QFETCH(int, result);
        QFETCH(int, version);
        QFETCH(QString, stored);
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(QStringLiteral("UPDATE PARAM SET PAR_INT = 104 WHERE PAR_ID = 1")));
        QVERIFY(bank.exec(prepare));
        TestMessageBoxes boxes;
        const CBankUpgrade::Outcome out = CBankUpgrade::Run(bank.connection());
        QCOMPARE(out.result, result);
        QCOMPARE(out.version, version);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 1")), stored);
        QVERIFY(!boxes.anyContains(QStringLiteral("Błąd aktualizacji wersji banku")));
        if (result == 1) // a table made by the upgrade has the schema script's index too
            QCOMPARE(bank.scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_ftp_name'")), QStringLiteral("1"));
    }

    // A bank from an earlier program, without the statement procedures and with links that outlive their
    // statement, gets both; a bank that has them is left alone.
    void completesTheStatementsOfAnOlderBank()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(QStringLiteral("DROP FUNCTION vey_bank_przejmij_krt(integer); DROP FUNCTION vey_bank_zestawienie_add_all(varchar, varchar, integer);"
                                         "ALTER TABLE WYST_ZST DROP CONSTRAINT FK_WYST_ZST_ZESTAW;"
                                         "ALTER TABLE WYST_ZST ADD CONSTRAINT FK_WYST_ZST_ZESTAW FOREIGN KEY (WST_ZST_ID) REFERENCES ZESTAW (ZST_ID)")));
        TestMessageBoxes boxes;
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT count(*) FROM pg_proc WHERE proname IN ('vey_bank_przejmij_krt', 'vey_bank_zestawienie_add_all')")),
                 QStringLiteral("2"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT confdeltype FROM pg_constraint WHERE conname = 'fk_wyst_zst_zestaw'")), QStringLiteral("c"));
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
    }

    // A bank made before the indexes of the lower-case texts gets them as the bank script has them.
    void givesAnOlderBankTheLookupIndexes()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        const QString definitions = QStringLiteral("SELECT string_agg(indexdef, '; ' ORDER BY indexname) FROM pg_indexes WHERE indexname LIKE '%\\_szuk'");
        const QString made = bank.scalar(definitions);
        QCOMPARE(made.count(QStringLiteral("CREATE INDEX")), 8);
        QVERIFY(bank.exec(QStringLiteral("INSERT INTO KAT_TYTUL (KTYT_TEKST) VALUES ('Żółta łódź');"
                                         "DROP INDEX IX_OPIS_NUMER_SZUK, IX_KTYT_TEKST_SZUK, IX_SKL_TEKST_SZUK")));
        QCOMPARE(bank.scalar(definitions).count(QStringLiteral("CREATE INDEX")), 5);
        TestMessageBoxes boxes;
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(definitions), made);
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
    }
};

QTEST_MAIN(TestBankUpgrade)
#include "tst_bank_upgrade.moc"
