// Conversion and formatting helpers, the code page 1250 table and the Polish letters of code page 852.

#include "db/Convert.h"
#include "db/Cp1250.h"
#include "db/Money.h"

#include <QtTest>

#include <clocale>
#include <iconv.h>

namespace {

// One byte of a code page as Unicode, through the C library's converter.
QString IconvByte(const char* codePage, unsigned char byte)
{
    // iconv_open names the target encoding first, so this converts from codePage into UTF-8.
    // Failure is reported as (iconv_t)-1, not as a null pointer.
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == iconv_t(-1))
        return QStringLiteral("<no %1>").arg(QLatin1String(codePage));
    // iconv moves the pointers it is given and counts the two lengths down, so pin and pout are
    // separate from the arrays. Eight bytes are ample, since a character of these code pages takes
    // at most three in UTF-8.
    char in[1] = {char(byte)};
    char out[8] = {};
    char* pin = in;
    char* pout = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t rc = iconv(cd, &pin, &inLeft, &pout, &outLeft);
    iconv_close(cd);
    // A byte the code page leaves undefined makes iconv fail. It becomes U+FFFD, which is also
    // what cp1250Table then demands from Cp1250::CharOf for that byte.
    if (rc == size_t(-1))
        return QString(QChar(0xFFFD));
    // The length comes from how far pout moved, not from a terminator. Byte 0 therefore gives a
    // string of one NUL character instead of an empty one.
    return QString::fromUtf8(out, int(pout - out));
}

} // namespace

// Qt Test calls each private slot by itself. A slot whose name ends in _data fills a table, and
// the slot of the same name without the ending runs once for each row, fetching the columns by
// name. The class has no fields, so the order of the slots does not matter.
class TestConvert : public QObject {
    Q_OBJECT
private slots:
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("strToInt");
        QTest::addColumn<double>("strToFloat");
        QTest::addColumn<bool>("positive");
        QTest::newRow("comma") << "3,75" << 3 << 3.75 << true;
        QTest::newRow("point") << "3.75" << 3 << 3.75 << true;
        QTest::newRow("blanks and sign") << "  -12,5 zł" << -12 << -12.5 << false;
        // Reading as an integer stops at the comma and gives 1, while reading as a float honours
        // the exponent: 1.5 * 1000 = 1500.
        QTest::newRow("exponent") << "1,5e3" << 1 << 1500.0 << true;
        QTest::newRow("no number") << "abc" << 0 << 0.0 << false;
        QTest::newRow("empty") << "" << 0 << 0.0 << false;
        QTest::newRow("zero") << "0" << 0 << 0.0 << false;
        QTest::newRow("leading blanks") << "   42x" << 42 << 42.0 << true;
        QTest::newRow("int max") << "2147483647" << 2147483647 << 2147483647.0 << true;
        // StrToInt stops at the largest int instead of wrapping, and StrToFloat keeps the real
        // value. The last column is false although the number is above zero: IsPositiveNumber
        // accepts only what fits an int.
        QTest::newRow("beyond int") << "2147483648" << 2147483647 << 2147483648.0 << false;
        QTest::newRow("beyond 32 bits") << "4294967296" << 2147483647 << 4294967296.0 << false;
        // Around this size a float moves in steps of 0.125 and would hold 1234567.875. QCOMPARE
        // allows doubles a relative difference of about 1e-12, so that loss would fail the row.
        QTest::newRow("single precision would lose it") << "1234567,89" << 1234567 << 1234567.89 << true;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(int, strToInt);
        QFETCH(double, strToFloat);
        QFETCH(bool, positive);
        QCOMPARE(StrToInt(text), strToInt);
        QCOMPARE(StrToFloat(text), strToFloat);
        QCOMPARE(ParseFloat(text), strToFloat);
        QCOMPARE(IsPositiveNumber(text), positive);
    }

    void formatting()
    {
        // Shown numbers carry a decimal comma and SQL texts a point, whatever the process's numeric locale.
        QCOMPARE(FormatFloat(3.75, 1), QString("3,8"));
        // 3.75 is an exact half in binary, but rounding away from zero and rounding to the even
        // digit both give 3.8, so this value does not settle the rule for ties.
        QCOMPARE(FormatFloatDot(3.75, 1), QString("3.8"));
        QCOMPARE(FormatFloat(1234567.89, 2), QString("1234567,89")); // double precision, no thousands marks
        // The sign survives rounding to zero. RoundHalfAway turns the same -0.5 into -1, so the
        // two roundings are not interchangeable.
        QCOMPARE(FormatFloat(-0.5, 0), QString("-0"));
        QCOMPARE(FormatFloatDot(12.0, 2), QString("12.00"));
        QCOMPARE(IntToStr(-15), QString("-15"));
        // The text in between is "0,666667", so this also shows that StrToFloat reads back what
        // FormatFloat writes.
        QCOMPARE(StrToFloat(FormatFloat(2.0 / 3.0, 6)), 0.666667);
    }

    void independentOfTheProcessLocale()
    {
        // A null locale only asks for the current one. The answer is copied into a QByteArray
        // because later setlocale calls may overwrite the string it points to.
        const QByteArray before = std::setlocale(LC_NUMERIC, nullptr);
        // The German locale is tried only when the Polish one is missing. If both calls fail the
        // locale is unchanged, so skipping here leaves nothing to restore.
        if (!std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QSKIP("no locale with a decimal comma installed");
        // Results are collected first and compared only after the locale is restored. A failing
        // QCOMPARE returns from the slot at once and would leave the comma locale set for the
        // slots that follow.
        const QString dot = FormatFloatDot(3.75, 2), comma = FormatFloat(3.75, 2), money = FormatMoney(2.345);
        // Under a comma locale the C library's strtod would stop at the point and yield 3.
        const double parsed = StrToFloat("3.75");
        std::setlocale(LC_NUMERIC, before.constData());
        QCOMPARE(dot, QString("3.75"));
        QCOMPARE(comma, QString("3,75"));
        QCOMPARE(money, QString("           2,35"));
        QCOMPARE(parsed, 3.75);
    }

    // Expected texts are padded on the left to 15 characters. Values such as 2.345 have no exact
    // binary form, and the texts round the decimal number as it is written here.
    void money_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "           0,00";
        QTest::newRow("half grosz") << 0.005 << "           0,01";
        QTest::newRow("half up") << 2.345 << "           2,35";
        QTest::newRow("below half") << 2.3449 << "           2,34";
        QTest::newRow("large") << 1234567.891 << "     1234567,89";
        QTest::newRow("tenths") << 19.9 << "          19,90";
        QTest::newRow("negative half away") << -2.345 << "          -2,35";
        QTest::newRow("negative") << -2.347 << "          -2,35";
        // Halves that are exact in binary: away from zero, never to the even neighbour.
        QTest::newRow("exact half 0.125") << 0.125 << "           0,13";
        // 37.5 grosze becomes 38 under either rule for ties. The rows that tell the rules apart
        // are those like 0.125, 0.625 and 1024.125, where the even neighbour would give 0,12, 0,62
        // and 1024,12.
        QTest::newRow("exact half 0.375") << 0.375 << "           0,38";
        QTest::newRow("exact half 0.625") << 0.625 << "           0,63";
        QTest::newRow("exact half -0.125") << -0.125 << "          -0,13";
        QTest::newRow("exact half -0.625") << -0.625 << "          -0,63";
        QTest::newRow("exact half 1024.125") << 1024.125 << "        1024,13";
        QTest::newRow("half at the third decimal") << 12.345 << "          12,35";
        QTest::newRow("negative half at the third decimal") << -12.345 << "         -12,35";
        QTest::newRow("past half at the third decimal") << 12.3451 << "          12,35";
    }
    void money()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FormatMoney(value), text);
        QCOMPARE(FormatMoney(value).size(), 15);
        // The same amount written in decimals, with a point or a comma, reads to the same grosze.
        const QString decimals = QString::number(value, 'g', 15);
        // replace changes its string in place, hence the temporary copy. For a value without a
        // fraction, such as 0, both texts are the same.
        for (const QString& written : {decimals, QString(decimals).replace(QLatin1Char('.'), QLatin1Char(','))}) {
            Money::Amount amount = 0;
            QVERIFY2(Money::Read(written, amount), qPrintable(written));
            // This ties the two routes together: reading text into whole grosze and padding it
            // must give the same 15 characters as FormatMoney gives for the double.
            QCOMPARE(Money::Padded(amount), text);
        }
    }

    void readsMoney_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("grosze");
        QTest::newRow("no whole part, comma") << ",50" << true << Q_INT64_C(50);
        QTest::newRow("no whole part, point") << ".5" << true << Q_INT64_C(50);
        // .055 is 5.5 grosze; the half goes away from zero, so the result is -6 and not -5.
        QTest::newRow("no whole part, negative half away") << "-.055" << true << Q_INT64_C(-6);
        QTest::newRow("no digits") << "," << false << Q_INT64_C(0);
    }
    void readsMoney()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(qint64, grosze);
        // Starting from -1 shows that Read stores a value in either case: the row without digits
        // expects false and an amount of 0.
        Money::Amount amount = -1;
        QCOMPARE(Money::Read(text, amount), read);
        QCOMPARE(amount, grosze);
    }

    void roundingAndShares()
    {
        // 50 * 0.0001 would be 0.005, and the expected step is the whole grosz above it. A price
        // of 0 still gives 0, so one grosz is not a minimum for every input.
        QCOMPARE(PriceStep(50), 0.01);
        QCOMPARE(PriceStep(250000), 25.0);
        QCOMPARE(PriceStep(0), 0.0);
        QCOMPARE(PriceStep(100), 0.01 * 1.0); // 100 * 0.0001
        // 2.5 and 0.5 rule out rounding to even, which would give 2 and 0. The negative halves
        // rule out floor(x + 0.5), which would give -2 and 0.
        const struct { double x; int r; } rounds[] = {{0.7, 1}, {0.4, 0}, {2.5, 3}, {0.5, 1}, {1.5, 2}, {12.49, 12}, {0, 0}, {-2.5, -3}, {-0.5, -1}};
        for (const auto& c : rounds)
            QCOMPARE(RoundHalfAway(c.x), c.r);
        QCOMPARE(PercentToDegrees(25), 90);
        // 33.3 * 3.6 is 119.88; the fraction is dropped, not rounded up to 120.
        QCOMPARE(PercentToDegrees(33.3), 119);
        QCOMPARE(PercentToDegrees(100), 360);
    }

    void text()
    {
        // The first text is checked against the set of characters in the second. An empty text
        // passes, case is ignored for Polish letters too, and unused characters in the set do no
        // harm.
        QVERIFY(ContainsAllChars("", "abc"));
        QVERIFY(ContainsAllChars("ŁÓDŹ", "łódźxyz"));
        QVERIFY(!ContainsAllChars("a-b", "ab"));
        QCOMPARE(ToUpperChar(QChar(u'ż')), QChar(u'Ż'));
        // Everything before the first letter goes, digits included, and so do trailing blanks. A
        // text without a letter leaves nothing.
        QCOMPARE(TrimToFirstLetter("  12 ab  "), QString("ab"));
        QCOMPARE(TrimToFirstLetter("123"), QString());
        QCOMPARE(TrimToFirstLetter(" 7Śr "), QString("Śr"));
        QCOMPARE(DigitsPrefix("123AB"), QString("123"));
        QCOMPARE(DigitsPrefix("A1"), QString());
        // An empty text counts as all digits, so a caller that needs a number has to test for
        // emptiness separately.
        QVERIFY(IsAllDigits(""));
        QVERIFY(!IsAllDigits("12a"));
        QCOMPARE(CountChar("a;b;;c", ';'), 3);
    }

    void numberPrefix_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("rest");
        QTest::newRow("dots") << "...Atlas ptaków" << "..." << "Atlas ptaków";
        // The prefix holds at most ten characters; the remaining two stars stay in the rest
        // although they are not letters or digits.
        QTest::newRow("twelve stars") << "************" << "**********" << "**";
        QTest::newRow("polish first") << "\"Żółw\"" << "\"" << "Żółw\"";
        // A digit ends the prefix just as a letter does.
        QTest::newRow("digit") << "(1) x" << "(" << "1) x";
        // The rest is cut to 100 characters, so prefix and rest together need not add up to the
        // source.
        QTest::newRow("long rest") << QString(120, 'a') << "" << QString(100, 'a');
    }
    void numberPrefix()
    {
        QFETCH(QString, source);
        QFETCH(QString, prefix);
        QFETCH(QString, rest);
        // Both outputs start with old content to show that they are overwritten even when the
        // prefix is empty. The call takes the rest before the prefix.
        QString r = "old", p = "old";
        SplitNumberPrefix(source, r, p);
        QCOMPARE(p, prefix);
        QCOMPARE(r, rest);
    }

    // A delimiter ends a field here, so a trailing one adds no empty field after it: "a;b;" has
    // two fields and ";" has one. SplitString counts differently, as its own test shows.
    void tokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("empty") << "" << 0 << QStringList();
        QTest::newRow("two") << "a;b" << 2 << QStringList{"a", "b"};
        QTest::newRow("trailing delimiter") << "a;b;" << 2 << QStringList{"a", "b"};
        QTest::newRow("delimiter alone") << ";" << 1 << QStringList{""};
        QTest::newRow("empty middle") << "a;;b" << 3 << QStringList{"a", "", "b"};
        QTest::newRow("leading delimiter") << ";a" << 2 << QStringList{"", "a"};
    }
    void tokens()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QStringList, fields);
        QCOMPARE(GetTokenCount(text, ';'), count);
        // GetToken counts fields from 1. Numbers outside 1 to count give an empty string, which
        // looks the same as an empty field, so only GetTokenCount tells them apart.
        for (int i = 0; i < count; ++i)
            QCOMPARE(GetToken(text, i + 1, ';'), fields[i]);
        QCOMPARE(GetToken(text, 0, ';'), QString());
        QCOMPARE(GetToken(text, count + 1, ';'), QString());
    }

    void splitString()
    {
        // The old entry must vanish: SplitString replaces the list and does not append to it.
        QStringList out{"stale"};
        SplitString(",", "a,b", out);
        QCOMPARE(out, (QStringList{"a", "b"}));
        // A trailing separator yields a final empty field, and an empty text yields one empty
        // field, where GetTokenCount would report 0.
        SplitString(",", "a,", out);
        QCOMPARE(out, (QStringList{"a", ""}));
        SplitString(",", "", out);
        QCOMPARE(out, QStringList{""});
        // The separator is matched as a whole string. Taken as a set of characters, "||" would put
        // empty fields between the letters.
        SplitString("||", "x||y||z", out);
        QCOMPARE(out, (QStringList{"x", "y", "z"}));
    }

    void roman()
    {
        const QStringList expected{"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};
        for (int i = 1; i <= 12; ++i)
            QCOMPARE(ToRoman(i), expected[i - 1]);
        // Outside 1 to 12 the result is the word "Error", not an empty string.
        QCOMPARE(ToRoman(0), QString("Error"));
        QCOMPARE(ToRoman(13), QString("Error"));
    }

    void dates()
    {
        QCOMPARE(FormatYmd(2024, 3, 1), QString("2024-03-01"));
        // The result is the first date minus the second, positive when the first is later. 2024 is
        // a leap year, so 28 February to 1 March is two days.
        QCOMPARE(DaysBetween("2024-03-01", "2024-02-28"), 2);
        QCOMPARE(DaysBetween("2024-02-28", "2024-03-01"), -2);
        // An unpadded month and day are not read as 1 March, which would give 2. Trailing blanks,
        // in the next line, are accepted.
        QCOMPARE(DaysBetween("2024-3-1", "2024-02-28"), -1);
        QCOMPARE(DaysBetween("2024-03-01   ", "2024-02-28 "), 2);
        // An impossible date gives 0, the same as two equal dates. It is not rolled over to 1
        // March as AddDays does.
        QCOMPARE(DaysBetween("2024-02-30", "2024-02-28"), 0);
        // In Central Europe 27 October 2024 has 25 hours. Adding 48 hours to midnight of the 26th
        // would end at 23:00 on the 27th, one date short.
        QCOMPARE(AddDays("2024-10-26", 2), QString("2024-10-28")); // across the change to winter time
        QCOMPARE(AddDays("2024-03-30", 2), QString("2024-04-01")); // and to summer time
        QCOMPARE(AddDays("2024-12-31", 1), QString("2025-01-01"));
        // AddDays does accept an unpadded month. February 2024 uses up 29 of the 30 days, and the
        // last one lands on 1 March.
        QCOMPARE(AddDays("2024-1-31", 30), QString("2024-03-01"));
        QCOMPARE(AddDays("2024-02-30", 0), QString("2024-03-01")); // rolls over like the time functions
        // 1900 divides by 100 but not by 400 and has no leap day; 2000 divides by 400 and has one.
        QCOMPARE(DaysInMonth(1900, 2), 28);
        QCOMPARE(DaysInMonth(2000, 2), 29);
        QCOMPARE(DaysInMonth(2024, 2), 29);
        // Year 0 divides by 400 as well, yet 28 is expected, so it does not follow the leap rule.
        // A month out of range gives 0 days.
        QCOMPARE(DaysInMonth(0, 2), 28);
        QCOMPARE(DaysInMonth(2024, 13), 0);
        QCOMPARE(DaysInMonth(2024, 4), 30);
        QCOMPARE(YearOf("2024-12-07"), 2024);
        // A bare year is not enough for YearOf, whereas DayOf takes a bare day number.
        QCOMPARE(YearOf("2024"), 0);
        QCOMPARE(MonthOf("2024-12-07"), 12);
        QCOMPARE(DayOf("2024-12-07"), 7);
        QCOMPARE(DayOf("17"), 17);
        // -1 does not mean yesterday: it selects the open-ended date.
        QCOMPARE(DateFromToday(-1), QString("2999-01-01"));
        QCOMPARE(DateFromToday(0), QDate::currentDate().toString("yyyy-MM-dd"));
        QCOMPARE(DateFromToday(14), QDate::currentDate().addDays(14).toString("yyyy-MM-dd"));
    }

    void timeValues()
    {
        // Unlike AddDays, this parser refuses impossible days and months instead of rolling them
        // over. It also refuses years outside its range: 1979 is too early, and 3000 is too late.
        QVERIFY(!ParseDateToCTime("2024-02-30").isValid());
        QVERIFY(!ParseDateToCTime("1979-12-31").isValid());
        QVERIFY(!ParseDateToCTime("2024-13-01").isValid());
        const QDateTime t = ParseDateToCTime("2024-12-7");
        QCOMPARE(t.date(), QDate(2024, 12, 7));
        QCOMPARE(t.time(), QTime(0, 0));
        // Due dates after 2038 and the open-ended date stay representable.
        QCOMPARE(FormatDate(ParseDateToCTime("2041-06-30")), QString("2041-06-30"));
        QCOMPARE(FormatDate(ParseDateToCTime("2999-01-01")), QString("2999-01-01"));
        QVERIFY(!ParseDateToCTime("3000-01-01").isValid());
        QCOMPARE(FormatDate(QDateTime()), QString());
        QCOMPARE(ParseDateToOle("2024-2-29"), QDate(2024, 2, 29));
        QVERIFY(!ParseDateToOle("2023-02-29").isValid());
        QVERIFY(!ParseDateToOle("xyz").isValid());
        QCOMPARE(FormatOleDate(QDate(2031, 1, 5)), QString("2031-01-05"));
    }

    void documentTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::newRow("10") << 10 << "Książka, Jednotomowa";
        QTest::newRow("11") << 11 << "Książka, Wielotomowa na jednym poziomie";
        QTest::newRow("12") << 12 << "Książka, Wielotomowa na dwóch poziomach";
        // The tens digit picks the kind and the units digit the form: 12 is kind 1, a book, with
        // form 2, two levels.
        QTest::newRow("13") << 13 << "Książka, ";
        // An unknown form leaves the kind with its comma and blank, so the text ends in ", ".
        QTest::newRow("30") << 30 << "Dokument filmowy, Jednoczęściowy";
        QTest::newRow("42") << 42 << "Dokument elektroniczny, Wieloczęściowy na dwóch poziomach";
        QTest::newRow("60") << 60 << "Kartoteka, Artykuł z czasopisma";
        QTest::newRow("62") << 62 << "Kartoteka, Odrębna praca";
        QTest::newRow("64") << 64 << "Kartoteka, Inny materiał biblioteczny";
        QTest::newRow("65") << 65 << "Kartoteka, ";
        QTest::newRow("70") << 70 << "Czasopismo";
        // Kind 7 is joined to its form without a separator, unlike the kinds above.
        QTest::newRow("71") << 71 << "CzasopismoWieloczęściowy na jednym poziomie";
        // An unknown kind adds nothing, and only the form remains.
        QTest::newRow("80") << 80 << "Jednoczęściowy";
        QTest::newRow("2") << 2 << "Dokument dźwiękowy, Wieloczęściowy na dwóch poziomach";
    }
    void documentTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, name);
        QCOMPARE(DocumentTypeName(type), name);
    }

    void pesel_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        // The first ten digits are weighted 1, 3, 7, 9 repeatedly: 4+12+0+45+1+12+0+9+3+15 = 101.
        // The check digit is 10 - 1 = 9.
        QTest::newRow("1900s") << "44051401359" << true;
        // The month carries the century: 27 is July with 20 added for the 2000s. In the next row
        // 81 is January with 80 added for the 1800s.
        QTest::newRow("2000s, month 21-32") << "02270803624" << true;
        QTest::newRow("1800s") << "99811212342" << true;
        QTest::newRow("check digit") << "44051401358" << false;
        // The check digit is correct here (sum 61, digit 9), so only the calendar test can refuse
        // the number. The same holds for 29 February 1923 (sum 78, digit 2) and month 13 (sum 77,
        // digit 3).
        QTest::newRow("30 February") << "02223001239" << false;
        QTest::newRow("29 February 1924") << "24022901239" << true;
        QTest::newRow("29 February 1923") << "23022901232" << false;
        QTest::newRow("month 13") << "00130112343" << false;
        QTest::newRow("ten digits") << "4405140135" << false;
        QTest::newRow("letters") << "4405140135a" << false;
        QTest::newRow("empty") << "" << false;
    }
    void pesel()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QCOMPARE(CheckPesel(number), valid);
    }

    // The 18 Polish letters of code page 852 become the same letters of code page 1250, checked against
    // the C library's own code-page definitions; every other byte stays.
    void cp852Letters()
    {
        QByteArray all(256, 0);
        // Each byte value sits at its own index, so after the conversion text[b] is the result for
        // byte b. Byte 0 comes first, so the conversion must not stop at a zero.
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        QByteArray text = all;
        const QByteArray copy = DosToWin1250(text);
        QCOMPARE(copy, text); // the caller's text is changed itself and returned
        int changed = 0;
        const QString polish = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
        for (int b = 0; b < 256; ++b) {
            const unsigned char out = static_cast<unsigned char>(text[b]);
            if (out == b)
                continue;
            ++changed;
            const QString letter = IconvByte("CP852", static_cast<unsigned char>(b));
            QVERIFY2(polish.contains(letter), qPrintable(QString::number(b, 16)));
            QCOMPARE(IconvByte("CP1250", out), letter);
        }
        // The loop shows that whatever changed is a Polish letter and became the same letter. The
        // count adds that exactly 18 bytes changed.
        QCOMPARE(changed, 18);
        for (const QChar c : polish) {
            // Every Polish letter of 852 is converted.
            QByteArray one;
            for (int b = 128; b < 256; ++b)
                if (IconvByte("CP852", static_cast<unsigned char>(b)) == QString(c))
                    one += char(b);
            // Exactly one byte of code page 852 must stand for the letter; none or two would make
            // the conversion below meaningless.
            QCOMPARE(one.size(), 1);
            DosToWin1250(one);
            QCOMPARE(Cp1250::ToUnicode(one), QString(c));
        }
        QByteArray ascii = "Plain ASCII 123";
        QCOMPARE(DosToWin1250(ascii), QByteArray("Plain ASCII 123"));
    }

    void cp1250Table()
    {
        for (int b = 0; b < 256; ++b) {
            const QString expected = IconvByte("CP1250", static_cast<unsigned char>(b));
            QCOMPARE(QString(QChar(Cp1250::CharOf(static_cast<unsigned char>(b)))), expected);
        }
        const QString text = QStringLiteral("Zażółć gęślą jaźń – „cudzysłów” €");
        QCOMPARE(Cp1250::ToUnicode(Cp1250::FromUnicode(text)), text);
        // The letter and its combining ogonek must be composed before the lookup, so two
        // characters give one byte.
        QCOMPARE(Cp1250::FromUnicode(QStringLiteral("a\u0328")), QByteArray("\xb9")); // decomposed ą
        // Each character without a place in the code page becomes one question mark, so the round
        // trip above holds only for text the page can express.
        QCOMPARE(Cp1250::FromUnicode(QStringLiteral("日本")), QByteArray("??"));
    }
};

// This main creates a QCoreApplication, so the tests need no display. The moc file is included
// below because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
