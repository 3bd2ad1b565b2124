#include "CZ3950Saver.h"

#include "Import.h"
#include "ImportCodePage.h"
#include "OwnBankSession.h"

#include "db/CSQLConnection.h"
#include "db/SqlStatement.h"

#include <QDateTime>
#include <QLocale>
#include <QUuid>

QString CZ3950Saver::StatementNotes(bool national, const QString& queryDescription)
{
    const QString source = national ? QStringLiteral("Biblioteka Narodowa") : QStringLiteral("Patron");
    return (QStringLiteral("Źródło: ") + source + QStringLiteral("; Zapytanie: ") + queryDescription).left(100);
}

QString CZ3950Saver::Result::Text() const
{
    QString text;
    if (Complete()) {
        text = QStringLiteral("Zapisano opisy do banku. Nazwa zestawienia: ") + name;
    } else {
        text = linkLost ? QStringLiteral("Połączenie z serwerem banku opisów zostało przerwane, zapis nie został dokończony.\n")
                        : QStringLiteral("Nie wszystkie opisy zostały zapisane do banku.\n");
        if (saved > 0)
            text += QStringLiteral("Zapisano opisów: %1 (nazwa zestawienia: %2).\n").arg(QString::number(saved), name);
        else
            text += QStringLiteral("Nie zapisano żadnego opisu.\n");
        text += QStringLiteral("Opisy niezapisane (%1) pozostały na liście.").arg(total - saved);
    }
    for (auto it = refused.cbegin(); it != refused.cend(); ++it) {
        QStringList numbers;
        for (int n : it.value())
            numbers << QString::number(n);
        text += QLatin1Char('\n') + Import::RecordsWithReason(numbers, it.key());
    }
    if (!unreadable.isEmpty()) {
        QStringList numbers;
        for (int n : unreadable)
            numbers << QString::number(n);
        text += QStringLiteral("\nRekordów, których nie udało się odczytać, nie zapisano (rekordów: %1).\nRekordy nr: %2.")
                    .arg(QString::number(unreadable.size()), numbers.join(QStringLiteral(", ")));
    }
    if (!replaced.isEmpty()) {
        QStringList numbers;
        for (int n : replaced)
            numbers << QString::number(n);
        text += QLatin1Char('\n') + ImportCodePage::ReplacedCharactersNote(numbers);
    }
    return text;
}

QString CZ3950Saver::IdentifierLine()
{
    return QStringLiteral("001  $a") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

CZ3950Saver::Result CZ3950Saver::Save(const QList<QStringList>& records, bool national, const QString& queryDescription,
                                      const std::function<void(int, int)>& progress)
{
    Result result;
    result.total = int(records.size());
    // Nothing can be saved: every record stays in the list, named with the reason.
    const auto nothingSaved = [&result](const QString& reason) {
        for (int r = 0; r < result.total; ++r) {
            result.notSaved << r;
            result.refused[reason] << r + 1;
        }
        return result;
    };
    if (records.isEmpty())
        return result;
    // The save runs on a session of its own, so that nothing else that uses the bank meanwhile (another
    // results window saving, the bank's windows) takes part in its transactions. It is made with the
    // application's settings once the application's connection is there. A lost link is told by the
    // save's closing message: the records not saved stay in the list and can be saved again.
    CSQLConnection* bank = bankConnection;
    if (!bank && connectBank && !connectBank())
        return nothingSaved(QStringLiteral("brak połączenia z bankiem opisów"));
    // The save's own session: its closing message tells of a lost link.
    OwnBankSession own;
    if (!bank)
        bank = own.Connection();
    Import engine;
    engine.bankConnection = bank;
    engine.connectBank = bankConnection ? connectBank : std::function<bool()>();
    engine.dialog = messages;
    engine.createStatement = 1;
    engine.marc21Records = 1;
    if (!engine.OpenTables()) {
        result.linkLost = bank->m_linkLost != 0;
        return nothingSaved(engine.lastSaveError);
    }
    result.name = (QStringLiteral("Z39.50 - ") +
                   QLocale(QLocale::Polish).toString(QDateTime::currentDateTime(), QLocale::LongFormat))
                      .left(100);
    int id = 0;
    QString notMade;
    if (!Import::NewStatement(bank, result.name, StatementNotes(national, queryDescription), id, &notMade)) {
        result.linkLost = bank->m_linkLost != 0;
        engine.CloseTables();
        if (bank->m_linkLost && bank == own.Connection())
            (void)own.Reopen();
        Import::DropEmptyStatementNowOrLater(bank, id, result.name);
        result.name.clear();
        return nothingSaved(notMade);
    }
    result.statementId = id;
    engine.statementId = result.statementId;
    engine.codePage = 3;
    for (qsizetype r = 0; r < records.size(); ++r) {
        // Once the link is lost nothing more reaches the bank: the rest stay unsaved, untried.
        if (bank->m_linkLost) {
            result.linkLost = true;
            result.notSaved << int(r);
            result.refused[Import::LinkLostReason()] << int(r + 1);
            continue;
        }
        const QStringList& lines = records.at(r);
        // A record that came damaged beyond reading holds no field: it is no description.
        if (lines.isEmpty()) {
            result.unreadable << int(r + 1);
            result.notSaved << int(r);
            continue;
        }
        engine.Reset();
        engine.ConvertRecord(IdentifierLine());
        for (const QString& line : lines)
            engine.ConvertRecord(line);
        engine.BuildRecordText();
        // A description that fails is reported by the engine; the others are saved all the same.
        if (engine.Zapisz() == 1) {
            ++result.saved;
            if (engine.charactersReplaced)
                result.replaced << int(r + 1);
        } else {
            result.notSaved << int(r);
            // A heading too long is told by the engine itself.
            if (engine.lastRefusal.isEmpty())
                result.refused[engine.numberTaken ? QStringLiteral("opis o tym numerze jest już w banku") : engine.lastSaveError]
                    << int(r + 1);
        }
        if (progress)
            progress(result.saved, result.total);
    }
    result.linkLost = result.linkLost || bank->m_linkLost != 0;
    engine.CloseTables();
    // A statement that holds nothing is not left behind, also when the link was lost before anything was
    // saved (it is deleted over the link made again, or by a later import).
    if (result.saved == 0) {
        if (bank->m_linkLost && bank == own.Connection())
            (void)own.Reopen();
        Import::DropEmptyStatementNowOrLater(bank, result.statementId, result.name);
        result.statementId = 0;
        result.name.clear();
    }
    return result;
}
