// Every writer of a row that another workstation (or library) writes too, through the template of
// tests/support/SharedRowWriters.h: the writer holds the row as it read it, another workstation changes each
// column the writer writes and one it does not, the writer saves; no change is lost and no false question
// is asked. The writers: the copy dialog of the inventory book (one copy, several copies, their withdrawal
// entries), the copies page, a periodical's issue, the inventory book, the Z39.50 server, a dictionary entry
// of the settings and one of the description dictionaries, a reader at the desk and in the repository window,
// the settings sheet's save, a statement, and a return date on the loan card. The same writers over a row
// another workstation saved unchanged meanwhile (a value changed and changed back), and over one it deleted.

#include "app/settings/CDictionaryItemDlg.h"
#include "app/settings/CServerDlg.h"
#include "authority/CDictionaryEntryDlg.h"
#include "authority/HeadingGroups.h"
#include "authority/HeadingListRules.h"
#include "browse/CSelectedStatement.h"
#include "circulation/CCzyt.h"
#include "circulation/CInpStat.h"
#include "circulation/CLoanCardData.h"
#include "collection/CInventoryBookDlg.h"
#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "editor/CCopyBarcodeDlg.h"
#include "editor/CCopyDlg.h"
#include "editor/CPeriodicalCopyDlg.h"
#include "editor/CZasobAddKsiegDlg.h"
#include "repository/CArrears.h"
#include "repository/CRepositoryReader.h"
#include "tests/support/SharedRowWriters.h"
#include "tests/support/TestDb.h"
#include "ui/CVEYEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each SharedRowWriter in m_writers is a set of functions for one row: make inserts it, open reads
// it into a window and returns the save as a function, changeElsewhere, touchElsewhere and
// deleteElsewhere act as another workstation, stored reads a column back and mine gives the
// librarian's value. The test slots hand these to the SharedRowWriters template by index. The
// functions share the id members below, so one writer's row is at work at a time: make fills the
// ids and the other functions read them. init() empties the tables and creates the parent rows
// before each data row.
class TestSharedRows : public QObject {
    Q_OBJECT
    QTemporaryDir m_home;
    // Created in initTestCase() after Writers() has run, and released in cleanupTestCase(). Until
    // then both pointers are null, so they may be followed only inside the functions the writers
    // hold.
    std::unique_ptr<TestDb::Fresh> m_db, m_repo;
    CSQLConnection m_other; // another workstation
    QList<SharedRowWriter> m_writers;
    // Parent rows of a test row, inserted anew by init() each time: the description and book a
    // copy belongs to, two ways of acquisition and two kinds of withdrawal. A row starts with the
    // A one and is moved to the B one.
    int m_description = 0, m_book = 0, m_wayA = 0, m_wayB = 0, m_kindA = 0, m_kindB = 0;
    // Filled by a writer's make. Not each writer uses them as the names suggest: the loan card
    // keeps the reader in m_id and the copy in m_id2, and the arrears keep the second school in
    // m_id2.
    int m_id = 0, m_id2 = 0, m_ub = 0, m_ub2 = 0; // the row (and a second one) of the writer under test

    QString Scalar(const QString& sql) { return m_db->scalar(sql); }
    // Runs on the separate connection m_other, while most of the windows get &m_db->connection().
    // The change therefore comes from another database session, as it would from another
    // workstation.
    bool Other(const QString& sql) { return Sql::Exec(&m_other, sql); }
    // A column of a row as text.
    QString Stored(const QString& table, const QString& idColumn, int id, const QString& column)
    {
        // The cast gives one text form for all column types, so a price reads 15.00 and a date
        // 1994-05-06; the expected values in mine must be written that way. NULL comes back as
        // <null>, which keeps it apart from an empty text.
        return Scalar(QStringLiteral("SELECT COALESCE(CAST(%1 AS varchar), '<null>') FROM %2 WHERE %3 = %4")
                          .arg(column, table, idColumn, QString::number(id)));
    }
    // Only builds the INSERT; the caller runs it through Scalar() and gets the new ZAS_ID from
    // RETURNING. It reads the parent ids at the time of the call, so it must be called after
    // init(), which means from within make.
    QString Copy(int number)
    {
        return QStringLiteral("INSERT INTO ZASOB (ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZAS_BARCOD, ZAS_UWAGI, ZKS_SPN_ID, ZKS_DATA_WPS, "
                              "ZKS_CENA, ZKS_R_CENY, ZKS_SYGNAT, ZKS_NR_DOW_WPL, ZKS_OZN_TOMU, ZAS_TYTUL, ZAS_AUTOR, ZCZ_ILOSC_WYPOZ) "
                              "VALUES (%1, %2, %3, NULL, 'uwagi', %4, '2020-03-04', 12.50, 1, '821 M', 'D-1', 't. 1', 'Tytuł', "
                              "'Autor', 0) RETURNING ZAS_ID")
            .arg(QString::number(m_description), QString::number(m_book), QString::number(number), QString::number(m_wayA));
    }
    // Another workstation's values of the columns of a copy (and of its withdrawal entry).
    QString OtherCopyValue(const QString& column) const
    {
        // These are SQL literals put straight into an UPDATE, hence the inner quotes around texts
        // and dates and none around numbers. They differ from what Copy() stores and from what the
        // librarian enters: the price starts at 12.50, becomes 77.77 elsewhere and 15.00 in the
        // window. A column added to a copy writer needs an entry here, because a missing one gives
        // an empty value and an UPDATE that fails.
        static const QHash<QString, QString> values{
            {QStringLiteral("ZKS_CENA"), QStringLiteral("77.77")},      {QStringLiteral("ZKS_SYGNAT"), QStringLiteral("'INNA'")},
            {QStringLiteral("ZAS_UWAGI"), QStringLiteral("'obce'")},    {QStringLiteral("ZKS_NR_DOW_WPL"), QStringLiteral("'D-9'")},
            {QStringLiteral("ZKS_OZN_TOMU"), QStringLiteral("'t. 9'")}, {QStringLiteral("ZAS_TYTUL"), QStringLiteral("'Obcy'")},
            {QStringLiteral("ZAS_AUTOR"), QStringLiteral("'Obca'")},    {QStringLiteral("ZKS_DATA_WPS"), QStringLiteral("'2011-11-11'")},
            {QStringLiteral("ZKS_R_CENY"), QStringLiteral("7")},        {QStringLiteral("ZAS_BARCOD"), QStringLiteral("'OBCY-1'")},
            {QStringLiteral("ZCZ_ILOSC_WYPOZ"), QStringLiteral("1")},   {QStringLiteral("UB_NUMER"), QStringLiteral("99")},
            {QStringLiteral("UB_DATA"), QStringLiteral("'2011-11-11'")},
        };
        // The ids of the way and the kind cannot stand in the table above: it is static and filled
        // once, at the first call, while init() inserts these rows again for each test row. The
        // other workstation picks the same B row as the librarian does.
        if (column == QLatin1String("ZKS_SPN_ID"))
            return QString::number(m_wayB);
        if (column == QLatin1String("UB_RUB_ID"))
            return QString::number(m_kindB);
        return values.value(column);
    }
    bool OtherCopy(int copy, int ub, const QString& column)
    {
        // The prefix of the column picks the table: UB_DATA goes to the withdrawal entry ub,
        // ZKS_SYGNAT to the copy. This lets one writer list columns of both rows. A writer without
        // a withdrawal passes 0 as ub and must list no UB_ column.
        return column.startsWith(QLatin1String("UB_"))
                   ? Other(QStringLiteral("UPDATE UBYTEK SET %1 = %2 WHERE UB_ID = %3").arg(column, OtherCopyValue(column), QString::number(ub)))
                   : Other(QStringLiteral("UPDATE ZASOB SET %1 = %2 WHERE ZAS_ID = %3").arg(column, OtherCopyValue(column), QString::number(copy)));
    }
    QString StoredCopy(int copy, int ub, const QString& column)
    {
        // Chooses the table by the same prefix rule as OtherCopy(), so a column is read back from
        // the row it was changed in.
        return column.startsWith(QLatin1String("UB_")) ? Stored(QStringLiteral("UBYTEK"), QStringLiteral("UB_ID"), ub, column)
                                                       : Stored(QStringLiteral("ZASOB"), QStringLiteral("ZAS_ID"), copy, column);
    }
    // Another workstation's deletion of a row, and whether it is there.
    std::function<bool()> Drop(const QString& table, const QString& idColumn, const int* id, bool repository = false)
    {
        // The id is captured as a pointer and read when the function runs. While Writers() builds
        // the list the row does not exist yet and the member still holds 0; a captured value would
        // address row 0 for good. The pointer must be to a member of this object, which outlives
        // the list.
        return [this, table, idColumn, id, repository] {
            const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(table, idColumn, QString::number(*id));
            return repository ? m_repo->exec(sql) : Other(sql);
        };
    }
    std::function<bool()> Touch(const QString& table, const QString& idColumn, const int* id, bool repository = false)
    {
        return [this, table, idColumn, id, repository] {
            // Setting the key to itself changes no value, yet PostgreSQL writes a new version of
            // the row for such an UPDATE. A writer that compared row versions instead of values
            // would take this for a change.
            const QString sql = QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %2 = %3").arg(table, idColumn, QString::number(*id));
            return repository ? m_repo->exec(sql) : Other(sql);
        };
    }
    std::function<bool()> There(const QString& table, const QString& idColumn, const int* id, bool repository = false)
    {
        return [this, table, idColumn, id, repository] {
            const QString sql = QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = %3").arg(table, idColumn, QString::number(*id));
            // The count is compared as text, because the scalar functions return a string.
            return (repository ? m_repo->scalar(sql) : Scalar(sql)) != QLatin1String("0");
        };
    }
    // The writer's row: the row of the table whose idColumn holds *id (in the repository when asked), as
    // another workstation deletes it, saves it unchanged, and finds it there.
    void RowOf(SharedRowWriter& w, const QString& table, const QString& idColumn, const int* id, bool repository = false)
    {
        // Sets these three functions and no others; changeElsewhere and stored remain the writer's
        // own. A writer copied from another one must call this again when its row is in a
        // different member, as the one for the second copy does with &m_id2.
        w.deleteElsewhere = Drop(table, idColumn, id, repository);
        w.touchElsewhere = Touch(table, idColumn, id, repository);
        w.exists = There(table, idColumn, id, repository);
    }
    // A writer of the row another writer writes: another workstation's change, deletion and unchanged save
    // of it, its stored values and whether it is there are the other writer's.
    static void SameRowAs(SharedRowWriter& w, const SharedRowWriter& other)
    {
        // Copies the functions as they are at this moment, so the other writer must be complete by
        // then. They read the members the other writer's make fills, so this writer's make has to
        // put its row in the same ones: the single withdrawal fills m_id and m_ub, which the
        // functions of the several withdrawals use.
        w.changeElsewhere = other.changeElsewhere;
        w.stored = other.stored;
        w.deleteElsewhere = other.deleteElsewhere;
        w.exists = other.exists;
        w.touchElsewhere = other.touchElsewhere;
    }
    // The save of a dialog by its OK button, or by its accept(): whether it stored.
    template <typename Dialog>
    static std::function<bool()> OkSave(const std::shared_ptr<Dialog>& d)
    {
        // The shared pointer is captured by value, which keeps the dialog and what it has read
        // alive after open has returned. A dialog's result is Rejected until it is accepted, so a
        // save that was refused and left the window open counts as not stored.
        return [d] {
            d->OnOK();
            return d->result() == QDialog::Accepted;
        };
    }
    template <typename Dialog>
    static std::function<bool()> AcceptSave(const std::shared_ptr<Dialog>& d)
    {
        return [d] {
            d->accept();
            return d->result() == QDialog::Accepted;
        };
    }
    // Makes a copy a withdrawn one: an entry in UBYTEK, with the copy pointing at it and its
    // status set to 1. It returns 0 when the entry could not be inserted, which the callers test.
    // The date 2022-02-02 differs from the 2011-11-11 set elsewhere and the 2023-03-03 set in the
    // window, so the origin of a stored date can be told.
    int Withdraw(int copy, int kind, int number)
    {
        const int ub = Scalar(QStringLiteral("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (%1, %2, '2022-02-02') RETURNING UB_ID")
                                  .arg(QString::number(kind), QString::number(number)))
                           .toInt();
        m_db->exec(QStringLiteral("UPDATE ZASOB SET ZKS_UB_ID = %1, ZAS_STATUS = 1 WHERE ZAS_ID = %2").arg(QString::number(ub), QString::number(copy)));
        return ub;
    }

    // The librarian's changes in a copy window: every accession field, the title and the author.
    template <typename Dialog>
    void ChangeCopy(Dialog& d, bool barcode)
    {
        // Typed with a decimal comma and expected back as 15.00 in MineCopy(). The two lists have
        // to be kept in step: a text changed here must be changed there too.
        d.PriceEdit()->setText(QStringLiteral("15,00"));
        d.CallNumberEdit()->setText(QStringLiteral("821 N"));
        d.TitleEdit()->setText(QStringLiteral("Tytuł nowy"));
        d.AuthorEdit()->setText(QStringLiteral("Autor nowy"));
        d.VolumeEdit()->setText(QStringLiteral("t. 2"));
        d.DateEdit()->setDate(QDate(1994, 5, 6));
        // findData() gives -1 for a way the combo does not hold, which would clear the selection.
        // The row m_wayB must therefore exist before the window is opened.
        d.WayCombo()->setCurrentIndex(d.WayCombo()->findData(m_wayB));
        // Asked for where a single copy is open. With several copies the barcode stays out of the
        // change and out of the written columns.
        if (barcode)
            d.BarcodeEdit()->setText(QStringLiteral("NOWY-1"));
    }
    static QString MineCopy(const QString& column)
    {
        // Plain texts as Stored() returns them, unlike the SQL literals of OtherCopyValue(). The
        // remarks and the document number are entered by the writers that offer them, not by
        // ChangeCopy(). ZKS_R_CENY is entered by nobody directly: Copy() stores 1 and 0 is
        // expected after the save.
        static const QHash<QString, QString> values{
            {QStringLiteral("ZKS_CENA"), QStringLiteral("15.00")},      {QStringLiteral("ZKS_SYGNAT"), QStringLiteral("821 N")},
            {QStringLiteral("ZAS_UWAGI"), QStringLiteral("uwagi nowe")}, {QStringLiteral("ZKS_NR_DOW_WPL"), QStringLiteral("D-2")},
            {QStringLiteral("ZKS_OZN_TOMU"), QStringLiteral("t. 2")},   {QStringLiteral("ZAS_TYTUL"), QStringLiteral("Tytuł nowy")},
            {QStringLiteral("ZAS_AUTOR"), QStringLiteral("Autor nowy")}, {QStringLiteral("ZKS_DATA_WPS"), QStringLiteral("1994-05-06")},
            {QStringLiteral("ZKS_R_CENY"), QStringLiteral("0")},        {QStringLiteral("ZAS_BARCOD"), QStringLiteral("NOWY-1")},
        };
        return values.value(column);
    }

    // A window opened with the librarian's changes made (change); its save (OK).
    template <typename Dialog>
    static std::function<bool()> Opened(const std::shared_ptr<Dialog>& d, const std::function<void(Dialog&)>& change)
    {
        // An empty function stands for a window that could not be opened, here and in the open
        // functions below.
        if (!d->OnInitDialog())
            return {};
        // The librarian's changes are made after the window has read its row, and the save is
        // handed back instead of being run. The other workstation's work fits in between those two
        // steps, with the window still holding the old values.
        change(*d);
        return OkSave(d);
    }
    // One copy's window, or the copies page, on the copy m_id.
    std::function<bool()> OpenCopy(const std::function<void(CCopyDlg&)>& change)
    {
        auto d = std::make_shared<CCopyDlg>(nullptr, &m_db->connection());
        d->m_nCopyId = m_id;
        return Opened(d, change);
    }
    std::function<bool()> OpenPage(const std::function<void(CZasobAddKsiegDlg&)>& change)
    {
        auto d = std::make_shared<CZasobAddKsiegDlg>();
        // The page is told to edit the existing copy m_id of the description m_description instead
        // of adding one. Its connection is set as a member, before OnInitDialog() runs.
        d->m_bAddMode = false;
        d->m_nCopyId = m_id;
        d->m_nDescriptionId = m_description;
        d->m_pConnection = &m_db->connection();
        return Opened(d, change);
    }

    // Runs once, before the databases are created, so code outside the inner functions must not
    // use m_db, m_repo or the ids. Appending a writer stores a copy of it, so it has to be
    // complete by then. A later writer often starts as a copy of an earlier one and replaces what
    // differs; whatever it does not replace is inherited.
    void Writers()
    {
        const QStringList copyColumns{"ZKS_CENA", "ZKS_SYGNAT", "ZAS_UWAGI", "ZKS_NR_DOW_WPL", "ZKS_OZN_TOMU", "ZAS_TYTUL",
                                      "ZAS_AUTOR", "ZKS_DATA_WPS", "ZKS_R_CENY", "ZKS_SPN_ID"};
        // Adds the way of acquisition to MineCopy(), which is static and cannot know m_wayB.
        const auto mineCopy = [this](const QString& c) { return c == "ZKS_SPN_ID" ? QString::number(m_wayB) : MineCopy(c); };

        // The inventory book's copy dialog, one copy.
        SharedRowWriter one;
        one.name = "okno egzemplarza";
        one.written = copyColumns + QStringList{"ZAS_BARCOD"};
        // The lent count is a column the window does not write. It starts at 0, is set to 1
        // elsewhere and must still be 1 after the save.
        one.kept = "ZCZ_ILOSC_WYPOZ";
        // A failed insert gives no number, toInt() turns that into 0 and make returns false. The
        // other make functions that fetch an id rely on the same rule.
        one.make = [this] { return (m_id = Scalar(Copy(1)).toInt()) > 0; };
        one.open = [this] {
            return OpenCopy([this](CCopyDlg& d) {
                ChangeCopy(d, true);
                d.RemarksEdit()->setText("uwagi nowe");
                d.DocumentEdit()->setText("D-2");
            });
        };
        // The columns of this writer are all in ZASOB, so the 0 for the withdrawal entry is never
        // used.
        one.changeElsewhere = [this](const QString& c) { return OtherCopy(m_id, 0, c); };
        one.stored = [this](const QString& c) { return StoredCopy(m_id, 0, c); };
        one.mine = mineCopy;
        RowOf(one, "ZASOB", "ZAS_ID", &m_id);
        m_writers << one;

        // The same dialog over several copies: the fields they share.
        SharedRowWriter several = one;
        several.name = "okno egzemplarzy";
        // Takes the barcode off the list inherited from the single copy, to match ChangeCopy(*d,
        // false) below.
        several.written = copyColumns;
        several.make = [this] { return (m_id = Scalar(Copy(1)).toInt()) > 0 && (m_id2 = Scalar(Copy(2)).toInt()) > 0; };
        several.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CCopyDlg>(nullptr, &m_db->connection());
            // The single id is set to -1 and the copies are named in m_copyIds, as texts. The same
            // pair of settings opens several withdrawn copies further down.
            d->m_nCopyId = -1;
            d->m_copyIds = QStringList{QString::number(m_id), QString::number(m_id2)};
            if (!d->OnInitDialog())
                return {};
            ChangeCopy(*d, false);
            d->RemarksEdit()->setText("uwagi nowe");
            d->DocumentEdit()->setText("D-2");
            return OkSave(d);
        };
        m_writers << several;
        // The same with the other workstation's work on the second copy: every copy is compared.
        SharedRowWriter severalSecond = several;
        severalSecond.name = "okno egzemplarzy, drugi egzemplarz";
        // The functions inherited from the writer above act on m_id, the first copy. All of them
        // are pointed at m_id2 here, the deletion and the unchanged save through RowOf(). One left
        // out would test the first copy again under this name.
        severalSecond.changeElsewhere = [this](const QString& c) { return OtherCopy(m_id2, 0, c); };
        severalSecond.stored = [this](const QString& c) { return StoredCopy(m_id2, 0, c); };
        RowOf(severalSecond, "ZASOB", "ZAS_ID", &m_id2);
        m_writers << severalSecond;

        // Several withdrawn copies from the withdrawals window: their entries' kind and date.
        SharedRowWriter withdrawals;
        withdrawals.name = "okno egzemplarzy, ubytki";
        withdrawals.written = QStringList{"UB_RUB_ID", "UB_DATA"};
        // The number of an entry is its own, 1 and 2 here, and is not edited for several entries
        // at once. Set to 99 elsewhere, it must stay 99 after the save.
        withdrawals.kept = "UB_NUMER";
        withdrawals.make = [this] {
            m_id = Scalar(Copy(1)).toInt();
            m_id2 = Scalar(Copy(2)).toInt();
            m_ub = Withdraw(m_id, m_kindA, 1);
            m_ub2 = Withdraw(m_id2, m_kindA, 2);
            return m_ub > 0 && m_ub2 > 0;
        };
        withdrawals.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CCopyDlg>(nullptr, &m_db->connection());
            d->m_nCopyId = -1;
            d->m_copyIds = QStringList{QString::number(m_id), QString::number(m_id2)};
            // The entries are listed in the order of their copies in m_copyIds, so the two lists
            // match position by position.
            d->m_withdrawalIds = QStringList{QString::number(m_ub), QString::number(m_ub2)};
            d->m_bWithdrawalsMode = true;
            if (!d->OnInitDialog())
                return {};
            d->KindCombo()->setCurrentIndex(d->KindCombo()->findData(m_kindB));
            d->WithdrawalDateEdit()->setDate(QDate(2023, 3, 3));
            return OkSave(d);
        };
        withdrawals.changeElsewhere = [this](const QString& c) { return OtherCopy(m_id, m_ub, c); };
        withdrawals.stored = [this](const QString& c) { return StoredCopy(m_id, m_ub, c); };
        withdrawals.mine = [this](const QString& c) { return c == "UB_RUB_ID" ? QString::number(m_kindB) : QStringLiteral("2023-03-03"); };
        // The withdrawal moved back to the collection at another workstation.
        withdrawals.deleteElsewhere = [this] {
            // Drop() would not do here, since the copy points at the entry. The reference is
            // cleared and the status set back to 0 first, then the entry is deleted, so that the
            // copy never points at a missing entry. The copy itself stays, which is why exists
            // looks at UBYTEK and not at ZASOB.
            return Other(QStringLiteral("UPDATE ZASOB SET ZKS_UB_ID = NULL, ZAS_STATUS = 0 WHERE ZAS_ID = %1; DELETE FROM UBYTEK WHERE UB_ID = %2")
                             .arg(QString::number(m_id), QString::number(m_ub)));
        };
        withdrawals.exists = There("UBYTEK", "UB_ID", &m_ub);
        withdrawals.touchElsewhere = Touch("UBYTEK", "UB_ID", &m_ub);
        m_writers << withdrawals;
        // The same with the other workstation's work on the second copy's entry.
        SharedRowWriter withdrawalsSecond = withdrawals;
        withdrawalsSecond.name = "okno egzemplarzy, ubytki, drugi egzemplarz";
        withdrawalsSecond.changeElsewhere = [this](const QString& c) { return OtherCopy(m_id2, m_ub2, c); };
        withdrawalsSecond.stored = [this](const QString& c) { return StoredCopy(m_id2, m_ub2, c); };
        // Inherited, this function would move back the first copy. The copy and the entry must be
        // replaced together, m_id2 with m_ub2, as must the entry in the two lines below.
        withdrawalsSecond.deleteElsewhere = [this] {
            return Other(QStringLiteral("UPDATE ZASOB SET ZKS_UB_ID = NULL, ZAS_STATUS = 0 WHERE ZAS_ID = %1; DELETE FROM UBYTEK WHERE UB_ID = %2")
                             .arg(QString::number(m_id2), QString::number(m_ub2)));
        };
        withdrawalsSecond.exists = There("UBYTEK", "UB_ID", &m_ub2);
        withdrawalsSecond.touchElsewhere = Touch("UBYTEK", "UB_ID", &m_ub2);
        m_writers << withdrawalsSecond;

        // One withdrawn copy from the withdrawals window: its entry's kind, date and number, and a field.
        SharedRowWriter withdrawal;
        withdrawal.name = "okno egzemplarza, ubytek";
        // Columns of two tables in one writer: the first three belong to the entry, the call
        // number to the copy. The number is on the list here because a single entry's number can
        // be edited.
        withdrawal.written = QStringList{"UB_RUB_ID", "UB_DATA", "UB_NUMER", "ZKS_SYGNAT"};
        withdrawal.kept = "ZAS_UWAGI";
        withdrawal.make = [this] {
            m_id = Scalar(Copy(1)).toInt();
            m_ub = Withdraw(m_id, m_kindA, 1);
            return m_ub > 0;
        };
        withdrawal.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CCopyDlg>(nullptr, &m_db->connection());
            d->m_nCopyId = m_id;
            d->m_bWithdrawalsMode = true;
            if (!d->OnInitDialog())
                return {};
            d->KindCombo()->setCurrentIndex(d->KindCombo()->findData(m_kindB));
            d->WithdrawalDateEdit()->setDate(QDate(2023, 3, 3));
            d->WithdrawalNumberEdit()->setText("5");
            d->CallNumberEdit()->setText("821 N");
            return OkSave(d);
        };
        // The borrowed functions serve the call number too, because OtherCopy() and StoredCopy()
        // go by the prefix of the column. The deletion is the entry's, with the copy left in
        // place.
        SameRowAs(withdrawal, withdrawals);
        withdrawal.mine = [this](const QString& c) {
            return c == "UB_RUB_ID" ? QString::number(m_kindB)
                   : c == "UB_DATA" ? QStringLiteral("2023-03-03")
                   : c == "UB_NUMER" ? QStringLiteral("5")
                                     : QStringLiteral("821 N");
        };
        m_writers << withdrawal;

        // The copies page of the description editor.
        SharedRowWriter page = one;
        page.name = "strona egzemplarzy";
        // Shorter than the list of the copy window: the remarks and the document number are
        // missing, since this writer's open makes no change beyond ChangeCopy(). The row, its
        // changes elsewhere and the expected values are inherited from the first writer.
        page.written = QStringList{"ZKS_CENA", "ZKS_SYGNAT", "ZAS_TYTUL", "ZAS_AUTOR", "ZKS_OZN_TOMU", "ZKS_DATA_WPS",
                                   "ZKS_R_CENY", "ZKS_SPN_ID", "ZAS_BARCOD"};
        page.closesOnRefusal = true;
        page.open = [this] { return OpenPage([this](CZasobAddKsiegDlg& d) { ChangeCopy(d, true); }); };
        m_writers << page;

        // Texts stored with blanks around them (as older data hold them), the title alone changed: the
        // copies page and the copy window leave the other texts as stored, so another workstation's change
        // of one of them stays with no question.
        const auto padded = [this] {
            // Blanks stand at the end, at the start or on both sides, so trimming on either side
            // would show. Had the window compared its trimmed text with the stored one, an
            // untouched field would look edited.
            return (m_id = Scalar(Copy(1)).toInt()) > 0 &&
                   m_db->exec(QStringLiteral("UPDATE ZASOB SET ZKS_SYGNAT = '821 M ', ZAS_UWAGI = ' uwagi', ZKS_NR_DOW_WPL = 'D-1 ', "
                                             "ZKS_OZN_TOMU = 't. 1 ', ZAS_BARCOD = ' 0123 ' WHERE ZAS_ID = %1")
                                  .arg(m_id));
        };
        // Two writers for each padded column, one for each window. For ZKS_SYGNAT the row holds
        // '821 M ' with a blank, another workstation sets INNA, the librarian saves a new title,
        // and INNA must remain with no question asked. Writing back the untouched call number
        // would lose it.
        for (const char* column : {"ZKS_SYGNAT", "ZAS_UWAGI", "ZKS_NR_DOW_WPL", "ZKS_OZN_TOMU", "ZAS_BARCOD"}) {
            SharedRowWriter blanks = page;
            blanks.name = QStringLiteral("strona egzemplarzy, tekst ze spacjami");
            // These three were inherited from the page. They are emptied because the padded texts
            // are about a changed column; deletion and the unchanged save are covered by the
            // writers of the two windows above.
            blanks.deleteElsewhere = {};
            blanks.exists = {};
            blanks.touchElsewhere = {};
            blanks.written = QStringList{"ZAS_TYTUL"};
            blanks.kept = QLatin1String(column);
            blanks.make = padded;
            blanks.open = [this] {
                return OpenPage([](CZasobAddKsiegDlg& d) { d.TitleEdit()->setText(QStringLiteral("Tytuł nowy")); });
            };
            m_writers << blanks;
            SharedRowWriter window = blanks;
            window.name = QStringLiteral("okno egzemplarza, tekst ze spacjami");
            window.open = [this] { return OpenCopy([](CCopyDlg& d) { d.TitleEdit()->setText(QStringLiteral("Tytuł nowy")); }); };
            m_writers << window;
        }

        // A copy's barcode in its own window (the copies window of the inventory book).
        SharedRowWriter barcode;
        barcode.name = "kod kreskowy egzemplarza";
        barcode.written = QStringList{"ZAS_BARCOD"};
        barcode.kept = "ZAS_UWAGI";
        barcode.asks = false;
        barcode.make = one.make;
        barcode.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CCopyBarcodeDlg>();
            d->m_pConnection = &m_db->connection();
            d->m_nCopyId = m_id;
            // The window is given the stored barcode by its caller instead of reading it, so it is
            // fetched here, before the other workstation's change. NULL, which Copy() stores, is
            // passed as an empty text.
            d->m_strStoredBarcode = Scalar(QStringLiteral("SELECT COALESCE(ZAS_BARCOD, '') FROM ZASOB WHERE ZAS_ID = %1").arg(m_id));
            // show() returns at once, where exec() would wait in its own event loop for the user.
            // The test can then fill in the fields and save later.
            d->show();
            d->CodeEdit()->setText("NOWY-7");
            return OkSave(d);
        };
        // Works because make is the first writer's as well, and both leave the copy in m_id.
        SameRowAs(barcode, one);
        barcode.mine = [](const QString&) { return QStringLiteral("NOWY-7"); };
        m_writers << barcode;

        // A periodical's issue: a loan at the desk (the lent count) is no change of it.
        SharedRowWriter issue;
        issue.name = "zeszyt czasopisma";
        issue.written = QStringList{"ZCZ_ROK", "ZCZ_SZEREG", "ZCZ_NUM_ZESZ", "ZCZ_ROCZNIK", "ZCZ_ILOSC_RAZEM"};
        issue.kept = "ZCZ_ILOSC_WYPOZ";
        issue.make = [this] {
            // A row in the same table as a book's copy, with ZAS_TYP 1 and its own columns. The
            // lent count 0 is the column a loan would change.
            return (m_id = Scalar(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZCZ_ROK, ZCZ_SZEREG, ZCZ_NUM_ZESZ, ZCZ_ROCZNIK, "
                                                 "ZCZ_ILOSC_RAZEM, ZCZ_ILOSC_WYPOZ) VALUES (1, %1, 2024, 5, '5', '2024', 3, 0) "
                                                 "RETURNING ZAS_ID")
                                      .arg(m_description))
                               .toInt()) > 0;
        };
        issue.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CPeriodicalCopyDlg>(nullptr, &m_db->connection());
            d->m_nCopyId = m_id;
            if (!d->OnInitDialog())
                return {};
            d->YearEdit()->setText("2025");
            d->SerialEdit()->setText("6");
            d->IssueEdit()->setText("6/2025");
            d->VolumeEdit()->setText("2025");
            d->CountEdit()->setText("4");
            return OkSave(d);
        };
        issue.changeElsewhere = [this](const QString& c) {
            // The text columns get a fixed text; for the others the column name itself becomes
            // part of the expression, so the database does the sum. For ZCZ_ROK this is ZCZ_ROK +
            // 10, which turns 2024 into 2034, apart from the 2025 entered in the window. The kept
            // lent count goes from 0 to 10.
            const QString value = c == "ZCZ_NUM_ZESZ" || c == "ZCZ_ROCZNIK" ? QStringLiteral("'obcy'") : c + QStringLiteral(" + 10");
            return Other(QStringLiteral("UPDATE ZASOB SET %1 = %2 WHERE ZAS_ID = %3").arg(c, value, QString::number(m_id)));
        };
        issue.stored = [this](const QString& c) { return Stored("ZASOB", "ZAS_ID", m_id, c); };
        issue.mine = [](const QString& c) {
            return c == "ZCZ_ROK" ? QStringLiteral("2025") : c == "ZCZ_SZEREG" ? QStringLiteral("6") : c == "ZCZ_NUM_ZESZ" ? QStringLiteral("6/2025")
                   : c == "ZCZ_ROCZNIK" ? QStringLiteral("2025") : QStringLiteral("4");
        };
        RowOf(issue, "ZASOB", "ZAS_ID", &m_id);
        m_writers << issue;

        // An inventory book.
        SharedRowWriter book;
        book.name = "księga inwentarzowa";
        book.written = QStringList{"KSINW_NAZWA", "KSINW_WYR_LIT", "KSINW_OST_UB", "KSINW_WRT_UB", "KSINW_SUM_RU"};
        book.kept = "KSINW_NUM";
        book.make = [this] {
            return (m_id = Scalar("INSERT INTO KSIEGA_INW (KSINW_NUM, KSINW_WYR_LIT, KSINW_NAZWA, KSINW_OST_UB, KSINW_WRT_UB, "
                                  "KSINW_SUM_RU) VALUES (50, 'R', 'Rzadka', 40, 10.00, 0) RETURNING KSINW_ID")
                               .toInt()) > 0;
        };
        book.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CInventoryBookDlg>();
            d->m_pConnection = &m_db->connection();
            d->m_bNew = 0;
            d->m_nBookId = m_id;
            d->show();
            d->NameEdit()->setText("Rzadsza");
            d->MarkEdit()->setText("RZ");
            d->LastNumberEdit()->setText("45");
            d->ValueEdit()->setText("12,50");
            d->CountCheck()->setChecked(true);
            return AcceptSave(d);
        };
        book.changeElsewhere = [this](const QString& c) {
            // For the numbers the value is an expression over the column: the last number 40
            // becomes 43 against the librarian's 45, the value 10.00 becomes 13.00 against 12.50,
            // and the kept KSINW_NUM goes from 50 to 53. KSINW_SUM_RU starts at 0 and both sides
            // set it to 1.
            const QString value = c == "KSINW_NAZWA" ? "'Obca'" : c == "KSINW_WYR_LIT" ? "'OB'" : c == "KSINW_SUM_RU" ? "1" : c + " + 3";
            return Other(QStringLiteral("UPDATE KSIEGA_INW SET %1 = %2 WHERE KSINW_ID = %3").arg(c, value, QString::number(m_id)));
        };
        book.stored = [this](const QString& c) { return Stored("KSIEGA_INW", "KSINW_ID", m_id, c); };
        book.mine = [](const QString& c) {
            return c == "KSINW_NAZWA" ? QStringLiteral("Rzadsza") : c == "KSINW_WYR_LIT" ? QStringLiteral("RZ")
                   : c == "KSINW_OST_UB" ? QStringLiteral("45") : c == "KSINW_WRT_UB" ? QStringLiteral("12.50") : QStringLiteral("1");
        };
        RowOf(book, "KSIEGA_INW", "KSINW_ID", &m_id);
        m_writers << book;

        // A Z39.50 server of the settings.
        SharedRowWriter server;
        server.name = "serwer Z39.50";
        server.written = QStringList{"SRV_ADRES", "SRV_PORT", "SRV_DATABASE", "SRV_USER", "SRV_PASS"};
        server.kept = "SRV_NAZWA";
        server.make = [this] {
            return (m_id = Scalar("INSERT INTO SERVER (SRV_NAZWA, SRV_ADRES, SRV_PORT, SRV_DATABASE, SRV_USER, SRV_PASS) VALUES "
                                  "('Katalog', 'z.example', 210, 'baza', 'u', '') RETURNING SRV_ID")
                               .toInt()) > 0;
        };
        server.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CServerDlg>(&m_db->connection());
            d->m_nServerId = m_id;
            d->show();
            d->m_address->setText("nowy.example");
            d->m_port->setText("2100");
            d->m_database->setText("nowa");
            d->m_user->setText("nowy");
            d->m_password->setText("sekret");
            // QLineEdit sends textEdited for typing by the user and not for setText(). The signal
            // is sent by hand so that the password counts as typed.
            Q_EMIT d->m_password->textEdited("sekret");
            return [d] { return d->Save(); };
        };
        server.changeElsewhere = [this](const QString& c) {
            const QString value = c == "SRV_PORT" ? QStringLiteral("999") : QStringLiteral("'obcy'");
            return Other(QStringLiteral("UPDATE SERVER SET %1 = %2 WHERE SRV_ID = %3").arg(c, value, QString::number(m_id)));
        };
        server.stored = [this](const QString& c) { return Stored("SERVER", "SRV_ID", m_id, c); };
        // SRV_PASS has no plain text to compare with: the result for it is a null QString, not the
        // word that was typed.
        server.mine = [](const QString& c) {
            return c == "SRV_ADRES" ? QStringLiteral("nowy.example") : c == "SRV_PORT" ? QStringLiteral("2100")
                   : c == "SRV_DATABASE" ? QStringLiteral("nowa") : c == "SRV_USER" ? QStringLiteral("nowy") : QString();
        };
        RowOf(server, "SERVER", "SRV_ID", &m_id);
        m_writers << server;

        // A way of acquisition in the settings' lists.
        SharedRowWriter way;
        way.name = "sposób nabycia";
        way.written = QStringList{"SPN_TEKST"};
        way.kept = "SPN_NUM";
        // Number 70 keeps this way apart from the two that init() inserts with 91 and 92.
        way.make = [this] { return (m_id = Scalar("INSERT INTO SPOS_NAB (SPN_NUM, SPN_TEKST) VALUES (70, 'Wymiana') RETURNING SPN_ID").toInt()) > 0; };
        way.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CDictionaryItemDlg>(&m_db->connection());
            d->m_nMode = 0;
            d->m_nKind = 0;
            d->m_nId = m_id;
            // The text as the list showed it when the window was opened. It must equal the text
            // inserted by make, or the window would start from a value the row never had. The
            // publisher's m_strText below follows the same rule.
            d->m_strText = "Wymiana";
            d->show();
            d->m_edit->setText("Wymiana książek");
            return [d] { return d->Save(); };
        };
        way.changeElsewhere = [this](const QString& c) {
            return Other(QStringLiteral("UPDATE SPOS_NAB SET %1 = %2 WHERE SPN_ID = %3")
                             .arg(c, c == "SPN_NUM" ? QStringLiteral("71") : QStringLiteral("'Wymiana obca'"), QString::number(m_id)));
        };
        way.stored = [this](const QString& c) { return Stored("SPOS_NAB", "SPN_ID", m_id, c); };
        way.mine = [](const QString&) { return QStringLiteral("Wymiana książek"); };
        RowOf(way, "SPOS_NAB", "SPN_ID", &m_id);
        m_writers << way;

        // An entry of the publishers' dictionary.
        SharedRowWriter publisher;
        // No kept column is named here: the other workstation's change is made to the text, the
        // one column the window writes.
        publisher.name = "słownik wydawców";
        publisher.written = QStringList{"SLWYD_TEXT"};
        publisher.make = [this] { return (m_id = Scalar("INSERT INTO SLOWN_WYD (SLWYD_DODAT, SLWYD_TEXT) VALUES ('', 'Znak') RETURNING SLWYD_ID").toInt()) > 0; };
        publisher.open = [this]() -> std::function<bool()> {
            auto d = std::make_shared<CDictionaryEntryDlg>(nullptr, &m_db->connection());
            d->m_bAddMode = false;
            // The window is told its table and columns by name, so these strings have to match the
            // INSERT in make and the SELECT in stored.
            d->m_strTable = "SLOWN_WYD";
            d->m_strTextColumn = "SLWYD_TEXT";
            d->m_strDodatColumn = "SLWYD_DODAT";
            d->m_strIdColumn = "SLWYD_ID";
            d->m_strId = QString::number(m_id);
            d->m_strText = "Znak";
            d->show();
            d->m_edit->setText("Znak Kraków");
            return AcceptSave(d);
        };
        publisher.changeElsewhere = [this](const QString& c) {
            return Other(QStringLiteral("UPDATE SLOWN_WYD SET %1 = 'Znak obcy' WHERE SLWYD_ID = %2").arg(c, QString::number(m_id)));
        };
        publisher.stored = [this](const QString& c) { return Stored("SLOWN_WYD", "SLWYD_ID", m_id, c); };
        publisher.mine = [](const QString&) { return QStringLiteral("Znak Kraków"); };
        RowOf(publisher, "SLOWN_WYD", "SLWYD_ID", &m_id);
        m_writers << publisher;

        // A reader at the lending desk.
        SharedRowWriter desk;
        desk.name = "czytelnik w wypożyczalni";
        desk.written = QStringList{"TEL", "ADRES"};
        desk.kept = "UWAGI";
        desk.make = [this] {
            return (m_id = Scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK, TEL, ADRES, UWAGI, DATAAM) VALUES ('Nowak', "
                                  "'Jan', 'Nowak Jan', '3b', '', '111', 'Polna 1', '', '2026-12-01') RETURNING ID")
                               .toInt()) > 0;
        };
        desk.open = [this]() -> std::function<bool()> {
            auto c = std::make_shared<CCzyt>(&m_db->connection());
            // Anything but a loaded row, be it a missing one or a failed query, means there is
            // nothing to save and gives an empty function.
            if (c->LoadById(m_id) != Loaded::Row)
                return {};
            c->SetTel("222");
            c->SetAdres("Leśna 2");
            return [c] { return c->Save() == 1; };
        };
        desk.changeElsewhere = [this](const QString& c) {
            // The date DATAAM moves from 2026-12-01 to 2026-12-05 along with the column under
            // test. When that column is the kept UWAGI, neither of the two changes may lead to a
            // question.
            return Other(QStringLiteral("UPDATE uCZYTL SET %1 = 'obce', DATAAM = '2026-12-05' WHERE ID = %2").arg(c, QString::number(m_id)));
        };
        desk.stored = [this](const QString& c) { return Stored("uCZYTL", "ID", m_id, c); };
        desk.mine = [](const QString& c) { return c == "TEL" ? QStringLiteral("222") : QStringLiteral("Leśna 2"); };
        RowOf(desk, "uCZYTL", "ID", &m_id);
        m_writers << desk;

        // A reader in the repository window: a change made at another library refuses the save, which
        // says what changed.
        SharedRowWriter central;
        central.name = "czytelnik repozytorium";
        // Columns whose change at another library must stop the save, though the librarian below
        // changes the telephone alone.
        central.written = QStringList{"NAZW", "IMIE", "KLASA", "SZK", "KOD", "ADRES", "TEL", "UWAGI", "PESEL"};
        central.kept = "DATAPR";
        central.asks = false;
        central.make = [this] {
            return (m_id = m_repo->scalar("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, ADRES, TEL, HASLO, UWAGI, DATAPR, DATAAM) "
                                          "VALUES ('Nowak', 'Jan', 'Nowak Jan', '3b', 'SP', 'Polna 1', '111', '', '', '2026-01-01', "
                                          "'2026-12-01') RETURNING ID")
                               .toInt()) > 0;
        };
        central.open = [this]() -> std::function<bool()> {
            auto r = std::make_shared<CRepositoryReader>(&m_repo->connection(), &m_db->connection(), 0);
            if (r->LoadById(m_id) != Loaded::Row)
                return {};
            r->SetTel("222");
            return [r] { return r->Save() == 1; };
        };
        central.changeElsewhere = [this](const QString& c) {
            // The other library gets a connection of its own for the length of one change, because
            // m_other is connected to the main database. The UPDATE is skipped and false returned
            // when it cannot be opened.
            CSQLConnection library;
            library.SetDSN(m_repo->connectionString());
            // Both places marked %1 take the column name, so the new value tells its column: TEL
            // becomes 9TEL and KOD becomes 9KOD. That differs from the starting values and from
            // the librarian's 222.
            const bool done = library.Open() &&
                              Sql::Exec(&library, QStringLiteral("UPDATE uCzytl SET %1 = '9%1' WHERE ID = %2").arg(c, QString::number(m_id)));
            library.Close();
            return done;
        };
        // The query of Stored() repeated for the repository, since Stored() reads the main
        // database.
        central.stored = [this](const QString& c) {
            return m_repo->scalar(QStringLiteral("SELECT COALESCE(CAST(%1 AS varchar), '<null>') FROM uCzytl WHERE ID = %2").arg(c, QString::number(m_id)));
        };
        // The telephone is the one column with a value of the librarian's. For the others the
        // result is the mark "=", which is not a text anyone entered.
        central.mine = [](const QString& c) { return c == "TEL" ? QStringLiteral("222") : QStringLiteral("="); };
        RowOf(central, "uCzytl", "ID", &m_id, true);
        m_writers << central;

        // The settings sheet's save: a setting another workstation changed is named, nothing is stored.
        SharedRowWriter settings;
        settings.name = "ustawienia";
        // The names are values of PAR_ID, not columns: each setting is a row of PARAM with its
        // number in PAR_INT. Setting 1 is changed in the sheet, setting 2 is left alone.
        settings.written = QStringList{"1"};
        settings.kept = "2";
        settings.asks = false;
        // An UPDATE and not an INSERT, because init() does not empty PARAM and values from the
        // previous test row may still be there. Setting 1 is put back to 14 and setting 2 to 30.
        settings.make = [this] { return m_db->exec("UPDATE PARAM SET PAR_INT = CASE PAR_ID WHEN 1 THEN 14 ELSE 30 END WHERE PAR_ID IN (1, 2)"); };
        settings.open = []() -> std::function<bool()> {
            auto s = std::make_shared<CProgramSettings>();
            // The settings are read through the program's main connection, which initTestCase()
            // points at the same database as m_db. The change to 21 is made after loading, against
            // the 14 read and the 40 set elsewhere.
            if (!s->LoadFrom(&VeyApp().m_mainConnection))
                return {};
            s->m_nLoanDaysStudents = 21;
            return [s] { return s->Save() == CProgramSettings::SaveResult::Saved; };
        };
        settings.changeElsewhere = [this](const QString& c) { return Other(QStringLiteral("UPDATE PARAM SET PAR_INT = 40 WHERE PAR_ID = %1").arg(c)); };
        settings.stored = [this](const QString& c) { return Scalar(QStringLiteral("SELECT PAR_INT FROM PARAM WHERE PAR_ID = %1").arg(c)); };
        settings.mine = [](const QString&) { return QStringLiteral("21"); };
        settings.touchElsewhere = [this] { return Other("UPDATE PARAM SET PAR_INT = PAR_INT WHERE PAR_ID IN (1, 2)"); };
        m_writers << settings;

        // A statement of the catalogue.
        SharedRowWriter statement;
        statement.name = "zestawienie";
        statement.written = QStringList{"ZST_NAZWA", "ZST_UWAGI", "ZST_WWW"};
        statement.make = [this] { return (m_id = Scalar("INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES ('Lektury', 'u', 0) RETURNING ZST_ID").toInt()) > 0; };
        statement.open = [this]() -> std::function<bool()> {
            auto s = std::make_shared<CSelectedStatement>();
            s->SetConnection(&m_db->connection());
            // The values the statement is given must be those make inserted, since they are what
            // it takes the row to hold. Modify() then gets the new ones: ZST_WWW goes from 0 to 1
            // here and to 2 elsewhere.
            s->SetRecord(m_id, "Lektury", "u", 0);
            return [s] { return s->Modify("Lektury nowe", "uwagi nowe", 1) > 0; };
        };
        statement.changeElsewhere = [this](const QString& c) {
            return Other(QStringLiteral("UPDATE ZESTAW SET %1 = %2 WHERE ZST_ID = %3")
                             .arg(c, c == "ZST_WWW" ? QStringLiteral("2") : QStringLiteral("'obce'"), QString::number(m_id)));
        };
        statement.stored = [this](const QString& c) { return Stored("ZESTAW", "ZST_ID", m_id, c); };
        statement.mine = [](const QString& c) {
            return c == "ZST_NAZWA" ? QStringLiteral("Lektury nowe") : c == "ZST_UWAGI" ? QStringLiteral("uwagi nowe") : QStringLiteral("1");
        };
        RowOf(statement, "ZESTAW", "ZST_ID", &m_id);
        m_writers << statement;

        // A formal heading with another form: its basic form and the other form renamed; a description saved
        // meanwhile marks the heading used (its flags), which stays.
        SharedRowWriter formal;
        formal.name = "hasło formalne";
        // Labels of two rows, not columns. changeElsewhere and stored translate them: "inna forma"
        // is the row with HOS_ID 8, any other label the row with HOS_ID 7, and both keep their
        // text in HOS_TEKST.
        formal.written = QStringList{"forma podstawowa", "inna forma"};
        formal.kept = "HOS_TYP_DOK";
        formal.asks = false;
        // The rows have fixed ids 7 and 8 and a common group number 7, so m_id is not used. init()
        // must have emptied the table, or the fixed ids would collide with those of the previous
        // test row.
        formal.make = [this] {
            return m_db->exec("INSERT INTO HASLA_OS (HOS_ID, HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, "
                              "HOS_ICON) VALUES (7, 'F', 7, 'F', '', 'Kowalski, Adam', 'Kowalski, Adam', '100000000', 2), "
                              "(8, 'F', 7, 'F', '', 'Kowalski, A.', 'Kowalski, A.', '100000000', 0)");
        };
        formal.open = [this]() -> std::function<bool()> {
            // As the formal heading's dialog reads the group.
            const QString basic = Scalar("SELECT HOS_DODAT || HOS_TEKST FROM HASLA_OS WHERE HOS_ID = 7");
            const QString flags = Scalar("SELECT HOS_TYP_DOK FROM HASLA_OS WHERE HOS_ID = 7");
            const QString form = Scalar("SELECT HOS_DODAT || HOS_TEKST FROM HASLA_OS WHERE HOS_ID = 8");
            // The old texts and flags are captured as they were read, before the other workstation
            // acts. SaveModifiedFormal() gets them together with the new ones: {form, 8} is the
            // other form as read, the list holds its new text under the same id 8.
            return [this, basic, flags, form] {
                HeadingListRules list(&m_db->connection());
                list.Append("Kowalski, Ad.", 8);
                return HeadingGroups(&m_db->connection()).SaveModifiedFormal(7, basic, "Kowalski, Adam Jan", {{form, 8}}, list, flags, false);
            };
        };
        formal.changeElsewhere = [this](const QString& c) {
            // The flags are changed for the whole group, from 100000000 to 100000001, while a text
            // is changed in one row. After the save the new flags must still be there, although
            // the save was given the old ones.
            if (c == "HOS_TYP_DOK")
                return Other("UPDATE HASLA_OS SET HOS_TYP_DOK = '100000001' WHERE HOS_NUM_GR = 7");
            return Other(QStringLiteral("UPDATE HASLA_OS SET HOS_TEKST = HOS_TEKST || ' (obce)' WHERE HOS_ID = %1").arg(c == "inna forma" ? 8 : 7));
        };
        formal.stored = [this](const QString& c) {
            return c == "HOS_TYP_DOK" ? Scalar("SELECT HOS_TYP_DOK FROM HASLA_OS WHERE HOS_ID = 7")
                                      : Scalar(QStringLiteral("SELECT HOS_TEKST FROM HASLA_OS WHERE HOS_ID = %1").arg(c == "inna forma" ? 8 : 7));
        };
        formal.mine = [](const QString& c) { return c == "inna forma" ? QStringLiteral("Kowalski, Ad.") : QStringLiteral("Kowalski, Adam Jan"); };
        // The heading removed at another workstation (the heading's dialog says why nothing was saved).
        formal.tellsGone = false;
        formal.touchElsewhere = [this] { return Other("UPDATE HASLA_OS SET HOS_TEKST = HOS_TEKST WHERE HOS_NUM_GR = 7"); };
        formal.deleteElsewhere = [this] { return Other("DELETE FROM HASLA_OS WHERE HOS_NUM_GR = 7"); };
        formal.exists = [this] { return Scalar("SELECT count(*) FROM HASLA_OS WHERE HOS_NUM_GR = 7") != "0"; };
        m_writers << formal;

        // A subject heading with a rejected form: the heading renamed, the rejected form too; a description
        // saved meanwhile marks it catalogued, which stays.
        SharedRowWriter subject;
        subject.name = "hasło przedmiotowe";
        // Labels again: "hasło" is the row with SKL_ID 20 and "forma odrzucona" the row with
        // SKL_ID 22, which names 20 as its owner in SKL_WLASC.
        subject.written = QStringList{"hasło", "forma odrzucona"};
        subject.kept = "SKL_KATAL";
        subject.asks = false;
        subject.make = [this] {
            // SKL_DANE is a record of several lines, and chr(13) || chr(10) puts the line ends
            // into the SQL text. The rejected form has no record, so its SKL_DANE is NULL.
            return m_db->exec("INSERT INTO SLOWA_KL (SKL_ID, SKL_WLASC, SKL_KATAL, SKL_TEMAT, SKL_TEKST, SKL_DANE, SKL_TYP_DOK, SKL_ODSYLACZ, "
                              "SKL_ICON) VALUES (20, 20, 'F', 'Koty', 'Koty', '001  avey2000' || chr(13) || chr(10) || '150  aKoty' || "
                              "chr(13) || chr(10), '100000000', 0, 0), (22, 20, 'F', 'Kot', 'Kot', NULL, '100000000', 0, 4)");
        };
        subject.open = [this]() -> std::function<bool()> {
            // As the subject heading's dialog reads it.
            const QString version = Scalar(QStringLiteral("SELECT %1 FROM SLOWA_KL WHERE SKL_ID = 20").arg(HeadingGroups::SubjectVersionSql()));
            const QString rejected = Scalar("SELECT SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = 22");
            SubjectAuthorityRecord record = SubjectAuthorityRecord::Parse(Scalar("SELECT SKL_DANE FROM SLOWA_KL WHERE SKL_ID = 20"));
            // The heading is replaced in the record parsed from the stored text, so the other
            // parts of the record go into the save as they were read.
            record.heading = "Koty domowe";
            return [this, version, rejected, record] {
                // The rejected forms are passed twice, as read and as they should be, paired by
                // the id 22: Kot becomes Kotek.
                return HeadingGroups(&m_db->connection()).SaveModifiedSubject(20, record, {{rejected, 22}}, {{"Kotek", 22}}, nullptr, version);
            };
        };
        subject.changeElsewhere = [this](const QString& c) {
            if (c == "SKL_KATAL")
                return Other("UPDATE SLOWA_KL SET SKL_KATAL = 'T' WHERE SKL_ID = 20");
            return Other(QStringLiteral("UPDATE SLOWA_KL SET SKL_TEKST = SKL_TEKST || ' obce' WHERE SKL_ID = %1").arg(c == "hasło" ? 20 : 22));
        };
        subject.stored = [this](const QString& c) {
            return c == "SKL_KATAL" ? Scalar("SELECT SKL_KATAL FROM SLOWA_KL WHERE SKL_ID = 20")
                                    : Scalar(QStringLiteral("SELECT SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = %1").arg(c == "hasło" ? 20 : 22));
        };
        subject.mine = [](const QString& c) { return c == "hasło" ? QStringLiteral("Koty domowe") : QStringLiteral("Kotek"); };
        subject.touchElsewhere = [this] { return Other("UPDATE SLOWA_KL SET SKL_TEKST = SKL_TEKST WHERE SKL_ID IN (20, 22)"); };
        m_writers << subject;

        // The reading room's visits of a day.
        SharedRowWriter visits;
        visits.name = "odwiedziny w czytelni";
        visits.written = QStringList{"ILOSC"};
        visits.asks = false;
        // The row is known by its day, not by an id, so the day 2026-10-05 is repeated in each
        // function of this writer and must be the same in all of them. The count is 12 as stored,
        // 15 as entered and 30 as set elsewhere.
        visits.make = [this] { return m_db->exec("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES ('2026-10-05', 12)"); };
        visits.open = []() -> std::function<bool()> {
            auto d = std::make_shared<CInpStat>();
            d->m_date->setDate(QDate(2026, 10, 5));
            d->m_count->setText("15");
            return [d] { return d->OdwCzytelni(); };
        };
        visits.changeElsewhere = [this](const QString&) { return Other("UPDATE uODWCZ SET ILOSC = 30 WHERE DT_ODW = '2026-10-05'"); };
        visits.stored = [this](const QString&) { return Scalar("SELECT ILOSC FROM uODWCZ WHERE DT_ODW = '2026-10-05'"); };
        visits.mine = [](const QString&) { return QStringLiteral("15"); };
        visits.deleteElsewhere = [this] { return Other("DELETE FROM uODWCZ WHERE DT_ODW = '2026-10-05'"); };
        visits.touchElsewhere = [this] { return Other("UPDATE uODWCZ SET ILOSC = ILOSC WHERE DT_ODW = '2026-10-05'"); };
        visits.exists = [this] { return Scalar("SELECT count(*) FROM uODWCZ WHERE DT_ODW = '2026-10-05'") != "0"; };
        m_writers << visits;

        // A reader's arrears in the repository window.
        SharedRowWriter arrears;
        arrears.name = "zaległość w repozytorium";
        arrears.written = QStringList{"ILOSC", "IDSZKOL"};
        arrears.asks = false;
        arrears.make = [this] {
            // The arrears start at the first school, whose id is needed only for the INSERT. The
            // second is kept in m_id2, and both the librarian and the other side move the row to
            // it.
            const QString first = m_repo->scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('Szkoła A', '2026-12-01') RETURNING id");
            m_id2 = m_repo->scalar("INSERT INTO uSzkola (nazwa, DATAM) VALUES ('Szkoła B', '2026-12-01') RETURNING id").toInt();
            return (m_id = m_repo->scalar(QStringLiteral("INSERT INTO uZaleglosci (ID_CZ, IDSZKOL, ILOSC) VALUES (1, %1, 2) RETURNING ID_ZAL")
                                              .arg(first))
                               .toInt()) > 0;
        };
        arrears.open = [this]() -> std::function<bool()> {
            auto arrears = std::make_shared<CArrears>(&m_repo->connection());
            ArrearsRow loaded;
            if (arrears->Load(m_id, loaded) != Loaded::Row)
                return {};
            // The loaded row is captured by value and stays as it was read. Save() gets it beside
            // the changed copy, so it can tell what the librarian changed and what somebody else
            // did.
            return [this, arrears, loaded] {
                ArrearsRow row = loaded;
                row.count = 5;
                row.schoolId = m_id2;
                return arrears->Save(row, &loaded);
            };
        };
        arrears.changeElsewhere = [this](const QString& c) {
            return m_repo->exec(QStringLiteral("UPDATE uZaleglosci SET %1 = %2 WHERE ID_ZAL = %3")
                                    .arg(c, c == "ILOSC" ? QStringLiteral("9") : QString::number(m_id2), QString::number(m_id)));
        };
        arrears.stored = [this](const QString& c) {
            return m_repo->scalar(QStringLiteral("SELECT %1 FROM uZaleglosci WHERE ID_ZAL = %2").arg(c, QString::number(m_id)));
        };
        arrears.mine = [this](const QString& c) { return c == "ILOSC" ? QStringLiteral("5") : QString::number(m_id2); };
        arrears.tellsGone = false;
        RowOf(arrears, "uZaleglosci", "ID_ZAL", &m_id, true);
        m_writers << arrears;

        // A return date changed on the loan card: a renewal made at another desk is not overwritten.
        SharedRowWriter card;
        card.name = "karta wypożyczeń";
        card.written = QStringList{"DT_ZWR"};
        card.kept = "NUM_PROLONGAT";
        card.asks = false;
        // A loan needs a reader and a copy, so both are created first: the reader's id goes to
        // m_id and the copy's to m_id2. The reader has this one loan, which is why the functions
        // below can find it by CZ_ID alone.
        card.make = [this] {
            m_id = Scalar("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, KLASA, SZK) VALUES ('Kowal', 'Ewa', 'Kowal Ewa', '3b', '') RETURNING ID").toInt();
            m_id2 = Scalar(Copy(1)).toInt();
            return m_db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '2026-12-01', '2026-12-15')")
                                  .arg(QString::number(m_id), QString::number(m_id2)));
        };
        card.open = [this]() -> std::function<bool()> {
            auto data = std::make_shared<CLoanCardData>(m_id, nullptr, &m_db->connection());
            // The return date as the card showed it, read before the other desk acts.
            // SetReturnDate() gets it with the new date: the card showed 2026-12-15, the librarian
            // enters 2026-12-31 and the other desk sets 2026-12-29.
            const QString shown = Scalar(QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE CZ_ID = %1").arg(m_id));
            return [this, data, shown] { return data->SetReturnDate(m_id2, "2026-12-31", shown) == CLoanCardData::DateSet::Done; };
        };
        card.changeElsewhere = [this](const QString& c) {
            return Other(QStringLiteral("UPDATE uWYPOZ SET %1 = %2 WHERE CZ_ID = %3")
                             .arg(c, c == "DT_ZWR" ? QStringLiteral("'2026-12-29'") : QStringLiteral("NUM_PROLONGAT + 1"), QString::number(m_id)));
        };
        card.stored = [this](const QString& c) { return Stored("uWYPOZ", "CZ_ID", m_id, c); };
        card.mine = [](const QString&) { return QStringLiteral("2026-12-31"); };
        // The loan returned at another desk.
        card.tellsGone = false;
        RowOf(card, "uWYPOZ", "CZ_ID", &m_id);
        m_writers << card;
    }

private slots:
    void initTestCase()
    {
        // The working folder, its LOG folder and the user's data folder are moved into the
        // temporary directory, so a test run leaves the user's own files alone. This is done
        // first, before the databases and connections are set up.
        VeyApp().m_workingFolder = m_home.path() + "/Korfin/VEY Lumetra";
        QVERIFY(QDir().mkpath(VeyApp().m_workingFolder + "/LOG"));
        qputenv("XDG_DATA_HOME", m_home.path().toUtf8());
        Writers();
        // One library and one repository; every row of the template starts from emptied tables.
        m_db = std::make_unique<TestDb::Fresh>(TestDb::Kind::Main);
        m_repo = std::make_unique<TestDb::Fresh>(TestDb::Kind::Repository);
        QVERIFY(m_db->ok() && m_repo->ok());
        // The main connection is closed before it gets the new connection string. It and m_other
        // are opened on the database of m_db as two more sessions beside the one m_db has.
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        m_other.SetDSN(m_db->connectionString());
        QVERIFY(m_other.Open());
    }
    void init()
    {
        // CASCADE also empties the tables that refer to those listed, without which PostgreSQL
        // refuses to truncate them. RESTART IDENTITY starts the id counters again, so ids do not
        // depend on which test rows ran before. PARAM is not listed and keeps its rows.
        QVERIFY(m_db->exec("TRUNCATE ZASOB, UBYTEK, KSIEGA_INW, SPOS_NAB, RODZ_UB, OPIS, SERVER, SLOWN_WYD, uCZYTL, ZESTAW, HASLA_OS, "
                           "SLOWA_KL, uODWCZ RESTART IDENTITY CASCADE"));
        QVERIFY(m_repo->exec("TRUNCATE uCzytl, uSzkola, uZaleglosci RESTART IDENTITY CASCADE"));
        // The parent rows are inserted after the tables are emptied and before a writer's make
        // uses their ids. A failed insert leaves 0 in its member, which the check at the end looks
        // for, so that a test row does not start without its parents.
        m_book = Scalar("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA) VALUES ('A', 'Szkolna') RETURNING KSINW_ID").toInt();
        m_wayA = Scalar("INSERT INTO SPOS_NAB (SPN_NUM, SPN_TEKST) VALUES (91, 'Zakup próbny') RETURNING SPN_ID").toInt();
        m_wayB = Scalar("INSERT INTO SPOS_NAB (SPN_NUM, SPN_TEKST) VALUES (92, 'Dar próbny') RETURNING SPN_ID").toInt();
        m_kindA = Scalar("INSERT INTO RODZ_UB (RUB_NUM, RUB_TEKST) VALUES (91, 'Ubytek A') RETURNING RUB_ID").toInt();
        m_kindB = Scalar("INSERT INTO RODZ_UB (RUB_NUM, RUB_TEKST) VALUES (92, 'Ubytek B') RETURNING RUB_ID").toInt();
        m_description = Scalar("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR) VALUES (10, 'Tytuł', 'Autor') RETURNING OPIS_ID").toInt();
        QVERIFY(m_book > 0 && m_wayB > 0 && m_kindB > 0 && m_description > 0);
    }
    void cleanupTestCase()
    {
        // The connections are closed before the objects that hold the databases are released, so
        // no session of this test is still on a database that goes away.
        m_other.Close();
        VeyApp().m_mainConnection.Close();
        m_db.reset();
        m_repo.reset();
    }

    // Qt Test calls a function named like the slot with _data added before the slot, to get its
    // rows. The rows refer to writers by their index in m_writers, so the list must not change
    // after initTestCase().
    void rowSavedUnchangedMeanwhileIsNoChange_data() { SharedRowWriters::AddTouchedRows(m_writers); }
    void rowSavedUnchangedMeanwhileIsNoChange()
    {
        QFETCH(int, writer);
        SharedRowWriters::RunTouched(m_writers.at(writer));
    }

    void rowDeletedMeanwhileIsNotWritten_data() { SharedRowWriters::AddGoneRows(m_writers); }
    void rowDeletedMeanwhileIsNotWritten()
    {
        // The name and the type must match the column the _data function adds: QFETCH finds it by
        // the name writer and expects an int.
        QFETCH(int, writer);
        SharedRowWriters::RunGone(m_writers.at(writer));
    }

    void noChangeLostNoFalseQuestion_data() { SharedRowWriters::AddRows(m_writers); }
    void noChangeLostNoFalseQuestion()
    {
        QFETCH(int, writer);
        // This test has a second column, because a writer is run once for each column changed
        // elsewhere; the two tests above act on the row as a whole.
        QFETCH(QString, column);
        SharedRowWriters::Run(m_writers.at(writer), column);
    }
};

// Creates the application object before the tests run, which the dialogs need, as Qt allows no
// widget without one. The moc file is included below it because a class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_MAIN(TestSharedRows)
#include "tst_shared_rows.moc"
