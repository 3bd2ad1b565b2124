#pragma once
// The pages of the restore wizard: introduction (414), choice of the source (434), copying volumes from
// floppies (419) or a folder (429), the restore of a volume set (418), the list of quick archives (436)
// and their restore (437), and the two final pages (420, 442).

#include "CBackupPages.h"
#include "CWizardPage.h"

class QLineEdit;
class QRadioButton;

class CRestoreIntroPage : public CWizardPage {
public:
    void OnPageShown() override;
    bool CanCancel() override;
    int GetNextPage() override { return 434; }

protected:
    void OnInitDialog() override;
};

class CRestoreSourcePage : public CWizardPage {
public:
    void OnPageShown() override;
    int GetBackPage() override { return 414; }
    int GetNextPage() override;

    QRadioButton* m_floppy = nullptr;  // 1085
    QRadioButton* m_folder = nullptr;  // 1086
    QRadioButton* m_quick = nullptr;   // 1087

protected:
    void OnInitDialog() override;
};

// The common part of the two copy pages.
class CVolumeCopyPage : public CWizardPage {
public:
    void OnPageShown() override;
    bool CanCancel() override { return !IsRunning(); }
    int GetBackPage() override { return 434; }
    int GetNextPage() override { return 418; }

    QLabel* m_status = nullptr;
    QLabel* m_barLabel = nullptr;
    QProgressBar* m_bar = nullptr;
    QPushButton* m_copyButton = nullptr;
    int m_copyResult = 0;

protected:
    void BuildCopyControls(const QString& title, const QString& instruction, const QString& copyText);
    // Runs the copy with the bar shown and reports its result with the texts of the page.
    void Copy(const std::function<int()>& copy, const QString& severe, const QString& severeLog, const QString& errors,
              const QString& errorsLog);
};

class CFloppyReadPage : public CVolumeCopyPage {
public:
    void OnCopy();

protected:
    void OnInitDialog() override;
};

class CFolderReadPage : public CVolumeCopyPage {
public:
    void OnBrowse();
    void OnCopy();

    QString m_folderPath;
    QLineEdit* m_folderEdit = nullptr;   // 1092
    QPushButton* m_browseButton = nullptr; // 1089

protected:
    void OnInitDialog() override;
};

class CRestoreProgressPage : public CWizardPage {
public:
    void OnPageShown() override;
    bool CanCancel() override { return !IsRunning(); }
    bool CanLeavePage() override { return !IsRunning(); }
    int GetBackPage() override { return 434; }
    int GetNextPage() override { return 420; }

    CArchiveStep m_steps[4];
    QLabel* m_resultLine = nullptr; // 1041
    int m_result = 0;

protected:
    void OnInitDialog() override;
};

class CQuickRestoreListPage : public CWizardPage {
public:
    void OnPageShown() override;
    int GetBackPage() override { return 434; }
    int GetNextPage() override;
    void FillList();
    void OnSetFolder();
    // A click on a row of the list (none: nothing happens).
    void OnRowClicked(int row);

    QTreeWidget* m_list = nullptr;   // 1112
    QLabel* m_folder = nullptr;      // 1132
    QLabel* m_summary = nullptr;     // 1111
    QString m_selectedFile;

protected:
    void OnInitDialog() override;
};

class CQuickRestoreRunPage : public CWizardPage {
public:
    void OnPageShown() override;
    bool CanCancel() override { return !IsRunning(); }
    bool CanLeavePage() override { return !IsRunning(); }
    int GetBackPage() override { return 436; }
    int GetNextPage() override { return 442; }

    CArchiveStep m_steps[3];
    QLabel* m_status = nullptr; // 1113
    int m_result = 1;

protected:
    void OnInitDialog() override;
};

class CRestoreDonePage : public CWizardPage {
public:
    void OnPageShown() override;
    int GetBackPage() override { return 418; }

protected:
    void OnInitDialog() override;
};

class CQuickRestoreDonePage : public CWizardPage {
public:
    void OnPageShown() override;
    int GetBackPage() override { return 437; }

protected:
    void OnInitDialog() override;
};
