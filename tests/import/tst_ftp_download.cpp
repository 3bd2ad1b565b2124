// The import from the descriptions server against a real vsftpd on 127.0.0.1: the listing of both
// folders, the bookkeeping of imported (FTP_LIST in a real bank) and downloaded files, a complete
// download, the skip of a file already here, an abort, a file whose size differs from the listing,
// a failed local write, a local file that cannot be made and a server that does not answer; against a
// misbehaving server of our own, the request for TLS before the login and the caps on what a server may
// send.

#include "db/AppContext.h"
#include "db/DiskSpace.h"
#include "db/SqlStatement.h"
#include "import/CFtpDownloader.h"
#include "import/FtpImportLists.h"
#include "import/ImportPending.h"
#include "tests/import/FtpTestServer.h"
#include "tests/support/TestDb.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QByteArray Bytes(int size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (int i = 0; i < size; ++i)
        data[i] = char(gen.bounded(256));
    return data;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestFtpDownload : public QObject {
    Q_OBJECT

    FtpTestServer m_server;
    QByteArray m_small = QByteArrayLiteral("ciok small\r\n");
    QByteArray m_large = Bytes(3 * 1024 * 1024, 7);
    QByteArray m_dictionary = QByteArrayLiteral("dictionary\r\n");

    FtpAccount Account() const
    {
        FtpAccount a;
        a.server = m_server.Address();
        a.user = QStringLiteral("anonymous");
        a.timeoutSeconds = 5;
        return a;
    }
    CFtpDownloader::Job Job(const QString& folder, const QString& name, int kind = 0) const
    {
        CFtpDownloader::Job job;
        job.kind = kind;
        job.account = Account();
        job.remoteFolder = kind == 0 ? FtpImport::kDescriptionsFolder : FtpImport::kDictionaryFolder;
        job.remoteName = name;
        job.localFolder = folder;
        return job;
    }

private slots:
    void initTestCase()
    {
        m_server.Put(QStringLiteral("opisy/ciok0001.txt"), m_small);
        m_server.Put(QStringLiteral("opisy/ciok0002.txt"), m_large);
        m_server.Put(QStringLiteral("hos/hos050623.txt"), m_dictionary);
        m_server.Put(QStringLiteral("opisy/ciok0000.txt"), QByteArray());
        QVERIFY2(m_server.Start(), "vsftpd did not start");
    }

    // Both connection modes of the question dialog: passive and active.
    void listing_data()
    {
        QTest::addColumn<bool>("passive");
        QTest::newRow("passive") << true;
        QTest::newRow("active") << false;
    }
    void listing()
    {
        QFETCH(bool, passive);
        FtpAccount account = Account();
        account.passive = passive;
        const FtpImport::Listing listing = FtpImport::ListServer(account);
        QVERIFY2(!listing.failed, qPrintable(listing.errors.join(QLatin1Char('\n'))));
        QVERIFY(listing.errors.isEmpty());
        QMap<QString, qint64> files;
        for (const FtpEntry& e : listing.descriptions)
            files.insert(e.name, e.size);
        QCOMPARE(files.size(), 3);
        QCOMPARE(files.value(QStringLiteral("ciok0000.txt"), -1), qint64(0));
        QCOMPARE(files.value(QStringLiteral("ciok0001.txt")), qint64(m_small.size()));
        QCOMPARE(files.value(QStringLiteral("ciok0002.txt")), qint64(m_large.size()));
        QCOMPARE(listing.dictionaryName, QStringLiteral("hos050623.txt"));
        QCOMPARE(listing.dictionarySize, qint64(m_dictionary.size()));
        QCOMPARE(listing.dictionaryDate, QStringLiteral("2005-06-23"));
    }

    void listingOfAServerThatDoesNotAnswer()
    {
        FtpAccount a = Account();
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        a.server = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
        closed.close();
        const FtpImport::Listing listing = FtpImport::ListServer(a);
        QVERIFY(listing.failed);
        QCOMPARE(listing.errors.size(), 1);
        QVERIFY(listing.descriptions.isEmpty());
    }

    // A file counts as imported by its exact name and size; one counts as downloaded when the local file
    // has the server's size.
    void bookkeeping()
    {
        TestDb::Fresh bank(TestDb::Kind::Bank);
        QVERIFY(bank.ok());
        QVERIFY(bank.exec(QStringLiteral("INSERT INTO FTP_LIST (FTP_SIZE, FTP_NAME, FTP_DATA, FTP_RODZAJ) VALUES "
                                         "(%1, 'ciok0001.txt', '2026-12-01', 0), (4, 'ciok0002.txt', '2026-12-01', 0)")
                              .arg(m_small.size())));
        QTemporaryDir local;
        QFile f(local.filePath(QStringLiteral("ciok0001.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_small);
        f.close();
        QFile other(local.filePath(QStringLiteral("ciok0002.txt")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("short");
        other.close();
        QFile unrelated(local.filePath(QStringLiteral("notes.txt")));
        QVERIFY(unrelated.open(QIODevice::WriteOnly));
        unrelated.close();

        const QList<FtpEntry> server = {{QStringLiteral("ciok0001.txt"), m_small.size()},
                                        {QStringLiteral("ciok0002.txt"), m_large.size()},
                                        {QStringLiteral("ciok0003.txt"), 10}};
        FtpImport::Lists lists(&bank.connection(), local.path());
        const QList<FtpEntry> notImported = lists.NotImported(server);
        const QList<FtpEntry> notDownloaded = lists.NotDownloaded(server);
        const QList<FtpEntry> fresh = FtpImport::Lists::New(notImported, notDownloaded);
        auto names = [](const QList<FtpEntry>& l) {
            QStringList n;
            for (const FtpEntry& e : l)
                n << e.name;
            return n;
        };
        // ciok0002 is in FTP_LIST with another size: a new version, not imported.
        QCOMPARE(names(notImported), QStringList({"ciok0002.txt", "ciok0003.txt"}));
        QCOMPARE(names(notDownloaded), QStringList({"ciok0002.txt", "ciok0003.txt"}));
        QCOMPARE(names(fresh), QStringList({"ciok0002.txt", "ciok0003.txt"}));
        QCOMPARE(names(FtpImport::ShownServerList(false, false, server, notImported, notDownloaded, fresh)).size(), 3);
        QCOMPARE(names(lists.LocalFiles()), QStringList({"ciok0001.txt", "ciok0002.txt"}));
        QVERIFY(lists.WasImported(QStringLiteral("ciok0001.txt"), -1));
        QVERIFY(!lists.WasImported(QStringLiteral("ciok0002.txt"), -1));
        QVERIFY(lists.WasImported(QStringLiteral("ciok0002.txt"), 4));
        QVERIFY(!lists.DictionaryIsNew(QStringLiteral("ciok0001.txt"), m_small.size()));
        QVERIFY(lists.DictionaryIsNew(QStringLiteral("hos050623.txt"), 12));
    }

    void completeDownload()
    {
        QTemporaryDir local;
        const QString folder = local.filePath(QStringLiteral("FTP"));
        ImportPending() = {};
        CFtpDownloader d;
        CFtpDownloader::Job job = Job(folder, QStringLiteral("ciok0002.txt"));
        job.listedSize = m_large.size();
        QVERIFY(d.Start(job));
        QVERIFY(d.Wait(30000));
        const CFtpDownloader::State s = d.Snapshot();
        QCOMPARE(s.statusCode, int(CFtpDownloader::Complete));
        QCOMPARE(s.status, QStringLiteral("Pobieranie zakończone."));
        QCOMPARE(s.received, CFtpDownloader::Grouped(m_large.size()));
        QCOMPARE(s.barPos, s.barMax);
        QCOMPARE(s.barMax, int(qint64(m_large.size()) * 10 / 1024));
        QVERIFY(!s.downloading);
        const QString path = CFtpDownloader::LocalPath(folder, QStringLiteral("ciok0002.txt"));
        QCOMPARE(s.pendingFile, path);
        QCOMPARE(ImportPending().descriptionsFile, path);
        QVERIFY(ReadAll(path) == m_large);

        // Fetched again: the file is here with the server's size, nothing is transferred and no import is offered.
        ImportPending() = {};
        const QDateTime before = QFileInfo(path).lastModified();
        QTest::qWait(20);
        d.Download(job);
        const CFtpDownloader::State again = d.Snapshot();
        QCOMPARE(again.statusCode, int(CFtpDownloader::Ended));
        QCOMPARE(again.status, QStringLiteral("Plik już jest na dysku lokalnym."));
        QVERIFY(again.pendingFile.isEmpty());
        QVERIFY(ImportPending().descriptionsFile.isEmpty());
        QCOMPARE(QFileInfo(path).lastModified(), before);
    }

    // An empty file on the server arrives as an empty local file and is complete; no time left is shown.
    void emptyRemoteFile()
    {
        QTemporaryDir local;
        CFtpDownloader d;
        CFtpDownloader::Job job = Job(local.path(), QStringLiteral("ciok0000.txt"));
        job.listedSize = 0;
        d.Download(job);
        const CFtpDownloader::State s = d.Snapshot();
        QCOMPARE(s.statusCode, int(CFtpDownloader::Complete));
        QVERIFY(s.timeLeft.isEmpty());
        QCOMPARE(s.received, QStringLiteral("0"));
        const QFileInfo file(CFtpDownloader::LocalPath(local.path(), QStringLiteral("ciok0000.txt")));
        QVERIFY(file.isFile());
        QCOMPARE(file.size(), qint64(0));
    }

    // The client asks for TLS before it logs in; a server without TLS is still served over plain FTP.
    void tlsIsAskedForBeforeTheLogin()
    {
        FakeFtpServer server;
        QVERIFY(server.Start(12, 12));
        FtpAccount account;
        account.server = server.Address();
        account.user = QStringLiteral("biblioteka");
        account.password = QStringLiteral("tajne");
        account.timeoutSeconds = 5;
        FtpTransfer ftp(account);
        QList<FtpEntry> entries;
        QVERIFY2(ftp.List(FtpImport::kDescriptionsFolder, entries), qPrintable(ftp.LastError()));
        QCOMPARE(entries.size(), 1);
        const QStringList commands = server.Commands();
        const qsizetype user = commands.indexOf(QStringLiteral("USER biblioteka"));
        QVERIFY2(user > 0, qPrintable(commands.join(QLatin1Char(','))));
        QVERIFY2(commands.first().startsWith(QLatin1String("AUTH ")), qPrintable(commands.join(QLatin1Char(','))));
    }

    // A server may not send more than the cap, whatever it announced: the excess never reaches the caller.
    void transferIsCappedOnTheActualBytes()
    {
        FakeFtpServer server;
        QVERIFY(server.Start(-1, 400000)); // no size announced at all
        FtpAccount account;
        account.server = server.Address();
        account.timeoutSeconds = 5;
        FtpTransfer ftp(account);
        qint64 got = 0;
        const bool whole = ftp.Download(FtpImport::kDescriptionsFolder, QStringLiteral("ciok0001.txt"),
                                        [&](const char*, size_t n) {
                                            got += qint64(n);
                                            return true;
                                        },
                                        1000);
        QVERIFY(!whole);
        QVERIFY(ftp.TooLarge());
        QVERIFY(got <= 1000);
    }

    // A server that sends more than the size it announced: the download does not stop at that size and
    // keep the cut file as whole; nothing is kept or offered, and the librarian is told why. Several runs:
    // where the transfer stops depends on when the bytes come.
    void moreThanAnnouncedIsNoFile()
    {
        FakeFtpServer server;
        QVERIFY(server.Start(1000, 400000));
        for (int run = 0; run < 4; ++run) {
            QTemporaryDir local;
            ImportPending() = {};
            CFtpDownloader d;
            QStringList told;
            d.message = [&](const QString& text) { told << text; };
            CFtpDownloader::Job job = Job(local.path(), QStringLiteral("ciok0001.txt"));
            job.account.server = server.Address();
            d.Download(job);
            QCOMPARE(told, QStringList{"Serwer przysłał więcej danych, niż zapowiedział (1 000 bajtów).\r\n"
                                       "Pobieranie przerwano, a pobrana część pliku została usunięta."});
            QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::Ended));
            QVERIFY(d.Snapshot().pendingFile.isEmpty());
            QVERIFY(ImportPending().descriptionsFile.isEmpty());
            QVERIFY(!QFile::exists(CFtpDownloader::LocalPath(local.path(), QStringLiteral("ciok0001.txt"))));
        }
    }

    // A listing without end is cut off as a download is: the listing fails and keeps nothing of it.
    void listingIsCapped()
    {
        FakeFtpServer server;
        QVERIFY(server.Start(10, 10, qint64(40) << 20));
        FtpAccount account;
        account.server = server.Address();
        account.timeoutSeconds = 10;
        FtpTransfer ftp(account);
        QList<FtpEntry> entries;
        QVERIFY(!ftp.List(FtpImport::kDescriptionsFolder, entries));
        QVERIFY(ftp.TooLarge());
        QVERIFY(entries.isEmpty());
        QVERIFY2(ftp.LastError().contains(QStringLiteral("Lista plików serwera jest dłuższa")), qPrintable(ftp.LastError()));
    }

    // The server's listing names only files of the folder itself: names with a path, a parent or a backslash are
    // not offered, since they would never be downloaded. A server that does not answer SIZE is taken at the
    // listing's word and its file arrives whole.
    void listingKeepsPlainNamesAndItsSizeServes()
    {
        const QByteArray listing = "-rw-r--r-- 1 ftp ftp 700 Jan 01  2020 ../ciok0001.txt\r\n"
                                   "-rw-r--r-- 1 ftp ftp 700 Jan 01  2020 ..\\ciok0002.txt\r\n"
                                   "-rw-r--r-- 1 ftp ftp 700 Jan 01  2020 /etc/ciok0003.txt\r\n"
                                   "-rw-r--r-- 1 ftp ftp 700 Jan 01  2020 sub/ciok0004.txt\r\n"
                                   "-rw-r--r-- 1 ftp ftp 700 Jan 01  2020 ..\r\n"
                                   "-rw-r--r-- 1 ftp ftp 700 Jan 01  2020 ciok0005.txt\r\n";
        FakeFtpServer server;
        QVERIFY(server.Start(-1, 700, 0, listing));
        FtpAccount account;
        account.server = server.Address();
        account.timeoutSeconds = 10;
        FtpTransfer ftp(account);
        QList<FtpEntry> entries;
        QVERIFY(ftp.List(FtpImport::kDescriptionsFolder, entries));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().name, QStringLiteral("ciok0005.txt"));
        QCOMPARE(entries.first().size, qint64(700));

        QTemporaryDir local;
        ImportPending() = {};
        CFtpDownloader d;
        QStringList told;
        d.message = [&](const QString& text) { told << text; };
        CFtpDownloader::Job job;
        job.account = account;
        job.remoteFolder = FtpImport::kDescriptionsFolder;
        job.remoteName = entries.first().name;
        job.listedSize = entries.first().size;
        job.localFolder = local.path();
        d.Download(job);
        QVERIFY2(told.isEmpty(), qPrintable(told.join(QLatin1Char('\n'))));
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::Complete));
        QCOMPARE(QFileInfo(CFtpDownloader::LocalPath(local.path(), job.remoteName)).size(), qint64(700));
    }

    // While a file is on its way it has a hidden name of its own: a download cut short at that moment (the program
    // killed) leaves nothing under the file's name and nothing the import of downloaded files would offer.
    void fileOnItsWayIsNeverOffered()
    {
        QTemporaryDir local;
        ImportPending() = {};
        CFtpDownloader d;
        const QString path = CFtpDownloader::LocalPath(local.path(), QStringLiteral("ciok0002.txt"));
        const FtpImport::Lists lists(nullptr, local.path());
        bool finalNameSeen = true;
        QList<FtpEntry> offered{{QStringLiteral("?"), 0}};
        qint64 partSize = -1;
        d.askYesNo = [&](const QString&) {
            finalNameSeen = QFile::exists(path);
            offered = lists.LocalFiles();
            partSize = QFileInfo(CFtpDownloader::PartPath(local.path(), QStringLiteral("ciok0002.txt"))).size();
            return false;
        };
        d.RequestAbort();
        d.Download(Job(local.path(), QStringLiteral("ciok0002.txt")));
        QVERIFY(!finalNameSeen);
        QVERIFY(offered.isEmpty());
        QVERIFY(partSize > 0 && partSize < m_large.size());
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::Complete));
        QVERIFY(ReadAll(path) == m_large);
        QVERIFY(!QFile::exists(CFtpDownloader::PartPath(local.path(), QStringLiteral("ciok0002.txt"))));
        QCOMPARE(lists.LocalFiles().size(), 1);
    }

    // A file that would leave the disk with less than the reserve the system keeps is not fetched either.
    void fileEatingTheReserveIsNotFetched()
    {
        // Other programs change the disk's free space meanwhile (the test cluster, other tests' files): a try
        // counts only when the free space stayed within a quarter of the reserve across the download, so the
        // file did fit the disk and did not leave the reserve when the downloader looked.
        for (int attempt = 0;; ++attempt) {
            QTemporaryDir local;
            const qint64 usable = DiskSpace::UsableBytes(local.path());
            QVERIFY(usable > 0);
            FakeFtpServer server;
            QVERIFY(server.Start(usable + DiskSpace::kReserveBytes / 2, 300000));
            QStringList told;
            CFtpDownloader d;
            d.message = [&](const QString& text) { told << text; };
            CFtpDownloader::Job job = Job(local.path(), QStringLiteral("ciok0009.txt"));
            job.account.server = server.Address();
            job.account.user.clear();
            d.Download(job);
            const qint64 after = DiskSpace::UsableBytes(local.path());
            if (qAbs(after - usable) > DiskSpace::kReserveBytes / 4 && attempt < 5)
                continue;
            QVERIFY(!server.Commands().contains(QStringLiteral("RETR ciok0009.txt")));
            QCOMPARE(told.size(), 1);
            QVERIFY2(told.first().startsWith(QStringLiteral("Na dysku lokalnym brakuje miejsca")), qPrintable(told.first()));
            break;
        }
    }

    // A size beyond the free disk space is refused before a byte is fetched.
    void fileLargerThanTheFreeSpaceIsNotFetched()
    {
        FakeFtpServer server;
        QVERIFY(server.Start(qint64(1) << 50, 300000));
        QTemporaryDir local;
        QStringList told;
        CFtpDownloader d;
        d.message = [&](const QString& text) { told << text; };
        CFtpDownloader::Job job = Job(local.path(), QStringLiteral("ciok0009.txt"));
        job.account.server = server.Address();
        job.account.user.clear();
        d.Download(job);
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::Ended));
        QVERIFY(!server.Commands().contains(QStringLiteral("RETR ciok0009.txt")));
        QVERIFY(!QFileInfo::exists(CFtpDownloader::LocalPath(local.path(), QStringLiteral("ciok0009.txt"))));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().startsWith(QStringLiteral("Na dysku lokalnym brakuje miejsca")), qPrintable(told.first()));
    }

    void dictionaryDownload()
    {
        QTemporaryDir local;
        ImportPending() = {};
        CFtpDownloader d;
        CFtpDownloader::Job job = Job(local.path(), QStringLiteral("hos050623.txt"), 1);
        job.listedSize = m_dictionary.size();
        d.Download(job);
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::Complete));
        QCOMPARE(ImportPending().dictionaryFile, local.filePath(QStringLiteral("hos050623.txt")));
        QVERIFY(ImportPending().descriptionsFile.isEmpty());
        QVERIFY(ReadAll(ImportPending().dictionaryFile) == m_dictionary);
    }

    void dictionaryAlreadyHereIsOfferedAtOnce()
    {
        QTemporaryDir local;
        QFile f(local.filePath(QStringLiteral("hos050623.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(m_dictionary);
        f.close();
        ImportPending() = {};
        CFtpDownloader d;
        d.Download(Job(local.path(), QStringLiteral("hos050623.txt"), 1));
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::DictionaryLocal));
        QCOMPARE(ImportPending().dictionaryFile, f.fileName());
    }

    void localFileOfAnotherSizeIsOverwritten()
    {
        QTemporaryDir local;
        QFile f(local.filePath(QStringLiteral("ciok0001.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an older and longer version of the file");
        f.close();
        CFtpDownloader d;
        d.Download(Job(local.path(), QStringLiteral("ciok0001.txt")));
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::Complete));
        QVERIFY(ReadAll(f.fileName()) == m_small);
    }

    // Cancel while downloading: the worker asks; No goes on, Yes removes the partial file.
    void abort_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void abort()
    {
        QFETCH(bool, yes);
        QTemporaryDir local;
        ImportPending() = {};
        CFtpDownloader d;
        QStringList asked;
        d.askYesNo = [&](const QString& text) {
            asked << text;
            return yes;
        };
        d.RequestAbort();
        d.Download(Job(local.path(), QStringLiteral("ciok0002.txt")));
        const CFtpDownloader::State s = d.Snapshot();
        QCOMPARE(asked, QStringList{QStringLiteral("Czy przerwać pobieranie pliku?       ")});
        const QString path = CFtpDownloader::LocalPath(local.path(), QStringLiteral("ciok0002.txt"));
        if (yes) {
            QCOMPARE(s.statusCode, int(CFtpDownloader::Ended));
            QCOMPARE(s.status, QStringLiteral("Pobieranie przerwane."));
            QVERIFY(!QFile::exists(path));
            QVERIFY(ImportPending().descriptionsFile.isEmpty());
        } else {
            QCOMPARE(s.statusCode, int(CFtpDownloader::Complete));
            QVERIFY(ReadAll(path) == m_large);
        }
    }

    // The server's file changed after the listing: what arrived is not the listed file and is not offered.
    void sizeDiffersFromTheListing()
    {
        QTemporaryDir local;
        ImportPending() = {};
        CFtpDownloader d;
        QStringList told;
        d.message = [&](const QString& text) { told << text; };
        CFtpDownloader::Job job = Job(local.path(), QStringLiteral("ciok0001.txt"));
        job.listedSize = m_small.size() + 100;
        d.Download(job);
        const CFtpDownloader::State s = d.Snapshot();
        QCOMPARE(s.statusCode, int(CFtpDownloader::Ended));
        QVERIFY(s.pendingFile.isEmpty());
        QVERIFY(ImportPending().descriptionsFile.isEmpty());
        QVERIFY(!QFile::exists(CFtpDownloader::LocalPath(local.path(), QStringLiteral("ciok0001.txt"))));
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().contains(QStringLiteral("inny rozmiar")));
    }

    // A full disk: the download stops at once and leaves no partial file behind.
    void localWriteFailureAborts()
    {
        QTemporaryDir local;
        const QString path = CFtpDownloader::LocalPath(local.path(), QStringLiteral("ciok0002.txt"));
        const QString part = CFtpDownloader::PartPath(local.path(), QStringLiteral("ciok0002.txt"));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), part));
        ImportPending() = {};
        CFtpDownloader d;
        QStringList told;
        d.message = [&](const QString& text) { told << text; };
        d.Download(Job(local.path(), QStringLiteral("ciok0002.txt")));
        const CFtpDownloader::State s = d.Snapshot();
        QCOMPARE(told, QStringList{QStringLiteral("Błąd przy zapisywaniu pobieranego pliku.")});
        QCOMPARE(s.statusCode, int(CFtpDownloader::Ended));
        QCOMPARE(s.status, QStringLiteral("Pobieranie przerwane."));
        QVERIFY(!QFileInfo(path).exists() && !QFileInfo(path).isSymLink());
        QVERIFY(!QFileInfo(part).exists() && !QFileInfo(part).isSymLink());
        QVERIFY(ImportPending().descriptionsFile.isEmpty());
    }

    void localFileCannotBeCreated()
    {
        QTemporaryDir local;
        QVERIFY(QDir(local.path()).mkdir(QStringLiteral("ciok0001.txt")));
        CFtpDownloader d;
        QStringList told;
        d.message = [&](const QString& text) { told << text; };
        d.Download(Job(local.path(), QStringLiteral("ciok0001.txt")));
        QCOMPARE(told, QStringList{QStringLiteral("Błąd: m_LocalFile.Open")});
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::FileNotCreated));
        QCOMPARE(d.Snapshot().status, QStringLiteral("Nie można utworzyć pliku."));
    }

    // A download that cannot begin says why, with the library's own text below, as the account's test
    // does: a missing file, a port nothing listens on, a server name that does not resolve.
    void connectionFailureSaysWhy_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing file") << QString() << "ciok9999.txt" << "Na serwerze nie ma szukanego pliku lub katalogu.";
        QTest::newRow("closed port") << "127.0.0.1:1" << "ciok0001.txt"
                                     << "Serwer odmówił połączenia: sprawdź adres i port serwera";
        // The reserved domain never resolves and sends nothing out.
        QTest::newRow("unknown name") << "serwer-opisow.invalid" << "ciok0001.txt"
                                      << "Nie można określić nazwy serwera lub adresu";
    }

    void connectionFailureSaysWhy()
    {
        QFETCH(QString, server);
        QFETCH(QString, name);
        QFETCH(QString, cause);
        QTemporaryDir local;
        CFtpDownloader d;
        QStringList told;
        d.message = [&](const QString& text) { told << text; };
        CFtpDownloader::Job job = Job(local.path(), name);
        if (!server.isEmpty())
            job.account.server = server;
        d.Download(job);
        QCOMPARE(told.size(), 1);
        QVERIFY2(told[0].startsWith(QStringLiteral("Nie można ustanowić połączenia z serwerem.\r\n") + cause), qPrintable(told[0]));
        QVERIFY2(told[0].contains(QStringLiteral("\nSzczegóły: ")), qPrintable(told[0]));
        QCOMPARE(d.Snapshot().status, QStringLiteral("Nie można ustanowić połączenia z serwerem."));
        QCOMPARE(d.Snapshot().statusCode, int(CFtpDownloader::Ended));
        QVERIFY(QDir(local.path()).entryList(QDir::Files).isEmpty());
    }

    void texts_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("grouped");
        QTest::newRow("999") << qint64(999) << "999";
        QTest::newRow("1000") << qint64(1000) << "1 000";
        QTest::newRow("1000000") << qint64(1000000) << "1 000 000";
        QTest::newRow("0") << qint64(0) << "0";
    }
    void texts()
    {
        QFETCH(qint64, value);
        QFETCH(QString, grouped);
        QCOMPARE(CFtpDownloader::Grouped(value), grouped);
        QCOMPARE(CFtpDownloader::Clock(65), QStringLiteral("00:01:05"));
        QCOMPARE(CFtpDownloader::Clock(123 * 3600), QStringLiteral("123:00:00"));
        QCOMPARE(FtpImport::SizeText(1234), QStringLiteral("Rozmiar pliku: 1 234 bajtów"));
    }
};

QTEST_GUILESS_MAIN(TestFtpDownload)
#include "tst_ftp_download.moc"
