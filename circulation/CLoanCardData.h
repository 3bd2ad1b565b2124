#pragma once
// What the loan card decides without a screen: the grid set-up of each of its views, the counts it shows
// (loans with their Polish plural, current reservations, the loan history summary), the grid row of a
// typed code, the reader's reserved items to lend, and the change of loans' return dates. Lending and
// returns themselves are the reader account's (CCzyt); this class only reads, and writes nothing but the
// return dates of loans and the reminder flag of uUPOM.

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;
class CUDS;

// One view of the loan card's grid.
struct LoanCardView {
    QString table;
    QString selectList;
    QString filter;
    int columnCount = 0;
    int shownCount = 0;
    QStringList titles;     // shown columns
    QList<int> widths;      // per cent
    QList<int> alignments;  // 0 left, 1 centre
    int typeColumn = 8;     // the computed document type (icon of "Numer")
    int zasTypColumn = 9;   // ZAS_TYP
    int copyColumn = 7;     // WOL_ID
    bool marks = false;     // rows can be marked (view 0)
};

class CLoanCardData {
public:
    // On the main connection unless another is given.
    CLoanCardData(int readerId, CUDS* uds, CSQLConnection* connection = nullptr);

    // 0 loans ("Karta wypożyczeń"), 1 history ("Karta analityczna"), 2 current reservations, 3 all reservations.
    static LoanCardView View(int view, int readerId);
    // The entries of the view list (the reservations only with web orders on).
    static QStringList ViewNames(bool webOrders);

    // The loan count line for n loans.
    static QString CountText(int n);
    int LoanCount() const;
    // The count line; a count that cannot be read says so rather than a number.
    QString CountLine() const;
    // The reader's current reservations (0 when the count fails).
    int CurrentReservations() const;
    // The summary line of the history view ("Wypożyczeń: this year / total" or "Brak wypożyczeń").
    QString HistorySummary(const QString& yearStart, const QString& yearEnd) const;

    // The copy (WOL_ID) of this reader's loan that a typed code names (kind 2 a barcode, else read as an
    // inventory number, as the desk reads it); 0 when none.
    int FindLoanCopy(const QString& code, int kind) const;
    // ZAS_TYP of a copy; -1 when it cannot be read.
    int CopyType(int copyId) const;

    // The reader's current reservations: the ids of the book copies with their inventory numbers (as
    // shown), issue ids of periodicals, and the text "(a, b, ...)" of the question.
    struct Reserved {
        QList<int> copies;
        QStringList numbers;
        QList<int> issues;
        QString text;
        bool read = true; // false when they could not be read whole: error says why
        QString error;
    };
    Reserved ReservedItems() const;

    // Sets the return date of one loan over the date read (the one the card shows): only while the loan
    // still has it, so a renewal made meanwhile elsewhere is not overwritten. Changed: the loan's date is
    // another now (current, when given, receives it); Returned: the loan is gone.
    enum class DateSet { Done, Changed, Returned, Failed };
    DateSet SetReturnDate(int copyId, const QString& date, const QString& read, QString* current = nullptr) const;
    // Changes the return dates of several loans: by days (moving each loan's own date) or to newDate when
    // days is 0. Returns the number of loans left unchanged (moved before today, or failed). Clears the
    // reader's reminder flag when no loan of his is overdue any more.
    // *returned counts those of them returned meanwhile at another desk.
    int ChangeReturnDates(const QList<int>& copies, int days, const QString& newDate, const QString& today,
                          int* returned = nullptr) const;
    // The message about loans left unchanged.
    static QString UnchangedMessage(int n);
    // The same, of which `returned` were returned meanwhile at another desk (told as such).
    static QString UnchangedMessage(int n, int returned);

    // The details of a periodical issue as text (title, issue, year).
    QString IssueDetails(int copyId) const;

    int ReaderId() const { return m_readerId; }

private:
    int Count(const QString& sql) const;
    CSQLConnection* Conn() const;
    // One loan's return date moved by days or set to newDate, inside the caller's transaction, the loan
    // locked; false when it is left as it was.
    enum class Moved { Done, Earlier, Returned, Failed };
    Moved MoveReturnDate(int copy, int days, const QString& newDate, const QString& today) const;
    int m_readerId;
    CUDS* m_uds;
    CSQLConnection* m_connection;
};
