/*
 * Brings the readers of a source file into uCZYTL in steps that are called separately: looking for
 * today's backup, checking names and inserting. CheckNames only reads the database, while
 * InsertAll writes, with one transaction around the whole run. Both walk the source from MoveFirst
 * to its end, and the source's fields hold the current record. InsertOne may change the first name
 * in those fields to get past a name clash, when m_importExisting allows it.
 */
#include "CReaderImport.h"

#include "backup/CVolumeArchive.h"
#include "db/CSQLConnection.h"
#include "db/Convert.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VEYTable.h"
#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The unique index that keeps name, class and school of active readers apart.
const char* const kNameIndex = "ix_uczytl_nazim";

void SetText(VEYTable& t, const char* column, const QString& value)
{
    t.SetFieldString(t.GetColumnIndex(QString::fromLatin1(column)), value);
}

void SetNull(VEYTable& t, const char* column)
{
    t.SetFieldNull(t.GetColumnIndex(QString::fromLatin1(column)));
}

} // namespace

CReaderImport::CReaderImport(CSQLConnection* connection) : m_conn(connection) {}

QByteArray CReaderImport::QuickArchiveSignature()
{
    // A quick archive is a zip file masked byte by byte: it begins with the masked local-header mark.
    QByteArray sig("PK\x03\x04", 4);
    for (char& c : sig)
        c = char(static_cast<unsigned char>(c) ^ CVolumeArchive::kQuickArchiveMask);
    return sig;
}

int CReaderImport::FindBackup(const QString& folder, QDateTime& found)
{
    found = QDateTime();
    // Starting from the epoch lets practically any quick archive count as newer when there is no
    // volume.
    QDateTime t0 = QDateTime::fromSecsSinceEpoch(0);
    int result = 0;
    const QDir dir(folder);
    // Sorted by name, so the first entry is the volume whose name sorts lowest, not the most
    // recent one.
    const QFileInfoList volumes = dir.entryInfoList({QStringLiteral("m*.vey")}, QDir::Files, QDir::Name);
    if (!volumes.isEmpty()) {
        const QFileInfo& v = volumes.first();
        // The length includes ".vey", so 6 or 7 characters must follow the "m".
        if (v.fileName().size() == 11 || v.fileName().size() == 12) {
            t0 = v.lastModified();
            found = t0;
            result = found.isValid() ? 1 : 0;
        } else {
            VeyMessageBox(QStringLiteral("To nie jest dyskietka z kopią zapasową bazy danych."),
                          Vey::MB_OK | Vey::MB_ICONERROR);
        }
    }
    const QFileInfoList quick = dir.entryInfoList({QStringLiteral("vey*.bkc")}, QDir::Files, QDir::Name);
    const QByteArray signature = QuickArchiveSignature();
    const QDate today = QDate::currentDate();
    for (const QFileInfo& q : quick) {
        // With "vey" and ".bkc" taken off, 18 leaves 11 characters between them.
        if (q.fileName().size() != 18)
            continue;
        QFile f(q.filePath());
        // A file shorter than four bytes fails here too, as the bytes read then differ from the
        // signature.
        if (!f.open(QIODevice::ReadOnly) || f.read(4) != signature)
            continue;
        const QDateTime t = q.lastModified();
        if (t <= t0)
            continue;
        // Only an archive from today replaces the volume's time, and the first such one ends the
        // search. A newer archive from another day leaves found as it was.
        if (t.toLocalTime().date() == today) {
            found = t;
            break;
        }
    }
    // Any file matching the pattern sets the result, including one the loop passed over. The
    // result alone therefore does not prove a usable backup, and found must be checked with it, as
    // BackupIsFromToday does.
    if (!quick.isEmpty())
        result = 1;
    return result;
}

bool CReaderImport::BackupIsFromToday(int result, const QDateTime& found, const QDate& today)
{
    return result != 0 && found.isValid() && found.toLocalTime().date() == today;
}

// Goes on after a clash, so that the log lists each clashing reader. Only the database is
// searched: two equal records within the source file come to light later, when the second insert
// hits the unique index.
int CReaderImport::CheckNames(CReaderImportSource& source)
{
    VeyMessageBox(QStringLiteral("Nastąpi sprawdzenie unikalności nazwisk."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    Log(QStringLiteral("Lista czytelników o tych samych nazwiskach w pliku źródłowym i bazie:"));
    const bool pupils = source.m_kind == CReaderImportSource::Pupils;
    bool clash = false;
    for (source.MoveFirst(); !source.IsEOF(); source.MoveNext()) {
        // Pupils clash on name, school and class together; the other kind on name among active
        // teachers with an empty school. The values are already cut to column length by the
        // source, so they are compared in the form in which they will be stored.
        const QString sql =
            pupils ? QStringLiteral("SELECT count(*) FROM uCZYTL WHERE V = 1 AND NAZIM = %1 AND SZK = %2 AND KLASA = %3")
                         .arg(Sql::QuoteLiteral(source.NAZIM), Sql::QuoteLiteral(source.SZK),
                              Sql::QuoteLiteral(source.KLASA))
                   : QStringLiteral("SELECT count(*) FROM uCZYTL WHERE V = 1 AND NAZIM = %1 AND SZK = '' AND %2")
                         .arg(Sql::QuoteLiteral(source.NAZIM), ReaderGroups::TeacherSql());
        // Starts at -1 so that a query that reports success without giving a count is still taken
        // as a failure.
        int n = -1;
        QString error;
        if (!Sql::ScalarInt(m_conn, sql, n, nullptr, &error) || n < 0) {
            // A check that could not run says nothing about clashes: the import stops.
            Log(QStringLiteral("Błąd sprawdzania: ") + error.trimmed());
            VeyMessageBox(QStringLiteral("Nie udało się sprawdzić unikalności nazwisk.\r\nImport został przerwany."),
                          Vey::MB_OK | Vey::MB_ICONERROR);
            return -1;
        }
        if (n > 0) {
            Log(pupils ? source.NAZIM + QLatin1Char(' ') + source.KLASA + QStringLiteral(", ") + source.SZK
                       : source.NAZIM);
            clash = true;
        }
        Step();
    }
    return clash ? 1 : 0;
}

void CReaderImport::SetNames(VEYTable& t, const CReaderImportSource& s)
{
    SetText(t, "NAZW", s.NAZW);
    SetText(t, "IMIE", s.IMIE);
    SetText(t, "NAZIM", s.NAZIM);
}

// Writes the current record and sorts the outcome for InsertAll. On return s may hold a changed
// first name, so the caller's log shows the last name tried.
CReaderImport::InsertFailure CReaderImport::InsertOne(VEYTable& t, CReaderImportSource& s)
{
    SetNames(t, s);
    SetText(t, "KLASA", s.KLASA);
    SetText(t, "SZK", s.SZK);
    // No shared barcode: an imported reader has none until the desk gives one.
    SetNull(t, "KOD");
    SetText(t, "ADRES", s.ADRES);
    SetText(t, "TEL", s.TEL);
    SetText(t, "HASLO", s.HASLO);
    t.SetFieldInt(t.GetColumnIndex(QStringLiteral("V")), s.V);
    SetText(t, "UWAGI", s.UWAGI);
    for (const char* c : {"DATAFT", "FOTO", "KODRFID", "USERPR_ID", "DATAPR", "USERAM_ID", "BD_ZRDLDN", "BD_INFODB",
                          "BD_SPRZ"})
        SetNull(t, c);
    // The school office's data are of the day of the import: dated so, they are the pupil's latest data for a
    // synchronisation with the readers' repository (another library's older data do not go over them).
    SetText(t, "DATAAM", s.m_today ? s.m_today() : DateFromToday(0));
    // A missing number is stored as NULL, not as empty text.
    if (s.PESEL.isEmpty())
        SetNull(t, "PESEL");
    else
        SetText(t, "PESEL", s.PESEL);

    const QString before = s.NAZIM;
    // The first pass uses the original name and each further pass a variant. With a limit of 26
    // that makes at most 27 inserts, the last with the letter Z, so the limit and the letters A to
    // Z belong together.
    for (int variant = 0;; ++variant) {
        if (t.Insert()) {
            if (s.NAZIM != before)
                Log(QStringLiteral("Modyfikacja nazwiska : '") + before + QStringLiteral("' -> '") + s.NAZIM +
                    QStringLiteral("'"));
            return InsertFailure::None;
        }
        m_lastError = t.GetErrorText();
        // 23505 is the PostgreSQL state for a broken unique constraint. The index name is needed
        // as well, because another unique index gives the same state and a new first name would
        // not cure that. Both are looked for in the error text, so its "Stan:" wording matters
        // here.
        const bool nameClash = m_lastError.contains(QStringLiteral("Stan: 23505")) &&
                               m_lastError.contains(QLatin1String(kNameIndex), Qt::CaseInsensitive);
        // After a lost link a retry is pointless, whatever the error text says.
        if (!nameClash || m_conn->m_linkLost)
            return InsertFailure::Other;
        if (!m_importExisting || variant >= kMaxNameVariants)
            return InsertFailure::NameClash;
        s.NextNameVariant();
        SetNames(t, s);
    }
}

bool CReaderImport::Rollback()
{
    const bool ok = m_conn->RollbackTrans();
    return ok && !m_conn->m_linkLost;
}

// A failure at one record ends the whole run and takes back the records inserted before it. Once
// the transaction is open, each early exit must go through rollbackBoxes, or the transaction would
// stay open on the main connection.
CReaderImport::Result CReaderImport::InsertAll(CReaderImportSource& source)
{
    if (m_progressPos)
        m_progressPos(0);
    if (!m_conn->BeginTrans()) {
        VeyMessageBox(QStringLiteral("Błąd otwarcia transakcji.\r\nImport został przerwany."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return Result::Failed;
    }
    VEYTable table;
    table.SetConnection(m_conn);
    table.SetSource(QStringLiteral("uCZYTL"), QStringLiteral("*"));
    table.SetAutoKey(true);
    // Tells the user whether the old state is back. The box about the cause follows separately at
    // each exit.
    const auto rollbackBoxes = [this] {
        if (Rollback())
            VeyMessageBox(QStringLiteral("Przywrócono stan bazy sprzed importu."));
        else
            VeyMessageBox(QStringLiteral("Błąd przywracania stanu bazy.\r\nOdtwórz archiwizację !!!\r\nRollback ERROR"),
                          Vey::MB_OK | Vey::MB_ICONERROR);
    };
    // The table is opened once for the run: a record that could not be written would otherwise be lost
    // from an import reported as successful.
    if (!table.Open()) {
        rollbackBoxes();
        VeyMessageBox(QStringLiteral("Nie można otworzyć tabeli czytelników.\r\nImport został przerwany."),
                      Vey::MB_OK | Vey::MB_ICONERROR);
        return Result::Failed;
    }
    for (source.MoveFirst(); !source.IsEOF(); source.MoveNext()) {
        const InsertFailure f = InsertOne(table, source);
        if (f == InsertFailure::NameClash) {
            Log(QStringLiteral("Nieunikalne nazwisko:") + source.NAZIM + QLatin1Char(' ') + source.KLASA +
                QStringLiteral(", ") + source.SZK);
            // The table and the source are closed before the rollback, so neither is still open
            // when the transaction ends.
            table.Close();
            source.CloseSource();
            rollbackBoxes();
            VeyMessageBox(QStringLiteral("Napotkano nieunikalne nazwisko.\r\nImport został przerwany."),
                          Vey::MB_OK | Vey::MB_ICONERROR);
            return Result::Failed;
        }
        if (f == InsertFailure::Other) {
            Log(QStringLiteral("Błąd zapisu czytelnika: ") + source.NAZIM + QLatin1Char(' ') + source.KLASA +
                QStringLiteral(", ") + source.SZK);
            Log(m_lastError.trimmed());
            table.Close();
            source.CloseSource();
            rollbackBoxes();
            VeyMessageBox(QStringLiteral("Błąd zapisu czytelnika ") + source.NAZIM +
                              QStringLiteral(" w bazie danych.\r\nImport został przerwany."),
                          Vey::MB_OK | Vey::MB_ICONERROR);
            return Result::Failed;
        }
        Step();
    }
    table.Close();
    Result result = Result::Done;
    // A commit counts only while the link is alive; otherwise the run is reported as failed and a
    // rollback is tried.
    if (m_conn->CommitTrans() && !m_conn->m_linkLost) {
        VeyMessageBox(QStringLiteral("Import zakończony sukcesem."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
    } else {
        result = Result::Failed;
        if (Rollback())
            VeyMessageBox(QStringLiteral("Rollback OK"));
        else
            VeyMessageBox(QStringLiteral("Rollback ERROR"), Vey::MB_OK | Vey::MB_ICONERROR);
    }
    source.CloseSource();
    return result;
}
