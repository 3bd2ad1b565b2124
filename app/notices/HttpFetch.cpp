#include "HttpFetch.h"

#include <curl/curl.h>

#include <mutex>

namespace {

struct Transfer {
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* abort = nullptr;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->body.size() + qint64(n) > t->maxBytes) {
        t->tooLarge = true;
        return 0; // ends the transfer with a write error
    }
    t->body.append(data, qsizetype(n));
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    return t->abort && t->abort->load() ? 1 : 0;
}

} // namespace

namespace HttpFetch {

HttpReply Get(const QString& url, qint64 maxBytes, int timeoutMs, const std::atomic<bool>* abort)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    HttpReply reply;
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = QStringLiteral("curl_easy_init");
        return reply;
    }
    Transfer t;
    t.maxBytes = maxBytes;
    t.abort = abort;
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "VEY Lumetra");

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.connected = reply.status != 0;
    reply.tooLarge = t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED;
    if (rc != CURLE_OK)
        reply.error = QString::fromUtf8(curl_easy_strerror(rc));
    else if (reply.status < 200 || reply.status > 299)
        reply.error = QStringLiteral("HTTP %1").arg(reply.status);
    reply.ok = rc == CURLE_OK && reply.status >= 200 && reply.status <= 299 && !reply.tooLarge;
    if (reply.ok)
        reply.body = t.body;
    curl_easy_cleanup(curl);
    return reply;
}

SchemeReply GetPreferringHttps(const QString& path, qint64 maxBytes, int timeoutMs, bool forceHttp,
                               const std::atomic<bool>* abort)
{
    SchemeReply out;
    if (!forceHttp) {
        out.reply = Get(QStringLiteral("https://") + path, maxBytes, timeoutMs, abort);
        out.connected = out.reply.connected;
        if (out.reply.ok)
            return out;
    }
    out.reply = Get(QStringLiteral("http://") + path, maxBytes, timeoutMs, abort);
    out.connected = out.connected || out.reply.connected;
    if (out.reply.ok)
        out.secure = false;
    return out;
}

} // namespace HttpFetch
