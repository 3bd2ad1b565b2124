// The record text without a database: the stored form in both directions, the element array the builder
// makes of members that need no dictionary, and the layout rules of the catalogue card.

#include "catalog/CCoPublishedItem.h"
#include "catalog/Opis.h"
#include "catalog/RecordText.h"
#include "tests/support/TestMessageBoxes.h"

#include <QTemporaryDir>
#include <QtTest>

// Compares record texts, built elements and card lines with literal expected values, so a change
// of one blank or mark fails a test. The conversion between text and elements is driven by a table
// of rows; the other slots set members on an Opis, call a builder and read the result. No Opis
// passes from one slot to another, and only the temporary data directory is shared. Some cases
// hand the built lines to a second Opis and parse them back, which holds writer and reader to the
// same subfield codes. Rebuilding one object after changing a member also shows that a builder
// starts afresh.
class TestRecordText : public QObject {
    Q_OBJECT
private:
    // A member, so the directory outlives every test slot; it is removed when the test object is
    // destroyed.
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The quiet description writes its messages to the log.
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        // Qt Test runs initTestCase before the other slots, so the log directory exists before a
        // quiet description needs it.
        QDir().mkpath(m_home.path() + "/Korfin/VEY Lumetra/LOG");
    }

    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("elements");
        QTest::addColumn<bool>("sameBytesBack");
        // The element that closes a field. Join turns it into CR LF, while a subfield inside a
        // field is closed by CR alone.
        const QString F = QStringLiteral("------");
        QTest::newRow("two fields") << QString("001  avey2000\r\n245  aA\rbB\r\n")
                                    << QStringList{"001  avey2000", F, "245  aA", "245  bB", F} << true;
        // The bytes differ on the way back because skipped empty lines leave no element from which
        // Join could write them.
        QTest::newRow("empty lines skipped") << QString("001  avey2000\r\n\r\n\r\n245  aA\r\n")
                                             << QStringList{"001  avey2000", F, "245  aA", F} << false;
        // The character after CR is taken as the subfield code whatever it is. The tag and
        // indicators, here "245  ", are repeated before it, which gives "245   B" with three
        // blanks.
        QTest::newRow("CR then blank is a code") << QString("245  aA\r B\r\n") << QStringList{"245  aA", "245   B", F}
                                                 << true;
        QTest::newRow("divider") << QString("000  a\r\n") << QStringList{"000  a", F} << true;
        // Only the pair CR LF ends a field, so a line feed by itself remains part of the value.
        QTest::newRow("lone LF stays") << QString("500  aone\ntwo\r\n") << QStringList{"500  aone\ntwo", F} << true;
        // Seven characters is the shortest text accepted: three for the tag, two indicators, a
        // code and one character of value.
        QTest::newRow("seven characters, no CR") << QString("245  aX") << QStringList{"245  aX", F} << false;
        QTest::newRow("last subfield without CR") << QString("001  avey2000\r\n245  aA\rbB")
                                                  << QStringList{"001  avey2000", F, "245  aA", "245  bB", F} << false;
        // A final CR closes the last subfield without opening an empty one, and the field end is
        // still added.
        QTest::newRow("last field without CR LF") << QString("001  avey2000\r\n245  aTytuł\rcAutor\r")
                                                  << QStringList{"001  avey2000", F, "245  aTytuł", "245  cAutor", F}
                                                  << false;
        QTest::newRow("too short") << QString("001  a") << QStringList{} << false;
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, elements);
        QFETCH(bool, sameBytesBack);
        QStringList out;
        // The return value depends on length alone in these rows: the six characters of "001  a"
        // give false and an empty list.
        QCOMPARE(RecordText::Split(text, out), text.size() >= 7);
        QCOMPARE(out, elements);
        // Rows that do not come back unchanged must still be closed properly: Join ends the text
        // with CR LF even where the input did not.
        if (sameBytesBack)
            QCOMPARE(RecordText::Join(out), text);
        else if (!out.isEmpty())
            QVERIFY(RecordText::Join(out).endsWith("\r\n"));
    }

    void doubleFieldEndGivesEmptyLine()
    {
        // The round trip is not symmetrical. Join writes the second field end as an empty line,
        // Split skips that line, and five elements become four.
        const QStringList lines{"001  avey2000", "------", "------", "245  aA", "------"};
        const QString text = RecordText::Join(lines);
        QCOMPARE(text, QString("001  avey2000\r\n\r\n245  aA\r\n"));
        QStringList back;
        RecordText::Split(text, back);
        QCOMPARE(back, (QStringList{"001  avey2000", "------", "245  aA", "------"}));
    }

    void shortTextMessage()
    {
        // Must exist before the first split, since it collects the message that the short text
        // raises.
        TestMessageBoxes boxes;
        Opis o;
        o.recordText = "245  a";
        o.SplitRecordText();
        QVERIFY(o.lines.isEmpty());
        QCOMPARE(boxes.texts(), QStringList{"Brak danych w rekordzie opisu"});
        // A quiet description raises no box, so the count stays at the one from the first call.
        o.quiet = true;
        o.SplitRecordText();
        QCOMPARE(boxes.count(), 1);
    }

    // Members that need no dictionary row, as the builder writes them.
    void buildWithoutHeadings()
    {
        Opis o;
        // Here the field end stays visible as dashes and each element gets its own CR LF, unlike
        // the stored form made by Join.
        QCOMPARE(o.GetMarcText(), QString("001  avey2000\r\n------\r\n"));

        o.typeCode = 21;
        o.BuildMarcLines();
        QCOMPARE(o.lines, (QStringList{"001  avey2000", "------", "------"}));

        o.typeCode = 10;
        o.title = "Lalka";
        // A single character goes into the second indicator, giving "245 4a". The two characters
        // of "12" do not fit there, so the indicator stays blank.
        o.titleSkipChars = "4";
        o.BuildMarcLines();
        QCOMPARE(o.lines.at(2), QString("245 4aLalka"));
        o.titleSkipChars = "12";
        o.BuildMarcLines();
        QCOMPARE(o.lines.at(2), QString("245  aLalka"));

        o.title.clear();
        o.titleAddition = "powieść";
        o.BuildMarcLines();
        // With no title there is no empty subfield a; the field opens directly with b.
        QCOMPARE(o.lines, (QStringList{"001  avey2000", "------", "245  bpowieść", "------"}));

        // A co-published work of a sound recording: the uniform title with its indicator, even an empty
        // one; without a uniform title neither is written, but the medium of performance still is.
        Opis m;
        m.typeCode = 21;
        auto* work = new CCoPublishedItem;
        work->title = "Sonata";
        work->uniformTitle = "Sonaty";
        work->medium = "fortepian";
        auto* bare = new CCoPublishedItem;
        bare->title = "Etiuda";
        bare->field0 = "1";
        bare->medium = "skrzypce";
        m.coPublished << work << bare;
        m.BuildMarcLines();
        // The first work has no field0, so its subfield 0 is written with nothing after the code.
        // The second has field0 "1" but no uniform title, so the value is dropped.
        QCOMPARE(m.lines.mid(m.lines.indexOf("501  aSonata")), (QStringList{"501  aSonata", "501  0", "501  bSonaty", "501  mfortepian", "------",
                                               "501  aEtiuda", "501  mskrzypce", "------"}));

        // A one-level multi-volume description keeps the responsibility of its volume.
        Opis v;
        v.typeCode = 11;
        v.title = "Dzieła";
        v.volumeNumber = "T. 1";
        v.volumeTitle = "Wiersze";
        v.volumeResponsibility = "oprac. Jan Nowak";
        v.BuildMarcLines();
        // In "\rroprac." the first r after CR is the subfield code and the value begins with
        // "oprac.".
        QCOMPARE(v.JoinRecordText(), QString("001  avey2000\r\n245  aDzieła\rnT. 1\rpWiersze\rroprac. Jan Nowak\r\n"));
        Opis back;
        back.typeCode = 11;
        // The parser works from the lines handed over here; recordText is left unset. The type
        // code must match the one used for building.
        back.linesPreset = true;
        back.lines = v.lines;
        back.ParseFields();
        QCOMPARE(back.volumeResponsibility, QString("oprac. Jan Nowak"));

        // A card-file description keeps the volume number it writes, at every level of the card file.
        for (const int type : {60, 61, 62}) {
            // Both objects are new in each pass, so a number left from an earlier type cannot
            // satisfy the check.
            Opis card;
            card.typeCode = type;
            card.title = "Artykuł";
            card.volumeNumber = "Nr 3";
            card.BuildMarcLines();
            Opis read;
            read.typeCode = type;
            read.linesPreset = true;
            read.lines = card.lines;
            read.ParseFields();
            QCOMPARE(read.volumeNumber, QString("Nr 3"));
        }

        Opis map;
        map.typeCode = 82;
        map.coordinates = "RA 12h00m--RA 14h00m";
        map.coordinates2 = "(E 14°-E 24°)";
        map.BuildMarcLines();
        QVERIFY(map.lines.contains("255  dRA 12h00m--RA 14h00m"));
        QVERIFY(map.lines.contains("255  c(E 14°-E 24°)"));
        QCOMPARE(map.lines.count("000  a"), 1);

        Opis separateWork;
        separateWork.typeCode = 62;
        separateWork.title = "X";
        separateWork.BuildMarcLines();
        QVERIFY(!separateWork.lines.contains("000  a"));
        Opis twoLevel;
        twoLevel.typeCode = 12;
        twoLevel.BuildMarcLines();
        // The divider is a field of its own, closed like any other, and is written even when there
        // is no title.
        QCOMPARE(twoLevel.lines, (QStringList{"001  avey2000", "------", "000  a", "------"}));
    }

    void cardHeadingAndRule()
    {
        Opis o;
        o.typeCode = 10;
        o.authors << QString(40, 'A');
        o.BuildCardLines();
        // The heading is cut or padded to 36 characters, which keeps the bar in the same column:
        // 40 letters lose four, and a short name is filled with blanks after its final full stop
        // is dropped.
        QCOMPARE(o.cardLines.at(0), QString(36, 'A') + " |");
        QCOMPARE(o.cardLines.at(1), QString(49, '-'));
        o.authors[0] = "Prus, Bolesław.";
        o.BuildCardLines();
        QCOMPARE(o.cardLines.at(0), QString("Prus, Bolesław").leftJustified(36) + " |");
        o.authors.clear();
        o.typeCode = 60;
        o.callNumber = "C-123456789012345678";
        o.BuildCardLines();
        // The call number is cut to 16 of its 20 characters, and without an author the heading
        // column is all blanks.
        QCOMPARE(o.cardLines.at(0), QString(36, ' ') + " | C-12345678901234");
    }

    void cardWrapping()
    {
        Opis o;
        o.typeCode = 10;
        o.title = QString(60, 'x');
        o.titleAddition = "dalszy ciąg tytułu";
        // The two-blank indent is left alone on its line because the word is longer than a line;
        // 60 letters then split into 49 and 11.
        o.BuildCardLines();
        // The long word is cut at the width and goes on in the next line; a mark that does not fit starts
        // a line of its own.
        QCOMPARE(o.cardLines.mid(2, 3),
                 (QStringList{"  ", QString(49, 'x'), QString(11, 'x') + " : dalszy ciąg tytułu"}));
        // Two blanks and 47 letters fill the 49 columns exactly, so even the short " : z" must
        // move down, keeping its leading blank.
        o.title = QString(47, 'y');
        o.titleAddition = "z";
        o.BuildCardLines();
        QCOMPARE(o.cardLines.mid(2, 2), (QStringList{"  " + QString(47, 'y'), " : z"}));
    }

    void cardAreas()
    {
        // A book without series, notes or ISBN: the publication area on a new line after the title.
        Opis o;
        o.typeCode = 10;
        o.title = "Lalka";
        o.publisher = "PIW";
        o.ukd = "821.162.1-3";
        o.BuildCardLines();
        QCOMPARE(o.cardLines.mid(2, 2), (QStringList{"  Lalka", "   PIW"}));
        // The symbol is set flush right: 38 blanks and 11 characters make 49. One of 55 characters
        // gets no padding and is not cut.
        QCOMPARE(o.cardLines.last(), QString(49 - 11, ' ') + "821.162.1-3");
        o.ukd = QString(55, '1');
        o.BuildCardLines();
        QCOMPARE(o.cardLines.last(), QString(55, '1'));

        Opis vol;
        vol.typeCode = 11;
        vol.title = "Dzieła";
        vol.volumeNumber = "2";
        vol.BuildCardLines();
        QCOMPARE(vol.cardLines.at(2), QString("  Dzieła. 2"));
        vol.volumeNumber.clear();
        vol.volumeTitle = "Wiersze";
        vol.BuildCardLines();
        QCOMPARE(vol.cardLines.at(2), QString("  Dzieła. , Wiersze"));

        Opis music;
        music.typeCode = 51;
        music.uniformTitle = "Sonaty";
        music.uniformNumber = "op. 2";
        music.uniformDate = "1795";
        music.BuildCardLines();
        QCOMPARE(music.cardLines.at(3), QString("  Sonaty. op. 2 (1795)"));

        Opis s;
        s.typeCode = 10;
        s.title = "T";
        s.series.Add({-1, "Seria ISSN", "1234-5678", "7"});
        s.series.Add({-1, " (Druga) ", "", ""});
        s.BuildCardLines();
        // Each series stands in one pair of brackets. The second name already has brackets and
        // outer blanks, which are not doubled, and seriesText ends up as the last name without
        // them.
        QCOMPARE(s.cardLines.at(4), QString("  (Seria ISSN, 1234-5678 ; 7)(Druga)"));
        QCOMPARE(s.seriesText, QString("Druga"));
    }

    void cardParagraph()
    {
        Opis o;
        o.typeCode = 10;
        o.title = "Lalka";
        o.responsibility = "Bolesław Prus";
        o.edition = "Wyd. 2";
        o.place = "Warszawa";
        o.publisher = "PIW";
        o.date = "1990";
        o.extent = "420 s.";
        // Trimmed to 149 characters, about three card lines, so a line break inside the paragraph
        // would show.
        o.notes = QString("Słowo ").repeated(25).trimmed();
        o.isbn = "83-06-00000-0";
        o.subjects << "Powieść polska";
        const QString p = o.GetCardParagraph();
        QCOMPARE(o.cardWidth, 49);
        const QString sep = QString::fromUtf8(".\u00A0-\u00A0");
        // The edition and the extent follow a plain blank after the dash, the other areas a
        // no-break one; the strings look alike on screen but do not compare equal.
        QCOMPARE(p, QString("Lalka / Bolesław Prus") + QString::fromUtf8(".\u00A0-") + " Wyd. 2" + sep +
                        "Warszawa : PIW, 1990" + QString::fromUtf8(".\u00A0-") + " 420 s." + sep +
                        QString("Słowo ").repeated(25).trimmed() + sep + "ISBN 83-06-00000-0");
        QVERIFY(!p.contains("Powieść"));
    }
};

// Starts a QCoreApplication without a GUI, so no slot may open a real widget. The moc include
// below is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRecordText)
#include "tst_record_text.moc"
