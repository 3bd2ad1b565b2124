#pragma once
// The part of the collection that the collection value and collection structure reports cover: for each
// dimension of the choice (inventory numbers, inventory books, dates, ways of acquisition or kinds of
// withdrawal) a text for the screen and the printout and an SQL condition that the report adds to its
// own statements.
//
// Every condition is built here, from the choices of the range dialog, and nowhere else. A non-empty
// condition is a complete parenthesised expression over bare column names of ZASOB (and of UBYTEK in
// withdrawals mode); it holds only ids, the leading decimal digits of typed bounds and dates written by
// the program as year-month-day literals. No other typed text reaches it.

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

struct CollectionReportRange {
    QString numbersText;
    QString booksText;
    QString datesText;
    QString waysText; // ways of acquisition, or in withdrawals mode kinds of withdrawal

    QString datesCondition;   // ZKS_DATA_WPS, in withdrawals mode UB_DATA
    QString waysCondition;    // ZKS_SPN_ID, in withdrawals mode UB_RUB_ID
    QString numbersCondition; // ZAS_NRI, in withdrawals mode UB_NUMER
    QString booksCondition;   // ZAS_KSINW_ID

    // The ways of acquisition (in withdrawals mode the kinds of withdrawal) chosen one by one, as the
    // tables by way or kind list them: whether they were chosen so, the ids chosen, and whether the item
    // of the copies without a way (withdrawals without a kind) was.
    bool waysChosen = false;
    QList<int> wayIds;
    bool noWayChosen = false;

    int withdrawalsMode = 0;
    int includeWithdrawn = 1;
    QString includeWithdrawnText = QStringLiteral("Tak");

    // The non-empty conditions of the list joined with " AND " ("" when all are empty).
    static QString Join(const QStringList& conditions);
};

// One row of a check-box list of the range dialog: the id and text of a book, a way of acquisition or a
// kind of withdrawal, and whether it is ticked. The list's own first item ("Bez sposobu nabycia", "Bez
// rodzaju ubytku") is told by none, never by its text: a dictionary row may read the same.
struct CollectionRangeItem {
    int id = 0;
    QString text;
    bool checked = false;
    bool none = false;
};

// What the range dialog's controls hold.
struct CollectionRangeChoice {
    bool withdrawalsMode = false;

    // "Przedział" (true) or "Cała księga"; the bound edits' texts as shown.
    bool numberRange = false;
    QString lowerText = QStringLiteral("początku");
    QString upperText = QStringLiteral("końca");

    // "Wybrane" (true) or "Wszystkie"; the books in list order.
    bool booksOneByOne = false;
    QList<CollectionRangeItem> books;

    // "Przedział czasowy" (true) or "Bez wyróżnienia"; "Od:" ticked; the two pickers; today's date.
    bool dateRange = false;
    bool useStartDate = false;
    QDate startDate;
    QDate endDate;
    QDate today = QDate::currentDate();

    // "Wybrane" (true) or "Wszystkie"; the ways of acquisition or the kinds, each list with its no-way
    // (no-kind) item first.
    bool waysOneByOne = false;
    QList<CollectionRangeItem> ways;

    // "Uwzględniaj ubytki" (structure report).
    bool includeWithdrawn = true;
};

class CollectionRangeBuilder {
public:
    // The fixed first item of the ways list: copies without a way of acquisition; of the kinds list:
    // withdrawals without a kind. NoneItemText gives the one of the mode.
    static QString NoWayItemText();
    static QString NoKindItemText();
    static QString NoneItemText(bool withdrawalsMode);
    static QString LowerPlaceholder();
    static QString UpperPlaceholder();

    // The condition fragments.
    static QString BooksCondition(const CollectionRangeChoice& c);
    static QString NumbersCondition(const CollectionRangeChoice& c);
    static QString WithdrawalNumbersCondition(const CollectionRangeChoice& c);
    static QString DatesCondition(const CollectionRangeChoice& c);
    static QString WaysCondition(const CollectionRangeChoice& c);
    static QString KindsCondition(const CollectionRangeChoice& c);

    // The description texts.
    static QString NumbersText(const CollectionRangeChoice& c);
    static QString DatesText(const CollectionRangeChoice& c);
    static QString BooksText(const CollectionRangeChoice& c);
    static QString WaysText(const CollectionRangeChoice& c);

    // Whether a list chosen one by one has nothing ticked (the dialog refuses that).
    static bool NoBookChecked(const CollectionRangeChoice& c);
    static bool NoWayChecked(const CollectionRangeChoice& c);

    // The whole range: texts and the conditions of the mode (withdrawal numbers and kinds in withdrawals
    // mode).
    static CollectionReportRange Build(const CollectionRangeChoice& c);

private:
    static QString BoundDigits(const QString& text, const QString& placeholder);
    static QString RangeOf(const QString& column, const QString& lower, const QString& upper);
    // The chosen range of inventory numbers on that column; "" when the whole book is chosen.
    static QString NumberRangeOf(const QString& column, const CollectionRangeChoice& c);
    static QString IdList(const QString& column, const QList<CollectionRangeItem>& items, bool skipNoWay);
    // The condition of the ways or kinds chosen one by one on that column: the ids ticked, and NULL when
    // the mode's no-way item is.
    static QString ChosenCondition(const QString& column, const CollectionRangeChoice& c);
    // Whether the mode's no-way item is ticked.
    static bool NoneChosen(const CollectionRangeChoice& c);
};
