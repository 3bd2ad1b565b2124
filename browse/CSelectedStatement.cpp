/*
 * Keeps two statements side by side, the record being edited and the one selected to receive
 * descriptions, and carries out their SQL on ZESTAW and WYST_ZST. SetRecord or Create fills the
 * record, SelectRecord copies it into the selection, and Modify writes it back through RowGuard
 * against a version text. Additions, look-ups and bulk procedures use the selection, so it has to
 * be set first. Bulk counts and bulk changes meet in CountAgainst and CallListProcedure, which
 * check the table name with StatementSource before it reaches a procedure.
 */
#include "CSelectedStatement.h"

#include "StatementSource.h"

#include "catalog/RowGuard.h"
#include "db/CSQLConnection.h"
#include "db/CSQLExec.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace {

void Error(const char* text)
{
    VeyMessageBox(QString::fromUtf8(text), Vey::MB_OK | Vey::MB_ICONERROR);
}

} // namespace

CSelectedStatement::CSelectedStatement() = default;
CSelectedStatement::~CSelectedStatement() = default;

// The values must be those just read from the database, since the version that Modify later
// compares is built from them here.
int CSelectedStatement::SetRecord(int id, const QString& name, const QString& notes, int www)
{
    m_recordId = id;
    m_recordName = name;
    m_recordNotes = notes;
    m_recordWww = www;
    m_recordVersion = RecordVersion();
    return id;
}

// Must produce the same text as versionSql in Modify, field by field and in the same order. Name
// "A", no notes and flag 1 give "A||1" in both, as COALESCE turns null notes into an empty string
// there.
QString CSelectedStatement::RecordVersion() const
{
    return m_recordName + QLatin1Char('|') + m_recordNotes + QLatin1Char('|') + QString::number(m_recordWww);
}

int CSelectedStatement::SetSelected(int id, const QString& name)
{
    m_selectedId = id;
    m_selectedName = name;
    return id;
}

// Copies the id and name without reading the database, so the record must have been filled
// beforehand.
int CSelectedStatement::SelectRecord()
{
    m_selectedId = m_recordId;
    m_selectedName = m_recordName;
    return m_recordId;
}

// The test is on the name, not the id. Base "Opisy" with "Nowe" selected gives "Opisy - wybrane
// zestawienie [Nowe]".
QString CSelectedStatement::MakeCaption(const QString& base) const
{
    if (m_selectedName.isEmpty())
        return base;
    return base + QStringLiteral(" - wybrane zestawienie [") + m_selectedName + QLatin1Char(']');
}

// Returns the new id, -1 on a database error or -2 when the name is taken. The record's texts are
// replaced before the checks and stay so after a refusal, while its id and version change only on
// success.
int CSelectedStatement::Create(const QString& name, const QString& notes, int www)
{
    m_recordName = name;
    m_recordNotes = notes;
    m_recordWww = www;
    // ZST_NAZWA is citext: the comparison ignores the letter case, as the unique index does.
    QList<int> existing;
    if (!Sql::Ints(m_connection, QStringLiteral("SELECT ZST_ID FROM ZESTAW WHERE ZST_NAZWA = %1").arg(Sql::QuoteLiteral(name)),
                   existing)) {
        Error("Błąd przy wstawianiu nowego zestawienia!");
        return -1;
    }
    if (!existing.isEmpty()) {
        VeyMessageBox(QStringLiteral("Zestawienie o takiej nazwie już istnieje!\nZmień nazwę zestawienia."),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        return -2;
    }
    int id = 0;
    bool noRow = false;
    // RETURNING delivers the id from the insert itself, so another workstation's insert can't be
    // mistaken for this one.
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES (%1, %2, %3) RETURNING ZST_ID")
                            .arg(Sql::QuoteLiteral(name), Sql::QuoteLiteral(notes), QString::number(www ? 1 : 0)),
                        id, &noRow)) {
        Error("Błąd przy wstawianiu nowego zestawienia!");
        return -1;
    }
    if (noRow || id <= 0) {
        Error("Nie można odczytać ID nowego zestawienia!");
        return -1;
    }
    m_recordId = id;
    m_recordVersion = RecordVersion();
    return id;
}

const QString CSelectedStatement::kChangedElsewhere =
    QStringLiteral("Zestawienie zostało zmienione na innym stanowisku po jego odczytaniu.\n"
                   "Czy zapisać je mimo to (zmiany z innego stanowiska zostaną zastąpione)?");
const QString CSelectedStatement::kDeletedElsewhere =
    QStringLiteral("Zestawienie zostało usunięte na innym stanowisku. Nie można go zmodyfikować.");

// Returns the record's id, or -4 alike for a declined, vanished or failed write. SetRecord or
// Create must have supplied the id and version first.
int CSelectedStatement::Modify(const QString& name, const QString& notes, int www)
{
    // Written over the statement as the record holds it: the columns the dialog writes are its version.
    RowGuard::Row row;
    row.table = QStringLiteral("ZESTAW");
    row.idColumn = QStringLiteral("ZST_ID");
    row.id = m_recordId;
    row.versionSql = QStringLiteral("ZST_NAZWA::text || '|' || COALESCE(ZST_UWAGI::text, '') || '|' || ZST_WWW::text");
    // The version is the row as read or last written here, not the record's texts: a write that failed
    // leaves them as typed, and the next one must not take them for another workstation's change.
    row.version = m_recordVersion;
    row.question = kChangedElsewhere;
    m_recordName = name;
    m_recordNotes = notes;
    m_recordWww = www;
    QString error;
    const RowGuard::Result result = RowGuard::Write(
        m_connection, row,
        [&](QString& failure) {
            return Sql::Exec(m_connection,
                             QStringLiteral("UPDATE ZESTAW SET ZST_NAZWA = %1, ZST_UWAGI = %2, ZST_WWW = %3 WHERE ZST_ID = %4")
                                 .arg(Sql::QuoteLiteral(name), Sql::QuoteLiteral(notes), QString::number(www ? 1 : 0),
                                      QString::number(m_recordId)),
                             &failure);
        },
        error);
    switch (result) {
    case RowGuard::Result::Written:
        // Moves the version on to the texts just written, so that a second Modify of the same
        // record isn't compared with the state before the first.
        m_recordVersion = RecordVersion();
        break;
    case RowGuard::Result::Declined:
        return -4;
    case RowGuard::Result::Gone:
        VeyMessageBox(kDeletedElsewhere, Vey::MB_OK | Vey::MB_ICONWARNING);
        return -4;
    case RowGuard::Result::Failed:
        Error("Modyfikacja informacji o zestawieniu nie powiodła się!");
        return -4;
    }
    // The selection holds its own copy of the name, which has to follow the rename or captions
    // would show the old one. The test above 0 keeps an unset selection from matching an unset
    // record.
    if (m_selectedId == m_recordId && m_selectedId > 0)
        m_selectedName = name;
    return m_recordId;
}

// Failing to delete the links does not stop the deletion of the statement. The id is returned in
// either case, so the boxes are what tells of a failure.
int CSelectedStatement::DeleteStatement(int id)
{
    m_recordId = id;
    // The links go with the statement (foreign key); they are deleted first all the same, so that a
    // database without the cascading key loses them too.
    if (!Sql::Exec(m_connection, QStringLiteral("DELETE FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(id)))
        Error("Wystąpił błąd kasowania opisów z zestawienia!");
    // The selection is cleared only once the delete has succeeded, so that later additions don't
    // refer to a statement that is gone.
    if (!Sql::Exec(m_connection, QStringLiteral("DELETE FROM ZESTAW WHERE ZST_ID = %1").arg(id)))
        Error("Wystąpił błąd kasowania opisów z zestawienia!");
    else if (m_selectedId == id)
        SetSelected(0, QString());
    return id;
}

int CSelectedStatement::CountDescriptions(int id)
{
    int count = 0;
    if (!Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM WYST_ZST WHERE WST_ZST_ID = %1").arg(id), count)) {
        Error("Wystąpił błąd przy zliczaniu opisów w zestawieniu!");
        return -4;
    }
    return count;
}

// Returns -1 when the description is in the statement, 0 when it is not and -7 when the query
// failed, so a negative value alone does not mean an error.
int CSelectedStatement::ContainsDescription(int opisId)
{
    if (m_selectedId < 1)
        Error("Nie wybrano zestawienia!");
    QList<int> rows;
    if (!Sql::Ints(m_connection,
                   QStringLiteral("SELECT WST_OPIS_ID FROM WYST_ZST WHERE WST_ZST_ID = %1 AND WST_OPIS_ID = %2").arg(QString::number(m_selectedId), QString::number(opisId)),
                   rows)) {
        Error("Nie powiodło się odczytanie ID opisu z zestawienia!");
        return -7;
    }
    return rows.isEmpty() ? 0 : -1;
}

// Writes to the selected statement only, with no fallback to the record. Returns 0 when done, -5
// on failure.
int CSelectedStatement::AddDescription(int opisId)
{
    if (!Sql::Exec(m_connection,
                   QStringLiteral("INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (%1, %2)").arg(QString::number(m_selectedId), QString::number(opisId)))) {
        Error("Nie powiodło się wstawienie opisu do zestawienia!");
        return -5;
    }
    return 0;
}

int CSelectedStatement::RemoveDescription(int opisId)
{
    // With nothing selected the record's statement is used: selection 0 and record 12 remove the
    // description from statement 12.
    return RemoveFromStatement(m_selectedId > 0 ? m_selectedId : m_recordId, opisId);
}

// Success returns the description's id, not 0 as in AddDescription; -3 is a failure.
int CSelectedStatement::RemoveFromStatement(int statement, int opisId)
{
    if (!Sql::Exec(m_connection,
                   QStringLiteral("DELETE FROM WYST_ZST WHERE WST_ZST_ID = %1 AND WST_OPIS_ID = %2").arg(QString::number(statement), QString::number(opisId)))) {
        Error("Wystąpił błąd kasowania opisów z zestawienia!");
        return -3;
    }
    return opisId;
}

int CSelectedStatement::CountAgainst(const QString& procedure, const QString& table, const QString& condition, int id)
{
    // An id below 1 stands for the selected statement.
    const int statement = id < 1 ? m_selectedId : id;
    // Cleared on each count, so that CountToAdd never shows the text of an earlier failure.
    m_countError.clear();
    // Quoting only keeps the name a proper literal; which tables the procedure may be given is
    // decided here.
    if (!StatementSource::IsAllowedTable(table)) {
        m_countError = QStringLiteral("niedozwolone źródło %1").arg(table);
        return -1;
    }
    int count = -1;
    if (!Sql::ScalarInt(m_connection,
                        QStringLiteral("SELECT retcount FROM %1(%2, %3, %4)")
                            .arg(procedure, Sql::QuoteLiteral(table), Sql::QuoteLiteral(condition),
                                 QString::number(statement)),
                        count, nullptr, &m_countError))
        return -1;
    return count;
}

int CSelectedStatement::CountToAdd(const QString& table, const QString& condition, int id)
{
    // Adds the error box to CountNotIn, which itself stays silent and leaves its reason in
    // m_countError.
    const int count = CountNotIn(table, condition, id);
    if (count < 0)
        VeyMessageBox(QStringLiteral("Nie można policzyć opisów do dodania!\n\n") + m_countError.trimmed(),
                      Vey::MB_OK | Vey::MB_ICONERROR);
    return count;
}

int CSelectedStatement::CountNotIn(const QString& table, const QString& condition, int id)
{
    return CountAgainst(QStringLiteral("vey_zestawienie_add_all_check"), table, condition, id);
}

int CSelectedStatement::CountIn(const QString& table, const QString& condition, int id)
{
    return CountAgainst(QStringLiteral("vey_zestawienie_remove_all_check"), table, condition, id);
}

int CSelectedStatement::CallListProcedure(const QString& procedure, const QString& table, const QString& condition,
                                          QStringList* messages)
{
    // The limits are inclusive: a condition of 512 characters passes, one of 513 is refused before
    // any call is made.
    if (!StatementSource::IsAllowedTable(table) || table.size() > 50 || condition.size() > 512) {
        if (messages)
            messages->append(QStringLiteral("%1: niedozwolone źródło %2").arg(procedure, table));
        return SQL_ERROR;
    }
    if (!m_connection || !m_connection->IsConnected())
        return SQL_ERROR;
    CSQLExec exec(QStringLiteral("VEYLumetra"));
    if (!SqlSucceeded(exec.Prepare(m_connection->m_hdbc)))
        return SQL_ERROR;
    // Starts at 1, a failure, because 0 is the procedure's only success value.
    int result = 1;
    exec.BindOutputParam(&result, 1);
    const SQLRETURN rc = exec.Execute(QStringLiteral("{? = call %1(%2, %3, %4)}")
                                          .arg(procedure, Sql::QuoteLiteral(table), Sql::QuoteLiteral(condition),
                                               QString::number(m_selectedId)),
                                      CSQLExec::Box, messages);
    // The return value is dependable only after the remaining results are consumed, so this stays
    // ahead of the test of result.
    exec.SkipResults();
    exec.Close();
    // The call can succeed while the procedure itself refuses, so both are tested.
    if (!SqlSucceeded(rc) || result != 0)
        return SQL_ERROR;
    // May be SQL_SUCCESS_WITH_INFO as well as SQL_SUCCESS, so callers should test it with
    // SqlSucceeded rather than compare it with 0.
    return rc;
}

int CSelectedStatement::AddAll(const QString& table, const QString& condition, int, QStringList* messages)
{
    return CallListProcedure(QStringLiteral("vey_zestawienie_add_all"), table, condition, messages);
}

// As in AddAll, the id argument is ignored and the selected statement is the one changed.
int CSelectedStatement::RemoveAll(const QString& table, const QString& condition, int, QStringList* messages)
{
    return CallListProcedure(QStringLiteral("vey_zestawienie_remove_all"), table, condition, messages);
}
