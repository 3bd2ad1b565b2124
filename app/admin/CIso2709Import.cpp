#include "CIso2709Import.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "db/Logger.h"
#include "app/startup/CVEY2000App.h"
#include "app/startup/CWaitDlg.h"
#include "MaintenanceSql.h"
#include "db/VeyMessageBox.h"
#include "import/CCodePageBox.h"
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "import/OwnBankSession.h"
#include "import/RecordReading.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QHash>
#include <QSet>
#include <QUuid>

#include <algorithm>

#include <dlfcn.h>

IBankImportEngine::~IBankImportEngine() = default;

Iso2709ServicesHooks& Iso2709Services()
{
    static Iso2709ServicesHooks hooks;
    return hooks;
}

QStringList CIso2709Import::SplitRecords(const QString& text)
{
    QStringList records = text.split(QChar(0x1D));
    if (!records.isEmpty() && records.last().isEmpty())
        records.removeLast();
    return records;
}

int CIso2709Import::DocumentType(const QString& record)
{
    if (record.isEmpty())
        return 11;
    const qsizetype at = record.left(20).contains(QLatin1Char('|')) ? 12 : 13;
    if (record.size() <= at)
        return 11;
    switch (record.at(at).unicode()) {
    case 'c':
    case 'd':
    case 'm':
        return 51;
    case 'e':
    case 'f':
        return 81; // cartographic documents
    case 'g':
    case 'k':
    case 'o':
    case 'r':
        return 31;
    case 'i':
    case 'j':
        return 21;
    default:
        return 11;
    }
}

QString CIso2709Import::IdentifierLine()
{
    return QStringLiteral("001  $a") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString CIso2709Import::DefaultModulePath()
{
    return QDir(VeyPaths::ProgramFolder()).filePath(QStringLiteral("modules/veyimp.so"));
}

QString CIso2709Import::CallModule(const QString& path, bool* loaded, QString* chosen, const QString& file, int page)
{
    *loaded = false;
    if (chosen)
        chosen->clear();
    if (!QFile::exists(path))
        return QString();
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return QString();
    using ImportFn = const char* (*)();
    using InPageFn = const char* (*)(const char*, int);
    auto import = reinterpret_cast<ImportFn>(dlsym(handle, "Import"));
    auto inPage = reinterpret_cast<InPageFn>(dlsym(handle, "ImportFileInPage"));
    QString text;
    // A file read again in the page the user chose: the module's "ImportFileInPage".
    if (file.isEmpty() ? import != nullptr : inPage != nullptr) {
        *loaded = true;
        const char* result = file.isEmpty() ? import() : inPage(QFile::encodeName(file).constData(), page);
        // The module's records are UTF-8; letters decoded from MARC-8 come composed from here on.
        if (result)
            text = QString::fromUtf8(result).normalized(QString::NormalizationForm_C);
        // The file the module read: a file without a record is told apart from a cancelled choice.
        using ChosenFn = const char* (*)();
        auto chosenFile = reinterpret_cast<ChosenFn>(dlsym(handle, "ChosenFile"));
        if (chosen && chosenFile && chosenFile())
            *chosen = QString::fromUtf8(chosenFile());
    }
    dlclose(handle);
    return text;
}

void CIso2709Import::NoteReading(const QString& record, int number, Result& result)
{
    if (const int key = RecordReading::ReadingKey(record))
        result.lettered << key;
    const auto reading = ImportCodePage::ReadingOfRecord(record);
    if (!reading)
        return;
    const int declared = RecordReading::DeclaredInText(record);
    if (reading->page == ImportCodePage::Undecided)
        result.unreadable << number;
    else if (RecordReading::Named(*reading, declared) && !reading->others.isEmpty())
        result.readings << QStringLiteral("%1 – %2").arg(QString::number(number), ImportCodePage::ReadingNames(*reading));
    else if (RecordReading::Named(*reading, declared))
        result.despite09[reading->page * 16 + declared] << number;
}

QStringList CIso2709Import::NamedReadings(const QString& text)
{
    Result result;
    const QStringList records = SplitRecords(text);
    for (qsizetype r = 0; r < records.size(); ++r)
        NoteReading(records.at(r), int(r + 1), result);
    return result.readings;
}

namespace {

// The mark of the notes of a statement whose run has not been through every record.
const QString kUnfinished = QStringLiteral(" (import niedokończony)");

// The record text of a description without its first field (the identifier each run makes anew), as
// the key a description of the same record has in every run.
QString RecordKey(const QString& recordText)
{
    const qsizetype end = recordText.indexOf(QLatin1String("\r\n"));
    return QString::fromLatin1(
        QCryptographicHash::hash(recordText.mid(end < 0 ? 0 : end + 2).toUtf8(), QCryptographicHash::Md5).toHex());
}

} // namespace

QString CIso2709Import::StatementNotes(int saved, bool finished)
{
    return (QStringLiteral("Zaimportowanych opisów: %1").arg(saved) + (finished ? QString() : kUnfinished)).left(100);
}

QString CIso2709Import::SavedBeforeQuestion(const SavedBefore& saved)
{
    QStringList numbers;
    for (int n : saved.records)
        numbers << QString::number(n);
    return QStringLiteral("Opisy niektórych rekordów tego pliku zapisał już do banku import, który nie został dokończony "
                          "(zestawienie: %1). Rekordów: %2.\nRekordy nr: %3.\n\nCzy pominąć te rekordy? Tak: zostaną "
                          "zapisane tylko pozostałe. Nie: zostaną zapisane ponownie, jako nowe opisy.")
        .arg(saved.statements.join(QStringLiteral(", ")), QString::number(saved.records.size()), numbers.join(QStringLiteral(", ")));
}

CIso2709Import::Result CIso2709Import::SaveRecords(const QString& text, CSQLConnection* bank, IBankImportEngine& engine,
                                                   const std::function<QStringList(const QString&)>& convert,
                                                   const std::function<bool(const SavedBefore&)>& leaveOut)
{
    Result result;
    const QStringList records = SplitRecords(text);
    result.records = int(records.size());
    engine.SetConnection(bank);
    const QString lost = Import::LinkLostReason();
    if (!engine.OpenTables()) {
        result.linkLost = bank->m_linkLost != 0;
        const QString reason = result.linkLost ? lost : engine.SaveError();
        for (int r = 1; r <= result.records; ++r) {
            result.failed << r;
            result.refused[reason.isEmpty() ? QStringLiteral("nie można otworzyć tabel banku opisów") : reason] << r;
        }
        return result;
    }
    Import::DropLeftStatements(bank);
    // Each record's field lines, and the engine made ready for its description (the statement as it is).
    QList<QStringList> lines;
    for (const QString& record : records)
        lines << (convert ? convert(record) : QStringList());
    const auto build = [&](qsizetype r) {
        const QString& record = records.at(r);
        engine.Reset();
        engine.SetStatement(result.statementId);
        engine.SetSourceKind(3);
        if (!record.isEmpty())
            engine.SetDocumentType(DocumentType(record));
        engine.ConvertRecord(IdentifierLine());
        for (const QString& line : lines.at(r))
            engine.ConvertRecord(line);
        engine.BuildRecordText();
    };

    // The records an unfinished import saved: found by the texts of the descriptions its statement holds,
    // each description for one record of the same text.
    QSet<int> leftOut;
    if (leaveOut) {
        QHash<QString, QList<int>> byKey;
        for (qsizetype r = 0; r < records.size(); ++r) {
            if (lines.at(r).isEmpty())
                continue;
            build(r);
            const QString recordText = engine.RecordText();
            if (!recordText.isEmpty())
                byKey[RecordKey(recordText)] << int(r + 1);
        }
        QStringList keys;
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it)
            keys << Sql::QuoteLiteral(it.key());
        QList<QStringList> rows;
        SavedBefore saved;
        if (!keys.isEmpty()
            && Sql::Rows(bank,
                         QStringLiteral("SELECT d.k, count(*), string_agg(DISTINCT d.name, chr(9)) FROM (SELECT md5(convert_to(substr(o.OPIS_DANE, "
                                        "strpos(o.OPIS_DANE, chr(13) || chr(10)) + 2), 'UTF8')) AS k, z.ZST_NAZWA::text AS name FROM ZESTAW z "
                                        "JOIN WYST_ZST w ON w.WST_ZST_ID = z.ZST_ID JOIN OPIS o ON o.OPIS_ID = w.WST_OPIS_ID "
                                        "WHERE z.ZST_NAZWA LIKE 'ISO-2709 - %' AND z.ZST_UWAGI::text LIKE %1) d "
                                        "WHERE d.k = ANY (ARRAY[%2]::text[]) GROUP BY d.k")
                             .arg(Sql::QuoteLiteral(QStringLiteral("%") + kUnfinished), keys.join(QLatin1Char(','))),
                         rows)) {
            QSet<QString> statements;
            for (const QStringList& row : rows) {
                const QList<int> same = byKey.value(row.value(0));
                saved.records += same.mid(0, row.value(1).toInt());
                for (const QString& name : row.value(2).split(QLatin1Char('\t'), Qt::SkipEmptyParts))
                    statements.insert(name);
            }
            std::sort(saved.records.begin(), saved.records.end());
            saved.statements = QStringList(statements.cbegin(), statements.cend());
            saved.statements.sort();
        }
        if (!saved.records.isEmpty() && leaveOut(saved)) {
            leftOut = QSet<int>(saved.records.cbegin(), saved.records.cend());
            result.savedBefore = saved.records;
            result.savedBeforeIn = saved.statements;
        }
    }

    const QString name = QStringLiteral("ISO-2709 - ")
                         + QLocale(QLocale::Polish).toString(QDateTime::currentDateTime(), QLocale::LongFormat);
    // Every description belongs to the command's statement: without it nothing is saved.
    QString notMade;
    if (!Import::NewStatement(bank, name, StatementNotes(0, false), result.statementId, &notMade)) {
        result.linkLost = bank->m_linkLost != 0;
        if (bank->m_linkLost) {
            bank->Close();
            (void)bank->Open();
        }
        Import::DropEmptyStatementNowOrLater(bank, result.statementId, name.left(100));
        result.statementId = 0;
        for (int r = 1; r <= result.records; ++r) {
            if (leftOut.contains(r))
                continue;
            result.failed << r;
            result.refused[notMade] << r;
        }
        return result;
    }
    // Each description joins the statement and the notes count it in the description's own transaction:
    // the notes hold however the run ends.
    engine.SetStatementLink([&result, bank](int statementId, int opisId, QString* error) {
        const QString id = QString::number(statementId);
        return Sql::Exec(bank,
                         QStringLiteral("INSERT INTO WYST_ZST (WST_ZST_ID, WST_OPIS_ID) VALUES (%1, %2) ON CONFLICT DO NOTHING")
                             .arg(id, QString::number(opisId)),
                         error)
               && Sql::Exec(bank,
                            QStringLiteral("UPDATE ZESTAW SET ZST_UWAGI = %1 WHERE ZST_ID = %2")
                                .arg(Sql::QuoteLiteral(StatementNotes(result.saved + 1, false)), id),
                            error);
    });
    for (qsizetype r = 0; r < records.size(); ++r) {
        const int number = int(r + 1);
        if (leftOut.contains(number))
            continue;
        // Once the link is lost nothing more reaches the bank: the rest stay unsaved, untried.
        if (bank->m_linkLost) {
            result.linkLost = true;
            result.failed << number;
            result.refused[lost] << number;
            continue;
        }
        const QString& record = records.at(r);
        // The reading of the record's bytes, as the module tells it (ImportCodePage::ReadingLine).
        NoteReading(record, number, result);
        if (record.startsWith(QStringLiteral("ERR  |length")))
            result.tooLong << number;
        else if (record.startsWith(QStringLiteral("ERR  |")))
            result.broken << number;
        if (record.contains(QStringLiteral("\nENC  |utf-8\n"))) {
            result.utf8Despite09 << number;
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("Import ISO 2709: rekord nr %1 odczytano jako UTF-8, choć pozycja 09 etykiety "
                                          "wskazuje MARC-8.")
                               .arg(number));
        }
        // A record without any field (damaged or empty) is not saved.
        bool saved = false;
        if (!lines.at(r).isEmpty()) {
            build(r);
            saved = engine.Zapisz();
        }
        if (saved) {
            ++result.saved;
            if (engine.CharactersReplaced())
                result.replaced << number;
            continue;
        }
        result.failed << number;
        if (lines.at(r).isEmpty()) {
            // Damaged records and those no page reads are named with their reason already.
            if (!result.tooLong.contains(number) && !result.broken.contains(number) && !result.unreadable.contains(number))
                result.refused[QStringLiteral("rekord nie zawiera żadnego pola opisu")] << number;
        } else if (engine.HeadingTooLong()) {
            result.headingTooLong << number;
        } else {
            const QString reason = engine.SaveError();
            result.refused[reason.isEmpty() ? QStringLiteral("nie zapisano opisu") : reason] << number;
        }
    }
    engine.SetStatementLink({});
    result.linkLost = result.linkLost || bank->m_linkLost != 0;
    // A statement that holds nothing is not left behind, also when the link was lost (it is deleted over
    // the link made again, or by a later import).
    if (result.statementId > 0 && result.saved == 0) {
        if (bank->m_linkLost) {
            bank->Close();
            (void)bank->Open();
        }
        Import::DropEmptyStatementNowOrLater(bank, result.statementId, name.left(100));
        result.statementId = 0;
    }
    // A run through every record takes the mark of an unfinished one off its notes; a run that lost its
    // link keeps it, and its records are asked about when the file is imported again.
    if (result.statementId > 0 && !result.linkLost
        && !MaintenanceSql::Exec(bank, QStringLiteral("UPDATE ZESTAW SET ZST_UWAGI = %1 WHERE ZST_ID = %2")
                                           .arg(MaintenanceSql::Q(StatementNotes(result.saved, true)), QString::number(result.statementId))))
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("Import ISO 2709: nie zapisano liczby opisów w uwagach zestawienia %1.").arg(result.statementId));
    return result;
}

namespace {

QStringList NumberTexts(const QList<int>& numbers)
{
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts;
}

} // namespace

QString CIso2709Import::ResultText(const Result& result)
{
    QString text = QStringLiteral("Zapisano opisy do banku: %1 z %2.").arg(QString::number(result.saved), QString::number(result.records));
    if (result.linkLost)
        text = QStringLiteral("Połączenie z serwerem banku opisów zostało przerwane, zapis nie został dokończony.\n") + text;
    if (!result.failed.isEmpty())
        text += QStringLiteral("\nNie zapisano rekordów nr: ") + NumberTexts(result.failed).join(QStringLiteral(", ")) + QLatin1Char('.');
    for (auto it = result.refused.cbegin(); it != result.refused.cend(); ++it)
        text += QLatin1Char('\n') + Import::RecordsWithReason(NumberTexts(it.value()), it.key());
    if (!result.savedBefore.isEmpty())
        text += QStringLiteral("\nPominięto rekordy, których opisy zapisał już niedokończony import (zestawienie: %1).\nRekordy nr: %2.")
                    .arg(result.savedBeforeIn.join(QStringLiteral(", ")), NumberTexts(result.savedBefore).join(QStringLiteral(", ")));
    if (!result.tooLong.isEmpty())
        text += QStringLiteral("\nRekordy dłuższe niż 99 999 bajtów (więcej, niż zapisuje etykieta rekordu ISO 2709).\nRekordy nr: ")
                + NumberTexts(result.tooLong).join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!result.broken.isEmpty())
        text += QStringLiteral("\nRekordy uszkodzone: ich etykieta lub katalog pól nie zgadza się z zawartością.\nRekordy nr: ")
                + NumberTexts(result.broken).join(QStringLiteral(", ")) + QLatin1Char('.');
    if (!result.unreadable.isEmpty())
        text += QLatin1Char('\n') + ImportCodePage::UnreadableRecordsNote(NumberTexts(result.unreadable));
    QMap<int, QStringList> despite09;
    for (auto it = result.despite09.cbegin(); it != result.despite09.cend(); ++it)
        despite09.insert(it.key(), NumberTexts(it.value()));
    for (const QString& note : RecordReading::OtherPageNotes(despite09, result.lettered))
        text += QLatin1Char('\n') + note;
    if (!result.readings.isEmpty())
        text += QLatin1Char('\n') + ImportCodePage::AmbiguousReadingsNote(result.readings);
    if (!result.headingTooLong.isEmpty())
        text += QLatin1Char('\n') + Import::HeadingsTooLongNote(NumberTexts(result.headingTooLong));
    if (!result.replaced.isEmpty())
        text += QLatin1Char('\n') + ImportCodePage::ReplacedCharactersNote(NumberTexts(result.replaced));
    return text;
}

void RunIso2709Import(QWidget* owner, const QString& modulePath)
{
    bool loaded = false;
    QString chosen;
    const QString module = modulePath.isEmpty() ? CIso2709Import::DefaultModulePath() : modulePath;
    QString text = CIso2709Import::CallModule(module, &loaded, &chosen);
    if (!loaded) {
        VeyMessageBox(QStringLiteral("Bład podczas ładowania biblioteki \"veyimp.dll\"!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // A file without any record (empty, or only the fill that programs leave between records) or one that
    // cannot be read is told as it is, also when it changed before it was read again in the page chosen.
    const auto tellNoRecords = [&chosen] {
        QFile file(chosen);
        if (!file.open(QIODevice::ReadOnly))
            VeyMessageBox(QStringLiteral("Nie można otworzyć pliku:") + chosen, Vey::MB_OK | Vey::MB_ICONERROR);
        else
            VeyMessageBox(QStringLiteral("Nieprawidłowy format danych!"), Vey::MB_OK | Vey::MB_ICONERROR);
    };
    if (text.isEmpty()) {
        // Nothing chosen ends the command silently.
        if (!chosen.isEmpty())
            tellNoRecords();
        return;
    }
    // Records whose bytes read validly in more than one page: before anything is saved the user sees them
    // and chooses the page the file is read in (recognised, or one of them), or ends the command.
    if (const QStringList named = CIso2709Import::NamedReadings(text); !named.isEmpty()) {
        CCodePageDlg dialog(ImportCodePage::AmbiguousReadingsNote(named), QStringLiteral("rozpoznaj z pliku"), owner);
        if (dialog.exec() != QDialog::Accepted)
            return;
        if (const int page = dialog.Box()->Page(); page > 0) {
            text = CIso2709Import::CallModule(module, &loaded, nullptr, chosen, page);
            if (text.isEmpty()) {
                tellNoRecords();
                return;
            }
        }
    }
    Iso2709ServicesHooks& services = Iso2709Services();
    std::unique_ptr<IBankImportEngine> engine = services.makeEngine ? services.makeEngine() : nullptr;
    if (!engine || !services.convert) {
        VeyMessageBox(QStringLiteral("Import opisów do banku nie jest dostępny."), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    CVEY2000App* app = CVEY2000App::Instance();
    if (app ? !app->ConnectBank() : !VeyApp().m_bankConnection.IsConnected()) {
        VeyMessageBox(QStringLiteral("Błąd podczas podłączania do banku opisów!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    // The save runs on a session of its own: its lost link is told by the closing message alone.
    OwnBankSession own;
    if (app && app->m_waitDlg) {
        app->m_waitDlg->SetText(QStringLiteral("Zapisywanie opisów, proszę czekać..."));
        app->m_waitDlg->show();
    }
    // Records an unfinished import of the file saved before: the user chooses whether they are saved again.
    const auto leaveOut = [app](const CIso2709Import::SavedBefore& saved) {
        if (app && app->m_waitDlg)
            app->m_waitDlg->hide();
        const bool yes = VeyMessageBox(CIso2709Import::SavedBeforeQuestion(saved), Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
        if (app && app->m_waitDlg)
            app->m_waitDlg->show();
        return yes;
    };
    const CIso2709Import::Result result = CIso2709Import::SaveRecords(text, own.Connection(), *engine, services.convert, leaveOut);
    if (app && app->m_waitDlg)
        app->m_waitDlg->hide();
    VeyMessageBox(CIso2709Import::ResultText(result),
                  Vey::MB_OK | (result.failed.isEmpty() ? Vey::MB_ICONINFORMATION : Vey::MB_ICONWARNING));
}
