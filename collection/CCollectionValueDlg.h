#pragma once
// "Wartość księgozbioru": the copies, their value and the table by way of acquisition (in withdrawals
// mode by kind of withdrawal) of the range chosen in the range dialog, computed when the dialog opens,
// with a printout in the print preview.

#include "CollectionReportHooks.h"
#include "CollectionReportRange.h"
#include "CollectionValueReport.h"

#include <QDialog>

#include <memory>

class CSQLConnection;
class CVEYListCtrl;
class CVEYPrinter;
class QPushButton;

class CCollectionValueDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCollectionValueDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CCollectionValueDlg() override;

    // Set by the range dialog before the run.
    CollectionReportRange m_range;

    void FillCounts();
    void FillValues();
    void FillByWayOfAcquisition();
    void FillWithdrawnCounts();
    void FillWithdrawnValues();
    void FillByWithdrawalKind();

    // "&Drukuj": page setup, the printout, the preview.
    void OnPrint();
    // Lays the printout out in the dialog's printer.
    void PreparePrintout();

    CVEYListCtrl* CopiesList() const { return m_copies; }
    CVEYListCtrl* ValuesList() const { return m_values; }
    CVEYListCtrl* WaysList() const { return m_ways; }
    QPushButton* PrintButton() const { return m_print; }
    CVEYPrinter* Printer() const { return m_printer.get(); }
    const CollectionValueReport* Report() const { return m_report.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    // The report's three tables into the three lists.
    void ShowTables();

    CSQLConnection* m_connection;
    std::unique_ptr<CollectionValueReport> m_report;
    std::unique_ptr<CVEYPrinter> m_printer;
    CollectionReportPrinterRegistration m_registration;
    CVEYListCtrl* m_copies;
    CVEYListCtrl* m_values;
    CVEYListCtrl* m_ways;
    QPushButton* m_print;
    bool m_initialised = false;
};
