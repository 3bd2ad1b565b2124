// The rules the schema itself keeps: numbering and group triggers, the change register, keys that ignore
// letter case, inventory numbers unique within their book, readers' names, and Polish ordering.
#include "SchemaProbe.h"

#include <QtTest>

using namespace SchemaProbe;

class TestSchemaRules : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;

    CSQLConnection& c() { return m_db->connection(); }
    QString one(const QString& sql) { return m_db->scalar(sql); }
    void exec(const QString& sql)
    {
        QString error;
        QVERIFY2(Exec(c(), sql, &error), qPrintable(sql + ": " + error));
    }
    int descriptionId()
    {
        const QString id = one("SELECT min(OPIS_ID) FROM OPIS");
        if (!id.isEmpty())
            return id.toInt();
        Exec(c(), "INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (11, 'Pan Tadeusz')");
        return one("SELECT min(OPIS_ID) FROM OPIS").toInt();
    }

private slots:
    void init()
    {
        PrepareHome(m_home);
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
    }
    void cleanup() { m_db.reset(); }

    // A row inserted without its order number goes to the end; an explicit number stays; the first number
    // is 1.  In the dictionaries, the servers and the users the first number is also given to every row that
    // has none; the inventory books number only the new row.
    void numberingTriggers_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("insert"); // %1 a unique text
        QTest::addColumn<bool>("numbersEveryRow");
        QTest::newRow("nadaj_numer_ksinw") << "KSIEGA_INW" << "KSINW_NUM"
                                           << "INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA%2) VALUES ('X%1', 'k%1'%3)"
                                           << false;
        QTest::newRow("nadaj_numer_rks") << "RODZ_KS" << "RKS_NUM" << "INSERT INTO RODZ_KS (RKS_TEKST%2) VALUES ('k%1'%3)"
                                         << true;
        QTest::newRow("nadaj_numer_rub") << "RODZ_UB" << "RUB_NUM" << "INSERT INTO RODZ_UB (RUB_TEKST%2) VALUES ('k%1'%3)"
                                         << true;
        QTest::newRow("nadaj_numer_spn") << "SPOS_NAB" << "SPN_NUM" << "INSERT INTO SPOS_NAB (SPN_TEKST%2) VALUES ('k%1'%3)"
                                         << true;
        QTest::newRow("nadaj_numer_svr") << "SERVER" << "SRV_NUM"
                                         << "INSERT INTO SERVER (SRV_NAZWA, SRV_ADRES, SRV_PORT, SRV_DATABASE%2) "
                                            "VALUES ('k%1', 'h', 210, 'd'%3)"
                                         << true;
        QTest::newRow("nadaj_numer_usr") << "USERS" << "USER_NUM" << "INSERT INTO USERS (USER_NAME%2) VALUES ('k%1'%3)"
                                         << true;
    }
    void numberingTriggers()
    {
        QFETCH(QString, table);
        QFETCH(QString, number);
        QFETCH(QString, insert);
        QFETCH(bool, numbersEveryRow);
        auto plain = [&](int n) { return insert.arg(QString::number(n), QString(), QString()); };
        auto numbered = [&](int n, int num) { return insert.arg(QString::number(n), ", " + number, QString(", %1").arg(num)); };
        const QString last = QString("SELECT max(%1) FROM %2").arg(number, table);

        const int before = one(QString("SELECT COALESCE(max(%1), 0) FROM %2").arg(number, table)).toInt();
        exec(plain(1));
        QCOMPARE(one(last).toInt(), before + 1);
        exec(numbered(2, 50));
        QCOMPARE(one(last), QString("50"));
        exec(plain(3));
        QCOMPARE(one(last), QString("51"));

        // No numbered row left: the new row gets 1.
        exec(QString("UPDATE %2 SET %1 = NULL").arg(number, table));
        exec(plain(4));
        const int rows = one(QString("SELECT count(*) FROM %1").arg(table)).toInt();
        QCOMPARE(one(QString("SELECT count(*) FROM %2 WHERE %1 = 1").arg(number, table)).toInt(), numbersEveryRow ? rows : 1);
        exec(plain(5));
        QCOMPARE(one(last), QString("2"));
    }

    // A personal heading without a group heads its own; a subject heading without an accepted form is one.
    void groupTriggers()
    {
        exec("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_TYP_DOK, HOS_ICON) "
             "VALUES ('F', NULL, 'F', '', 'Mickiewicz, Adam', '100000000', 2)");
        const QString id = one("SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST = 'Mickiewicz, Adam'");
        QCOMPARE(one("SELECT HOS_NUM_GR FROM HASLA_OS WHERE HOS_ID = " + id), id);
        exec("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_DODAT, HOS_TEKST) VALUES ('F', " + id + ", '', 'Litwos')");
        QCOMPARE(one("SELECT HOS_NUM_GR FROM HASLA_OS WHERE HOS_TEKST = 'Litwos'"), id);

        exec("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST) VALUES (NULL, 'F', '', 'Powstania')");
        const QString skl = one("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_TEKST = 'Powstania'");
        QCOMPARE(one("SELECT SKL_WLASC FROM SLOWA_KL WHERE SKL_ID = " + skl), skl);
        exec("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_DODAT, SKL_TEKST) VALUES (" + skl + ", 'F', '', 'Zrywy')");
        QCOMPARE(one("SELECT SKL_WLASC FROM SLOWA_KL WHERE SKL_TEKST = 'Zrywy'"), skl);
    }

    // The change register keeps one row per user, reader and day, and none without both values.
    void changeRegister()
    {
        exec("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Nowak', 'Jan', 'Nowak Jan', '3b', '')");
        const QString reader = one("SELECT ID FROM uCZYTL WHERE NAZIM = 'Nowak Jan'");
        const QString update = "UPDATE uCZYTL SET USERAM_ID = %1, DATAAM = %2, TEL = '%3' WHERE ID = " + reader;
        exec(update.arg("1", "'2024-10-01'", "1"));
        exec(update.arg("1", "'2024-10-01'", "2"));
        exec(update.arg("NULL", "'2024-10-02'", "3"));
        exec(update.arg("1", "NULL", "4"));
        exec(update.arg("1", "'2024-10-03'", "5"));
        QCOMPARE(Rows(c(), "SELECT USER_ID, CZ_ID, DT_ZM FROM REJ_ZM ORDER BY DT_ZM"),
                 (QList<QStringList>{{"1", reader, "2024-10-01"}, {"1", reader, "2024-10-03"}}));
    }

    // Headings, dictionary texts and names are unique without regard to letter case, Polish letters
    // included; a lookup in other capitals finds the stored row.
    void caseInsensitiveKeys_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("personal heading") << "INSERT INTO HASLA_OS (HOS_DODAT, HOS_TEKST) VALUES ('', 'Żeromski, Stefan')"
                                          << "INSERT INTO HASLA_OS (HOS_DODAT, HOS_TEKST) VALUES ('', 'ŻEROMSKI, STEFAN')";
        QTest::newRow("subject heading") << "INSERT INTO SLOWA_KL (SKL_DODAT, SKL_TEKST) VALUES ('\"', 'Łódź - historia')"
                                         << "INSERT INTO SLOWA_KL (SKL_DODAT, SKL_TEKST) VALUES ('\"', 'łÓDŹ - HISTORIA')";
        QTest::newRow("book kind") << QString() << "INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('LEKTURY')";
        QTest::newRow("withdrawal kind") << "INSERT INTO RODZ_UB (RUB_TEKST) VALUES ('Kradzież')"
                                         << "INSERT INTO RODZ_UB (RUB_TEKST) VALUES ('KRADZIEŻ')";
        QTest::newRow("way of acquisition") << "INSERT INTO SPOS_NAB (SPN_TEKST) VALUES ('Wymiana')"
                                            << "INSERT INTO SPOS_NAB (SPN_TEKST) VALUES ('wymiana')";
        QTest::newRow("inventory book") << QString()
                                        << "INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('G', 'GŁÓWNA')";
        QTest::newRow("web account") << "INSERT INTO OPACUSR VALUES (1, 1, 'Nowak Jan', 0, 0)"
                                     << "INSERT INTO OPACUSR VALUES (2, 2, 'NOWAK JAN', 0, 0)";
    }
    void caseInsensitiveKeys()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        if (!first.isEmpty())
            exec(first);
        QString error;
        QVERIFY2(!Exec(c(), second, &error), qPrintable(second));
        QVERIFY2(error.contains("23505"), qPrintable(error)); // unique_violation
    }

    void lookupsIgnoreCase()
    {
        exec("INSERT INTO HASLA_OS (HOS_DODAT, HOS_TEKST) VALUES ('', 'Mickiewicz, Adam')");
        exec("INSERT INTO SERIA (SER_DODAT, SER_TEKST) VALUES ('', 'Biblioteka Narodowa')");
        QCOMPARE(one("SELECT count(*) FROM HASLA_OS WHERE (HOS_DODAT = '' AND HOS_TEKST = 'MICKIEWICZ, ADAM')"), QString("1"));
        QCOMPARE(one("SELECT count(*) FROM SERIA WHERE (SER_DODAT = '' AND SER_TEKST = 'biblioteka narodowa')"), QString("1"));
        QCOMPARE(one("SELECT count(*) FROM SERIA WHERE SER_TEKST LIKE 'BIBLIO%'"), QString("1"));
        // Another filing prefix is another heading.
        QString error;
        QVERIFY2(Exec(c(), "INSERT INTO HASLA_OS (HOS_DODAT, HOS_TEKST) VALUES ('[', 'Mickiewicz, Adam')", &error),
                 qPrintable(error));
        // The stored capitals are kept as typed.
        QCOMPARE(one("SELECT HOS_TEKST FROM HASLA_OS WHERE HOS_DODAT = '' AND HOS_TEKST = 'mickiewicz, adam'"),
                 QString("Mickiewicz, Adam"));
    }

    // An inventory number is unique within its book; periodical issues, which have no book, keep their
    // running numbers apart too.
    void inventoryNumbers()
    {
        const int opis = descriptionId();
        exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Druga')");
        const QString second = one("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'");
        const QString copy = "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI) VALUES (0, %1, %2, 7)";
        exec(copy.arg(QString::number(opis), QString::number(1)));
        exec(copy.arg(QString::number(opis), second));
        QString error;
        QVERIFY(!Exec(c(), copy.arg(QString::number(opis), second), &error));
        QVERIFY2(error.contains("23505"), qPrintable(error));

        const QString issue = "INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG) VALUES (1, %1, %2, 2024, %2)";
        exec(issue.arg(QString::number(opis), QString::number(1)));
        exec(issue.arg(QString::number(opis), QString::number(2)));
        QVERIFY(!Exec(c(), issue.arg(QString::number(opis), QString::number(2)), &error));
        QVERIFY2(error.contains("23505"), qPrintable(error));
    }

    // Two active readers may not share name key, class and school (whatever the capitals); deleted readers
    // may, and a teacher does not clash with a pupil of the same name.
    void readerNames()
    {
        const QString reader = "INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES ('%1', '%2', '%1 %2', '%3', '%4', %5)";
        exec(reader.arg("Nowak", "Jan", "3b", "SP1", "1"));
        QString error;
        QVERIFY(!Exec(c(), reader.arg("NOWAK", "JAN", "3B", "sp1", "1"), &error));
        QVERIFY2(error.contains("23505"), qPrintable(error));
        exec(reader.arg("Nowak", "Jan", "3b", "SP2", "1"));
        exec(reader.arg("Nowak", "Jan", "N", "", "1"));
        exec("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES ('Czytelnik', 'Usunięty', 'ŻŻ0', '3b', 'SP1', 0)");
        exec("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES ('Czytelnik', 'Usunięty', 'ŻŻ0', '3b', 'SP1', 0)");
        // A deleted reader is made active again only while no active reader has his name.
        exec("UPDATE uCZYTL SET V = 0, NAZIM = 'ŻŻ' || ID WHERE SZK = 'SP1' AND V = 1");
        exec(reader.arg("Nowak", "Jan", "3b", "SP1", "1"));
    }

    // Text sorts in Polish order and without regard to case, as the readers list shows it.
    void polishOrder()
    {
        const QStringList sorted{"Adamczyk", "Ąbecki", "cybulski", "Czarnecki", "Ćwik", "Lis", "łata", "Łukasiewicz",
                                 "Nowak", "Sowa", "Szulc", "Śliwa", "śmiały", "Zając", "Źrebiec", "Żak", "ŻUK"};
        QStringList shuffled = sorted;
        std::reverse(shuffled.begin(), shuffled.end());
        std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
        for (const QString& name : shuffled)
            exec(QString("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('%1', 'A', '%1', '1a', '')").arg(name));
        QCOMPARE(Column(c(), "SELECT NAZIM FROM LSTCZYT1 ORDER BY NAZIM"), sorted);
        QCOMPARE(Column(c(), "SELECT NAZW FROM uCZYTL WHERE NAZW < 'M' ORDER BY NAZW DESC").first(), QString("Łukasiewicz"));
    }
};

QTEST_GUILESS_MAIN(TestSchemaRules)
#include "tst_schema_rules.moc"
