#pragma once
// Keeps one index of one description in step with its record: titles (KAT_TYTUL/WYST_TYT), classification
// numbers (KAT_UKD/WYST_UKD), series (SERIA/WYST_SER), personal headings (HASLA_OS/WYST_HOS) or subject
// headings (SLOWA_KL/WYST_SKL). It holds the terms whose links are stored (old) and the terms the
// description has now (new), adds dictionary and link rows for new terms, removes the links of dropped
// terms and keeps the document-type flags and use marks of the dictionary rows.
//
// The writer has no transaction of its own: it runs in the one its owner holds. Every failed statement
// makes its step return false, so the owner can roll the whole save back.

#include <QList>
#include <QString>
#include <QStringList>

class Opis;
class CSQLConnection;
namespace Sql {
class Value;
}

class OpisIndexWriter {
public:
    enum Kind { Titles = 0, Classification = 1, Series = 2, PersonalHeadings = 3, SubjectHeadings = 4 };

    OpisIndexWriter();
    virtual ~OpisIndexWriter();

    void AddTerm(const QString& term, bool isNewTerm);
    void AddTitle(const QString& term, const QString& skipChars, bool isNewTerm);
    bool Update();
    bool Rebuild();
    bool RemoveAllLinks();
    void ClearTerms();
    // After a successful rewrite the stored links are those of the new terms.
    void NewTermsStored();

    bool LinkTitle(const QString& term, const QString& skipChars);
    bool LinkClassification(const QString& term);
    bool LinkSeries(const QString& term);
    bool LinkPersonalHeading(const QString& term);
    bool LinkSubjectHeading(const QString& term);
    bool UnlinkTitle(const QString& term, const QString& skipChars);
    bool UnlinkByText(const QString& term);
    bool UnlinkPersonalHeading(const QString& term);
    bool UnlinkSubjectHeading(const QString& term);
    bool UnlinkById(int dictId);
    bool UnlinkPersonalHeadingById(int hosId);
    bool UnlinkSubjectHeadingById(int sklId);
    bool RenameTitle(const QString& oldTerm, const QString& newTerm);
    static void SplitHeading(const QString& term, QString& text, QString& prefix);
    // The title split by its filing-skip count ("0".."9"; "-" for none), the text in its stored form.
    static void SplitTitle(const QString& term, const QString& skipChars, QString& text, QString& prefix);
    // A title text longer than the column is kept as its first 296 characters followed by "...".
    static QString StoredTitleText(const QString& text);
    // The WHERE and ORDER BY of a dictionary lookup by prefix and text: the key compares without regard
    // to letter case, so rows that differ only in it all match; the row spelt exactly so comes first,
    // then the lowest number, so that every run picks the same row and its text stays as stored.
    static QString HeadingKeyLookup(const QString& prefixColumn, const QString& textColumn, const QString& idColumn,
                                    const QString& prefix, const QString& text);
    // The same with a marker for each value (Sql::Values: prefix, text, prefix, text; HeadingKeyValues).
    static QString HeadingKeyLookupMarked(const QString& prefixColumn, const QString& textColumn, const QString& idColumn);
    static QList<Sql::Value> HeadingKeyValues(const QString& prefix, const QString& text);

    // The document-kind flags of a dictionary row: a leading "1", then one digit for each major kind,
    // kind 1 the last digit and kind 8 the second. The flags with the digit of the kind (1..8) set to
    // value; empty flags start from "100000000", shorter ones are filled with "0".
    static QString WithKindFlag(const QString& flags, int major, QChar value = QLatin1Char('1'));
    // The place of the kind's digit in the flags, counted from 1 (as SQL's overlay counts).
    static constexpr int KindFlagPosition(int major) { return 10 - major; }

    int lastNewId = 0;
    Opis* owner = nullptr;
    int kind = 0;
    QStringList oldTerms;
    QStringList newTerms;
    QStringList oldSkipChars;
    QStringList newSkipChars;

private:
    struct KindInfo {
        const char* table;
        const char* prefix;
        const char* linkTable;
        const char* linkColumn;
        const char* label;
    };
    static const KindInfo& Info(int kind);
    CSQLConnection* Connection() const;
    int OwnerId() const;
    int OwnerMajor() const;
    // The owner's run sets the flags, catalogue marks and use bits of the dictionaries at its end.
    bool FlagsAtEnd() const;
    // Runs a statement; false (with the failure reported) when it fails.
    bool Exec(const QString& step, const QString& sql);
    // The integers of the first column of every row; false when the query fails.
    bool Ints(const QString& step, const QString& sql, QList<int>& out);
    void Message(const QString& text);
    bool LinkDictionaryRow(const QString& text, const QString& prefix);
    bool LinkHeading(bool subject, const QString& term);
    bool UnlinkRow(int dictId, const QString& text, const QString& prefix, bool byId);
    bool UnlinkHeading(bool subject, bool byId, int dictId, const QString& term);
};
