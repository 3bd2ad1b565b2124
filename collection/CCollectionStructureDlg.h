#pragma once
// "Struktura zbiorów": the book copies of the chosen range counted by book kind, with the shares, as a
// list and as a pie chart, and a printout of the range and the list.

#include "CollectionReportHooks.h"
#include "CollectionReportRange.h"
#include "CollectionStructureReport.h"

#include <QDialog>

#include <memory>

class CPieChartWnd;
class CSQLConnection;
class CVEYListCtrl;
class CVEYPrinter;
class CVEYTabCtrl;
class QPushButton;

class CCollectionStructureDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCollectionStructureDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);
    ~CCollectionStructureDlg() override;

    // Set by the range dialog before the run.
    CollectionReportRange m_range;

    [[nodiscard]] bool FillKinds();
    [[nodiscard]] bool FillCounts();
    void OnPrint();
    void PreparePrintout();

    CVEYListCtrl* ParamsList() const { return m_params; }
    CVEYListCtrl* KindsList() const { return m_kinds; }
    CVEYTabCtrl* Tabs() const { return m_tabs; }
    CPieChartWnd* Chart() const { return m_chart; }
    QPushButton* PrintButton() const { return m_print; }
    CVEYPrinter* Printer() const { return m_printer.get(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnInitDialog();
    void FillChart();

    CSQLConnection* m_connection;
    std::unique_ptr<CollectionStructureReport> m_report;
    std::unique_ptr<CVEYPrinter> m_printer;
    CollectionReportPrinterRegistration m_registration;
    CVEYListCtrl* m_params;
    CVEYTabCtrl* m_tabs;
    CVEYListCtrl* m_kinds;
    CPieChartWnd* m_chart;
    QPushButton* m_print;
    bool m_initialised = false;
};
