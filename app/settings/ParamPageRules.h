#pragma once
// The rules of the settings pages that need no screen: the ranges of the numeric edits, the school-year
// date check, the web catalogue's bit mask, the card-reader switch and the size text of the quick-archive
// copies. The pages apply them; the tests check them directly.

#include <QString>
#include <QStringList>

namespace ParamRules {

// Ranges of the numeric edits.
constexpr int kLoanDaysMin = 1, kLoanDaysMax = 365;
constexpr int kSessionMinutesMin = 1, kSessionMinutesMax = 60;
constexpr int kFailedLoginsMin = 1, kFailedLoginsMax = 20;
constexpr int kLockMinutesMin = 1, kLockMinutesMax = 600;
constexpr int kHourMin = 0, kHourMax = 23;
constexpr int kOrderLimitMin = 0, kOrderLimitMax = 20;

// School-year schemes (PARAM 5).
constexpr int kSchemeTerms = 0;      // "Semestralna"
constexpr int kSchemeTrimesters = 1; // "Trymestralna"

// The four dates of the school year, as "%Y-%m-%d" texts (compared as texts, which orders them by date).
// Two terms: start < term II < end (term III not looked at); three trimesters: start < term II <
// term III < end. Any other scheme (none selected) is refused.
bool SchoolYearDatesAccepted(int scheme, const QString& start, const QString& term2, const QString& term3,
                             const QString& end);
// The term-III date stored for the scheme: the term-II date under two terms.
QString StoredTerm3(int scheme, const QString& term2, const QString& term3);

// The web catalogue's document types and search indexes (PARAM 17): the items of the two check lists
// in their order, with their bits. kWebMaskBase is always set.
constexpr int kWebMaskBase = 0x80000;
struct MaskItem {
    const char* text;
    int bit;
};
const MaskItem* WebDocTypeItems(int* count);
const MaskItem* WebIndexItems(int* count);
// The mask from the ticks of both lists (in item order); bits outside the fourteen items are dropped.
int BuildWebMask(const QList<bool>& docTypes, const QList<bool>& indexes);

// The card-reader switch: 0 becomes 1, anything else (1 contactless cards, 2 ID cards) becomes 0.
int NextCardReaderMode(int mode);

// The size text of the quick-archive copies ("*.bkc") in a folder.
QString ArchiveSizeText(const QString& folder);
// The same from a sum of sizes and a file count.
QString ArchiveSizeText(qint64 bytes, int files);

// The main inventory book and the set-books kind are fixed rows; their names are recognised whatever
// their letter case.
bool IsMainInventoryBook(const QString& name);
bool IsSetBooksKind(const QString& text);

} // namespace ParamRules
