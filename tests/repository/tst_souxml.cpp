// The export-file reader and its schema check, and the mapping of records into reader rows.

#include "ImportFiles.h"
#include "repository/CReaderImportSource.h"
#include "repository/CSouXmlReader.h"
#include "tests/support/TestMessageBoxes.h"

#include <QtTest>

using namespace ImportFiles;

// Writes small XML export files into a temporary folder and takes them along the import's route:
// Validate checks a file against the schema, Load parses it, SelectNodes picks the records and
// stands on the first, and the reader's fields then hold the current record. Validate and Load are
// independent, so many tests call them on separate readers to show which of the two refuses a
// file. The last tests go one layer up, to CReaderImportSource, which turns such a record into the
// library's columns, with their length limits. The tests share only the folder and the schema
// path.
class TestSouXml : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString schema;

private slots:
    // Qt Test runs this before every other slot, and a failure here skips them all, so the tests
    // may take the folder and the schema for granted.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        schema = SchemaSource();
        QVERIFY(QFile::exists(schema));
    }

    void readsPupilsAndTheirChildElements()
    {
        // The second pupil has two attributes and no child elements, so any address or class seen
        // on him could only be left over from the first.
        const QString path = Write(dir, "uczniowie.xml",
                                   Pupils(Pupil("Żółkiewska", "Łucja", "3", "b", "SP1", "01234567890",
                                                "ulica=\"Długa\" nr_domu=\"5\" nr_lok=\"\" kod=\"00-950\" "
                                                "miejscowosc=\"Warszawa\" poczta=\"Warszawa\" tel=\"123\" e_mail=\"a@b\"") +
                                          "  <UCZEN nazwisko=\"Bez\" imie=\"Szkoły\"/>\n"));
        TestMessageBoxes boxes;
        QVERIFY(CSouXmlReader().Validate(path, schema));
        CSouXmlReader r;
        r.SetKind(CSouXmlReader::Pupils);
        QVERIFY(r.Load(path));
        QVERIFY(r.SelectNodes("DANE/UCZEN"));
        // SelectNodes already stands on the first record, so its fields are read without a
        // ReadNext; calling ReadNext first would skip a pupil.
        QVERIFY(!r.IsBeforeFirst());
        QCOMPARE(r.nazwisko, QStringLiteral("Żółkiewska"));
        QCOMPARE(r.imie, QStringLiteral("Łucja"));
        QCOMPARE(r.pesel, QStringLiteral("01234567890"));
        QCOMPARE(r.ulica, QStringLiteral("Długa"));
        QCOMPARE(r.poziom + r.symbol + r.skrot, QStringLiteral("3bSP1"));
        QCOMPARE(r.tel, QStringLiteral("123"));
        QVERIFY(r.ReadNext());
        QCOMPARE(r.nazwisko, QStringLiteral("Bez"));
        // Moving to a record without child elements must empty the fields they fill, or the second
        // pupil would inherit class 3b and the first one's street.
        QVERIFY(r.skrot.isEmpty() && r.poziom.isEmpty() && r.symbol.isEmpty() && r.ulica.isEmpty());
        // ReadNext gives false once the last record is passed, and only MoveFirst makes the fields
        // valid again by filling them from the first record.
        QVERIFY(!r.ReadNext());
        QVERIFY(r.IsEnd());
        r.MoveFirst();
        QCOMPARE(r.nazwisko, QStringLiteral("Żółkiewska"));
        QCOMPARE(boxes.count(), 0);
    }

    void readsTeachersWithTwoContracts()
    {
        // The same person stands here twice, once for each contract. The reader hands over both
        // records; it does not merge duplicates.
        const QString path = Write(dir, "nauczyciele.xml", Teachers(Teacher("Nowak", "Anna") + Teacher("Nowak", "Anna")));
        CSouXmlReader r;
        r.SetKind(CSouXmlReader::Teachers);
        QVERIFY(r.Load(path));
        // The record path depends on the kind of file: teachers are contracts under
        // data/eksport/placowka, pupils stand directly under DANE.
        QVERIFY(r.SelectNodes("data/eksport/placowka/umowa"));
        QCOMPARE(r.nr_lok, QStringLiteral("2"));
        QCOMPARE(r.miejscowosc, QStringLiteral("Kraków"));
        QVERIFY(r.tel.isEmpty() && r.skrot.isEmpty());
        QVERIFY(r.ReadNext());
        QCOMPARE(r.nazwisko + r.imie, QStringLiteral("NowakAnna"));
        QVERIFY(!r.ReadNext());
    }

    void polishLettersArriveWhateverTheDeclaredEncoding()
    {
        // The letters are added as raw bytes because they must match the declared ISO-8859-2;
        // typed into the literal they would arrive in the encoding of this source.
        QByteArray latin2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n<DANE><UCZEN nazwisko=\"";
        latin2 += QByteArray("\xAF\xF3\xB3\xE6", 4);   // Żółć in ISO-8859-2
        latin2 += "\" imie=\"Ola\"/></DANE>";
        const QString path = Write(dir, "latin2.xml", latin2);
        CSouXmlReader r;
        QVERIFY(r.Load(path));
        QVERIFY(r.SelectNodes("DANE/UCZEN"));
        QCOMPARE(r.nazwisko, QStringLiteral("Żółć"));
    }

    void emptySelectionAndOtherRoot()
    {
        const QString path = Write(dir, "inny.xml", "<?xml version=\"1.0\"?><UCZNIOWIE><UCZEN nazwisko=\"A\" imie=\"B\"/></UCZNIOWIE>");
        CSouXmlReader r;
        QVERIFY(r.Load(path));
        // A path that matches nothing is no failure: SelectNodes still gives true, and
        // IsBeforeFirst and IsEnd are then both true. A caller has to ask one of them before using
        // the fields.
        QVERIFY(r.SelectNodes("DANE/UCZEN"));
        QVERIFY(r.IsBeforeFirst());
        QVERIFY(r.IsEnd());
        TestMessageBoxes boxes;
        QVERIFY(!CSouXmlReader().Validate(path, schema));   // the schema names DANE as the root
        QVERIFY(boxes.count() == 1 && boxes.shown().first().caption == QStringLiteral("Parse Error"));
    }

    void damagedFileFailsWithoutItsOwnMessage()
    {
        // DANE and UCZEN are never closed, so the file is not well-formed XML. Both calls give
        // false without a box, which leaves the message to the caller; a breach of the schema, by
        // contrast, shows its own box.
        const QString path = Write(dir, "uszkodzony.xml", "<?xml version=\"1.0\"?><DANE><UCZEN nazwisko=\"A\" imie=\"B\">");
        TestMessageBoxes boxes;
        QVERIFY(!CSouXmlReader().Validate(path, schema));
        CSouXmlReader r;
        QVERIFY(!r.Load(path));
        QCOMPARE(boxes.count(), 0);
    }

    void fileBreakingTheSchemaGivesTheParseErrorBox()
    {
        // Two breaches in one record, a missing surname and a PESEL with letters, still give a
        // single box.
        const QString path = Write(dir, "zly.xml", Pupils("  <UCZEN imie=\"Bez nazwiska\" pesel=\"12ab\"/>\n"));
        TestMessageBoxes boxes;
        QVERIFY(!CSouXmlReader().Validate(path, schema));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.shown().first().caption, QStringLiteral("Parse Error"));
        QVERIFY(boxes.shown().first().text.startsWith(QStringLiteral("Error code: ")));
        QVERIFY(boxes.shown().first().text.contains(QStringLiteral("\nReason: ")));
        // The same file is still readable: the check is the import's, not the reader's.
        CSouXmlReader r;
        QVERIFY(r.Load(path));
    }

    void externalEntitiesAreNeverRead()
    {
        // The text of this file is a marker: it is searched for in the message boxes at the end.
        const QString secret = Write(dir, "sekret.txt", "TAJNE-DANE");
        const QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE DANE [<!ENTITY x SYSTEM \"file://" +
                               QFile::encodeName(secret) + "\">]>\n<DANE><UCZEN nazwisko=\"A\" imie=\"B\">&x;</UCZEN></DANE>\n";
        const QString path = Write(dir, "encja.xml", doc);
        TestMessageBoxes boxes;
        QVERIFY(!CSouXmlReader().Validate(path, schema));
        CSouXmlReader r;
        QVERIFY(!r.Load(path));
        // A network entity is refused the same way.
        const QString net = Write(dir, "siec.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE DANE SYSTEM \"http://127.0.0.1:9/x.dtd\">"
                                                   "<DANE/>\n");
        CSouXmlReader r2;
        QVERIFY(r2.Load(net));                   // no DTD is fetched; the document itself is plain
        QVERIFY(r2.SelectNodes("DANE/UCZEN"));
        // DANE is empty in this document, so a successful load ends in an empty selection.
        QVERIFY(r2.IsBeforeFirst());
        // A parser message may quote the text it stumbled on, so the boxes are checked as well as
        // the results of the calls.
        for (const QString& t : boxes.texts())
            QVERIFY(!t.contains(QStringLiteral("TAJNE")));
    }

    // Content the import does not read is let through: a header, a guardian, attributes of any kind, a
    // blank PESEL, a root in a namespace of its own. What it reads is still read.
    void unknownContentPasses_data()
    {
        QTest::addColumn<QByteArray>("file");
        // The guardian has a surname and a first name of his own: if his attributes were taken for
        // the pupil's, the result would begin with NowakJan, not NowakEwa.
        QTest::newRow("extra elements and attributes")
            << QByteArray("<?xml version=\"1.0\"?>\n<DANE wersja=\"1.0\" xmlns:x=\"urn:x\" x:eksport=\"1\">\n"
                          "  <NAGLOWEK program=\"SO\" data=\"2026-09-01\"><PLACOWKA nazwa=\"SP 1\"/></NAGLOWEK>\n"
                          "  <UCZEN nazwisko=\"Nowak\" imie=\"Ewa\" plec=\"K\" x:id=\"7\">\n"
                          "    <OPIEKUN nazwisko=\"Nowak\" imie=\"Jan\"/>\n"
                          "    <ADRES_U ulica=\"Polna\" gmina=\"Wola\"/>\n"
                          "    <SZKOLA skrot=\"SP1\" typ=\"P\"><MIEJSCE poziom=\"2\" symbol=\"c\" rok=\"2026\"/><x:KLASA/></SZKOLA>\n"
                          "  </UCZEN>\n</DANE>\n");
        QTest::newRow("blank PESEL") << Pupils(Pupil("Nowak", "Ewa", "2", "c", "SP1", " ", "ulica=\"Polna\""));
        // A default namespace covers the unprefixed elements below the root too, yet the plain
        // path DANE/UCZEN has to find them.
        QTest::newRow("namespaced root")
            << QByteArray("<?xml version=\"1.0\"?>\n<DANE xmlns=\"urn:sou:1.0\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xsi:schemaLocation=\"urn:sou:1.0 sou.xsd\">\n" +
                          Pupil("Nowak", "Ewa", "2", "c", "SP1", QByteArray(), "ulica=\"Polna\"") + "</DANE>\n");
    }
    void unknownContentPasses()
    {
        QFETCH(QByteArray, file);
        const QString path = Write(dir, "otwarty.xml", file);
        TestMessageBoxes boxes;
        QVERIFY(CSouXmlReader().Validate(path, schema));
        QCOMPARE(boxes.count(), 0);
        CSouXmlReader r;
        QVERIFY(r.Load(path));
        QVERIFY(r.SelectNodes("DANE/UCZEN"));
        // Every row describes the same pupil, so one joined string serves them all: Nowak, Ewa,
        // Polna, 2, c, SP1.
        QCOMPARE(r.nazwisko + r.imie + r.ulica + r.poziom + r.symbol + r.skrot, QStringLiteral("NowakEwaPolna2cSP1"));
        // Exactly one record: the header and the guardian are not counted as pupils.
        QVERIFY(!r.ReadNext());
    }

    // What the import relies on is still checked inside unknown surroundings.
    void knownElementsAreCheckedWhereverTheyStand()
    {
        const QString path = Write(dir, "zagniezdzony.xml",
                                   Pupils("  <NAGLOWEK/>\n  <UCZEN nazwisko=\"A\" imie=\"B\" pesel=\"123\"><OPIEKUN/></UCZEN>\n"));
        TestMessageBoxes boxes;
        QVERIFY(!CSouXmlReader().Validate(path, schema));
        QCOMPARE(boxes.count(), 1);
        // The PESEL of three digits is the only breach here. Its name in the message shows that
        // the file was refused for it, not for the unknown elements around it.
        QVERIFY(boxes.texts().first().contains(QStringLiteral("pesel")));
    }

    // Entities that expand into one another (a few lines, gigabytes of text) are refused before any expansion.
    void entityExpansionIsRefused()
    {
        QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE DANE [\n <!ENTITY a0 \"hahahahahahahahahaha\">\n";
        // Each entity repeats the one before it ten times: a1 is ten copies of a0, a2 a hundred,
        // and a9, used in the surname, a thousand million.
        for (int i = 1; i < 10; ++i)
            doc += " <!ENTITY a" + QByteArray::number(i) + " \"" + QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) +
                   "\">\n";
        doc += "]>\n<DANE><UCZEN nazwisko=\"&a9;\" imie=\"B\"/></DANE>\n";
        const QString path = Write(dir, "lol.xml", doc);
        TestMessageBoxes boxes;
        QVERIFY(!CSouXmlReader().Validate(path, schema));
        CSouXmlReader r;
        QVERIFY(!r.Load(path));
        // The refusal is silent, as for a file that is not well-formed: no schema box appears.
        QCOMPARE(boxes.count(), 0);
    }

    // Attribute defaults declared in the file's own DTD are no values of the file: the schema check never sees them,
    // so such a file is refused before anything is read from it.
    void attributeDefaultsOfTheFilesDtdAreRefused()
    {
        // The pupil has no PESEL and his MIEJSCE no attributes. With the DTD's defaults applied he
        // would be read with a malformed PESEL and as class 9z.
        const QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE DANE [\n"
                               " <!ATTLIST UCZEN pesel CDATA \"12ab-nie-pe\">\n"
                               " <!ATTLIST MIEJSCE poziom CDATA \"9\" symbol CDATA \"z\">\n]>\n"
                               "<DANE><UCZEN nazwisko=\"Nowak\" imie=\"Ewa\"><SZKOLA skrot=\"SP1\"><MIEJSCE/></SZKOLA>"
                               "</UCZEN></DANE>\n";
        const QString path = Write(dir, "dtd.xml", doc);
        TestMessageBoxes boxes;
        QVERIFY(!CSouXmlReader().Validate(path, schema));
        CSouXmlReader r;
        r.SetKind(CSouXmlReader::Pupils);
        // The reader may refuse the file at any of these steps; the test fails only when a record
        // becomes readable, and then prints what was read.
        if (r.Load(path) && r.SelectNodes("DANE/UCZEN") && !r.IsBeforeFirst())
            QFAIL(qPrintable(QStringLiteral("read: pesel %1, class %2%3").arg(r.pesel, r.poziom, r.symbol)));
    }

    // A name written with combining marks is the name written with precomposed letters: the file's values are read
    // composed, so the same pupil is never two readers that look alike.
    void namesAreReadComposed()
    {
        const QString composed = QStringLiteral("Żółć");
        // Decomposed, Ż, ó and ć each become a base letter and a combining mark, while ł has no
        // decomposition: four characters become seven, and 8 bytes of UTF-8 become 11.
        const QByteArray decomposed = composed.normalized(QString::NormalizationForm_D).toUtf8();
        // Guards the test itself: if both forms were equal, the comparison at the end would prove
        // nothing.
        QVERIFY(decomposed != composed.toUtf8());
        const QString path = Write(dir, "nfd.xml", Pupils(Pupil(decomposed, "Łucja", "3", "b", "SP1")));
        CSouXmlReader r;
        r.SetKind(CSouXmlReader::Pupils);
        QVERIFY(r.Load(path));
        QVERIFY(r.SelectNodes("DANE/UCZEN"));
        QCOMPARE(r.nazwisko.toUtf8(), composed.toUtf8());
    }

    // The schema is the one beside the program: one planted in the working folder that lets everything
    // through is never taken, not even when the program's own is missing.
    void schemaComesFromTheProgramFolderOnly()
    {
        const QString name = QStringLiteral("Standard opisu ucznia 1_00.xsd");
        QTemporaryDir work, program;
        // This schema accepts any content under DANE, so it would pass the pupil without a surname
        // written below; the program's own schema refuses him.
        QVERIFY(!Write(work, name, "<?xml version=\"1.0\"?><xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                                   "<xs:element name=\"DANE\"><xs:complexType><xs:sequence><xs:any processContents=\"skip\" "
                                   "minOccurs=\"0\" maxOccurs=\"unbounded\"/></xs:sequence><xs:anyAttribute processContents=\"skip\"/>"
                                   "</xs:complexType></xs:element>"
                                   "</xs:schema>").isEmpty());
        QVERIFY(QFile::copy(schema, program.filePath(name)));
        const QString path = Write(dir, "bez_nazwiska.xml", Pupils("  <UCZEN imie=\"B\"/>\n"));
        const QString savedCwd = QDir::currentPath();
        const QByteArray savedProgram = qgetenv("VEY_PROGRAM_DIR");
        QDir::setCurrent(work.path());
        qputenv("VEY_PROGRAM_DIR", QFile::encodeName(program.path()));
        TestMessageBoxes boxes;
        // The results are kept and checked only after the working folder and the environment are
        // put back. A failing QVERIFY returns at once and would leave both changed for the tests
        // that follow.
        const bool withShipped = CSouXmlReader().Validate(path, name);
        QFile::remove(program.filePath(name));
        const bool withoutShipped = CSouXmlReader().Validate(path, name);
        QDir::setCurrent(savedCwd);
        qputenv("VEY_PROGRAM_DIR", savedProgram);
        QVERIFY(!withShipped);
        // The caption shows that the first refusal came from the program's schema having been
        // read, not from a schema that was not found.
        QCOMPARE(boxes.shown().first().caption, QStringLiteral("Parse Error"));
        QVERIFY(!withoutShipped);
        // With the program's copy gone, the lookup fails although a file of that name lies in the
        // working folder, and the message gives the name as it was passed.
        QCOMPARE(boxes.texts().last(), QStringLiteral("Brak pliku '") + name + "'");
    }

    void missingFilesAreNamed()
    {
        TestMessageBoxes boxes;
        // A missing file is reported in a box by Validate itself, unlike a damaged one. The same
        // wording serves the export file and the schema, so the name in quotes tells which is
        // absent.
        QVERIFY(!CSouXmlReader().Validate(dir.filePath("brak.xml"), schema));
        QCOMPARE(boxes.texts().last(), QStringLiteral("Brak pliku '") + dir.filePath("brak.xml") + "'");
        const QString path = Write(dir, "ok.xml", Pupils(Pupil("A", "B", "1", "a", "S")));
        QVERIFY(!CSouXmlReader().Validate(path, QStringLiteral("Nie ma takiego.xsd")));
        QCOMPARE(boxes.texts().last(), QStringLiteral("Brak pliku 'Nie ma takiego.xsd'"));
    }

    void composesAddresses_data()
    {
        // The parts are street, house, flat, postcode, town and post office, in that order. Each
        // row needs all six, as the test indexes them without checking the length.
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("address");
        QTest::newRow("full") << QStringList{"Długa", "5", "", "00-950", "Warszawa", "Warszawa"}
                              << "Długa 5, 00-950, Warszawa, poczta Warszawa";
        // The space between street and house number is written even when both are empty, so an
        // empty address is one space, not an empty string; without a street the address likewise
        // begins with a space.
        QTest::newRow("nothing") << QStringList{"", "", "", "", "", ""} << " ";
        // Parts are trimmed before joining, the flat follows the house after a slash, and an empty
        // postcode or post office goes together with its comma.
        QTest::newRow("flat, trimmed") << QStringList{" Polna ", " 7 ", " 2 ", "", " Kraków ", ""} << "Polna 7/2, Kraków";
        QTest::newRow("no street") << QStringList{"", "12", "", "", "Wola", "Wola"} << " 12, Wola, poczta Wola";
    }
    void composesAddresses()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, address);
        QCOMPARE(CReaderImportSource::ComposeAddress(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]), address);
    }

    void mapsRecords_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("nazim");
        QTest::addColumn<QString>("klasa");
        QTest::addColumn<QString>("szk");
        QTest::addColumn<QString>("uwagi");
        QTest::newRow("class 3b") << int(CReaderImportSource::Pupils) << Pupils(Pupil("Kowalski", "Jan", "3", "b", "SP1"))
                                  << "Kowalski Jan" << "3b" << "SP1" << "Zaimportowany 2026-12-14 z SOU";
        // Level and symbol are joined before the cut: "12" and "abc" give "12abc", kept to four
        // characters as "12ab". The school is cut to ten, spaces included: "Szkoła Pod".
        QTest::newRow("class cut to 4") << int(CReaderImportSource::Pupils)
                                        << Pupils(Pupil(" Kowalski ", " Jan ", "12", "abc", "Szkoła Podstawowa 1"))
                                        << "Kowalski Jan" << "12ab" << "Szkoła Pod" << "Zaimportowany 2026-12-14 z SOU";
        // The surname is cut to 20 characters and the first name to 15, and NAZIM is built from
        // the cut parts. Joining first would give a key that differs from the stored names.
        QTest::newRow("long surnames cut before the key")
            << int(CReaderImportSource::Pupils)
            << Pupils(Pupil("Brzęczyszczykiewicz-Abcde", "Grzegorzewski-Long", "1", "a", "S"))
            << "Brzęczyszczykiewicz- Grzegorzewski-L" << "1a" << "S" << "Zaimportowany 2026-12-14 z SOU";
        // A teacher gets the fixed class "N" and no school, and his remark names SL as the source
        // where a pupil's names SOU.
        QTest::newRow("teacher") << int(CReaderImportSource::Teachers) << Teachers(Teacher("Nowak", "Anna"))
                                 << "Nowak Anna" << "N" << "" << "Zaimportowany 2026-12-14 z SL";
    }
    void mapsRecords()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, file);
        const QString path = Write(dir, "map.xml", file);
        CReaderImportSource s;
        s.m_kind = kind;
        // The date is replaced by a fixed one because it goes into the remark; with the real date
        // the expected text would change daily.
        s.m_today = [] { return QStringLiteral("2026-12-14"); };
        s.m_reader.SetPath(path);
        QVERIFY(s.OpenSource());
        // The kind, the date and the path are set before OpenSource, and the mapped columns are
        // read only once MoveFirst has put a record in place.
        s.MoveFirst();
        QTEST(s.NAZIM, "nazim");
        QTEST(s.KLASA, "klasa");
        QTEST(s.SZK, "szk");
        QTEST(s.UWAGI, "uwagi");
        // These hold for pupils and teachers alike: a new row has no code yet, is active (V = 1)
        // and has no password.
        QCOMPARE(s.KOD, 0);
        QCOMPARE(s.V, 1);
        QVERIFY(s.HASLO.isEmpty());
        if (kind == CReaderImportSource::Teachers) {
            QCOMPARE(s.ADRES, QStringLiteral("Polna 7/2, 30-001, Kraków, poczta Kraków"));
            QVERIFY(s.TEL.isEmpty());
        }
    }

    void nameVariants_data()
    {
        QTest::addColumn<QString>("imie");
        QTest::addColumn<QStringList>("variants");
        // While there is room, a space and the next letter are added to the name as the last call
        // left it, so the letters pile up.
        QTest::newRow("short") << "Jan" << QStringList{"Jan A", "Jan A B", "Jan A B C"};
        // The limit is 15 characters. With 14 or 15 letters there is no room for a space and a
        // letter, so the name is cut to 14 and the letter takes the fifteenth place; the next call
        // replaces A by B.
        QTest::newRow("14 letters") << "Maksymilianooo" << QStringList{"MaksymilianoooA", "MaksymilianoooB"};
        QTest::newRow("15 letters") << "Maksymilianoooo" << QStringList{"MaksymilianoooA", "MaksymilianoooB"};
        // 13 letters, a space and A fill the 15 exactly. The second call has no room left and
        // changes only the last letter.
        QTest::newRow("13 letters") << "Maksymilianoo" << QStringList{"Maksymilianoo A", "Maksymilianoo B"};
    }
    void nameVariants()
    {
        QFETCH(QString, imie);
        QFETCH(QStringList, variants);
        CReaderImportSource s;
        s.NAZW = QStringLiteral("Kowalski");
        s.IMIE = imie;
        s.m_variant = 'A';
        for (const QString& v : variants) {
            // Each call starts from the IMIE and the letter left by the one before, so the
            // variants must be listed in the order they arise.
            s.NextNameVariant();
            QCOMPARE(s.IMIE, v);
            QVERIFY(s.IMIE.size() <= 15);
            // NAZIM has to be rebuilt with every variant, as it is the full name that the new
            // first name is meant to change.
            QCOMPARE(s.NAZIM, QStringLiteral("Kowalski ") + v);
        }
    }
};

// The tests need no windows, so a core application without a GUI is enough. The moc file is
// included after the class because Q_OBJECT is used in a source file, not in a header.
QTEST_GUILESS_MAIN(TestSouXml)
#include "tst_souxml.moc"
