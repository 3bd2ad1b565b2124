/*
 * Loads, checks, saves and deletes one reader of the repository database and keeps his link to
 * this institution. Each of the two databases has a pair of records, as loaded and as edited;
 * HasChanges compares the repository pair, and an update goes through only while the stored row
 * still matches the loaded record. Save locks the table, asks Refusal about clashes, writes and
 * commits, and only then sees to the link. An existing reader must be loaded before he is edited,
 * because the ID in the edited record decides between update and insert.
 */
#include "CRepositoryReader.h"
#include "CRepositorySync.h"

#include "circulation/CCzyt.h"
#include "circulation/CUDS.h"
#include "db/CSQLConnection.h"
#include "db/Convert.h"
#include "db/PasswordDigest.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace {

QString T(const QString& s) { return Sql::QuoteLiteral(s); }
// An id of zero or less means no user and is written as SQL NULL.
QString UserId(int id) { return id > 0 ? QString::number(id) : QStringLiteral("NULL"); }
// Trimming serves only the test: two blanks become NULL, but " 12 " is quoted with its blanks.
QString OrNull(const QString& s) { return s.trimmed().isEmpty() ? QStringLiteral("NULL") : T(s); }

// Fills %1..%99 in one pass, so that a value holding "%n" is never filled again.
QString Fill(const QString& text, const QStringList& values)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit()) {
            qsizetype j = i + 1;
            int n = 0;
            // At most two digits belong to a placeholder: "%14" is value 14, while "%100" is value
            // 10 followed by a plain "0".
            while (j < text.size() && text[j].isDigit() && j < i + 3)
                n = n * 10 + text[j++].digitValue();
            // A number outside the list, such as %0 or %20 with 19 values, is no placeholder; its
            // percent sign is copied as it stands and the digits follow as ordinary text.
            if (n >= 1 && n <= values.size()) {
                out += values[n - 1];
                // The loop's own increment then lands on the first character after the digits, so
                // placeholders standing side by side, like "%13%14", are both filled.
                i = j - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// A cut text is exactly 50 characters long, 47 plus three dots; one of 49 is left whole.
QString Cut47(const QString& s) { return s.size() >= 50 ? s.left(47) + QStringLiteral("...") : s; }

} // namespace

CRepositoryReader::CRepositoryReader(CSQLConnection* repository, CSQLConnection* main, int school)
    : m_repo(repository), m_main(main), m_school(school)
{
    Reset();
}

void CRepositoryReader::Reset()
{
    m_loaded.Clear();
    m_edited.Clear();
    m_localLoaded.Clear();
    m_localEdited.Clear();
}

// Reads a reader by ID or by code and fills both repository records alike, so that he starts
// without changes. A failed read empties both, which keeps a half-read reader from being edited
// and saved.
Loaded CRepositoryReader::Load(const QString& key, bool byCode)
{
    QList<QStringList> rows;
    const QString cond = byCode ? QStringLiteral("KOD = ") + T(key) : QStringLiteral("ID = %1").arg(key.toInt());
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT ID, NAZW, IMIE, KLASA, SZK, KOD, ADRES, TEL, HASLO, V, UWAGI, DATAFT, "
                                          "USERPR_ID, DATAPR, USERAM_ID, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL, NAZIM "
                                          "FROM uCzytl WHERE ") + cond,
                   rows, &m_readError)) {
        m_loaded.Clear();
        m_edited.Clear();
        return ::Loaded::Failed;
    }
    if (rows.isEmpty()) {
        // A code nobody has is kept in both records: the form can go on with a new reader under
        // that code, and HasChanges does not take the code itself for an edit.
        if (byCode) {
            m_loaded.KOD = key;
            m_edited = m_loaded;
        }
        return ::Loaded::NoRow;
    }
    const QStringList& c = rows.first();
    m_loaded.Clear();
    m_edited.Clear();
    // The indexes follow the column order of the SELECT above. LoadLocalReader has its own order,
    // with V at 19 instead of 9, so neither list can be copied to the other.
    m_loaded.ID = c[0].toInt();
    m_loaded.NAZW = c[1];
    m_loaded.IMIE = c[2];
    m_loaded.KLASA = c[3];
    m_loaded.SZK = c[4];
    m_loaded.KOD = c[5];
    m_loaded.ADRES = c[6];
    m_loaded.TEL = c[7];
    m_loaded.HASLO = c[8];
    m_loaded.V = c[9].toInt();
    m_loaded.UWAGI = c[10];
    m_loaded.DATAFT = c[11];
    m_loaded.USERPR_ID = c[12].toInt();
    m_loaded.DATAPR = c[13].trimmed();
    m_loaded.USERAM_ID = c[14].toInt();
    m_loaded.DATAAM = c[15].trimmed();
    m_loaded.BD_ZRDLDN = c[16];
    m_loaded.BD_INFODB = c[17];
    m_loaded.BD_SPRZ = c[18];
    m_loaded.PESEL = c[19];
    m_loaded.NAZIM = c[20];
    QList<int> inst;
    if (!Sql::Ints(m_repo, QStringLiteral("SELECT ID_SZK FROM uSzkCzytl WHERE ID_CZ = %1").arg(m_loaded.ID), inst,
                   &m_readError)) {
        // A reader without the institutions he has is no reader to edit.
        m_loaded.Clear();
        m_edited.Clear();
        return ::Loaded::Failed;
    }
    m_loaded.institutions = inst;
    m_edited = m_loaded;
    return ::Loaded::Row;
}

// The counterpart of Load for the library's own database. It fills the local pair of records and
// leaves the repository pair alone, so both versions of a reader can be held side by side.
Loaded CRepositoryReader::LoadLocalReader(const QString& key, bool byCode)
{
    QList<QStringList> rows;
    const QString cond = byCode ? QStringLiteral("KOD = ") + T(key) : QStringLiteral("ID = %1").arg(key.toInt());
    if (!Sql::Rows(m_main, QStringLiteral("SELECT ID, NAZW, IMIE, KLASA, SZK, KOD, ADRES, TEL, HASLO, UWAGI, DATAFT, "
                                          "USERPR_ID, DATAPR, USERAM_ID, DATAAM, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL, V, NAZIM "
                                          "FROM uCZYTL WHERE ") + cond,
                   rows, &m_readError))
        return ::Loaded::Failed;
    if (rows.isEmpty()) {
        if (byCode) {
            m_localLoaded.KOD = key;
            m_localEdited = m_localLoaded;
        }
        return ::Loaded::NoRow;
    }
    const QStringList& c = rows.first();
    CReaderRecord& r = m_localLoaded;
    r.Clear();
    r.ID = c[0].toInt();
    r.NAZW = c[1];
    r.IMIE = c[2];
    r.KLASA = c[3];
    r.SZK = c[4];
    r.KOD = c[5];
    r.ADRES = c[6];
    r.TEL = c[7];
    r.HASLO = c[8];
    r.UWAGI = c[9];
    r.DATAFT = c[10];
    r.USERPR_ID = c[11].toInt();
    r.DATAPR = c[12];
    r.USERAM_ID = c[13].toInt();
    r.DATAAM = c[14];
    r.BD_ZRDLDN = c[15];
    r.BD_INFODB = c[16];
    r.BD_SPRZ = c[17];
    r.PESEL = c[18];
    r.V = c[19].toInt();
    r.NAZIM = c[20];
    m_localEdited = r;
    return ::Loaded::Row;
}

// Gives the reader's id in the given institution's own library. The result is 0 when no reader is
// loaded, the institution is not valid or the link cannot be read, and a negative stored value is
// raised to 0, so callers need to test only for a positive id.
int CRepositoryReader::LocalIdAt(int institution)
{
    if (m_loaded.ID == 0 || institution <= 0)
        return 0;
    int id = 0;
    if (!Sql::ScalarInt(m_repo, QStringLiteral("SELECT ID_CZ_LOKAL FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ = %2")
                                    .arg(QString::number(institution), QString::number(m_loaded.ID)),
                        id))
        return 0;
    return qMax(0, id);
}

// A stored value of 32 characters that does not begin with "vey" is not shown; the word "vey"
// stands in for it. SetHaslo knows the same word as "not changed", so the two methods must be
// altered together.
QString CRepositoryReader::GetHaslo() const
{
    if (m_loaded.HASLO.size() == 32 && !m_loaded.HASLO.startsWith(QStringLiteral("vey")))
        return QStringLiteral("vey");
    return m_loaded.HASLO;
}

void CRepositoryReader::SetHaslo(const QString& text)
{
    // This test has to come before the prefix test below: an untouched field brings back "vey",
    // and without it that word itself would replace the stored password.
    if (text == QStringLiteral("vey"))
        m_edited.HASLO = m_loaded.HASLO;
    else if (text.isEmpty())
        m_edited.HASLO.clear();
    else if (text.startsWith(QStringLiteral("vey")))
        m_edited.HASLO = text;
    else
        m_edited.HASLO = MakePasswordDigest(text);
}

// Changes only the edited record; the link row is written or deleted by Save. Only the institution
// this object was made for can be assigned or removed.
void CRepositoryReader::SetAssignment(int institution, bool remove)
{
    if (institution != m_school) {
        VeyMessageBox(QStringLiteral("Nie można zmienić przypisania do innej placówki!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // The list must hold no institution twice, because HasChanges compares the lists by size and
    // membership.
    if (remove)
        m_edited.institutions.removeAll(institution);
    else if (!m_edited.institutions.contains(institution))
        m_edited.institutions.append(institution);
}

// Compares the fields a user can edit. NAZIM is left out because Save builds it from the names,
// and so are V and the user and date fields.
int CRepositoryReader::HasChanges() const
{
    const CRepositoryReaderRecord& a = m_loaded;
    const CRepositoryReaderRecord& b = m_edited;
    if (a.NAZW != b.NAZW || a.IMIE != b.IMIE || a.KLASA != b.KLASA || a.SZK != b.SZK || a.KOD != b.KOD ||
        a.ADRES != b.ADRES || a.TEL != b.TEL || a.HASLO != b.HASLO || a.UWAGI != b.UWAGI || a.BD_ZRDLDN != b.BD_ZRDLDN ||
        a.BD_INFODB != b.BD_INFODB || a.BD_SPRZ != b.BD_SPRZ)
        return 1;
    // With equal sizes and no duplicates, a one-way membership test is enough: {1, 2} and {2, 1}
    // count as unchanged, while {1, 2} and {1, 3} differ at 3.
    if (a.institutions.size() != b.institutions.size())
        return 1;
    for (int id : b.institutions)
        if (!a.institutions.contains(id))
            return 1;
    return a.PESEL != b.PESEL ? 1 : 0;
}

// Looks for another reader who fits the condition. Deleted readers (V = 0) do not count, nor does
// the edited reader himself; a new one has ID 0, which excludes no stored row. The condition is
// joined on after arg has run, so a percent sign in a name is not taken for a placeholder.
bool CRepositoryReader::FindSimilar(const QString& condition, QString& name, QString& klasa, QString& szk)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT NAZW || ' ' || IMIE, KLASA, SZK FROM uCzytl WHERE V = 1 AND ID <> %1 AND ")
                               .arg(m_edited.ID) + condition + QStringLiteral(" LIMIT 1"),
                   rows) ||
        rows.isEmpty())
        return false;
    name = rows.first()[0];
    klasa = rows.first()[1];
    szk = rows.first()[2];
    return true;
}

// Tells who or what already carries a code: 1 a reader, 2 a copy by inventory number, 3 a copy by
// barcode, 0 nobody, -1 a failed query. The three texts change meaning with the result: for a
// reader they are school, full name and class, for a copy inventory number, author and title.
// Refusal builds its messages on that order.
int CRepositoryReader::DescribeCode(const QString& code, QString& owner, QString& name, QString& detail)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT kod, nazw, imie, klasa, szk FROM uCzytl WHERE kod = ") + T(code), rows))
        return -1;
    if (!rows.isEmpty()) {
        owner = rows.first()[4];
        name = rows.first()[1] + QLatin1Char(' ') + rows.first()[2];
        detail = rows.first()[3];
        return 1;
    }
    // The code read as the lending desk reads it: the inventory number of a copy in stock first, then a
    // copy's barcode. 1 a copy found (its texts given), 0 none, -1 failed.
    const auto copy = [&](const QString& where) {
        rows.clear();
        if (!Sql::Rows(m_main, QStringLiteral("SELECT zas_nri, zas_nri::text || ksinw_wyr_lit, opis_autor, opis_tytul FROM "
                                              "zasob_ksinw WHERE ") + where,
                       rows))
            return -1;
        if (rows.isEmpty())
            return 0;
        owner = rows.first()[1];
        name = Cut47(rows.first()[2]);
        detail = Cut47(rows.first()[3]);
        return 1;
    };
    int number = 0, book = -1;
    const ::Loaded inventory = CUDS::ReadInventoryNumber(m_main, code, number, book);
    if (inventory == ::Loaded::Failed)
        return -1;
    if (inventory == ::Loaded::Row) {
        // An inventory number that fits no copy in stock does not end the search; the code is then
        // still tried as a barcode.
        const int found = copy(QStringLiteral("zas_nri = %1 AND zas_ksinw_id = %2 AND zks_ub_id IS NULL AND zas_status = 0")
                                   .arg(QString::number(number), QString::number(book)));
        if (found != 0)
            return found < 0 ? -1 : 2;
    }
    const int found = copy(QStringLiteral("zas_barcod = ") + T(code));
    return found < 0 ? -1 : (found ? 3 : 0);
}

// Gives the reason why the edited reader may not be saved, or an empty text when he may. An equal
// PESEL is reported first, then the same name, class and school, then the code. Save calls it with
// the table locked, so that the answer still holds when the row is written.
QString CRepositoryReader::Refusal(const QString& self)
{
    const CRepositoryReaderRecord& e = m_edited;
    QString owner, oname, odetail;
    int codeKind = 0;
    if (!e.KOD.isEmpty())
        codeKind = DescribeCode(e.KOD, owner, oname, odetail);
    QString name, klasa, szk;
    const bool same = FindSimilar(Fill(QStringLiteral("NAZW = %1 AND IMIE = %2 AND KLASA = %3 AND SZK = %4"),
                                       {T(e.NAZW), T(e.IMIE), T(e.KLASA), T(e.SZK)}),
                                  name, klasa, szk);
    // A reader without a PESEL skips this check; otherwise all those with an empty number could
    // count as one person.
    if (!e.PESEL.isEmpty()) {
        QString n2, k2, s2;
        if (FindSimilar(QStringLiteral("PESEL = ") + T(e.PESEL), n2, k2, s2)) {
            m_status = PeselTaken;
            return QStringLiteral("W bazie centralnej, w bieżącej placówce, istnieje już czytelnik o numerze PESEL %1; "
                                  "jego dane:%2\n\nNie można zapisać czytelnika: %3")
                .arg(e.PESEL, CCzyt::FormatReaderInfo(n2, k2, s2), self);
        }
    }
    if (same) {
        m_status = SamePerson;
        return QStringLiteral("W bazie centralnej, w bieżącej placówce, istnieje już czytelnik o tych samych danych, "
                              "to znaczy:%1\n\nNie można zapisać czytelnika")
            .arg(CCzyt::FormatReaderInfo(name, klasa, szk));
    }
    // DescribeCode also finds the reader's own row, so a code is held against him only if it
    // differs from the loaded one. With code 100 loaded and kept, the result 1 is ignored; changed
    // to 200, any owner of 200 stops the save.
    if (codeKind != 0 && e.KOD != m_loaded.KOD) {
        if (codeKind == 1) {
            m_status = CodeTaken;
            return QStringLiteral("W bazie centralnej, w bieżącej placówce, istnieje już czytelnik o kodzie kreskowym "
                                  "%1; jego dane:%2\n\nNie można zapisać czytelnika: %3")
                .arg(e.KOD, CCzyt::FormatReaderInfo(oname, odetail, owner), self);
        }
        if (codeKind == 2 || codeKind == 3) {
            m_status = CodeTaken;
            return QStringLiteral("W bazie lokalnej istnieje już książka o kodzie kreskowym %1; jej dane:\n autor: %2\n "
                                  "tytuł: %3\n nr inw.: %4\n\nNie można zapisać czytelnika: %5")
                .arg(e.KOD, oname, odetail, owner, self);
        }
        // Only the failed query (-1) gets here. The status stays at Other, as Save set it.
        return QStringLiteral("Błąd przy sprawdzaniu konfliktów kodów kreskowych.");
    }
    return QString();
}

// Builds the condition that the stored row still holds what was loaded. It begins with AND and is
// meant to follow a WHERE on the ID. If another library has changed one of these fields, the
// update finds no row and nothing is overwritten.
QString CRepositoryReader::AsLoaded() const
{
    const CRepositoryReaderRecord& l = m_loaded;
    // Columns such as KOD and PESEL can hold NULL, which in SQL equals nothing, not even an empty
    // text. Without coalesce a reader with no code would never match his own row.
    return Fill(QStringLiteral(" AND V = %14 AND coalesce(NAZW, '') = %1 AND coalesce(IMIE, '') = %2 AND coalesce(KLASA, '') = %3 "
                               "AND coalesce(SZK, '') = %4 AND coalesce(KOD, '') = %5 AND ADRES = %6 AND coalesce(TEL, '') = %7 "
                               "AND HASLO = %8 AND coalesce(UWAGI, '') = %9 AND coalesce(BD_ZRDLDN, '') = %10 AND "
                               "coalesce(BD_INFODB, '') = %11 AND coalesce(BD_SPRZ, '') = %12 AND coalesce(PESEL, '') = %13"),
                {T(l.NAZW), T(l.IMIE), T(l.KLASA), T(l.SZK), T(l.KOD), T(l.ADRES), T(l.TEL), T(l.HASLO), T(l.UWAGI),
                 T(l.BD_ZRDLDN), T(l.BD_INFODB), T(l.BD_SPRZ), T(l.PESEL), QString::number(l.V)});
}

// Finds out why a guarded update hit no row: reads the row again and names the fields that differ,
// or says that the reader was deleted. It only reads, and Save calls it before rolling back.
QString CRepositoryReader::ChangedMeanwhile()
{
    const CRepositoryReaderRecord& l = m_loaded;
    QList<QStringList> rows;
    if (!Sql::Rows(m_repo, QStringLiteral("SELECT V, NAZW, IMIE, KLASA, SZK, KOD, ADRES, TEL, HASLO, UWAGI, BD_ZRDLDN, "
                                          "BD_INFODB, BD_SPRZ, PESEL FROM uCzytl WHERE ID = %1").arg(l.ID),
                   rows))
        return QStringLiteral("Błąd zapisu czytelnika w bazie centralnej.");
    // A missing row and a row that went from active to V = 0 both count as deleted.
    if (rows.isEmpty() || (rows.first()[0].toInt() == 0 && l.V != 0))
        return QStringLiteral("Czytelnik został w międzyczasie usunięty w innej placówce.\n\nNie zapisano zmian.");
    const QStringList& c = rows.first();
    const QString loaded[] = {l.NAZW, l.IMIE, l.KLASA, l.SZK, l.KOD, l.ADRES, l.TEL, l.HASLO, l.UWAGI, l.BD_ZRDLDN,
                              l.BD_INFODB, l.BD_SPRZ, l.PESEL};
    static const char* const names[] = {"nazwisko", "imię", "klasa", "szkoła", "kod kreskowy", "adres", "telefon",
                                        "hasło", "uwagi", "źródło danych", "informacja o danych", "sprzeciw", "PESEL"};
    QStringList changed;
    // Three lists run in step here: the selected columns, the loaded values and the names shown.
    // Column 0 is V, hence the shift by one. A changed phone number, for example, is c[7] against
    // loaded[6] and is shown as "telefon". A new column must go into all three, and the 13 must
    // grow with them.
    for (int i = 0; i < 13; ++i)
        if (c[i + 1] != loaded[i])
            changed << QString::fromUtf8(names[i]);
    return QStringLiteral("Dane czytelnika zmieniono w międzyczasie w innej placówce (%1).\n\nNie zapisano zmian; "
                          "otwórz czytelnika ponownie.")
        .arg(changed.isEmpty() ? QStringLiteral("data zmiany") : changed.join(QStringLiteral(", ")));
}

// Returns 1 when the reader is stored and 0 when not, with the reason in m_status. The link to the
// institution comes after the commit, so a failure there does not undo the save.
int CRepositoryReader::Save()
{
    m_status = Other;
    CRepositoryReaderRecord& e = m_edited;
    const QString self = CCzyt::FormatReaderInfo(e.NAZW + QLatin1Char(' ') + e.IMIE, e.KLASA, e.SZK);

    // The checks for a reader like this one and the write are one step: the readers' table is held
    // against other saves until it ends (two libraries saving the same new pupil make one reader).
    const bool own = !m_repo->InTransaction() && m_repo->BeginTrans();
    // Ends the transaction only if Save began it. Inside a caller's transaction it just hands back
    // its argument, and the commit or rollback, and with it the release of the lock, stays with
    // the caller.
    const auto end = [&](bool commit) {
        if (!own)
            return commit;
        if (commit)
            return m_repo->CommitTrans();
        (void)m_repo->RollbackTrans();
        return false;
    };
    // In PostgreSQL this mode keeps out other writers and other holders of the same lock, while
    // plain reads go on. The lock needs an open transaction and lasts until its end, so Refusal's
    // answer cannot go stale before the write.
    if (!Sql::Exec(m_repo, QStringLiteral("LOCK TABLE uCzytl IN SHARE ROW EXCLUSIVE MODE"))) {
        end(false);
        VeyMessageBox(QStringLiteral("Błąd zapisu czytelnika w bazie centralnej."), Vey::MB_OK | Vey::MB_ICONERROR);
        return 0;
    }
    const QString refusal = Refusal(self);
    if (!refusal.isEmpty()) {
        end(false);
        VeyMessageBox(refusal);
        return 0;
    }

    // Rebuilt at each save so that it cannot drift from the two names; the search for the
    // library's own reader below relies on it.
    e.NAZIM = e.NAZW + QLatin1Char(' ') + e.IMIE;
    e.V = 1;
    // One list serves both statements, so its order is fixed by the placeholders in both. The
    // update uses 19 for the ID and leaves out 17 and 18, so USERPR_ID and DATAPR stay as they
    // were; the insert uses 17 and 18 but not 19.
    const QStringList common{T(e.NAZW), T(e.IMIE), T(e.NAZIM), T(e.KLASA), T(e.SZK), OrNull(e.KOD), T(e.ADRES),
                             T(e.TEL), T(e.HASLO), T(e.UWAGI), T(e.BD_ZRDLDN), T(e.BD_INFODB), T(e.BD_SPRZ),
                             OrNull(e.PESEL), UserId(e.USERAM_ID), T(e.DATAAM), UserId(e.USERPR_ID), T(e.DATAPR),
                             QString::number(e.ID)};
    bool written = false;
    QString meanwhile;
    // A reader loaded deleted is taken back by this save: the row as the deletion left it, for the links'
    // record of what the save leaves of the deletion (no library takes that for the pupil's data).
    CRepositorySync sync(m_repo, m_main, m_school, QString());
    CRepositorySync::Row deleted;
    // The row has to be read before the update, which overwrites what the deletion left in it. If
    // that fails, nothing is written.
    if (e.ID != 0 && m_loaded.V == 0 && sync.ReadRepositoryRow(e.ID, deleted) != Loaded::Row) {
        end(false);
        VeyMessageBox(QStringLiteral("Błąd zapisu czytelnika w bazie centralnej."), Vey::MB_OK | Vey::MB_ICONERROR);
        return 0;
    }
    if (e.ID != 0) {
        // Written only over the reader as he was loaded: one deleted since is not brought back (one
        // loaded deleted is taken back by his save).
        const QString asLoaded = AsLoaded();
        int n = 0;
        // The update runs inside a WITH so that the number of rows it changed comes back as an
        // ordinary result. The condition from AsLoaded is filled on its own and joined on
        // afterwards, because its numbers 1 to 14 mean other values than those of this statement.
        written = Sql::ScalarInt(m_repo,
                                 Fill(QStringLiteral("WITH u AS (UPDATE uCzytl SET NAZW=%1, IMIE=%2, NAZIM=%3, KLASA=%4, SZK=%5, "
                                                     "KOD=%6, ADRES=%7, TEL=%8, HASLO=%9, V=1, UWAGI=%10, DATAFT=NULL, FOTO=NULL, "
                                                     "KODRFID=NULL, BD_ZRDLDN=%11, BD_INFODB=%12, BD_SPRZ=%13, PESEL=%14, "
                                                     "USERAM_ID=%15, DATAAM=%16 WHERE ID=%19"),
                                      common) +
                                     asLoaded + QStringLiteral(" RETURNING 1) SELECT count(*) FROM u"),
                                 n);
        // The query ran but changed no row, so the reader no longer looks as he did when loaded.
        // This is a refusal and not a database error, and it gets its own status and message.
        if (written && n != 1) {
            written = false;
            meanwhile = ChangedMeanwhile();
            m_status = ChangedElsewhere;
        }
        // The revival is recorded within the same transaction; if that fails, the update is rolled
        // back with it.
        if (written && m_loaded.V == 0 && deleted.V == 0)
            written = sync.AgreeOnRevival(e.ID, deleted);
    } else {
        QString id;
        written = Sql::Scalar(m_repo,
                              Fill(QStringLiteral("INSERT INTO uCzytl (NAZW, IMIE, NAZIM, KLASA, SZK, KOD, ADRES, TEL, HASLO, V, "
                                                  "UWAGI, BD_ZRDLDN, BD_INFODB, BD_SPRZ, PESEL, USERAM_ID, DATAAM, USERPR_ID, "
                                                  "DATAPR) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, 1, %10, %11, %12, %13, "
                                                  "%14, %15, %16, %17, %18) RETURNING ID"),
                                   common),
                              id) &&
                  id.toInt() > 0;
        if (written)
            e.ID = id.toInt();
    }
    // The commit is tried only after a successful write. If the commit itself fails, the rollback
    // below still closes the transaction.
    if (!written || !end(true)) {
        end(false);
        // The ID came from an insert that did not last. Left in place, it would make the next save
        // update a row that does not exist instead of inserting the reader.
        if (e.ID != 0 && m_loaded.ID == 0)
            e.ID = 0;
        if (!meanwhile.isEmpty())
            VeyMessageBox(meanwhile, Vey::MB_OK | Vey::MB_ICONWARNING);
        return 0;
    }

    if (m_school > 0) {
        if (e.institutions.contains(m_school)) {
            int local = 0;
            bool noRow = true;
            // A link that cannot be read is left as it is, for the next save to make.
            const bool linkRead =
                Sql::ScalarInt(m_repo, QStringLiteral("SELECT ID_CZ_LOKAL FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ = %2")
                                           .arg(QString::number(m_school), QString::number(e.ID)),
                               local, &noRow);
            int found = 0;
            // Only a missing or open link (0) is filled in; one that already points to a library
            // reader is not touched. The candidate is the active library reader with the same full
            // name, school and class, and of several the one with the lowest ID.
            if (linkRead && (noRow || local == 0) &&
                Sql::ScalarInt(m_main, Fill(QStringLiteral("SELECT ID FROM uCZYTL WHERE V = 1 AND NAZIM = %1 AND "
                                                           "SZK = %2 AND KLASA = %3 ORDER BY ID LIMIT 1"),
                                            {T(e.NAZIM), T(e.SZK), T(e.KLASA)}),
                               found)) {
                // A library reader is linked to one repository reader only: one linked already leaves the new
                // link open (0), for the library to take the reader in.
                const auto link = [&](int local) {
                    // An open link already has its row, so a plain insert would collide with it;
                    // the conflict clause turns the insert into an update of the local id.
                    return Sql::Exec(m_repo, QStringLiteral("INSERT INTO uSzkCzytl (ID_SZK, ID_CZ, ID_CZ_LOKAL) VALUES (%1, %2, %3) "
                                                            "ON CONFLICT (ID_SZK, ID_CZ) DO UPDATE SET ID_CZ_LOKAL = "
                                                            "EXCLUDED.ID_CZ_LOKAL")
                                                 .arg(QString::number(m_school), QString::number(e.ID), QString::number(local)));
                };
                if (!link(found) && found > 0)
                    (void)link(0);
            }
        } else {
            (void)Sql::Exec(m_repo, QStringLiteral("DELETE FROM uSzkCzytl WHERE ID_SZK = %1 AND ID_CZ = %2").arg(QString::number(m_school), QString::number(e.ID)));
        }
    }
    m_status = Saved;
    // What was written becomes the new starting point: HasChanges reports nothing, and the next
    // save compares the row with these values instead of the old ones.
    m_loaded = e;
    return 1;
}

// Writes the edited repository record without the questions and the table lock of Save; the single
// guarded statement does the check and the write in one. PESEL and the BD_ columns are not in its
// list and keep their stored values, though AsLoaded still compares them.
int CRepositoryReader::UpdateRepositoryRow()
{
    // The row written is the repository reader in hand, never the row that happens to carry the
    // library reader's id, and only while it holds what was loaded (another library's change, or a
    // deletion, is not undone).
    const CRepositoryReaderRecord& e = m_edited;
    if (e.ID == 0)
        return 0;
    int n = 0;
    // The whole AsLoaded condition goes in as value 14, directly after the ID. This works because
    // Fill never looks again at text it has put in, so a "%1" inside an address stays as it is.
    if (!Sql::ScalarInt(m_repo,
                        Fill(QStringLiteral("WITH u AS (UPDATE uCzytl SET NAZW=%1, IMIE=%2, NAZIM=%3, KLASA=%4, SZK=%5, KOD=%6, "
                                            "ADRES=%7, TEL=%8, HASLO=%9, V=1, UWAGI=%10, USERAM_ID=%11, DATAAM=%12 WHERE ID=%13%14 "
                                            "RETURNING 1) SELECT count(*) FROM u"),
                             {T(e.NAZW), T(e.IMIE), T(e.NAZW + QLatin1Char(' ') + e.IMIE), T(e.KLASA), T(e.SZK), OrNull(e.KOD),
                              T(e.ADRES), T(e.TEL), T(e.HASLO), T(e.UWAGI), UserId(e.USERAM_ID), T(e.DATAAM),
                              QString::number(e.ID), AsLoaded()}),
                        n) ||
        n != 1)
        return 0;
    m_status = Saved;
    m_localLoaded = m_localEdited;
    return 1;
}

// Does not remove the row but empties it and sets V to 0. The row stays, so others can see that
// the reader was deleted: ChangedMeanwhile reports it and FindSimilar passes over him.
int CRepositoryReader::UsunCzytelnika(int id)
{
    // The second button, No, is the default, so pressing Enter by reflex deletes nothing.
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć tego czytelnika ze wszystkich placówek?"),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION | Vey::MB_DEFBUTTON2) != Vey::IDYES)
        return 1;
    int exists = 0;
    if (!Sql::ScalarInt(m_repo, QStringLiteral("SELECT count(*) FROM uCzytl WHERE ID = %1").arg(id), exists)) {
        VeyMessageBox(QStringLiteral("UsunCzytelnika ERR Open"));
        return 1;
    }
    if (exists == 0)
        return 1;
    // The reader's rows in uZaleglosci are really deleted, unlike his own row.
    if (!Sql::Exec(m_repo, QStringLiteral("DELETE FROM uZaleglosci WHERE ID_CZ = %1").arg(id)))
        VeyMessageBox(QStringLiteral("Błąd podczas usuwania czytelnika!"), Vey::MB_OK | Vey::MB_ICONERROR);
    // The deletion is the reader's last change: it dates the row, so that no library's synchronisation
    // takes an older copy of him for newer.
    if (!Sql::Exec(m_repo, QStringLiteral("UPDATE uCzytl SET NAZW = 'Czytelnik', IMIE = 'Usunięty', NAZIM = 'ŻŻ%1', KOD = NULL, "
                                          "ADRES = '', TEL = '', HASLO = '', UWAGI = '', V = 0, DATAFT = NULL, FOTO = NULL, "
                                          "PESEL = NULL, DATAAM = %2 WHERE ID = %1")
                               .arg(QString::number(id), T(DateFromToday(0)))))
        VeyMessageBox(QStringLiteral("UsunCzytelnika ERR UpdateData"));
    return 1;
}
