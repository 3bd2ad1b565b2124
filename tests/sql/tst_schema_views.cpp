// The database functions and the views that the windows and reports read: what a row shows for the
// cases the program tells apart.
#include "SchemaProbe.h"

#include <QDate>
#include <QtTest>

using namespace SchemaProbe;

class TestSchemaViews : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Fresh> m_db;
    QString m_reader, m_book, m_issue, m_volume, m_bare;

    CSQLConnection& c() { return m_db->connection(); }
    QString one(const QString& sql) { return m_db->scalar(sql); }
    bool exec(const QString& sql)
    {
        QString error;
        if (!Exec(c(), sql, &error))
            qWarning("%s: %s", qPrintable(sql), qPrintable(error));
        return error.isEmpty();
    }

private slots:
    void initTestCase()
    {
        PrepareHome(m_home);
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        QVERIFY(m_db->ok());
        // A book with a kind, a periodical and a reader; inventory book "A".
        QVERIFY(exec("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Druga')"));
        QVERIFY(exec("INSERT INTO OPIS (OPIS_RKS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) "
                     "VALUES ((SELECT RKS_ID FROM RODZ_KS WHERE RKS_TEKST = 'lektury'), 11, 'Pan Tadeusz', 'Mickiewicz, Adam')"));
        QVERIFY(exec("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL) VALUES (70, 'Świerszczyk')"));
        QVERIFY(exec("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Nowak', 'Jan', 'Nowak Jan', '3b', 'SP1')"));
        m_reader = one("SELECT ID FROM uCZYTL");
        const QString book = one("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYP = 11");
        const QString periodical = one("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYP = 70");
        const QString bookA = one("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_WYR_LIT = 'A'");
        QVERIFY(exec("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZKS_SPN_ID, ZKS_CENA, "
                     "ZKS_R_CENY, ZKS_SYGNAT) VALUES (0, " + book + ", " + bookA + ", 12, '590123', 1, 9.50, 1, 'II-M')"));
        m_book = one("SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = 12");
        QVERIFY(exec("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, ZCZ_ROCZNIK, "
                     "ZCZ_ILOSC_RAZEM, ZCZ_ILOSC_WYPOZ) VALUES (1, " + periodical + ", 1, 2024, 3, '3/2024', 'XX', 3, 1)"));
        m_issue = one("SELECT ZAS_ID FROM ZASOB WHERE ZAS_TYP = 1");
        QVERIFY(exec("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZCZ_ISROCZNIK, ZKS_SYGNAT) "
                     "VALUES (0, " + periodical + ", " + bookA + ", 13, 1, 'ii-m')"));
        m_volume = one("SELECT ZAS_ID FROM ZASOB WHERE ZAS_NRI = 13");
        // A copy without barcode, price, way of acquisition or kind, with a title of its own.
        QVERIFY(exec("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_TYTUL) "
                     "VALUES (0, " + periodical + ", 1, 1, 'Rocznik 2023')"));
        m_bare = one("SELECT ZAS_ID FROM ZASOB WHERE ZAS_TYTUL = 'Rocznik 2023'");
        // Two withdrawn copies of book "A".
        QVERIFY(exec("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (1, 1, '2024-05-01'), (1, 2, '2024-05-02')"));
        QVERIFY(exec("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_STATUS, ZKS_UB_ID, ZKS_CENA) "
                     "SELECT 0, " + book + ", " + bookA + ", 20 + UB_NUMER, 1, UB_ID, CASE UB_NUMER WHEN 1 THEN 100 ELSE 9.5 END "
                     "FROM UBYTEK"));
        // Loans: the book overdue, the issue due in the future, the yearly volume today.
        QVERIFY(exec(QString("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2024-09-01', '2024-09-15'),"
                             " (%1, %3, '2024-09-01', '2099-01-01'), (%1, %4, '2024-09-01', Date2Str(now()))")
                         .arg(m_reader, m_book, m_issue, m_volume)));
        // Reservations: the issue current and fulfilled, the book current.
        QVERIFY(exec(QString("INSERT INTO uZAM VALUES (%1, %2, '2024-10-10', 14.30, 1), (%1, %2, '2024-10-01', 9.00, 2),"
                             " (%1, %3, '2024-10-10', 9.05, 1)")
                         .arg(m_reader, m_issue, m_book)));
    }
    void cleanupTestCase() { m_db.reset(); }

    void date2Str()
    {
        QCOMPARE(one("SELECT Date2Str(CAST('2024-02-03 23:59:58' AS timestamp))"), QString("2024-02-03"));
        QCOMPARE(one("SELECT Date2Str(now())"), QDate::currentDate().toString("yyyy-MM-dd"));
    }

    void getFromUsmarc_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("value");
        const QString rec = "001  avey2000\r\n080  a94(438)\rbX\r\n150  aHistoria\rxPolska\rx1918-1939\r\n";
        QTest::newRow("first subfield") << rec << "080" << "a" << "94(438)";
        QTest::newRow("later subfield") << rec << "080" << "b" << "X";
        QTest::newRow("first of repeated subfields") << rec << "150" << "x" << "Polska";
        QTest::newRow("field at the start") << rec << "001" << "a" << "vey2000";
        QTest::newRow("no such field") << rec << "650" << "a" << "";
        QTest::newRow("no such subfield") << rec << "150" << "z" << "";
        QTest::newRow("indicators not blank") << "001  avey2000\r\n08012a94\r\n" << "080" << "a" << "";
        QTest::newRow("last field without line end") << "001  avey2000\r\n080  a94" << "080" << "a" << "";
    }
    void getFromUsmarc()
    {
        QFETCH(QString, record);
        QFETCH(QString, tag);
        QFETCH(QString, code);
        QFETCH(QString, value);
        QString literal = record;
        literal.replace("\r", "' || chr(13) || '").replace("\n", "' || chr(10) || '");
        QCOMPARE(one(QString("SELECT get_from_usmarc('%1', '%2', '%3')").arg(literal, tag, code)), value);
    }

    void subjectHeadingUkd()
    {
        QVERIFY(exec("INSERT INTO SLOWA_KL (SKL_TEKST, SKL_DANE) VALUES ('Historia', "
                     "'001  avey2000' || chr(13) || chr(10) || '080  a94(438)' || chr(13) || chr(10))"));
        QCOMPARE(one("SELECT SKL_UKD FROM SLOWA_KL_VW WHERE SKL_TEKST = 'historia'"), QString("94(438)"));
    }

    // The loan card: numbers, the overdue flag and the type of a yearly volume.
    void currentLoans()
    {
        QCOMPARE(Rows(c(), "SELECT NUMER, ZAL, OPIS_TYP, ZAS_TYP FROM KARWYP WHERE CZ_ID = " + m_reader + " ORDER BY WOL_ID"),
                 (QList<QStringList>{{"12A", "1", "11", "0"}, {"3 / 2024", "0", "70", "1"}, {"13A", "0", "71", "0"}}));
        // The overdue report names the kind of each book ("nieokreślony" without one) and groups the types.
        QCOMPARE(Rows(c(), "SELECT NUMER, RODZAJ, OPIS_TYP, A FROM RAPZAL2 ORDER BY ZAS_NRI"),
                 (QList<QStringList>{{"3 / 2024", "nieokreślony", "6", "SP1 3b Nowak Jan"},
                                     {"12A", "Lektury", "0", "SP1 3b Nowak Jan"},
                                     {"13A", "nieokreślony", "8", "SP1 3b Nowak Jan"}}));
    }

    // Reservations: a periodical issue has no number (the loan card tells issues by it), hours show a colon.
    void reservations()
    {
        QCOMPARE(Rows(c(), "SELECT NUMER, GODZ, STAT FROM KARZAM WHERE CZ_ID = " + m_reader + " ORDER BY STATUS, GODZ"),
                 (QList<QStringList>{{"<null>", "14:30", "Aktualne"}, {"12A", "9:05", "Aktualne"},
                                     {"<null>", "9:00", "Zrealizowane"}}));
        QCOMPARE(Rows(c(), "SELECT NUMER, SZKKLA, STAT FROM LSTZAM ORDER BY WOL_ID"),
                 (QList<QStringList>{{"12A", "SP1 3b", "Aktualne"}, {"<null>", "SP1 3b", "Aktualne"}}));
    }

    // Copies of an issue available for lending: held less lent less current reservations.
    void periodicalIssues()
    {
        QCOMPARE(Rows(c(), "SELECT zcz_num_rocz, zcz_ilosc_dost FROM czasopisma"),
                 (QList<QStringList>{{"3/2024         XX", "1"}}));
        QCOMPARE(Rows(c(), "SELECT SEARCHCOL, SORT FROM zasob_czas"), (QList<QStringList>{{"2024/3", "2024.000000003"}}));
    }

    // The copies view: the copy's own title wins, missing values show as a blank barcode and empty texts.
    void copiesView()
    {
        QCOMPARE(Rows(c(), "SELECT ZAS_BARCOD_CHAR, OPIS_TYTUL, SPN_TEKST_CHAR, RKS_TEKST_CHAR, UB_NUMER_CHAR, SPN_TEKST, "
                           "RKS_TEKST, UB_NUMER, ZKS_CENA_CHAR FROM ZASOB_KSINW WHERE ZAS_ID = " + m_bare),
                 (QList<QStringList>{{" ", "Rocznik 2023", "", "", "", "<null>", "<null>", "<null>", "<null>"}}));
        QCOMPARE(Rows(c(), "SELECT ZAS_BARCOD_CHAR, CAST(ZAS_NRI AS varchar(10)) || KSINW_WYR_LIT, SPN_TEKST_CHAR, "
                           "RKS_TEKST_CHAR, ZKS_CENA_CHAR FROM ZASOB_KSINW WHERE ZAS_ID = " + m_book),
                 (QList<QStringList>{{"590123", "12A", "Zakup", "Lektury", "9.50"}}));
        // A copy without an inventory book is not a copy of the inventory books.
        QCOMPARE(one("SELECT count(*) FROM ZASOB_KSINW WHERE ZAS_ID = " + m_issue), QString("0"));
        // Call numbers: one row each, whatever the capitals.
        QCOMPARE(one("SELECT count(*) FROM Sygnatura"), QString("1"));
    }

    // Withdrawn copies, sortable by price as text.
    void withdrawnCopies()
    {
        QCOMPARE(Column(c(), "SELECT UB_NUMER FROM UBYTEK_KSINW ORDER BY ZKS_CENA_CHAR"), (QStringList{"2", "1"}));
        QCOMPARE(Column(c(), "SELECT ZKS_CENA_CHAR FROM UBYTEK_KSINW ORDER BY UB_NUMER"),
                 (QStringList{"1000100.00", "1000009.50"}));
    }

    // Catalogue and search views: a description shows once per heading group; a rejected subject form finds
    // the descriptions of its accepted form.
    void catalogueViews()
    {
        const QString book = one("SELECT OPIS_ID FROM OPIS WHERE OPIS_TYP = 11");
        QVERIFY(exec("INSERT INTO HASLA_OS (HOS_DODAT, HOS_TEKST) VALUES ('', 'Mickiewicz, Adam')"));
        const QString group = one("SELECT HOS_ID FROM HASLA_OS WHERE HOS_TEKST = 'Mickiewicz, Adam'");
        QVERIFY(exec("INSERT INTO HASLA_OS (HOS_NUM_GR, HOS_DODAT, HOS_TEKST) VALUES (" + group + ", '', 'Litwos')"));
        QVERIFY(exec("INSERT INTO WYST_HOS SELECT HOS_ID, " + book + ", HOS_NUM_GR FROM HASLA_OS"));
        QCOMPARE(one("SELECT count(*) FROM K_HASLA WHERE WST_HOS_NUM_GR = " + group), QString("1"));

        QVERIFY(exec("INSERT INTO SLOWA_KL (SKL_TEKST) VALUES ('Powstania narodowe')"));
        const QString accepted = one("SELECT SKL_ID FROM SLOWA_KL WHERE SKL_TEKST = 'Powstania narodowe'");
        QVERIFY(exec("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_TEKST) VALUES (" + accepted + ", 'Zrywy narodowe')"));
        QVERIFY(exec("INSERT INTO WYST_SKL VALUES (" + accepted + ", " + book + ")"));
        const QString search = "select ID from o_opis o where (o.typ >0 and exists (select a.id from %1 a,%1r b "
                               "where b.id2=o.id and b.id=a.id and a.txt like '%2%'))";
        QCOMPARE(Column(c(), search.arg("o_p", "zrywy")), QStringList{book});
        QCOMPARE(Column(c(), search.arg("o_a", "LITWOS")), QStringList{book});
    }

    // A description deleted from the bank leaves every statement that held it.
    void bankDescriptionLeavesStatements()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_PRZEJ) VALUES (61, 'Artykuł', 0)"));
        QVERIFY(bank.exec("INSERT INTO ZESTAW (ZST_NAZWA) VALUES ('Import 1')"));
        QVERIFY(bank.exec("INSERT INTO WYST_ZST SELECT ZST_ID, (SELECT OPIS_ID FROM OPIS) FROM ZESTAW"));
        QCOMPARE(bank.scalar("SELECT count(*) FROM K_ZESTAW WHERE opis_typ / 10 = 6 AND opis_przej = 0"), QString("3"));
        QVERIFY(bank.exec("DELETE FROM OPIS"));
        QCOMPARE(bank.scalar("SELECT count(*) FROM WYST_ZST"), QString("0"));
        QCOMPARE(bank.scalar("SELECT count(*) FROM ZESTAW"), QString("3"));
    }

    // The repository window's list: one row per active reader and institution, read by position.
    void repositoryList()
    {
        TestDb::Fresh repo(TestDb::Kind::Repository);
        QVERIFY(repo.ok());
        QVERIFY(repo.exec("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('SP 1', '2024-01-01'), ('LO 2', '2024-01-01')"));
        QVERIFY(repo.exec("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, V) VALUES "
                          "('Nowak', 'Jan', 'Nowak Jan', '3b', 'A', 1), ('Kos', 'Ewa', 'Kos Ewa', '1a', '', 1), "
                          "('Czytelnik', 'Usunięty', 'ŻŻ3', '2c', '', 0)"));
        QVERIFY(repo.exec("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) SELECT s.id, c.ID, 0 FROM uSzkola s, uCzytl c "
                          "WHERE c.NAZW IN ('Nowak', 'Czytelnik')"));
        CSQLConnection& r = repo.connection();
        const QList<QStringList> rows = Rows(r, "SELECT * FROM LSTCZYT2 ORDER BY 9, 1");
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].mid(7), (QStringList{"2", "Kos Ewa"}));
        QCOMPARE(rows[0][0], QString(""));
        QCOMPARE(rows[1].mid(0, 5), (QStringList{"LO 2", "A", "3b", "Nowak", "Jan"}));
        QCOMPARE(rows[2].mid(0, 1) + rows[2].mid(7), (QStringList{"SP 1", "1", "Nowak Jan"}));
    }
};

QTEST_GUILESS_MAIN(TestSchemaViews)
#include "tst_schema_views.moc"
