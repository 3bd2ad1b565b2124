#include "CIso2709Import.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/CSQLQuery.h"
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

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QUuid>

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

CIso2709Import::Result CIso2709Import::SaveRecords(const QString& text, CSQLConnection* bank, IBankImportEngine& engine,
                                                   const std::function<QStringList(const QString&)>& convert)
{
    Result result;
    const QStringList records = SplitRecords(text);
    result.records = int(records.size());
    engine.SetConnection(bank);
    if (!engine.OpenTables()) {
        for (int r = 1; r <= result.records; ++r)
            result.failed << r;
        result.linkLost = bank->m_linkLost != 0;
        return result;
    }
    const QString name = QStringLiteral("ISO-2709 - ")
                         + QLocale(QLocale::Polish).toString(QDateTime::currentDateTime(), QLocale::LongFormat);
    // The notes count the descriptions saved: written once the records are through.
    const auto notes = [](int saved) { return QStringLiteral("Zaimportowanych opisów: %1").arg(saved).left(100); };
    bool ok = false;
    result.statementId = MaintenanceSql::Int(bank,
                                             QStringLiteral("INSERT INTO ZESTAW (ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES (%1, %2, 0) "
                                                            "RETURNING ZST_ID")
                                                 .arg(MaintenanceSql::Q(name.left(100)), MaintenanceSql::Q(notes(0))),
                                             0, &ok);
    if (!ok)
        result.statementId = 0;
    for (qsizetype r = 0; r < records.size(); ++r) {
        // Once the link is lost nothing more reaches the bank: the rest stay unsaved, untried.
        if (bank->m_linkLost) {
            result.linkLost = true;
            result.failed << int(r + 1);
            continue;
        }
        const QString& record = records.at(r);
        const QStringList lines = convert ? convert(record) : QStringList();
        engine.Reset();
        engine.SetStatement(result.statementId);
        engine.SetSourceKind(3);
        if (!record.isEmpty())
            engine.SetDocumentType(DocumentType(record));
        // The reading of the record's bytes, as the module tells it (ImportCodePage::ReadingLine).
        const int number = int(r + 1);
        NoteReading(record, number, result);
        if (record.startsWith(QStringLiteral("ERR  |length")))
            result.tooLong << number;
        else if (record.startsWith(QStringLiteral("ERR  |")))
            result.broken << number;
        if (record.contains(QStringLiteral("\nENC  |utf-8\n"))) {
            result.utf8Despite09 << int(r + 1);
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("Import ISO 2709: rekord nr %1 odczytano jako UTF-8, choć pozycja 09 etykiety "
                                          "wskazuje MARC-8.")
                               .arg(r + 1));
        }
        // A record without any field (damaged or empty) is not saved.
        bool saved = false;
        if (!lines.isEmpty()) {
            engine.ConvertRecord(IdentifierLine());
            for (const QString& line : lines)
                engine.ConvertRecord(line);
            engine.BuildRecordText();
            saved = engine.Zapisz();
        }
        if (saved)
            ++result.saved;
        else
            result.failed << int(r + 1);
        if (!saved && !lines.isEmpty() && engine.HeadingTooLong())
            result.headingTooLong << int(r + 1);
        if (saved && engine.CharactersReplaced())
            result.replaced << int(r + 1);
    }
    result.linkLost = result.linkLost || bank->m_linkLost != 0;
    // A statement that holds nothing is not left behind, also when the link was lost (it is deleted over
    // the link made again).
    if (result.statementId > 0 && result.saved == 0) {
        if (bank->m_linkLost) {
            bank->Close();
            (void)bank->Open();
        }
        if (!bank->m_linkLost && bank->IsConnected())
            (void)Import::DropEmptyStatement(bank, result.statementId);
        result.statementId = 0;
    }
    if (result.statementId > 0
        && !MaintenanceSql::Exec(bank, QStringLiteral("UPDATE ZESTAW SET ZST_UWAGI = %1 WHERE ZST_ID = %2")
                                           .arg(MaintenanceSql::Q(notes(result.saved)), QString::number(result.statementId))))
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
    const CIso2709Import::Result result = CIso2709Import::SaveRecords(text, own.Connection(), *engine, services.convert);
    if (app && app->m_waitDlg)
        app->m_waitDlg->hide();
    VeyMessageBox(CIso2709Import::ResultText(result),
                  Vey::MB_OK | (result.failed.isEmpty() ? Vey::MB_ICONINFORMATION : Vey::MB_ICONWARNING));
}
