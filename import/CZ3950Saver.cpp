#include "CZ3950Saver.h"

#include "Import.h"
#include "ImportCodePage.h"

#include "db/AppContext.h"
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
    QString text = QStringLiteral("Zapisano opisy do banku. Nazwa zestawienia: ") + name;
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
    Import engine;
    engine.bankConnection = bankConnection;
    engine.connectBank = connectBank;
    engine.dialog = messages;
    engine.createStatement = 1;
    engine.marc21Records = 1;
    if (!engine.OpenTables())
        return result;
    CSQLConnection* bank = bankConnection ? bankConnection : &VeyApp().m_bankConnection;
    result.name = (QStringLiteral("Z39.50 - ") +
                   QLocale(QLocale::Polish).toString(QDateTime::currentDateTime(), QLocale::LongFormat))
                      .left(100);
    int id = 0;
    if (Sql::ScalarInt(bank,
                       QStringLiteral("INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES (%1, %2, 0) RETURNING ZST_ID")
                           .arg(Sql::QuoteLiteral(result.name), Sql::QuoteLiteral(StatementNotes(national, queryDescription))),
                       id))
        result.statementId = id;
    engine.statementId = result.statementId;
    engine.codePage = 3;
    for (qsizetype r = 0; r < records.size(); ++r) {
        const QStringList& lines = records.at(r);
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
        }
        if (progress)
            progress(result.saved, result.total);
    }
    engine.CloseTables();
    return result;
}
