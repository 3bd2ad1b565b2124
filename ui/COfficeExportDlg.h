#pragma once
// The wait dialog "Eksport..." that exports a list to an office document: the descriptions of a
// statement as a Word document (.docx) or a statistics grid as an Excel workbook (.xlsx). It shows its
// message, does the export one second after it opens, offers the file name, writes the file, opens it
// with the desktop's handler and closes itself: Accepted when a file was written.

#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>

class CVEYStatGrid;
class QLabel;

class COfficeExportDlg : public QDialog {
    Q_OBJECT
public:
    enum Target { TargetWord = 0, TargetExcel = 1 };

    explicit COfficeExportDlg(int target, QWidget* parent = nullptr);
    ~COfficeExportDlg() override;

    // Set by the caller before running the dialog.
    CVEYStatGrid* m_pGrid = nullptr; // Excel: the grid whose table is exported
    QString m_Title;
    int m_StatementId = 0;           // Word: the statement's key and name
    QString m_StatementName;
    int m_SortColumn = 0;            // 2 title, 3 volume, 4 place, 5 publisher, 6 year, other: author
    int m_Ascending = 1;
    int m_IncludeSummary = 0;
    int m_IncludeCopies = 0;

    // The path chosen in the save dialog.
    QString m_FilePath;

    int GetTarget() const { return m_target; }
    QString GetMessageText() const;
    // The export itself, as the timer runs it; true when a file was written.
    bool RunExport();

    // Replaces the save dialog (tests): gets the filter and default suffix, returns QDialog::Accepted
    // with the path, or QDialog::Rejected. Returns the previous hook.
    using SaveNameHook = std::function<int(const QString& filter, const QString& suffix, QString* path)>;
    static SaveNameHook SetSaveNameHook(SaveNameHook hook);

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnTimer();
    bool ExportWord();
    bool ExportExcel();
    // The save dialog; false when nothing is to be saved.
    bool AskFileName(const QString& filter, const QString& suffix);
    bool Written(bool ok, const QString& error);

    int m_target;
    QLabel* m_message = nullptr;
    QTimer m_timer;
    bool m_running = false;
    bool m_done = false;
};
