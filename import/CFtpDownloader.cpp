#include "CFtpDownloader.h"

#include "db/DiskSpace.h"

#include "ImportPending.h"
#include "NetErrors.h"
#include "WorkerThread.h"

#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kAbortQuestion = QStringLiteral("Czy przerwać pobieranie pliku?       ");
const QString kConnectFailed = QStringLiteral("Nie można ustanowić połączenia z serwerem.");
const QString kReadFailed =
    QStringLiteral("Błąd odczytu pliku z serwera\r\n(prawdopodobnie połączenie z internetem zostało przerwane)");
const QString kWriteFailed = QStringLiteral("Błąd przy zapisywaniu pobieranego pliku.");
const QString kTooLarge = QStringLiteral("Serwer przysłał więcej danych, niż zapowiedział (%1 bajtów).\r\n"
                                         "Pobieranie przerwano, a pobrana część pliku została usunięta.");
const QString kNoSpace = QStringLiteral("Na dysku lokalnym brakuje miejsca na plik (%1 bajtów).\r\nPlik nie zostanie pobrany.");
const QString kSizeDiffers = QStringLiteral("Pobrany plik ma inny rozmiar niż plik na serwerze.\r\nPlik nie zostanie zaimportowany.");
} // namespace

CFtpDownloader::CFtpDownloader() = default;

CFtpDownloader::~CFtpDownloader()
{
    if (m_thread.joinable())
        m_thread.join();
}

template <typename F>
void CFtpDownloader::Update(F f)
{
    std::lock_guard<std::mutex> guard(m_lock);
    f(m_state);
}

CFtpDownloader::State CFtpDownloader::Snapshot() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_state;
}

void CFtpDownloader::Acknowledge()
{
    Update([](State& s) {
        if (s.statusCode > Idle)
            s.statusCode = Idle;
    });
}

void CFtpDownloader::Ask(const QString& text, bool& yes)
{
    yes = askYesNo ? askYesNo(text) : VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
}

void CFtpDownloader::Tell(const QString& text)
{
    if (message)
        message(text);
    else
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
}

bool CFtpDownloader::Start(const Job& job)
{
    if (m_running.load())
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_abortRequested = false;
    Reset();
    m_running = true;
    m_thread = std::thread([this, job] { Download(job); });
    return true;
}

void CFtpDownloader::Reset()
{
    Update([](State& s) {
        s = State();
        s.downloading = true;
        s.refreshTexts = true;
        s.statusCode = Idle;
        s.status = QStringLiteral("Łączenie z serwerem opisów bibliograficznych...");
        s.cancelCaption = QStringLiteral("&Anuluj");
        s.cancelEnabled = false;
        s.captionsVisible = false;
    });
}

bool CFtpDownloader::Wait(int milliseconds)
{
    return WaitForWorker(m_running, m_thread, milliseconds);
}

QString CFtpDownloader::LocalPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(name);
}

QString CFtpDownloader::PartPath(const QString& folder, const QString& name)
{
    return QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".pobierany"));
}

bool CFtpDownloader::IsAlreadyLocal(const QString& folder, const QString& name, qint64 remoteSize)
{
    QDir().mkpath(folder);
    const QFileInfo local(LocalPath(folder, name));
    return local.isFile() && local.size() == remoteSize;
}

QString CFtpDownloader::Grouped(qint64 value)
{
    QString digits = QString::number(value);
    const bool negative = digits.startsWith(QLatin1Char('-'));
    if (negative)
        digits.remove(0, 1);
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(' '));
    return negative ? QLatin1Char('-') + digits : digits;
}

QString CFtpDownloader::Clock(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    return QStringLiteral("%1:%2:%3")
        .arg(QString::number(seconds / 3600).rightJustified(2, u'0'),
             QString::number((seconds / 60) % 60).rightJustified(2, u'0'),
             QString::number(seconds % 60).rightJustified(2, u'0'));
}

// Rate and time left on the monotonic clock, so that midnight or a clock change does not upset them.
void CFtpDownloader::ComputeTexts(qint64 received, qint64 total)
{
    QString rate, left;
    if (!m_clock.isValid()) {
        m_clock.start();
    } else {
        const qint64 elapsed = m_clock.elapsed() / 1000;
        if (elapsed >= 1)
            rate = Grouped(received / elapsed);
        if (received > 0)
            left = Clock((total > received ? total - received : 0) * elapsed / received);
    }
    const QString got = Grouped(received);
    Update([&](State& s) {
        s.rate = rate;
        s.timeLeft = left;
        s.received = got;
    });
}

void CFtpDownloader::Download(const Job& job)
{
    struct Running {
        std::atomic<bool>& flag;
        ~Running() { flag = false; }
    } running{m_running};
    m_running = true;
    m_clock.invalidate();
    Reset();

    FtpTransfer ftp(job.account);
    const QString localPath = LocalPath(job.localFolder, job.remoteName);
    // The file grows under a hidden name of its own and takes its name only when whole, so that a download
    // cut short (the program killed, the machine off) never leaves a file that the import would offer.
    const QString partPath = PartPath(job.localFolder, job.remoteName);
    // A name from the server is one file in the download folder, never a path elsewhere.
    const bool plainName = FtpTransfer::IsPlainName(job.remoteName);

    // Steps 1 and 2: the connection and the remote size. A server that answers but does not tell the size
    // (no SIZE command) is taken at its listing's word.
    bool reached = false;
    qint64 remoteSize = plainName ? ftp.RemoteSize(job.remoteFolder, job.remoteName, &reached) : -1;
    if (remoteSize < 0 && reached && job.listedSize >= 0)
        remoteSize = job.listedSize;
    bool transferred = false, aborted = false, connected = remoteSize >= 0, sizeDiffers = false;
    bool alreadyLocal = false;
    qint64 received = 0;

    auto endWithoutTransfer = [&] {
        Update([](State& s) {
            s.captionsVisible = false;
            s.timeLeft.clear();
            s.rate.clear();
            s.received.clear();
            s.clearSizeText = true;
        });
    };

    if (connected) {
        const int barMax = int(qMax<qint64>(1, remoteSize * 10 / 1024));
        Update([&](State& s) {
            s.barMax = barMax;
            s.barPos = 0;
        });
        alreadyLocal = IsAlreadyLocal(job.localFolder, job.remoteName, remoteSize);
    }

    // The file must fit on the disk, a reserve left; the transfer is capped at the size the server gave, so a server
    // that sends without end cannot fill the disk.
    if (connected && !alreadyLocal) {
        // The same reserve is kept for the system as when an archive is unpacked.
        const qint64 usable = DiskSpace::UsableBytes(job.localFolder);
        if (usable >= 0 && usable < remoteSize) {
            Tell(kNoSpace.arg(Grouped(remoteSize)));
            endWithoutTransfer();
            aborted = true;
            connected = false;
        }
    }

    if (connected && !alreadyLocal) {
        QFile local(partPath);
        // Something other than a file under the file's name (a folder) would refuse the name at the end.
        const QFileInfo target(localPath);
        const bool nameTaken = target.exists() && !target.isFile();
        if (nameTaken || !local.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            Tell(QStringLiteral("Błąd: m_LocalFile.Open"));
            Update([](State& s) {
                s.status = QStringLiteral("Nie można utworzyć pliku.");
                s.captionsVisible = false;
                s.timeLeft.clear();
                s.rate.clear();
                s.received.clear();
                s.cancelCaption = QStringLiteral("&Zamknij");
                s.cancelEnabled = true;
                s.refreshTexts = false;
                s.downloading = false;
                s.statusCode = FileNotCreated;
            });
            return;
        }
        Update([&](State& s) {
            s.captionsVisible = true;
            s.cancelEnabled = true;
            s.status = job.kind == 0 ? QStringLiteral("Pobieranie danych z serwera opisów bibliograficznych...")
                                     : QStringLiteral("Pobieranie słownika haseł formalnych...");
            s.animation = 1;
        });
        bool writeFailed = false;
        const bool whole = ftp.Download(job.remoteFolder, job.remoteName, [&](const char* data, size_t n) {
            if (local.write(data, qint64(n)) != qint64(n) || !local.flush()) {
                writeFailed = true;
                return false;
            }
            received += qint64(n);
            Update([](State& s) { s.barPos = qMin(s.barMax, s.barPos + 10); });
            ComputeTexts(received, remoteSize);
            if (m_abortRequested.exchange(false)) {
                bool yes = false;
                Ask(kAbortQuestion, yes);
                if (yes)
                    return false;
            }
            return true;
        }, remoteSize);
        ComputeTexts(received, remoteSize);
        local.close();
        Update([](State& s) { s.animation = 2; });
        if (writeFailed) {
            // The file on disk would be incomplete: the download ends and the file goes.
            Tell(kWriteFailed);
            aborted = true;
        } else if (ftp.TooLarge()) {
            Tell(kTooLarge.arg(Grouped(remoteSize)));
            aborted = true;
        } else if (!whole) {
            if (!ftp.StoppedByCaller())
                Tell(ftp.LastCode() ? NetErrors::WithDetail(ftp.LastCode(), ftp.LastError()) : kReadFailed);
            aborted = true;
        } else if (received != remoteSize || (job.listedSize >= 0 && received != job.listedSize)) {
            sizeDiffers = true;
        } else {
            transferred = true;
        }
        if (transferred) {
            // The whole file takes its name; one of that name already here (another size) gives way.
            QFile::remove(localPath);
            if (!QFile::rename(partPath, localPath)) {
                Tell(kWriteFailed);
                transferred = false;
                aborted = true;
            }
        }
        if (!transferred)
            QFile::remove(partPath);
    } else if (!aborted) {
        endWithoutTransfer();
        if (!connected) {
            Update([](State& s) { s.status = kConnectFailed; });
            // The cause in the librarian's words, with the library's own text below, as the account's test
            // tells it.
            Tell(ftp.LastCode() ? kConnectFailed + QStringLiteral("\r\n") + NetErrors::WithDetail(ftp.LastCode(), ftp.LastError())
                                : kConnectFailed);
        } else {
            Update([&](State& s) {
                s.status = QStringLiteral("Plik już jest na dysku lokalnym.");
                if (job.kind == 1) {
                    s.statusCode = DictionaryLocal;
                    s.pendingFile = localPath;
                }
            });
            if (job.kind == 1)
                ImportPending().dictionaryFile = localPath;
        }
    }

    if (sizeDiffers)
        Tell(kSizeDiffers);
    if (transferred) {
        if (job.kind == 0)
            ImportPending().descriptionsFile = localPath;
        else
            ImportPending().dictionaryFile = localPath;
    }
    // Step 7: the end in all cases.
    Update([&](State& s) {
        s.cancelCaption = QStringLiteral("&Zamknij");
        s.cancelEnabled = true;
        s.refreshTexts = false;
        if (aborted)
            s.status = QStringLiteral("Pobieranie przerwane.");
        else if (sizeDiffers)
            s.status = QStringLiteral("Pobieranie nie powiodło się: niezgodny rozmiar pliku.");
        if (transferred) {
            s.statusCode = Complete;
            s.barPos = s.barMax;
            s.status = QStringLiteral("Pobieranie zakończone.");
            s.pendingFile = localPath;
        } else if (s.statusCode != DictionaryLocal) {
            s.statusCode = Ended;
        }
        s.downloading = false;
    });
}
