// Loans and returns of book copies, the undo of the last loans and the visit record.
#include "CCzyt.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "CUDS.h"
#include "db/Convert.h"
#include "db/LostCommit.h"
#include "COpenReaderMarks.h"
#include "db/ReaderGroups.h"
#include "db/RunOnceMore.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace {

// The hour of a reservation (hours before the decimal separator, minutes after it) as "14:30".
QString HourText(QString godz)
{
    return godz.replace(QLatin1Char('.'), QLatin1Char(':')).replace(QLatin1Char(','), QLatin1Char(':'));
}

CProgramSettings* Settings() { return VeyApp().m_settings; }

// The loan of a copy (holder, return date) in the query's first row. A loan that cannot be read is told
// to the user (Failed), never taken for none.
Fetched ReadLoanOfCopy(CSQLQuery& q, int copyId, const QString& code)
{
    const Fetched loan =
        q.Execute(QStringLiteral("SELECT CZ_ID, DT_ZWR, DT_WYP FROM uWYPOZ WHERE WOL_ID=%1").arg(copyId), 1) ? q.ToFirst() : Fetched::Failed;
    if (loan == Fetched::Failed) {
        const QString error = q.GetErrorText();
        q.Close();
        Sql::TellReadFailure(QStringLiteral("wypożyczeń pozycji ") + code, error);
    }
    return loan;
}
} // namespace

const QString CCzyt::kLoanStored = QStringLiteral("wypożyczenie zostało zapisane.");
const QString CCzyt::kLoanNotStored = QStringLiteral("wypożyczenie nie zostało zapisane.");
const QString CCzyt::kLoanUndoneElsewhere =
    QStringLiteral("Wypożyczenie tej pozycji zostało w międzyczasie cofnięte na innym stanowisku. Nie ma czego zwracać.");
const QString CCzyt::kUndoAfterReturn =
    QStringLiteral("Nie cofnięto wypożyczeń: pozycja została w międzyczasie zwrócona na innym stanowisku.");
const QString CCzyt::kUndoLoanRewritten =
    QStringLiteral("Nie cofnięto wypożyczenia: jego zapis został w międzyczasie zapisany od nowa (np. przy odtwarzaniu bazy "
                   "danych) i nie można potwierdzić, że to wypożyczenie z tego stanowiska. Pozycja pozostaje wypożyczona.");
const QString CCzyt::kBatchReturnedHere =
    QStringLiteral("Pozycje ostatniego wypożyczenia zostały już zwrócone na tym stanowisku. Nie ma czego cofać.");
const QString CCzyt::kReaderDeleted =
    QStringLiteral("Czytelnik został w międzyczasie usunięty na innym stanowisku. Wypożyczenie nie zostało zapisane.");
const QString CCzyt::kIssueBound =
    QStringLiteral("Ten numer czasopisma jest oprawiony w rocznik. Można wypożyczyć tylko cały rocznik.");
const QString CCzyt::kReturnStored = QStringLiteral("zwrot został zapisany.");
const QString CCzyt::kReturnNotStored = QStringLiteral("zwrot nie został zapisany.");

bool CCzyt::ParseInventoryNumber(const QString& code, int& number, int& book)
{
    // The desk's one reading of the code: no number read leaves 0, a mark of no book leaves book -1.
    QString error;
    if (CUDS::ReadInventoryNumber(m_conn, code, number, book, &error) == Loaded::Failed) {
        Sql::TellReadFailure(QStringLiteral("ksiąg inwentarzowych"), error);
        return false;
    }
    if (number < 1) {
        VeyMessageBox(QStringLiteral("Błędny numer inwentarzowy (") + code + QStringLiteral(")."), Vey::MB_ICONINFORMATION);
        return false;
    }
    if (book < 0) {
        VeyMessageBox(QStringLiteral("Nieznana księga inwentarzowa (") + code + QStringLiteral(")."), Vey::MB_ICONINFORMATION);
        return false;
    }
    return true;
}

QString CCzyt::CopyCondition(const QString& code, bool inventory, int number, int book, int copyId) const
{
    if (copyId > 0)
        return QStringLiteral("ZAS_ID=%1").arg(copyId);
    if (inventory)
        return QStringLiteral("ZAS_KSINW_ID=%1 AND ZAS_NRI=%2").arg(QString::number(book), QString::number(number));
    return QStringLiteral("ZAS_BARCOD='%1'").arg(QuoteSQL(code, true));
}

bool CCzyt::StoredAfterLostCommit(const QString& storedSql, const QString& storedText, const QString& notStoredText)
{
    // The server may have stored the change before the link died: look, over a new link.
    const LostCommit::Outcome outcome = LostCommit::Look(m_conn, storedSql, &COpenReaderMarks::Reconnect);
    if (outcome == LostCommit::Outcome::Unknown) {
        VeyMessageBox(QStringLiteral("Połączenie z bazą danych zostało zerwane podczas zapisu i nie udało się go "
                                     "odnowić. Nie wiadomo, czy zmiana została zapisana."),
                      Vey::MB_ICONERROR);
        return false;
    }
    const bool stored = outcome == LostCommit::Outcome::Stored;
    const QString head =
        QStringLiteral("Połączenie z bazą danych zostało zerwane podczas zapisu. Po ponownym połączeniu: ");
    VeyMessageBox(head + (stored ? storedText : notStoredText), stored ? Vey::MB_ICONINFORMATION : Vey::MB_ICONERROR);
    return stored;
}

bool CCzyt::FinishTransaction(bool ok, const QString& op, const QString& storedSql, const QString& storedText,
                              const QString& notStoredText)
{
    CSQLConnection& conn = *m_conn;
    if (ok) {
        if (conn.CommitTrans())
            return true;
        if (!conn.m_linkLost) {
            VeyMessageBox(op + QStringLiteral(" : Commit() ERROR"), Vey::MB_ICONERROR);
            return false;
        }
        return StoredAfterLostCommit(storedSql, storedText, notStoredText);
    }
    const bool rolledBack = conn.RollbackTrans();
    if (conn.m_linkLost)
        VeyMessageBox(LostLinkMessage(), Vey::MB_ICONERROR);
    else
        VeyMessageBox(op + (rolledBack ? QStringLiteral(" : Rollback() OK") : QStringLiteral(" : Rollback() ERROR")),
                      Vey::MB_ICONERROR);
    return false;
}

bool CCzyt::Odwiedziny(int readerId)
{
    if (Exec(QStringLiteral("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES (%1, '%2')")
                 .arg(QString::number(readerId ? readerId : m_loaded.ID), DateFromToday(0))))
        return true;
    VeyMessageBox(QStringLiteral("CCzyt::Odwiedziny ERR Open"));
    return false;
}

int CCzyt::Wypoz(const QString& code, int readerId)
{
    return LendCopy(code, readerId, 0);
}

int CCzyt::WypozEgz(int copyId, const QString& number, int readerId)
{
    return copyId > 0 ? LendCopy(number, readerId, copyId) : 0;
}

int CCzyt::LendCopy(const QString& codeIn, int readerId, int copyIdIn)
{
    const QString code = codeIn.trimmed();
    const QString unknown =
        QStringLiteral("Nie ma takiego numeru inwentarzowego lub kodu kreskowego (") + code + QStringLiteral(").");
    // A copy named by its id is that copy, whatever its number reads as.
    const int kind = copyIdIn > 0 ? 2 : FindInwKod(code, false);
    int number = 0, book = -1;
    switch (kind) {
    case -1:
        VeyMessageBox(QStringLiteral("CCzyt::FindInwKod ERR"), Vey::MB_ICONERROR);
        return 0;
    case 0:
        VeyMessageBox(unknown, Vey::MB_ICONINFORMATION);
        return 0;
    case 1:
        VeyMessageBox(QStringLiteral("Ten kod kreskowy jest kodem czytelnika (") + code + QStringLiteral(")."), Vey::MB_ICONINFORMATION);
        return 0;
    case 3:
        if (!ParseInventoryNumber(code, number, book))
            return 0;
        break;
    default:
        break;
    }
    // The reader's class sets the loan period: a reader who cannot be read is lent nothing.
    if (LoadIfOther(readerId) != Loaded::Row) {
        Sql::TellReadFailure(QStringLiteral("danych czytelnika"), m_table.GetErrorText());
        return 0;
    }

    // Checks before the transaction give the librarian the right message; they run again inside it
    // with the copy locked, so two desks cannot lend one copy at the same moment.
    const Fetched copy = m_query.Execute(QStringLiteral("SELECT ZAS_ID, ZAS_NRI, ZAS_KSINW_ID, ZKS_UB_ID, OPIS_TYTUL, OPIS_AUTOR, "
                                                        "OPIS_RKS_ID, Z.CZ_ID, Z.DT_ODB, Z.GODZ FROM OPIS, ZASOB LEFT OUTER JOIN "
                                                        "uZAM Z ON Z.WOL_ID = ZAS_ID AND ( Z.STATUS IS NULL OR Z.STATUS=1 ) "
                                                        "WHERE ZAS_OPIS_ID=OPIS_ID AND ") +
                                             CopyCondition(code, kind == 3, number, book, copyIdIn) +
                                             // The reader's own current reservation first: another one of the
                                             // copy does not refuse him the copy reserved for him.
                                             QStringLiteral(" ORDER BY Z.CZ_ID IS DISTINCT FROM %1").arg(readerId),
                                         1)
                             ? m_query.ToFirst()
                             : Fetched::Failed;
    if (copy != Fetched::Row) {
        const QString error = m_query.GetErrorText();
        m_query.Close();
        // A copy that cannot be read is not "no such copy".
        if (copy == Fetched::Failed)
            Sql::TellReadFailure(QStringLiteral("pozycji ") + code, error);
        else
            VeyMessageBox(unknown, Vey::MB_ICONINFORMATION);
        return 0;
    }
    const int copyId = m_query.GetInt(0);
    const bool withdrawn = !m_query.IsNull(3);
    bool setBook = false, textbook = false;
    if (!m_query.IsNull(6) && m_pUDS) {
        const int rks = m_query.GetInt(6);
        setBook = rks == m_pUDS->m_setBookKindId;
        textbook = rks == m_pUDS->m_textbookKindId;
    }
    const bool reserved = !m_query.IsNull(7);
    const bool ownReservation = reserved && m_query.GetInt(7) == readerId;
    const QString reservedUntil = reserved ? m_query.GetString(8) + QLatin1Char(' ') +
                                                 HourText(m_query.GetString(9))
                                           : QString();
    m_query.Close();

    const Fetched loan = ReadLoanOfCopy(m_query, copyId, code);
    if (loan == Fetched::Failed)
        return 0;
    if (loan == Fetched::Row) {
        const int holder = m_query.GetInt(0);
        const QString due = m_query.GetString(1);
        m_query.Close();
        if (holder == readerId)
            return ReturnCopy(code, CopyCondition(code, false, 0, -1, copyId), readerId, true);
        VeyMessageBox(QStringLiteral("Pozycja wypożyczona do ") + due + QStringLiteral("."), Vey::MB_ICONINFORMATION);
        return 0;
    }
    m_query.Close();
    const QString reservedMsg = QStringLiteral("Pozycja ") + code + QStringLiteral(" jest zamówiona do ");
    if (reserved && !ownReservation) {
        VeyMessageBox(reservedMsg + reservedUntil + QStringLiteral("."), Vey::MB_ICONINFORMATION);
        return 0;
    }
    const QString withdrawnMsg =
        QStringLiteral("Pozycja ") + code + QStringLiteral(" znajduje się w rejestrze ubytków i nie można jej wypożyczyć.");
    if (withdrawn) {
        VeyMessageBox(withdrawnMsg, Vey::MB_ICONINFORMATION);
        return 0;
    }
    // The period in force now: another workstation may have changed it since this one read its settings.
    const int period = textbook ? PAR_LOAN_DAYS_TEXTBOOKS
                       : setBook ? PAR_LOAN_DAYS_SET_BOOKS
                       : ReaderGroups::IsTeacher(m_loaded.KLASA) ? PAR_LOAN_DAYS_TEACHERS
                                                               : PAR_LOAN_DAYS_STUDENTS;
    int days = 0;
    if (Settings() && !Settings()->ValueInForce(m_conn, period, days))
        return 0;

    // The whole transaction, once more when the server cancels it as a deadlock or a serialization failure.
    return RunOnceMore(m_conn, [&] { return StoreLoan(readerId, copyId, days, reservedMsg, withdrawnMsg); });
}

int CCzyt::StoreLoan(int readerId, int copyId, int days, const QString& reservedMsg, const QString& withdrawnMsg)
{
    CSQLConnection& conn = *m_conn;
    const QString op = QStringLiteral("CCzyt::Wypoz");
    QString out;
    bool noRow = true;
    if (!conn.BeginTrans()) {
        VeyMessageBox(op + QStringLiteral(" : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return 0;
    }
    // Inside the transaction: the reader (so it cannot be deleted meanwhile) and the copy are locked,
    // then the loan, the reservation and the withdrawal are looked at again.
    QString refusal;
    // A reader deleted at another desk (the deletion held his row until its end) takes no loan.
    bool ok = Scalar(QStringLiteral("SELECT V FROM uCZYTL WHERE ID=%1 FOR SHARE").arg(readerId), out, noRow) && !noRow;
    const bool readerDeleted = ok && out.trimmed() == QLatin1String("0");
    if (ok)
        ok = m_query.Execute(QStringLiteral("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(copyId), 1) &&
             m_query.ToFirst() == Fetched::Row;
    const bool withdrawnNow = ok && !m_query.IsNull(0);
    m_query.Close();
    // A check that cannot be made lends nothing.
    if (ok)
        ok = Scalar(QStringLiteral("SELECT DT_ZWR FROM uWYPOZ WHERE WOL_ID=%1").arg(copyId), out, noRow);
    if (ok && !noRow)
        refusal = QStringLiteral("Pozycja wypożyczona do ") + out + QStringLiteral(".");
    if (ok && refusal.isEmpty()) {
        if (!m_query.Execute(QStringLiteral("SELECT DT_ODB, GODZ FROM uZAM WHERE WOL_ID=%1 AND STATUS=1 AND CZ_ID<>%2 "
                                            "AND NOT EXISTS (SELECT 1 FROM uZAM o WHERE o.WOL_ID=%1 AND o.STATUS=1 "
                                            "AND o.CZ_ID=%2)").arg(QString::number(copyId), QString::number(readerId)), 1))
            ok = false;
        else if (const Fetched other = m_query.ToFirst(); other == Fetched::Failed)
            ok = false;
        else if (other == Fetched::Row)
            refusal = reservedMsg + m_query.GetString(0) + QLatin1Char(' ') +
                      HourText(m_query.GetString(1)) + QStringLiteral(".");
        m_query.Close();
    }
    if (ok && refusal.isEmpty() && withdrawnNow)
        refusal = withdrawnMsg;
    if (ok && readerDeleted)
        refusal = kReaderDeleted;
    if (ok && !refusal.isEmpty()) {
        conn.RollbackTrans();
        VeyMessageBox(conn.m_linkLost ? LostLinkMessage() : refusal, conn.m_linkLost ? Vey::MB_ICONERROR : Vey::MB_ICONINFORMATION);
        return 0;
    }
    const QString today = DateFromToday(0);
    if (ok) {
        ok = Exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4')")
                      .arg(QString::number(readerId), QString::number(copyId), today, DateFromToday(days)));
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(op + QStringLiteral(" : InsertData(uWYPOZ)"));
    }
    QString mark;
    if (ok) {
        ok = InsertHistory(readerId, copyId, today, mark);
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(op + QStringLiteral(" : InsertData(uSTWYP)"));
    }
    QStringList fulfilled;
    if (ok) {
        ok = FulfilReservations(readerId, copyId, fulfilled);
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(op + QStringLiteral(" : UpdateData(uZAM)"));
    }
    // The visit belongs to the loan: without it nothing is stored.
    if (ok)
        ok = Odwiedziny(readerId);
    if (!FinishTransaction(ok, op, LoanStoredSql(readerId, copyId), kLoanStored, kLoanNotStored))
        return 0;
    AddToBatch(readerId, copyId, mark, fulfilled, true);
    return 1;
}

bool CCzyt::InsertHistory(int readerId, int copyId, const QString& today, QString& mark)
{
    bool noRow = true;
    return Scalar(QStringLiteral("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', NULL) "
                                 "RETURNING xmin::text")
                      .arg(QString::number(readerId), QString::number(copyId), today),
                  mark, noRow) &&
           !noRow && !mark.isEmpty();
}

QString CCzyt::OwnLoanCondition(int readerId, int copyId, const QString& mark)
{
    // The row of alias s: the batch reader's open history row of the copy that this desk's loan inserted.
    return QStringLiteral("s.CZ_ID=%1 AND s.WOL_ID=%2 AND s.DT_ZWR IS NULL AND s.xmin::text=%3")
        .arg(QString::number(readerId), QString::number(copyId), Sql::QuoteLiteral(mark));
}

void CCzyt::AddToBatch(int readerId, int copyId, const QString& mark, const QStringList& fulfilled, bool newBatch)
{
    if (newBatch || m_lastReader != readerId)
        ClearLastBatch();
    m_lastReader = readerId;
    m_lastCopies.append(copyId);
    m_lastLoans.append(mark);
    m_lastFulfilled.insert(copyId, fulfilled);
}

bool CCzyt::FulfilReservations(int readerId, int copyId, QStringList& rows)
{
    // Only the current reservation: the reader's earlier ones of the copy keep their own outcome.
    QList<QStringList> changed;
    rows.clear();
    if (!Sql::Rows(m_conn, QStringLiteral("UPDATE uZAM SET STATUS=2 WHERE CZ_ID=%1 AND WOL_ID=%2 AND STATUS=1 "
                                          "RETURNING ctid::text").arg(QString::number(readerId), QString::number(copyId)),
                   changed))
        return false;
    for (const QStringList& r : std::as_const(changed))
        rows.append(r.value(0));
    return true;
}

int CCzyt::Zwrot(const QString& codeIn, int readerId, bool confirm, bool isInventoryNumber)
{
    const QString code = codeIn.trimmed();
    int number = 0, book = -1;
    if (isInventoryNumber && !ParseInventoryNumber(code, number, book))
        return 0;
    return ReturnCopy(code, CopyCondition(code, isInventoryNumber, number, book), readerId, confirm);
}

int CCzyt::ZwrotEgz(int copyId, const QString& number, int readerId, bool confirm)
{
    return copyId > 0 ? ReturnCopy(number.trimmed(), CopyCondition(QString(), false, 0, -1, copyId), readerId, confirm) : 0;
}

int CCzyt::ReturnCopy(const QString& code, const QString& condition, int readerId, bool confirm)
{
    // The copy's number with its book's mark as stored now.
    const Fetched copy = m_query.Execute(QStringLiteral("SELECT ZAS_ID, ZAS_NRI, COALESCE((SELECT trim(KSINW_WYR_LIT) FROM KSIEGA_INW "
                                                        "WHERE KSINW_ID = ZAS_KSINW_ID), ''), ZAS_BARCOD, OPIS_TYTUL, OPIS_AUTOR "
                                                        "FROM ZASOB, OPIS WHERE ZAS_OPIS_ID=OPIS_ID AND ") +
                                             condition,
                                         1)
                             ? m_query.ToFirst()
                             : Fetched::Failed;
    if (copy != Fetched::Row) {
        const QString error = m_query.GetErrorText();
        m_query.Close();
        if (copy == Fetched::Failed)
            Sql::TellReadFailure(QStringLiteral("pozycji ") + code, error);
        else
            VeyMessageBox(QStringLiteral("Zwrot : nie znaleziono pozycji o numerze ") + code + QStringLiteral("."));
        return 0;
    }
    const int copyId = m_query.GetInt(0);
    const QString inv = m_query.GetString(1) + m_query.GetString(2);
    const QString barcode = m_query.GetString(3);
    const QString title = m_query.GetString(4);
    const QString author = m_query.GetString(5);
    m_query.Close();

    const Fetched loan = ReadLoanOfCopy(m_query, copyId, code);
    if (loan == Fetched::Failed)
        return 0;
    if (loan == Fetched::End) {
        m_query.Close();
        VeyMessageBox(QStringLiteral("Zwrot : pozycja \"") + title + QStringLiteral("\", ") + author +
                          QStringLiteral(" nie jest wypożyczona."),
                      Vey::MB_ICONINFORMATION);
        return 0;
    }
    const int holder = m_query.GetInt(0);
    const int overdue = DaysBetween(DateFromToday(0), m_query.GetString(1));
    const QString lentOn = m_query.GetString(2);
    m_query.Close();
    if (readerId == 0)
        readerId = holder;
    if (LoadIfOther(readerId) != Loaded::Row) {
        Sql::TellReadFailure(QStringLiteral("danych czytelnika"), m_table.GetErrorText());
        return 0;
    }
    if (confirm) {
        QString q = QStringLiteral("Czy z konta czytelnika ") + m_loaded.NAZW + QLatin1Char(' ') + m_loaded.IMIE +
                    QStringLiteral(" na pewno jest oddawana pozycja \n\"") + title + QStringLiteral("\", ") + author +
                    QStringLiteral(", ") + inv;
        if (!barcode.isEmpty())
            q += QStringLiteral(" [") + barcode + QStringLiteral("]");
        q += QStringLiteral(" ?");
        if (overdue >= 1)
            q += QStringLiteral("\n\nTermin zwrotu przekroczono o ") + QString::number(overdue) +
                 (overdue == 1 ? QStringLiteral(" dzień.") : QStringLiteral(" dni."));
        if (VeyMessageBox(q, Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
            return 0;
    }
    // The whole transaction, once more when the server cancels it as a deadlock or a serialization failure.
    return RunOnceMore(m_conn, [&] { return StoreReturn(readerId, copyId, lentOn); });
}

int CCzyt::StoreReturn(int readerId, int copyId, const QString& lentOn)
{
    CSQLConnection& conn = *m_conn;
    const QString op = QStringLiteral("CCzyt::Zwrot");
    if (!conn.BeginTrans()) {
        VeyMessageBox(op + QStringLiteral(" : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return 0;
    }
    QString out;
    bool noRow = true;
    // The loan must still be there: a return made meanwhile at another desk leaves nothing to delete.
    bool ok = Scalar(QStringLiteral("DELETE FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2 RETURNING WOL_ID")
                         .arg(QString::number(readerId), QString::number(copyId)),
                     out, noRow);
    if (ok && noRow) {
        // Gone meanwhile: returned at another desk (its history row holds the return), or the loan was
        // taken back there by an undo (its history row went with it).
        int history = 0;
        if (!lentOn.isEmpty() &&
            Sql::ScalarInt(m_conn, QStringLiteral("SELECT count(*) FROM uSTWYP WHERE CZ_ID=%1 AND WOL_ID=%2 AND DT_WYP=%3")
                                       .arg(QString::number(readerId), QString::number(copyId), Sql::QuoteLiteral(lentOn)),
                           history) &&
            history == 0) {
            m_conn->RollbackTrans();
            m_returnedElsewhere = true;
            VeyMessageBox(kLoanUndoneElsewhere, Vey::MB_ICONINFORMATION);
            return 0;
        }
        return ReturnedElsewhere();
    }
    if (ok)
        ok = Exec(QStringLiteral("UPDATE uSTWYP SET DT_ZWR='%3' WHERE CZ_ID=%1 AND WOL_ID=%2 AND DT_ZWR IS NULL")
                      .arg(QString::number(readerId), QString::number(copyId), DateFromToday(0)));
    if (ok)
        ok = Odwiedziny(readerId);
    if (!FinishTransaction(ok, op, ReturnStoredSql(readerId, copyId), kReturnStored, kReturnNotStored))
        return 0;
    ReturnedHere(readerId, copyId);
    return 1;
}

void CCzyt::ReturnedHere(int readerId, int copyId)
{
    if (readerId == m_lastReader && m_returnedHere.count(copyId) < m_lastCopies.count(copyId))
        m_returnedHere.append(copyId);
}

QString CCzyt::UndoLeftReturned(int here, int elsewhere)
{
    QString text = QStringLiteral("Cofnięto wypożyczenia pozycji, które były jeszcze wypożyczone.");
    if (here > 0)
        text += QStringLiteral("\nPozycji zwróconych na tym stanowisku: %1 - pozostają zwrócone.").arg(here);
    if (elsewhere > 0)
        text += QStringLiteral("\nPozycji zwróconych w międzyczasie na innym stanowisku: %1 - pozostają zwrócone.").arg(elsewhere);
    return text;
}

int CCzyt::ReturnedElsewhere()
{
    m_conn->RollbackTrans();
    m_returnedElsewhere = true;
    VeyMessageBox(QStringLiteral("Pozycja została już zwrócona na innym stanowisku."), Vey::MB_ICONINFORMATION);
    return 0;
}

QString CCzyt::LoanStoredSql(int readerId, int copyId)
{
    return QStringLiteral("SELECT 1 FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2")
        .arg(QString::number(readerId), QString::number(copyId));
}

QString CCzyt::ReturnStoredSql(int readerId, int copyId)
{
    return QStringLiteral("SELECT 1 WHERE NOT EXISTS (") + LoanStoredSql(readerId, copyId) + QLatin1Char(')');
}

int CCzyt::UsunOstatnieWypozyczenie()
{
    if (m_lastReader == -1 || m_lastCopies.isEmpty())
        return 0;
    if (m_returnedHere.size() == m_lastCopies.size()) {
        ClearLastBatch();
        VeyMessageBox(kBatchReturnedHere, Vey::MB_ICONINFORMATION);
        return 0;
    }
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz usunąć ostatnie wypożyczenie(-a)?"),
                      Vey::MB_YESNO | Vey::MB_DEFBUTTON2 | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return 0;
    CSQLConnection& conn = *m_conn;
    if (!conn.BeginTrans()) {
        VeyMessageBox(QStringLiteral("CCzyt::UsunOstatnieWypozyczenie : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return 0;
    }
    bool ok = true;
    int undone = 0, returnedMeanwhile = 0, rewrittenMeanwhile = 0;
    QList<int> returnedHere = m_returnedHere;
    QString out;
    bool noRow = true;
    // The guard of a loan: the reader, then each copy, locked as a loan locks them; what follows sees
    // what another desk committed meanwhile.
    ok = Scalar(QStringLiteral("SELECT ID FROM uCZYTL WHERE ID=%1 FOR SHARE").arg(m_lastReader), out, noRow);
    for (int i = 0; ok && i < m_lastCopies.size(); ++i) {
        const int copy = m_lastCopies.at(i);
        // Returned here after the loan: it stays returned.
        if (returnedHere.removeOne(copy))
            continue;
        const QString own = OwnLoanCondition(m_lastReader, copy, m_lastLoans.value(i));
        if (!Exec(QStringLiteral("SELECT ZAS_ID FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(copy))) {
            ok = false;
            break;
        }
        // Only the loan this desk made: while its own history row is open, the loan of the copy to the
        // reader is that loan. Returned meanwhile at another desk (and maybe lent again there to the same
        // reader), it is not this batch's any more and stays as it is; the rest of the batch is undone.
        if (!Scalar(QStringLiteral("DELETE FROM uWYPOZ w WHERE CZ_ID=%1 AND WOL_ID=%2 AND EXISTS (SELECT 1 FROM uSTWYP s "
                                   "WHERE %3) RETURNING WOL_ID")
                        .arg(QString::number(m_lastReader), QString::number(copy), own), out, noRow)) {
            ok = false;
            break;
        }
        if (noRow) {
            // Not this desk's loan any more: returned meanwhile (the loan gone, or a return recorded since it
            // was lent, the copy lent again), or, the loan standing with no return since, its records
            // written anew (as a restore of the database writes them), which no longer tell it for this
            // desk's. Either way it stays as it is; the librarian is told which.
            int standing = 0;
            if (!Sql::ScalarInt(m_conn,
                                QStringLiteral("SELECT count(*) FROM uWYPOZ w WHERE w.CZ_ID=%1 AND w.WOL_ID=%2 AND NOT EXISTS "
                                               "(SELECT 1 FROM uSTWYP s WHERE s.CZ_ID=w.CZ_ID AND s.WOL_ID=w.WOL_ID AND "
                                               "s.DT_ZWR IS NOT NULL AND s.DT_WYP>=w.DT_WYP)")
                                    .arg(QString::number(m_lastReader), QString::number(copy)),
                                standing)) {
                ok = false;
                break;
            }
            ++(standing > 0 ? rewrittenMeanwhile : returnedMeanwhile);
            continue;
        }
        ++undone;
        // A periodical issue gets its copy back; the counter never goes below 0.
        if (!Exec(QStringLiteral("UPDATE ZASOB SET ZCZ_ILOSC_WYPOZ=ZCZ_ILOSC_WYPOZ-1 WHERE ZAS_ID=%1 AND ZAS_TYP=1 "
                                 "AND ZCZ_ILOSC_WYPOZ>0").arg(copy))) {
            VeyMessageBox(QStringLiteral("CCzyt::UsunOstatnieWypozyczenie : UpdateData(ZASOB)"));
            ok = false;
            break;
        }
        if (!Scalar(QStringLiteral("DELETE FROM uSTWYP s WHERE %1 RETURNING WOL_ID").arg(own), out, noRow) || noRow) {
            ok = false;
            break;
        }
        // The reservations the loan fulfilled are current again, as they were before it (unless they
        // were changed since).
        for (const QString& row : m_lastFulfilled.value(copy)) {
            if (!Exec(QStringLiteral("UPDATE uZAM SET STATUS=1 WHERE ctid=%1 AND CZ_ID=%2 AND WOL_ID=%3 AND STATUS=2")
                          .arg(Sql::QuoteLiteral(row), QString::number(m_lastReader), QString::number(copy)))) {
                ok = false;
                break;
            }
        }
        if (!ok)
            break;
    }
    const int batchReader = m_lastReader;
    const QList<int> batch = m_lastCopies;
    const QList<QString> loans = m_lastLoans;
    const QHash<int, QStringList> fulfilled = m_lastFulfilled;
    const QList<int> here = m_returnedHere;
    ClearLastBatch();
    if (ok && undone == 0) {
        // The whole batch was returned meanwhile, or its records written anew: nothing is undone.
        conn.RollbackTrans();
        QStringList why;
        if (returnedMeanwhile > 0)
            why << kUndoAfterReturn;
        if (rewrittenMeanwhile > 0)
            why << kUndoLoanRewritten;
        VeyMessageBox(why.join(QLatin1Char('\n')), Vey::MB_ICONINFORMATION);
        return 0;
    }
    if (ok && conn.CommitTrans()) {
        if (!here.isEmpty() || returnedMeanwhile > 0 || rewrittenMeanwhile > 0) {
            QString text = UndoLeftReturned(int(here.size()), returnedMeanwhile);
            if (rewrittenMeanwhile > 0)
                text += QStringLiteral("\nPozycji, których zapis wypożyczenia zapisano w międzyczasie od nowa: %1 - pozostają "
                                       "wypożyczone.")
                            .arg(rewrittenMeanwhile);
            VeyMessageBox(text, Vey::MB_ICONINFORMATION);
        }
        return 1;
    }
    if (ok && conn.m_linkLost) {
        // Undone when none of the batch's own loans is left open; otherwise the batch stays to be undone again.
        QStringList own;
        for (int i = 0; i < batch.size(); ++i)
            own << QLatin1Char('(') + OwnLoanCondition(batchReader, batch.at(i), loans.value(i)) + QLatin1Char(')');
        const QString left = QStringLiteral("SELECT 1 FROM uSTWYP s WHERE s.CZ_ID=%1 AND (%2)")
                                 .arg(QString::number(batchReader), own.join(QStringLiteral(" OR ")));
        if (StoredAfterLostCommit(QStringLiteral("SELECT 1 WHERE NOT EXISTS (") + left + QLatin1Char(')'),
                                  QStringLiteral("cofnięcie wypożyczeń zostało zapisane."),
                                  QStringLiteral("cofnięcie wypożyczeń nie zostało zapisane.")))
            return 1;
        if (m_conn->IsConnected() && !m_conn->m_linkLost) {
            m_lastReader = batchReader;
            m_lastCopies = batch;
            m_lastLoans = loans;
            m_lastFulfilled = fulfilled;
            m_returnedHere = here;
        }
        return 0;
    }
    if (conn.InTransaction())
        conn.RollbackTrans();
    VeyMessageBox(conn.m_linkLost ? LostLinkMessage() : QStringLiteral("CCzyt::UsunOstatnieWypozyczenie Rollback"));
    return 0;
}
