#pragma once
// The bookkeeping of the import from the descriptions server: which server files were already imported
// (the bank table FTP_LIST: a file counts as imported when a row has its exact name and size) and which
// are already in the local download folder, the local files of descriptions ("ciok*.*"), and the listing
// of the server's two folders. Plain logic, no window.

#include "FtpTransfer.h"

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;

namespace FtpImport {

inline const QString kDescriptionsFolder = QStringLiteral("opisy");
inline const QString kDictionaryFolder = QStringLiteral("hos");

// The server settings of the installation: INI section [FTP], keys "Serwer" (host[:port]), "Uzytkownik",
// "Haslo" (kept protected; a value found in clear is written back protected), "OpisZbiorow" (the
// address of the page describing the server's collections) and "TrybPasywny" (1 passive, 0 active; the
// connection test and the import both use it).
struct ServerSettings {
    QString server;
    QString user;
    QString password;
    QString collectionsPage;
    bool passive = true;
};
ServerSettings ReadServerSettings();
// Stores the settings, the password in its protected form only; false when it cannot be protected.
bool WriteServerSettings(const ServerSettings& settings);
// Stores the connection mode alone.
bool WritePassiveMode(bool passive);

// "host:port" of the settings as host and port (21 when none is given), and back (":21" left out).
void SplitServer(const QString& server, QString& host, int& port);
QString JoinServer(const QString& host, int port);

// The result of the listing worker.
struct Listing {
    QList<FtpEntry> descriptions;   // the files of "opisy", in listing order
    QString dictionaryName;         // the last file of "hos"
    qint64 dictionarySize = -1;
    QString dictionaryDate;         // "2005-06-23" from "hos050623..."
    QStringList errors;             // texts for the librarian, in order
    bool failed = false;            // an internet error: the listing failed
};
// Lists both folders; folder problems and internet errors end up in errors.
Listing ListServer(const FtpAccount& account);
// The account dialog's "Test połączenia": lists the server's two folders as the import does and says
// what came of it in a text for the librarian; ok tells whether the listing succeeded.
struct ConnectionTest {
    bool ok = false;
    QString text;
};
ConnectionTest TestConnection(const FtpAccount& account);
// The publication date of a dictionary file: "20" + characters 4 to 9 of the name with "-" after the second and
// fourth of them.
QString DictionaryDate(const QString& name);
// The internet error with its hint for the librarian.
QString ErrorWithHint(int curlCode, const QString& error);

class Lists {
public:
    Lists(CSQLConnection* bank, const QString& localFolder) : m_bank(bank), m_localFolder(localFolder) {}

    // True when FTP_LIST has a row with the name and size; size -1: the length of the local file.
    bool WasImported(const QString& name, qint64 size) const;
    // The entries not recorded in FTP_LIST with their size.
    QList<FtpEntry> NotImported(const QList<FtpEntry>& entries) const;
    // The entries whose local file is missing or of another length.
    QList<FtpEntry> NotDownloaded(const QList<FtpEntry>& entries) const;
    // Not imported and not downloaded.
    static QList<FtpEntry> New(const QList<FtpEntry>& notImported, const QList<FtpEntry>& notDownloaded);
    // The local files "ciok*.*" with their lengths, sorted by name.
    QList<FtpEntry> LocalFiles() const;
    // Whether the dictionary is new here: neither in the local folder with its size nor in FTP_LIST.
    bool DictionaryIsNew(const QString& name, qint64 size) const;

    const QString& LocalFolder() const { return m_localFolder; }

private:
    CSQLConnection* m_bank;
    QString m_localFolder;
};

// The server list shown: with hide-imported and hide-downloaded the new files, and so on.
QList<FtpEntry> ShownServerList(bool hideImported, bool hideDownloaded, const QList<FtpEntry>& all,
                                const QList<FtpEntry>& notImported, const QList<FtpEntry>& notDownloaded,
                                const QList<FtpEntry>& fresh);
// "Rozmiar pliku: 1 234 bajtów".
QString SizeText(qint64 size);

} // namespace FtpImport
