// A description of the description bank, whose headings are texts, read and turned into its 53-column
// card; a failed load leaves nothing of the description loaded before.

#include "db/AppContext.h"
#include "catalog/OpisBank.h"
#include "tests/support/TestDb.h"
#include "tests/support/TestMessageBoxes.h"

#include <QtTest>

// Each test stores a record text as a row of the bank's OPIS table, loads it by its id into an
// OpisBank and builds the card lines from the fields read. One bank database and the application's
// connection to it are opened in initTestCase and shared by the tests, so a row stored by one test
// is still there for the next; the tests rely on the ids they get back, not on the table being
// empty.
class TestOpisBank : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb::Fresh> m_bank;

    int Store(int type, const QString& text)
    {
        // Both values go in with one arg call, so a "%1" inside the record text would not be
        // replaced in turn. Apostrophes are doubled because the text stands inside an SQL literal.
        return m_bank->scalar(QString("INSERT INTO OPIS (OPIS_TYP, OPIS_DANE) VALUES (%1, '%2') RETURNING OPIS_ID")
                                  .arg(QString::number(type), QString(text).replace("'", "''")))
            .toInt();
    }

private slots:
    void initTestCase()
    {
        m_bank = std::make_unique<TestDb::Fresh>(TestDb::Kind::Bank);
        QVERIFY(m_bank->ok());
        VeyApp().m_bankConnection.SetDSN(m_bank->connectionString());
        QVERIFY(VeyApp().m_bankConnection.Open());
        // Row 7 is what the field "700  a7" of the first test points at: a heading given as a
        // number has to be looked up here.
        QVERIFY(m_bank->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_DODAT, HOS_TEKST) "
                             "VALUES (7, '', 'Sienkiewicz, Henryk')"));
    }
    void cleanupTestCase()
    {
        // The application's connection is closed before the database object it was opened on is
        // destroyed.
        VeyApp().m_bankConnection.Close();
        m_bank.reset();
    }

    void cardOfTextHeadings()
    {
        // A field is three digits, two blanks and subfields, and ends with CR LF. A lone CR
        // followed by a letter starts the next subfield, so "aLalka\rbpowieść" is subfield a
        // "Lalka" and subfield b "powieść".
        const QString text = "001  vey2000\r\n080  a821.162.1-3\r\n100  aPrus, Bolesław.\r\n"
                             "245  aLalka\rbpowieść\rcBolesław Prus ; wstęp Józef Bachórz\r\n"
                             "250  aWyd. 5.\r\n260  aWrocław\rbOssolineum\rc1998\r\n300  a725 s.\rc18 cm\r\n"
                             "440  aBiblioteka Narodowa\r\n500  aBibliogr. s. 700-710\r\n"
                             "650  aPowieść polska\rx19 w.\r\n650  aWarszawa\r\n700  a7\r\n920  a83-04-04402-X\r\n"
                             "860  aII 555\r\n520  aPowieść o Wokulskim";
        const int id = Store(10, text);
        TestMessageBoxes boxes;
        OpisBank bank;
        QVERIFY(bank.Load(id, &m_bank->connection(), 1) == Loaded::Row);
        // The 100 heading is a text and is kept with its full stop; the 700 heading "7" becomes
        // the text of row 7.
        QCOMPARE(bank.personalHeadings, (QStringList{"Prus, Bolesław.", "Sienkiewicz, Henryk"}));
        // The x subfield "19 w." of the first 650 is not part of the subject read here.
        QCOMPARE(bank.subjects, (QStringList{"Powieść polska", "Warszawa"}));
        // The summary, written last and without a closing CR, is kept.
        QCOMPARE(bank.summary, QString("Powieść o Wokulskim"));

        bank.BuildCardLines();
        // The heading loses its full stop, and neither the second person nor the 245 b "powieść"
        // gets onto the card. Fields come out in card order, not in record order: 520 is last in
        // the record but stands before 860 here.
        const QStringList expected{
            "Prus, Bolesław                       |",
            QString(53, '-'),
            "  Lalka / Bolesław Prus ; wstęp Józef Bachórz. - ",
            "Wyd. 5.",
            "  Wrocław : Ossolineum, 1998. - 725 s. ; 18 cm",
            "  (Biblioteka Narodowa)",
            "  Bibliogr. s. 700-710",
            "  ISBN 83-04-04402-X",
            "",
            "  Powieść polska ; Warszawa",
            "Powieść o Wokulskim",
            "II 555",
            "                                          821.162.1-3",
        };
        QCOMPARE(bank.cardLines, expected);
        QCOMPARE(bank.GetStoredText(), text);
        // The paragraph starts at the title line, without the heading and the rule below it. " . -
        // " follows each line but the title line, which already ends in ". - "; the empty line
        // leaves a bare " . - ".
        QCOMPARE(bank.GetCardParagraph(),
                 QString("  Lalka / Bolesław Prus ; wstęp Józef Bachórz. - Wyd. 5. . - "
                         "  Wrocław : Ossolineum, 1998. - 725 s. ; 18 cm . - "
                         "  (Biblioteka Narodowa) . - "
                         "  Bibliogr. s. 700-710 . - "
                         "  ISBN 83-04-04402-X . - "
                         " . - "
                         "  Powieść polska ; Warszawa . - "
                         "Powieść o Wokulskim . - "
                         "II 555 . - " +
                         QString(53, ' ') + "821.162.1-3 . - "));
        QCOMPARE(bank.lineWidth, 53);
        QCOMPARE(boxes.count(), 0);

        // A failed load shows its message and leaves no field of the description before.
        QVERIFY(bank.Load(999999, &m_bank->connection()) == Loaded::NoRow);
        QCOMPARE(boxes.texts(), QStringList{"OpisBank.Init: OpisBank o id = 999999 nie istnieje."});
        QVERIFY(bank.title.isEmpty());
        QVERIFY(bank.personalHeadings.isEmpty());
        QVERIFY(bank.subjects.isEmpty());
        // The id is the one asked for, even though no row has it.
        QCOMPARE(bank.id, 999999);
        bank.BuildCardLines();
        // With no fields left, the title line still stands at index 2 and holds just its indent of
        // two blanks.
        QCOMPARE(bank.cardLines.at(2), QString("  "));
    }

    void partOfTwoLevelDescription()
    {
        // Field 000 parts the two levels: 245 and 260 before it describe the whole work, 245 and
        // 920 after it the part.
        const QString text = "001  vey2000\r\n245  aDzieła\rcAdam Mickiewicz\r\n260  aWarszawa\rbCzytelnik\rc1955\r\n"
                             "000  a\r\n245  nT. 2\raPoezje\rcred. Julian Krzyżanowski\r\n920  a83-07-00002-0\r\n";
        OpisBank bank;
        QVERIFY(bank.Load(Store(12, text), &m_bank->connection()) == Loaded::Row);
        QCOMPARE(bank.partTitle, QString("Poezje"));
        QCOMPARE(bank.partNumber, QString("T. 2"));
        bank.BuildCardLines();
        QCOMPARE(bank.cardLines.mid(2, 3), (QStringList{"  Dzieła / Adam Mickiewicz", "  Warszawa : Czytelnik, 1955",
                                                         "  T. 2 : Poezje / red. Julian Krzyżanowski"}));
        QCOMPARE(bank.cardLines.at(5), QString("  ISBN 83-07-00002-0"));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below it
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestOpisBank)
#include "tst_opis_bank.moc"
