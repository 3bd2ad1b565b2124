// The rules behind the catalogue pages, without a screen: ISBN and ISSN check characters and the checks
// of the notes pages, the coordinates builder (completion, validation, format), the UKD joins of the
// subject page, the uniform-title indicator and the co-published items kept by position.

#include "catalog/CCoPublishedItem.h"
#include "catalog/Opis.h"
#include "editor/CoPublishedItems.h"
#include "editor/GeoCoordinates.h"
#include "editor/StandardNumberCheck.h"
#include "editor/SubjectHeadingRules.h"
#include "editor/UniformTitleFields.h"

#include <QtTest>

using Check = StandardNumberCheck;
// The test tables store their values by meta type, so the enum must be declared here before it can
// serve as a column type or be fetched. The macro has to stand at global scope.
Q_DECLARE_METATYPE(StandardNumberCheck::Outcome)

class TestEditorRules : public QObject {
    Q_OBJECT
private slots:
    // The digits come without their check character, and an empty result means that none can be
    // worked out from too few digits.
    void checkCharacters_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("check");
        // The digits are weighted 10 down to 2: 80+27+0+7+0+30+0+3+14 = 161. That leaves 7 modulo
        // 11, and 11-7 = 4.
        QTest::newRow("isbn10 digit") << "10" << "830106017" << "4";
        // The sum is 199, which leaves 1 modulo 11, and 11-1 = 10 is written as X.
        QTest::newRow("isbn10 X") << "10" << "043942089" << "X";
        // A remainder of 0 would give 11, which has to become 0.
        QTest::newRow("isbn10 r=0 gives 0") << "10" << "000000000" << "0";
        QTest::newRow("isbn10 short") << "10" << "83010601" << "";
        // Weights 1 and 3 take turns: the sum is 94, which leaves 4 modulo 10, and 10-4 = 6.
        QTest::newRow("isbn13") << "13" << "978830106017" << "6";
        QTest::newRow("isbn13 r=0 gives 0") << "13" << "978000000001" << "9";
        QTest::newRow("isbn13 short") << "13" << "97883010601" << "";
        // The weights run from 8 down to 2: 21+6+35+32+12+14 = 120, which leaves 10 modulo 11, and
        // 11-10 = 1.
        QTest::newRow("issn") << "issn" << "0317847" << "1";
        QTest::newRow("issn X") << "issn" << "0000006" << "X";
        QTest::newRow("issn r=0") << "issn" << "0000000" << "0";
    }
    void checkCharacters()
    {
        QFETCH(QString, kind);
        QFETCH(QString, digits);
        QFETCH(QString, check);
        const QChar c = kind == "10" ? Check::Isbn10CheckChar(digits) : kind == "13" ? Check::Isbn13CheckChar(digits) : Check::IssnCheckChar(digits);
        // A null character stands for "no check character". It is turned into a null string, which
        // Qt compares as equal to the empty text in the table.
        QCOMPARE(c.isNull() ? QString() : QString(c), check);
    }

    // Valid and Invalid are verdicts, Unchecked means that no verdict is given, and Keep leaves
    // the colour already shown as it is.
    void bookIsbn_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Check::Outcome>("outcome");
        // Hyphens are taken out before the digits are counted, so their places do not matter: this
        // is 9788301060176.
        QTest::newRow("ean right, hyphens anywhere") << 1 << "97-8830-10601-76" << Check::Valid;
        QTest::newRow("ean wrong digit") << 1 << "978-83-01-06017-5" << Check::Invalid;
        QTest::newRow("979 checked as isbn10") << 1 << "979-83-01-06017-6" << Check::Invalid;
        // The same ten digits are Valid in the next row. Without hyphens the book check gives no
        // verdict on them.
        QTest::newRow("ten digits no hyphens stay yellow") << 1 << "8301060174" << Check::Unchecked;
        QTest::newRow("ten digits with hyphens green") << 1 << "83-01-06017-4" << Check::Valid;
        QTest::newRow("ten digits with hyphens red") << 1 << "83-01-06017-5" << Check::Invalid;
        // The check character is compared exactly, so the lower-case letter fails where X is due.
        QTest::newRow("lower x does not match X") << 1 << "0-439-42089-x" << Check::Invalid;
        QTest::newRow("upper X matches") << 1 << "0-439-42089-X" << Check::Valid;
        // The text has 14 characters but just 11 digits once the hyphens are gone, too few for a
        // 978 number, so no verdict is given.
        QTest::newRow("978 too short after hyphens") << 1 << "978-8-301-0601" << Check::Unchecked;
        // This text is 13 characters long, the length of a hyphenated ten-digit number, but holds
        // only seven digits. It gets neither a verdict nor a reset.
        QTest::newRow("hyphens only, colour kept") << 1 << "8-3-0-1-0-6-0" << Check::Keep;
        // The same text is Invalid for kind 1 above, so this row and the next show that the kind
        // is what switches the check off.
        QTest::newRow("sound recordings unchecked") << 2 << "83-01-06017-5" << Check::Unchecked;
        QTest::newRow("cartographic unchecked") << 8 << "83-01-06017-5" << Check::Unchecked;
    }
    void bookIsbn()
    {
        QFETCH(int, major);
        QFETCH(QString, text);
        QFETCH(Check::Outcome, outcome);
        QCOMPARE(Check::BookIsbn(major, text), outcome);
    }

    void hyphenatedIsbn_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Check::Outcome>("outcome");
        QTest::newRow("no hyphens yellow") << 4 << "8301060174" << Check::Unchecked;
        QTest::newRow("hyphens green") << 4 << "83-01-06017-4" << Check::Valid;
        // The text from the first blank on is ignored, so a remark may follow the number. Without
        // the blank, as in the next row, it counts as part of the number and spoils it.
        QTest::newRow("remark after blank") << 5 << "83-01-06017-4 (oprawa)" << Check::Valid;
        QTest::newRow("remark glued") << 5 << "83-01-06017-4(oprawa)" << Check::Invalid;
        QTest::newRow("wrong digit") << 4 << "83-01-06017-5" << Check::Invalid;
        // Two hyphens in a row bring nine digits up to 13 characters. Here that is Invalid,
        // whereas the book check answers Keep to a 13-character text with too few digits.
        QTest::newRow("too few digits in 13") << 4 << "83--01-0601-7" << Check::Invalid;
        QTest::newRow("other type") << 1 << "83-01-06017-4" << Check::Unchecked;
    }
    void hyphenatedIsbn()
    {
        QFETCH(int, major);
        QFETCH(QString, text);
        QFETCH(Check::Outcome, outcome);
        // The second argument is the kind the calling page checks. It follows the row for 4 and 5,
        // so the row with kind 1 is compared against 4, does not match and stays Unchecked.
        const int checked = major == 5 ? 5 : 4;
        QCOMPARE(Check::HyphenatedIsbn(major, checked, text), outcome);
    }

    void issn_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Check::Outcome>("outcome");
        QTest::newRow("right") << 7 << "0317-8471" << Check::Valid;
        QTest::newRow("wrong") << 7 << "0317-8472" << Check::Invalid;
        // The seven digits give 6*2 = 12, which leaves 1 modulo 11, so 10 is due, written X. The
        // lower-case letter in the next row is refused.
        QTest::newRow("X due") << 7 << "0000-006X" << Check::Valid;
        QTest::newRow("lower x where X due") << 7 << "0000-006x" << Check::Invalid;
        // Eight characters are still an unfinished entry and get no verdict. From nine characters
        // on, the number is judged.
        QTest::newRow("short") << 7 << "0317-847" << Check::Unchecked;
        QTest::newRow("remark after blank") << 7 << "0317-8471 (druk)" << Check::Valid;
        QTest::newRow("remark glued") << 7 << "0317-8471x" << Check::Invalid;
        // Nine characters are enough to be judged, but the hyphen is missing from its place, so
        // the number fails although it begins with the right eight digits.
        QTest::newRow("no hyphen, nine digits") << 7 << "031784711" << Check::Invalid;
        QTest::newRow("not a periodical") << 1 << "0317-8471" << Check::Unchecked;
    }
    void issn()
    {
        QFETCH(int, major);
        QFETCH(QString, text);
        QFETCH(Check::Outcome, outcome);
        QCOMPARE(Check::Issn(major, text), outcome);
    }

    void sheetMode()
    {
        QCOMPARE(GeoCoordinates::ModeFor(""), GeoCoordinates::BothPages);
        // The mode is read from the stored text, and case matters: the lower-case "ra" in the next
        // line is taken as terrestrial.
        QCOMPARE(GeoCoordinates::ModeFor("(RA 12h/Dekl.+10°)"), GeoCoordinates::CelestialOnly);
        QCOMPARE(GeoCoordinates::ModeFor("(ra 12h)"), GeoCoordinates::TerrestrialOnly);
        // An empty first part adds no separator. Otherwise the two parts are joined by a comma and
        // a blank.
        QCOMPARE(GeoCoordinates::Append("", "(E 1°-E 2°/N 3°-N 4°)"), QString("(E 1°-E 2°/N 3°-N 4°)"));
        QCOMPARE(GeoCoordinates::Append("A", "B"), QString("A, B"));
    }

    void terrestrial_data()
    {
        // hemispheres "lonFrom lonTo latFrom latTo" (- for none), then degrees, minutes, seconds per row.
        QTest::addColumn<QString>("hemispheres");
        QTest::addColumn<QStringList>("values"); // 12 values: row-major deg,min,sec of 4 rows
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        auto v = [](std::initializer_list<const char*> l) {
            QStringList out;
            for (const char* s : l)
                out << QString::fromUtf8(s);
            return out;
        };
        // Latitude runs from 54 down to 49 here and is valid, so the check does not ask for the
        // smaller value first.
        QTest::newRow("full") << "EENN" << v({"14", "07", "00", "24", "09", "00", "54", "50", "00", "49", "00", "00"}) << true
                              << "(E 14°07'00\"-E 24°09'00\"/N 54°50'00\"-N 49°00'00\")";
        // Empty minutes and seconds leave no trace in the text, and the number is valid as long as
        // they are empty in all four rows.
        QTest::newRow("degrees only") << "WESN" << v({"10", "", "", "20", "", "", "5", "", "", "6", "", ""}) << true
                                      << "(W 10°-E 20°/S 5°-N 6°)";
        // The limits themselves are allowed, 180 for longitude and 90 for latitude. One degree
        // more fails in the next two rows.
        QTest::newRow("longitude 180 valid") << "EENN" << v({"180", "", "", "0", "", "", "90", "", "", "0", "", ""}) << true
                                             << "(E 180°-E 0°/N 90°-N 0°)";
        // The text is still built for values that fail the check, so formatting and validity are
        // separate questions.
        QTest::newRow("longitude 181 invalid") << "EENN" << v({"181", "", "", "0", "", "", "1", "", "", "0", "", ""}) << false
                                               << "(E 181°-E 0°/N 1°-N 0°)";
        QTest::newRow("latitude-to 91 invalid") << "EENN" << v({"1", "", "", "2", "", "", "1", "", "", "91", "", ""}) << false
                                                << "(E 1°-E 2°/N 1°-N 91°)";
        QTest::newRow("only longitude-from degrees") << "----" << v({"12", "", "", "", "", "", "", "", "", "", "", ""}) << false
                                                     << "12°";
        // The dash belongs to the hemisphere letter of the to-row. When the letter is missing both
        // go, and the two degrees stand side by side as "3°4°".
        QTest::newRow("hemisphere missing") << "EEN-" << v({"1", "", "", "2", "", "", "3", "", "", "4", "", ""}) << false
                                            << "(E 1°-E 2°/N 3°4°)";
        // Minutes must be given in all four rows or in none, and here just the first row has them.
        QTest::newRow("minutes not all") << "EENN" << v({"1", "10", "", "2", "", "", "3", "", "", "4", "", ""}) << false
                                         << "(E 1°10'-E 2°/N 3°-N 4°)";
        // The value 30 is in range, but latitude degrees may have two characters at most.
        // Longitude takes three, as 180 shows.
        QTest::newRow("latitude degrees too long") << "EENN" << v({"1", "", "", "2", "", "", "030", "", "", "4", "", ""}) << false
                                                   << "(E 1°-E 2°/N 030°-N 4°)";
    }
    void terrestrial()
    {
        QFETCH(QString, hemispheres);
        QFETCH(QStringList, values);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        TerrestrialCoordinates t;
        for (int r = 0; r < 4; ++r) {
            const QChar h = hemispheres.at(r);
            // The two letters of each direction share the codes: E and N are 0, W and S are 1, and
            // -1 means that nothing is chosen.
            t.hemisphere[r] = h == '-' ? -1 : (h == 'E' || h == 'N') ? 0 : 1;
            // The twelve values are cut into threes: row 2, latitude-from, takes values 6, 7 and
            // 8.
            t.rows[r] = {values[r * 3], values[r * 3 + 1], values[r * 3 + 2]};
        }
        QCOMPARE(t.Format(), text);
        QCOMPARE(t.IsValid(), valid);
    }

    void terrestrialCompletion()
    {
        TerrestrialCoordinates t;
        const int typing = TerrestrialCoordinates::Field(TerrestrialCoordinates::LatitudeTo, TerrestrialCoordinates::Degrees);
        // Seconds in a single row are enough to make every row need degrees, minutes and seconds.
        // Degrees are filled with "0", minutes and seconds with "00".
        t.rows[TerrestrialCoordinates::LongitudeFrom].seconds = "30";
        t.Complete(typing);
        for (int r = 0; r < 4; ++r) {
            QCOMPARE(t.rows[r].seconds, r == 0 ? QString("30") : QString("00"));
            QCOMPARE(t.rows[r].minutes, QString("00"));
            // The field being typed in is passed to Complete and stays empty, so that a filler
            // does not get in the way of the user's own digits.
            QCOMPARE(t.rows[r].first, r == TerrestrialCoordinates::LatitudeTo ? QString() : QString("0"));
        }
        // Degrees alone fill only degrees; the focused seconds field is left empty.
        TerrestrialCoordinates d;
        d.rows[1].first = "5";
        d.Complete(TerrestrialCoordinates::Field(0, TerrestrialCoordinates::Seconds));
        // The finest unit found in the rows decides how far the filling goes: degrees in row 1
        // bring "0" to the degrees of row 0 and nothing to its minutes.
        QCOMPARE(d.rows[0].first, QString("0"));
        QCOMPARE(d.rows[0].minutes, QString());
        QCOMPARE(d.rows[0].seconds, QString());
        // A hemisphere chosen in a from-row is taken by an empty to-row, not by a chosen one.
        d.ChooseHemisphere(TerrestrialCoordinates::LongitudeFrom, 1);
        QCOMPARE(d.hemisphere[TerrestrialCoordinates::LongitudeTo], 1);
        d.hemisphere[TerrestrialCoordinates::LatitudeTo] = 0;
        d.ChooseHemisphere(TerrestrialCoordinates::LatitudeFrom, 1);
        QCOMPARE(d.hemisphere[TerrestrialCoordinates::LatitudeTo], 0);
    }

    void celestial_data()
    {
        // The rows are right ascension from and to, then declination from and to, with three
        // values each. The signs are held apart from the declination numbers.
        QTest::addColumn<QString>("signs"); // from, to: + - or space
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        auto v = [](std::initializer_list<const char*> l) {
            QStringList out;
            for (const char* s : l)
                out << QString::fromUtf8(s);
            return out;
        };
        // Numbers are written as entered, without padding to two digits: "13", "0", "5" becomes
        // 13h0m5s.
        QTest::newRow("full range") << "++" << v({"12", "30", "15", "13", "0", "5", "45", "30", "10", "50", "1", "2"}) << false << true
                                    << "(RA 12h30m15s do 13h0m5s/Dekl.+45°30'10\" do +50°1'2\")";
        QTest::newRow("declination -90 valid") << "- " << v({"1", "", "", "", "", "", "90", "", "", "", "", ""}) << false << true
                                               << "(RA 1h/Dekl.-90°)";
        QTest::newRow("declination 91 invalid") << "+ " << v({"1", "", "", "", "", "", "91", "", "", "", "", ""}) << false << false
                                                << "(RA 1h/Dekl.+91°)";
        // A missing sign is written as a minus, but the coordinates are not valid. The row without
        // a from sign behaves the same way.
        QTest::newRow("to-degrees without sign") << "+ " << v({"1", "", "", "", "", "", "10", "", "", "20", "", ""}) << false << false
                                                 << "(RA 1h/Dekl.+10° do -20°)";
        // A sign alone does not make a to-part: the text leaves it out, and the check refuses it
        // until degrees are given.
        QTest::newRow("sign without to-degrees") << "++" << v({"1", "", "", "", "", "", "10", "", "", "", "", ""}) << false << false
                                                 << "(RA 1h/Dekl.+10°)";
        QTest::newRow("no from sign") << "  " << v({"1", "", "", "", "", "", "10", "", "", "", "", ""}) << false << false
                                      << "(RA 1h/Dekl.-10°)";
        // Completion works back from the to-seconds: 7 brings "0" to the hours and minutes before
        // it and to the whole from-row. The filler is a single "0", not the "00" of terrestrial
        // minutes and seconds.
        QTest::newRow("completion of to-seconds") << "++" << v({"", "", "", "", "", "7", "", "", "", "", "", "9"}) << true << true
                                                  << "(RA 0h0m0s do 0h0m7s/Dekl.+0°0'0\" do +0°0'9\")";
        // Without to-hours the text leaves out the whole to-part, so the 6 minutes do not appear,
        // and the check refuses the entry.
        QTest::newRow("to-minutes needs to-hours") << "+ " << v({"1", "5", "", "", "6", "", "1", "", "", "", "", ""}) << false << false
                                                   << "(RA 1h5m/Dekl.+1°)";
        QTest::newRow("hours too long") << "+ " << v({"1234", "", "", "", "", "", "1", "", "", "", "", ""}) << false << false
                                        << "(RA 1234h/Dekl.+1°)";
        // The opening bracket is written together with the right ascension, so a declination alone
        // starts with the slash. Without right ascension the coordinates are not valid.
        QTest::newRow("declination only") << "+ " << v({"", "", "", "", "", "", "1", "", "", "", "", ""}) << false << false
                                          << "/Dekl.+1°)";
    }
    void celestial()
    {
        QFETCH(QString, signs);
        QFETCH(QStringList, values);
        QFETCH(bool, complete);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        CelestialCoordinates c;
        // Plus is 0 and minus is 1, and a blank in the table becomes -1 for no sign.
        auto sign = [](QChar ch) { return ch == '+' ? 0 : ch == '-' ? 1 : -1; };
        c.sign[CelestialCoordinates::DeclinationFrom] = sign(signs.at(0));
        c.sign[CelestialCoordinates::DeclinationTo] = sign(signs.at(1));
        for (int r = 0; r < 4; ++r)
            c.rows[r] = {values[r * 3], values[r * 3 + 1], values[r * 3 + 2]};
        // Completion runs only where the row asks for it, because it would fill the very gaps that
        // other rows are there to test.
        if (complete)
            c.Complete();
        QCOMPARE(c.Format(), text);
        QCOMPARE(c.IsValid(), valid);
    }

    void ukdJoin_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("option");
        QTest::addColumn<bool>("colon");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("result");
        // An empty field takes the heading's number even with the option off. The option matters
        // once there is something to join to.
        QTest::newRow("empty takes heading's") << 11 << false << false << "" << "821.162.1" << "821.162.1";
        QTest::newRow("option off keeps") << 11 << false << true << "94" << "821" << "94";
        QTest::newRow("option on colon") << 11 << true << true << "A" << "B" << "A:B";
        QTest::newRow("option on plus") << 21 << true << false << "A" << "B" << "A+B";
        // An empty heading number adds nothing, so no joining sign is left hanging after "A".
        QTest::newRow("empty heading number") << 11 << true << false << "A" << "" << "A";
        // For types 70 and 61 not even an empty field is filled, although the option is on.
        QTest::newRow("periodical never") << 70 << true << true << "" << "B" << "";
        QTest::newRow("card catalogue never") << 61 << true << true << "" << "B" << "";
    }
    void ukdJoin()
    {
        QFETCH(int, type);
        QFETCH(bool, option);
        QFETCH(bool, colon);
        QFETCH(QString, current);
        QFETCH(QString, heading);
        QFETCH(QString, result);
        QCOMPARE(SubjectHeadingRules::JoinUkd(type, option, colon, current, heading), result);
    }

    void uniformTitleFields()
    {
        Opis o;
        // The entries hold pointers into the description, so writing through them changes the
        // object itself, and it must outlive the list.
        const auto fields = UniformTitleFields::Of(o);
        QCOMPARE(fields.size(), 11);
        *fields[UniformTitleFields::Title].text = "Sonata";
        *fields[5].text = "h-moll";
        QCOMPARE(o.uniformTitle, QString("Sonata"));
        QCOMPARE(o.uniformKey, QString("h-moll"));
        QCOMPARE(fields[5].label, QString("Tonacja:"));
        CCoPublishedItem item;
        const auto itemFields = UniformTitleFields::Of(item);
        *itemFields[UniformTitleFields::Indicator].text = "2";
        // The same position leads to a differently named member in a co-published item: its
        // indicator is kept in field0.
        QCOMPARE(item.field0, QString("2"));
        QCOMPARE(itemFields[9].label, QString("Aranżacja/transkrypcja:"));
        QVERIFY(UniformTitleFields::IsIndicator("4"));
        // An empty indicator is accepted as well as one digit. A letter or a second digit is not.
        QVERIFY(UniformTitleFields::IsIndicator(""));
        QVERIFY(!UniformTitleFields::IsIndicator("a"));
        QVERIFY(!UniformTitleFields::IsIndicator("12"));
    }

    // Removal then addition while the page is open: the numbers stay 1 to n, so a later change or
    // removal reaches the item of the row chosen, not another with the same number.
    void coPublishedByPosition()
    {
        QList<CCoPublishedItem*> list;
        CoPublishedItems items(&list);
        for (const char* t : {"A", "B", "C", "D", "E"}) {
            auto* item = new CCoPublishedItem;
            item->title = t;
            // Only "B" is marked, so its removal below also shows whether the marks move together
            // with the items.
            items.Append(item, QString(t) == "B");
        }
        // Both positions, "D" and "B", refer to the list before the call. Taking out 1 first and
        // then 3 would hit "E", because the later items have moved up by then.
        items.Remove({3, 1}); // the ticked rows, any order
        QCOMPARE(items.Count(), 3);
        QCOMPARE(items.At(0)->title, QString("A"));
        QCOMPARE(items.At(1)->title, QString("C"));
        QCOMPARE(items.At(2)->title, QString("E"));
        QCOMPARE(items.Marks(), (QList<bool>{false, false, false}));
        auto* f = new CCoPublishedItem;
        f->title = "F";
        items.Append(f, true);
        // Positions count from 0 and the numbers shown from 1, so "F" at position 3 is number 4.
        QCOMPARE(CoPublishedItems::NumberOf(3), 4);
        // Position 2 is "E" by now. "F" moves into its place and brings its mark along.
        items.Remove({2});
        QCOMPARE(items.At(2)->title, QString("F"));
        QCOMPARE(items.Mark(2), true);
        // A list of pointers does not free its items, so the test deletes the ones left in it:
        // "A", "C" and "F".
        qDeleteAll(list);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included below.
QTEST_MAIN(TestEditorRules)
#include "tst_editor_rules.moc"
