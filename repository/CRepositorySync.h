#pragma once
// Synchronisation of one library's readers with the central readers repository, without a window: the
// decision which side is written for each reader (the later change date wins), the transfers of single
// readers in both directions, the arrears of every active reader and the two change stamps of the school.
//
// It runs on a worker thread on two connections of its own (repository and library database). It shows
// nothing: questions go to m_ask (the window answers them on its thread), progress to the callbacks, and
// failures are collected in m_errors for the summary the window shows at the end.
//
// A library reader and a repository reader are the same person exactly when uSzkCzytl links them for this
// school (ID_SZK = school, ID_CZ_LOKAL = library id); names are never used for matching.

#include "db/Loaded.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class CSQLConnection;

class CRepositorySync {
public:
    // What the stamps of the school decide for a run.
    enum class Pass { Local, CentralPull, Nothing };
    // What the change dates of one linked reader decide.
    enum class ReaderAction { Pull, Push, Compare };
    // How the stamps are brought into line at the end.
    enum class StampAction { None, CopyToLibrary, CopyToRepository };

    static Pass DecidePass(const QString& libraryStamp, const QString& repositoryStamp);
    static ReaderAction DecideReader(const QString& repositoryDataam, const QString& libraryDataam);
    static StampAction DecideStamp(const QString& repositoryStamp, const QString& libraryStamp);

    // One reader row as both databases hold it (texts as stored; the password in its stored form).
    struct Row {
        int id = 0;
        QString NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO;
        int V = 1;
        QString UWAGI, USERPR_ID, DATAPR, USERAM_ID, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL;
        // The row's version as read (xmin): any write since changes it, within the day as well. Empty when
        // the row was read without it.
        QString version;
    };

    CRepositorySync(CSQLConnection* repository, CSQLConnection* library, int school, const QString& libraryStamp);

    // The whole run: readers, arrears, stamps. False when the repository could not be reached.
    bool Run();

    void Synchronize();
    void UpdateAllArrears();
    void StampSchool();

    // Single transfers (also used by tests).
    bool PushReader(int libraryId, bool insert, bool force);
    bool PullReader(int libraryId, int repositoryId);
    // Brings into the library's reader only what a save of the repository reader changed: before is the
    // repository row as it stood before that save; the library keeps its own values of the other columns
    // (a change made there that the repository has not got yet stays). The library row is written only while
    // it is still the version read here.
    bool PullChanges(int libraryId, int repositoryId, const Row& before);
    // The repository reader as stored (a failed read is not "no reader").
    [[nodiscard]] Loaded ReadRepositoryRow(int id, Row& row) { return LoadRepositoryRow(id, row); }
    // A repository reader deleted and then taken back (the repository window's save of a deleted reader, a
    // library's reader brought back there): the columns the deletion emptied that the taking back left as
    // the deletion left them are no change of the pupil's data. Every link of his records them as agreed, so
    // that a library still holding him keeps its own values there (and sends them to the repository)
    // instead of taking the deletion's. deleted: the row as the deletion left it. False when not recorded.
    bool AgreeOnRevival(int repoId, const Row& deleted);
    // True when the personal data of the linked pair differ; repo receives the repository reader.
    bool ComparePersonalData(int repositoryId, const Row& library, Row& repo);
    // Overdue loans of one library reader; -1 when they cannot be counted (never taken for none).
    int CountOverdueLoans(int libraryId);

    // True when the personal data of two rows of one reader differ.
    static bool PersonalDataDiffer(const Row& repo, const Row& library);
    // "Wykryto zmienione dane osobowe czytelnika!!!..." for a pair.
    static QString PersonalDataMessage(const Row& repo, const Row& library, bool restoreWithLoans);

    // Answers the questions of the run: text, buttons (Vey::MB_*) -> Vey::ID*. Default: the box's default.
    std::function<int(const QString&, unsigned)> m_ask;
    std::function<void(int)> m_progressRange;
    std::function<void(int)> m_progressPos;
    // Set by the window's Stop: the run ends after the reader (or the block of new readers) in hand and leaves
    // the stamps as they were.
    std::atomic<bool> m_stop{false};

    QStringList m_errors;
    QStringList m_notes;
    int m_pushed = 0;
    int m_pulled = 0;
    // The library's stamp after the run (PARAM 43), when the run changed it.
    QString m_newLibraryStamp;
    bool m_libraryStampChanged = false;

private:
    // What a single write came to: written, not written (refused, failed or nothing to do), or not
    // written because the row changed since its change date was read (the pair is then decided again).
    enum class Write { Done, NotWritten, Changed };
    // Pushes a library reader; the update of a linked repository reader happens only while its change date
    // is still knownDataam (read from the link when knownRepoId is 0) and, when knownVersion is given, the
    // row is still that version.
    // A deleted repository reader is never brought back, but for restore (the reader still holds loans
    // in the library: he goes back there).
    Write PushRow(const Row& library, bool insert, bool force, int knownRepoId, const QString& knownDataam,
                  const QString& knownVersion = QString(), bool restore = false);
    // One side of a linked pair deleted, the other not. Deleted here: the deletion is the later change
    // whatever the dates say and goes to the repository; the run says so, naming him. Deleted in the
    // repository: as PullRow takes a deletion.
    Write CarryDeletion(const Row& library, const Row& repo);
    // Pulls a repository reader into the library; libraryDataam, when given, is the change date of the
    // library reader as read, which the update requires still to be there, as it requires the row's
    // version libraryVersion when that is given. A deletion made elsewhere reaches an active library reader
    // only after the librarian's answer to the personal-data question (or, with loans here, not at all: he
    // goes back to the repository); the summary names him in every case.
    Write PullRow(int libraryId, Row repo, const QString* libraryDataam = nullptr, const QString& libraryVersion = QString());
    // One linked pair, by the change dates as read; a write that finds a side changed since decides again
    // from what both sides hold then (repoId 0: the link is read first).
    // repoRead, when given, is the repository reader as the run read him: alike with local, the pair needs
    // no further statement.
    void SyncLinked(Row local, int repoId, QString repoDataam, const Row* repoRead = nullptr);
    Write SyncLinkedOnce(const Row& local, int repoId, const QString& repoDataam, const QString& repoVersion,
                         const Row* repoRead);
    // Pushes the new library readers of a block that meet no one in the repository or the block, in one
    // step (one lock, one statement, one commit); the library ids it pushed. The others are PushRow's.
    QSet<int> PushBlock(const QList<Row>& block);
    // Takes in the repository's new readers of the school, a block at a time: one statement for the
    // readers (each with the checks of a single pull) and one for their links. A block whose statement
    // fails, and every reader the checks turn away, goes reader by reader.
    void PullFresh(const QList<QStringList>& fresh);
    bool PullBlock(const QList<Row>& block);
    // The repository reader linked to a library reader of the school, its change date and (repoVersion, when
    // given) its row version; 0 when none.
    bool LinkOf(int libraryId, int& repoId, QString& repoDataam, QString* error = nullptr, QString* repoVersion = nullptr);
    // A failed read is never "no such reader": a reader taken for missing would be pulled over unseen.
    [[nodiscard]] Loaded LoadLibraryRow(int id, Row& row);
    [[nodiscard]] Loaded LoadRepositoryRow(int id, Row& row);
    bool HasLoans(int libraryId);
    bool RepositoryStamp(QString& datam);
    void Range(int n) { if (m_progressRange) m_progressRange(n); }
    void Pos(int p) { if (m_progressPos) m_progressPos(p); }
    int Ask(const QString& text, unsigned flags);
    void Error(const Row& r, const QString& what, const QString& detail = QString());

    // A linked pair both of whose readers are active, column by column against the data the two sides
    // last agreed on (the link's record): a column changed on one side only goes to the other; one changed
    // on both (or whose agreed value is not known) goes the way of the later change date, and on the same
    // day the librarian is asked (repository wins in the central pass). A class moved by another library's
    // promotion of a school year this library has not promoted yet waits for this library's own promotion.
    // Each side is written only while it is still the row version read.
    Write MergeLinked(const Row& local, const Row& repo);
    // The link's record of the agreed data of the pair written: the columns where the two sides agree.
    void RecordAgreed(int repoId, const Row& local, const Row& repo);
    // A library reader brought back to the deleted repository reader he is linked to (his loans, the
    // librarian's "Nie"), or linked to the active repository reader that holds his PESEL (Changed).
    Write Restore(const Row& local, const Row& deleted);
    // The link's record that this library decided the pupil's deletion as "deleted" (its own deletion carried
    // to the repository, another's taken, or both sides deleted): a repository reader active again after
    // that is not deleted again by this library, nor asked about. deleted false: the record goes (the
    // library's reader is active again and went back to the repository).
    void RecordDeletion(int repoId, bool deleted = true);
    // A library reader linked to a deleted repository reader whose PESEL an active repository reader holds
    // (the pupil entered anew): his link moves to that one; Changed when it moved (the pair is decided again).
    Write RelinkToActive(const Row& local, int deletedId);
    // A class this library's promotion made (one up from the repository's class before), written to the
    // repository by a synchronisation: the repository records the promotion of that school year for the
    // reader, as the promotion's own repository part does, so that no other library's promotion moves him
    // again.
    void RecordPromotion(int repoId, const QString& written, const QString& before);
    // A reader this library takes to the repository first, after its promotion of the school year: his class
    // is of the year after it, so the repository records that year's promotion of him (no other library's
    // promotion moves him again, and a library not promoted yet keeps its class until it promotes). False
    // when it cannot be recorded (error says why).
    bool RecordPromotionOfNew(int repoId, const QString& klasa, QString& error);
    // The end of the school year the repository last recorded a promotion of the reader for ("" none).
    QString PromotedYearOf(int repoId);

    CSQLConnection* m_repo;
    CSQLConnection* m_lib;
    int m_school;
    QString m_libraryStamp;
    // The links have their record of the agreed data (an earlier repository that could not take it has not).
    bool m_agreedColumn = false;
    // That record by repository reader, as read with the links.
    QHash<int, QString> m_agreed;
    // The central pass: the repository's data win where the change dates tell nothing.
    bool m_centralPass = false;
    // This library's last promotion: the end of the school year it followed, and whether the repository
    // still has to follow it.
    QString m_promotedYear;
    QString m_promotedEnd; // the end of that school year, as the promotion marked it
    bool m_promotionPending = false;
    bool m_promotionsRecorded = false; // the repository keeps its promotions (uPromocja)
};
