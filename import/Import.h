#pragma once
// The MARC text import engine. One engine serves one import of one file of one kind: 0 bibliographic
// descriptions into the description bank, 1 the subject-heading dictionary and 2 the personal-name
// dictionary into the main database. The file reader detects the file's layout, source and code page,
// gathers its lines into fields and records and hands each field to the field conversion; each record is
// built into its record text and saved with its index rows and its statement link, whole or not at all:
// the reader saves its records in batches, one transaction a batch and a subtransaction a record.
//
// The same engine, without its reader, is driven field by field by callers that convert records
// themselves: construct; set createStatement to 1; OpenTables; set statementId; set codePage to 3 (and
// marc21Records to 1 for the record lines of the MARC 21 record converter); per
// record Reset, ConvertRecord for a 001 line of the caller's making and for each field line,
// BuildRecordText, Zapisz; finally CloseTables.
//
// Texts are kept as Unicode in the repertoire of Windows 1250 (see ImportCodePage).

#include "import/RecordReading.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class CCoPublishedItem;
class CSQLConnection;
class ImportProgress;

// The blanks the import's messages end with.
inline const QString kSevenBlanks = QStringLiteral("       ");

// value added to target, after separator when target holds something already.
void AppendWith(QString& target, const QString& separator, const QString& value);

class Import {
public:
    Import();
    virtual ~Import();
    Import(const Import&) = delete;
    Import& operator=(const Import&) = delete;

    // ---- frame (file reading, detection) ----
    void Reset();
    // Starts the worker thread for the dialog; returns 0 at once.
    int Start(const QString& path, int kind);
    // Waits for a worker started by Start.
    void Wait();
    bool Running() const;
    void Run();
    int DetectFormat();
    // The message for a file of no MARC text layout: a file in UTF-16 is named as such, with the
    // encodings the import reads.
    QString FormatRefusal() const;
    int DetectCodePage();
    // A line of a MARC text file as the readers take it (split at its line ends by ImportCodePage::
    // LineSplitter): a tab between the tag and the subfields in place of the indicators; the control bytes
    // before its text and after it gone (fill: NUL, Ctrl-Z, a form feed, ImportCodePage::IsControl).
    // Empty when the line holds nothing but fill and blanks.
    static QByteArray ReaderLine(QByteArray bytes);
    // Whether a reader line (ReaderLine) is a field: its tag of three digits first. A line that is neither a
    // field nor a continuation ("     $d...") nor blank has no field to be read into.
    static bool IsFieldLine(const QByteArray& line);
    // A line of the file split where a byte-order mark inside it comes before a record start (a file without
    // a last line end joined with one saved by an editor); anywhere else only the mark is dropped. A mark
    // that begins the line stays for the reader to drop (ImportCodePage::WithoutByteOrderMark).
    static QList<QByteArray> LinesAtByteOrderMarks(const QByteArray& bytes);
    // The closing note that names the lines of a file that are no field (each "record: text").
    static QString StrayLinesNote(const QStringList& lines);
    // The reading of a record of the file (RecordReading::Source, decided by DetectCodePage): the file's
    // page while it reads the record as text, else the page that does (ImportCodePage::NoPage: none does,
    // the record is refused); a record of ASCII alone is read in the file's page.
    ImportCodePage::ReadingChoice RecordReadingOf(QByteArray bytes) const;
    // Gathers a file's reader lines (ReaderLine) into records, each beginning at its 001 line (the lines
    // before the first are one more), and hands each line to read with its record's reading
    // (RecordReadingOf), decided on all the record's lines. skipFill: a line of fill alone (NUL, Ctrl-Z,
    // a form feed between records or fields, with blanks or without) is no line of a record.
    class RecordGatherer {
    public:
        using Reader = std::function<void(const QByteArray& line, const ImportCodePage::ReadingChoice& reading)>;
        RecordGatherer(const Import& import, Reader reader, bool skipFill)
            : m_import(import), m_reader(std::move(reader)), m_skipFill(skipFill) {}
        // A line of the file as the line splitter gave it.
        void Add(const QByteArray& raw);
        // Reads the record gathered (at the end of the file).
        void Flush();

    private:
        const Import& m_import;
        Reader m_reader;
        bool m_skipFill;
        QList<QByteArray> m_lines;
    };
    // Whether a record read in the file's page is named with another page that does not read the whole
    // file (its own letters: "Hašek" among Polish records); such a record is named alone, with its readings.
    bool NamedAlone(const ImportCodePage::ReadingChoice& reading) const;
    QString ConvertToCp1250(const QString& text) const;
    // A line of a record read in the record's page (RecordReadingOf; the file's page for NoPage).
    QString DecodeLine(const QByteArray& bytes, int page) const;
    // The closing note of the records read in another page than the file's, each "number – reading".
    QString OtherPageRecordsNote(const QStringList& records) const;
    void ImportDescriptions(qint64 length);
    void ReadDescriptions(qint64 length, int layout);
    bool IsNewNumber();
    // Saving in batches, as the file reader saves: the current description is queued (its number, when
    // it was looked up, is checked against the bank when the batch is written); a queue of 200
    // descriptions, or one begun 150 ms ago, is handed to the run's writing thread while the reader goes
    // on: one batch is written while at most one more waits for it. The batch is one transaction, written
    // in one call whose statements each serve the whole batch; when that call fails the descriptions are
    // saved one by one in the same transaction, so that each lands whole or not at all and the one that
    // fails is reported as a description saved alone is. FlushSaves writes what is queued and returns
    // when all is written.
    // Both return how many descriptions were committed since the last call.
    bool SavesInBatches() const;
    // label names the record in the closing notes (passed over for a number already in the bank).
    int QueueSave(const QString& checkedNumber, const QString& label = QString());
    int FlushSaves();
    void RecordFtpFile(const QString& name, qint64 size);

    // ---- field conversion ----
    int ConvertRecord(const QString& line);
    int ConvertMarcBnBookField(const QString& line);
    int ConvertMarcBnCardField(const QString& line);
    QString NextSubfield(const QString& text);
    static QString DecodeEscapes(const QString& text);
    static QString ConvertDate(const QString& yymmdd);
    static QString RelatorTextBook(const QString& code);
    static QString RelatorTextCard(const QString& code);
    void BuildRecordText();
    // The record lines joined into the record text.
    static QString JoinRecordLines(const QStringList& lines);

    // ---- saving into the bank ----
    int OpenTables();
    void CloseTables();
    // Refuses a description with a heading or series longer than the bank's dictionaries hold (two
    // texts cut to the same beginning would become one heading): the message, or empty.
    QString TooLongHeading() const;
    int Zapisz();
    int GetBankIdentity();
    int AddTitle(int opisId, const QString& text);
    int AddUkd(int opisId, const QString& text);
    int AddIsbn(int opisId, const QString& text);
    int AddNumber(int opisId, const QString& text);
    int AddSeries(int opisId, const QString& text);
    int AddPersonalHeading(int opisId, const QString& text);
    int AddSubjectHeading(int opisId, const QString& text);

    // ---- heading dictionaries ----
    void ImportSubjectHeadings(qint64 length);
    void ImportPersonalNames(qint64 length);
    void ReadSubjectHeadings(qint64 length);
    void ReadPersonalNames(qint64 length);
    int ConvertSubjectField(const QString& line);
    int ConvertPersonalField(const QString& line);
    QStringList BuildSubjectRecordText();
    QStringList BuildPersonalRecordText();
    int SaveSubjectHeading();
    int SavePersonalName();
    QString MergeUkdField(const QString& recordText) const;
    void UpdateAuthorColumns(int headingId);
    int GetMainIdentity();

    // ---- frame state ----
    ImportProgress* dialog = nullptr;   // set by the dialog (or a test) before Start
    int kind = 0;
    QString filePath;
    int codePage = -1;
    // The file's records weighed for their page (DetectCodePage).
    RecordReading::Source m_source;
    // The file is the program's own export in the Windows 1250 it writes (DetectCodePage): a record of it
    // (its number marked as the export's, OwnExportRecord) declares that page; another record is read as any.
    bool m_ownExport = false;
    // The page a record of the file declares: Windows 1250 for a record of the program's own export while the
    // file is read as one (m_ownExport); else none.
    int DeclaredPage(const QByteArray& record) const;
    // The code page was a guess (DetectCodePage): the letters of the file fit more than one page.
    bool codePageGuessed = false;
    int createStatement = 0;
    int statementId = 0;
    QString statementName; // of the statement the import made (named in the notes that tell how to read again)
    QString sourceName;
    int ownDialect = 0;
    // The records come from the MARC 21 record converter (ISO 2709 files, Z39.50): their values carry the
    // program's own escapes (MarcText), as those of the own dialect do, and no old "~" escapes.
    int marc21Records = 0;
    bool OwnEscapes() const { return ownDialect != 0 || marc21Records != 0; }
    int marcBnVariant = 0;
    int askFormat = 0;
    int seriesSeen = 0;
    int failed = 0;
    // A field line of the current record held characters outside Windows 1250, which became "?".
    int charactersReplaced = 0;
    int formatChoice = -1;              // the answer of the format question for this run
    // The caller names the descriptions refused for a heading too long, and those not saved for a failure,
    // all in one message at its end: Zapisz shows no message of its own and leaves its reason in
    // lastRefusal or lastSaveError.
    bool quietRefusals = false;
    QString lastRefusal;
    // The last Zapisz saved nothing because a description with the same number is in the bank already
    // (saved meanwhile by another session: the bank keeps each number once).
    bool numberTaken = false;
    // The last Zapisz saved nothing for a failure: why, for the user (the server's words, a lost link, a
    // type the bank does not take). Empty when it saved, passed over a number already in the bank
    // (numberTaken) or refused a heading too long (lastRefusal).
    QString lastSaveError;
    // A record of the reading that was not saved for a failure, with the reason.
    struct NotSaved {
        QString record;
        QString reason;
    };
    // The records of the last reading not saved for a failure, in the order of the file; every record read
    // is saved, passed over as already in the bank, refused by the reader for what it holds, or here.
    QList<NotSaved> notSaved;
    // The closing note that names the records not saved, by their reason.
    static QString NotSavedNote(const QList<NotSaved>& records);
    // The lines of a closing note that name the records by their reason (RecordsWithReason), in the order
    // each reason first came.
    static QStringList ReasonLines(const QList<NotSaved>& records);
    // One line of a closing note: the records (numbers or labels) and why they were not saved.
    static QString RecordsWithReason(const QStringList& records, const QString& reason);
    // The reason of a save that failed, for the user: the lost link, or the server's words of the
    // diagnostics (Sql::ServerReason).
    static QString FailureReason(const CSQLConnection* bank, const QString& diagnostics);
    static QString LinkLostReason();
    // The closing note that names the records passed over because their number is in the bank already.
    static QString NumbersTakenNote(const QStringList& records);
    // The closing note that names the records refused for a heading or series too long.
    static QString HeadingsTooLongNote(const QStringList& records);
    // Deletes a statement from the bank when it holds no description, in one statement that no member
    // added meanwhile by another workstation can slip past. False when it could not be run (error says
    // why); gone, when given, tells whether the statement is no longer there.
    // name, when given: only a statement of that name (one remembered by DropEmptyStatementNowOrLater).
    static bool DropEmptyStatement(CSQLConnection* bank, int statementId, bool* gone = nullptr, QString* error = nullptr,
                                   const QString& name = QString());
    // An import's statement (of that name) that holds nothing is dropped now; when the bank cannot be
    // reached, it is remembered on this workstation and dropped by DropLeftStatements of a later import.
    static void DropEmptyStatementNowOrLater(CSQLConnection* bank, int statementId, const QString& name);
    // Drops the statements remembered so that hold nothing still; those it cannot reach stay remembered.
    static void DropLeftStatements(CSQLConnection* bank);
    // Writes an import's statement (its name and notes, ZST_WWW 0). Its number is taken before the row
    // is written, so that a row the server wrote though its answer was lost is known: id is that number
    // whenever one was taken, also when false is returned (the caller drops it with
    // DropEmptyStatementNowOrLater, over a link made again when the link was lost). False when the row
    // may not be there; reason then says why, for the user.
    static bool NewStatement(CSQLConnection* bank, const QString& name, const QString& notes, int& id, QString* reason);

    // Connections: the description bank (kind 0) and the main database (kinds 1 and 2). Null: the
    // application's.
    CSQLConnection* bankConnection = nullptr;
    CSQLConnection* mainConnection = nullptr;
    // Connects the bank when it is not connected; empty: open the bank connection as it is set up.
    std::function<bool()> connectBank;
    // Adds a saved description to the import statement, inside the description's transaction; empty:
    // a WYST_ZST row is written directly. False stops the save (error: the diagnostics of the failure).
    std::function<bool(int statementId, int opisId, QString* error)> addToStatement;

    // Counts of the last reading.
    int recordsRead = 0;
    int recordsAdded = 0;
    int headingsUpdated = 0;
    int headingsFailed = 0;

    // ---- parsed record (001 layout names; MARCBN fills the same) ----
    QString recordNumber, fixedData, recordDate, isbn, volumeIsbn, controlNumber, catalogSource, modifyingAgency,
        ukd, mainEntry, title, partTitle, subtitle, partSubtitle, responsibility, partResponsibility, partNumber,
        partName, edition, volumeEdition, place, publisher, year, volumePlace, volumePublisher, volumeYear, extent,
        otherDetails, dimensions, accompanying, volumeExtent, volumeOtherDetails, volumeDimensions,
        volumeAccompanying, cartographic, computerFile, notes, volumeNotes, summary, uniformTitle,
        uniformResponsibility, uniformNumber, series840a, series840b, series840c, relatedTitle, isbnList,
        volumeIsbnList, local997a, local997b;
    QStringList ukdList, seriesList, volumeSeriesList, subjectList, addedEntries;
    // The ISBNs of the 020 fields after the first (each its own 020 in the record lines).
    QStringList otherIsbns, volumeOtherIsbns;
    // Fields kept as they came, by tag (ISSN 022, publisher number 028, uniform title 240, variant title
    // 246, numbering 362): each field as its subfields, code and value.
    QMap<int, QList<QStringList>> keptFields;
    // The fields kept as they came that belong to the volume of a two-level description (its 028).
    QMap<int, QList<QStringList>> volumeKeptFields;
    // The non-filing characters of the title and of the uniform title (the second indicator of 245 and
    // 240, a digit), empty when the field had none.
    QString titleSkip, uniformSkip;
    // A term of a dictionary split into its filing prefix (the leading characters that are no letters or
    // digits) and its text (SplitNumberPrefix); a term of no letter or digit at all ("??????", letters
    // outside the code page) is all text, with no prefix.
    static void SplitTerm(const QString& term, QString& text, QString& prefix);
    // An entry of the series and subject lists for a value: an entry that begins with "%" is a
    // subdivision or a series' number, so a value that begins with "%" (or with the escape "\") is
    // entered with a "\" before it.
    static QString ListEntry(const QString& value);
    // The value of an entry that is no subdivision.
    static QString ListValue(const QString& entry);
    QList<CCoPublishedItem*> coPublished; // owned
    int documentType = 11;
    QString typeFlags = QStringLiteral("100000000");
    int volumeFlag = 0;
    int secondTitle = 0;
    int mainEntryTaken = 0;
    int punctuation = 0;
    QChar subfieldCode;
    QString subfieldValue;
    QStringList recordLines;

    // ---- dictionary elements ----
    QStringList headingList, seeFromList, seeAlsoList;
    QString headingText, shortHeading, partA, partB, partC, partD;
    int seeAlso = 0;

private:
    CSQLConnection* Bank() const;
    CSQLConnection* Main() const;
    bool ConnectBankNow();
    void ShowMessage(const QString& text);
    // Nothing of the reading can be saved (reason: why): the closing screen counts none and the user is told.
    void NothingSaved(const QString& reason);
    // A message of a failed save, shown unless the caller names the failures itself (quietRefusals).
    void SaveMessage(const QString& text);
    bool Ask(const QString& text);
    qint64 FileLength() const;
    void ClearCoPublished();
    // A description ready to be written: its OPIS values, its statement and the major type of its
    // document, and its index terms, each dictionary row once.
    struct SaveTerm {
        int which = 0;
        QString term, prefix, rest, cacheKey;
    };
    struct PreparedSave {
        QStringList values;    // the OPIS columns: the type's number, then the texts as stored
        QString SqlValues() const; // the same as SQL literals, separated by commas
        QString checkedNumber; // the number to look up in the bank before writing (batches), empty: none
        QString label;         // the record's name in the closing notes
        int statement = 0;     // the statement to link, 0: none
        int major = 1;         // the major document type, 1 to 8
        QList<SaveTerm> terms;
    };
    // A dictionary row a description filed: its cache key, its key and the position of the
    // description's major type in its flags (counted from 1).
    struct FiledTerm {
        QString cacheKey;
        int id = 0;
        int position = 0;
    };
    using Confirmed = QList<FiledTerm>;
    // True when a description with this number is in the bank.
    bool NumberTaken(const QString& number);
    PreparedSave Prepare();
    // One description in one transaction (a savepoint inside a caller's). Returns 1 when it went
    // through; the dictionary rows it filed go to confirmed. opisFailed tells the OPIS row itself failed.
    int SaveOne(const PreparedSave& save, Confirmed& confirmed, bool* opisFailed);
    void ConfirmTerms(const Confirmed& confirmed);
    // Empties the run's cache of dictionary rows.
    void ForgetTerms();
    // After a COMMIT of the bank's connection that did not go through (of a transaction with that id,
    // holding so many descriptions): true when its link died there and the server, asked over the link
    // made again, stored them all the same; otherwise says what was not saved (or that it is not known).
    // reason: why they were not saved (or that it is not known), for the closing note.
    bool CommitLostButStored(const QString& transactionId, int descriptions, QString* reason = nullptr);
    // The array arguments of the terms of descriptions (ImportSave.cpp).
    struct TermArguments;
    // Adds the terms of a description (the rec-th of its call, 0: a call of its own) to the arguments:
    // with the key of each term's row when this run has filed it under the description's major type
    // (the server only links it then), else none (the server looks it up).
    void AddTerms(TermArguments& to, const PreparedSave& save, int rec) const;
    // The call that writes the batch, with the keys of the terms the run's committed batches filed.
    QString BatchCall(const QList<PreparedSave>& queue) const;
    // Writes a batch in one transaction through its call (see QueueSave); returns how many of its
    // descriptions were committed.
    int WriteBatch(const QList<PreparedSave>& queue, const QString& call);
    // Waits until the batches handed over are written; returns how many descriptions were committed
    // since the last call.
    int WaitForBatch();
    // Ends the writing thread (after the batches handed over).
    void StopWriter();
    void WriterLoop();
    int FindOrInsert(int which, int opisId, const QString& text, int major = 0);
    // The common table expressions that find or insert the dictionary row of a term (named k<n>) and
    // link it to the description opisExpr; major is the description's major document type.
    QString TermCtes(int which, const QString& term, const QString& n, const QString& opisExpr, int major) const;
    // The index terms of the description in the order of the save: (dictionary, term).
    QList<QPair<int, QString>> IndexTerms() const;
    void SaveIndexesStepByStep(int opisId, const PreparedSave& save);
    // Creates the session-local function that finds or inserts a term's dictionary row and links it, so
    // that its statements are planned once per session; false when it cannot be created.
    bool CreateTermFunction();
    // Which of the bank's texts the import can look up through an index of their lower-case form: bit k
    // for dictionary k, bit kFoldedNumber for the description's number. Read when the tables are opened.
    void ReadFoldedIndexes();
    static constexpr int kFoldedNumber = 7;
    // The bank lacks one of its unique keys (read with the folded indexes): each transaction of a save
    // takes the bank's write lock first.
    bool m_keysMissing = false;
    // Takes that lock in the current transaction when the keys are missing; false when it cannot.
    bool HoldWriteLock(QString* error = nullptr);
    // The condition that the text of dictionary which (or, for kFoldedNumber, the description's number)
    // equals the SQL expression value, letter case aside: through the lower-case index where the bank
    // has it, else by the text type's own comparison.
    QString TextEquals(int which, const QString& value) const;
    // A step of the current save failed (error: its diagnostics): the rest is skipped, nothing is kept.
    void SaveFailed(const QString& error = QString());
    // The key of a term in the run's cache of dictionary rows: the dictionary, the filing prefix and
    // the text exactly as filed (a spelling in other letter case is looked up by the server once).
    static QString TermCacheKey(int which, const QString& prefix, const QString& text);
    void ClearSubjectRecord();
    void ClearPersonalRecord();
    void RefreshSeeFrom(int headingId, const QString& katal, const QString& flags);
    bool DictionaryRead(qint64 length, bool subjects);
    void GiveControlsBack();

    std::unique_ptr<std::thread> m_worker;
    bool m_tablesOpen = false;
    bool m_termFunction = false;  // the session's functions that file a description and its terms are there
    quint32 m_foldedLookups = 0;  // see ReadFoldedIndexes
    QList<PreparedSave> m_queue;  // descriptions waiting for their batch
    qint64 m_queueStarted = 0;    // when the first of them was queued (ms of a monotonic clock)
    // The writing thread and the batch waiting for it, with its call. While a batch is written or waits,
    // the reader touches neither the bank connection nor the writer's state, and shows no message; it
    // reads the dictionary cache (under its lock) to write the next batch's call.
    std::thread m_writer;
    std::mutex m_writerMutex;
    std::condition_variable m_writerWake; // to the writer: a batch is handed over, or the run ends
    std::condition_variable m_writerDone; // to the reader: the waiting batch is taken, or one is written
    QList<PreparedSave> m_handedOver;
    QString m_handedOverCall;
    bool m_batchWaits = false;
    bool m_writing = false;
    bool m_writerQuits = false;
    int m_writtenSinceAsked = 0; // descriptions committed by the writer since QueueSave or WaitForBatch last asked
    // The records of the reading passed over because their number is in the bank already.
    std::mutex m_skippedMutex;
    QStringList m_numberTakenRecords;
    // The records of the reading the batches left unsaved, with the reason (under m_skippedMutex).
    QList<NotSaved> m_notSavedRecords;
    // Why the last SaveOne saved nothing (empty: it saved, or the number was taken).
    QString m_saveError;
    // The diagnostics of the statement that failed the heading being saved (the dictionary import).
    QString m_headingError;
    // The records the batches left unsaved since the last call.
    QList<NotSaved> TakeNotSaved();
    bool m_inSave = false;        // a description's transaction is open
    bool m_stepFailed = false;    // a step of the current save failed: the rest is skipped
    int m_lastBankId = 0;
    int m_lastMainId = 0;
    // The dictionary rows this run has filed, by TermCacheKey: the row and the major types (bit 10 - k
    // for type k) it is known to carry in its flags. Entered only once the description that filed the
    // row is committed; emptied when the tables are opened or closed and when a save fails (a row may
    // have been deleted meanwhile). The reader writes a batch's call while the writer sends the batch
    // before: both take m_cacheMutex.
    struct CachedTerm {
        int id = 0;
        quint32 types = 0;
    };
    QHash<QString, CachedTerm> m_termCache;
    mutable std::mutex m_cacheMutex;
};
