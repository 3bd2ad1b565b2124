// The description bank's own upgrade: a statement that cannot run stops the upgrade at its step, and the
// version is never raised over a bank that lacks what the step was to create.
#include "app/startup/CBankUpgrade.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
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

    // A bank made before the unique keys of the numbers and dictionary texts, holding twins (imports at
    // two workstations at once): the upgrade merges them (the lowest key kept, the links of the others
    // moved to it, a heading's type flags joined), logs how many it merged, and ends with the keys of a
    // new bank; descriptions without a number stay as they are.
    void mergesTwinsBeforeTheUniqueKeys()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        const QString definitions =
            QStringLiteral("SELECT string_agg(indexdef, '; ' ORDER BY indexname) FROM pg_indexes WHERE indexname LIKE 'ux\\_%'");
        const QString made = bank.scalar(definitions);
        QCOMPARE(made.count(QStringLiteral("CREATE UNIQUE INDEX")), 8);
        QVERIFY(bank.exec(QStringLiteral(
            "DROP INDEX ux_opis_numer, ux_ktyt_tekst, ux_kukd_tekst, ux_kis_tekst, ux_knum_tekst, ux_ser_tekst, ux_hos_tekst, ux_skl_tekst;"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYTUL, OPIS_NUMER) VALUES (1, 'A', 'n1'), (2, 'A', 'N1'), (3, 'B', 'n2'), (4, 'C', ''), (5, 'D', '');"
            "INSERT INTO HASLA_OS (HOS_ID, HOS_TEKST, HOS_TYP_DOK) VALUES (10, 'Nowak', '100000001'), (11, 'NOWAK', '100000010'), "
            "(12, 'Kowal', '100000001');"
            "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID) VALUES (10, 1), (11, 2), (11, 3), (12, 2);"
            "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST) VALUES (20, '', 'A'), (21, '', 'a'), (22, 'The', 'A');"
            "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (20, 1), (21, 2), (22, 3);"
            "INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA, ZST_WWW) VALUES (100, 'Z', 0);"
            "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (100, 1), (100, 2), (100, 4)")));
        TestMessageBoxes boxes;
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(definitions), made);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(OPIS_ID::text, ',' ORDER BY OPIS_ID) FROM OPIS")), QStringLiteral("1,3,4,5"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(HOS_ID || ':' || HOS_TYP_DOK, ',' ORDER BY HOS_ID) FROM HASLA_OS")),
                 QStringLiteral("10:100000011,12:100000001"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(WST_HOS_ID || '-' || WST_OPIS_ID, ',' ORDER BY WST_HOS_ID, WST_OPIS_ID) FROM WYST_HOS")),
                 QStringLiteral("10-1,10-3,12-1"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(WST_KTYT_ID || '-' || WST_OPIS_ID, ',' ORDER BY WST_KTYT_ID) FROM WYST_TYT")),
                 QStringLiteral("20-1,22-3"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(WST_OPIS_ID::text, ',' ORDER BY WST_OPIS_ID) FROM WYST_ZST")), QStringLiteral("1,4"));
        QString log;
        QDirIterator files(m_dir.path(), {QStringLiteral("vey.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (f.open(QIODevice::ReadOnly))
                log += QString::fromUtf8(f.readAll());
        }
        QVERIFY2(log.contains(QStringLiteral("scalono powtórzone opisy (1) i powtórzone hasła słowników (2)")), qPrintable(log));
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(definitions), made);
    }
};

QTEST_MAIN(TestBankUpgrade)
#include "tst_bank_upgrade.moc"
