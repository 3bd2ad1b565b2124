#pragma once
// The document of the stocktaking window: which stocktaking it shows (found lazily: the open one), in
// which storage, and in which mode: 0 marking, 1 closing, 2 reports.

#include "ui/CVEYPrinter.h"

#include <QString>
#include <QWidget>
#include <functional>

class CSQLConnection;


// What the stocktaking window reaches elsewhere: the reports that lay out their pages into the
// document's printer (true when laid out and handed on; the printed reports unless replaced), and the
// read-only view of a description, installed by the shell.
struct StocktakingWindowHooks {
    std::function<bool(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId, int kind, QWidget* parent)> report;
    std::function<bool(CVEYPrinter& printer, CSQLConnection* connection, int skontrumId, int bookId, QWidget* parent)>
        legacyReport;
    std::function<void(int descriptionId, int type)> openDescription;
};
StocktakingWindowHooks& StocktakingWindowServices();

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

    // The report of a kind of the current storage (0 shortages, 1 found, 2 not subject, 3 protocol,
    // 4 inventory list), and the old-storage report of one book, laid out into the printer.
    bool PrintReport(int holdingCheckId, int kind, QWidget* parent = nullptr);
    bool PrintLegacyReport(int skontrumId, int bookId, QWidget* parent = nullptr);
    // The Print command: prints what the printer holds; "Podczas wydruku wystąpił błąd" on a failure.
    bool Print();
    CVEYPrinter& Printer() { return m_printer; }
    // The footer of the stocktaking printouts.
    static QString MakePrintedOnText();

    QString m_strBook;
    int m_nCurGrid = 0;

private:
    CSQLConnection* m_connection;
    CVEYPrinter m_printer;
    int m_nHoldingCheckId = 0;
    bool m_bLegacy = false;
};
