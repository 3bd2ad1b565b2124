/*
 * Turns an index number and a filter word into SQL text, with one table row per index supplying
 * the names and fragments. The heading filter and the description condition both read the word as
 * nine characters, so one word governs both levels. The functions that take an index look it up
 * through Row, and a number out of range gives an empty string or a default struct.
 */
#include "KatalogQueries.h"

#include <QStringList>

namespace KatalogIndex {

namespace {

// The constants of one index. For formal headings the three select columns take numbers 0 to 2, so
// the appended HOS_ID is column 3; subject headings have five, so SKL_ID is column 5. The other
// indexes already select their id as column 1. The columns field does not count the appended id.
struct IndexRow {
    const char* name;
    const char* table;
    const char* selectList;
    const char* idColumn; // the heading's own id, appended for the catalogue window's copy counts
    const char* title;
    int columns;
    const char* flagPrefix;
    const char* closing;
    const char* nothing;
    const char* view;
    const char* key;
    const char* countTable;
    const char* countKey;
    const char* countPrefix;
    int countIdColumn;
};

// The position in the array is the index number used everywhere, so the order must stay. Each
// closing text ends the parenthesis that BuildHeadingFilter opens.
const IndexRow kIndexes[kIndexCount] = {
    {"Katalog alfabetyczny", "HASLA_OS", "HOS_DODAT || HOS_TEKST, HOS_NUM_GR, HOS_TEKST", "HOS_ID", "Hasła formalne", 3,
     "HOS_TYP_DOK::text LIKE ", " ) AND HOS_KATAL = 'T'", "HOS_KATAL = 'T' AND HOS_TYP_DOK::text LIKE '10000000'", "K_HASLA",
     "WST_HOS_NUM_GR", "WYST_HOS", "WST_HOS_ID", "HOS", 3},
    {"Katalog tytułowy", "KAT_TYTUL", "KTYT_DODAT || KTYT_TEKST, KTYT_ID, KTYT_TEKST", nullptr, "Tytuły", 3, "KTYT_TYP_DOK::text LIKE ",
     " )", "KTYT_TYP_DOK::text LIKE '10000000'", "K_TYTUL", "WST_KTYT_ID", "WYST_TYT", "WST_KTYT_ID", "KTYT", 1},
    {"Katalog serii", "SERIA", "SER_DODAT || SER_TEKST, SER_ID, SER_TEKST", nullptr, "Serie wydawnicze", 3, "SER_TYP_DOK::text LIKE ", " )",
     "SER_TYP_DOK::text LIKE '10000000'", "K_SERIA", "WST_SER_ID", "WYST_SER", "WST_SER_ID", "SER", 1},
    {"Katalog UKD", "KAT_UKD", "KUKD_DODAT || KUKD_TEKST, KUKD_ID, KUKD_TEKST", nullptr, "UKD", 3, "KUKD_TYP_DOK::text LIKE ", " )",
     "KUKD_TYP_DOK::text LIKE '10000000'", "K_UKD", "WST_KUKD_ID", "WYST_UKD", "WST_KUKD_ID", "KUKD", 1},
    {"Katalog przedmiotowy", "SLOWA_KL", "SKL_DODAT || SKL_TEKST, SKL_WLASC, SKL_TEKST, SKL_DANE, SKL_ODSYLACZ", "SKL_ID",
     "Hasła przedmiotowe", 5, "SKL_TYP_DOK::text LIKE ", " ) AND SKL_KATAL = 'T'", "SKL_KATAL = 'T' AND SKL_TYP_DOK::text LIKE '10000000'",
     "K_SLOWA", "WST_SKL_ID", "WYST_SKL", "WST_SKL_ID", "SKL", 5},
};

const IndexRow* Row(int index)
{
    return index >= 0 && index < kIndexCount ? &kIndexes[index] : nullptr;
}

// The word's decimal text, nine characters.
QString Digits(int word)
{
    // The padding guarantees nine characters, so callers can read positions 1 to 8 without a
    // length check.
    return QString::number(word).rightJustified(9, QLatin1Char('0')).right(9);
}

} // namespace

QString IndexName(int index)
{
    const IndexRow* r = Row(index);
    return r ? QString::fromUtf8(r->name) : QString();
}

QString KindName(int majorType)
{
    static const char* const kNames[8] = {"Książki",        "Dokumenty dźwiękowe", "Dokumenty filmowe", "Dokumenty elektroniczne",
                                          "Druki muzyczne", "Kartoteka",           "Czasopisma",        "Dokumenty kartograficzne"};
    return majorType >= 1 && majorType <= 8 ? QString::fromUtf8(kNames[majorType - 1]) : QString();
}

int PowerOfTen(int n)
{
    // Fits a 32-bit int up to n = 9; the callers here go no higher than 7.
    int v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

int SetKind(int word, int majorType, bool shown)
{
    if (majorType < 1 || majorType > 8)
        return word;
    const int power = PowerOfTen(majorType - 1);
    // Testing the digit first makes a repeated call harmless: 100000100 with type 3 shown again
    // stays as it is instead of becoming 100000200.
    const bool now = (word / power) % 10 == 1;
    if (shown && !now)
        return word + power;
    if (!shown && now)
        return word - power;
    return word;
}

bool KindShown(int word, int majorType)
{
    // The range test comes first because PowerOfTen(-1) is 1, so type 0 would otherwise read the
    // digit of type 1.
    return majorType >= 1 && majorType <= 8 && (word / PowerOfTen(majorType - 1)) % 10 == 1;
}

int InvertKinds(int word)
{
    // Starts from the bare leading digit and adds a 1 for each kind that was hidden: 100000001
    // becomes 111111110.
    int result = kNoKinds;
    for (int i = 0; i < 8; ++i)
        if ((word / PowerOfTen(i)) % 10 == 0)
            result += PowerOfTen(i);
    return result;
}

QString BuildKindPattern(int p)
{
    QString pattern = QStringLiteral("'1________'");
    // The opening apostrophe shifts the text by one, hence p + 1. For p = 8 the last underscore is
    // replaced, giving '1_______1', which matches the flags of major type 1.
    if (p >= 1 && p <= 8)
        pattern[p + 1] = QLatin1Char('1');
    return pattern;
}

QString BuildHeadingFilter(int word, int index)
{
    const IndexRow* r = Row(index);
    if (!r)
        return QString();
    const QString digits = Digits(word);
    QString condition;
    // The OR terms share one parenthesis, so the SKL_KATAL or HOS_KATAL test in the closing text
    // applies to all of them. Word 100000001 on index 1 gives "( KTYT_TYP_DOK::text LIKE
    // '1_______1' )".
    for (int p = 1; p <= 8; ++p) {
        if (digits.at(p) != QLatin1Char('1'))
            continue;
        condition += condition.isEmpty() ? QStringLiteral("( ") : QStringLiteral(" OR ");
        condition += QString::fromLatin1(r->flagPrefix) + BuildKindPattern(p);
    }
    if (condition.isEmpty())
        return QString::fromLatin1(r->nothing);
    return condition + QString::fromLatin1(r->closing);
}

QString BuildTypeCondition(int word)
{
    // The leading digit is the sentinel, not a kind.
    const QString digits = Digits(word);
    // The major type is the first of two digits in OPIS_TYP. Word 100000011 gives '2_' for p = 7
    // and '1_' for p = 8. With no kind shown the text is empty, so DescriptionCondition then
    // limits by the key alone.
    QStringList terms;
    for (int p = 1; p <= 8; ++p)
        if (digits.at(p) == QLatin1Char('1'))
            terms << QStringLiteral("OPIS_TYP::text LIKE '%1_'").arg(9 - p);
    if (terms.isEmpty())
        return QString();
    return QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

HeadingLevel Headings(int index, bool withIdColumn)
{
    const IndexRow* r = Row(index);
    if (!r)
        return {};
    QString selectList = QString::fromLatin1(r->selectList);
    // Appended last so that the fixed column numbers of the level do not move. Without it, the
    // idColumn that CountSourceOf reports for indexes 0 and 4 lies past the end of the result.
    if (withIdColumn && r->idColumn)
        selectList += QStringLiteral(", ") + QString::fromLatin1(r->idColumn);
    return {QString::fromLatin1(r->table), selectList, QString::fromUtf8(r->title), r->columns};
}

DescriptionLevel Descriptions(int index)
{
    const IndexRow* r = Row(index);
    if (!r)
        return {};
    DescriptionLevel d;
    d.view = QString::fromLatin1(r->view);
    d.keyColumn = QString::fromLatin1(r->key);
    // The order must agree with the kDesc constants. Column 9 is the major type counted from zero:
    // type 23 gives 2 by integer division, then 1.
    d.selectList = QStringLiteral("OPIS_TYP, OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, "
                                  "OPIS_ID, OPIS_RKS_ID, (opis_typ / 10)-1, ") +
                   d.keyColumn;
    d.sortColumn = index == 0 ? kDescTitle : kDescAuthor;
    return d;
}

QString DescriptionCondition(int index, int headingKey, int word)
{
    const IndexRow* r = Row(index);
    if (!r)
        return QString();
    // Index 1 with key 57 and word 100000001 gives "(WST_KTYT_ID = 57) AND (OPIS_TYP::text LIKE
    // '1_')".
    return QStringLiteral("(%1 = %2)").arg(QString::fromLatin1(r->key), QString::number(headingKey)) + BuildTypeCondition(word);
}

CountSource CountSourceOf(int index)
{
    const IndexRow* r = Row(index);
    if (!r)
        return {};
    return {QString::fromLatin1(r->countTable), QString::fromLatin1(r->countKey), QString::fromLatin1(r->countPrefix),
            r->countIdColumn};
}

} // namespace KatalogIndex
