#pragma once
// What the description list window shows through its five indexes, on its two levels: the heading
// lists (formal headings, titles, series, classification numbers, subject headings) restricted by the
// document-kind filter word, and the descriptions filed under one heading. Plain text builders; the
// window hands their results to its grid.
//
// The filter word is a nine-digit number whose leading digit is always 1; the digit of value 10^(k-1)
// is 1 when documents of major type k are shown (111111111 all, 100000000 none). Heading rows carry a
// nine-character flag text whose character 9 - k is "1" when the heading is used by major type k.

#include <QString>

namespace DescriptionListQueries {

constexpr int kIndexCount = 5;

// The combo box texts of the indexes ("Katalog alfabetyczny" ... "Katalog przedmiotowy").
QString IndexName(int index);

// The LIKE literal (in apostrophes) that matches heading flags of major type 9 - position, position 1 to 8.
QString BuildKindPattern(int position);
// The condition of the heading level; empty for an index outside 0 to 4.
QString BuildHeadingFilter(int filterWord, int index);
// " AND (CAST(OPIS_TYP AS text) LIKE 'd_' OR ...)" for the shown kinds; empty when none is shown.
QString BuildTypeCondition(int filterWord);

struct HeadingQuery {
    QString table;
    QString selectList;
    QString columnTitle;
};
// The heading level of an index: its table, its select list (display text, key, text; for subject
// headings also the authority text and the see-also marker) and the title of its column. False for an
// index outside 0 to 4.
bool Heading(int index, HeadingQuery& out);

// The view of the descriptions filed under a heading of the index and the key column in it.
QString DescriptionView(int index);
QString DescriptionKeyColumn(int index);
// The select list of the description level of the index.
QString DescriptionSelectList(int index);
// "(WST_..._ID = key)" followed by the type condition.
QString DescriptionCondition(int index, int headingKey, int filterWord);
// The sort column of the description level: the title for index 0, the heading for the others.
int DescriptionSortColumn(int index);

} // namespace DescriptionListQueries
