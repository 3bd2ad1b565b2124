// The frame of the import engine: construction and reset, the worker run, the detection of a file's
// layout, source and code page, and the reading of descriptions files.

#include "Import.h"

#include "ImportCodePage.h"
#include "ImportProgress.h"
#include "OwnBankSession.h"
#include "RecordReading.h"

#include "catalog/CCoPublishedItem.h"
#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSettings>

#include <algorithm>
#include <utility>

namespace {

// The source name of the program's own export ("001  $avvey...").
constexpr const char* kOwnExportSource = "VEY 2000+ / VEY Lumetra";

bool StartsWith(const QByteArray& line, const char* prefix)
{
    return line.startsWith(prefix);
}

bool IsRecordStart(const QByteArray& line)
{
    return line.startsWith("001  $") || line.startsWith("001  %");
}

// Whether a record's 001 line carries the number of a program that writes its own escapes ("~$" for "$"):
// the program's own export, Corva 2000, the book information centre.
bool OwnDialectNumber(const QByteArray& line)
{
    return line.startsWith("001  $avvey") || line.startsWith("001  $acorva") || line.startsWith("001  $aciok");
}

bool IsContinuation(const QByteArray& line)
{
    return line.size() > 5 && line.startsWith("     ");
}

} // namespace

int Import::DeclaredPage(const QByteArray& record) const
{
    return m_ownExport && record.startsWith("001  $avvey") ? int(ImportCodePage::Cp1250) : int(ImportCodePage::Undecided);
}

ImportCodePage::ReadingChoice Import::RecordReadingOf(QByteArray bytes) const
{
    // A NUL byte damages its record on its own (named as such), whatever page the rest is in.
    bytes.replace('\0', ' ');
    ImportCodePage::ReadingChoice choice = m_source.Of(bytes, DeclaredPage(bytes));
    // A record of letters of no page (RecordReading::Plain) is read in the file's page.
    if (RecordReading::Plain(bytes))
        choice.page = codePage;
    else if (choice.page == ImportCodePage::Undecided)
        choice.page = ImportCodePage::NoPage;
    return choice;
}

void Import::RecordGatherer::Add(const QByteArray& raw)
{
    // A byte-order mark may stand wherever a record may start (files joined after an editor saved them).
    const QByteArray bytes = ImportCodePage::WithoutByteOrderMark(ReaderLine(raw));
    if (m_skipFill && bytes.isEmpty() && std::any_of(raw.cbegin(), raw.cend(), ImportCodePage::IsControl))
        return; // fill between records or fields
    if (IsRecordStart(bytes))
        Flush();
    m_lines << bytes;
}

void Import::RecordGatherer::Flush()
{
    if (m_lines.isEmpty())
        return;
    const ImportCodePage::ReadingChoice reading = m_import.RecordReadingOf(m_lines.join('\n'));
    const QList<QByteArray> lines = std::exchange(m_lines, {});
    for (const QByteArray& line : lines)
        m_reader(line, reading);
}

bool Import::NamedAlone(const ImportCodePage::ReadingChoice& reading) const
{
    if (!reading.tie || reading.page != codePage)
        return false;
    const QList<int> others = m_source.OtherPages();
    return std::any_of(reading.others.cbegin(), reading.others.cend(), [&](int page) { return !others.contains(page); });
}

QByteArray Import::ReaderLine(QByteArray bytes)
{
    // Control bytes outside the line's text (before its first character or after its last, blanks
    // between them aside) are fill: gone. A line of fill and blanks alone is a blank line.
    const auto blankOrControl = [](char c) { return c == ' ' || c == '\t' || ImportCodePage::IsControl(c); };
    qsizetype first = 0;
    while (first < bytes.size() && blankOrControl(bytes.at(first)))
        ++first;
    if (first == bytes.size())
        return QByteArray();
    qsizetype end = bytes.size();
    while (blankOrControl(bytes.at(end - 1)))
        --end;
    const auto withoutControl = [](QByteArray part) {
        part.removeIf([](char c) { return ImportCodePage::IsControl(c); });
        return part;
    };
    bytes = withoutControl(bytes.left(first)) + bytes.mid(first, end - first) + withoutControl(bytes.mid(end));
    if (bytes.size() > 4 && bytes.at(0) != ' ' && bytes.mid(3, 2).contains('\t')) {
        qsizetype at = 3;
        while (at < bytes.size() && (bytes.at(at) == '\t' || bytes.at(at) == ' '))
            ++at;
        bytes = bytes.left(3) + "  " + bytes.mid(at);
    }
    // Any other tab is a blank of the text ("Seria\t;" ends with its mark after a blank).
    bytes.replace('\t', ' ');
    return bytes;
}

bool Import::IsFieldLine(const QByteArray& line)
{
    return line.size() >= 3 && std::all_of(line.cbegin(), line.cbegin() + 3, [](char c) { return c >= '0' && c <= '9'; });
}

QList<QByteArray> Import::LinesAtByteOrderMarks(const QByteArray& bytes)
{
    static const QByteArray mark("\xEF\xBB\xBF");
    QList<QByteArray> lines;
    qsizetype from = 0;
    QByteArray part;
    for (qsizetype at = bytes.indexOf(mark, 1); at > 0; at = bytes.indexOf(mark, at + 1)) {
        part += bytes.mid(from, at - from);
        from = at + mark.size();
        if (IsRecordStart(bytes.mid(from, 6)))
            lines << std::exchange(part, QByteArray());
    }
    lines << part + bytes.mid(from);
    return lines;
}

QString Import::StrayLinesNote(const QStringList& lines)
{
    // A file of many such lines is named by its first ones.
    constexpr qsizetype kNamed = 20;
    QString listed = lines.mid(0, kNamed).join(QLatin1Char('\n'));
    if (lines.size() > kNamed)
        listed += QStringLiteral("\n(i dalsze wiersze: %1)").arg(QString::number(lines.size() - kNamed));
    return QStringLiteral("Wierszy pliku, które nie są polami (nie zaczynają się od znacznika pola), nie odczytano "
                          "(wierszy: %1). Sprawdź te rekordy.\n%2")
        .arg(QString::number(lines.size()), listed);
}

Import::Import() = default;

Import::~Import()
{
    Wait();
    CloseTables();
    ClearCoPublished();
}

void Import::ClearCoPublished()
{
    qDeleteAll(coPublished);
    coPublished.clear();
}

void Import::Reset()
{
    for (QString* s : {&recordNumber, &fixedData, &recordDate, &isbn, &volumeIsbn, &controlNumber, &catalogSource,
                       &modifyingAgency, &ukd, &mainEntry, &title, &partTitle, &subtitle, &partSubtitle, &responsibility,
                       &partResponsibility, &partNumber, &partName, &edition, &volumeEdition, &place, &publisher, &year,
                       &volumePlace, &volumePublisher, &volumeYear, &extent, &otherDetails, &dimensions, &accompanying,
                       &volumeExtent, &volumeOtherDetails, &volumeDimensions, &volumeAccompanying, &cartographic,
                       &computerFile, &notes, &volumeNotes, &summary, &uniformTitle, &uniformResponsibility,
                       &uniformNumber, &series840a, &series840b, &series840c, &relatedTitle, &isbnList, &volumeIsbnList,
                       &local997a, &local997b})
        s->clear();
    for (QStringList* l : {&ukdList, &seriesList, &volumeSeriesList, &subjectList, &addedEntries, &recordLines, &otherIsbns,
                           &volumeOtherIsbns})
        l->clear();
    keptFields.clear();
    volumeKeptFields.clear();
    titleSkip.clear();
    uniformSkip.clear();
    ClearCoPublished();
    documentType = 11;
    typeFlags = QStringLiteral("100000000");
    volumeFlag = 0;
    mainEntryTaken = 0;
    secondTitle = 0;
    charactersReplaced = 0;
}

CSQLConnection* Import::Bank() const
{
    return bankConnection ? bankConnection : &VeyApp().m_bankConnection;
}

CSQLConnection* Import::Main() const
{
    return mainConnection ? mainConnection : &VeyApp().m_mainConnection;
}

bool Import::ConnectBankNow()
{
    if (Bank()->IsConnected())
        return true;
    if (connectBank)
        return connectBank();
    return Bank()->Open();
}

void Import::ShowMessage(const QString& text)
{
    if (dialog)
        dialog->Message(text);
    else
        VeyMessageBox(text, Vey::MB_OK);
}

bool Import::Ask(const QString& text)
{
    if (dialog)
        return dialog->AskYesNo(text);
    return VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
}

int Import::Start(const QString& path, int importKind)
{
    Wait();
    askFormat = 1;
    kind = importKind;
    filePath = path;
    createStatement = 0;
    if (dialog)
        dialog->busy = 1;
    m_worker = std::make_unique<std::thread>([this] { Run(); });
    return 0;
}

void Import::Wait()
{
    if (m_worker && m_worker->joinable())
        m_worker->join();
    m_worker.reset();
}

bool Import::Running() const
{
    return dialog && dialog->busy.load();
}

qint64 Import::FileLength() const
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.size();
}

void Import::Run()
{
    if (dialog) {
        dialog->busy = 1;
        createStatement = dialog->createStatement.load();
    }
    formatChoice = -1;
    codePage = -1;
    recordsRead = recordsAdded = headingsUpdated = headingsFailed = 0;
    const qint64 length = FileLength();
    if (length < 0) {
        // The file has gone since it was chosen: nothing is imported.
        ShowMessage(QStringLiteral("Nie można otworzyć pliku:") + filePath + kSevenBlanks);
    } else {
        switch (kind) {
        case 0: ImportDescriptions(length); break;
        case 1: ImportSubjectHeadings(length); break;
        case 2: ImportPersonalNames(length); break;
        default: ShowMessage(QStringLiteral("Niezadeklarowany rodzaj importu!") + kSevenBlanks); break;
        }
    }
    GiveControlsBack();
}

void Import::GiveControlsBack()
{
    if (dialog) {
        dialog->cancelEnabled = 0;
        dialog->busy = 0;
    }
}

int Import::DetectFormat()
{
    sourceName.clear();
    ownDialect = 0;
    int layout = 0;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    ImportCodePage::SkipByteOrderMark(file);
    QByteArray head;
    for (int block = 0; block < 5; ++block) {
        const QByteArray bytes = file.read(1024);
        head += bytes;
        if (bytes.size() < 1024)
            break;
    }
    for (const QByteArray& raw : ImportCodePage::LineSplitter().Split(head)) {
        const QByteArray line = ReaderLine(ImportCodePage::WithoutByteOrderMark(raw));
        if (StartsWith(line, "001  %aVEY"))
            sourceName = QStringLiteral("Vey/Corva (DOS)");
        if (OwnDialectNumber(line))
            ownDialect = 1;
        if (StartsWith(line, "001  $avvey"))
            sourceName = QLatin1String(kOwnExportSource);
        if (StartsWith(line, "001  $acorva"))
            sourceName = QStringLiteral("Corva 2000");
        if (StartsWith(line, "001  $aciok"))
            sourceName = QStringLiteral("Centrum Informacji o Książce");
        if (StartsWith(line, "001  %abn") || StartsWith(line, "001  $abn") || StartsWith(line, "040  %aWA N")
            || StartsWith(line, "040  $aWA N"))
            sourceName = QStringLiteral("Biblioteka Narodowa");
        if (StartsWith(line, "040  $aPatron"))
            sourceName = QStringLiteral("Patron");
        if (IsRecordStart(line) && layout < 2)
            layout = 1;
        if (StartsWith(line, "002  %") || StartsWith(line, "002  $"))
            layout = 2;
        if ((StartsWith(line, "150") || StartsWith(line, "151")) && layout == 1 && kind == 1)
            askFormat = 0;
        if (StartsWith(line, "245") && layout == 1 && kind == 0)
            askFormat = 0;
        if (StartsWith(line, "240") && layout == 2) {
            marcBnVariant = 1;
            askFormat = 0;
        }
        if ((StartsWith(line, "100") || StartsWith(line, "230")) && layout == 2) {
            marcBnVariant = 0;
            askFormat = 0;
        }
        if (StartsWith(line, "001  $aveyhos") && layout == 1 && kind == 2)
            askFormat = 0;
    }
    return layout;
}

QString Import::FormatRefusal() const
{
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly) && ImportCodePage::IsUtf16(file.read(4096)))
        return QStringLiteral("Plik jest zapisany w UTF-16. Import czyta pliki zapisane w UTF-8, Windows 1250, ISO-8859-2, "
                              "DOS 852 i Mazovia: zapisz plik w jednym z tych kodowań (np. UTF-8) i zaimportuj go ponownie.");
    return QStringLiteral("Nieprawidłowy format danych!") + kSevenBlanks;
}

int Import::DetectCodePage()
{
    m_source = RecordReading::Source();
    m_ownExport = false;
    codePageGuessed = false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The file is one source: its page is the one that reads the most of its records as text, weighed
    // on all of them (RecordReading::Source). The records are told apart by their 001 lines, as the
    // reader tells them; the lines before the first are weighed as one more.
    ImportCodePage::SkipByteOrderMark(file);
    ImportCodePage::LineSplitter lines;
    QByteArray record;
    QList<QByteArray> records;
    const auto flush = [&] {
        if (!record.isEmpty()) {
            records << record.replace('\0', ' ');
            m_source.Add(records.back());
        }
        record.clear();
    };
    const auto feed = [&](const QByteArray& raw) {
        const QByteArray bytes = ImportCodePage::WithoutByteOrderMark(ReaderLine(raw));
        if (IsRecordStart(bytes))
            flush();
        if (!record.isEmpty())
            record += '\n';
        record += bytes;
    };
    while (!file.atEnd()) {
        const QByteArray block = file.read(65536);
        if (block.isEmpty())
            break;
        for (char c : block)
            if (lines.Feed(c))
                feed(lines.Take());
    }
    QByteArray last = lines.Rest();
    while (!last.isEmpty() && ImportCodePage::IsFill(last.back()))
        last.chop(1);
    if (!last.isEmpty())
        feed(last);
    flush();
    // The page the user chose holds for the file; the program's own export writes Windows 1250 (a
    // no-break space there is Ź of Mazovia, a typographic apostrophe ł of Mazovia or ĺ of DOS 852: a DOS
    // page's reading of it proves nothing).
    if (const int chosen = dialog ? dialog->codePageChoice.load() : 0; chosen > 0) {
        m_source.Choose(chosen);
        return chosen;
    }
    // The export converted to another page since (ISO-8859-2, UTF-8) is read in the page its records show.
    // The export's own records declare Windows 1250; records of another program joined to it (their numbers
    // not the export's) are read, and named, each as its bytes are.
    if (const int shown = m_source.Page(); sourceName == QLatin1String(kOwnExportSource)
        && (shown == ImportCodePage::Cp1250 || shown == ImportCodePage::Mazovia || shown == ImportCodePage::Cp852
            || shown == ImportCodePage::Undecided)) {
        m_ownExport = true;
        m_source = RecordReading::Source();
        for (const QByteArray& r : std::as_const(records))
            m_source.Add(r, DeclaredPage(r));
        return ImportCodePage::Cp1250;
    }
    // Another page that reads every record as text too makes the page taken a guess: named at the end
    // with the records whose letters it decides.
    codePageGuessed = !m_source.OtherPages().isEmpty();
    return m_source.Page();
}

QString Import::ConvertToCp1250(const QString& text) const
{
    return ImportCodePage::ToCp1250Repertoire(text);
}

QString Import::DecodeLine(const QByteArray& bytes, int page) const
{
    return RecordReading::Decode(bytes, page == ImportCodePage::NoPage || page == ImportCodePage::Undecided ? codePage : page, nullptr);
}

QString Import::OtherPageRecordsNote(const QStringList& records) const
{
    return QStringLiteral("Plik odczytano w stronie kodowej %1, ale litery niektórych rekordów są literami innej strony "
                          "kodowej; odczytano je w tej stronie. Sprawdź te opisy.\nRekordy nr: %2.")
        .arg(ImportCodePage::Name(codePage), records.join(QStringLiteral(", ")));
}

void Import::ImportDescriptions(qint64 length)
{
    const int layout = DetectFormat();
    codePage = DetectCodePage();
    statementId = 0;
    ConnectBankNow();
    // Without a connection of the caller's (nor a statement link the caller writes on its own), the
    // reading saves on a session of its own, made with the settings of the application's connection just
    // connected: its lost link is told by the reading's closing message alone.
    std::unique_ptr<OwnBankSession> own;
    CSQLConnection* const given = bankConnection;
    const std::function<bool()> givenConnect = connectBank;
    if (!given && !addToStatement) {
        own = std::make_unique<OwnBankSession>();
        bankConnection = own->Connection();
        connectBank = {};
        ConnectBankNow();
    }
    const auto restore = qScopeGuard([&] {
        CloseTables();
        bankConnection = given;
        connectBank = givenConnect;
    });
    int probe = 0;
    if (!Sql::ScalarInt(Bank(), QStringLiteral("SELECT count(*) FROM ZESTAW WHERE 1 = 0"), probe)) {
        ShowMessage(QStringLiteral("Nie można otworzyć tabeli ZESTAW!") + kSevenBlanks);
        return;
    }
    DropLeftStatements(Bank());
    statementName.clear();
    if (createStatement) {
        if (!sourceName.isEmpty())
            sourceName = QStringLiteral("źródło: ") + sourceName;
        statementName = (QStringLiteral("Import - ")
                         + QLocale(QLocale::Polish).toString(QDateTime::currentDateTime(), QLocale::LongFormat))
                            .left(100);
        int id = 0;
        QString reason;
        if (!NewStatement(Bank(), statementName, sourceName, id, &reason)) {
            // Every description belongs to the import's statement: without it nothing is saved.
            if (own && Bank()->m_linkLost)
                (void)own->Reopen();
            DropEmptyStatementNowOrLater(Bank(), id, statementName);
            NothingSaved(reason);
            return;
        }
        statementId = id;
    }
    int readLayout = 0;
    if (askFormat && layout != 0) {
        formatChoice = dialog ? dialog->AskFormat() : -1;
        switch (formatChoice) {
        case 0: readLayout = 1; break;
        case 1: marcBnVariant = 0; readLayout = 2; break;
        case 2: marcBnVariant = 1; readLayout = 2; break;
        default: break;
        }
    } else if (layout == 1 || layout == 2) {
        if (ConnectBankNow())
            readLayout = layout;
        else
            ShowMessage(QStringLiteral("Brak połączenia z bazą VEYLumetra_bank!") + kSevenBlanks);
    } else {
        ShowMessage(FormatRefusal());
    }
    if (readLayout)
        ReadDescriptions(length, readLayout);
    if (statementId > 0) {
        // An import that saved nothing leaves no empty statement, also after a lost link (over the link
        // made again, or by a later import when the server cannot be reached now).
        if (own && Bank()->m_linkLost)
            (void)own->Reopen();
        DropEmptyStatementNowOrLater(Bank(), statementId, statementName);
    }
}

namespace {

// The statements left empty by imports that could not drop them (the server out of reach), in the
// workstation's registry file: each "id<TAB>name".
const char* const kLeftStatements = "Import/PusteZestawienia";

QStringList LeftStatements(QSettings& registry)
{
    return registry.value(QLatin1String(kLeftStatements)).toStringList();
}

} // namespace

void Import::DropEmptyStatementNowOrLater(CSQLConnection* bank, int statementId, const QString& name)
{
    if (statementId <= 0)
        return;
    if (!bank->m_linkLost && bank->IsConnected() && DropEmptyStatement(bank, statementId, nullptr, nullptr, name))
        return;
    QSettings registry(VeyPaths::RegistryFilePath(), QSettings::IniFormat);
    QStringList left = LeftStatements(registry);
    left << QString::number(statementId) + QLatin1Char('\t') + name;
    registry.setValue(QLatin1String(kLeftStatements), left);
}

void Import::DropLeftStatements(CSQLConnection* bank)
{
    QSettings registry(VeyPaths::RegistryFilePath(), QSettings::IniFormat);
    const QStringList left = LeftStatements(registry);
    if (left.isEmpty())
        return;
    QStringList still;
    for (const QString& entry : left) {
        const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
        const int id = entry.left(tab).toInt();
        // A statement of that number and name that holds nothing goes; one that holds descriptions (or is
        // gone, or has another name) stays as it is. Tried again by the next import when it cannot be run.
        if (tab > 0 && id > 0 && !DropEmptyStatement(bank, id, nullptr, nullptr, entry.mid(tab + 1)))
            still << entry;
    }
    if (still.isEmpty())
        registry.remove(QLatin1String(kLeftStatements));
    else
        registry.setValue(QLatin1String(kLeftStatements), still);
}

bool Import::NewStatement(CSQLConnection* bank, const QString& name, const QString& notes, int& id, QString* reason)
{
    id = 0;
    QString error;
    int taken = 0;
    if (Sql::ScalarInt(bank, QStringLiteral("SELECT nextval(pg_get_serial_sequence('zestaw', 'zst_id'))"), taken, nullptr, &error)
        && taken > 0) {
        id = taken;
        if (Sql::Exec(bank,
                      QStringLiteral("INSERT INTO ZESTAW (ZST_ID, ZST_NAZWA, ZST_UWAGI, ZST_WWW) VALUES (%1, %2, %3, 0)")
                          .arg(QString::number(taken), Sql::QuoteLiteral(name.left(100)), Sql::QuoteLiteral(notes)),
                      &error))
            return true;
    }
    if (reason)
        *reason = bank->m_linkLost ? LinkLostReason()
                                   : QStringLiteral("serwer banku nie zapisał zestawienia importu (%1)").arg(Sql::ServerReason(error));
    return false;
}

void Import::NothingSaved(const QString& reason)
{
    // Said, not left to an empty closing screen.
    if (dialog) {
        dialog->SetLabel(QStringLiteral("Ilość dołączonych opisów:"));
        dialog->SetCounter(QString::number(0));
    }
    ShowMessage(QStringLiteral("Nie zapisano żadnego opisu: %1.").arg(reason));
}

bool Import::DropEmptyStatement(CSQLConnection* bank, int statementId, bool* gone, QString* error, const QString& name)
{
    if (gone)
        *gone = false;
    if (!bank || statementId <= 0 || name.contains(QLatin1Char('$')))
        return false;
    // The row is locked first: a description being added to the statement holds it (the key check of
    // its link) until its transaction ends, and the lock waits for that. Only then are the members looked
    // at, by a command of its own that sees every link committed by then; none can come in after it.
    const QString id = QString::number(statementId);
    const QString named = name.isEmpty() ? QString() : QStringLiteral(" AND ZST_NAZWA = ") + Sql::QuoteLiteral(name);
    if (!Sql::Exec(bank,
                   QStringLiteral("DO $$BEGIN "
                                  "PERFORM 1 FROM ZESTAW WHERE ZST_ID = %1 FOR UPDATE; "
                                  "DELETE FROM ZESTAW WHERE ZST_ID = %1%2 AND NOT EXISTS "
                                  "(SELECT 1 FROM WYST_ZST WHERE WST_ZST_ID = %1); "
                                  "END$$")
                       .arg(id, named),
                   error))
        return false;
    int left = 1;
    if (gone && !Sql::ScalarInt(bank, QStringLiteral("SELECT count(*) FROM ZESTAW WHERE ZST_ID = %1").arg(id), left, nullptr, error))
        return false;
    if (gone)
        *gone = left == 0;
    return true;
}

void Import::ReadDescriptions(qint64 length, int layout)
{
    Reset();
    recordsRead = recordsAdded = 0;
    notSaved.clear();
    if (!OpenTables()) {
        NothingSaved(m_saveError);
        return;
    }
    if (dialog) {
        dialog->SetRange(1, int(length / 200));
        dialog->stopped = 0;
        dialog->SetCounter(QString());
        dialog->SetLabel(QStringLiteral("Ilość odczytanych opisów:"));
        dialog->cancelEnabled = 1;
        if (sourceName == QStringLiteral("źródło: Centrum Informacji o Książce"))
            dialog->noteFile = 1;
    }
    const auto convert = [&](const QString& field) {
        if (layout == 1)
            ConvertRecord(field);
        else if (marcBnVariant == 0)
            ConvertMarcBnBookField(field);
        else
            ConvertMarcBnCardField(field);
    };
    const auto stopped = [&] { return dialog && dialog->stopped.load(); };
    // A link to the server lost meanwhile ends the reading, whichever thread met it (the reader, or the
    // writing thread at a batch's statement or commit): counted on the connection, the loss stays seen
    // after the writer has made the link again (Open clears m_linkLost), so the reader never takes a
    // loss for a clean end.
    const unsigned lossesBefore = Bank()->LinkLosses();
    const auto linkLost = [&] { return Bank()->LinkLosses() != lossesBefore; };
    // Saved in batches, the number of a record is looked up when its batch is written, before the
    // record itself: the record is read whole, and not saved when the number is taken.
    const bool batched = SavesInBatches();
    QString checkedNumber;
    // The records of a type the bank does not take (periodicals, cartographic documents): named at the end.
    QStringList notTaken;
    int recordOrdinal = 0; // the record being read, from 1
    // What the lines of the record being read held: a NUL byte (the record is damaged: not saved),
    // characters outside Windows 1250 (written as "?"), letters in UTF-8 in a file of a one-byte code page.
    bool recordNul = false;
    // No page reads the record as text (not saved); the page of a record read in another page than the file's.
    bool recordUnreadable = false;
    int recordOtherPage = 0;
    ImportCodePage::ReadingChoice recordReading;
    // The field lines of the record besides its number, and the lines before the first record.
    int recordFields = 0;
    int linesBeforeFirst = 0;
    ImportCodePage::DecodeNotes recordNotes;
    // Named at the end: records not saved for a NUL byte or a heading too long, records saved with "?" for
    // characters outside the code page, and records with UTF-8 letters in a file of another code page.
    QStringList withNul, headingTooLong, replaced, utf8Letters, unreadable, otherPage, onlyNumber, ambiguous;
    // The lines of the record being read that are no field, and of all records, named at the end.
    QStringList recordStrays, strays;
    {
        std::lock_guard lock(m_skippedMutex);
        m_numberTakenRecords.clear();
        m_notSavedRecords.clear();
    }
    // The records passed over because their number is in the bank already (saved one by one).
    QStringList numbersTaken;
    const auto recordLabel = [&] {
        return recordNumber.isEmpty() ? QString::number(qMax(recordOrdinal, 1))
                                      : QStringLiteral("%1 (%2)").arg(QString::number(qMax(recordOrdinal, 1)), recordNumber);
    };
    const auto save = [&] {
        const QString label = recordLabel();
        for (const QString& text : std::as_const(recordStrays))
            strays << QStringLiteral("rekord nr %1: %2").arg(label, text);
        recordStrays.clear();
        if (recordNul) {
            withNul << label;
            return;
        }
        if (recordUnreadable) {
            unreadable << label;
            return;
        }
        if (recordFields == 0) {
            onlyNumber << label;
            return;
        }
        if (documentType >= 70) {
            notTaken << label;
            return;
        }
        if (!TooLongHeading().isEmpty()) {
            headingTooLong << label;
            return;
        }
        if (recordNotes.replaced)
            replaced << label;
        if (recordNotes.utf8)
            utf8Letters << label;
        if (recordOtherPage)
            otherPage << QStringLiteral("%1 – %2").arg(label, recordReading.others.isEmpty() ? ImportCodePage::Name(recordOtherPage)
                                                                                           : ImportCodePage::ReadingNames(recordReading));
        else if (NamedAlone(recordReading))
            ambiguous << QStringLiteral("%1 – %2").arg(label, ImportCodePage::ReadingNames(recordReading));
        if (batched)
            recordsAdded += QueueSave(checkedNumber, label);
        else if (Zapisz())
            ++recordsAdded;
        else if (numberTaken)
            numbersTaken << label;
        else
            notSaved.append({label, lastSaveError});
    };

    ImportCodePage::LineSplitter lines;
    QString pending;
    bool fieldPending = false;
    bool recordSeen = false;
    bool skipping = false;
    bool numberLooked = false;

    // The records of a file's guessed code page whose letters another page reads otherwise (named at the end).
    QStringList guessedLetters;
    // The number of the record being read, once known, is looked up in the bank: a record whose number
    // is there already is read no further and is named at the end.
    const auto lookUpNumber = [&] {
        if (skipping || numberLooked || recordNumber.isEmpty())
            return;
        numberLooked = true;
        if (batched) {
            checkedNumber = recordNumber.left(50);
        } else if (!IsNewNumber()) {
            numbersTaken << recordLabel();
            recordNumber.clear();
            pending.clear();
            fieldPending = false;
            skipping = true;
        }
    };
    // The pending field ends at a line that does not continue it: read when it holds more than its tag
    // and indicators; a tag alone holds no field and is named as a line that is no field (it never
    // joins the line after it).
    const auto endField = [&] {
        if (pending.size() > 5)
            convert(pending);
        else if (!pending.trimmed().isEmpty() && !skipping)
            recordStrays << QStringLiteral("„%1”").arg(pending.trimmed());
        pending.clear();
        fieldPending = false;
    };
    const auto handleLine = [&](QByteArray bytes, const ImportCodePage::ReadingChoice& reading) {
        const int recordPage = reading.page;
        const bool recordInUtf8 = recordPage == ImportCodePage::Utf8 && codePage != ImportCodePage::Utf8;
        lookUpNumber();
        const bool continuation = IsContinuation(bytes);
        const bool start = IsRecordStart(bytes);
        // Field lines before the first record belong to no record: counted, named at the end, not read.
        if (!recordSeen && !start) {
            if (!bytes.trimmed().isEmpty())
                ++linesBeforeFirst;
            return;
        }
        // A line that is no field (text a line end cut off its value, say) is named with its record, not
        // read into the field before it nor dropped in silence.
        if (!start && !continuation && !bytes.trimmed().isEmpty() && !IsFieldLine(bytes)) {
            if (!skipping) {
                QString text = RecordReading::Decode(bytes, recordPage == ImportCodePage::NoPage ? codePage : recordPage, nullptr).trimmed();
                if (text.size() > 80)
                    text = text.left(80) + QStringLiteral("…");
                recordStrays << QStringLiteral("„%1”").arg(text);
            }
            return;
        }
        if (!start && !continuation && !bytes.trimmed().isEmpty())
            ++recordFields;
        if (!continuation && (fieldPending || start))
            endField();
        const int lineRecord = start ? recordOrdinal + 1 : qMax(recordOrdinal, 1);
        if (start) {
            seriesSeen = 0;
            numberLooked = false;
            if (recordSeen) {
                if (skipping)
                    skipping = false;
                else
                    save();
                checkedNumber.clear();
                recordStrays.clear();
                Reset();
                recordNul = false;
                recordUnreadable = false;
                recordOtherPage = 0;
                recordFields = 0;
                recordNotes = ImportCodePage::DecodeNotes();
                ++recordsRead;
            } else {
                recordSeen = true;
            }
            recordOrdinal = lineRecord;
            // The escapes are each record's own: a file joined from the program's export and another program's
            // records reads each record in its dialect, as its number shows, not the whole file in that of its head.
            ownDialect = OwnDialectNumber(ReaderLine(bytes)) ? 1 : 0;
        }
        if (continuation)
            bytes.remove(0, 5);
        if (!skipping) {
            // A NUL byte is no character of any text: the record that holds it is damaged.
            if (bytes.contains('\0')) {
                recordNul = true;
                bytes.replace('\0', ' ');
            }
            if (recordPage == ImportCodePage::NoPage || RecordReading::ControlInText(bytes, recordPage))
                recordUnreadable = true;
            else if (recordPage != codePage && !recordInUtf8)
                recordOtherPage = recordPage;
            if (recordInUtf8)
                recordNotes.utf8 = true;
            // A record no page reads is not saved: its text only names it (its number).
            pending += RecordReading::Decode(bytes, recordPage == ImportCodePage::NoPage ? codePage : recordPage, &recordNotes);
            fieldPending = true;
            if (start) {
                recordReading = reading;
                if (recordPage == codePage && reading.tie && !NamedAlone(reading))
                    guessedLetters << QString::number(recordOrdinal);
            }
        }
    };

    // The lines of a record are gathered before any is read: whether a record of a one-byte file was
    // written in UTF-8 is a question of the whole record.
    RecordGatherer records(*this, handleLine, true);

    const auto feedLine = [&](const QByteArray& bytes) {
        for (const QByteArray& part : LinesAtByteOrderMarks(bytes))
            records.Add(part);
    };

    QFile file(filePath);
    bool opened = file.open(QIODevice::ReadOnly);
    if (opened)
        ImportCodePage::SkipByteOrderMark(file);
    if (!opened) {
        ShowMessage(QStringLiteral("Nie można otworzyć pliku:") + filePath + kSevenBlanks);
    } else {
        qint64 count = 0;
        bool end = false;
        QByteArray block;
        while (!end && !stopped() && !linkLost()) {
            block = file.read(16384);
            for (char c : block) {
                if (linkLost())
                    break;
                ++count;
                if (dialog) {
                    if (count % 2000 == 0) {
                        dialog->StepIt(10);
                        dialog->SetCounter(QString::number(recordsRead));
                    }
                    if (dialog->cancelRequest.exchange(0)) {
                        // What has been read whole is written before the question.
                        recordsAdded += FlushSaves();
                        if (dialog->AskYesNo(QStringLiteral("Czy przerwać import?") + kSevenBlanks)) {
                            dialog->stopped = 1;
                            end = true;
                            break;
                        }
                    }
                }
                if (lines.Feed(c))
                    feedLine(lines.Take());
            }
            if (block.size() != 16384)
                end = true;
        }
    }
    // How the reading ended, decided once: stopped by the user, cut by a lost link, or the file read whole.
    // The closing screen tells this whatever becomes of the link afterwards: a reading cut by a lost link
    // is told unfinished (the records not yet read are neither saved nor named) also when the link was
    // made again; a link lost only after the whole file was read names the records it left unsaved.
    const bool cut = linkLost();
    if (opened && !stopped() && !cut) {
        // The last line, also without a line end, is a line like any other (a continuation joins its field);
        // the fill after it (NUL bytes, the DOS end-of-file mark) is no part of it.
        QByteArray last = lines.Rest();
        while (!last.isEmpty() && ImportCodePage::IsFill(last.back()))
            last.chop(1);
        if (!last.isEmpty())
            feedLine(last);
        records.Flush();
        if (!skipping)
            endField();
        // The last record's number is looked up as any other's (its last field may have given it).
        lookUpNumber();
        if (!skipping && recordSeen)
            save();
        recordsAdded += FlushSaves();
        notSaved += TakeNotSaved();
        // A file counts as imported only when none of its records was left unsaved by a failure: imported
        // again, it saves them (those saved are passed over by their numbers).
        if (dialog && dialog->noteFile && notSaved.isEmpty())
            RecordFtpFile(QFileInfo(filePath).fileName(), length);
    }
    recordsAdded += FlushSaves();
    notSaved += TakeNotSaved();
    const bool lost = cut;
    if (dialog) {
        dialog->SetLabel(QStringLiteral("Ilość dołączonych opisów:"));
        dialog->SetCounter(QString::number(recordsAdded));
        dialog->SetSecond(QStringLiteral("Strona kodowa:"),
                          ImportCodePage::Name(codePage) + (codePageGuessed ? QStringLiteral(" (przyjęta)") : QString()));
        if (!stopped() && !lost)
            dialog->ToEnd();
    }
    {
        std::lock_guard lock(m_skippedMutex);
        numbersTaken += m_numberTakenRecords;
        m_numberTakenRecords.clear();
    }
    if (!notSaved.isEmpty())
        ShowMessage(NotSavedNote(notSaved));
    if (!numbersTaken.isEmpty())
        ShowMessage(NumbersTakenNote(numbersTaken));
    if (!notTaken.isEmpty())
        ShowMessage(QStringLiteral("Opisów czasopism i dokumentów kartograficznych bank nie przyjmuje. Pominięto opisów: %1.\n"
                                   "Rekordy nr: %2.")
                        .arg(QString::number(notTaken.size()), notTaken.join(QStringLiteral(", "))));
    if (!withNul.isEmpty())
        ShowMessage(QStringLiteral("Rekordy zawierające bajt zerowy (NUL) są uszkodzone i nie zostały zapisane (rekordów: %1).\n"
                                   "Rekordy nr: %2.")
                        .arg(QString::number(withNul.size()), withNul.join(QStringLiteral(", "))));
    if (!headingTooLong.isEmpty())
        ShowMessage(HeadingsTooLongNote(headingTooLong));
    if (!replaced.isEmpty())
        ShowMessage(ImportCodePage::ReplacedCharactersNote(replaced));
    if (!guessedLetters.isEmpty())
        ShowMessage(ImportCodePage::GuessedPageNote(codePage, m_source.OtherPages(), guessedLetters,
                                                    ImportCodePage::ReadAgainInDescriptions(statementId > 0 ? statementName : QString())));
    if (!ambiguous.isEmpty())
        ShowMessage(ImportCodePage::AmbiguousReadingsNote(ambiguous));
    if (!strays.isEmpty())
        ShowMessage(StrayLinesNote(strays));
    if (linesBeforeFirst > 0)
        ShowMessage(QStringLiteral("Wierszy pliku przed pierwszym rekordem (przed pierwszym wierszem 001) nie odczytano: nie należą "
                                   "do żadnego opisu (wierszy: %1).")
                        .arg(QString::number(linesBeforeFirst)));
    if (!onlyNumber.isEmpty())
        ShowMessage(QStringLiteral("Rekordów bez żadnego pola poza numerem (001) nie zapisano (rekordów: %1).\nRekordy nr: %2.")
                        .arg(QString::number(onlyNumber.size()), onlyNumber.join(QStringLiteral(", "))));
    if (!unreadable.isEmpty())
        ShowMessage(ImportCodePage::UnreadableRecordsNote(unreadable));
    if (!otherPage.isEmpty())
        ShowMessage(OtherPageRecordsNote(otherPage));
    if (!utf8Letters.isEmpty())
        ShowMessage(QStringLiteral("Plik odczytano w stronie kodowej %1, ale niektóre rekordy zawierają litery zapisane w UTF-8; "
                                   "odczytano je jako UTF-8. Sprawdź te opisy.\nRekordy nr: %2.")
                        .arg(ImportCodePage::Name(codePage), utf8Letters.join(QStringLiteral(", "))));
    if (lost)
        ShowMessage(QStringLiteral("Połączenie z serwerem zostało przerwane, import nie został dokończony.\n"
                                   "Zapisano opisów: %1 (z odczytanych: %2).")
                        .arg(QString::number(recordsAdded), QString::number(recordsRead)));
    Reset();
    CloseTables();
}

QString Import::NumbersTakenNote(const QStringList& records)
{
    return QStringLiteral("Pominięto opisy, których numery są już w banku (opisów: %1).\nRekordy nr: %2.")
        .arg(QString::number(records.size()), records.join(QStringLiteral(", ")));
}

QList<Import::NotSaved> Import::TakeNotSaved()
{
    std::lock_guard lock(m_skippedMutex);
    return std::exchange(m_notSavedRecords, {});
}

bool Import::IsNewNumber()
{
    return !NumberTaken(recordNumber.left(50));
}

void Import::RecordFtpFile(const QString& name, qint64 size)
{
    if (!ConnectBankNow())
        return;
    // The name whole, as the descriptions server's window compares it (FtpImport::Lists::WasImported).
    int count = 0;
    if (!Sql::ScalarInt(Bank(),
                        QStringLiteral("SELECT count(*) FROM FTP_LIST WHERE FTP_NAME = %1 AND FTP_SIZE = %2")
                            .arg(Sql::QuoteLiteral(name), QString::number(size)),
                        count)
        || count > 0)
        return;
    if (!Sql::Exec(Bank(), QStringLiteral("INSERT INTO FTP_LIST (FTP_SIZE, FTP_NAME, FTP_DATA, FTP_RODZAJ) VALUES (%1, %2, %3, %4)")
                               .arg(QString::number(size), Sql::QuoteLiteral(name),
                                    Sql::QuoteLiteral(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))), QString::number(kind))))
        ShowMessage(QStringLiteral("Import.Zapisz.FTP_LIST: Błąd dodania pliku"));
}
