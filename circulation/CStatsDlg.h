#pragma once
// The statistics dialog "Statystyka": the kind of statistic and its selectors, the dates of the school
// year for this computation, the table, bar and pie views of the result, print preview, the spreadsheet
// export and, in a library registered in the readers repository, the export of its summary figures.
// The tables themselves are computed by CStatsTables.

#include "CStatsData.h"
#include "CStatsTables.h"

#include <QDialog>
#include <functional>

class CVEYComboBox;
class CVEYPrinter;
class CVEYStatGrid;
class QCheckBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;

// The report printer the statistics dialogs share.
CVEYPrinter& StatisticsPrinter();

class CStatsDlg : public QDialog {
    Q_OBJECT
public:
    enum Kind { Synthetic, Daily, DailyReaders, Term, Class, Level, School, Whole, Quantities, SyntheticRepo, QuantityRepo };

    // Whether the readers repository database exists and this library has a repository school id; and
    // opening the repository connection. Installed by the application.
    static std::function<bool()>& RepositoryPresent();
    static std::function<bool()>& ConnectRepository();

    CStatsDlg(CVEYPrinter* printer, QWidget* parent = nullptr);
    ~CStatsDlg() override;

    // Runs the dialog; when its lists (classes, pupils and teachers, schools, months with visits) could
    // not be read, says so and does not open (Rejected).
    int exec() override;

    // ---- Handlers (public for tests) ------------------------------------------------------------
    void OnKindChange();
    void OnViewChange();
    void OnOK();
    void OnPrint();
    // Lays the grid out in the printer as its print preview shows it.
    void PreparePrintout();
    void OnExport();
    void OnExportToRepository();
    void OnDateChange();
    void UpdateComputable();

    void SelectKind(Kind kind);
    Kind SelectedKind() const;
    bool HasKind(Kind kind) const;

    CVEYStatGrid* Grid() const { return m_grid; }
    CStatsData& Data() { return m_data; }
    CStatsTables& Tables() { return m_tables; }

    CVEYComboBox* m_kindList = nullptr;
    CVEYComboBox* m_subKindList = nullptr;
    CVEYComboBox* m_periodList = nullptr;
    CVEYComboBox* m_groupList = nullptr;
    CVEYComboBox* m_levelList = nullptr;
    CVEYComboBox* m_viewList = nullptr;
    QDateEdit* m_dates[4] = {};
    QLabel* m_dateLabels[4] = {};
    QCheckBox* m_noPeriodicals = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_noMonths = nullptr; // why nothing can be computed
    QLabel* m_outsideMonths = nullptr; // the days of a long period that no month holds
    QPushButton* m_close = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_exportRepo = nullptr;
    int m_repoMode = 0;

private:
    void FillPeriodList(bool withTerms);
    void TellReadFailure(const QString& consequence = QString());
    void SyncSelectors();
    void SetDateFields();

    CVEYStatGrid* m_grid = nullptr;
    CStatsData m_data;
    CStatsTables m_tables;
    CVEYPrinter* m_printer = nullptr;
    QList<Kind> m_kinds;
    bool m_listsRead = true;
};
