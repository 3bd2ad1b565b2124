#pragma once
// The import of ISO 2709 records into the description bank ("I&mport danych w formacie ISO 2709..."):
// the outside module "veyimp" reads the file and returns its records as one text, each record ended by
// 0x1D; every record is converted with the MARC 21 record converter and saved into the bank by the
// bibliographic import engine, and all of them are gathered in a new bank statement named after the
// import. The converter and the engine belong to the import subsystem; they are reached through
// Iso2709Services() so that the command works with whatever fills it.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class CSQLConnection;
class QWidget;

// The import engine as the command drives it, one record at a time.
class IBankImportEngine {
public:
    virtual ~IBankImportEngine();
    virtual bool OpenTables() = 0;                          // on the bank connection
    virtual void Reset() = 0;                               // the document type becomes 11
    virtual void SetStatement(int statementId) = 0;         // the saved description joins it
    virtual void SetSourceKind(int kind) = 0;
    virtual void SetDocumentType(int type) = 0;             // OPIS_TYP
    virtual void ConvertRecord(const QString& line) = 0;    // one field line of the record
    virtual void BuildRecordText() = 0;
    virtual bool Zapisz() = 0;                              // true when the description was saved
    // After Zapisz: characters of the record outside the bank's code page were written as "?".
    virtual bool CharactersReplaced() const { return false; }
    // After Zapisz: the description was refused for a heading or series too long for the bank.
    virtual bool HeadingTooLong() const { return false; }
    // The session the engine saves on (before OpenTables); the default keeps the engine's own.
    virtual void SetConnection(CSQLConnection* bank) { (void)bank; }
    // After OpenTables or Zapisz that failed: why, for the user (the server's words, a lost link, a type
    // the bank does not take); empty when not known.
    virtual QString SaveError() const { return QString(); }
    // After BuildRecordText: the record text the description is saved with; empty when not known.
    virtual QString RecordText() const { return QString(); }
    // The link of a saved description to the statement, written inside the description's transaction in
    // place of the engine's own (false, with the diagnostics in error, fails the save).
    virtual void SetStatementLink(std::function<bool(int statementId, int opisId, QString* error)> link) { (void)link; }
};

struct Iso2709ServicesHooks {
    // A new engine with the bank as its target; null when the import is not available.
    std::function<std::unique_ptr<IBankImportEngine>()> makeEngine;
    // The converter: the field lines of one record (its record lines, in order).
    std::function<QStringList(const QString& record)> convert;
};
Iso2709ServicesHooks& Iso2709Services();

class CIso2709Import {
public:
    struct Result {
        int statementId = 0;
        int records = 0;
        int saved = 0;
        QList<int> failed;    // numbers (from 1) of the records not saved
        QList<int> utf8Despite09; // numbers of the records whose leader/09 says MARC-8 but which were read as UTF-8
        QList<int> replaced;  // numbers of the records saved with "?" for characters outside the code page
        QList<int> headingTooLong; // numbers of the records refused for a heading or series too long
        // The records read in another page than leader/09 names, by the page read times 16 and the page
        // declared (ImportCodePage), which no
        // other page reads plausibly; the records whose reading is named with the others possible ("3 –
        // Windows 1250 (możliwy też odczyt: MARC-8)"); the records that no page reads as text, refused.
        QMap<int, QList<int>> despite09;
        QSet<int> lettered; // RecordReading::ReadingKey of every record with a character outside ASCII
        QStringList readings;
        QList<int> unreadable;
        // The damaged records: longer than an ISO 2709 record can be, or of a leader or directory that
        // does not agree with their bytes.
        QList<int> tooLong;
        QList<int> broken;
        // The link to the bank's server was lost: the records after it were not tried.
        bool linkLost = false;
        // The records not saved for a reason of the save (the server's words, the lost link, a type the
        // bank does not take, no field of a description), by the reason.
        QMap<QString, QList<int>> refused;
        // The records left out, at the user's word, because an unfinished import saved them before (its
        // statement holds them); the statements named.
        QList<int> savedBefore;
        QStringList savedBeforeIn;
    };
    // The records an unfinished import saved before, found by their record text (the identifier aside) in
    // the statements of such imports.
    struct SavedBefore {
        QList<int> records;     // numbers (from 1) in the file
        QStringList statements; // the names of the statements that hold them
    };

    // The records of the module's text: the pieces between terminators; the last one only when not empty.
    static QStringList SplitRecords(const QString& text);
    // The document type of a record from its type-of-record letter (11 when the record is too short).
    static int DocumentType(const QString& record);
    // "001  $a" and a new identifier, upper-case hexadecimal without braces.
    static QString IdentifierLine();
    // The module in the program's folder: "modules/veyimp.so".
    static QString DefaultModulePath();
    // Loads the module by path, calls "Import" and copies its text; loaded false when the module or its
    // export is missing. chosen: the file the module read (empty when its file dialog was cancelled).
    // file: the file read again in the page the user chose (page, ImportCodePage's pages and MARC-8), by the
    // module's "ImportFileInPage" in place of "Import".
    static QString CallModule(const QString& path, bool* loaded, QString* chosen = nullptr, const QString& file = QString(),
                              int page = 0);
    // The records of the module's text whose reading is named with the other pages that read them ("3 –
    // ISO-8859-2 (możliwy też odczyt: Windows 1250)").
    static QStringList NamedReadings(const QString& text);
    // Creates the statement and saves every record; the statement id is 0 when it could not be made; its
    // notes count the descriptions saved, each in its transaction, and say "(import niedokończony)" until
    // the run has been through every record. A record the module read as UTF-8 against its leader is
    // named in the program's log. Records an unfinished import saved before are asked about (leaveOut,
    // when given: true leaves them out) before anything is saved.
    static Result SaveRecords(const QString& text, CSQLConnection* bank, IBankImportEngine& engine,
                              const std::function<QStringList(const QString&)>& convert,
                              const std::function<bool(const SavedBefore&)>& leaveOut = {});
    // The statement's notes: the descriptions saved, and whether the run is through every record.
    static QString StatementNotes(int saved, bool finished);
    // The question before the save when records were saved before by an unfinished import.
    static QString SavedBeforeQuestion(const SavedBefore& saved);
    // The record's reading, as the module tells it (ImportCodePage::ReadingLine), noted in the result:
    // refused, named with its other readings, or read in another page than leader/09 names.
    static void NoteReading(const QString& record, int number, Result& result);
    // The message that ends the command.
    static QString ResultText(const Result& result);
};

// The command: the module, the status window while saving, and the result.
void RunIso2709Import(QWidget* owner, const QString& modulePath = QString());
