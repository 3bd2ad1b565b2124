#pragma once
// The catalogue's five indexes and the SQL the catalogue window and the description list window build
// over them: the document-kind filter word, the heading-level and description-level grid queries, and
// the conditions the word gives. Plain functions: no database is touched here.
//
// Filter word: nine decimal digits, the leading one always 1; the digit of value 10^(k-1) is 1 when
// documents of major type k (1 book .. 8 cartographic document) are shown. Read as text, character p
// (1 to 8 after the leading digit) stands for major type 9 - p.

#include <QString>

namespace KatalogIndex {

constexpr int kAllKinds = 111111111;
constexpr int kNoKinds = 100000000;
constexpr int kIndexCount = 5;

// The combo box texts of indexes 0 to 4 ("" outside).
QString IndexName(int index);

// The name of major type 1 to 8 on the windows' kind switches ("Książki" .. "Dokumenty kartograficzne");
// "" outside.
QString KindName(int majorType);

// 10 to the n-th power; 1 for n of 0 or less.
int PowerOfTen(int n);
// The word with the digit of major type (1..8) set or cleared.
int SetKind(int word, int majorType, bool shown);
bool KindShown(int word, int majorType);
// Every shown kind hidden and every hidden kind shown.
int InvertKinds(int word);

// The LIKE literal (in apostrophes) matching heading flags of major type 9 - p, p from 1 to 8:
// "'1________'" with character p set to 1.
QString BuildKindPattern(int p);
// The heading-level condition for the word on an index; a condition no row meets when no kind is shown;
// "" for an index outside 0 to 4. The flags hold digits only, so they are compared as plain text: the
// case-blind comparison of the dictionary columns would cost many times more on a large index.
QString BuildHeadingFilter(int word, int index);
// " AND (OPIS_TYP::text LIKE 'd_' OR ...)" for the shown kinds; "" when none is shown.
QString BuildTypeCondition(int word);

struct HeadingLevel {
    QString table;
    QString selectList;
    QString title;
    int columnCount = 0; // column records of the level
};
// The heading level of an index (empty table for an index outside 0 to 4). The select lists of the
// formal and subject headings end with the heading's own id column (HOS_ID, SKL_ID), which the catalogue
// window's copy counts read; withIdColumn false leaves it out (the description list window).
HeadingLevel Headings(int index, bool withIdColumn = true);

struct DescriptionLevel {
    QString view;
    QString selectList;
    QString keyColumn;
    int sortColumn = 1;
};
// The description level of an index (empty view outside 0 to 4).
DescriptionLevel Descriptions(int index);
// "(KEY = key)" followed by the type condition of the word.
QString DescriptionCondition(int index, int headingKey, int word);

// Result columns of the levels.
constexpr int kHeadingText = 0;
constexpr int kHeadingKey = 1;
constexpr int kHeadingSortColumn = 2;
constexpr int kHeadingRecord = 3;   // subject headings: SKL_DANE
constexpr int kHeadingSeeAlso = 4;  // subject headings: SKL_ODSYLACZ
constexpr int kDescType = 0;
constexpr int kDescAuthor = 1;
constexpr int kDescTitle = 2;
constexpr int kDescYear = 6;
constexpr int kDescId = 7;
constexpr int kDescIcon = 9;

// What the copy counts of a heading need: the occurrence table, its key column, the dictionary prefix
// and the heading-level result column of the heading's own id.
struct CountSource {
    QString table;
    QString keyColumn;
    QString prefix;
    int idColumn = -1;
};
// Empty table for an index outside 0 to 4.
CountSource CountSourceOf(int index);

} // namespace KatalogIndex
