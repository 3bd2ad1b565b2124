#pragma once
// A page of the archive wizards (CWizardDlg): its window is made on first display and kept until the
// wizard closes, so it keeps its state when the user goes back and forth. The virtual operations decide
// whether the page may be left, which page comes before and after it, and whether the wizard may be
// cancelled or finished. A page's long work runs on a worker thread (RunWorker); the worker's messages
// for the user are shown on the window's thread when it ends.

#include "CVolumeArchive.h"

#include "db/Logger.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CArchiveDatabase;
class CWizardDlg;
class QLabel;
class QThread;
class QVBoxLayout;
class QWidget;

class CWizardPage {
public:
    CWizardPage();
    virtual ~CWizardPage();

    // ---- Virtual operations ----
    virtual bool OnPageCreated() { return true; }
    virtual void OnPageDestroy();
    virtual bool CanLeavePage() { return true; }
    // Sets the wizard's buttons and starts the page's work; the default copies the page's parameters
    // into the wizard's.
    virtual void OnPageShown();
    virtual bool CanCancel() { return true; }
    // A template id, 0 the previous (next) page of the list, -1 stay.
    virtual int GetBackPage() { return 0; }
    virtual int GetNextPage() { return 0; }
    virtual bool CanFinish() { return true; }

    // Makes the page window inside parent and builds its controls (OnInitDialog); false on failure.
    bool Create(QWidget* parent);
    void Destroy();

    // ---- Helpers of the pages ----
    bool CleanTempFiles();
    // Asks "Czy jesteś pewien, że chcesz zakończyć?"; on yes cleans the temporary files, logs the line and
    // says the wizard may end.
    bool ConfirmQuit(const QString& logLine);
    static int DeleteFiles(const QString& folder, const QString& pattern);
    // Folder pickers: the chosen folder with a trailing "/", empty when cancelled. The volume folder
    // picker accepts only folders that hold volume files of this application.
    QString BrowseForVolumeFolder(QWidget* owner, const QString& title);
    QString BrowseForFolder(QWidget* owner, const QString& title);
    // The picker (owner, title, start folder) -> folder; tests replace it.
    static std::function<QString(QWidget*, const QString&, const QString&)> s_folderPicker;
    // True when the folder holds at least one volume file of the application ("v*.vey" or "c*.vey").
    bool HoldsVolumes(const QString& folder) const;

    // The run's database side with this page's parameters; messages and errors reach the page's queue.
    std::unique_ptr<CArchiveDatabase> MakeDatabaseRun();

    // Runs work on a worker thread; done runs on the window's thread afterwards, after the queued
    // messages were shown.
    void RunWorker(std::function<void()> work, std::function<void()> done);
    bool IsRunning() const { return m_running; }
    // Waits for the worker (window close).
    void WaitWorker();
    // Queues a message box (from any thread); shown when the worker ends, or at once on the window's thread.
    int Notify(const QString& text, unsigned flags);
    // A server's error, or (refused) the restore's own refusal of an archive.
    void NotifySqlError(const QString& text, bool refused = false);
    void FlushMessages();

    int m_templateId = 0;
    CVolumeArchiveParams m_params;
    CWizardDlg* m_owner = nullptr;
    bool m_created = false;
    bool m_shown = false;
    QWidget* m_window = nullptr;
    std::unique_ptr<Logger> m_log;
    QLabel* m_title = nullptr;

protected:
    // Builds the controls; the base makes the log.
    virtual void OnInitDialog();
    // The title static with the 16-pixel bold title font.
    QLabel* AddTitle(const QString& text);
    QVBoxLayout* m_layout = nullptr;

private:
    QThread* m_thread = nullptr;
    bool m_running = false;
    std::mutex m_mutex;
    struct Message {
        QString text;
        unsigned flags = 0;
        bool sqlError = false;
        bool refused = false;
    };
    std::vector<Message> m_messages;
};
