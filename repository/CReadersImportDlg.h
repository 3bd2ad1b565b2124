#pragma once
// The dialog "Import": adds pupils and teachers from the export files of the student-office and staff
// programs as new readers, in one transaction, after the user has shown today's backup.

#include <QDate>
#include <QDialog>
#include <functional>

class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class CSQLConnection;

class CReadersImportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CReadersImportDlg(QWidget* parent = nullptr, CSQLConnection* connection = nullptr);

    void AppendLog(const QString& text);
    // The backup check: non-zero when a backup file was found in the folder the user picks.
    int CheckTodaysBackup(QDateTime& found);
    void Import();

    // Seams for tests: folder and file pickers, today's date, the library's virtual-library flag.
    std::function<QString(const QString&)> m_browseFolder;
    std::function<QString(const QString&)> m_browseFile;
    std::function<QDate()> m_today;
    std::function<bool()> m_virtualLibrary;

    QPushButton* m_start = nullptr;
    QPushButton* m_close = nullptr;
    QRadioButton* m_pupils = nullptr;
    QRadioButton* m_teachers = nullptr;
    QCheckBox* m_importExisting = nullptr;
    QPushButton* m_info = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QProgressBar* m_progress = nullptr;

private:
    void OnInfo();
    void OnImportExisting(bool checked);
    void EnableControls(bool on);

    CSQLConnection* m_conn;
};
