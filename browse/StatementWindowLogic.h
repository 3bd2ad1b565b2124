#pragma once
// What the statements windows decide, without a screen: the grid queries of the two levels, the
// document-type word and the questions they ask.

#include <QString>

namespace StatementWindow {

constexpr int kAllTypes = 111111111;
constexpr int kNoTypes = 100000000;

struct GridQuery {
    QString table;
    QString selectList;
    QString filter;
    QString orderBy;
};

// Level 0: the statements (columns name, notes, WWW flag, id).
GridQuery ListQuery();
// Level 1: the descriptions of the statement of the types the word shows (columns type, author, title,
// volume, place, publisher, year, id, [OPIS_RKS_ID,] icon, statement id). bank: without OPIS_RKS_ID.
GridQuery ContentsQuery(int statementId, int docTypeWord, bool bank);
// Column of the description id and of its type in the contents query.
constexpr int kContentsTypeColumn = 0;
constexpr int kContentsIdColumn = 7;

// The word with the digit of the major type (1..8) set or cleared; the leading digit stays 1. The word
// is the catalogue's document-kind filter word (KatalogIndex).
int SetTypeDigit(int word, int majorType, bool on);
bool TypeShown(int word, int majorType);

// "" for 1, "y" for 2 to 4, "ów" for 5 and more.
QString DescriptionEnding(int count);
// The question before deleting a statement with count descriptions.
QString DeleteQuestion(int count, const QString& name);

} // namespace StatementWindow
