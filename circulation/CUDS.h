#pragma once
// The lending desk's controller: one object held by the main frame. It keeps the lists the circulation
// code looks up (inventory books, schools, book kinds, program users), expires overdue reservations,
// answers single-number queries, and runs the end-of-year promotion and the default passwords.
// Windows are opened by the application through the hooks below; the controller itself shows none.

#include "db/CIdNameList.h"
#include "db/CSQLQuery.h"
#include "db/Loaded.h"
#include "db/VEYTable.h"

#include <QDateTime>
#include <QStringList>
#include <functional>
#include <memory>

class CUDSWindows;
class CVEYPrinter;

class CUDS {
public:
    static constexpr int NoRow = int(0x80000000);

    CUDS();
    ~CUDS();

    void Init();
    void ExpireReservations();
    // Expiry as at the given local time (the clock is passed in by tests).
    void ExpireReservationsAt(const QDateTime& now);
    // One number: the first column of the first row, NoRow when the query gives no row or NULL. False
    // when the statement or its fetch failed (error, when given, says why): the caller tells the user
    // what could not be read.
    [[nodiscard]] bool GetSQLInt(const QString& sql, int& out, QString* error = nullptr);
    QString GetNameById(int id, const QString& def) const;
    // The one reading of a typed or scanned code as an inventory number, for every path of the lending
    // desk: the number and the id of the inventory book whose letter mark follows it (in any letter case,
    // after any blanks or signs: "150 B", "150-B" and "0150b" are 150B). The marks are those stored at the
    // time of the read (another workstation may have changed a book's mark since the desk started), read
    // on the caller's connection. Row: a book's number; NoRow: the code reads as no number (number 0) or
    // its mark names no book (book -1); Failed: the books could not be read (error, when given, says why).
    [[nodiscard]] static Loaded ReadInventoryNumber(CSQLConnection* connection, const QString& code, int& number, int& book,
                                                    QString* error = nullptr);
    void CloseCirculationWindows();
    // "Import czytelników": closes the lending desk's windows, then runs the reader import dialog that the
    // application installs in m_readerImportDialog (the dialog belongs to the readers repository).
    void ImportReaders();
    void Promocja();
    // Promotes the repository readers that match this school's readers: by their present classes, or by the
    // classes before a promotion already committed here. 1 committed (also an empty promotion), 0 failed.
    int PromocjaRepozytorium(bool localPromoted = false);
    void GenerujHasla();
    // Runs the statistics dialog modally; m_statsDlg points at it meanwhile.
    void ShowStatistics();
    class CStatsDlg* m_statsDlg = nullptr;

    // A default web-catalogue password: "vey" and seven letters a..y from a cryptographic source.
    static QString MakeDefaultPassword();

    CIdNameList m_inventoryBooks;   // (KSINW_ID, KSINW_NAZWA, trimmed KSINW_WYR_LIT)
    CIdNameList m_users;            // (USER_ID, USER_NAME)
    QStringList m_schools;
    int m_setBookKindId = 0;        // "lektury"
    int m_textbookKindId = 0;       // "podręczniki"
    QString m_ownAddress;

    // Installed by the main frame: closes the circulation windows (all but the reservations list).
    std::function<void()> m_closeWindows;
    // Installed by the application: runs the reader import dialog modally.
    std::function<void()> m_readerImportDialog;
    // Installed by the main frame: wait cursor on/off around long loops.
    std::function<void(bool)> m_waitCursor;
    // Installed by the application: opens the readers repository's connection with the program's login.
    std::function<bool()> m_connectRepository;
    // Today as "%Y-%m-%d"; tests may replace the clock.
    std::function<QString()> m_today;
    // The name of the main database as the repository's server sees it (for matching readers).
    QString m_mainDatabaseName;

    // ---- windows of the lending desk and workstation presence (CUDSWindows.cpp) ----
    void OpenReadersList();
    void OpenRepository();
    void OpenBookCardsByNumber();
    void OpenBookCardsByCatalogue();
    void OpenOverdueReport();
    void OpenReservationsList();
    void OpenLoansReport();
    void SearchKomp();
    void PrintDocument();
    // The reading-room visits of a day (CInpStat.cpp).
    void EnterReadingRoomVisits();
    CUDSWindows& Windows();
    CVEYPrinter& Printer();
    std::shared_ptr<CUDSWindows> m_windows;

private:
    // With the readers repository in use: its connection, opened when it is not open yet.
    bool ConnectRepositoryForPromotion();
    // After a class's move failed: the text naming the pupil whose new class a namesake holds, or empty.
    QString RefusedPromotion(int digit);
    // Why the repository did not follow the promotion (after ConnectRepositoryForPromotion or
    // PromocjaRepozytorium failed).
    QString RepositoryFailure() const;
    QString m_repositoryFailure;

    CSQLQuery m_query;
    VEYTable m_table;
    CSQLQuery m_repoQuery;
    VEYTable m_repoTable;
    int m_lastExpiryDay = -1;
    int m_lastExpiryHour = -1;
};

// The controller of the application's main frame; null until the main frame installs one.
CUDS* GetUDS();
void SetUDS(CUDS* uds);
