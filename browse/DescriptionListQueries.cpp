/*
 * Builds the SQL fragments for a two-level list from one table of index records. A heading query
 * and its filter give the upper level; the view, select list and condition, keyed by the chosen
 * heading, give the lower one. Both levels read the same filter word digit by digit, so a kind
 * hidden in one is matched by the same digit in the other. The functions keep no state and can be
 * called in any order.
 */
#include "DescriptionListQueries.h"

#include <QStringList>

namespace DescriptionListQueries {

namespace {

struct IndexInfo {
    const char* name;
    const char* table;
    const char* selectList;
    const char* columnTitle;
    const char* flagColumn;
    const char* catalogueFlag; // "HOS_KATAL" / "SKL_KATAL": only headings used in the catalogue
    const char* view;
    const char* keyColumn;
};

// The position in this table is the index number callers pass, and DescriptionSortColumn singles
// out 0, so the order must stay. Names and column titles are decoded as UTF-8, the other texts as
// Latin-1.
const IndexInfo kIndexes[kIndexCount] = {
    {"Katalog alfabetyczny", "HASLA_OS", "HOS_DODAT || HOS_TEKST, HOS_NUM_GR, HOS_TEKST", "Hasła formalne", "HOS_TYP_DOK",
     "HOS_KATAL", "K_HASLA", "WST_HOS_NUM_GR"},
    {"Katalog tytułowy", "KAT_TYTUL", "KTYT_DODAT || KTYT_TEKST, KTYT_ID, KTYT_TEKST", "Tytuły", "KTYT_TYP_DOK", nullptr,
     "K_TYTUL", "WST_KTYT_ID"},
    {"Katalog serii", "SERIA", "SER_DODAT || SER_TEKST, SER_ID, SER_TEKST", "Serie wydawnicze", "SER_TYP_DOK", nullptr,
     "K_SERIA", "WST_SER_ID"},
    {"Katalog UKD", "KAT_UKD", "KUKD_DODAT || KUKD_TEKST, KUKD_ID, KUKD_TEKST", "UKD", "KUKD_TYP_DOK", nullptr, "K_UKD",
     "WST_KUKD_ID"},
    {"Katalog przedmiotowy", "SLOWA_KL", "SKL_DODAT || SKL_TEKST, SKL_WLASC, SKL_TEKST, SKL_DANE, SKL_ODSYLACZ",
     "Hasła przedmiotowe", "SKL_TYP_DOK", "SKL_KATAL", "K_SLOWA", "WST_SKL_ID"},
};

bool Valid(int index)
{
    return index >= 0 && index < kIndexCount;
}

// The word's decimal text: position 0 the sentinel, positions 1 to 8 the kinds 8 down to 1.
QString WordText(int filterWord)
{
    return QString::number(filterWord);
}

} // namespace

QString IndexName(int index)
{
    return Valid(index) ? QString::fromUtf8(kIndexes[index].name) : QString();
}

QString BuildKindPattern(int position)
{
    QString pattern = QStringLiteral("'1________'");
    // The offset of 1 skips the opening apostrophe: position 8 sets the last flag character,
    // giving '1_______1'.
    if (position >= 1 && position <= 8)
        pattern[position + 1] = QLatin1Char('1');
    return pattern;
}

QString BuildHeadingFilter(int filterWord, int index)
{
    if (!Valid(index))
        return QString();
    const IndexInfo& info = kIndexes[index];
    const QString word = WordText(filterWord);
    const QString prefix = QString::fromLatin1(info.flagColumn) + QStringLiteral(" LIKE ");
    QString filter;
    // Starting at 1 passes over the leading digit, and the size test keeps a shorter word from
    // being read past its end.
    for (int p = 1; p <= 8 && p < word.size(); ++p) {
        if (word.at(p) != QLatin1Char('1'))
            continue;
        filter += filter.isEmpty() ? QStringLiteral("( ") : QStringLiteral(" OR ");
        filter += prefix + BuildKindPattern(p);
    }
    const QString catalogue =
        info.catalogueFlag ? QString::fromLatin1(info.catalogueFlag) + QStringLiteral(" = 'T'") : QString();
    if (filter.isEmpty()) {
        // No kind shown: a condition no heading meets (eight characters against nine-character flags).
        const QString none = prefix + QStringLiteral("'10000000'");
        return catalogue.isEmpty() ? none : catalogue + QStringLiteral(" AND ") + none;
    }
    // The brackets keep the OR terms together before AND is added. Word 100000011 with index 0
    // gives ( HOS_TYP_DOK LIKE '1______1_' OR HOS_TYP_DOK LIKE '1_______1' ) AND HOS_KATAL = 'T'.
    filter += QStringLiteral(" )");
    if (!catalogue.isEmpty())
        filter += QStringLiteral(" AND ") + catalogue;
    return filter;
}

QString BuildTypeCondition(int filterWord)
{
    const QString word = WordText(filterWord);
    QStringList terms;
    for (int p = 1; p <= 8 && p < word.size(); ++p)
        if (word.at(p) == QLatin1Char('1'))
            terms << QStringLiteral("CAST(OPIS_TYP AS text) LIKE '%1_'").arg(9 - p);
    if (terms.isEmpty())
        return QString();
    return QStringLiteral(" AND (") + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

bool Heading(int index, HeadingQuery& out)
{
    if (!Valid(index))
        return false;
    out.table = QString::fromLatin1(kIndexes[index].table);
    out.selectList = QString::fromLatin1(kIndexes[index].selectList);
    out.columnTitle = QString::fromUtf8(kIndexes[index].columnTitle);
    return true;
}

QString DescriptionView(int index)
{
    return Valid(index) ? QString::fromLatin1(kIndexes[index].view) : QString();
}

QString DescriptionKeyColumn(int index)
{
    return Valid(index) ? QString::fromLatin1(kIndexes[index].keyColumn) : QString();
}

QString DescriptionSelectList(int index)
{
    // The order matters to readers by position: counted from 0, the kind expression is column 9,
    // the default iconSource of DescriptionColumns. Type 23 gives 23 / 10 - 1 = 1.
    return QStringLiteral("OPIS_TYP, OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, OPIS_ID, "
                          "OPIS_RKS_ID, (opis_typ / 10)-1, ")
           + DescriptionKeyColumn(index);
}

QString DescriptionCondition(int index, int headingKey, int filterWord)
{
    if (!Valid(index))
        return QString();
    // The type condition brings its own leading AND, so it can be appended as it is: index 2, key
    // 57 and word 100000001 give (WST_SER_ID = 57) AND (CAST(OPIS_TYP AS text) LIKE '1_').
    return QStringLiteral("(%1 = %2)").arg(DescriptionKeyColumn(index)).arg(headingKey) + BuildTypeCondition(filterWord);
}

int DescriptionSortColumn(int index)
{
    return index == 0 ? 2 : 1;
}

} // namespace DescriptionListQueries
