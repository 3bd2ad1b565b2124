#pragma once
// The administration and maintenance commands of the main window that carry logic of their own: the
// restore from an archive, the consistency check, the server-name repair, the confirmation of the
// database rebuild, the readers repository note, the ordering module's list of orders, and the mass
// hiding and deletion of the bank's card-catalogue descriptions. The main frame's handlers call these.
//
// What they need of other parts of the program comes through AdminServices(): the restore wizard of the
// backup subsystem, the closing of the windows of daily work, the SQL error dialog, the database checks
// of the application and its restart. Each has a working default or reports its absence.

#include <QString>
#include <functional>

class QWidget;

// The parameters the restore wizard gets from the restore command.
struct RestoreParameters {
    QString fastBackupFolder;
    QString localArchiveFolder;     // INI [Archiwizacja] "LocalPath"
    QString databaseName;
    QString webCatalogueDatabase = QStringLiteral("VEYOpac");
    QString applicationName = QStringLiteral("VEYLumetra");
    QString programLogin = QStringLiteral("vey");
    QString dataSource = QStringLiteral("VEY2000");
    int programVersion = 1600;
    int schemaVersion = 227;
    QString sqlUser;
    QString sqlPassword;
    QString tempFolder;             // the working folder's "TEMP/"
};

struct AdminServicesHooks {
    // The restore wizard; params null for the restore after a conversion error. True when it restored; the
    // wizard may change the quick archive folder in params.
    std::function<bool(QWidget* owner, RestoreParameters* params)> runRestoreWizard;
    // Closes the windows of daily work after the question; false when the user refused.
    std::function<bool(const QString& question)> closeAllChildWindows;
    // Shows a database error text the user can copy (the SQL error dialog).
    std::function<void(const QString& text)> showSqlError;
    // The application's state and version checks after a restore, and its restart.
    std::function<int()> checkDatabaseState;
    std::function<int()> checkDatabaseVersion;
    std::function<void()> restart;
    // The database rebuild (at most once per run).
    std::function<void()> runDatabaseRebuild;
    // The login of the run and the machine's role.
    std::function<bool()> isServerMachine;
    std::function<bool()> isAdministrator;
};
AdminServicesHooks& AdminServices();

namespace AdminCommands {

// "&Odtwarzanie danych" (32811): only for the program's administrator on the server machine, and only
// once per unlocking in the settings sheet.
void RestoreDatabase(QWidget* owner);
// The refusal of a locked restore, with where it is unlocked.
QString RestoreLockedText();
// The restore that the version check offers after a failed conversion (no main window yet).
void RestoreAfterConversionError();
// "Systemowe sprawdzenie bazy..." (32914).
void CheckDatabase(QWidget* owner);
// "Poprawa nazwy serwera SQL" (32937): nothing to repair on this database server; the user is told why.
void RepairServerName();
// "&Przebudowa indeksów bazy..." (32913): the warning question, then the rebuild.
void ConfirmDatabaseRebuild();
// "Centralne repozytorium czytelników" (32939).
void RepositoryDatabase();
// "Lista &zamówionych z programu Pelik" (32935): loads the ordering module and shows its list; returns
// the module's handle, which the frame keeps until the module asks to be released (null on failure).
void* ShowOrderingModuleOrders(const QString& modulePath = QString());
void ReleaseOrderingModule(void* handle);
// "&Ukrycie wszystkich opisów BZCZ" (32890) and "&Skasowanie wszystkich opisów BZCZ" (32891).
void HideBankCards();
void DeleteBankCards();

// The explanation the server-name repair shows.
QString ServerNameRepairText();

} // namespace AdminCommands
