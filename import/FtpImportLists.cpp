/*
 * Reads and stores the FTP account settings, lists the server's two folders, and works out which
 * server files still need importing or downloading. A listing from ListServer feeds the filters of
 * Lists, which compare each entry with the bank table FTP_LIST and with the local folder; their
 * results go through New and ShownServerList to become the list on view. Problems during a listing
 * are gathered as texts in Listing::errors, and its failed flag is raised only when the listing is
 * of no use. Nothing is cached, so each call looks at the bank or the disk again.
 */
#include "FtpImportLists.h"

#include "CFtpDownloader.h"
#include "NetErrors.h"

#include "db/AppContext.h"
#include "db/SqlStatement.h"
#include "db/VeySecret.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace FtpImport {

namespace {
const QString kSection = QStringLiteral("FTP");
// How much of a file's name a bank made before names were kept whole holds.
constexpr qsizetype kCutNameLength = 50;
}

ServerSettings ReadServerSettings()
{
    CAppContext& app = VeyApp();
    ServerSettings s;
    s.server = app.GetProfileString(kSection, QStringLiteral("Serwer"));
    s.user = app.GetProfileString(kSection, QStringLiteral("Uzytkownik"));
    s.collectionsPage = app.GetProfileString(kSection, QStringLiteral("OpisZbiorow"));
    // A missing key means passive, and so does any value other than "0" once trimmed.
    s.passive = app.GetProfileString(kSection, QStringLiteral("TrybPasywny"), QStringLiteral("1")).trimmed() != QLatin1String("0");
    const QString stored = app.GetProfileString(kSection, QStringLiteral("Haslo"));
    bool wasClear = false;
    if (!stored.isEmpty() && VeySecret::Unprotect(stored, s.password, &wasClear) && wasClear) {
        // A password typed into the INI file by hand does not stay there in clear.
        const QString protectedValue = VeySecret::Protect(s.password);
        // The INI value is replaced only when protecting gave a result; otherwise the user's
        // password would be overwritten with an empty one.
        if (!protectedValue.isEmpty())
            app.WriteProfileString(kSection, QStringLiteral("Haslo"), protectedValue);
    }
    return s;
}

// The password is protected before anything is written, so a failure there leaves the stored
// settings untouched. The writes then run in order and stop at the first that fails; those already
// made stay.
bool WriteServerSettings(const ServerSettings& settings)
{
    CAppContext& app = VeyApp();
    QString stored;
    if (!settings.password.isEmpty()) {
        stored = VeySecret::Protect(settings.password);
        if (stored.isEmpty())
            return false;
    }
    return app.WriteProfileString(kSection, QStringLiteral("Serwer"), settings.server) &&
           app.WriteProfileString(kSection, QStringLiteral("Uzytkownik"), settings.user) &&
           app.WriteProfileString(kSection, QStringLiteral("Haslo"), stored) &&
           app.WriteProfileString(kSection, QStringLiteral("OpisZbiorow"), settings.collectionsPage) &&
           WritePassiveMode(settings.passive);
}

bool WritePassiveMode(bool passive)
{
    return VeyApp().WriteProfileString(kSection, QStringLiteral("TrybPasywny"), passive ? QStringLiteral("1") : QStringLiteral("0"));
}

void SplitServer(const QString& server, QString& host, int& port)
{
    const QString text = server.trimmed();
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    bool numeric = false;
    const int value = colon > 0 ? text.mid(colon + 1).toInt(&numeric) : 0;
    // Only a number from 1 to 65535 after the last colon counts as a port: "host:2121" gives
    // "host" and 2121. Otherwise the whole trimmed text becomes the host with port 21, also when
    // the colon is its first character.
    if (colon > 0 && numeric && value > 0 && value < 65536) {
        host = text.left(colon);
        port = value;
    } else {
        host = text;
        port = 21;
    }
}

QString JoinServer(const QString& host, int port)
{
    const QString h = host.trimmed();
    if (h.isEmpty() || port == 21 || port <= 0)
        return h;
    return h + QLatin1Char(':') + QString::number(port);
}

ConnectionTest TestConnection(const FtpAccount& account)
{
    ConnectionTest result;
    if (account.server.trimmed().isEmpty()) {
        result.text = QStringLiteral("Nie podano adresu serwera.");
        return result;
    }
    // A succeeded listing can still carry errors, for instance a missing folder, so the loop below
    // adds them to the text in both outcomes.
    const Listing listing = ListServer(account);
    result.ok = !listing.failed;
    if (result.ok) {
        result.text = QStringLiteral("Połączenie z serwerem udane.\r\nPliki opisów na serwerze: %1.")
                          .arg(QString::number(listing.descriptions.size()));
        if (!listing.dictionaryName.isEmpty())
            result.text += QStringLiteral("\r\nSłownik haseł: %1.").arg(listing.dictionaryName);
    } else {
        result.text = QStringLiteral("Nie udało się połączyć z serwerem.");
    }
    for (const QString& e : listing.errors)
        result.text += QStringLiteral("\r\n") + e;
    return result;
}

// Only the length is checked, not that the characters are digits: "hos050623" yields "050623" and
// then "2005-06-23", while a name shorter than nine characters yields an empty string.
QString DictionaryDate(const QString& name)
{
    const QString digits = name.mid(3, 6);
    if (digits.size() < 6)
        return QString();
    return QStringLiteral("20") + digits.left(2) + QLatin1Char('-') + digits.mid(2, 2) + QLatin1Char('-') + digits.mid(4, 2);
}

QString ErrorWithHint(int curlCode, const QString& error)
{
    return NetErrors::WithDetail(curlCode, error);
}

Listing ListServer(const FtpAccount& account)
{
    Listing out;
    FtpTransfer ftp(account);
    bool folderMissing = false;
    if (!ftp.List(kDescriptionsFolder, out.descriptions, &folderMissing)) {
        // A missing folder is noted but does not make the listing fail by itself; any other error
        // ends it here, before the dictionary folder is tried.
        if (folderMissing) {
            out.errors << QStringLiteral("Błąd: Opis.SetCurrentDirectory!");
            // The listing goes on in the account's start folder.
            if (!ftp.List(QString(), out.descriptions)) {
                out.errors << ErrorWithHint(ftp.LastCode(), ftp.LastError());
                out.failed = true;
                return out;
            }
        } else {
            out.errors << ErrorWithHint(ftp.LastCode(), ftp.LastError());
            out.failed = true;
            return out;
        }
    }
    QList<FtpEntry> dictionary;
    if (!ftp.List(kDictionaryFolder, dictionary, &folderMissing)) {
        out.errors << (folderMissing ? QStringLiteral("Błąd: Hasło.SetCurrentDirectory!")
                                     : ErrorWithHint(ftp.LastCode(), ftp.LastError()));
        // A missing dictionary folder never fails the listing. Another error does so only when no
        // descriptions were found, so files already listed remain usable.
        out.failed = !folderMissing && out.descriptions.isEmpty();
        return out;
    }
    // Each pass overwrites the last, so the final entry in the server's order wins. An empty
    // folder leaves the name empty, which DictionaryIsNew answers with false.
    for (const FtpEntry& e : dictionary) {
        out.dictionaryName = e.name;
        out.dictionarySize = e.size;
        out.dictionaryDate = DictionaryDate(e.name);
    }
    return out;
}

bool Lists::WasImported(const QString& name, qint64 size) const
{
    if (size == -1) {
        const QFileInfo local(CFtpDownloader::LocalPath(m_localFolder, name));
        if (!local.isFile())
            return false;
        size = local.size();
    }
    // The name whole; a row written before names were kept whole holds a longer name's first 50
    // characters, and stands for that file too.
    const QString legacy = name.size() > kCutNameLength
                               ? QStringLiteral(" OR FTP_NAME = %1").arg(Sql::QuoteLiteral(name.left(kCutNameLength)))
                               : QString();
    int count = 0;
    // The brackets around the name test matter, since AND binds tighter than OR and the size must
    // hold for the shortened name too. The three values go in with one arg call, so a "%2" inside
    // a file name is not taken for a placeholder. A query that fails counts as not imported.
    if (!Sql::ScalarInt(m_bank,
                        QStringLiteral("SELECT count(*) FROM FTP_LIST WHERE FTP_ID <> 0 AND (FTP_NAME = %1%2) AND FTP_SIZE = %3")
                            .arg(Sql::QuoteLiteral(name), legacy, QString::number(size)),
                        count))
        return false;
    return count > 0;
}

QList<FtpEntry> Lists::NotImported(const QList<FtpEntry>& entries) const
{
    QList<FtpEntry> out;
    for (const FtpEntry& e : entries)
        if (!WasImported(e.name, e.size))
            out.append(e);
    return out;
}

QList<FtpEntry> Lists::NotDownloaded(const QList<FtpEntry>& entries) const
{
    QList<FtpEntry> out;
    for (const FtpEntry& e : entries) {
        const QFileInfo local(CFtpDownloader::LocalPath(m_localFolder, e.name));
        if (!local.isFile() || local.size() != e.size)
            out.append(e);
    }
    return out;
}

// Entries are matched by name alone, so both lists should stem from the same listing; the order of
// notImported is kept.
QList<FtpEntry> Lists::New(const QList<FtpEntry>& notImported, const QList<FtpEntry>& notDownloaded)
{
    QList<FtpEntry> out;
    for (const FtpEntry& e : notImported)
        if (std::any_of(notDownloaded.begin(), notDownloaded.end(), [&](const FtpEntry& d) { return d.name == e.name; }))
            out.append(e);
    return out;
}

QList<FtpEntry> Lists::LocalFiles() const
{
    QList<FtpEntry> out;
    const QDir dir(m_localFolder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("ciok*.*")}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : files)
        out.append({f.fileName(), f.size()});
    return out;
}

bool Lists::DictionaryIsNew(const QString& name, qint64 size) const
{
    if (name.isEmpty())
        return false;
    // The local folder is checked first, and the bank is queried only when the file is not there.
    return !CFtpDownloader::IsAlreadyLocal(m_localFolder, name, size) && !WasImported(name, size);
}

QList<FtpEntry> ShownServerList(bool hideImported, bool hideDownloaded, const QList<FtpEntry>& all,
                                const QList<FtpEntry>& notImported, const QList<FtpEntry>& notDownloaded,
                                const QList<FtpEntry>& fresh)
{
    // Both flags give fresh, hideImported alone notImported, hideDownloaded alone notDownloaded,
    // neither all. The chosen list is copied, so sorting leaves the caller's in server order; the
    // comparison is case-sensitive, unlike that of LocalFiles.
    QList<FtpEntry> out = hideImported ? (hideDownloaded ? fresh : notImported) : (hideDownloaded ? notDownloaded : all);
    std::sort(out.begin(), out.end(), [](const FtpEntry& a, const FtpEntry& b) { return a.name < b.name; });
    return out;
}

QString SizeText(qint64 size)
{
    return QStringLiteral("Rozmiar pliku: ") + CFtpDownloader::Grouped(size) + QStringLiteral(" bajtów");
}

} // namespace FtpImport
