// Loans and returns of periodical issues: one ZASOB row of type 1 stands for all copies of an issue,
// ZCZ_ILOSC_WYPOZ counts the copies out, and a reader holds at most one copy of an issue.
#include "CCzyt.h"

#include "db/AppContext.h"
#include "db/CProgramSettings.h"
#include "CUDS.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

int CCzyt::WypozCz(int issueId, int readerId)
{
    const QString has = QStringLiteral("SELECT WOL_ID FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2").arg(QString::number(readerId), QString::number(issueId));
    QString out;
    bool noRow = true;
    if (!Scalar(has, out, noRow)) {
        VeyMessageBox(QStringLiteral("CUDS:GetSQLInt() Open() Error"));
        return 0;
    }
    const int held = noRow ? CUDS::NoRow : out.toInt();
    if (held != CUDS::NoRow) {
        VeyMessageBox(QStringLiteral("Ta pozycja jest już na koncie tego czytelnika."), Vey::MB_ICONINFORMATION);
        return 0;
    }
    // Checks that cannot be made lend nothing.
    // The reader's own current reservation is found first, whoever else reserved the issue.
    int reservedBy = -1;
    if (!Scalar(QStringLiteral("SELECT CZ_ID FROM uZAM WHERE WOL_ID=%1 AND STATUS = 1 ORDER BY CZ_ID<>%2 LIMIT 1")
                    .arg(QString::number(issueId), QString::number(readerId)),
                out, noRow)) {
        Sql::TellReadFailure(QStringLiteral("zamówień czasopisma"), m_query.GetErrorText());
        return 0;
    }
    if (!noRow)
        reservedBy = out.toInt();
    const QString availSql = QStringLiteral("SELECT (ZCZ_ILOSC_RAZEM-ZCZ_ILOSC_WYPOZ-(SELECT COUNT(*) FROM uZAM WHERE "
                                            "WOL_ID=%1 AND STATUS = 1)) AS DOST FROM ZASOB WHERE ZAS_ID=%1").arg(issueId);
    int available = 0;
    if (!Scalar(availSql, out, noRow)) {
        Sql::TellReadFailure(QStringLiteral("liczby dostępnych egzemplarzy czasopisma"), m_query.GetErrorText());
        return 0;
    }
    if (!noRow)
        available = out.toInt();
    // The reader's own reservation is settled inside the loan's transaction (below).
    if (reservedBy != -1 && reservedBy != readerId && available < 1) {
        VeyMessageBox(QStringLiteral("Ta pozycja jest już zamówiona przez innego czytelnika."), Vey::MB_ICONINFORMATION);
        return 0;
    }
    const Fetched issue =
        m_query.Execute(QStringLiteral("SELECT OPIS_TYTUL, OPIS_AUTOR, ZCZ_ILOSC_RAZEM, ZCZ_ILOSC_WYPOZ, ZCZ_NUM_ZESZ, "
                                       "ZCZ_ROCZNIK, ZCZ_SZEREG, ZCZ_ROK FROM ZASOB, OPIS WHERE ZAS_OPIS_ID=OPIS_ID "
                                       "AND ZAS_TYP=1 AND ZAS_ID=%1").arg(issueId), 1)
            ? m_query.ToFirst()
            : Fetched::Failed;
    if (issue != Fetched::Row) {
        const QString error = m_query.GetErrorText();
        m_query.Close();
        // An issue that cannot be read is not "no such issue".
        if (issue == Fetched::Failed)
            Sql::TellReadFailure(QStringLiteral("czasopisma o ID=") + QString::number(issueId), error);
        else
            VeyMessageBox(QStringLiteral("Nie ma czasopisma o ID=") + QString::number(issueId), Vey::MB_ICONINFORMATION);
        return 0;
    }
    const int total = m_query.GetInt(2);
    const int out0 = m_query.GetInt(3);
    m_query.Close();
    const QString allOut = QStringLiteral("Wszystkie egzemplarze tego numeru są wypożyczone.");
    if (out0 >= total) {
        VeyMessageBox(allOut, Vey::MB_ICONINFORMATION);
        return 0;
    }
    CSQLConnection& conn = *m_conn;
    const QString op = QStringLiteral("CCzyt::WypozCz");
    // The period in force now: another workstation may have changed it since this one read its settings.
    int days = 0;
    if (VeyApp().m_settings && !VeyApp().m_settings->ValueInForce(m_conn, PAR_LOAN_DAYS_PERIODICALS, days))
        return 0;
    if (!conn.BeginTrans()) {
        VeyMessageBox(op + QStringLiteral(" : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return 0;
    }
    const QString today = DateFromToday(0);
    bool ok = Scalar(QStringLiteral("SELECT V FROM uCZYTL WHERE ID=%1 FOR SHARE").arg(readerId), out, noRow) && !noRow;
    // A reader deleted at another desk (the deletion held his row until its end) takes no loan.
    if (ok && out.trimmed() == QLatin1String("0")) {
        conn.RollbackTrans();
        VeyMessageBox(kReaderDeleted, Vey::MB_ICONINFORMATION);
        return 0;
    }
    // The issue is locked first, so that what follows sees the loans and reservations another desk
    // committed meanwhile. Then one atomic step takes a copy: the copies out and the copies held by
    // other readers' current reservations never pass the number of copies (a reader with a current
    // reservation of his own takes a copy without counting the others'). When it takes none, the free
    // copies went out meanwhile, or are held for others, and the loan is refused.
    bool refused = false;
    if (ok)
        ok = Scalar(QStringLiteral("SELECT COALESCE(ZAS_RCZ_ID, 0) FROM ZASOB WHERE ZAS_ID=%1 FOR UPDATE").arg(issueId), out,
                    noRow);
    // An issue bound into a volume goes out with its volume only.
    if (ok && !noRow && out.toInt() != 0) {
        conn.RollbackTrans();
        VeyMessageBox(kIssueBound, Vey::MB_ICONINFORMATION);
        return 0;
    }
    if (ok) {
        ok = Scalar(QStringLiteral("UPDATE ZASOB SET ZCZ_ILOSC_WYPOZ=COALESCE(ZCZ_ILOSC_WYPOZ,0)+1 WHERE ZAS_ID=%1 "
                                   "AND ZAS_TYP=1 AND COALESCE(ZCZ_ILOSC_WYPOZ,0) + CASE WHEN EXISTS (SELECT 1 FROM uZAM "
                                   "WHERE WOL_ID=%1 AND STATUS=1 AND CZ_ID=%2) THEN 0 ELSE (SELECT COUNT(*) FROM uZAM "
                                   "WHERE WOL_ID=%1 AND STATUS=1) END < ZCZ_ILOSC_RAZEM RETURNING ZCZ_ILOSC_WYPOZ")
                        .arg(QString::number(issueId), QString::number(readerId)),
                    out, noRow);
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(op + QStringLiteral(" : UpdateData(ZASOB)"));
        refused = ok && noRow;
    }
    // Refused with copies free: they are held for other readers' reservations.
    bool heldForOthers = false;
    if (refused) {
        ok = Scalar(QStringLiteral("SELECT 1 FROM ZASOB WHERE ZAS_ID=%1 AND COALESCE(ZCZ_ILOSC_WYPOZ,0) < ZCZ_ILOSC_RAZEM")
                        .arg(issueId),
                    out, noRow);
        heldForOthers = ok && !noRow;
    }
    if (ok && !refused && Scalar(has, out, noRow) && !noRow) {
        // The same reader got this issue meanwhile at another desk.
        conn.RollbackTrans();
        VeyMessageBox(QStringLiteral("Ta pozycja jest już na koncie tego czytelnika."), Vey::MB_ICONINFORMATION);
        return 0;
    }
    if (refused && ok) {
        conn.RollbackTrans();
        const QString why =
            heldForOthers ? QStringLiteral("Ta pozycja jest już zamówiona przez innego czytelnika.") : allOut;
        VeyMessageBox(conn.m_linkLost ? LostLinkMessage() : why, conn.m_linkLost ? Vey::MB_ICONERROR : Vey::MB_ICONINFORMATION);
        return 0;
    }
    if (ok) {
        ok = Exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP, DT_ZWR) VALUES (%1, %2, '%3', '%4')")
                      .arg(QString::number(readerId), QString::number(issueId), today, DateFromToday(days)));
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(op + QStringLiteral(" : InsertData(uWYPOZ)"));
    }
    QString mark;
    if (ok) {
        ok = InsertHistory(readerId, issueId, today, mark);
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(op + QStringLiteral(" : InsertData(uSTWYP)"));
    }
    // The reader's current reservation of the issue is fulfilled, with the loan.
    QStringList fulfilled;
    if (ok) {
        ok = FulfilReservations(readerId, issueId, fulfilled);
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(QStringLiteral("Błąd podczas usuwania zamówienia!"), Vey::MB_ICONINFORMATION);
    }
    // The visit belongs to the loan: without it nothing is stored.
    if (ok)
        ok = Odwiedziny(readerId);
    if (!FinishTransaction(ok, op, LoanStoredSql(readerId, issueId), kLoanStored, kLoanNotStored))
        return 0;
    AddToBatch(readerId, issueId, mark, fulfilled, false);
    return 1;
}

int CCzyt::ZwrotCz(int issueId, int readerId, bool confirm)
{
    const QString has = QStringLiteral("SELECT WOL_ID FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2").arg(QString::number(readerId), QString::number(issueId));
    QString out;
    bool noRow = true;
    if (!Scalar(has, out, noRow)) {
        VeyMessageBox(QStringLiteral("CUDS:GetSQLInt() Open() Error"));
        return 0;
    }
    const int held = noRow ? CUDS::NoRow : out.toInt();
    if (held == CUDS::NoRow) {
        VeyMessageBox(QStringLiteral("Tej pozycji nie ma na koncie tego czytelnika."), Vey::MB_ICONINFORMATION);
        return 0;
    }
    if (confirm && VeyMessageBox(QStringLiteral("Czy na pewno chcesz zwrócić wskazaną pozycję ?"),
                                 Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return 0;
    CSQLConnection& conn = *m_conn;
    const QString op = QStringLiteral("CCzyt::ZwrotCz");
    if (!conn.BeginTrans()) {
        VeyMessageBox(op + QStringLiteral(" : BeginTran() ERROR"), Vey::MB_ICONERROR);
        return 0;
    }
    bool ok = Scalar(QStringLiteral("DELETE FROM uWYPOZ WHERE CZ_ID=%1 AND WOL_ID=%2 RETURNING WOL_ID")
                         .arg(QString::number(readerId), QString::number(issueId)),
                     out, noRow);
    // Returned meanwhile at another desk: nothing is left to delete.
    if (ok && noRow)
        return ReturnedElsewhere();
    if (!ok && !conn.m_linkLost) {
        VeyMessageBox(op + QStringLiteral(" : DeleteData(uWYPOZ)"));
        VeyMessageBox(QStringLiteral("Czasopismo wypożyczone. Wykonaj zwrot."));
    }
    if (ok)
        ok = Exec(QStringLiteral("UPDATE uSTWYP SET DT_ZWR='%3' WHERE CZ_ID=%1 AND WOL_ID=%2 AND DT_ZWR IS NULL")
                      .arg(QString::number(readerId), QString::number(issueId), DateFromToday(0)));
    if (ok) {
        // One atomic step gives the copy back; the counter never goes below 0.
        ok = Scalar(QStringLiteral("UPDATE ZASOB SET ZCZ_ILOSC_WYPOZ=GREATEST(COALESCE(ZCZ_ILOSC_WYPOZ,0)-1,0) "
                                   "WHERE ZAS_ID=%1 AND ZAS_TYP=1 RETURNING ZCZ_ILOSC_WYPOZ").arg(issueId), out, noRow) && !noRow;
        if (!ok && !conn.m_linkLost)
            VeyMessageBox(op + QStringLiteral(" : UpdateData(ZASOB)"));
    }
    if (ok)
        ok = Odwiedziny(readerId);
    if (!FinishTransaction(ok, op, ReturnStoredSql(readerId, issueId), kReturnStored, kReturnNotStored))
        return 0;
    ReturnedHere(readerId, issueId);
    return 1;
}
