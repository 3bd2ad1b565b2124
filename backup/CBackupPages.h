#pragma once
// The pages of the backup wizard: the introduction (407), the list of quick archives with the choice
// of their folder (438), the run that makes a quick archive (440) and the final page (441).

#include "CWizardPage.h"

#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

// The folder shortened for display to about 75 characters: the first components, " ... /" and the last.
QString ShortenArchivePath(const QString& path);

// One step of a run page: its label, icon and bar.
struct CArchiveStep {
    QLabel* label = nullptr;
    QLabel* icon = nullptr;
    QProgressBar* bar = nullptr;
    void SetState(int state); // 0 hidden, 1 done, -1 failed
};

class CBackupIntroPage : public CWizardPage {
public:
    void OnPageShown() override;
    bool CanCancel() override;
    int GetBackPage() override { return -1; }
    int GetNextPage() override { return 438; }

protected:
    void OnInitDialog() override;
};

class CQuickArchiveListPage : public CWizardPage {
public:
    void OnPageShown() override;
    int GetBackPage() override { return 407; }
    int GetNextPage() override { return 440; }
    void OnSetFolder();
    void FillList();

    QTreeWidget* m_list = nullptr;       // 1093
    QLabel* m_folder = nullptr;          // 1133
    QLabel* m_summary = nullptr;         // 1109
    QPushButton* m_folderButton = nullptr; // 1129

protected:
    void OnInitDialog() override;
};

class CQuickArchiveRunPage : public CWizardPage {
public:
    void OnPageShown() override;
    bool CanCancel() override { return !IsRunning(); }
    bool CanLeavePage() override { return !IsRunning(); }
    int GetBackPage() override { return -1; }
    int GetNextPage() override { return 441; }

    QString m_report;
    int m_result = 1;  // 1 not run yet
    CArchiveStep m_steps[3];
    QLabel* m_status = nullptr; // 1108

protected:
    void OnInitDialog() override;
};

class CQuickArchiveDonePage : public CWizardPage {
public:
    void OnPageShown() override;
    int GetBackPage() override { return -1; }
    int GetNextPage() override { return -1; }

protected:
    void OnInitDialog() override;
};
