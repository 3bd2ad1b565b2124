// The MARC 21 record converter: field list, elements, record lines and the catalogue card of rendered
// records.
#include "import/CMarcRecordConverter.h"

#include <QtTest>

// Each slot feeds record text to Convert() and compares what the accessors, public fields or card
// then give. Expected strings are exact to the blank: where an ISBD mark comes off the end of a
// value, the blank before it stays.
class TestMarcRecordConverter : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this slot with fieldListAndRecordLines() by the _data suffix and runs that
    // test once for each row, so the two names must change together.
    void fieldListAndRecordLines_data();
    void fieldListAndRecordLines();
    void elements();
    void series();
    void subjects();
    void cardHeadingAndWrapping();
    void cardOfABook();
};

void TestMarcRecordConverter::fieldListAndRecordLines_data()
{
    QTest::addColumn<QString>("text");
    // An entry is the tag, two blanks, the subfield code and the value. Indicators are not carried
    // over: "245 10 $a" gives "245  a". An entry of six dashes closes a field.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("lines");
    // Only the slash goes from "Pan Tadeusz /", so the value ends in a blank. The record line adds
    // its own blank before "$c", hence two blanks there.
    QTest::newRow("title and statement")
        << QStringLiteral("245 10 $a Pan Tadeusz / $c Adam Mickiewicz.\n")
        << QStringList{"245  aPan Tadeusz ", "245  cAdam Mickiewicz", "------"}
        << QStringList{"245  $aPan Tadeusz  $cAdam Mickiewicz"};
    // 008 has no subfields in the text, so its content is listed under code a, trailing blanks
    // included. The name in 100 keeps its final full stop.
    QTest::newRow("leader and control fields but 008 are skipped")
        << QStringLiteral("00812nam a2200277 i 4500\n001 xyz123\n008 990101s1999    pl  \n100 1  $a Kowalski, Jan.\n")
        << QStringList{"008  a990101s1999    pl  ", "------", "100  aKowalski, Jan.", "------"}
        << QStringList{"008  $a990101s1999    pl  ", "100  $aKowalski, Jan."};
    // The closing "008 x" has no line feed and still gets its dashes and its record line, unlike
    // the 260 in the row "last field without a line feed". The comma after "Jełowicki" leaves no
    // blank behind, so only one blank precedes "$c".
    QTest::newRow("the reading module's line form")
        << QStringLiteral("LDR  |00000nam a2200000 a 4500\n001 r1\n008 991231s1834    pl\n"
                          "245 10 $a Pan Tadeusz / $c Adam Mickiewicz.\n264  1 $a Paryż : $b Jełowicki, $c 1834.\n008 x")
        << QStringList{"008  a991231s1834    pl", "------", "245  aPan Tadeusz ", "245  cAdam Mickiewicz", "------",
                       "260  aParyż ", "260  bJełowicki", "260  c1834", "------", "008  ax", "------"}
        << QStringList{"008  $a991231s1834    pl", "245  $aPan Tadeusz  $cAdam Mickiewicz", "260  $aParyż  $bJełowicki $c1834",
                       "008  $ax"};
    QTest::newRow("655 and 264 read as 650 and 260")
        << QStringLiteral("655  4 $a Powieść.\n264  1 $a Kraków\n") << QStringList{"650  aPowieść", "------", "260  aKraków", "------"}
        << QStringList{"650  $aPowieść", "260  $aKraków"};
    // The line feed is what completes a data field. Without it the 260 subfields reach the field
    // list, but no dashes follow and no record line is made.
    QTest::newRow("last field without a line feed")
        << QStringLiteral("245 10 $a Żółw\n260    $a Łódź : $b Wyd.")
        << QStringList{"245  aŻółw", "------", "260  aŁódź ", "260  bWyd"} << QStringList{"245  $aŻółw"};
    // The capital A costs the whole 245 field, not just the one subfield; reading goes on normally
    // with the next line.
    QTest::newRow("bad subfield code drops the field")
        << QStringLiteral("245 10 $A Title\n500    $a Uwaga.\n") << QStringList{"500  aUwaga", "------"}
        << QStringList{"500  $aUwaga"};
    // Two dollar signs in a row count as one delimiter, so no empty subfield appears before code
    // a.
    QTest::newRow("doubled dollar") << QStringLiteral("020    $$a 83-01\n") << QStringList{"020  a83-01", "------"}
                                    << QStringList{"020  $a83-01"};
    // A text that yields no subfields must give two empty lists, without a stray row of dashes.
    QTest::newRow("no subfields at all") << QStringLiteral("00000nam\n001 abc\n") << QStringList{} << QStringList{};
    // The full stop before "$b" stays, while the one at the end of the field comes off. A final
    // full stop is thus kept in 100 and 700 but not in 110.
    QTest::newRow("a corporate name keeps the full stop between its parts")
        << QStringLiteral("110 1  $a Washington (State). $b State Board for Community Colleges.\n")
        << QStringList{"110  aWashington (State).", "110  bState Board for Community Colleges", "------"}
        << QStringList{"110  $aWashington (State). $bState Board for Community Colleges"};
    // The record's own delimiter: a "$", "%" or "~" of a value is the value's, and the record lines carry
    // it escaped.
    QTest::newRow("subfields by the record's delimiter")
        << QStringLiteral("LDR  |00000nam a2200000 a 4500\n245 10\x1F" "aThe $64,000 question /\x1F" "c~kowalska, 20%.\n"
                          "500   \x1F" "ahttp://www.example.org/~kowalska/ $a\n")
        << QStringList{"245  aThe $64,000 question ", "245  c~kowalska, 20%", "------",
                       "500  ahttp://www.example.org/~kowalska/ $a", "------"}
        << QStringList{"245  $aThe ~$64,000 question  $c~~kowalska, 20~%", "500  $ahttp://www.example.org/~~kowalska/ ~$a"};
    // Only ISBD marks come off: a full stop before the statement of responsibility and a URL's last
    // slash are the values' own; the full stop before a part's number is a mark.
    QTest::newRow("marks and the values' own last characters")
        << QStringLiteral("245 10 $a Deuteronomy. $c edited by Moses.\n245 10 $a Dzieła. $n T. 1 / $c Jan.\n"
                          "500    $a http://www.example.org/~kowalska/\n500    $a Uwagi /\n")
        << QStringList{"245  aDeuteronomy.", "245  cedited by Moses", "------", "245  aDzieła", "245  nT. 1 ", "245  cJan",
                       "------", "500  ahttp://www.example.org/~kowalska/", "------", "500  aUwagi ", "------"}
        << QStringList{"245  $aDeuteronomy. $cedited by Moses", "245  $aDzieła $nT. 1  $cJan",
                       "500  $ahttp://www.example.org/~~kowalska/", "500  $aUwagi "};
    // A mark without a blank before it is the value's own ("C++" before a subdivision); ISBD's comma
    // stands right after its word and comes off.
    QTest::newRow("signs that end a value before a further subfield")
        << QStringLiteral("650  4\x1F" "aJęzyki programowania\x1F" "xC++\x1F" "vpodręczniki\n"
                          "245 10\x1F" "aA+B=C:\x1F" "bx/y;\x1F" "cJan *\n260   \x1F" "aKraków :\x1F" "bZnak,\x1F" "c1999.\n")
        << QStringList{"650  aJęzyki programowania", "650  xC++", "650  vpodręczniki", "------", "245  aA+B=C:", "245  bx/y;",
                       "245  cJan ", "------", "260  aKraków ", "260  bZnak", "260  c1999", "------"}
        << QStringList{"650  $aJęzyki programowania $xC++ $vpodręczniki", "245  $aA+B=C: $bx/y; $cJan ",
                       "260  $aKraków  $bZnak $c1999"};
    // The carriage return must go before the value is stored, or it would be the last character of
    // "Tytuł".
    QTest::newRow("carriage returns") << QStringLiteral("245 00 $a Tytuł\r\n")
                                      << QStringList{"245  aTytuł", "------"} << QStringList{"245  $aTytuł"};
}

void TestMarcRecordConverter::fieldListAndRecordLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, lines);
    CMarcRecordConverter c;
    c.Convert(text);
    // A failed QCOMPARE leaves the function, so the record lines of a row are compared only once
    // its field list is right.
    QCOMPARE(c.FieldList(), fields);
    QCOMPARE(c.RecordLines(), lines);
}

void TestMarcRecordConverter::elements()
{
    CMarcRecordConverter c;
    c.Convert(QStringLiteral("020    $a 83-04-00001-X\n"
                             "080    $a 821.162.1\n"
                             "100 1  $a Sienkiewicz, Henryk $d 1846-1916.\n"
                             "245 10 $a Quo vadis : $b powieść z czasów Nerona\n"
                             "250    $a Wyd. 5.\n"
                             "260    $a Warszawa : $b PIW, $c 1990.\n"
                             "300    $a 520 s. ; $c 20 cm.\n"
                             "500    $a Uwaga ogólna.\n"
                             "700 1  $a Nowak, Anna.\n"
                             "920    $a 83-04-00001-X\n"
                             "920    $a 978-83-04-00001-2\n"));
    // Names come from $a of 100 and 700 in record order; the dates in $d are left out.
    QCOMPARE(c.Names(), (QStringList{"Sienkiewicz, Henryk", "Nowak, Anna."}));
    QCOMPARE(c.Title(), QStringLiteral("Quo vadis "));
    QCOMPARE(c.otherTitle, QStringLiteral("powieść z czasów Nerona"));
    // With no 245 $c the last 100 subfield is the statement of responsibility.
    QCOMPARE(c.responsibility, QStringLiteral("1846-1916."));
    QCOMPARE(c.Publisher(), QStringLiteral("PIW"));
    QCOMPARE(c.Year(), QStringLiteral("1990"));
    QCOMPARE(c.place, QStringLiteral("Warszawa "));
    // Only the semicolon is taken from "520 s. ;". The full stop of the abbreviation is then
    // inside the value and stays.
    QCOMPARE(c.extent, QStringLiteral("520 s. "));
    QCOMPARE(c.dimensions, QStringLiteral("20 cm"));
    QCOMPARE(c.edition, QStringLiteral("Wyd. 5"));
    QCOMPARE(c.ukd, QStringLiteral("821.162.1"));
    QCOMPARE(c.note, QStringLiteral("Uwaga ogólna"));
    // The first number stands in both 020 and 920 but appears once. The two numbers are joined by
    // ". - ".
    QCOMPARE(c.isbnText, QStringLiteral("83-04-00001-X. - 978-83-04-00001-2"));
    // 100 and 700 keep their final full stop in the record lines.
    QVERIFY(c.RecordLines().contains(QStringLiteral("100  $aSienkiewicz, Henryk $d1846-1916.")));
    QVERIFY(c.RecordLines().contains(QStringLiteral("700  $aNowak, Anna.")));
}

void TestMarcRecordConverter::series()
{
    CMarcRecordConverter c;
    // The number is joined with "; ". "Seria A ;" keeps its blank when the mark comes off, giving
    // "Seria A ; 5", whereas plain "A" below gives "A; 5".
    c.Convert(QStringLiteral("440  0 $a Seria A ; $v 5\n440  0 $a Seria B\n"));
    QCOMPARE(c.series, QStringLiteral("(Seria A ; 5)(Seria B)"));
    // The same object is used again, so Convert() must drop the earlier series. The third 440 puts
    // the text built so far, "(A; 5)(B)", into one more pair of brackets and adds its own after
    // it; $x is joined with a comma.
    c.Convert(QStringLiteral("440  0 $a A $v 5\n440  0 $a B\n440  0 $a C $x 1234-5678\n"));
    QCOMPARE(c.series, QStringLiteral("((A; 5)(B))(C, 1234-5678)"));
}

void TestMarcRecordConverter::subjects()
{
    CMarcRecordConverter c;
    // Subdivisions are joined to their heading by " - ". The 655 counts as a subject because it is
    // read as 650.
    c.Convert(QStringLiteral("650  4 $a Historia $x Polska $y 1918-1939\n655  4 $a Powieść.\n"));
    QCOMPARE(c.Subjects(), (QStringList{"Historia - Polska - 1918-1939", "Powieść"}));
}

void TestMarcRecordConverter::cardHeadingAndWrapping()
{
    CMarcRecordConverter c;
    const QString longName = QStringLiteral("Abcdefghij Klmnopqrst Uvwxyzabcd Efghijkl"); // 40 characters
    const QString longWord(60, QLatin1Char('w'));
    const QString longUkd = QStringLiteral("821.162.1-3:94(438)\"1918/1939\"(084.1)(0.034.2)(075.3)"); // 53 characters
    c.Convert(QStringLiteral("100 1  $a ") + longName + QStringLiteral("\n245 10 $a ") + longWord + QStringLiteral("\n080    $a ")
              + longUkd + QLatin1Char('\n'));
    const QStringList lines = c.GetCardText().split(QStringLiteral("\r\n"));
    // Card lines hold at most 51 characters, so the first 51 of this 53-character class mark fill
    // a line of their own.
    QVERIFY(lines.contains(longUkd.left(51)));
    // The heading is cut at 36 characters even inside a word: the fourth word ends after "Efg".
    // The blank and bar follow.
    QCOMPARE(lines.at(0), longName.left(36) + QStringLiteral(" |"));
    QCOMPARE(lines.at(1), QString(51, QLatin1Char('-')));
    // A word of 60 letters has no blank to break at, so it is split at the full width of 51.
    QVERIFY(lines.contains(QString(51, QLatin1Char('w'))));
    for (const QString& line : lines)
        QVERIFY2(line.size() <= 51, qPrintable(line));

    // A heading's final full stop is dropped on the card only.
    c.Convert(QStringLiteral("100 1  $a Kowalski, J.\n"));
    // "Kowalski, J" has 11 characters, and 25 blanks pad it to 36, which keeps the bar in the same
    // column as for a long heading.
    QVERIFY(c.GetCardText().startsWith(QStringLiteral("Kowalski, J") + QString(25, QLatin1Char(' ')) + " |\r\n"));
    QCOMPARE(c.RecordLines(), QStringList{"100  $aKowalski, J."});
}

void TestMarcRecordConverter::cardOfABook()
{
    CMarcRecordConverter c;
    c.Convert(QStringLiteral("080    $a 821.162.1\n"
                             "100 1  $a Żeromski, Stefan.\n"
                             "245 10 $a Przedwiośnie / $c Stefan Żeromski.\n"
                             "260    $a Kraków : $b Znak, $c 2001.\n"
                             "300    $a 300 s.\n"
                             "650  4 $a Literatura polska\n"
                             "920    $a 83-7006-123-4\n"));
    // The phrases below are looked up in the card as a whole, so each must stand unbroken on one
    // line; a "\r\n" inside it would make the check fail.
    const QString card = c.GetCardText();
    const QStringList lines = card.split(QStringLiteral("\r\n"));
    QVERIFY(card.contains(QStringLiteral("Przedwiośnie  / Stefan Żeromski")));
    QVERIFY(card.contains(QStringLiteral("Kraków  : Znak, 2001")));
    // The blank between the full stop and the dash that separate two areas is a no-break space; an
    // ordinary blank would not match.
    QVERIFY(card.contains(QStringLiteral(".\u00A0- 300 s")));
    QVERIFY(card.contains(QStringLiteral("83-7006-123-4")));
    QVERIFY(card.contains(QStringLiteral("  Literatura polska")));
    // The class mark is set flush right: 42 blanks and 9 characters make 51. A line break follows
    // it, so split() leaves one more element after it.
    QCOMPARE(lines.at(lines.size() - 2), QString(51 - 9, QLatin1Char(' ')) + QStringLiteral("821.162.1"));
    // Asking again gives the same card and leaves the record lines alone.
    const QStringList recordLines = c.RecordLines();
    // Building the card must not add to stored state, or the second call would return a longer or
    // different text.
    QCOMPARE(c.GetCardText(), card);
    QCOMPARE(c.RecordLines(), recordLines);
}

// This main starts a QCoreApplication only, so the tests run without a display. The .moc include
// below is needed because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestMarcRecordConverter)
#include "tst_marc_record_converter.moc"
