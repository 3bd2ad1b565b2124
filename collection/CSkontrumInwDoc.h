#pragma once
// The document of the stocktaking window: which stocktaking it shows (found lazily: the open one), in
// which storage, and in which mode: 0 marking, 1 closing, 2 reports.

#include <QString>

class CSQLConnection;

class CSkontrumInwDoc {
public:
    explicit CSkontrumInwDoc(CSQLConnection* connection);

    // A new document: marking mode, the open stocktaking.
    void OnNewDocument();
    // "0", "1" or "2": the mode. Mode 1 finds the open stocktaking; mode 2 shows the stocktaking chosen in
    // the report list (false when it is cancelled). False for a mode outside 0..2 (after the error box).
    bool OnOpenDocument(const QString& path);

    int FindActiveStocktaking();
    int GetHoldingCheckId();
    bool IsLegacy();
    void SetHoldingCheck(int id, bool legacy);

    // Closes the shown stocktaking with the values of the finish dialog; on success the mode becomes 2.
    // Failures show "Błąd zamknięcia skontrum o ID=%d " (new storage) or the procedure's answer (old).
    bool Close(const QString& endDate, const QString& startNote, const QString& endNote, const QString& committee,
               const QString& committeeNotes, const QString& inspectionBasis, const QString& attachments);

    CSQLConnection* Connection() const { return m_connection; }

    QString m_strBook;
    int m_nCurGrid = 0;

private:
    CSQLConnection* m_connection;
    int m_nHoldingCheckId = 0;
    bool m_bLegacy = false;
};
