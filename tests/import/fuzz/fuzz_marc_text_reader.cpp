// libFuzzer target of the MARC text reader: the detection of a file's layout, source and code page, and
// the reading of its records with the field conversion of both layouts, the way an import of
// descriptions runs, with the description bank left out: every record is built into its record text
// instead of being saved; the input goes through a file in the working folder. The first byte picks the
// answer to the format question. The code-page decoding is checked on the whole input as well: a file
// taken as UTF-8 is UTF-8 to the byte, and the text in the program's repertoire stays as it is when put
// there again.
#include "import/Import.h"
#include "import/ImportCodePage.h"
#include "import/ImportProgress.h"
#include "import/OwnBankSession.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

// ---- the bank and the message boxes, left out ----
CAppContext& VeyApp()
{
    std::abort(); // the reader runs on the engine's own (fake) connection only
}
bool CSQLConnection::Open()
{
    return false;
}
// The save's own session is never made: the reader runs on the engine's connection, set below.
CSQLConnection::CSQLConnection()
{
    std::abort();
}
CSQLConnection::~CSQLConnection() = default;
OwnBankSession::OwnBankSession()
{
    std::abort();
}
OwnBankSession::~OwnBankSession() = default;
bool OwnBankSession::Reopen()
{
    return false;
}
int VeyMessageBox(const QString&, unsigned, const QString&)
{
    return Vey::IDNO;
}
namespace Sql {
bool Exec(CSQLConnection*, const QString&, QString*)
{
    return true;
}
bool ScalarInt(CSQLConnection*, const QString&, int& out, bool*, QString*)
{
    out = 0;
    return true;
}
QString QuoteLiteral(const QString& text)
{
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
QString ServerReason(const QString& diagnostics)
{
    return diagnostics;
}
} // namespace Sql
int Import::OpenTables()
{
    return 1;
}
void Import::CloseTables() {}
int Import::Zapisz()
{
    BuildRecordText();
    (void)JoinRecordLines(recordLines);
    return 1;
}
QString Import::TooLongHeading() const
{
    return QString();
}
QString Import::HeadingsTooLongNote(const QStringList& records)
{
    return records.join(QLatin1Char(','));
}
bool Import::SavesInBatches() const
{
    return true;
}
int Import::QueueSave(const QString&, const QString&)
{
    return Zapisz();
}
int Import::FlushSaves()
{
    return 0;
}
bool Import::NumberTaken(const QString&)
{
    return false;
}
QString Import::LinkLostReason()
{
    return QString();
}
QString Import::NotSavedNote(const QList<NotSaved>& records)
{
    return QString::number(records.size());
}
// The workstation's statements left to drop: a file of the run's own, never there.
QString VeyPaths::RegistryFilePath()
{
    return QStringLiteral("registry-%1.ini").arg(QString::number(getpid()));
}
void Import::ImportSubjectHeadings(qint64) {}
void Import::ImportPersonalNames(qint64) {}

namespace {

class Progress : public ImportProgress {
public:
    int format = -1;
    bool AskYesNo(const QString&) override { return false; }
    void Message(const QString&, unsigned) override {}
    int AskFormat() override { return format; }
};

void CheckCodePages(const QByteArray& bytes)
{
    const int page = ImportCodePage::Detect(bytes);
    if (page != -1 && (page < 1 || page > 5))
        std::abort();
    // A leading byte-order mark is read past, not kept in the text.
    const QByteArray mark("\xEF\xBB\xBF");
    const QByteArray text = bytes.startsWith(mark) ? bytes.mid(mark.size()) : bytes;
    if (page == ImportCodePage::Utf8 && QString::fromUtf8(bytes).toUtf8() != text)
        std::abort();
    for (int p : {-1, 1, 2, 3, 4, 5}) {
        const QString text = ImportCodePage::Decode(bytes, p);
        if (p != -1 && p != 3 && ImportCodePage::ToCp1250Repertoire(text) != text)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    CheckCodePages(bytes);
    static const QString path = QStringLiteral("input-%1.txt").arg(QString::number(getpid()));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    Progress progress;
    progress.format = data[0] % 4 - 1;
    Import engine;
    engine.dialog = &progress;
    engine.bankConnection = reinterpret_cast<CSQLConnection*>(&progress); // never used as a connection
    engine.connectBank = [] { return true; };
    engine.filePath = path;
    engine.kind = 0;
    engine.askFormat = 1;
    engine.Run();
    if (engine.recordsAdded > engine.recordsRead + 1)
        std::abort();
    return 0;
}
