#pragma once
// "Eksport danych bibliograficznych": the librarian chooses the subject-heading dictionary or the
// descriptions (of chosen document kinds, or of one statement) and a file, and the dialog runs the export
// engine on its worker thread, showing its progress once a second. While it runs, closing only asks the
// worker to stop; the worker's questions are shown on the dialog's thread.

#include "BibExport.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CBibExportDlg : public QDialog {
    Q_OBJECT
public:
    explicit CBibExportDlg(QWidget* parent = nullptr);
    ~CBibExportDlg() override;

    CBibExport& Engine() { return m_export; }

    // ---- the dialog's values ----
    int kind = 0;  // 0 subject headings, 1 descriptions
    int scope = 0; // 0 the whole base, 1 a statement
    QString path;
    bool noStatements = false;

    void OnCreateFile();
    void OnExport();
    // The one-second timer: the worker's texts and the end of an export.
    void Refresh();
    void UpdateControls();

    // The save dialog (tests replace it).
    std::function<QString()> chooseFile;

    QRadioButton* KindButton(int i) const { return m_kind[i]; }
    QRadioButton* ScopeButton(int i) const { return m_scope[i]; }
    // 0 "książki" ... 5 "kartoteka", 6 "dok. kartograficzny".
    QCheckBox* KindBox(int i) const { return m_boxes[i]; }
    QComboBox* Statements() const { return m_statements; }
    QLineEdit* PathEdit() const { return m_path; }
    QPushButton* CreateButton() const { return m_create; }
    QPushButton* ExportButton() const { return m_exportButton; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* Label() const { return m_label; }
    QLabel* Count() const { return m_count; }
    QProgressBar* Bar() const { return m_bar; }

public slots:
    void reject() override;

private:
    void FillStatements();

    CBibExport m_export;
    QTimer m_timer;
    bool m_running = false;
    std::atomic<bool> m_closing{false};

    QRadioButton* m_kind[2] = {};
    QRadioButton* m_scope[2] = {};
    QCheckBox* m_boxes[7] = {};
    QComboBox* m_statements = nullptr;
    QLineEdit* m_path = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_label = nullptr;
    QLabel* m_count = nullptr;
    QProgressBar* m_bar = nullptr;
};

// Runs the dialog modally (the main window's export command) with the installation's identifier and
// the database version text of the run.
void RunBibExportDialog(QWidget* parent, const QString& installationId, const QString& databaseVersionText);
