#pragma once
// Open-reader marks: while a workstation has a reader's data or loan card open, a uPROG row (the
// workstation's address, the reader) says so, and no other workstation opens him.
//
// Taking a mark is atomic across workstations: it first takes a session-level advisory lock of the
// database server for the reader (pg_try_advisory_lock), and only the holder of that lock writes the
// uPROG row. The lock belongs to the database session, so a workstation that ends abnormally loses
// its locks with its session; its uPROG rows are then recognised as stale (no live lock behind them)
// and are removed when another workstation takes the reader or cleans up at start-up.

#include <QString>

class CSQLConnection;

class COpenReaderMarks {
public:
    // The advisory-lock key space of the marks (first key; the reader id is the second).
    static constexpr int kLockSpace = 0x56455943; // "VEYC"

    explicit COpenReaderMarks(CSQLConnection* connection = nullptr);

    // True when the reader could be marked open by this workstation (also for id 0, or when marks are
    // off); false when another session, or this one, already holds him, or on an error (after its box).
    bool Open(int readerId);
    // Removes every mark of the reader and releases this session's lock of him; false after the box
    // "Błąd usuwanie blokowania użytkownika!" when the marks could not be deleted.
    bool Close(int readerId);
    // True when some session holds the reader open (a live lock, not a stale row).
    bool IsHeld(int readerId);
    // Removes the marks that no live session holds; the number removed, -1 on an error.
    int RemoveStale();
    // The address of this workstation as the database server sees it ("local" over a local socket).
    static QString OwnAddress(CSQLConnection* connection);
    // Marks act only while the peer flag of the settings is set.
    static bool Enabled();
    // Opens the connection again after its link to the server was lost; false when it cannot be opened.
    // The marks this workstation held on it belonged to the session that ended: they are taken again, so
    // no other workstation opens those readers while their windows stay open here. That session may still
    // live on the server (it has not seen the link go) and hold them: being this workstation's own, it is
    // ended first. A reader whom another workstation took in between is reported with the refusal box.
    static bool Reconnect(CSQLConnection* connection);

    // The address written into uPROG (the controller's own address when empty).
    QString m_address;

private:
    CSQLConnection* m_conn;
};
