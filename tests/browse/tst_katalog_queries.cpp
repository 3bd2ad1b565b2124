// The catalogue's index queries as tables: the kind patterns, the heading conditions for filter words
// on each index, the description conditions and the filter-word arithmetic of the toolbar.
#include "browse/KatalogQueries.h"

#include <QtTest>

using namespace KatalogIndex;

// Checks the string builders and digit arithmetic by plain comparison, with no database or window.
// Each _data slot fills a table and the slot of the same name runs once per row, fetching the
// columns by name. What links the tables is the filter word, a decimal number with a leading 1 and
// eight digits of 0 or 1, where kind k sits at the digit worth 10^(k-1). The heading, type and
// description conditions all read the same word, so a change to the digit order has to be made in
// all of them together.
class TestKatalogQueries : public QObject {
    Q_OBJECT
private slots:
    // The position counts from the left, after the fixed leading 1, so it runs opposite to the
    // kind number: position = 9 - kind. Books are kind 1 and stand at position 8, giving
    // '1_______1'; periodicals are kind 7 and stand at position 2.
    void kindPattern_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("cartographic") << 1 << "'11_______'";
        QTest::newRow("periodical") << 2 << "'1_1______'";
        QTest::newRow("card file") << 3 << "'1__1_____'";
        QTest::newRow("sound") << 7 << "'1______1_'";
        QTest::newRow("books") << 8 << "'1_______1'";
    }
    void kindPattern()
    {
        QFETCH(int, position);
        QFETCH(QString, pattern);
        QCOMPARE(BuildKindPattern(position), pattern);
        QCOMPARE(pattern.size(), 11); // nine characters between the apostrophes
    }

    // The shown kinds are joined with OR from the highest digit of the word down, inside
    // parentheses so that a following AND applies to the whole group. For 100000011 kind 2 comes
    // first as '1______1_', then kind 1 as '1_______1'. The formal and subject indexes also
    // require their KATAL column to be 'T'; the other three have no such condition.
    void headingFilter_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("condition");
        QTest::newRow("books and sound, titles")
            << 100000011 << 1 << "( KTYT_TYP_DOK::text LIKE '1______1_' OR KTYT_TYP_DOK::text LIKE '1_______1' )";
        QTest::newRow("all kinds, formal headings")
            << kAllKinds << 0
            << "( HOS_TYP_DOK::text LIKE '11_______' OR HOS_TYP_DOK::text LIKE '1_1______' OR HOS_TYP_DOK::text LIKE '1__1_____' OR "
               "HOS_TYP_DOK::text LIKE '1___1____' OR HOS_TYP_DOK::text LIKE '1____1___' OR HOS_TYP_DOK::text LIKE '1_____1__' OR "
               "HOS_TYP_DOK::text LIKE '1______1_' OR HOS_TYP_DOK::text LIKE '1_______1' ) AND HOS_KATAL = 'T'";
        QTest::newRow("periodicals, series") << 101000000 << 2 << "( SER_TYP_DOK::text LIKE '1_1______' )";
        QTest::newRow("films, UKD") << 100000100 << 3 << "( KUKD_TYP_DOK::text LIKE '1_____1__' )";
        QTest::newRow("books, subjects") << 100000001 << 4 << "( SKL_TYP_DOK::text LIKE '1_______1' ) AND SKL_KATAL = 'T'";
        // With no kind chosen the condition must match nothing rather than disappear, or the list
        // would show the whole index. The pattern has eight characters and no wildcard, so it
        // cannot equal a nine-digit flag such as '100000001'. In this case the KATAL condition is
        // written before the pattern, not after it.
        QTest::newRow("none, formal headings") << kNoKinds << 0 << "HOS_KATAL = 'T' AND HOS_TYP_DOK::text LIKE '10000000'";
        QTest::newRow("none, titles") << kNoKinds << 1 << "KTYT_TYP_DOK::text LIKE '10000000'";
        QTest::newRow("none, series") << kNoKinds << 2 << "SER_TYP_DOK::text LIKE '10000000'";
        QTest::newRow("none, UKD") << kNoKinds << 3 << "KUKD_TYP_DOK::text LIKE '10000000'";
        QTest::newRow("none, subjects") << kNoKinds << 4 << "SKL_KATAL = 'T' AND SKL_TYP_DOK::text LIKE '10000000'";
        // An index outside 0 to 4 gives an empty condition, whatever the word says.
        QTest::newRow("unknown index") << kAllKinds << 5 << "";
        QTest::newRow("negative index") << kAllKinds << -1 << "";
    }
    void headingFilter()
    {
        QFETCH(int, word);
        QFETCH(int, index);
        QFETCH(QString, condition);
        QCOMPARE(BuildHeadingFilter(word, index), condition);
    }

    // Here the kind is the tens digit of the two-digit OPIS_TYP, so kind 6 becomes '6_'. The text
    // starts with " AND " because it is appended to a key condition. Unlike the heading filter, a
    // word with no kinds gives an empty string, which means no restriction by type.
    void typeCondition_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("condition");
        QTest::newRow("card file only") << 100100000 << " AND (OPIS_TYP::text LIKE '6_')";
        QTest::newRow("none") << kNoKinds << "";
        QTest::newRow("books and periodicals") << 101000001 << " AND (OPIS_TYP::text LIKE '7_' OR OPIS_TYP::text LIKE '1_')";
        QTest::newRow("all")
            << kAllKinds
            << " AND (OPIS_TYP::text LIKE '8_' OR OPIS_TYP::text LIKE '7_' OR OPIS_TYP::text LIKE '6_' OR OPIS_TYP::text "
               "LIKE '5_' OR OPIS_TYP::text LIKE '4_' OR OPIS_TYP::text LIKE '3_' OR OPIS_TYP::text LIKE '2_' OR "
               "OPIS_TYP::text LIKE '1_')";
    }
    void typeCondition()
    {
        QFETCH(int, word);
        QFETCH(QString, condition);
        QCOMPARE(BuildTypeCondition(word), condition);
    }

    // The key condition comes first and the type condition follows when the word has kinds. Formal
    // headings are matched by their group number, the other indexes by the heading's own key
    // column. An unknown index gives an empty string and not a bare type condition.
    void descriptionCondition_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("condition");
        QTest::newRow("heading group")
            << 0 << 17 << 101000001 << "(WST_HOS_NUM_GR = 17) AND (OPIS_TYP::text LIKE '7_' OR OPIS_TYP::text LIKE '1_')";
        QTest::newRow("title, no kind") << 1 << 5 << kNoKinds << "(WST_KTYT_ID = 5)";
        QTest::newRow("series") << 2 << 9 << 100000001 << "(WST_SER_ID = 9) AND (OPIS_TYP::text LIKE '1_')";
        QTest::newRow("UKD") << 3 << 2 << 100000010 << "(WST_KUKD_ID = 2) AND (OPIS_TYP::text LIKE '2_')";
        QTest::newRow("subject") << 4 << 40 << 110000000 << "(WST_SKL_ID = 40) AND (OPIS_TYP::text LIKE '8_')";
        QTest::newRow("unknown index") << 7 << 1 << kAllKinds << "";
    }
    void descriptionCondition()
    {
        QFETCH(int, index);
        QFETCH(int, key);
        QFETCH(int, word);
        QFETCH(QString, condition);
        QCOMPARE(DescriptionCondition(index, key, word), condition);
    }

    // The last column, countId, is the zero-based place of the heading's id in the select list, so
    // the two must change together. In the formal list HOS_ID is fourth, hence 3; in the subject
    // list SKL_ID is sixth, hence 5. Formal headings sort their descriptions by title, the other
    // indexes by author.
    void levels_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QString>("countTable");
        QTest::addColumn<int>("countId");
        QTest::newRow("formal") << 0 << "HASLA_OS" << "HOS_DODAT || HOS_TEKST, HOS_NUM_GR, HOS_TEKST, HOS_ID" << "K_HASLA"
                                << kDescTitle << "WYST_HOS" << 3;
        QTest::newRow("titles") << 1 << "KAT_TYTUL" << "KTYT_DODAT || KTYT_TEKST, KTYT_ID, KTYT_TEKST" << "K_TYTUL"
                                << kDescAuthor << "WYST_TYT" << 1;
        QTest::newRow("series") << 2 << "SERIA" << "SER_DODAT || SER_TEKST, SER_ID, SER_TEKST" << "K_SERIA" << kDescAuthor
                                << "WYST_SER" << 1;
        QTest::newRow("UKD") << 3 << "KAT_UKD" << "KUKD_DODAT || KUKD_TEKST, KUKD_ID, KUKD_TEKST" << "K_UKD" << kDescAuthor
                             << "WYST_UKD" << 1;
        QTest::newRow("subjects") << 4 << "SLOWA_KL"
                                  << "SKL_DODAT || SKL_TEKST, SKL_WLASC, SKL_TEKST, SKL_DANE, SKL_ODSYLACZ, SKL_ID" << "K_SLOWA"
                                  << kDescAuthor << "WYST_SKL" << 5;
    }
    void levels()
    {
        QFETCH(int, index);
        QFETCH(QString, table);
        QFETCH(QString, select);
        QFETCH(QString, view);
        QFETCH(int, sort);
        QFETCH(QString, countTable);
        QFETCH(int, countId);
        QCOMPARE(Headings(index).table, table);
        QCOMPARE(Headings(index).selectList, select);
        const DescriptionLevel d = Descriptions(index);
        QCOMPARE(d.view, view);
        QCOMPARE(d.sortColumn, sort);
        // The window reads description columns by number, so this order is fixed: author is 1,
        // title 2 and year 6. The computed column turns a type into a zero-based kind, for example
        // 71 / 10 - 1 = 6.
        QVERIFY(d.selectList.startsWith("OPIS_TYP, OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, "
                                        "OPIS_ID, OPIS_RKS_ID, (opis_typ / 10)-1, "));
        QVERIFY(d.selectList.endsWith(", " + d.keyColumn));
        QCOMPARE(CountSourceOf(index).table, countTable);
        QCOMPARE(CountSourceOf(index).idColumn, countId);
        // An index out of range returns a level with empty strings, which a caller can test for.
        QVERIFY(Headings(9).table.isEmpty());
        QVERIFY(Descriptions(9).view.isEmpty());
    }

    // A word and its inverse add up to 211111111, which flips the eight kind digits and keeps the
    // leading 1: 211111111 - 100000001 = 111111110. Inverting twice must therefore give the first
    // word back.
    void filterWord_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("inverted");
        QTest::newRow("all") << kAllKinds << kNoKinds;
        QTest::newRow("none") << kNoKinds << kAllKinds;
        QTest::newRow("books only") << 100000001 << 111111110;
        QTest::newRow("moving, no periodicals or cards") << 110011111 << 101100000;
    }
    void filterWord()
    {
        QFETCH(int, word);
        QFETCH(int, inverted);
        QCOMPARE(InvertKinds(word), inverted);
        QCOMPARE(InvertKinds(inverted), word);
    }

    void kindDigits()
    {
        QCOMPARE(PowerOfTen(0), 1);
        // A negative exponent counts as zero and gives 1.
        QCOMPARE(PowerOfTen(-3), 1);
        QCOMPARE(PowerOfTen(7), 10000000);
        QCOMPARE(SetKind(kNoKinds, 7, true), 101000000);
        QCOMPARE(SetKind(101000000, 7, true), 101000000); // set twice adds once
        // Clearing a kind subtracts its power of ten, so it must happen only when the digit is
        // set. A second subtraction from 111111110 would borrow from the digits of other kinds.
        QCOMPARE(SetKind(kAllKinds, 1, false), 111111110);
        QCOMPARE(SetKind(111111110, 1, false), 111111110);
        QVERIFY(KindShown(100100000, 6));
        QVERIFY(!KindShown(100100000, 7));
        QCOMPARE(IndexName(4), QStringLiteral("Katalog przedmiotowy"));
        QCOMPARE(KindName(1), QStringLiteral("Książki"));
        QCOMPARE(KindName(6), QStringLiteral("Kartoteka"));
        QCOMPARE(KindName(8), QStringLiteral("Dokumenty kartograficzne"));
        QVERIFY(KindName(0).isEmpty() && KindName(9).isEmpty());
    }
};

// No widget is created, so the run needs no GUI application object.
QTEST_GUILESS_MAIN(TestKatalogQueries)
#include "tst_katalog_queries.moc"
