/*
 * Turns an index number, a heading id and the document-type word into the table, columns and
 * condition the window's grid runs, and keeps the window's state. Index() guards the table of
 * indexes; the builders return empty text for a number outside it, so a caller can test the table
 * name before using a query. A changed word or index is stored first and announced through
 * updateAllViews afterwards, so the receiver reads the new value back from the document.
 */
#include "CKatalogBankDoc.h"

#include "browse/StatementSource.h"

#include <QStringList>

namespace KatalogBank {

namespace {

// A row's place is the index number the window's list passes on. The select lists must keep the
// order display text, id, text: the window reads the id from column 1 and sorts by column 2.
const IndexInfo kIndexes[kIndexCount] = {
    {"Katalog Alfabetyczny", "HASLA_OS", "HOS_DODAT || HOS_TEKST, HOS_ID, HOS_TEKST", "Hasła formalne", "HOS_TYP_DOK", "K_HASLA",
     "WST_HOS_ID"},
    {"Katalog Tytułowy", "KAT_TYTUL", "KTYT_DODAT || KTYT_TEKST, KTYT_ID, KTYT_TEKST", "Tytuły", "KTYT_TYP_DOK", "K_TYTUL",
     "WST_KTYT_ID"},
    {"Katalog Serii", "SERIA", "SER_DODAT || SER_TEKST, SER_ID, SER_TEKST", "Serie wydawnicze", "SER_TYP_DOK", "K_SERIA",
     "WST_SER_ID"},
    {"Katalog UKD", "KAT_UKD", "KUKD_DODAT || KUKD_TEKST, KUKD_ID, KUKD_TEKST", "UKD", "KUKD_TYP_DOK", "K_UKD", "WST_KUKD_ID"},
    {"Katalog Przedmiotowy", "SLOWA_KL", "SKL_DODAT || SKL_TEKST, SKL_ID, SKL_TEKST", "Hasła przedmiotowe", "SKL_TYP_DOK",
     "K_SLOWA", "WST_SKL_ID"},
    {"Katalog ISBN", "KAT_ISBN", "KIS_TEKST, KIS_ID, KIS_TEKST", "Numery ISBN", "KIS_TYP_DOK", "K_ISBN", "WIS_KIS_ID"},
    {"Katalog Nr Systemowych", "KAT_NUMER", "KNUM_TEKST, KNUM_ID, KNUM_TEKST", "Numery systemowe rekordów", "KNUM_TYP_DOK",
     "K_SYSNUMER", "WNUM_KNUM_ID"},
};

// A shorter number is padded to nine characters, so positions 1 to 8 can be read from it too.
QString Digits(int word)
{
    return QString::number(word).rightJustified(9, QLatin1Char('0'));
}

int Power(int majorType)
{
    int p = 1;
    for (int k = 1; k < majorType; ++k)
        p *= 10;
    return p;
}

} // namespace

const IndexInfo* Index(int index)
{
    return index >= 0 && index < kIndexCount ? &kIndexes[index] : nullptr;
}

// Each shown type gives one LIKE, joined by OR: 100000011 yields '1______1_' for type 2 and
// '1_______1' for type 1.
QString HeadingFilter(int index, int word)
{
    const IndexInfo* info = Index(index);
    if (!info)
        return QString();
    const QString flags = QString::fromLatin1(info->flagsColumn);
    const QString digits = Digits(word);
    QStringList parts;
    for (int i = 1; i <= 8; ++i) {
        if (digits.at(i) != QLatin1Char('1'))
            continue;
        QString pattern = QStringLiteral("1________");
        pattern[i] = QLatin1Char('1');
        parts << flags + QStringLiteral(" LIKE '") + pattern + QLatin1Char('\'');
    }
    // With no type shown, a pattern of eight characters: no nine-character flags meet it.
    if (parts.isEmpty())
        return flags + QStringLiteral(" LIKE '10000000'");
    return QStringLiteral("( ") + parts.join(QStringLiteral(" OR ")) + QStringLiteral(" )");
}

GridQuery HeadingQuery(int index, int word)
{
    const IndexInfo* info = Index(index);
    if (!info)
        return {};
    return {QString::fromLatin1(info->headingTable), QString::fromLatin1(info->headingSelect), HeadingFilter(index, word)};
}

QString DescriptionWhere(int index, int headingId, int word)
{
    const IndexInfo* info = Index(index);
    if (!info)
        return QString();
    // The constant leading 1 adds type 9, which no description has.
    return StatementSource::Equals(QString::fromLatin1(info->linkColumn), headingId) + StatementSource::TypeCondition(word) +
           QStringLiteral(" AND OPIS_PRZEJ = 0 ");
}

// The computed icon column counts from 0 for major type 1: OPIS_TYP 30 gives 3 - 1 = 2.
GridQuery DescriptionQuery(int index, int headingId, int word)
{
    const IndexInfo* info = Index(index);
    if (!info)
        return {};
    return {QString::fromLatin1(info->view),
            QStringLiteral("OPIS_TYP, OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, OPIS_ID, "
                           "(opis_typ / 10)-1, ") +
                QString::fromLatin1(info->linkColumn),
            DescriptionWhere(index, headingId, word)};
}

// A power of ten is added or taken off only when the digit changes, so it stays 0 or 1: turning
// type 3 on makes 100000100 of 100000000, and doing it again changes nothing.
int SetType(int word, int majorType, bool on)
{
    if (majorType < 1 || majorType > 8)
        return word;
    const bool shown = TypeShown(word, majorType);
    if (on && !shown)
        return word + Power(majorType);
    if (!on && shown)
        return word - Power(majorType);
    return word;
}

bool TypeShown(int word, int majorType)
{
    if (majorType < 1 || majorType > 8)
        return false;
    return Digits(word).at(9 - majorType) == QLatin1Char('1');
}

int InvertTypes(int word)
{
    int result = word;
    for (int t = 1; t <= 8; ++t)
        result = SetType(result, t, !TypeShown(word, t));
    return result;
}

} // namespace KatalogBank

// Without a bar the whole name is kept and the mode stays 1; "opisy|i" gives the name "opisy" and
// mode 2.
CKatalogBankDoc::CKatalogBankDoc(const QString& documentName) : m_name(documentName)
{
    const int bar = documentName.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        if (documentName.mid(bar).contains(QLatin1Char('i')))
            m_mode = 2;
        m_name = documentName.left(bar);
    }
}

void CKatalogBankDoc::SetFilter(int word)
{
    if (word == m_filter)
        return;
    m_filter = word;
    if (updateAllViews)
        updateAllViews(0);
}

void CKatalogBankDoc::SetIndex(int index)
{
    if (index == m_index)
        return;
    m_index = index;
    if (updateAllViews)
        updateAllViews(0);
}
