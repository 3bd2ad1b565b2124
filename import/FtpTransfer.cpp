#include "FtpTransfer.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t Discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}

struct ListState {
    QList<FtpEntry>* out = nullptr;
    bool tooLarge = false;
};

// A listing is capped as a download is: a server that lists without end cannot grow the memory until the
// program dies. The bytes of the listing and the entries taken from it both have their limit.
constexpr qint64 kMaxListingBytes = qint64(16) << 20;
constexpr qsizetype kMaxListingEntries = 100000;

int ListProgress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* state = static_cast<ListState*>(user);
    if (qint64(now) > kMaxListingBytes) {
        state->tooLarge = true;
        return 1; // CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

long ChunkBegin(const void* info, void* user, int)
{
    const auto* file = static_cast<const curl_fileinfo*>(info);
    auto* state = static_cast<ListState*>(user);
    if (state->out->size() >= kMaxListingEntries) {
        state->tooLarge = true;
        return CURL_CHUNK_BGN_FUNC_FAIL;
    }
    if (file && file->filetype == CURLFILETYPE_FILE && file->filename &&
        FtpTransfer::IsPlainName(QString::fromUtf8(file->filename))) {
        FtpEntry entry;
        entry.name = QString::fromUtf8(file->filename);
        entry.size = (file->flags & CURLFINFOFLAG_KNOWN_SIZE) ? qint64(file->size) : 0;
        state->out->append(entry);
    }
    return CURL_CHUNK_BGN_FUNC_SKIP;
}

struct DownloadState {
    const std::function<bool(const char*, size_t)>* onBlock = nullptr;
    qint64 maxBytes = -1;
    qint64 received = 0;
    bool stopped = false;
    bool tooLarge = false;
};

// The transfer's progress: a server that sends more than the cap is cut off.
int Progress(void* user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t)
{
    auto* state = static_cast<DownloadState*>(user);
    if (state->maxBytes >= 0 && qint64(now) > state->maxBytes) {
        state->tooLarge = true;
        return 1; // CURLE_ABORTED_BY_CALLBACK
    }
    return 0;
}

size_t WriteBlock(char* data, size_t size, size_t count, void* user)
{
    auto* state = static_cast<DownloadState*>(user);
    const size_t n = size * count;
    if (n == 0)
        return 0;
    // The actual bytes count, whatever the server announced: the excess never reaches the disk.
    if (state->maxBytes >= 0 && state->received + qint64(n) > state->maxBytes) {
        state->tooLarge = true;
        return 0;
    }
    state->received += qint64(n);
    if (!(*state->onBlock)(data, n)) {
        state->stopped = true;
        return 0; // ends the transfer with CURLE_WRITE_ERROR
    }
    return n;
}

} // namespace

QString FtpTransfer::Url(const QString& folder, const QString& name) const
{
    QString url = QStringLiteral("ftp://") + m_account.server.trimmed() + QLatin1Char('/');
    if (!folder.isEmpty())
        url += QString::fromLatin1(QUrl::toPercentEncoding(folder)) + QLatin1Char('/');
    // A name is one path segment: "/" and the like cannot lead elsewhere on the server.
    if (name == QLatin1String("*"))
        url += name;
    else
        url += QString::fromLatin1(QUrl::toPercentEncoding(name));
    return url;
}

void* FtpTransfer::Open(const QString& url)
{
    GlobalInit();
    m_error.clear();
    m_stopped = false;
    m_tooLarge = false;
    m_errorBuffer[0] = 0;
    CURL* curl = curl_easy_init();
    if (!curl) {
        m_error = QStringLiteral("libcurl: curl_easy_init");
        return nullptr;
    }
    const QByteArray u = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_account.timeoutSeconds));
    // A transfer that stalls for the time limit ends as a failed read.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(m_account.timeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, 0L); // image type
    // TLS when the server offers it (with its certificate checked), plain FTP otherwise.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    if (!m_account.user.isEmpty()) {
        const QByteArray user = m_account.user.toUtf8();
        const QByteArray password = m_account.password.toUtf8();
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    if (!m_account.passive)
        curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    return curl;
}

bool FtpTransfer::Finish(void* handle, int code)
{
    CURL* curl = static_cast<CURL*>(handle);
    m_code = code;
    if (code != CURLE_OK) {
        m_error = QString::fromUtf8(m_errorBuffer).trimmed();
        if (m_error.isEmpty())
            m_error = QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
        long response = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
        if (response > 0)
            m_error += QStringLiteral(" (%1)").arg(response);
    }
    curl_easy_cleanup(curl);
    return code == CURLE_OK;
}

bool FtpTransfer::List(const QString& folder, QList<FtpEntry>& out, bool* folderMissing)
{
    if (folderMissing)
        *folderMissing = false;
    CURL* curl = static_cast<CURL*>(Open(Url(folder, QStringLiteral("*"))));
    if (!curl)
        return false;
    ListState state{&out};
    curl_easy_setopt(curl, CURLOPT_WILDCARDMATCH, 1L);
    curl_easy_setopt(curl, CURLOPT_CHUNK_BGN_FUNCTION, ChunkBegin);
    curl_easy_setopt(curl, CURLOPT_CHUNK_DATA, &state);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ListProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode rc = curl_easy_perform(curl);
    // An empty folder matches nothing: that is an empty listing, not a failure.
    if (rc == CURLE_REMOTE_FILE_NOT_FOUND)
        rc = CURLE_OK;
    if (rc == CURLE_REMOTE_ACCESS_DENIED && folderMissing)
        *folderMissing = true;
    m_tooLarge = state.tooLarge;
    if (state.tooLarge) {
        out.clear();
        curl_easy_cleanup(curl);
        m_code = int(CURLE_ABORTED_BY_CALLBACK);
        m_error = QStringLiteral("Lista plików serwera jest dłuższa niż %1 pozycji albo %2 MB: przerwano jej odczyt.")
                      .arg(QString::number(kMaxListingEntries), QString::number(kMaxListingBytes >> 20));
        return false;
    }
    return Finish(curl, rc);
}

bool FtpTransfer::IsPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

qint64 FtpTransfer::RemoteSize(const QString& folder, const QString& name, bool* reached)
{
    if (reached)
        *reached = false;
    CURL* curl = static_cast<CURL*>(Open(Url(folder, name)));
    if (!curl)
        return -1;
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    curl_off_t size = -1;
    if (rc == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size);
    const bool ok = Finish(curl, rc);
    if (reached)
        *reached = ok;
    return ok ? qint64(size) : -1;
}

bool FtpTransfer::Download(const QString& folder, const QString& name,
                           const std::function<bool(const char*, size_t)>& onBlock, qint64 maxBytes)
{
    CURL* curl = static_cast<CURL*>(Open(Url(folder, name)));
    if (!curl)
        return false;
    DownloadState state;
    state.onBlock = &onBlock;
    state.maxBytes = maxBytes;
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBlock);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &state);
    if (maxBytes >= 0) {
        // A size announced above the cap ends the transfer before it starts; the actual bytes are
        // counted as they arrive.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
        // Nor may the announced size end the transfer: read to the end the server makes, a file that is
        // longer than announced is seen as such rather than cut at the announced size and taken as whole.
        curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_FILESIZE_EXCEEDED)
        state.tooLarge = true;
    m_stopped = state.stopped;
    m_tooLarge = state.tooLarge;
    return Finish(curl, rc) && !state.stopped && !state.tooLarge;
}
