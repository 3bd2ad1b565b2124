#pragma once
// One reader's account at the lending desk: loads a uCZYTL row, lets an editor change a copy of it,
// checks and saves it, deletes (anonymises) readers, classifies typed or scanned codes, and lends and
// takes back copies and periodical issues for the reader it holds. All work goes to the main connection.

#include "CReaderRecord.h"
#include "db/CSQLQuery.h"
#include "db/VEYTable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CUDS;

class CCzyt {
public:
    CCzyt();
    // An account working on another connection (a second desk in tests and benchmarks).
    explicit CCzyt(CSQLConnection* connection);
    virtual ~CCzyt();

    void Reset();
    // The reader by id or by code; a failed read apart from no such reader (a code not found becomes the
    // loaded record's code, for a new reader).
    [[nodiscard]] Loaded LoadById(int id);
    [[nodiscard]] Loaded LoadByKod(const QString& kod);

    int GetId() const { return m_loaded.ID; }
    QString GetNazw() const { return m_loaded.NAZW; }
    QString GetImie() const { return m_loaded.IMIE; }
    QString GetKlasa() const { return m_loaded.KLASA; }
    QString GetSzk() const { return m_loaded.SZK; }
    QString GetKod() const { return m_loaded.KOD; }
    QString GetKodRfid() const { return m_loaded.KODRFID; }
    QString GetAdres() const { return m_loaded.ADRES; }
    QString GetTel() const { return m_loaded.TEL; }
    QString GetUwagi() const { return m_loaded.UWAGI; }
    QString GetDataFt() const { return m_loaded.DATAFT; }
    QString GetDataPr() const { return m_loaded.DATAPR; }
    QString GetDataAm() const { return m_loaded.DATAAM; }
    QString GetBdZrdlDn() const { return m_loaded.BD_ZRDLDN; }
    QString GetBdInfoDb() const { return m_loaded.BD_INFODB; }
    QString GetBdSprz() const { return m_loaded.BD_SPRZ; }
    QString GetPesel() const { return m_loaded.PESEL; }
    QString GetNazim() const { return m_loaded.NAZIM; }
    int GetV() const { return m_loaded.V; }
    int GetUserPrId() const { return m_loaded.USERPR_ID; }
    int GetUserAmId() const { return m_loaded.USERAM_ID; }
    const QByteArray& GetFoto() const { return m_loaded.FOTO; }
    int GetFotoLen() const { return m_loaded.FOTO_LEN; }

    void SetNazw(const QString& v) { m_edited.NAZW = v; }
    void SetImie(const QString& v) { m_edited.IMIE = v; }
    void SetKlasa(const QString& v) { m_edited.KLASA = v; }
    void SetSzk(const QString& v) { m_edited.SZK = v; }
    void SetKod(const QString& v) { m_edited.KOD = v; }
    void SetKodRfid(const QString& v) { m_edited.KODRFID = v; }
    void SetAdres(const QString& v) { m_edited.ADRES = v; }
    void SetTel(const QString& v) { m_edited.TEL = v; }
    void SetUwagi(const QString& v) { m_edited.UWAGI = v; }
    void SetDataFt(const QString& v) { m_edited.DATAFT = v; }
    void SetDataPr(const QString& v) { m_edited.DATAPR = v; }
    void SetDataAm(const QString& v) { m_edited.DATAAM = v; }
    void SetBdZrdlDn(const QString& v) { m_edited.BD_ZRDLDN = v; }
    void SetBdInfoDb(const QString& v) { m_edited.BD_INFODB = v; }
    void SetBdSprz(const QString& v) { m_edited.BD_SPRZ = v; }
    void SetPesel(const QString& v) { m_edited.PESEL = v; }
    void SetV(int v) { m_edited.V = v; }
    void SetUserPrId(int id) { m_edited.USERPR_ID = id; }
    void SetUserAmId(int id) { m_edited.USERAM_ID = id; }
    void SetFoto(const QByteArray& bytes, int length);

    // The password as shown: "vey" for a stored digest, else the stored text.
    QString GetHaslo() const;
    // "vey" keeps the stored value; "" removes it; "vey..." is kept in clear; anything else is digested.
    void SetHaslo(const QString& text);

    int IsModified() const { return m_edited.DiffersFrom(m_loaded) ? 1 : 0; }
    // 1 saved, 0 not saved; GetSaveResult tells why (0 saved, 1 same data, 2 barcode, 4 PESEL, 8 deleted
    // at another desk since the load, or changed there and the librarian kept that change, 9 other).
    // An existing reader is saved over his row as stored at the save: the fields this account changed
    // since the load are written, the fields another desk (or the promotion, a synchronisation, the
    // default passwords) changed meanwhile stay, and the librarian is told which; a field changed on
    // both sides is overwritten only when the librarian agrees.
    int Save();
    int GetSaveResult() const { return m_saveResult; }
    int AllocateId();
    int UsunCzytelnika(int id);
    // True when the loaded reader has loans, and when they cannot be counted.
    bool HasLoans();

    // 1 a reader's barcode, 2 a copy's barcode, 3 an inventory number of a copy in stock, 0 none, -1 error.
    int FindInwKod(const QString& code, bool noInventoryNumber);
    int DescribeCode(const QString& code, QString& a, QString& b, QString& c);
    static QString FormatReaderInfo(const QString& name, const QString& klasa, const QString& szkola);
    // condition: an SQL condition built by the caller with its values quoted. 1 found, 0 none, -1 when the
    // readers cannot be read (the query's error text says why).
    [[nodiscard]] static int FindSimilarReader(CSQLQuery& query, const QString& condition, QString& name,
                                               QString& klasa, QString& szkola);

    // ---- loans and returns ----
    int Wypoz(const QString& code, int readerId);
    int Zwrot(const QString& code, int readerId, bool confirm, bool isInventoryNumber);
    // The same for the copy with that id, whatever its number reads as at the desk (a row of the loan
    // card, a reserved copy); number is the copy's number as shown, for the messages.
    int WypozEgz(int copyId, const QString& number, int readerId);
    int ZwrotEgz(int copyId, const QString& number, int readerId, bool confirm);
    int UsunOstatnieWypozyczenie();
    // One visit today of the reader (the loaded one when none is given); false when it was not stored.
    bool Odwiedziny(int readerId = 0);
    int WypozCz(int issueId, int readerId);
    int ZwrotCz(int issueId, int readerId, bool confirm);

    // The message shown when the link to the database died during a change.
    static QString LostLinkMessage();
    // How a loan and a return are named when a commit's link died (stored or not).
    static const QString kLoanStored, kLoanNotStored, kReturnStored, kReturnNotStored;
    // A return that met an undo of the loan at another desk, and an undo that met a return there.
    static const QString kLoanUndoneElsewhere, kUndoAfterReturn;
    // The undo refused as the loan's records were written anew meanwhile (a restore), the loan standing.
    static const QString kUndoLoanRewritten;
    // What an undo of the last batch left returned: at this desk, meanwhile at another desk, and a batch
    // returned whole at this desk.
    static QString UndoLeftReturned(int here, int elsewhere);
    static const QString kBatchReturnedHere;
    // A loan that met the deletion of its reader at another desk.
    static const QString kReaderDeleted;
    // A periodical issue bound into a volume, asked for on its own.
    static const QString kIssueBound;

    // The last batch (for tests and the loan card).
    int GetLastBatchReader() const { return m_lastReader; }
    const QList<int>& GetLastBatch() const { return m_lastCopies; }
    // Set when a return found its loan already returned at another desk (the caller clears it): the
    // loans shown are out of date.
    bool m_returnedElsewhere = false;
    // Empties the last batch: the next loans start a new one.
    void ClearLastBatch()
    {
        m_lastReader = -1;
        m_lastCopies.clear();
        m_lastLoans.clear();
        m_lastFulfilled.clear();
        m_returnedHere.clear();
    }

private:
    [[nodiscard]] Loaded Load(const QString& text, bool byKod);
    // One uCZYTL row under the condition into r.
    [[nodiscard]] Loaded ReadRow(const QString& condition, CReaderRecord& r);
    // The save of an existing reader over his stored row (locked by it, inside the save's transaction).
    enum class MergeOutcome { Merged, Asked, Deleted, Failed };
    struct StoredMerge {
        CReaderRecord agreed;    // the stored row the librarian agreed to write over
        QList<int> agreedFields; // in these fields
        QString question;        // asked when a field changed on both sides
        QString kept;            // told after the save: what other desks changed and the save kept
    };
    MergeOutcome MergeOverStored(CReaderRecord& e, StoredMerge& merge);
    // " (ostatnia zmiana: date, user)" when the stored row's change mark is not the loaded one.
    QString ChangedBy(const CReaderRecord& stored) const;
    int CheckDuplicates();
    [[nodiscard]] Loaded LoadIfOther(int readerId);
    // Number and book of an inventory-number code; false (after the message) when either is wrong.
    bool ParseInventoryNumber(const QString& code, int& number, int& book);
    // The copy of a code: its id when given, else its barcode or its number in its book.
    QString CopyCondition(const QString& code, bool inventory, int number, int book, int copyId = 0) const;
    // Wypoz and WypozEgz: the code is looked up (copyId 0) or names the copy copyId.
    int LendCopy(const QString& code, int readerId, int copyId);
    // Zwrot and ZwrotEgz: the copy under the condition, the code naming it in the messages.
    int ReturnCopy(const QString& code, const QString& condition, int readerId, bool confirm);
    // Ends a loan or return transaction: commit when ok, else roll back; the messages name the operation.
    // A commit whose link dies may have reached the database or not: the link is made again and
    // storedSql (a query that gives a row once the change is stored) tells which; the librarian is told
    // with storedText or notStoredText. True when the change is stored.
    bool FinishTransaction(bool ok, const QString& op, const QString& storedSql, const QString& storedText,
                           const QString& notStoredText);
    // After a commit whose link died: connects again and tells (and returns) whether storedSql finds the change.
    bool StoredAfterLostCommit(const QString& storedSql, const QString& storedText, const QString& notStoredText);
    // The transactions of a loan and of a return, after their checks (Wypoz, Zwrot run them).
    int StoreLoan(int readerId, int copyId, int days, const QString& reservedMsg, const QString& withdrawnMsg);
    // lentOn: the loan's date, which tells a loan returned meanwhile elsewhere from one undone there.
    int StoreReturn(int readerId, int copyId, const QString& lentOn);
    // The return found no loan left to delete (returned meanwhile at another desk): rolls back, says so; 0.
    int ReturnedElsewhere();
    // Marks the reader's current reservations of the copy fulfilled (status 2) inside the loan's
    // transaction; rows gets them, to be kept with the batch: undoing the loan makes them current again.
    bool FulfilReservations(int readerId, int copyId, QStringList& rows);
    // The open history row of a loan, inside the loan's transaction; mark gets what tells that loan from
    // any later loan of the copy to the reader (the row's inserting transaction, which only a return
    // changes, by closing the row).
    bool InsertHistory(int readerId, int copyId, const QString& today, QString& mark);
    // Adds a loan committed at this desk to the last batch (a book loan starts a new one).
    void AddToBatch(int readerId, int copyId, const QString& mark, const QStringList& fulfilled, bool newBatch);
    // The condition on uSTWYP (alias s) that finds the reader's open history row of the copy made by the
    // loan with that mark.
    static QString OwnLoanCondition(int readerId, int copyId, const QString& mark);
    // Queries giving a row once the loan, or the return, of the copy to the reader is stored.
    static QString LoanStoredSql(int readerId, int copyId);
    static QString ReturnStoredSql(int readerId, int copyId);
    bool Exec(const QString& sql);
    // Runs a statement returning at most one value; false when it failed; noRow set when no row came.
    bool Scalar(const QString& sql, QString& out, bool& noRow);

    CSQLConnection* m_conn = nullptr;
    VEYTable m_table;
    CSQLQuery m_query;
    CReaderRecord m_loaded;
    CReaderRecord m_edited;
    int m_lastReader = -1;
    QList<int> m_lastCopies;
    // Per copy of the last batch, in the same order: the mark of the loan this desk made (InsertHistory).
    // The undo takes back that loan only, never a later loan of the copy to the same reader.
    QList<QString> m_lastLoans;
    // Copies of the last batch returned at this desk since: an undo leaves them returned.
    QList<int> m_returnedHere;
    // A return stored at this desk: an undo of the last batch leaves the copy returned.
    void ReturnedHere(int readerId, int copyId);
    // Per copy of the last batch: the reservation rows (uZAM ctid) its loan fulfilled.
    QHash<int, QStringList> m_lastFulfilled;
    CUDS* m_pUDS = nullptr;
    int m_saveResult = 9;
};
