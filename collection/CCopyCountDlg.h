#pragma once
// "Liczba egzemplarzy": the numbers of descriptions and copies by document type, over the whole
// catalogue (printable) or for one heading of the catalogue window.

#include "CollectionReportHooks.h"
#include "CopyCountReport.h"

#include <QDialog>

#include <memory>

class CSQLConnection;
class CVEYListCtrl;
class CVEYPrinter;
class QPushButton;

class CCopyCountDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCopyCountDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CCopyCountDlg() override;

    // 1 all copies, 0 copies in stock only (whole catalogue).
    int m_nIncludeWithdrawn = 1;
    // The catalogue's document-type filter word (nine digits) for the heading scope.
    QString m_strFilter;

    // 1 the whole catalogue (default), 0 one heading.
    void SetScope(int scope) { m_nScope = scope; }
    void SetHeadingId(int id) { m_nHeadingId = id; }
    void SetOccurrenceTable(const QString& table) { m_strOccurrenceTable = table; }
    void SetOccurrenceKey(const QString& key) { m_strOccurrenceKey = key; }
    void SetHeadingKey(const QString& key) { m_strHeadingKey = key; }
    void SetHeadingText(const QString& text) { m_strHeadingText = text; }

    // Each false, with the user told and the list empty, when the counts could not be read.
    bool FillTotals();
    bool FillForHeading(int headingId, const QString& occurrenceTable, const QString& occurrenceKey);
    QString BuildDescriptionsQuery(int majorType) const;
    QString BuildCopiesQuery(int majorType) const;

    void OnPrint();
    void PreparePrintout();

    CVEYListCtrl* List() const { return m_list; }
    QPushButton* PrintButton() const { return m_print; }
    CVEYPrinter* Printer() const { return m_printer.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void SyncReport() const;
    bool Show(bool read);

    CSQLConnection* m_connection;
    int m_nScope = 1;
    int m_nHeadingId = 0;
    QString m_strOccurrenceTable;
    QString m_strOccurrenceKey;
    QString m_strHeadingKey;
    QString m_strHeadingText;
    mutable CopyCountReport m_report;
    std::unique_ptr<CVEYPrinter> m_printer;
    CollectionReportPrinterRegistration m_registration;
    CVEYListCtrl* m_list;
    QPushButton* m_print;
    bool m_initialised = false;
};
