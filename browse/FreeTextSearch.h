#pragma once
// Free-text search ("Wyszukiwanie swobodne"): up to three terms, each searched in one index (authors,
// titles, series, subject headings, classification numbers) or in the whole record text, joined by
// "I", "Lub" or "I nie", restricted to one major document type and a range of publication years.
//
// The conditions live in CSzukSwobDoc; BuildSelect turns them into one selection of description ids
// that runs entirely in the database: each term is the set of ids its index gives, and the sets are
// intersected, joined and taken away as the operators say. The ids land in the session's own temporary
// table (FreeTextResults), so two workstations searching at the same moment never see or drop each
// other's results.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

// The conditions of one search and the window's level (0 while the conditions are asked, 1 while the
// results are shown).
class CSzukSwobDoc {
public:
    enum Operator { And = 0, Or = 1, AndNot = 2 };

    int level = 0;
    QString terms[3];
    int operators[2] = {And, And};
    int indexes[3] = {1, 2, 0};
    int docType = 0; // major type searched, 0 = all
    QString yearFrom;
    QString yearTo;
};

namespace FreeTextSearch {

// The index items of the dialog's lists, in their order, and the view each searches.
constexpr int kIndexCount = 6;
QString IndexText(int item);
// "o_c" (whole record), "o_a", "o_t", "o_s", "o_p", "o_u"; an item outside the list is "o_a".
QString IndexView(int item);

// The document-type list: item 0 "*Wszystkie" and the major types 1, 2, 3, 4, 5, 8, 6, 7 in this order.
constexpr int kTypeCount = 9;
QString TypeText(int item);
int MajorTypeOfItem(int item);
int ItemOfMajorType(int majorType);

// " and", " or" or " and not" (anything else reads " and").
QString OperatorWord(int op);

// The term as a LIKE body: apostrophes doubled, the term's own "%", "_" and backslash escaped, then "*"
// as any run of characters and "?" as exactly one character.
QString LikeBody(const QString& term);
// The selection of the description ids one term finds in the view, letter case ignored: a heading of the
// index that begins with the term and is linked to the description, or (o_c) the term anywhere in the
// record text. Empty when the term is empty or the view is not one of the six. linkTexts: the database
// keeps the texts of the lists beside the descriptions they lead to (WYST_SZUK), where a term that
// begins an entry is then read.
QString BuildTermSelect(const QString& term, const QString& view, bool linkTexts = false);
// The selection of the matching description ids. linksByIndex (when given) tells whether every group
// of the search is a single term, whose descriptions FreeTextResults::Run then reads entry by entry.
QString BuildSelect(const CSzukSwobDoc& doc, bool* linksByIndex = nullptr, bool linkTexts = false);

} // namespace FreeTextSearch

// The result table of the searches of one connection: a temporary table of the session named
// "opis_temp". Inside the session the name stands for this table (temporary tables come first in the
// name lookup), so the statement procedures that take their rows from "opis_temp" read the results of
// this search and nobody else's; the table disappears with the session.
class FreeTextResults {
public:
    // The name the grid and the statement procedures use.
    static QString TableName();
    // The name that can only mean the session's temporary table.
    static QString QualifiedName();

    explicit FreeTextResults(CSQLConnection* connection = nullptr) : m_connection(connection) {}
    void SetConnection(CSQLConnection* connection)
    {
        m_connection = connection;
        m_linkTexts = -1;
        m_functionMade = false;
    }

    // Empties the result table (made at the first search), fills it with the selection and counts it, in
    // one round trip. False, with the server's text in error, when any step failed: nothing is left behind
    // then. linksByIndex: the selection's terms are single terms, read through the index of their links
    // (as BuildSelect tells); else the server reads the selection as it reads it sent alone.
    bool Run(const QString& select, QString* error = nullptr, bool linksByIndex = false);
    // How the server is to read the selection (SET LOCAL statements, ending with Run's transaction).
    static QStringList Settings(bool linksByIndex);
    // The same for the search of doc, as the search window runs it (through the texts kept beside the
    // links where the database has them).
    bool Run(const CSzukSwobDoc& doc, QString* error = nullptr);
    // The statement that makes the session's function vey_search_fill(selection, few, bytes): it makes
    // the result table when the session has none (or has one larger than bytes, or one with a key) and
    // else empties it, fills it with the selection, gives it its key when it holds more than few rows,
    // and returns their number.
    static QString FillFunction();
    // Up to this size of the result table (without a key) the previous results are deleted; past it, or
    // with a key, the table is made anew.
    static constexpr qint64 kEmptyByDeleteBytes = 256 * 1024;
    // Drops the results (when there are any).
    bool Drop();
    // True while this connection has a result table.
    bool Exists() const;
    // The number of descriptions the last Run found, as it counted them; -1 before a Run, after a
    // failed one and after Drop.
    int Found() const { return m_found; }
    // What the window's grid reads of the results (GridSelectList from GridTable), as the server
    // describes it: the result's column names and their ODBC types, from the last Run (empty when
    // Found is -1).
    const QStringList& ColumnNames() const { return m_columnNames; }
    const QList<int>& ColumnTypes() const { return m_columnTypes; }
    // The number of descriptions in the result table, counted again; -1 when it cannot be read.
    int Count() const;
    // The statement that counts the results; every id found is a description, so the window's grid
    // counts them here instead of in its join with the catalogue.
    static QString CountStatement();
    // What the window's grid reads (the text after FROM): the results joined with o_opis, one row per
    // description found, with the columns of o_opis.
    QString GridTable() const;
    // The columns the window's grid shows of each description found.
    static QString GridSelectList();

    // Up to this many results the grid looks each one up by its id instead of leaving the way to the
    // planner.
    static constexpr int kFewResults = 10000;

private:
    // The results joined with o_opis, as the planner is left to read them.
    static QString JoinedTable();

    CSQLConnection* m_connection;
    int m_found = -1; // the results of the last Run; -1 unknown
    QStringList m_columnNames;
    QList<int> m_columnTypes;
    bool m_functionMade = false; // FillFunction sent on this connection
    int m_linkTexts = -1; // whether the database keeps the texts of the lists beside the links; -1 not asked yet
};
