#pragma once
// One catalogue description in memory: the columns of its OPIS row, its record text OPIS_DANE, the
// members the record text is read into, the catalogue card built from them, and the five index writers
// that keep the title, classification, series and heading indexes in step when it is saved.
//
// Calling order: construct; one of Load, LoadFromBank, SetNewType or InitNew (the caller may then set
// isCopy); read and edit the members; Save or SaveQuiet for a new description, SaveAndRebuildIndexes for
// a stored one; destroy. An Opis belongs to one thread.

#include "CCoPublishedItem.h"
#include "db/CSQLQuery.h"
#include "db/Loaded.h"
#include "OpisIndexWriter.h"
#include "OpisSeriesList.h"

#include <QList>
#include <QString>
#include <QStringList>

class CardWriter;
class CSQLConnection;

class Opis {
public:
    Opis();
    virtual ~Opis();
    Opis(const Opis&) = delete;
    Opis& operator=(const Opis&) = delete;

    // ---- Loading and set-up ----
    // The loads tell a failed read from a missing row. A row read whole may still miss a dictionary text
    // (lookupFailed): such a description is shown, never saved.
    [[nodiscard]] Loaded Load(int id, CSQLConnection* connection, int isNew = 0);
    [[nodiscard]] Loaded InitFull(int id, int isNew);
    [[nodiscard]] Loaded LoadFromBank(int id, CSQLConnection* target, CSQLConnection* source, int isNew);
    [[nodiscard]] Loaded Init(int id, int isNew, CSQLConnection* source);
    // Loaded whole: the row was read and no dictionary text of it was missed.
    bool ReadWhole() const { return !lookupFailed; }
    void SetNewType(int major, int level, CSQLConnection* connection);
    void InitNew(int major, int level, CSQLConnection* connection);
    void Clear();

    // ---- Saving a new description ----
    // Save shows its messages in boxes; SaveQuiet shows none and may run on a worker thread. Both run in
    // one transaction on the description's connection (or in the caller's, when one is open): a failed
    // step rolls everything back and the save returns false.
    bool Save();
    bool SaveQuiet();
    bool ZapiszOpis(bool quietSave);
    int GetId() const { return id; }
    // The text of the last failure a save, rewrite or delete met (also logged when quiet).
    const QString& GetLastError() const { return lastError; }

    // ---- Record text ----
    void SplitRecordText();
    QString JoinRecordText() const;
    QString GetMarcText();

    // ---- Reading the fields ----
    void ParseFields();
    void ParseFieldsShort();

    // ---- Building the record text ----
    // How the record build names headings and series: by the numbers of their dictionary rows, found or
    // added (what a save stores), or, for a comparison, by the number of a row the description holds and
    // by the text otherwise, without touching the database.
    enum class HeadingForm { DictionaryRows, Comparison };
    void BuildMarcLines(HeadingForm form = HeadingForm::DictionaryRows);
    // Everything a save of the description writes, as text, built without writing anything: the record
    // text (headings as in HeadingForm::Comparison) and the columns kept outside it. Two descriptions
    // with the same content save the same.
    QString ContentForComparison();
    // Every value turned into one line (FoldLineBreaks): the record text marks subfields and fields with
    // CR and LF, so no value may carry them. The saves run it first.
    void FoldLineBreaks();

    // ---- Catalogue card ----
    void BuildCardLines();
    QString GetCardText();
    QString GetCardParagraph();
    void SetDefaultFlags();

    // ---- Heading and series dictionaries ----
    QString GetPersonalHeadingText(int hosId);
    QString GetSubjectHeadingText(int sklId);
    QString GetSeriesText(int serId);
    int AddPersonalHeading(const QString& heading);
    int AddSubjectHeading(const QString& heading);
    int AddSeries(const QString& title);
    // The text of OPIS_AUTOR: the first personal heading (100, else 700), else the first heading of the
    // first co-published work that names one (501 x), else empty.
    QString AuthorText() const;
    // The longest heading or series text the dictionaries hold (after its leading punctuation).
    static constexpr int kHeadingLimit = 100;

    // ---- Headings held by number ----
    // The headings and series the description was read with (or last saved with), by the number of their
    // dictionary rows: a save names the same row again, also when it was renamed meanwhile, and takes its
    // text as it is now. kind is OpisIndexWriter::Series, PersonalHeadings or SubjectHeadings.
    struct HeldHeading {
        int kind = 0;
        int id = 0;
        QString text;
    };
    QList<HeldHeading> heldHeadings;
    void HoldHeading(int kind, int id, const QString& text);
    // The held headings still named by the description whose rows were renamed, merged away or deleted
    // since they were read, as text ("kind:id:text now"; empty when none). ok false when they could not
    // be read.
    QString ChangedHeldHeadings(bool* ok);

    // ---- Index terms, rewrite, delete ----
    void CollectTitleTerms(bool isNewTerm);
    void CollectUkdTerms(bool isNewTerm);
    void CollectSeriesTerms(bool isNewTerm);
    void CollectPersonalTerms(bool isNewTerm);
    void CollectSubjectTerms(bool isNewTerm);
    bool SaveAndRebuildIndexes();
    bool UpdateVariantTitleIndex();
    bool Delete();
    bool RemoveIndexLinks();
    bool UpdateAllIndexes();
    bool IsListedPerson(const QString& name) const;
    void StripLinePunctuation();
    static QString StripEndPunctuation(const QString& text);

    // ---- Helpers ----
    // Leading characters that are neither letters nor digits (at most 10) go to prefix, the rest to text,
    // cut to 100 characters. Appends to both. The index writer splits by the same rule.
    static void SplitHeadingText(const QString& heading, QString& text, QString& prefix);
    QString GetTypDokFlags() const;
    static QString TypDokFlags(int typeCode);
    int MajorType() const { return typeCode / 10; }

    // Shows a message of the model: a plain OK box, or a log line when the description is quiet.
    void Report(const QString& text);

    // ---- Members (the editor's pages read and write them directly) ----
    QString coordinates2, scale2;            // second-level 255 c/d, 255 a
    QString coordinates, scale;              // 255 c/d, 255 a
    QString variantTitle;                    // 246 a
    int variantTitleId = -1;                 // OPIS_TYTUL_ODMIENNY_ID
    QString titleSkipChars;                  // second indicator of 245
    bool linesPreset = false;                // lines already hold the record, headings as text
    QString publisherNumber2, publisherNumber; // 028 a
    bool cardSubjects = true;
    bool cardAnnotation = true;
    QString rule;                            // 53 hyphens
    bool quiet = false;
    bool cardBodyOnly = false;
    QString storedAuthor;                    // OPIS_AUTOR as loaded
    QString rowVersion;                      // the OPIS row's xmin, read in the row's own SELECT
    bool stripPunctuation = false;           // clean-up reading
    // A run over every description (the rebuild, the index update) sets the document-type flags, the
    // catalogue marks and the use bits of the dictionaries once at its end: a link leaves them alone.
    bool flagsAtEnd = false;
    // Such a run saves the description in the transaction that has just read it, holding the database
    // alone: the held headings' texts are those it read, and a save does not read them again.
    bool heldTextsCurrent = false;
    OpisIndexWriter titleIndex, ukdIndex, seriesIndex, personIndex, subjectIndex;
    bool isCopy = false;
    int id = 0;
    QStringList subjects;                    // 650, subdivisions joined by " - "
    bool bookKindNull = true;
    QStringList cardLines;
    QStringList lines;                       // element array of the record text
    int bookKindId = 0;
    QStringList authors;                     // [0] 100, the others 700
    CSQLQuery query;
    CSQLConnection* connection = nullptr;

    QString callNumber, numbering, title, responsibility, titleAddition, titleAddition2, edition, place, publisher,
        date, extent, illustrations, dimensions, accompanying, periodicalPhysical, edition2, place2, publisher2, date2,
        extent2, illustrations2, dimensions2, accompanying2, seriesText;
    OpisSeriesList series;
    QString notes, isbn;
    QStringList isbnList;                    // 020 of imported records; not written back
    QString ukd, annotation, issn;
    QString seriesText2;
    OpisSeriesList series2;
    QString notes2, isbn2, volumeNumber, volumeTitle, volumeResponsibility;
    QList<CCoPublishedItem*> coPublished;    // owned
    QString hostTitle, hostResponsibility, hostVolume, sourceYear, sourceNumber, sourcePages;
    QString fileType, musicPresentation;
    QString uniformTitle, uniformSkipChars, uniformMedium, uniformNumber, uniformPartName, uniformKey, uniformForm,
        uniformVersion, uniformLanguage, uniformArranged, uniformDate;
    bool isNew = false;
    QString idText;
    QString spaces;                          // 53 blanks
    int newId = 0;
    int cardWidth = 49;
    QString recordText;
    int typeCode = 0;
    QString areaSeparator;                   // full stop, no-break space, hyphen

    // Set when a dictionary step of the record build failed (not for a rejected subject form).
    bool dictionaryFailed = false;
    // Why the record build refused a text (a heading longer than the dictionaries hold); empty else. A
    // save fails with it as with dictionaryFailed.
    QString dictionaryRefusal;
    // Set when a dictionary text of the record could not be read: what was shown of it is not whole.
    bool lookupFailed = false;
    // The dictionary rows the record text names by a number that no row has ("HASLA_OS 7", "SERIA 77").
    QStringList missingHeadings;
    QString lastError;

private:
    // One lookup and insert of a heading or series; 0 when the insert took nothing because another
    // workstation has just added the same text (the dictionary's unique key).
    int AddPersonalHeadingOnce(const QString& heading);
    int AddSubjectHeadingOnce(const QString& heading);
    int AddSeriesOnce(const QString& title);
    // Runs add once more after an insert that took nothing: the lookup then finds the other
    // workstation's row, which is the one wanted.
    int TakingOthers(int (Opis::*add)(const QString&), const QString& text);

    // What a save changes in the object before it knows whether it succeeds.
    struct SavedState {
        QStringList oldTerms[5], newTerms[5], oldSkipChars[5], newSkipChars[5];
        int id = 0;
        int variantTitleId = -1;
        bool isNew = false;
        bool isCopy = false;
    };
    SavedState SaveState();
    void RestoreState(const SavedState& state);
    void ClearNewTerms();
    int NewTermCount();
    bool Failed(class CatalogTransaction& trans, const SavedState& state, const QString& text);

    void DeleteCoPublished();
    OpisIndexWriter* Writer(int kind);
    void CollectNewTerms();
    void CollectAllTerms(bool isNewTerm);
    Loaded ReadRow(int id, CSQLConnection* source, bool bankColumns, QString* failure);
    bool RefusePartialSave();

    // Card building (OpisCard.cpp).
    CardWriter Card();
    void CardNewLine(const QString& text = QStringLiteral("  "));
    void CardWrapped(QString text);
    void CardMark(const QString& mark);
    void CardAreaStart();
    bool CardCoPublished();
    bool CardSeries(const OpisSeriesList& list);
    static QStringList UniformTitlePieces(const QString parts[10]);

    // Dictionary helpers (OpisDictionary.cpp).
    void LookupFailed();
    QString HeadingText(const QString& table, int number);
    bool RefuseNamelessHeading(const QString& text, const QString& table);
    QString LookupText(const QString& sql);
    // The value a record field names a heading or series by (OpisBuild.cpp); empty when it is left out.
    QString HeadingReference(int kind, QString& text, HeadingForm form);
    const HeldHeading* FindHeld(int kind, const QString& text) const;
    // The number of the held row that text names, text taken as the row's text now; 0 when text is not
    // held or its row is gone, -1 when the row could not be read.
    int HeldRowId(int kind, QString& text);
    bool HeadingTooLong(const QString& heading);
    bool HeldInUse(const HeldHeading& held) const;
};
