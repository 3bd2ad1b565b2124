/*
 * Loads a reader of uCZYTL into two copies, m_loaded as read and m_edited with the form's changes,
 * and saves or anonymises him. Save runs the duplicate checks, then locks the stored row and
 * merges: m_edited against m_loaded shows what changed here, the stored row against m_loaded what
 * changed elsewhere. m_table reads and writes whole rows, while m_query runs single statements.
 * Both use m_conn, so the lock, the write and the deletion of the web account fall in one
 * transaction.
 */
#include "CCzyt.h"

#include "db/AppContext.h"
#include "CUDS.h"
#include "CUDSWindows.h"
#include "db/Convert.h"
#include "db/PasswordDigest.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace {

// Removes white space at the start only; unlike trimmed(), it leaves the end of the text alone.
QString TrimLeft(const QString& s)
{
    int i = 0;
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return s.mid(i);
}

QString Cut47(const QString& s)
{
    // The result is at most 50 characters long: a text of 49 stays whole, one of 60 becomes its
    // first 47 and three dots.
    return s.size() >= 50 ? s.left(47) + QStringLiteral("...") : s;
}

} // namespace

CCzyt::CCzyt() : CCzyt(&VeyApp().m_mainConnection)
{
}

CCzyt::CCzyt(CSQLConnection* connection) : m_conn(connection)
{
    m_table.SetConnection(m_conn);
    m_query.SetConnection(m_conn);
    // Row locks (SELECT ... FOR UPDATE) need a plain forward cursor.
    m_query.SetCursorType(SQL_CURSOR_FORWARD_ONLY);
    m_loaded.Clear();
    m_edited.Clear();
    // ChangedBy falls back to the bare user number when this pointer is null.
    m_pUDS = GetUDS();
}

CCzyt::~CCzyt()
{
    m_table.Close();
    m_query.Close();
}

void CCzyt::Reset()
{
    m_loaded.Clear();
    m_edited.Clear();
    ClearLastBatch();
}

Loaded CCzyt::LoadById(int id)
{
    return Load(QString::number(id), false);
}

Loaded CCzyt::LoadByKod(const QString& kod)
{
    return Load(kod, true);
}

// Fills r by column position in uCZYTL, so the numbers here and in Save follow the table's column
// order, and a column put in between would shift those after it. r is touched only when a row was
// read; with NoRow or Failed it stays as the caller gave it.
Loaded CCzyt::ReadRow(const QString& condition, CReaderRecord& r)
{
    m_table.SetAutoKey(false);
    m_table.SetSource(QStringLiteral("uCZYTL"), QStringLiteral("*"));
    m_table.SetWhere(condition);
    const Loaded read = m_table.Open() ? m_table.RequeryRow() : Loaded::Failed;
    if (read == Loaded::Row) {
        r.Clear();
        r.ID = m_table.GetFieldInt(0);
        r.NAZW = m_table.GetFieldString(1);
        r.IMIE = m_table.GetFieldString(2);
        r.NAZIM = m_table.GetFieldString(3);
        r.KLASA = m_table.GetFieldString(4);
        r.SZK = m_table.GetFieldString(5);
        r.KOD = m_table.GetFieldString(6);
        r.ADRES = m_table.GetFieldString(7);
        r.TEL = m_table.GetFieldString(8);
        r.HASLO = m_table.GetFieldString(9);
        r.V = m_table.GetFieldInt(10);
        r.UWAGI = m_table.GetFieldString(11);
        r.DATAFT = m_table.GetFieldString(12);
        if (!m_table.IsFieldNull(13)) {
            r.FOTO = m_table.GetFieldBinary(13);
            r.FOTO_LEN = int(r.FOTO.size());
        }
        // The card code is stored as the UID's bytes and held as their upper-case hexadecimal digits.
        r.KODRFID = m_table.IsFieldNull(14) ? QString()
                                            : QString::fromLatin1(m_table.GetFieldBinary(14).toHex().toUpper());
        r.USERPR_ID = m_table.GetFieldInt(15);
        r.DATAPR = TrimLeft(m_table.GetFieldString(16));
        r.USERAM_ID = m_table.GetFieldInt(17);
        r.DATAAM = TrimLeft(m_table.GetFieldString(18));
        r.BD_ZRDLDN = m_table.GetFieldString(19);
        r.BD_INFODB = m_table.GetFieldString(20);
        r.BD_SPRZ = m_table.GetFieldString(21);
        r.PESEL = m_table.GetFieldString(22);
    }
    // Closed whatever the result, because Save opens the same table object again for its write.
    m_table.Close();
    return read;
}

// Reads into a local record first and copies it to m_loaded and m_edited only when a row came. Two
// equal copies mean "nothing changed here" to MergeOverStored, so they are set together.
Loaded CCzyt::Load(const QString& text, bool byKod)
{
    ClearLastBatch();
    CReaderRecord r;
    const Loaded read = ReadRow(byKod ? QStringLiteral("KOD='%1'").arg(QuoteSQL(text, true))
                                      : QStringLiteral("ID=%1").arg(StrToInt(text)),
                                r);
    if (read == Loaded::Row) {
        m_loaded = r;
        m_edited = r;
    }
    if (read == Loaded::Failed) {
        // Nothing of the reader loaded before is taken for this one.
        m_loaded.Clear();
        m_edited.Clear();
    }
    if (read == Loaded::NoRow && byKod) {
        m_loaded.KOD = text;
        m_edited = m_loaded;
    }
    return read;
}

// Does not read the reader already held again, so unsaved changes in m_edited survive. The copy
// may then be older than the stored row, which the merge in Save allows for.
Loaded CCzyt::LoadIfOther(int readerId)
{
    if (readerId == m_loaded.ID)
        return Loaded::Row;
    return LoadById(readerId);
}

void CCzyt::SetFoto(const QByteArray& bytes, int length)
{
    m_edited.FOTO = bytes.left(length);
    // Save goes by this length and not by the bytes: 0 stores NULL for the photo and for its date.
    m_edited.FOTO_LEN = length;
}

// A stored value of 32 characters that does not begin with "vey" is taken for a digest and shown
// as "vey" alone; other values are shown as they are stored.
QString CCzyt::GetHaslo() const
{
    if (m_loaded.HASLO.size() == 32 && !m_loaded.HASLO.startsWith(QStringLiteral("vey")))
        return QStringLiteral("vey");
    return m_loaded.HASLO;
}

// The counterpart of GetHaslo. "vey" alone means the field was not touched and keeps the stored
// value; without this case a plain open and save would replace the password. A longer text that
// begins with "vey" is stored as typed, and other texts are stored as their digest.
void CCzyt::SetHaslo(const QString& text)
{
    if (text == QStringLiteral("vey"))
        m_edited.HASLO = m_loaded.HASLO;
    else if (text.isEmpty())
        m_edited.HASLO.clear();
    else if (text.startsWith(QStringLiteral("vey")))
        m_edited.HASLO = text;
    else
        m_edited.HASLO = MakePasswordDigest(text);
}

bool CCzyt::Exec(const QString& sql)
{
    const bool ok = m_query.Execute(sql, 1);
    m_query.Close();
    return ok;
}

// Gives two answers: the return value says whether the statement ran, noRow whether it found
// nothing. Callers test the first before they trust the second. nr starts at 1, so noRow is true
// unless the query sets nr to 0.
bool CCzyt::Scalar(const QString& sql, QString& out, bool& noRow)
{
    int nr = 1;
    const bool ok = m_query.ExecScalarString(out, &nr, sql);
    noRow = nr != 0;
    return ok;
}

// The text begins with a line break because the messages put it straight after their colon or
// sentence. Teachers are shown without class and school.
QString CCzyt::FormatReaderInfo(const QString& name, const QString& klasa, const QString& szkola)
{
    if (ReaderGroups::IsTeacher(klasa))
        return QStringLiteral("\n nazwisko, imię: %1 (nauczyciel)").arg(name);
    QString s = QStringLiteral("\n nazwisko, imię: %1\n klasa: %2").arg(name, klasa);
    if (!szkola.isEmpty())
        s += QStringLiteral("\n szkoła: ") + szkola;
    return s;
}

// Returns 1 when a reader matches, 0 when none does and -1 when the query fails. An aggregate
// without GROUP BY gives one row even for no match, so the count decides and a missing row is a
// failure. The max() columns describe a single match exactly; with several, each is the maximum
// over all of them. The condition must come with its values quoted.
int CCzyt::FindSimilarReader(CSQLQuery& query, const QString& condition, QString& name, QString& klasa,
                             QString& szkola)
{
    const QString sql = QStringLiteral("SELECT count(*), max(nazw || ' ' || imie), max(klasa), max(szk) "
                                       "FROM uCZYTL WHERE ") + condition;
    int found = -1;
    if (query.Execute(sql, 1) && query.ToFirst() == Fetched::Row)
        found = query.GetInt(0) > 0 ? 1 : 0;
    if (found > 0) {
        name = query.GetString(1);
        klasa = query.GetString(2);
        szkola = query.GetString(3);
    }
    query.Close();
    return found;
}

// Tells who uses a code: 0 nobody, 1 a reader's barcode, 2 a copy's barcode, 3 a copy's inventory
// number, -1 when a query failed. The first match wins, in the order reader, inventory number,
// copy barcode.
int CCzyt::FindInwKod(const QString& code, bool noInventoryNumber)
{
    const QString c = QuoteSQL(code, true);
    QString out;
    bool noRow = true;
    if (!Scalar(QStringLiteral("select kod from uczytl where kod='%1'").arg(c), out, noRow))
        return -1;
    if (!noRow)
        return 1;
    int number = 0, book = -1;
    // With noInventoryNumber the code is not read as an inventory number at all, and the search
    // goes on to the copy barcodes.
    const Loaded inventory = noInventoryNumber ? Loaded::NoRow : CUDS::ReadInventoryNumber(m_conn, code, number, book);
    if (inventory == Loaded::Failed)
        return -1;
    if (inventory == Loaded::Row) {
        if (!Scalar(QStringLiteral("select zas_nri from zasob where zas_nri=%1 and zas_ksinw_id=%2 "
                                   "and zks_ub_id is NULL and zas_status = 0")
                        .arg(QString::number(number), QString::number(book)),
                    out, noRow))
            return -1;
        if (!noRow)
            return 3;
    }
    if (!Scalar(QStringLiteral("select zas_barcod from zasob where zas_barcod='%1'").arg(c), out, noRow))
        return -1;
    return noRow ? 0 : 2;
}

// Searches in the same order and with the same result codes as FindInwKod, and also gives three
// texts. For a reader they are school, name and class; for a copy inventory number, author and
// title. That is why CheckDuplicates hands them to FormatReaderInfo as b, c, a. With 0 or -1 the
// three strings stay as they were.
int CCzyt::DescribeCode(const QString& code, QString& a, QString& b, QString& c)
{
    const QString q = QuoteSQL(code, true);
    CSQLQuery query;
    query.SetConnection(m_conn);
    if (!query.Execute(QStringLiteral("select kod, nazw, imie, klasa, szk from uczytl where kod='%1'").arg(q), 1))
        return -1;
    const Fetched reader = query.ToFirst();
    if (reader == Fetched::Failed) {
        query.Close();
        return -1;
    }
    if (reader == Fetched::Row) {
        a = query.GetString(4);
        b = query.GetString(1) + QLatin1Char(' ') + query.GetString(2);
        c = query.GetString(3);
        query.Close();
        return 1;
    }
    // Closed before the lambda below runs its own select on the same query object.
    query.Close();
    // Gives 1, 0 or -1 for found, none or failed; the callers turn a 1 into 3 or 2, depending on
    // what they searched by.
    auto copyTexts = [&](const QString& where) -> int {
        if (!query.Execute(QStringLiteral("select zas_barcod_char, cast(zas_nri as varchar) || ksinw_wyr_lit, "
                                          "opis_autor, opis_tytul from zasob_ksinw where ") + where, 1))
            return -1;
        const Fetched copy = query.ToFirst();
        int found = copy == Fetched::Failed ? -1 : 0;
        if (copy == Fetched::Row) {
            a = query.GetString(1);
            b = Cut47(query.GetString(2));
            c = Cut47(query.GetString(3));
            found = 1;
        }
        query.Close();
        return found;
    };
    int number = 0, book = -1;
    const Loaded inventory = CUDS::ReadInventoryNumber(m_conn, code, number, book);
    if (inventory == Loaded::Failed)
        return -1;
    if (inventory == Loaded::Row) {
        const int r = copyTexts(QStringLiteral("zas_nri=%1 and zas_ksinw_id=%2 and zks_ub_id is NULL and "
                                               "zas_status = 0").arg(QString::number(number), QString::number(book)));
        // No copy under this inventory number does not end the search, since the same code may
        // still be a copy's barcode.
        if (r != 0)
            return r < 0 ? -1 : 3;
    }
    const int r = copyTexts(QStringLiteral("zas_barcod_char='%1'").arg(q));
    return r < 0 ? -1 : (r ? 2 : 0);
}

bool CCzyt::HasLoans()
{
    int n = 0;
    // An unanswered question counts as "has loans": nothing is done to the reader on a guess.
    if (!m_query.ExecScalarInt(n, QStringLiteral("select count(*) from uWypoz where CZ_ID = %1").arg(m_loaded.ID)))
        return true;
    return n > 0;
}

// Returns 1 with the new number in both copies, or 0 with both unchanged when no positive number
// came.
int CCzyt::AllocateId()
{
    const int id = m_query.GetIdentity();
    if (id <= 0)
        return 0;
    m_loaded.ID = id;
    m_edited.ID = id;
    return 1;
}

// The duplicate checks of a save; 0 when the edited reader may be stored, else the result code after
// its message (9 when the barcode check itself failed).
int CCzyt::CheckDuplicates()
{
    const CReaderRecord& e = m_edited;
    QString a, b, c;
    // The barcode is looked up first but judged last, so a clash of PESEL, personal data or card
    // is told before one of the barcode. With an empty barcode kind stays 0, which means no clash.
    int kind = 0;
    if (!e.KOD.isEmpty())
        kind = DescribeCode(e.KOD, a, b, c);
    const QString self = FormatReaderInfo(e.NAZW + QLatin1Char(' ') + e.IMIE, e.KLASA, e.SZK);
    // Another active reader under the condition: 1 (his name, class and school given), 0 none; -1 when
    // the check cannot be made (told: a check that cannot be made saves nothing).
    const auto another = [&](const QString& condition, const QString& what, QString& n, QString& k, QString& s) {
        const int found =
            FindSimilarReader(m_query, QStringLiteral("V=1 AND ID<>%1 AND ").arg(e.ID) + condition, n, k, s);
        if (found < 0)
            Sql::TellReadFailure(what, m_query.GetErrorText());
        return found;
    };
    QString name, klasa, szk;
    const int same = another(QStringLiteral("NAZW='%1' AND IMIE='%2' AND KLASA='%3' AND SZK='%4'")
                                 .arg(QuoteSQL(e.NAZW, true), QuoteSQL(e.IMIE, true), QuoteSQL(e.KLASA, true), QuoteSQL(e.SZK, true)),
                             QStringLiteral("czytelników o tych samych danych"), name, klasa, szk);
    if (same < 0)
        return 9;
    // Equal data found above waits in same until the PESEL has been checked: when both clash, the
    // result is 4 and not 1. The second search has its own variables so that the texts of the
    // first one survive for its message.
    if (!e.PESEL.isEmpty()) {
        QString n2, k2, s2;
        const int samePesel = another(QStringLiteral("PESEL='%1'").arg(QuoteSQL(e.PESEL, true)),
                                      QStringLiteral("czytelników o tym samym numerze PESEL"), n2, k2, s2);
        if (samePesel < 0)
            return 9;
        if (samePesel > 0) {
            VeyMessageBox(QStringLiteral("W bazie istnieje już czytelnik o numerze PESEL %1; jego dane:%2\n\n"
                                         "Nie można zapisać czytelnika: %3")
                              .arg(e.PESEL, FormatReaderInfo(n2, k2, s2), self));
            return 4;
        }
    }
    if (same > 0) {
        VeyMessageBox(QStringLiteral("W bazie istnieje już czytelnik o tych samych danych, to znaczy:%1\n\n"
                                     "Nie można zapisać czytelnika").arg(FormatReaderInfo(name, klasa, szk)));
        return 1;
    }
    // One card belongs to one reader.
    if (!e.KODRFID.isEmpty() && e.KODRFID != m_loaded.KODRFID) {
        QString n3, k3, s3;
        const int sameCard = another(QStringLiteral("KODRFID=decode('%1', 'hex')").arg(QuoteSQL(e.KODRFID, true)),
                                     QStringLiteral("czytelników o tym samym kodzie RFID"), n3, k3, s3);
        if (sameCard < 0)
            return 9;
        if (sameCard > 0) {
            VeyMessageBox(QStringLiteral("Inny czytelnik (%1) posiada już kod tej karty RFID!\n\nNie można zapisać "
                                         "czytelnika: %2")
                              .arg(n3, self));
            return 2;
        }
    }
    // DescribeCode does not leave out the edited reader, so his own barcode comes back as kind 1;
    // the comparison with the loaded one lets him keep it. A failed lookup (-1) matches neither
    // case below and ends as 9.
    if (kind != 0 && e.KOD != m_loaded.KOD) {
        if (kind == 1) {
            VeyMessageBox(QStringLiteral("W bazie istnieje już czytelnik o kodzie kreskowym %1; jego dane:%2\n\n"
                                         "Nie można zapisać czytelnika: %3")
                              .arg(e.KOD, FormatReaderInfo(b, c, a), self));
            return 2;
        }
        if (kind == 2 || kind == 3) {
            VeyMessageBox(QStringLiteral("W bazie istnieje już książka o kodzie kreskowym %1; jej dane:\n autor: %2\n"
                                         " tytuł: %3\n nr inw.: %4\n\nNie można zapisać czytelnika: %5")
                              .arg(e.KOD, b, c, a, self));
            return 2;
        }
        VeyMessageBox(QStringLiteral("Błąd przy sprawdzaniu konfliktów kodów kreskowych."));
        return 9;
    }
    return 0;
}

// Returns 1 when the reader was stored, otherwise 0 with the cause in m_saveResult: 1 the same
// personal data, 2 card or barcode taken, 4 PESEL taken, 8 deleted elsewhere or overwriting
// declined, 9 any other failure. After success it is 0. It starts at 9, so a return that sets
// nothing counts as a failure.
int CCzyt::Save()
{
    m_saveResult = 9;
    const int check = CheckDuplicates();
    if (check != 0) {
        m_saveResult = check;
        return 0;
    }
    CSQLConnection& conn = *m_conn;
    // The work is done on a copy. m_loaded and m_edited change only after the commit, so after a
    // failed save the user's input is still there for another try.
    CReaderRecord e = m_edited;
    e.NAZIM = e.NAZW + QLatin1Char(' ') + e.IMIE;
    e.V = 1;
    // A reader with ID 0 has no stored row, so the loop below only opens the transaction for him
    // and merges nothing.
    const bool isNew = e.ID == 0;
    // An existing reader is written over his row as stored now, locked until the end: what this save
    // changed goes over it, what other desks changed since the load stays (and is told).
    StoredMerge merge;
    // Each pass opens a new transaction, because the lock is given up before the user is asked.
    // After a Yes the row is locked and merged again, so a change stored while the box was open is
    // noticed as well.
    for (;;) {
        if (!conn.BeginTrans()) {
            VeyMessageBox(QStringLiteral("CCzyt::Save : BeginTran() ERROR"), Vey::MB_ICONERROR);
            return 0;
        }
        if (isNew)
            break;
        const MergeOutcome outcome = MergeOverStored(e, merge);
        if (outcome == MergeOutcome::Merged)
            break;
        // No box is open while the row is locked.
        conn.RollbackTrans();
        if (outcome == MergeOutcome::Failed) {
            if (conn.m_linkLost)
                VeyMessageBox(LostLinkMessage(), Vey::MB_ICONERROR);
            return 0;
        }
        if (outcome == MergeOutcome::Deleted) {
            m_saveResult = 8;
            VeyMessageBox(QStringLiteral("Czytelnik został w międzyczasie usunięty na innym stanowisku.\n\nNie zapisano zmian."),
                          Vey::MB_OK | Vey::MB_ICONWARNING);
            return 0;
        }
        if (VeyMessageBox(merge.question, Vey::MB_OVERWRITE_QUESTION) != Vey::IDYES) {
            m_saveResult = 8;
            return 0;
        }
    }
    m_table.SetAutoKey(true);
    m_table.SetSource(QStringLiteral("uCZYTL"), QStringLiteral("*"));
    m_table.SetWhere(isNew ? QString() : QStringLiteral("ID=%1").arg(e.ID));
    // Why the database did not store the reader, for the message.
    QString reason;
    bool ok = m_table.Open();
    // MergeOverStored closed the table after its reading, so the row is fetched again to be
    // updated. No row here fails the save.
    if (ok && !isNew)
        ok = m_table.Requery() && m_table.HasRow();
    if (ok) {
        auto text = [&](int col, const QString& v) { m_table.SetFieldString(col, v); };
        text(1, e.NAZW);
        text(2, e.IMIE);
        text(3, e.NAZIM);
        text(4, e.KLASA);
        text(5, e.SZK);
        // An empty barcode is stored as NULL, like an empty card code and PESEL below. NULL equals
        // nothing in SQL, so readers without these values do not match each other in a search.
        if (e.KOD.isEmpty())
            m_table.SetFieldNull(6);
        else
            text(6, e.KOD);
        text(7, e.ADRES);
        text(8, e.TEL);
        text(9, e.HASLO);
        m_table.SetFieldInt(10, 1);
        text(11, e.UWAGI);
        // Photo and photo date are stored or cleared together, so no date stays behind without its
        // photo.
        if (e.FOTO_LEN > 0) {
            text(12, e.DATAFT);
            m_table.SetFieldBinary(13, e.FOTO.left(e.FOTO_LEN));
        } else {
            m_table.SetFieldNull(12);
            m_table.SetFieldNull(13);
        }
        if (e.KODRFID.isEmpty())
            m_table.SetFieldNull(14);
        else
            m_table.SetFieldBinary(14, QByteArray::fromHex(e.KODRFID.toLatin1()));
        text(19, e.BD_ZRDLDN);
        text(20, e.BD_INFODB);
        text(21, e.BD_SPRZ);
        if (e.PESEL.isEmpty())
            m_table.SetFieldNull(22);
        else
            text(22, e.PESEL);
        if (e.USERAM_ID > 0)
            m_table.SetFieldInt(17, e.USERAM_ID);
        else
            m_table.SetFieldNull(17);
        text(18, e.DATAAM);
        // The creation stamp is written only with a new reader; for an existing one columns 15 and
        // 16 are not set and keep what is stored.
        if (isNew) {
            if (e.USERPR_ID > 0)
                m_table.SetFieldInt(15, e.USERPR_ID);
            else
                m_table.SetFieldNull(15);
            text(16, e.DATAPR);
            ok = m_table.Insert();
        } else {
            ok = m_table.Update();
        }
    }
    if (!ok)
        reason = m_table.GetErrorText();
    // Close stands before ok so that it also runs after a failure, and a Close that fails makes
    // the save fail too.
    ok = m_table.Close() && ok;
    if (ok && isNew) {
        // The new reader's number comes from the insert just made on this connection. Without a
        // valid one the save is given up, since the deletion below and the later copies need the
        // ID.
        ok = conn.m_lastIdentityValid && conn.m_lastIdentity > 0;
        e.ID = int(conn.m_lastIdentity);
        if (!ok)
            reason = QStringLiteral("baza danych nie podała numeru nowego czytelnika");
    }
    // Only this reader's web-catalogue account is dropped, and only together with the saved data.
    if (ok) {
        ok = Exec(QStringLiteral("DELETE FROM OPACUSR WHERE ID=%1").arg(e.ID));
        if (!ok)
            reason = m_query.GetErrorText();
    }
    const bool committed = ok && conn.CommitTrans();
    if (ok && !committed)
        reason = QStringLiteral("nie udało się zatwierdzić transakcji");
    if (committed) {
        m_saveResult = 0;
        // From here on both copies agree and carry the ID, so a second save updates this row and
        // does not insert the reader once more.
        m_loaded = e;
        m_edited = e;
        // Told only now, when the changes are stored and no lock is held while the box is open.
        if (!merge.kept.isEmpty())
            VeyMessageBox(merge.kept, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return 1;
    }
    // Rolled back before the checks below, because PostgreSQL refuses further queries in a
    // transaction in which a statement has failed.
    if (conn.InTransaction())
        conn.RollbackTrans();
    // Without a connection the checks below could not run, so only the loss is told.
    if (conn.m_linkLost) {
        VeyMessageBox(LostLinkMessage(), Vey::MB_ICONERROR);
        return 0;
    }
    // Another workstation may have stored the same reader meanwhile: the database refused it, and the
    // checks now name the reader it clashes with.
    const int again = CheckDuplicates();
    m_saveResult = again != 0 ? again : 9;
    // A clash or a failed check has already shown its own message; the general one is for the case
    // where the checks found nothing.
    if (again == 0) {
        // The database's reason, as its message gives it (the first lines), or that none came.
        reason = reason.trimmed().section(QLatin1Char('\n'), 0, 2).simplified();
        VeyMessageBox(QStringLiteral("Nie można zapisać czytelnika:%1\n\nPowód: %2")
                          .arg(FormatReaderInfo(e.NAZW + QLatin1Char(' ') + e.IMIE, e.KLASA, e.SZK),
                               reason.isEmpty() ? QStringLiteral("baza danych nie podała przyczyny.") : reason));
    }
    return 0;
}

QString CCzyt::ChangedBy(const CReaderRecord& stored) const
{
    // Who made the last change, as the row says; a change that left no mark (the promotion, the
    // synchronisation of its data, the default passwords) names none.
    if (stored.DATAAM == m_loaded.DATAAM && stored.USERAM_ID == m_loaded.USERAM_ID)
        return QString();
    QString who = QStringLiteral(" (ostatnia zmiana: ") + stored.DATAAM;
    // The user is named only when the number differs from the loaded one. If the same user saved
    // again, the date stands alone.
    if (stored.USERAM_ID > 0 && stored.USERAM_ID != m_loaded.USERAM_ID)
        who += QStringLiteral(", ") + (m_pUDS ? m_pUDS->GetNameById(stored.USERAM_ID, QStringLiteral("użytkownik usunięty"))
                                              : QString::number(stored.USERAM_ID));
    return who + QLatin1Char(')');
}

// Locks the stored row and compares it field by field with m_loaded and m_edited. Merged puts the
// row to be written into e. Asked fills merge.question, and Save rolls back, shows it and calls
// again with the same merge, which carries the agreement. With Asked, Deleted and Failed e is left
// unchanged. It must run inside a transaction, or the lock would end with its own statement.
CCzyt::MergeOutcome CCzyt::MergeOverStored(CReaderRecord& e, StoredMerge& merge)
{
    QString out;
    bool noRow = true;
    // The lock comes before the reading, so the row read next cannot be changed by another desk
    // until this transaction ends.
    if (!Scalar(QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR UPDATE").arg(e.ID), out, noRow))
        return MergeOutcome::Failed;
    CReaderRecord stored;
    const Loaded read = noRow ? Loaded::NoRow : ReadRow(QStringLiteral("ID=%1").arg(e.ID), stored);
    if (read == Loaded::Failed)
        return MergeOutcome::Failed;
    // A reader deleted since the load is not brought back by this save (one loaded deleted is).
    if (read == Loaded::NoRow || (stored.V == 0 && m_loaded.V != 0))
        return MergeOutcome::Deleted;
    // Starts from the stored row, so fields not changed here keep their present values and not the
    // older ones of m_loaded.
    CReaderRecord merged = stored;
    QStringList kept, clashing;
    QList<int> clashes;
    const auto named = [&](int field) {
        const QString text = stored.FieldText(field);
        return text.isEmpty() ? CReaderRecord::FieldName(field) : CReaderRecord::FieldName(field) + QStringLiteral(": ") + text;
    };
    for (int field = 0; field < CReaderRecord::kFieldCount; ++field) {
        const bool changedHere = !m_edited.SameField(m_loaded, field);
        const bool changedThere = !stored.SameField(m_loaded, field);
        if (changedHere) {
            // A Yes holds only for the value the user was shown: if the field has been changed
            // once more since then, it counts as a clash again.
            const bool agreed = merge.agreedFields.contains(field) && stored.SameField(merge.agreed, field);
            // With a loaded TEL of 111 and 222 entered here, a stored 333 is a clash. A stored 222
            // is none, as both desks want the same. If nothing was entered here, the stored 333
            // stays and is listed in kept.
            if (changedThere && !stored.SameField(m_edited, field) && !agreed) {
                clashes << field;
                clashing << named(field);
            }
            // Taken even when the field clashes; in that case merged is dropped and the next pass
            // builds it anew.
            merged.TakeField(m_edited, field);
        } else if (changedThere) {
            kept << named(field);
        }
    }
    const QString who = ChangedBy(stored);
    if (!clashes.isEmpty()) {
        merge.agreed = stored;
        merge.agreedFields = clashes;
        merge.question = QStringLiteral("Dane czytelnika zmieniono w międzyczasie na innym stanowisku%1: %2.\n\n"
                                        "Czy zapisać zmiany z tego okna mimo to (zmiany z innego stanowiska w tych "
                                        "polach zostaną zastąpione)?")
                             .arg(who, clashing.join(QStringLiteral("; ")));
        return MergeOutcome::Asked;
    }
    merge.kept = kept.isEmpty() ? QString()
                                : QStringLiteral("Dane czytelnika zmieniono w międzyczasie na innym stanowisku%1: %2.\n\n"
                                                 "Te zmiany zachowano; zmiany z tego okna zapisano razem z nimi.")
                                      .arg(who, kept.join(QStringLiteral("; ")));
    // The change stamp is this save's; the creation stays as stored.
    merged.NAZIM = merged.NAZW + QLatin1Char(' ') + merged.IMIE;
    merged.V = 1;
    merged.USERAM_ID = e.USERAM_ID;
    merged.DATAAM = e.DATAAM;
    e = merged;
    return MergeOutcome::Merged;
}

QString CCzyt::LostLinkMessage()
{
    return QStringLiteral("Utracono połączenie z bazą danych. Zmiany nie zostały zapisane.");
}

// Empties the reader's personal data and sets V to 0 but keeps the row, so rows that refer to his
// ID still find it. Returns 0 when loans forbid it or could not be counted; 1 covers a finished
// deletion, a No to the question and an error already told, so it is no proof that he was deleted.
int CCzyt::UsunCzytelnika(int id)
{
    const QString loans = QStringLiteral("Nie można usunąć czytelnika - ma wypożyczone książki.");
    int n = CUDS::NoRow;
    QString error;
    // This count runs without a lock and spares the user the question when there are loans. The
    // count that decides is made again below, under the lock on the reader's row.
    if (m_pUDS && !m_pUDS->GetSQLInt(QStringLiteral("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(id), n, &error)) {
        // A check that could not be made lets nothing be deleted.
        Sql::TellReadFailure(QStringLiteral("wypożyczeń czytelnika"), error);
        return 0;
    }
    if (n != 0) {
        VeyMessageBox(loans);
        return 0;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć tego czytelnika ?"),
                      Vey::MB_YESNO | Vey::MB_DEFBUTTON2) != Vey::IDYES)
        return 1;
    CSQLConnection& conn = *m_conn;
    if (!conn.BeginTrans()) {
        VeyMessageBox(QStringLiteral("UsunCzytelnika ERR Open"));
        return 1;
    }
    // The reader's row stays locked until the end, so no loan can be added between the check and the
    // anonymisation (a loan locks the reader's row for share).
    QString out;
    bool noRow = true;
    // A row that no longer exists makes ok false, so the steps below are skipped and the method
    // ends at its rollback.
    bool ok = Scalar(QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR UPDATE").arg(id), out, noRow) && !noRow;
    int count = -1;
    if (ok)
        ok = m_query.ExecScalarInt(count, QStringLiteral("SELECT COUNT(*) FROM uWYPOZ WHERE CZ_ID=%1").arg(id));
    // Loans added since the first count stop the deletion. The rollback comes first, so the row is
    // not locked while the box is open.
    if (ok && count != 0) {
        conn.RollbackTrans();
        VeyMessageBox(loans);
        return 0;
    }
    if (ok) {
        // The deletion is the reader's last change: it dates the row (a synchronisation goes by that date).
        const int user = m_pUDS ? m_pUDS->Windows().m_userId : 0;
        // %1 is used twice: reader 15 gets the NAZIM 'ŻŻ15', which keeps anonymised readers apart.
        ok = Exec(QStringLiteral("UPDATE uCZYTL SET NAZW='Czytelnik', IMIE='Usunięty', NAZIM='ŻŻ%1', KOD=NULL, "
                                 "ADRES='', TEL='', HASLO='', UWAGI='', V=0, DATAFT=NULL, FOTO=NULL, PESEL=NULL, "
                                 "KODRFID=NULL, DATAAM='%2', USERAM_ID=%3 WHERE ID=%1")
                      .arg(QString::number(id), DateFromToday(0),
                           user > 0 ? QString::number(user) : QStringLiteral("NULL")));
        // His current reservations end with him (they would hold the copies until their pick-up time)
        // and so do his reminders.
        ok = ok && Exec(QStringLiteral("UPDATE uZAM SET STATUS=3 WHERE CZ_ID=%1 AND STATUS=1").arg(id)) &&
             Exec(QStringLiteral("UPDATE uUPOM SET V=0 WHERE CZ_ID=%1 AND V<>0").arg(id));
        if (!ok)
            VeyMessageBox(QStringLiteral("UsunCzytelnika ERR UpdateData"));
    }
    if (ok) {
        ok = Exec(QStringLiteral("DELETE FROM OPACUSR WHERE ID = %1").arg(id));
        if (!ok)
            VeyMessageBox(QStringLiteral("Błąd podczas usuwania zalogowanego użytkownika!"), Vey::MB_ICONERROR);
    }
    if (ok && conn.CommitTrans())
        return 1;
    // Reached after a failed step as well as after a failed commit; a step that has told its own
    // error is followed by the general message below.
    if (conn.InTransaction())
        conn.RollbackTrans();
    VeyMessageBox(conn.m_linkLost ? LostLinkMessage() : QStringLiteral("UsunCzytelnika ERR Close"));
    return 1;
}
