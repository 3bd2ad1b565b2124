#pragma once
// The schema upgrade driver: takes the main database from its stored version (PARAM row 11) to version
// 2.27, one step after another. Versions up to 1.04 come from the upgrade library libVEYDBUpgrade.so;
// every later step runs here, each in one transaction on the upgrade query's connection.

class CSQLQuery;
class Logger;
class QString;

namespace SchemaUpgrade {

constexpr int kCurrentVersion = 227;
constexpr int kProgramVersion = 1600;
// The driver's result when its process does not hold the library's upgrade lock (UpgradeLock): nothing
// was changed.
constexpr int kNotLocked = -12;

// The Z39.50 endpoints of the national library that the steps write into SERVER, oldest first, and the
// address that names no host.
extern const char* const kNationalLibraryEndpoint107;     // the default server row of 1.07 and 1.16
extern const char* const kNationalLibraryEndpoint219;     // the address the step at 2.19 moves to
extern const char* const kNationalLibraryEndpoint224;     // the address of the steps at 2.24
extern const char* const kNationalLibraryEndpoint226;     // the address of the step at 2.26
extern const char* const kOrpegEndpoint;                  // the second default server of 2.21
extern const char* const kNoHost;

// Folder of the upgrade library and of the setup program: the program's folder, or VEY_PROGRAM_DIR.
QString ProgramFolder();
// The library file: <program folder>/libVEYDBUpgrade.so.
QString LibraryPath();
// The server administrator's login the library's steps connect with (an unattended update's own); an
// empty user: the library's stored login. Kept until set again.
void SetLibraryLogin(const QString& user, const QString& password);

} // namespace SchemaUpgrade

// The driver: 1 when the database reached the version of the last stage without a failure (227 in a
// complete run), otherwise the failing stage's result. It runs only where this process holds the
// library's upgrade lock (UpgradeLock::Hold, taken before the version was read); otherwise it changes
// nothing and gives SchemaUpgrade::kNotLocked. At 2.27 it last completes the schema with the
// objects that no step makes (the backup history, the readers' name key) when the database lacks them;
// a failure there is logged and gives -1 with the version at 227, which the caller reports as a failed
// upgrade. version is read and overwritten after each step;
// transactionOpen is 1 on return when a step failed inside its transaction, which the caller then rolls
// back (RollbackSchemaUpgradeStep).
int UpgradeDatabaseSchema(int& version, int& transactionOpen, CSQLQuery& query, int startedAt103, Logger& logger);

// The completion of a database the chain took to 2.27 to the objects of a new one, where the steps leave
// them otherwise (the columns of USERS, the function of 1.15): 1 when there is nothing left to do or it was
// done, -1 (logged) when it failed.
int CompleteUpgradedLibrary(int& transactionOpen, CSQLQuery& query, Logger& logger);

// The stages. Each returns 1 when its versions are done or the version is not one of its versions.
// indexUpdateDue: the index update that the steps up to 1.03 ask for is still to run; UpgradeSchema20x runs
// it before the step at 2.02 (the first version whose tables the update can work on) and clears it.
int UpgradeSchemaTo200(int& version, CSQLQuery& query, int startedAt103, Logger& logger);
int UpgradeSchema20x(int& version, CSQLQuery& query, Logger& logger, bool& indexUpdateDue);
int UpgradeSchema21x(int& version, int& transactionOpen, CSQLQuery& query, Logger& logger);
int UpgradeSchema22x(int& version, int& transactionOpen, CSQLQuery& query, Logger& logger);

// The completions at 2.27 beside CompleteSchema, each 1 when the database has what it adds (or got it),
// -1 when that failed (logged).
// The view of the withdrawals register with every withdrawal, also one without a kind.
int CompleteWithdrawalRegister(int& transactionOpen, CSQLQuery& query, Logger& logger);
// The dictionaries that hold one row per text (the series and the free
// dictionaries of the description editor): rows stored twice are merged, then the unique keys added.
// 1 when done or nothing was missing, -1 (logged) on a failure.
int CompleteDictionaryKeys(int& transactionOpen, CSQLQuery& query, Logger& logger);
// One card per active reader: the unique key of the readers' card UIDs, passed over and logged while
// two active readers still share a card.
int CompleteReaderCards(int& transactionOpen, CSQLQuery& query, Logger& logger);
// The copy of each stocktaking entry (HOLDINGCHECKENTRY.copyid with its index) and the status an entry had
// before its copy was withdrawn during the stocktaking (HOLDINGCHECKENTRY.statusbeforewithdrawal).
int CompleteStocktakingCopies(int& transactionOpen, CSQLQuery& query, Logger& logger);
// Names the inventory books whose letter mark the lending desk cannot read back (not letters only) and
// says what to do: in the log and one message, at every pass until they are changed; nothing is changed.
int NameUnreadableBookMarks(int& transactionOpen, CSQLQuery& query, Logger& logger);

// The statement that gives every series number written in a record text's 440 $a the title of that
// series back (its prefix and text), so that the series can be cleared and gathered again from the
// record texts by the description update: run before the series go, a run repeated after a break finds
// the numbers of the new series and does the same, and no description loses its series.
QString SeriesNumbersToTitlesSql();

// Clears the web-catalogue accounts and rebuilds the index tables (the host's index rebuild dialog): 1
// when the update did all its work, -1 when it failed, was cancelled or did not start.
int RebuildIndexesAfterUpgrade(CSQLQuery& query);

// True when the finish-marker view znacznik_konca exists in the main database and the login may read it.
// A marker the login may not read sets missingRight (when given) to the message naming the missing right.
bool CheckDbFinishMarker(CSQLQuery& query, Logger& logger, QString* missingRight = nullptr);

// Rolls back the step a failed run left open ("ROLLBACK TRAN VEY_DB_UPDATE"); clears the flag.
void RollbackSchemaUpgradeStep(CSQLQuery& query, int& transactionOpen);

// What start-up does with the driver's outcome: the rollback of an open step and the message of each
// failure (on the server machine or on a client). 1 when the database is at 2.27 with its finish marker
// and result is 1 (at 2.27 any other result is a completion of the schema that failed), -2 otherwise (the
// message has been shown and logged, and is in text when given). A failed upgrade's message (with its codes)
// is followed by `more` when given: why it stopped, or what to do next.
int ReportSchemaUpgradeOutcome(int version, int& transactionOpen, int result, CSQLQuery& query, bool serverMachine,
                               Logger& logger, QString* text = nullptr, const QString& more = QString());
