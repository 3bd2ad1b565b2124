// The field conversion of the import without a database: subfields, escapes, dates, a table of field
// conversions, the record lines and record text, MARCBN records, the code pages of MARC text files and
// the code-set conversions of Z39.50 texts.

#include "import/CCharsetText.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "import/MarcText.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The Polish letters in the order ą ć ę ł ń ó ś ź ż Ą Ć Ę Ł Ń Ó Ś Ź Ż and their bytes in Mazovia.
const QString kLetters = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
const unsigned char kMazovia[18] = {0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7,
                                    0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1};

QByteArray MazoviaBytes(const QString& text)
{
    QByteArray out;
    for (QChar c : text) {
        const qsizetype i = kLetters.indexOf(c);
        out += i >= 0 ? char(kMazovia[i]) : c.toLatin1();
    }
    return out;
}

QByteArray Iconv(const QString& text, const char* codePage)
{
    QProcess p;
    p.start("iconv", {"-f", "UTF-8", "-t", codePage});
    p.write(text.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

QString Line(const QStringList& lines, const QString& prefix)
{
    for (const QString& l : lines)
        if (l.startsWith(prefix))
            return l;
    return QString();
}

} // namespace

class TestImportConvert : public QObject {
    Q_OBJECT
private slots:
    void subfieldsDropClosingPunctuation()
    {
        Import e;
        e.ConvertRecord("245  $aTytuł :$bpodtytuł /$cautor.");
        QCOMPARE(e.title, QString("Tytuł"));
        QCOMPARE(e.subtitle, QString("podtytuł"));
        QCOMPARE(e.responsibility, QString("autor"));
        // Headings keep their punctuation; a "$" before a blank is part of the value.
        e.ConvertRecord("100  $aKowalski, Jan.");
        QCOMPARE(e.mainEntry, QString("Kowalski, Jan."));
        e.ConvertRecord("500  $aCena 5 $ za egz.");
        QCOMPARE(e.notes, QString("Cena 5 $ za egz"));
        // A mark is cut only after a blank (a comma also right after its word before a further subfield):
        // the pluses of "C++" are the value's own.
        Import c;
        c.ConvertRecord("245  $aProgramowanie w C++$cJan Kowalski");
        QCOMPARE(c.title, QString("Programowanie w C++"));
        c.ConvertRecord("260  $aWarszawa :$bPWN,$c1999.");
        QCOMPARE(c.publisher + '|' + c.year, QString("PWN|1999"));
        c.ConvertRecord("440  $aBiblioteka C++ ;$v3");
        QCOMPARE(c.seriesList, (QStringList{"Biblioteka C++", "%v3"}));
    }

    void escapes_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("caron c") << "Pe~5cek" << "Peček";
        QTest::newRow("acute") << "Caf~'e" << "Café";
        QTest::newRow("letter not in row") << "~'bx" << "bx";
        QTest::newRow("no meaning") << "a~Qbc" << "abc";
        QTest::newRow("last two positions") << "ab~c" << "ab~c";
        QTest::newRow("Ł and degree") << "~$ódź 5~C." << "Łódź 5°.";
        QTest::newRow("quote") << "~Dtak~G" << "\"tak~G";
        QTest::newRow("umlaut") << "M~:uller" << "Müller";
    }
    void escapes()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Import::DecodeEscapes(in), out);
    }

    void dates()
    {
        QCOMPARE(Import::ConvertDate("991231"), QString("1999-12-31"));
        QCOMPARE(Import::ConvertDate("050102"), QString("2005-01-02"));
        // The century turns between the fives and the sixes: a record entered in the fifties of this century
        // keeps its year, one of the sixties is of the last.
        QCOMPARE(Import::ConvertDate("591231"), QString("2059-12-31"));
        QCOMPARE(Import::ConvertDate("600101"), QString("1960-01-01"));
        QCOMPARE(Import::ConvertDate("000000"), QString("1900-01-01"));
    }

    // Field lines of the 001 layout and the elements they fill.
    void fieldTable_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("value");
        QTest::newRow("001") << QStringList{"001  $abn123"} << "recordNumber" << "bn123";
        QTest::newRow("008 date") << QStringList{"008  $a991231s1999"} << "recordDate" << "1999-12-31";
        QTest::newRow("two 080") << QStringList{"080  $a821.162.1", "080  $a82-3"} << "ukdLine" << "080  a821.162.1:82-3";
        QTest::newRow("110 main") << QStringList{"110  $aPolska$bSejm"} << "mainEntry" << "Polska Sejm";
        QTest::newRow("700 first is main") << QStringList{"700  $aNowak, Jan$d1950-"} << "mainEntry" << "Nowak, Jan 1950-";
        QTest::newRow("710 publisher dropped") << QStringList{"710  $aWYDAWNICTWO Znak"} << "mainEntry" << "";
        QTest::newRow("710 as 700 without dates") << QStringList{"100  $aA", "710  $aInstytut$d1990"} << "added" << "Instytut";
        QTest::newRow("260 first only") << QStringList{"260  $aKraków$bZnak$c2001", "260  $aWarszawa"} << "place" << "Kraków";
        QTest::newRow("440 volume") << QStringList{"440  $aSeria$v3$x1234-5678"} << "series" << "Seria|%v3|%xISSN 1234-5678";
        QTest::newRow("490 as 440") << QStringList{"490  $aInna"} << "series" << "Inna";
        QTest::newRow("546 notes") << QStringList{"504  $aBibliogr.", "546  $aTekst pol."} << "notes" << "Bibliogr. - Tekst pol";
        QTest::newRow("600 heading") << QStringList{"600  $aMickiewicz, Adam$d1798-1855$xkrytyka"} << "subjects"
                                     << "Mickiewicz, Adam 1798-1855|%krytyka";
        QTest::newRow("651 as 650") << QStringList{"651  $aPolska$y1918-1939"} << "subjects" << "Polska|%1918-1939";
        QTest::newRow("900 120") << QStringList{"900  $c120"} << "type" << "21";
        QTest::newRow("900 111") << QStringList{"900  $c111"} << "type" << "11";
        QTest::newRow("900 two chars") << QStringList{"900  $c12"} << "type" << "11";
        QTest::newRow("920 list") << QStringList{"920  $a83-01-1", "920  $a83-01-2"} << "isbnList" << "83-01-1.- 83-01-2";
        QTest::newRow("second 245") << QStringList{"245  $aCałość", "245  $aTom 1$n1", "250  $aWyd. 2"} << "volume"
                                    << "12|Tom 1|1|Wyd. 2";
        QTest::newRow("foreign escape") << QStringList{"245  $aPe~5cek"} << "title" << "Peček";
        // Only the field's last subfield loses its full stop: an abbreviation before the part's number keeps it.
        QTest::newRow("title ending in an abbreviation") << QStringList{"245  $aPodręcznik dla kl. 5 szk. podst.$nCz. 1."}
                                                         << "title" << "Podręcznik dla kl. 5 szk. podst.";
    }
    void fieldTable()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, element);
        QFETCH(QString, value);
        Import e;
        for (const QString& l : lines)
            e.ConvertRecord(l);
        QString got;
        if (element == "recordNumber") got = e.recordNumber;
        else if (element == "recordDate") got = e.recordDate;
        else if (element == "ukdLine") { e.BuildRecordText(); got = Line(e.recordLines, "080"); }
        else if (element == "mainEntry") got = e.mainEntry;
        else if (element == "added") got = e.addedEntries.join('|');
        else if (element == "place") got = e.place;
        else if (element == "series") got = e.seriesList.join('|');
        else if (element == "notes") got = e.notes;
        else if (element == "subjects") got = e.subjectList.join('|');
        else if (element == "type") got = QString::number(e.documentType);
        else if (element == "isbnList") got = e.isbnList;
        else if (element == "title") got = e.title;
        else if (element == "volume") got = QStringList{QString::number(e.documentType), e.partTitle, e.partNumber, e.volumeEdition}.join('|');
        QCOMPARE(got, value);
    }

    void recordLinesAndText()
    {
        Import e;
        for (const char* l : {"001  $abn1", "100  $aPrus, Bolesław", "245  $aLalka :$bpowieść /$cBolesław Prus.",
                              "245  $aTom 2", "260  $aWarszawa :$bPIW,$c1990.", "440  $aSeria$v2", "650  $aPowieść$xhistoria",
                              "700  $aBachórz, Józef"})
            e.ConvertRecord(QString::fromUtf8(l));
        e.BuildRecordText();
        const QStringList expected{
            "001  abn1", "------", "008  a000101s1995                  00    pol ", "------", "100  aPrus, Bolesław", "------",
            "245  aLalka", "245  bpowieść", "245  cBolesław Prus", "------", "650  aPowieść", "650  xhistoria", "------",
            "700  aBachórz, Józef", "------", "900  c112", "------", "000  a", "------", "245  aTom 2", "------",
            "260  aWarszawa", "260  bPIW", "260  c1990", "------", "440  aSeria", "440  v2", "------"};
        QCOMPARE(e.recordLines, expected);
        QCOMPARE(e.recordDate, QString("1900-01-01"));
        QVERIFY(Import::JoinRecordLines(e.recordLines).startsWith("001  abn1\r\n008  a000101s1995                  00    pol \r\n100  aPrus"));
        QVERIFY(Import::JoinRecordLines(e.recordLines).contains("245  aLalka\rbpowieść\rcBolesław Prus\r\n"));
    }

    // The program's own records (its export read back, the record lines of MARC 21 records) carry "$",
    // "%" and "~" escaped: every value comes back as it was, and no old "~" escape is decoded.
    void ownEscapes_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("value");
        const QStringList values{"The $64,000 question", "Rabat 20%taniej", "http://www.example.org/~kowalska/", "~:a",
                                 "C:\\Temp\\a|b^c", "A $a B %b C", "50 % i $ 5", "~~$$%%"};
        for (int source : {0, 1})
            for (const QString& v : values)
                QTest::newRow(qPrintable((source ? QStringLiteral("MARC 21: ") : QStringLiteral("own dialect: ")) + v))
                    << source << v;
    }
    void ownEscapes()
    {
        QFETCH(int, source);
        QFETCH(QString, value);
        Import e;
        (source ? e.marc21Records : e.ownDialect) = 1;
        // The export writes ISBD marks; the record converter has taken them off already.
        e.ConvertRecord("245  $a" + MarcText::Escape(value) + (source ? " $cAutor" : " / $cAutor."));
        e.ConvertRecord("500  $a" + MarcText::Escape(value) + (source ? "" : "."));
        e.ConvertRecord("650  $a" + MarcText::Escape(value) + " $x" + MarcText::Escape(value));
        QCOMPARE(e.title, value);
        QCOMPARE(e.responsibility, QString("Autor"));
        QCOMPARE(e.notes, value);
        QCOMPARE(e.subjectList, QStringList({value, "%" + value}));
    }

    // Repeated fields and subfields are all kept; ISSN, publisher number, uniform and variant titles and
    // numbering go into the record lines as they came.
    void repeatedAndKeptFields_data()
    {
        QTest::addColumn<int>("ownDialect");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("value");
        QTest::newRow("three 500") << 0 << QStringList{"500  $aPierwsza.", "500  $aDruga.", "500  $aTrzecia."} << "notes"
                                   << "Pierwsza. - Druga. - Trzecia";
        QTest::newRow("two $a in one 500") << 0 << QStringList{"500  $aJedna $aDruga."} << "notes" << "Jedna. - Druga";
        QTest::newRow("500 and 504") << 0 << QStringList{"500  $aUwaga.", "504  $aBibliogr."} << "notes" << "Uwaga. - Bibliogr";
        QTest::newRow("two 520") << 0 << QStringList{"520  $aStreszczenie.", "520  $aDalej."} << "summary" << "Streszczenie. Dalej";
        QTest::newRow("two 020") << 0 << QStringList{"020  $a83-01-00001-1", "020  $a83-01-00002-2"} << "020"
                                 << "020  a83-01-00001-1|020  a83-01-00002-2";
        QTest::newRow("246") << 1 << QStringList{"246  $aWariant tytułu $bdalszy"} << "246" << "246  aWariant tytułu|246  bdalszy";
        QTest::newRow("022, 028 and 362") << 1 << QStringList{"022  $a1234-5678", "028  $aSM 123", "362  $aR. 1, nr 1 (2000)-"}
                                          << "kept" << "022  a1234-5678|028  aSM 123|362  aR. 1, nr 1 (2000)-";
        QTest::newRow("240 of the own dialect") << 1 << QStringList{"240 10$aSonaty $mfortepian"} << "240"
                                                << "240 1aSonaty|240  mfortepian";
        QTest::newRow("own dialect: closing characters of UKD, ISBN and series stay")
            << 1 << QStringList{"080  $aC++ i C# :", "020  $a------", "440  $aSeria =$v3 ;"} << "own" << "C++ i C# :|------|Seria =|%v3 ;";
    }
    void repeatedAndKeptFields()
    {
        QFETCH(int, ownDialect);
        QFETCH(QStringList, lines);
        QFETCH(QString, element);
        QFETCH(QString, value);
        Import e;
        e.ownDialect = ownDialect;
        for (const QString& l : lines)
            e.ConvertRecord(l);
        e.BuildRecordText();
        QString got;
        if (element == "notes") {
            got = e.notes;
        } else if (element == "summary") {
            got = e.summary;
        } else if (element == "own") {
            got = QStringList{e.ukd, e.isbn, e.seriesList.join('|')}.join('|');
        } else {
            QStringList found;
            for (const QString& l : e.recordLines)
                if (element == "kept" ? QStringList{"022", "028", "362"}.contains(l.left(3)) : l.startsWith(element))
                    found << l;
            got = found.join('|');
        }
        QCOMPARE(got, value);
    }

    void ownDialectCoPublished()
    {
        Import e;
        e.ownDialect = 1;
        e.ConvertRecord("501  $aDrugi utwór$cJan Nowak$x83-1$x83-2");
        e.BuildRecordText();
        QVERIFY(e.recordLines.join('\n').contains("501  aDrugi utwór\n501  cJan Nowak\n501  x83-1\n501  x83-2\n------"));
    }

    void marcBnCollection()
    {
        Import e;
        e.ConvertMarcBnBookField("001  $aVEY$n12");
        QCOMPARE(e.recordNumber, QString("12"));
        e.ConvertMarcBnBookField("700  $1Kowalski$2Jan$d1900-$vrd");
        QCOMPARE(e.mainEntry, QString("Kowalski, Jan (1900- ). Red."));
        e.ConvertMarcBnBookField("700  $1Nowak$2Anna$vtł");
        QCOMPARE(e.addedEntries, QStringList{"Nowak, Anna. Tł."});
        e.ConvertMarcBnBookField("225  $aSeria A$h5");
        e.ConvertMarcBnBookField("226  $aSeria B");
        QCOMPARE(e.seriesList, (QStringList{"Seria A", "%v5"}));
        Import f;
        f.ConvertMarcBnBookField("226  $aSeria B");
        QCOMPARE(f.seriesList, QStringList{"Seria B"});
        f.ConvertMarcBnBookField("230  $x83-01-2$x83-01-3");
        QCOMPARE(f.isbn, QString("83012"));
        QCOMPARE(f.isbnList, QString("83-01-2.- 83-01-3"));
    }

    // A subject or series of a MARCBN record whose text begins with "%" (a value of its own, escaped in
    // the program's files) is a heading of its own, never a subdivision: one escape for every list that
    // uses "%" as a mark.
    void marcBnValuesBeginningWithPercent()
    {
        for (const bool card : {false, true}) {
            Import e;
            e.ownDialect = 1;
            e.codePage = 3;
            const auto convert = [&](const QString& line) { card ? e.ConvertMarcBnCardField(line) : e.ConvertMarcBnBookField(line); };
            convert(card ? "001  $aX$n7$r1" : "001  $aX");
            convert(card ? "620  $a~%Procent$fHistoria" : "600  $a~%Procent$fHistoria");
            if (!card)
                convert("225  $a~%Seria$h5");
            e.BuildRecordText();
            const QString lines = e.recordLines.join('\n');
            QVERIFY2(lines.contains("650  a%Procent\n650  xHistoria"), qPrintable(lines));
            if (!card)
                QVERIFY2(lines.contains("440  a%Seria"), qPrintable(lines));
        }
    }

    void marcBnCard()
    {
        Import e;
        e.ConvertMarcBnCardField("001  $aX$n123$r5");
        QCOMPARE(e.recordNumber, QString("k1235"));
        QCOMPARE(e.documentType, 60);
        e.ConvertMarcBnCardField("700  $1Kowalski$2Jan$vaw");
        QVERIFY(e.mainEntry.isEmpty());
        QCOMPARE(e.addedEntries, QStringList{"Kowalski, Jan. Aut."});
        e.ConvertMarcBnCardField("620  $1Sienkiewicz$2Henryk$fkrytyka");
        QCOMPARE(e.subjectList, (QStringList{"Sienkiewicz, Henryk", "%krytyka"}));
        QCOMPARE(Import::RelatorTextCard("zz"), QString("zz"));
    }

    // A MARC text file in each code page, made here: detected and read back as the same letters.
    void codePages_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("codePage");
        const QString text = QStringLiteral("245  $aZażółć gęślą jaźń ŻÓŁW\n");
        QTest::newRow("cp1250") << Iconv(text, "CP1250") << 3;
        QTest::newRow("cp852") << Iconv(text, "CP852") << 2;
        QTest::newRow("mazovia") << MazoviaBytes(text) << 1;
    }
    void codePages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, codePage);
        QVERIFY(!bytes.isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath("plik.txt");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        Import e;
        e.filePath = path;
        QCOMPARE(e.DetectCodePage(), codePage);
        e.codePage = codePage;
        QCOMPARE(e.DecodeLine(bytes.trimmed(), codePage), QString("245  $aZażółć gęślą jaźń ŻÓŁW"));
        QCOMPARE(ImportCodePage::PolishLettersToCp1250(bytes, codePage), Iconv(QStringLiteral("245  $aZażółć gęślą jaźń ŻÓŁW\n"), "CP1250"));
    }

    void detectionThresholds()
    {
        // "ą" of Windows 1250 is a line of a frame in the DOS pages: sure at once.
        QCOMPARE(ImportCodePage::Detect(QByteArray(4, char(0xB9))), 3);
        QCOMPARE(ImportCodePage::Detect(QByteArray(1, char(0xB9))), 3);
        // Letters of all three pages, or a letter of one that another reads as a letter of its own
        // ("ń" of DOS 852 is "ä" of Windows 1250), decide nothing.
        QCOMPARE(ImportCodePage::Detect(QByteArray(20, char(0x8F)) + QByteArray(20, char(0xA5))), -1);
        QCOMPARE(ImportCodePage::Detect(QByteArray(40, char(0xE4))), -1);
        QCOMPARE(ImportCodePage::Detect(QByteArray(10, char(0xFF)) + QByteArray(4, char(0xB9))), 3);
        // A stray sign of another page does not undo a file's letters; as much of it as of the letters does.
        QCOMPARE(ImportCodePage::Detect(QByteArray(4, char(0xB9)) + QByteArray(1, char(0xA9))), 3);
        QCOMPARE(ImportCodePage::Detect(QByteArray(1, char(0xB9)) + QByteArray(1, char(0xA9))), -1);
        // Valid UTF-8 with letters of two bytes is UTF-8 before any count: the second bytes of "ó" (0xB3)
        // would otherwise make it Windows 1250. Cut off or overlong, it is no UTF-8.
        QCOMPARE(ImportCodePage::Detect(QStringLiteral("Łódź, Kraków, Góra, Głogów").toUtf8()), 4);
        QCOMPARE(ImportCodePage::Detect(QStringLiteral("óóóóó").toUtf8().chopped(1)), 3);
        QCOMPARE(ImportCodePage::Detect(QByteArray("\xC0\xB3\xC0\xB3\xC0\xB3\xC0\xB3")), 3);
        // Nor is a surrogate written as UTF-8 ("íłą" of Windows 1250 has the bytes of one).
        QCOMPARE(ImportCodePage::Detect(QByteArray("\xED\xB3\xB9 \xED\xB3\xB9 \xED\xB3\xB9")), 3);
    }

    // Characters that Windows 1250 cannot hold become "?" (iconv decides, not a table of ours).
    void repertoire()
    {
        QCOMPARE(ImportCodePage::ToCp1250Repertoire(QStringLiteral("Zażółć € Ω 日本 Čř")), QString("Zażółć € ? ?? Čř"));
        // Box drawing of code page 852 has no place in Windows 1250.
        QCOMPARE(ImportCodePage::Decode(QByteArray("a\xC9z"), 2), QString("a?z"));
    }

    void charsetText()
    {
        CCharsetText t;
        t.SetText(QStringLiteral("Łódź"));
        QCOMPARE(t.Get(1), QByteArray("\xE8\xC2od\xC2z"));
        CCharsetText back;
        back.Set(t.Get(1), 1);
        QCOMPARE(back.Text(), QString("Łódź"));
        t.SetText(QStringLiteral("ą"));
        QCOMPARE(t.Get(2), QByteArray("{846}a"));
        t.SetText(QStringLiteral("Ł"));
        QCOMPARE(t.Get(2), QByteArray("{872}"));
        CCharsetText u;
        u.Set(QStringLiteral("Zażółć").toUtf8(), 3);
        QCOMPARE(u.Text(), QString("Zażółć"));
        u.Set(QByteArray("a\xC3\x9F" "b"), 3);
        QCOMPARE(u.Text(), QString("ab"));
        u.Set(QByteArray("ab\xC5"), 3);
        QCOMPARE(u.Text(), QString("ab"));
        u.Set(QByteArray("\xE2\x80\x9Ctak\xE2\x80\x9D"), 3);
        QCOMPARE(u.Text(), QString("“tak”"));
        CCharsetText e;
        e.Set(QByteArray("\xC2" "e\xCF" "c\xCE" "A\xC2"), 1);
        QCOMPARE(e.Text(), QString("éčĄ"));
    }
};

QTEST_MAIN(TestImportConvert)
#include "tst_import_convert.moc"
