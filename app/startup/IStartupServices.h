#pragma once
// What the start-up checks need of the neighbouring subsystems: the schema upgrade driver and the archive
// wizard (backup), the old stocktaking storage (collection management), and the administration dialogs
// that finish a conversion or restore the database. The default services run the schema upgrade driver
// and read the old stocktaking storage; the archive wizard, the archive reminder and the dialogs are
// installed by the application once their subsystems are linked into the program, and until then the
// default reports them as not available (in the log and by its results).

#include <QString>

class CProgramSettings;
class CSQLConnection;
class CSQLQuery;
class Logger;
class QWidget;

// The parameters the archive wizard works with.
struct CArchiveParams {
    QString fastPath;                  // the fast (quick archive) backup folder
    QString localPath;                 // INI [Archiwizacja] "LocalPath"
    QString databaseName;              // the main database
    QString webCatalogueName = QStringLiteral("VEYOpac");
    QString appName = QStringLiteral("VEYLumetra");
    QString programLogin = QStringLiteral("vey");
    QString dataSource = QStringLiteral("VEY2000");
    int programVersion = 1600;
    int schemaVersion = 227;
    QString sqlUser;
    QString sqlPassword;
    QString tempFolder;                // the working folder's "TEMP" folder, ending with "/"
};

class IStartupServices {
public:
    virtual ~IStartupServices();

    // Raises the schema version step by step to 227 (the upgrade driver): 1 when the version is, or
    // became, 227; another value when a step failed, version then being the last one reached and
    // transactionOpen telling whether the failed step's transaction is still open.
    virtual int UpgradeDatabaseSchema(int& version, int& transactionOpen, CSQLQuery& query, CProgramSettings& settings,
                                      bool startedAt103, bool startupMode, Logger& log);

    // The backup wizard; true when it ended with its finish button. The wizard may change the quick archive
    // folder in params, which the caller then stores.
    virtual bool RunBackup(CArchiveParams& params, QWidget* parent);
    // A quick archive without the wizard; its result text, and whether the archive was made in full.
    virtual QString RunQuickArchive(const CArchiveParams& params, bool& succeeded);
    // Deletes the library's quick archives older than the date ("*" all of them); its result text, and
    // whether everything asked was done.
    virtual QString DeleteOldQuickArchives(const CArchiveParams& params, const QString& date, bool& succeeded);
    // The archive reminder (last backup 8 to 14 days old), modal.
    virtual void RunArchiveReminder();

    // The number of open stocktakings of the old storage; a failure is logged and gives 0.
    virtual int IsLegacySkontrumOpen(CSQLQuery& query);

    // The heading initialisation after a conversion, modal, on the connection with the value given; 1 when
    // it did all its work.
    virtual int RunHeadingInitialisation(CSQLConnection& connection, int value);
    // The description update dialog in the mode given (0 titles, 1 series), modal; 1 when it did all its
    // work.
    virtual int RunDescriptionUpdate(int mode);
    // The main frame's restore of the database.
    virtual void RunDatabaseRestore();
};

// The services in use (never null); SetStartupServices(nullptr) returns to the default ones.
IStartupServices& StartupServices();
void SetStartupServices(IStartupServices* services);
