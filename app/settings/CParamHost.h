#pragma once
// What the settings sheet and its pages use of the rest of the program: the settings object, the
// connections, the main window's document windows, the circulation controller, the card-reader thread
// and the dialogs of other subsystems. The default host takes what the application context offers; the
// services that belong to windows and subsystems built elsewhere are hooks that their owner sets at
// start-up on SettingsHost() (an unset hook does nothing). A subsystem or a test may install a host of
// its own instead (InstallSettingsHost); the settings command always runs with SettingsHost().

#include <QString>
#include <functional>

class CProgramSettings;
class CSQLConnection;
class QWidget;

class CParamHost {
public:
    CParamHost();
    virtual ~CParamHost();

    virtual CProgramSettings& Settings();
    virtual CSQLConnection& MainConnection();
    virtual CSQLConnection& RepositoryConnection();

    // The application's close-all-windows operation: true at once when no document window is open;
    // otherwise the question (warning, Yes/No): No gives false, Yes closes every document window.
    virtual bool CloseAllDocuments(const QString& question);
    // The circulation controller reloads its lists (CUDS::Init).
    virtual void ReloadCirculationLists();
    // Default passwords for readers without one (CUDS::GenerujHasla).
    virtual void GenerateReaderPasswords(QWidget* parent);

    // The card-reader thread: started when none runs; stopped (and forgotten) when one runs.
    virtual void StartCardReader();
    virtual void StopCardReader();

    // The inventory-book dialog on the connection, new or for the book's id; true after OK (the row
    // is then written).
    virtual bool RunInventoryBookDialog(QWidget* parent, CSQLConnection* connection, bool isNew, int bookId);
    // The Z39.50 server dialog for a server (0: a new one); true after OK.
    virtual bool RunServerDialog(QWidget* parent, int serverId);
    // The quick-archive files dialog; and its folder choice for the current folder (1 changed, 0 not,
    // -1 refused).
    virtual void RunQuickArchiveFilesDialog(QWidget* parent);
    virtual int ChooseQuickArchiveFolder(QWidget* parent, const QString& currentFolder);

    // The readers repository: in use for this run, and its connection opened.
    virtual bool RepositoryInUse();
    virtual bool ConnectRepository();

    // Hooks of the default host.
    std::function<bool(const QString&)> closeAllDocuments;
    std::function<void()> reloadCirculationLists;
    std::function<void(QWidget*)> generateReaderPasswords;
    std::function<void()> startCardReader;
    std::function<void()> stopCardReader;
    std::function<bool(QWidget*, CSQLConnection*, bool, int)> runInventoryBookDialog;
    std::function<void(QWidget*)> runQuickArchiveFilesDialog;
    std::function<int(QWidget*, const QString&)> chooseQuickArchiveFolder;
};

// The host the settings command uses: the one installed, else the program's default host, which lives
// for the whole run so that the hooks set on it at start-up stay.
CParamHost& SettingsHost();
// Installs the host the settings command uses; nullptr returns to the default host. The caller keeps the
// host alive while it is installed.
void InstallSettingsHost(CParamHost* host);
