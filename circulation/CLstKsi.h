#pragma once
// The lending desk's books and loans lists: one window class in five modes (m_Typ) — 0 book cards by
// inventory number, 1 book cards by personal heading, 2 overdue report, 3 reservations list, 4 loans
// report. Modes 0 and 1 drill down from copies or headings to a copy's loan history and its reader;
// modes 2 to 4 sort by header clicks and print their lists through the controller's printer.
// The set-ups, filters and sort orders are plain functions that tests call without a screen.

#include <QStringList>
#include <QWidget>
#include <functional>

class CUDS;
class CVEYComboBox;
class CVEYGrid;
class CVEYPrinter;
class QPushButton;

// One grid set-up of the window.
struct BooksListSetup {
    bool valid = false;
    QString table;
    QString selectList;
    QString filter;
    QString caption;
    int columnCount = 0;
    int shown = 0;
    int sortColumn = -1;
    QStringList titles;
    QList<int> widths;
    QList<int> alignments;  // 0 left, 1 centre, 2 right
    int typeIconSource = -1; // column of the computed document type (set-ups 10, 11, 12)
    bool headerClicks = false;
};

// The order a header click gives.
struct BooksListOrder {
    QString orderBy;
    int sortColumn = -1;
    QString tooltip;        // "" leaves the tooltip as it was
};

class CLstKsi : public QWidget {
    Q_OBJECT
public:
    explicit CLstKsi(QWidget* parent = nullptr);
    ~CLstKsi() override;

    // ---- plain rules ----
    // The grid set-up a_Num; group: the settings' school type is a group of schools. For 1 the book id,
    // for 5 the heading id and text, for 8 the copy id and its inventory number, for 10/12 teachers.
    static BooksListSetup Setup(int aNum, bool group, int key = 0, const QString& item = QString(),
                                bool teachers = false, const QString& today = QString());
    // Headings used in descriptions of any major type and in the catalogue.
    static QString HeadingsFilter();
    // The condition of the overdue report (overdue true) or of the loans report for pupils or teachers.
    static QString ReportFilter(bool overdue, bool teachers, const QString& today);
    // The order of a header click in mode 2, 3 or 4.
    static BooksListOrder OrderFor(int mode, bool group, int column, bool ascending);
    // The printouts' order: " ORDER BY A ASC " or " ORDER BY <order>, A ASC ".
    static QString PrintOrder(const QString& gridOrder);

    // ---- the window ----
    int m_Typ = 0;
    int m_aNum = 0;
    void OnInitialUpdate();
    void InitGrid(int aNum);
    void OnDalej();
    void OnWstecz();
    void OnKindChanged();     // list 1137
    void OnBookChanged();     // list 1135
    void OnDrukuj();
    void OnInfo();
    void OnHeaderClick(int previousColumn);
    void OnClose();
    void UpdatePrint();
    bool GroupOfSchools() const;
    QString Today() const;

    // ---- printouts (CLstKsiPrint.cpp) ----
    // The overdue (mode 2) or loans (mode 4) list of a scope: reader id > 0 (with its name), -1 all
    // pupils, -2 all teachers, -3 a class ("SZK KLASA"), 0 none chosen. False when nothing was printed.
    bool PrintScope(int scope, const QString& text);
    // False when the list cannot be read whole: the user is told and nothing is shown.
    bool PrintLoansList(const QString& header, const QString& condition, const QString& docName);
    bool PrintReservations();

    CVEYGrid* m_grid = nullptr;
    QPushButton* m_close = nullptr;    // 1076
    QPushButton* m_next = nullptr;     // 1078
    QPushButton* m_back = nullptr;     // 1081
    CVEYComboBox* m_books = nullptr;   // 1135
    CVEYComboBox* m_kinds = nullptr;   // 1137
    QPushButton* m_print = nullptr;    // 1156
    QPushButton* m_info = nullptr;     // 1157

    // The reader data dialog view-only (tests answer it here).
    std::function<void(QWidget* parent, int readerId)> m_showReader;
    // The report scope dialog: true on OK with the scope and its text (tests answer it here).
    std::function<bool(QWidget* parent, int kind, const QString& initial, int& scope, QString& text)> m_chooseScope;
    // Today as "%Y-%m-%d" (tests may move the clock).
    std::function<QString()> m_today;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Layout();
    CVEYPrinter* Printer() const;
    int m_key = 0;
    int m_headingId = 0;
    QString m_headingText;
    QString m_item;
    QStringList m_captions;
    bool m_ascending = true;
};
