#pragma once
// The upgrade wizard of the export UpdateDatabase: an introduction, the administrator's login page, one
// progress page per upgrade step listing the modules the step touches, and a summary. It connects to no
// database: each module's task only advances the page's progress bars.

#include <QWizard>
#include <QWizardPage>

#include <atomic>

class QLabel;
class QProgressBar;
class QTableWidget;
class QTimer;

class CIntroPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CIntroPage(QWidget* parent = nullptr);
    void initializePage() override;

private:
    QLabel* m_title;
    QLabel* m_description;
};

class CLoginPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CLoginPage(QWidget* parent = nullptr);
    void initializePage() override;
};

// One progress page: its tasks run one after another, each on a thread of its own.
class CUpdatePage : public QWizardPage {
    Q_OBJECT
public:
    struct Task {
        QString module;
        int steps = 5000;
    };

    explicit CUpdatePage(bool announceTransaction, QWidget* parent = nullptr);
    void AddTask(const QString& module, int steps = 5000) { m_tasks.append({module, steps}); }
    int TaskCount() const { return int(m_tasks.size()); }

    void initializePage() override;
    // The task list is freed when the page is left.
    void Leave();

private:
    void RunTasks();

    QList<Task> m_tasks;
    bool m_announce;
    QTableWidget* m_list;
    QProgressBar* m_whole;
    QProgressBar* m_module;
    QLabel* m_moduleLabel;
    QTimer* m_timer;
    std::atomic<bool> m_done{false};
    std::atomic<int> m_progress{0};
};

class CSummaryPage : public QWizardPage {
    Q_OBJECT
public:
    explicit CSummaryPage(QWidget* parent = nullptr);
};

class CUpdateWizard : public QWizard {
    Q_OBJECT
public:
    CUpdateWizard(int versionFrom, int unused1, int unused2, QWidget* parent = nullptr);

private:
    int m_versionFrom;
    int m_unused1;
    int m_unused2;
    int m_previousPage = -1;
};
