/*
 * Runs the description bank's procedures and card counts over the connection held by the base
 * class, and makes sure the bank has its two special statements. Calls about single descriptions
 * go through CallReturning, which hands back the procedure's own result, while the bulk addition
 * uses the base class's CallListProcedure and so works on the selected statement.
 * EnsureDeletedDescriptionsStatement needs no holder object: it applies the same
 * look-up-then-insert step to ZST_WWW 2 and then 4, and folds the two outcomes into one code.
 */
#include "CSelectedBankStatement.h"

#include "db/AppContext.h"
#include "db/CSQLConnection.h"
#include "db/CSQLExec.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

CSelectedBankStatement::CSelectedBankStatement() = default;
CSelectedBankStatement::~CSelectedBankStatement() = default;

int CSelectedBankStatement::CallReturning(const QString& call, QStringList* messages)
{
    if (!m_connection || !m_connection->IsConnected())
        return -1;
    CSQLExec exec(QStringLiteral("VEYLumetra"));
    if (!SqlSucceeded(exec.Prepare(m_connection->m_hdbc)))
        return -1;
    // Starts at -1 so that a call which succeeds without filling the return value still reads as a
    // failure.
    int result = -1;
    // The "?" before "= call" is parameter 1, so it has to be bound before the call is executed.
    exec.BindOutputParam(&result, 1);
    QStringList quiet;
    const SQLRETURN rc = exec.Execute(call, CSQLExec::Quiet, messages ? messages : &quiet);
    // ODBC guarantees output parameters only after the pending results have been consumed, so this
    // must come before result is read.
    exec.SkipResults();
    exec.Close();
    return SqlSucceeded(rc) ? result : -1;
}

int CSelectedBankStatement::TakeOverCard(int opisId)
{
    return CallReturning(QStringLiteral("{? = call vey_bank_przejmij_krt(%1)}").arg(opisId));
}

int CSelectedBankStatement::DeleteDescription(int opisId, int mode, int statementId, bool report)
{
    QStringList messages;
    const int result = CallReturning(QStringLiteral("{? = call vey_bank_usun_opis(%1, %2, %3)}")
                                         .arg(QString::number(opisId), QString::number(mode), QString::number(statementId)),
                                     &messages);
    // Any result but 0 counts as a failure, including the -1 of a call that never ran, in which
    // case the list of messages may be empty.
    if (result != 0 && report) {
        QString text = QStringLiteral("Usunięcie opisu o ID=%1 z banku nie powiodło się!").arg(opisId);
        if (!messages.isEmpty())
            text += QStringLiteral("\n\nKomunikat: ") + messages.join(QLatin1Char('\n'));
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
    }
    return result;
}

int CSelectedBankStatement::HideAllCards(int opisId, int mode)
{
    // Passes -2 where DeleteDescription passes a statement id, and shows no box, so the caller has
    // to look at the result.
    return CallReturning(QStringLiteral("{? = call vey_bank_usun_opis(%1, %2, -2)}").arg(QString::number(opisId), QString::number(mode)));
}

int CSelectedBankStatement::CountCards(int statementId, int selector)
{
    // Both queries already have a WHERE clause, which lets the selector's condition be appended
    // with AND. With integer division the types 60 to 69 match: 69 / 10 = 6, but 70 / 10 = 7.
    QString sql = statementId == -1
                      ? QStringLiteral("SELECT count(*) FROM OPIS WHERE OPIS_TYP / 10 = 6")
                      : QStringLiteral("SELECT count(*) FROM K_ZESTAW WHERE WST_ZST_ID = %1 AND OPIS_TYP / 10 = 6").arg(statementId);
    if (selector == 0 || selector == 1)
        sql += QStringLiteral(" AND OPIS_PRZEJ = 0");
    int count = -1;
    if (!Sql::ScalarInt(m_connection, sql, count))
        return -1;
    return count;
}

// The unnamed id is ignored: CallListProcedure passes the selected statement, so the selection
// must be set before this call.
int CSelectedBankStatement::AddAll(const QString& table, const QString& condition, int, QStringList* messages)
{
    return CallListProcedure(QStringLiteral("vey_bank_zestawienie_add_all"), table, condition, messages);
}

namespace {

// The texts are UTF-8 and are decoded on use. Both failure codes must be negative, because the
// caller recognises a failure by a value below 0.
struct SpecialStatement {
    int www;
    const char* name;
    const char* notes;
    const char* lookupFailure; // the table could not be read
    int lookupCode;
    const char* insertFailure; // the row could not be written
    int insertCode;
    const char* created;
};

// 1 created, 0 it was there, negative the failure code (shown and logged).
int Ensure(CSQLConnection* bank, const SpecialStatement& s, Logger& log)
{
    QList<int> found;
    // The search goes by ZST_WWW, not by name, so a renamed special statement is still found and
    // no second one is inserted.
    if (!Sql::Ints(bank, QStringLiteral("SELECT ZST_ID FROM ZESTAW WHERE ZST_WWW = %1").arg(s.www), found)) {
        log.WriteLine(QString::fromUtf8(s.lookupFailure));
        VeyMessageBox(QString::fromUtf8(s.lookupFailure), Vey::MB_OK | Vey::MB_ICONERROR);
        return s.lookupCode;
    }
    if (!found.isEmpty())
        return 0;
    if (!Sql::Exec(bank, QStringLiteral("INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES (%1, %2, %3)")
                             .arg(Sql::QuoteLiteral(QString::fromUtf8(s.name)), Sql::QuoteLiteral(QString::fromUtf8(s.notes)),
                                  QString::number(s.www)))) {
        log.WriteLine(QString::fromUtf8(s.insertFailure));
        VeyMessageBox(QString::fromUtf8(s.insertFailure), Vey::MB_OK | Vey::MB_ICONERROR);
        return s.insertCode;
    }
    log.WriteLine(QString::fromUtf8(s.created));
    return 1;
}

} // namespace

int EnsureDeletedDescriptionsStatement(CSQLConnection* bank)
{
    if (!bank)
        bank = &VeyApp().m_bankConnection;
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    static const SpecialStatement deleted{2,
                                          "Usunięte opisy",
                                          "Usunięte opisy.",
                                          "Nie można utworzyć zestawienia 'Usunięte opisy'! (ZESTB_003)",
                                          -3,
                                          "Nie można utworzyć zestawienia 'Usunięte opisy'! (ZESTB_004)",
                                          -4,
                                          "Utworzono zestawienie przejętych opisów kartotekowych."};
    static const SpecialStatement taken{4,
                                        "Przejęte opisy",
                                        "Przejęte opisy.",
                                        "Nie można utworzyć zestawienia 'Przejęte opisy'! (ZESTB_002)",
                                        -2,
                                        "Nie można utworzyć zestawienia 'Przejęte opisy'! (ZESTB_001)",
                                        -1,
                                        "Utworzono zestawienie przejętych opisów."};
    // A failure here ends the function before the second statement is tried. If only the second
    // fails, nothing here undoes the first, and a repeated call finds it and goes on.
    const int first = Ensure(bank, deleted, log);
    if (first < 0)
        return first;
    const int second = Ensure(bank, taken, log);
    if (second < 0)
        return second;
    // 3 both existed, 1 only "Usunięte opisy" created, 2 only "Przejęte opisy" created, 0 both created.
    if (first == 0 && second == 0)
        return 3;
    if (first == 1 && second == 0)
        return 1;
    if (first == 0 && second == 1)
        return 2;
    // Negative values have already returned, so only 1 and 1 remain: both were created just now.
    return 0;
}
