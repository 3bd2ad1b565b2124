#pragma once
// The tables the dictionary dialog shows, by kind: 1 publishers, 2 places of publication, 3 statements
// of responsibility (the three free-text dictionaries it also edits), 4 titles, 5 series titles, 6 UKD
// numbers, 7 call numbers, 8 withdrawals of an inventory book, 9 variant titles.

#include <QString>

enum DictionaryKind : int {
    DICT_PUBLISHERS = 1,
    DICT_PLACES = 2,
    DICT_RESPONSIBILITY = 3,
    DICT_TITLES = 4,
    DICT_SERIES = 5,
    DICT_UKD = 6,
    DICT_CALL_NUMBERS = 7,
    DICT_WITHDRAWALS = 8,
    DICT_VARIANT_TITLES = 9,
};

struct DictionaryConfig {
    int kind = 0;
    QString table;
    QString selectList;    // grid columns: 0 the entry as shown, 1 its id, 2 the bare text (sort column)
    QString caption;       // column caption
    QString title;         // window title
    QString idColumn;      // kinds 1 to 3 only
    QString prefixColumn;  // kinds 1 to 3 only
    QString textColumn;    // kinds 1 to 3 only
    bool valid() const { return kind >= 1 && kind <= 9; }
    bool editable() const { return kind >= DICT_PUBLISHERS && kind <= DICT_RESPONSIBILITY; }
};

// The configuration of a kind; an invalid one (kind 0) for numbers outside 1 to 9.
DictionaryConfig DictionaryConfigFor(int kind);
