#pragma once
// The state of one bank catalogue window ("Katalog banku opisów") and what the window decides without a
// screen: the seven indexes, the grid queries of the heading and description levels, and the
// document-type word that narrows both.
//
// Document-type word: nine decimal digits, the leading one always 1; the digit at position i of its text
// (counted from 0) stands for major type 9 - i. 111111111 shows every type, 100000000 none.

#include <QString>
#include <functional>

namespace KatalogBank {

constexpr int kAllTypes = 111111111;
constexpr int kNoTypes = 100000000;
constexpr int kIndexCount = 7;

struct IndexInfo {
    const char* comboText;    // the index's text in the window's list
    const char* headingTable; // heading table of the bank
    const char* headingSelect; // display text, id, text
    const char* headingTitle; // the heading column's title
    const char* flagsColumn;  // the entry's document-type flags
    const char* view;         // the view of the descriptions filed under an entry
    const char* linkColumn;   // the view's entry column
};
// Null outside 0..6.
const IndexInfo* Index(int index);

struct GridQuery {
    QString table;
    QString selectList;
    QString filter;
};

// The heading condition: the entries whose flags name one of the shown types; with no type shown one
// that no entry meets.
QString HeadingFilter(int index, int word);
// Level 0: columns display text, id, text.
GridQuery HeadingQuery(int index, int word);
// The description level's WHERE text: the entry, the shown types, not taken over yet.
QString DescriptionWhere(int index, int headingId, int word);
// Level 1: columns type, author, title, volume, place, publisher, year, id, icon index, entry id.
GridQuery DescriptionQuery(int index, int headingId, int word);
constexpr int kTypeColumn = 0;
constexpr int kYearColumn = 6;
constexpr int kIdColumn = 7;
constexpr int kIconColumn = 8;

// The word with the digit of the major type (1..8) set or cleared; the leading 1 stays.
int SetType(int word, int majorType, bool on);
bool TypeShown(int word, int majorType);
// Every one of the eight type digits turned over.
int InvertTypes(int word);

} // namespace KatalogBank

// The document of a bank catalogue window: level, document-type word, index, chosen heading, the word
// saved when the view went down, and the mode (1 browsing, 2 picking a description for the catalogue).
class CKatalogBankDoc {
public:
    // A new document browses; one opened with a name picks when the part of the name from its first "|"
    // contains "i".
    explicit CKatalogBankDoc(const QString& documentName = QString());

    int GetLevel() const { return m_level; }
    void SetLevel(int level) { m_level = level; }
    int GetFilter() const { return m_filter; }
    // Notifies the views only when the word changes.
    void SetFilter(int word);
    int GetIndex() const { return m_index; }
    // Notifies the views only when the index changes.
    void SetIndex(int index);
    int GetHeadingId() const { return m_headingId; }
    void SetHeadingId(int id) { m_headingId = id; }
    int GetSavedFilter() const { return m_savedFilter; }
    void SetSavedFilter(int word) { m_savedFilter = word; }
    int GetMode() const { return m_mode; }
    bool IsPicking() const { return m_mode == 2; }
    // The name without its mode part.
    QString GetName() const { return m_name; }
    // The references button of the frame: never enabled in this window.
    bool ReferencesEnabled() const { return false; }

    // Called with hint 0 when the word or the index changed.
    std::function<void(int hint)> updateAllViews;

private:
    int m_level = 0;
    int m_filter = KatalogBank::kAllTypes;
    int m_index = 0;
    int m_headingId = 0;
    int m_savedFilter = KatalogBank::kAllTypes;
    int m_mode = 1;
    QString m_name;
};
