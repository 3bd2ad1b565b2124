// The description bank's own upgrade: a statement that cannot run stops the upgrade at its step, and the
// version is never raised over a bank that lacks what the step was to create.
#include "app/startup/CBankUpgrade.h"
#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"
#include "import/BankDictionaries.h"
#include "import/FtpImportLists.h"
#include "tests/support/LockWait.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <thread>

#include <sys/wait.h>
#include <unistd.h>

class TestBankUpgrade : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    QString LogText() const
    {
        QString log;
        QDirIterator files(m_dir.path(), {QStringLiteral("vey.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (f.open(QIODevice::ReadOnly))
                log += QString::fromUtf8(f.readAll());
        }
        return log;
    }

    static QString DropUniqueKeys()
    {
        return QStringLiteral("DROP INDEX ux_opis_numer, ux_ktyt_tekst, ux_kukd_tekst, ux_kis_tekst, ux_knum_tekst, ux_ser_tekst, "
                              "ux_hos_tekst, ux_skl_tekst;");
    }

    // The bank's upgrade of a start-up in a process of its own, as on another workstation: it exits 0 when
    // the upgrade ends well.
    static pid_t ForkStartUp(const QString& name)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            CSQLConnection c;
            c.SetDSN(TestDb::ConnectionString(name));
            const int result = c.Open() ? CBankUpgrade::Run(c).result : -100;
            _exit(result == 1 ? 0 : 10);
        }
        return pid;
    }
    // Some session of the bank waits at the test's stop (its lock 4747).
    static inline const QString kWaiting = QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND objid = 4747 AND NOT granted "
                                                          "AND database = (SELECT oid FROM pg_database WHERE datname = current_database())");

    // What an upgrade leaves of the bank: its columns, indexes, constraints, triggers, procedures and PARAM.
    static QStringList BankState(TestDb::Fresh& bank)
    {
        static const char* const queries[] = {
            "SELECT c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || ' ' || a.attnotnull FROM pg_attribute a "
            "JOIN pg_class c ON c.oid = a.attrelid WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v') "
            "AND a.attnum > 0 AND NOT a.attisdropped",
            "SELECT indexdef FROM pg_indexes WHERE schemaname = 'public'",
            "SELECT conrelid::regclass || ' ' || conname || ' ' || pg_get_constraintdef(oid) FROM pg_constraint "
            "WHERE connamespace = 'public'::regnamespace",
            "SELECT tgrelid::regclass || ' ' || tgname FROM pg_trigger WHERE NOT tgisinternal",
            "SELECT proname || ' ' || md5(prosrc) FROM pg_proc WHERE pronamespace = 'public'::regnamespace",
            "SELECT p::text FROM param p"};
        QStringList state;
        for (const char* sql : queries) {
            QList<QStringList> rows;
            if (!Sql::Rows(&bank.connection(), QString::fromLatin1(sql), rows))
                return {QStringLiteral("unreadable: ") + QString::fromLatin1(sql)};
            for (const QStringList& row : std::as_const(rows))
                state << row.join(QLatin1Char(' '));
        }
        state.sort();
        return state;
    }

    // A bank of an earlier program: at 1.04 without FTP_LIST, without its unique keys, a lookup index and
    // a statement procedure (every step and completion of the bank's upgrade has work to do).
    static bool OldBank(TestDb::Fresh& bank)
    {
        return bank.ok() && bank.exec(QStringLiteral("UPDATE PARAM SET PAR_INT = 104 WHERE PAR_ID = 1; DROP TABLE FTP_LIST; ") + DropUniqueKeys() +
                                      QStringLiteral("DROP INDEX ix_opis_numer_szuk; DROP FUNCTION vey_bank_przejmij_krt(integer)"));
    }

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

    // Two start-ups upgrade one old bank at once: the second waits for the first's upgrade (stopped here at
    // its first change of the schema until the second has begun) and then finds the bank as that left it;
    // both end well, the bank at 1.09.
    void twoStartUpsOnAnOldBank_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("stopAt"); // the command that waits
        QTest::newRow("at 1.04") << 104 << "DROP TABLE FTP_LIST" << "CREATE TABLE";
        QTest::newRow("at 1.06") << 106 << "" << "DROP INDEX";
    }
    void twoStartUpsOnAnOldBank()
    {
        QFETCH(int, from);
        QFETCH(QString, prepare);
        QFETCH(QString, stopAt);
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(QStringLiteral("UPDATE PARAM SET PAR_INT = %1 WHERE PAR_ID = 1").arg(from)));
        if (!prepare.isEmpty())
            QVERIFY(bank.exec(prepare));
        QVERIFY(bank.exec(QStringLiteral("CREATE FUNCTION vey_test_wait_ddl() RETURNS event_trigger LANGUAGE plpgsql AS "
                                         "$$BEGIN PERFORM pg_advisory_xact_lock_shared(4747); END$$; "
                                         "CREATE EVENT TRIGGER vey_test_wait_ddl ON ddl_command_start WHEN TAG IN ('%1') "
                                         "EXECUTE FUNCTION vey_test_wait_ddl()").arg(stopAt)));
        CSQLConnection holder, second;
        for (CSQLConnection* c : {&holder, &second}) {
            c->SetDSN(TestDb::ConnectionString(bank.name()));
            QVERIFY(c->Open());
        }
        QVERIFY(Sql::Exec(&holder, QStringLiteral("SELECT pg_advisory_lock(4747)")));
        const QString waiting = kWaiting;
        TestMessageBoxes boxes;
        // The first start-up is a process of its own, as on another workstation.
        const pid_t first = ForkStartUp(bank.name());
        QVERIFY(first > 0);
        QTRY_COMPARE_WITH_TIMEOUT(bank.scalar(waiting), QStringLiteral("1"), 60000);
        // The second begins; the first is let on once it has (it waits for the first, or, without the
        // bank's lock, at the same command).
        std::thread letGo([&] {
            QThread::msleep(1500);
            holder.Close();
        });
        const CBankUpgrade::Outcome b = CBankUpgrade::Run(second);
        letGo.join();
        int status = 0;
        QCOMPARE(waitpid(first, &status, 0), first);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QVERIFY(bank.exec(QStringLiteral("DROP EVENT TRIGGER vey_test_wait_ddl; DROP FUNCTION vey_test_wait_ddl()")));
        QCOMPARE(b.result, 1);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = 1")), QStringLiteral("109"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = 'kat_isbn'::regclass "
                                            "AND attname = 'kis_tekst'")),
                 QStringLiteral("vc13"));
    }

    // The bank's upgrade stopped at each of its statements (each command of the schema and each version
    // write, counted), its program killed there, the statement undone or (the second round) landing after
    // the program is gone; the next start-up finishes the upgrade and leaves the bank as one upgrade does.
    void killedAtAnyStatementRunAgainEndsAsOneUpgrade()
    {
        TestMessageBoxes boxes;
        QStringList expected;
        {
            TestDb::Fresh bank(TestDb::Kind::Bank);
            QVERIFY(OldBank(bank));
            QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
            expected = BankState(bank);
        }
        const QString removeStop = QStringLiteral("DROP EVENT TRIGGER vey_test_wait_ddl; DROP FUNCTION vey_test_wait_ddl(); DROP TRIGGER "
                                                  "vey_test_wait ON PARAM; DROP FUNCTION vey_test_wait(); DROP SEQUENCE vey_test_n");
        for (const bool lands : {false, true}) {
            int stops = 0;
            for (int n = 1;; ++n) {
                QVERIFY2(n < 100, "the upgrade does not end");
                TestDb::Fresh bank(TestDb::Kind::Bank);
                QVERIFY(OldBank(bank));
                // The n-th command of the schema or write of PARAM waits for the test's lock.
                QVERIFY(bank.exec(QStringLiteral(
                                      "CREATE SEQUENCE vey_test_n; "
                                      "CREATE FUNCTION vey_test_wait_ddl() RETURNS event_trigger LANGUAGE plpgsql AS "
                                      "$$BEGIN IF nextval('vey_test_n') = %1 THEN PERFORM pg_advisory_xact_lock_shared(4747); END IF; END$$; "
                                      "CREATE FUNCTION vey_test_wait() RETURNS trigger LANGUAGE plpgsql AS "
                                      "$$BEGIN IF nextval('vey_test_n') = %1 THEN PERFORM pg_advisory_xact_lock_shared(4747); END IF; "
                                      "RETURN NULL; END$$; "
                                      "CREATE TRIGGER vey_test_wait BEFORE UPDATE ON PARAM FOR EACH STATEMENT EXECUTE FUNCTION vey_test_wait(); "
                                      "CREATE EVENT TRIGGER vey_test_wait_ddl ON ddl_command_start EXECUTE FUNCTION vey_test_wait_ddl()")
                                      .arg(n)));
                CSQLConnection holder;
                holder.SetDSN(TestDb::ConnectionString(bank.name()));
                QVERIFY(holder.Open());
                QVERIFY(Sql::Exec(&holder, QStringLiteral("SELECT pg_advisory_lock(4747)")));
                QString holderPid;
                QVERIFY(Sql::Scalar(&holder, QStringLiteral("SELECT pg_backend_pid()"), holderPid));
                const QString waiting = kWaiting;
                const pid_t first = ForkStartUp(bank.name());
                QVERIFY(first > 0);
                int status = 0;
                pid_t ended = 0;
                QElapsedTimer t;
                t.start();
                while (bank.scalar(waiting) != QLatin1String("1") && (ended = waitpid(first, &status, WNOHANG)) == 0 && t.elapsed() < 60000)
                    QThread::msleep(20);
                if (ended == first) {
                    // Past the last statement: the upgrade ended by itself.
                    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                    QVERIFY(bank.exec(removeStop));
                    QCOMPARE(BankState(bank), expected);
                    break;
                }
                QCOMPARE(bank.scalar(waiting), QStringLiteral("1"));
                ++stops;
                QCOMPARE(::kill(first, SIGKILL), 0);
                QCOMPARE(waitpid(first, &status, 0), first);
                const QString others = QStringLiteral("FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
                                                      "AND pid <> %1 AND backend_type = 'client backend'")
                                           .arg(holderPid);
                if (lands) {
                    // The statement the killed program sent runs to its end (and commits, unless a transaction of
                    // its own is left open and goes with the session).
                    holder.Close();
                    QTRY_COMPARE_WITH_TIMEOUT(bank.scalar(QStringLiteral("SELECT count(*) ") + others +
                                                          QStringLiteral(" AND state = 'active'")),
                                              QStringLiteral("0"), 30000);
                }
                bank.scalar(QStringLiteral("SELECT count(pg_terminate_backend(pid)) ") + others);
                QTRY_COMPARE_WITH_TIMEOUT(bank.scalar(QStringLiteral("SELECT count(*) ") + others), QStringLiteral("0"), 30000);
                holder.Close();
                QVERIFY(bank.exec(removeStop));
                const CBankUpgrade::Outcome again = CBankUpgrade::Run(bank.connection());
                const QString where = QStringLiteral("stop %1%2").arg(QString::number(n), lands ? QStringLiteral(", landing") : QString());
                QVERIFY2(again.result == 1, qPrintable(where + QStringLiteral(": result %1 at %2 (%3)")
                                                                   .arg(QString::number(again.result), QString::number(again.version),
                                                                        QString::number(again.code))));
                const QStringList state = BankState(bank);
                QStringList differences;
                for (const QString& line : state)
                    if (!expected.contains(line))
                        differences << QStringLiteral("+ ") + line;
                for (const QString& line : expected)
                    if (!state.contains(line))
                        differences << QStringLiteral("- ") + line;
                QVERIFY2(differences.isEmpty(), qPrintable(where + QStringLiteral(":\n") + differences.join(QLatin1Char('\n'))));
            }
            QVERIFY(stops > 5);
        }
        QVERIFY(!boxes.anyContains(QStringLiteral("Błąd aktualizacji wersji banku")));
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

    // A bank made when the names of files imported from the descriptions server were kept to 50 characters
    // gets the whole width, its rows kept: a file noted then under its name's first 50 characters is still
    // seen as imported (at its size only), and a longer name is now kept whole. A bank that has the width is
    // left alone.
    void keepsWholeFileNames()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        const QString type = QStringLiteral("SELECT format_type(atttypid, atttypmod) FROM pg_attribute WHERE attrelid = 'ftp_list'::regclass "
                                            "AND attname = 'ftp_name'");
        QCOMPARE(bank.scalar(type), QStringLiteral("vc300"));
        const QString longName = QStringLiteral("ciok_opisy_ksiazek_dla_szkol_podstawowych_i_srednich_czesc_druga.txt");
        QVERIFY(longName.size() > 50);
        QVERIFY(bank.exec(QStringLiteral("ALTER TABLE FTP_LIST ALTER COLUMN FTP_NAME TYPE vc50; "
                                         "INSERT INTO FTP_LIST (FTP_SIZE, FTP_NAME, FTP_DATA, FTP_RODZAJ) VALUES "
                                         "(7, 'ciok0001.txt', '2026-11-02', 0), (9, '%1', '2026-11-03', 0)")
                              .arg(longName.left(50))));
        const QString rows = QStringLiteral("SELECT string_agg(FTP_SIZE || ':' || FTP_NAME || ':' || FTP_DATA, '|' ORDER BY FTP_ID) FROM FTP_LIST");
        const QString kept = bank.scalar(rows);
        TestMessageBoxes boxes;
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(type), QStringLiteral("vc300"));
        QCOMPARE(bank.scalar(rows), kept);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_ftp_name'")), QStringLiteral("1"));
        const FtpImport::Lists lists(&bank.connection(), QString());
        QVERIFY(lists.WasImported(QStringLiteral("ciok0001.txt"), 7));
        QVERIFY(lists.WasImported(longName, 9));
        QVERIFY(!lists.WasImported(longName, 10));
        QVERIFY(!lists.WasImported(longName.left(49), 9));
        QVERIFY(bank.exec(QStringLiteral("INSERT INTO FTP_LIST (FTP_SIZE, FTP_NAME, FTP_DATA, FTP_RODZAJ) VALUES (11, '%1', '2026-12-01', 0)")
                              .arg(longName)));
        QVERIFY(lists.WasImported(longName, 11));
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(type), QStringLiteral("vc300"));
        QVERIFY2(!LogText().contains(QStringLiteral("FTP_LIST")), qPrintable(LogText()));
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
        const QString log = LogText();
        QVERIFY2(log.contains(QStringLiteral("scalono powtórzone opisy (1) i powtórzone hasła słowników (2)")), qPrintable(log));
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(definitions), made);
    }

    // Rows of one number are merged only when they are the same record (record text and type): a revised
    // record imported again under its number stays whole, with its own links, and gets the number with
    // a visible mark; the pair is named to the user and in the log, and the keys are made.
    void keepsDifferentRecordsOfOneNumber()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(DropUniqueKeys() + QStringLiteral(
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_NUMER, OPIS_DANE) VALUES "
            "(1, 11, 'Book X', 'n1', '001  $an1\r\n245  $aBook X'), (2, 11, 'Book Y', 'N1', '001  $aN1\r\n245  $aBook Y'), "
            "(3, 11, 'Book X', 'n1', '001  $an1\r\n245  $aBook X'), (4, 12, 'Book X', 'n1', '001  $an1\r\n245  $aBook X'), "
            "(5, 11, 'Book Z', 'n2', '001  $an2\r\n245  $aBook Z');"
            "INSERT INTO HASLA_OS (HOS_ID, HOS_TEKST, HOS_TYP_DOK) VALUES (10, 'Autor X', '100000001'), (11, 'Autor Y', '100000001');"
            "INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID) VALUES (10, 1), (11, 2), (10, 3);"
            "INSERT INTO KAT_TYTUL (KTYT_ID, KTYT_DODAT, KTYT_TEKST) VALUES (20, '', 'Book X'), (21, '', 'Book Y');"
            "INSERT INTO WYST_TYT (WST_KTYT_ID, WST_OPIS_ID) VALUES (20, 1), (21, 2), (20, 3), (20, 4)")));
        TestMessageBoxes boxes;
        const CBankUpgrade::Outcome out = CBankUpgrade::Run(bank.connection());
        QCOMPARE(out.result, 1);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(OPIS_ID || ':' || OPIS_NUMER || ':' || OPIS_TYTUL, '|' ORDER BY OPIS_ID) FROM OPIS")),
                 QStringLiteral("1:n1:Book X|2:N1 [powt. 2]:Book Y|4:n1 [powt. 4]:Book X|5:n2:Book Z"));
        // "Book Y" keeps its author and title; the twin of "Book X" (3) gave its links to 1.
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(WST_HOS_ID || '-' || WST_OPIS_ID, ',' ORDER BY WST_OPIS_ID) FROM WYST_HOS")),
                 QStringLiteral("10-1,11-2"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(WST_KTYT_ID || '-' || WST_OPIS_ID, ',' ORDER BY WST_OPIS_ID) FROM WYST_TYT")),
                 QStringLiteral("20-1,21-2,20-4"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'ux\\_%'")), QStringLiteral("8"));
        const QString pairY = QStringLiteral("numer „n1”: „Book X” oraz „Book Y” (opis nr 2 otrzymał numer „N1 [powt. 2]”)");
        const QString pairType = QStringLiteral("numer „n1”: „Book X” oraz „Book X” (opis nr 4 otrzymał numer „n1 [powt. 4]”)");
        QCOMPARE(out.notes.size(), 1);
        QVERIFY2(out.notes.first().contains(QStringLiteral("(par: 2)")) && out.notes.first().contains(pairY) &&
                     out.notes.first().contains(pairType),
                 qPrintable(out.notes.first()));
        QVERIFY2(LogText().contains(pairY) && LogText().contains(pairType), qPrintable(LogText()));
        QVERIFY(LogText().contains(QStringLiteral("scalono powtórzone opisy (1)")));
        // Once made, nothing more to tell.
        QCOMPARE(CBankUpgrade::Run(bank.connection()).notes, QStringList());
    }

    // Rows of one number without a record text (or with an empty one) are the same record only when
    // everything they show is the same: titles or authors of their own keep them apart.
    void rowsWithoutRecordTextAreToldApartByWhatTheyShow()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(DropUniqueKeys() + QStringLiteral(
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_NUMER, OPIS_DANE) VALUES "
            "(1, 11, 'Book X', 'Autor X', 'n1', NULL), (2, 11, 'Book Y', 'Autor Y', 'n1', NULL), (3, 11, 'Book X', 'Autor X', 'N1', NULL), "
            "(4, 11, 'Book Z', 'Autor Z', 'n2', ''), (5, 11, 'Book Z', 'Autor W', 'n2', '')")));
        TestMessageBoxes boxes;
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(OPIS_ID || ':' || OPIS_NUMER || ':' || OPIS_AUTOR, '|' ORDER BY OPIS_ID) FROM OPIS")),
                 QStringLiteral("1:n1:Autor X|2:n1 [powt. 2]:Autor Y|4:n2:Autor Z|5:n2 [powt. 5]:Autor W"));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'ux\\_%'")), QStringLiteral("8"));
    }

    // The row kept of the same record takes the strongest mark of its twins (taken over when any was,
    // else visible when any was) and leaves "Usunięte opisy" unless it stays hidden; the library's key
    // row of a deleted twin (OPIS_Z_BANKU) moves to the row kept, so it is not taken over again.
    void marksAndReferencesFollowTheRowKept_data()
    {
        QTest::addColumn<int>("kept");    // OPIS_PRZEJ of the row kept (the lower id)
        QTest::addColumn<int>("twin");    // of its twin, deleted
        QTest::addColumn<int>("mark");    // of the row kept afterwards
        QTest::addColumn<QString>("lists"); // the special statements the row kept is in (ZST_WWW)
        QTest::newRow("twin taken over") << 0 << 1 << 1 << "4";
        QTest::newRow("visible into hidden") << 2 << 0 << 0 << "";
        QTest::newRow("taken over into hidden") << 2 << 1 << 1 << "4";
        QTest::newRow("both hidden") << 2 << 2 << 2 << "2";
        QTest::newRow("both waiting") << 0 << 0 << 0 << "";
    }
    void marksAndReferencesFollowTheRowKept()
    {
        QFETCH(int, kept);
        QFETCH(int, twin);
        QFETCH(int, mark);
        QFETCH(QString, lists);
        TestDb::Fresh bank(TestDb::Kind::Bank);
        TestDb::Fresh library(TestDb::Kind::Main);
        QVERIFY(bank.ok() && library.ok());
        QVERIFY(bank.exec(DropUniqueKeys() + QStringLiteral(
            "INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA, ZST_WWW) VALUES (90, 'Usunięte opisy', 2), (91, 'Przejęte opisy', 4), (92, 'Moje', 0);"
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_NUMER, OPIS_DANE, OPIS_PRZEJ) VALUES "
            "(1, 61, 'Karta', 'k1', '001  $ak1', %1), (2, 61, 'Karta', 'k1', '001  $ak1', %2);"
            "INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) SELECT CASE OPIS_PRZEJ WHEN 1 THEN 91 WHEN 2 THEN 90 ELSE 92 END, OPIS_ID FROM OPIS")
                              .arg(QString::number(kept), QString::number(twin))));
        QVERIFY(library.exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (500, 61, 'Karta');"
                                            "INSERT INTO OPIS_Z_BANKU (OZB_BANK_ID, OZB_OPIS_ID) VALUES (2, 500)")));
        TestMessageBoxes boxes;
        const CBankUpgrade::Outcome out = CBankUpgrade::Run(bank.connection(), &library.connection());
        QCOMPARE(out.result, 1);
        QCOMPARE(out.notes, QStringList());
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(OPIS_ID || ':' || OPIS_PRZEJ, ',') FROM OPIS")), QStringLiteral("1:%1").arg(mark));
        QCOMPARE(bank.scalar(QStringLiteral("SELECT coalesce(string_agg(DISTINCT z.ZST_WWW::text, ','), '') FROM WYST_ZST w JOIN ZESTAW z ON "
                                            "z.ZST_ID = w.WST_ZST_ID WHERE z.ZST_WWW <> 0")),
                 lists);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT OSC_OPIS_ID || '>' || OSC_DO_OPIS_ID FROM OPIS_SCALONE")), QStringLiteral("2>1"));
        QCOMPARE(library.scalar(QStringLiteral("SELECT string_agg(OZB_BANK_ID || '>' || OZB_OPIS_ID, ',') FROM OPIS_Z_BANKU")), QStringLiteral("1>500"));
        // The library's row is moved once; a library restored from before the merge is mended again.
        QVERIFY(library.exec(QStringLiteral("UPDATE OPIS_Z_BANKU SET OZB_BANK_ID = 2")));
        QCOMPARE(CBankUpgrade::Run(bank.connection(), &library.connection()).result, 1);
        QCOMPARE(library.scalar(QStringLiteral("SELECT string_agg(OZB_BANK_ID || '>' || OZB_OPIS_ID, ',') FROM OPIS_Z_BANKU")), QStringLiteral("1>500"));
    }

    // Both twins taken over: the library keeps the row kept's key row; the other's catalogue copy stays.
    void bothTwinsTakenOver()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        TestDb::Fresh library(TestDb::Kind::Main);
        QVERIFY(bank.ok() && library.ok());
        QVERIFY(bank.exec(DropUniqueKeys() + QStringLiteral(
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_NUMER, OPIS_DANE, OPIS_PRZEJ) VALUES "
            "(1, 61, 'Karta', 'k1', 'x', 1), (2, 61, 'Karta', 'k1', 'x', 1), (3, 61, 'Karta', 'k1', 'x', 0)")));
        QVERIFY(library.exec(QStringLiteral("INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL) VALUES (500, 61, 'Karta'), (501, 61, 'Karta');"
                                            "INSERT INTO OPIS_Z_BANKU (OZB_BANK_ID, OZB_OPIS_ID) VALUES (1, 500), (2, 501)")));
        TestMessageBoxes boxes;
        QCOMPARE(CBankUpgrade::Run(bank.connection(), &library.connection()).result, 1);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(OPIS_ID || ':' || OPIS_PRZEJ, ',') FROM OPIS")), QStringLiteral("1:1"));
        QCOMPARE(library.scalar(QStringLiteral("SELECT string_agg(OZB_BANK_ID || '>' || OZB_OPIS_ID, ',') FROM OPIS_Z_BANKU")), QStringLiteral("1>500"));
        QCOMPARE(library.scalar(QStringLiteral("SELECT count(*) FROM OPIS")), QStringLiteral("2"));
    }

    // Keys that cannot be made (here a marked number another row holds already): the bank stays as it
    // was, and the user is told at the start that the keys are missing, why, and that the bank's writers
    // meanwhile take turns under the bank's write lock; the next start tries again and tells again.
    void keysThatCannotBeMadeAreTold()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(DropUniqueKeys() + QStringLiteral(
            "INSERT INTO OPIS (OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_NUMER, OPIS_DANE) VALUES "
            "(1, 11, 'A', 'n1', 'a'), (2, 11, 'B', 'n1', 'b'), (3, 11, 'C', 'n1 [powt. 2]', 'c'), (4, 11, 'A', 'n1', 'a')")));
        TestMessageBoxes boxes;
        for (int start = 0; start < 2; ++start) {
            const CBankUpgrade::Outcome out = CBankUpgrade::Run(bank.connection());
            QCOMPARE(out.result, 1);
            QCOMPARE(out.notes.size(), 1);
            QVERIFY2(out.notes.first().startsWith(QStringLiteral("Nie udało się założyć kluczy unikatowych banku opisów")), qPrintable(out.notes.first()));
            QVERIFY2(out.notes.first().contains(QStringLiteral("ux_opis_numer")), qPrintable(out.notes.first()));
            QVERIFY(out.notes.first().contains(QStringLiteral("czeka na blokadę zapisu banku")));
            QCOMPARE(bank.scalar(QStringLiteral("SELECT string_agg(OPIS_ID || ':' || OPIS_NUMER, '|' ORDER BY OPIS_ID) FROM OPIS")),
                     QStringLiteral("1:n1|2:n1|3:n1 [powt. 2]|4:n1"));
            QCOMPARE(bank.scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname LIKE 'ux\\_%'")), QStringLiteral("0"));
        }
        QVERIFY(LogText().contains(QStringLiteral("Nie udało się założyć kluczy unikatowych banku opisów")));
    }

    // The merge waits for a writer holding the bank's write lock, as the writers wait for each other.
    void mergeTakesTheWriteLock()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(DropUniqueKeys()));
        CSQLConnection writer;
        writer.SetDSN(bank.connectionString());
        QVERIFY(writer.Open());
        QVERIFY(writer.BeginTrans());
        int one = 0;
        QVERIFY(Sql::ScalarInt(&writer, QStringLiteral("SELECT 1 FROM pg_advisory_xact_lock(%1)").arg(BankDictionaries::kWriteLock), one));
        QVERIFY(Sql::Exec(&writer, QStringLiteral("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_NUMER, OPIS_DANE) VALUES (11, 'A', 'n1', 'a'), "
                                                  "(11, 'A', 'n1', 'a')")));
        const QString pid = LockWait::BackendPid(bank.connection());
        TestMessageBoxes boxes;
        CBankUpgrade::Outcome out;
        std::thread upgrade([&] { out = CBankUpgrade::Run(bank.connection()); });
        const bool waited = LockWait::AllWaiting({pid});
        QVERIFY(writer.CommitTrans());
        upgrade.join();
        QVERIFY(waited);
        QCOMPARE(out.result, 1);
        QCOMPARE(bank.scalar(QStringLiteral("SELECT count(*) FROM OPIS")), QStringLiteral("1"));
    }

    // A bank whose procedures are an earlier script's gets this script's; one that has them is left alone.
    void replacesProceduresOfAnEarlierScript()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        const QString versions = QStringLiteral("SELECT string_agg(proname || ':' || xmin::text, ',' ORDER BY proname) FROM pg_proc WHERE proname LIKE 'vey\\_%'");
        const QString before = bank.scalar(versions);
        TestMessageBoxes boxes;
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QCOMPARE(bank.scalar(versions), before);
        QVERIFY(bank.exec(QStringLiteral("CREATE OR REPLACE FUNCTION vey_bank_usun_opis(p_opis integer, p_tryb integer, p_zst integer) "
                                         "RETURNS smallint LANGUAGE plpgsql AS $$ BEGIN RETURN 1; END $$")));
        QCOMPARE(CBankUpgrade::Run(bank.connection()).result, 1);
        QVERIFY(bank.scalar(QStringLiteral("SELECT prosrc FROM pg_proc WHERE proname = 'vey_bank_usun_opis'")).contains(QStringLiteral("OPIS_PRZEJ = 0 RETURNING")));
    }
};

QTEST_MAIN(TestBankUpgrade)
#include "tst_bank_upgrade.moc"
