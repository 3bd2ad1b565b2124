/*
 * Fetches one address per call with a libcurl handle of its own and turns curl's result code,
 * status and connect time into an HttpReply. During the transfer curl calls back into WriteBody
 * and Progress, which share a Transfer on the stack of Get: one collects the body, the other
 * watches the abort flag. GetPreferringHttps builds on Get and uses its unreachable field to
 * decide whether plain HTTP may be tried. Besides the one-time curl setup, the test routing is the
 * only state kept between calls, and it is guarded by a lock.
 */
#include "HttpFetch.h"

#include "import/NetErrors.h"

#include <QFile>

#include <curl/curl.h>

#include <mutex>

namespace {

struct Transfer {
    QByteArray body;
    qint64 maxBytes = 0;
    bool tooLarge = false;
    // Borrowed from the caller, so the flag must outlive the transfer; null means the transfer
    // cannot be aborted.
    const std::atomic<bool>* abort = nullptr;
};

// curl delivers the body in pieces, and the cap is checked before a piece is stored. With a cap of
// 1000 and 900 bytes held, a piece of 100 is still taken, while one of 101 sets tooLarge and is
// dropped whole.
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

// A return other than 0 makes curl stop with CURLE_ABORTED_BY_CALLBACK. curl also calls this while
// no data arrives, so a stalled transfer notices the flag too.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    return t->abort && t->abort->load() ? 1 : 0;
}

struct Routing {
    std::mutex lock;
    QStringList connectTo;
    QString caFile;
};

Routing& TestRouting()
{
    static Routing routing;
    return routing;
}

bool IsHttps(const QString& url)
{
    return url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

namespace HttpFetch {

HttpReply Get(const QString& url, qint64 maxBytes, int timeoutMs, const std::atomic<bool>* abort)
{
    // curl's global setup has to be finished before the first handle is made; call_once makes
    // threads that arrive together wait for it.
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
    QStringList connectTo;
    QByteArray caFile;
    {
        // The routing is copied so that the lock is not held for the length of a download.
        Routing& routing = TestRouting();
        std::lock_guard<std::mutex> guard(routing.lock);
        connectTo = routing.connectTo;
        caFile = QFile::encodeName(routing.caFile);
    }
    curl_slist* routes = nullptr;
    for (const QString& route : connectTo)
        routes = curl_slist_append(routes, route.toUtf8().constData());
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Keeps curl from using signals for its timeouts, which does not go together with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    // Refuses an answer at once when the server announces a length above the cap; WriteBody
    // catches those that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    // Despite its name this switches the callback on: with the default of 1 curl would not call
    // Progress, and the abort flag would go unnoticed.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "VEY Lumetra");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (routes)
        curl_easy_setopt(curl, CURLOPT_CONNECT_TO, routes);
    if (!caFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // The string belongs to the handle, so it is copied into finalUrl before the cleanup below.
    char* effective = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        reply.finalUrl = QString::fromUtf8(effective);
    else
        reply.finalUrl = url;
    curl_off_t connectTime = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
    // No connection at all: the name is unknown, the port refuses, or nothing answered before the time ran
    // out. Everything else (a certificate or TLS failure, an error answer) happened on a made connection.
    reply.unreachable = rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_CONNECT ||
                        rc == CURLE_COULDNT_RESOLVE_PROXY ||
                        (rc == CURLE_OPERATION_TIMEDOUT && connectTime == 0 && reply.status == 0);
    // An abort before any connection leaves status and connect time at 0, and then neither
    // unreachable nor connected is set.
    reply.connected = !reply.unreachable && (reply.status != 0 || connectTime > 0 || rc != CURLE_ABORTED_BY_CALLBACK);
    reply.tooLarge = t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED;
    if (rc != CURLE_OK)
        reply.error = NetErrors::WithDetail(rc, QString::fromUtf8(curl_easy_strerror(rc)));
    else if (reply.status < 200 || reply.status > 299)
        reply.error = QStringLiteral("HTTP %1").arg(reply.status);
    reply.ok = rc == CURLE_OK && reply.status >= 200 && reply.status <= 299 && !reply.tooLarge;
    // The body is handed over for a good answer only; the text of an error page or a part of a
    // download is dropped.
    if (reply.ok)
        reply.body = t.body;
    curl_easy_cleanup(curl);
    curl_slist_free_all(routes);
    return reply;
}

// An HTTPS answer of 404 is returned as it is, while a refused port leads to the HTTP attempt.
// That attempt gets the full timeoutMs again, so 8000 can mean up to 16 seconds.
SchemeReply GetPreferringHttps(const QString& path, qint64 maxBytes, int timeoutMs, bool forceHttp,
                               const std::atomic<bool>* abort)
{
    SchemeReply out;
    if (!forceHttp) {
        out.reply = Get(QStringLiteral("https://") + path, maxBytes, timeoutMs, abort);
        out.connected = out.reply.connected;
        out.secure = out.reply.ok && IsHttps(out.reply.finalUrl);
        // The flag is looked at again because it may have been set while the connection was
        // failing; no second attempt starts then.
        if (!out.reply.unreachable || (abort && abort->load()))
            return out;
    }
    out.reply = Get(QStringLiteral("http://") + path, maxBytes, timeoutMs, abort);
    out.connected = out.connected || out.reply.connected;
    // Judged by the final address, so an HTTP request that was redirected to HTTPS counts as
    // secure.
    out.secure = out.reply.ok && IsHttps(out.reply.finalUrl);
    return out;
}

void SetTestRouting(const QStringList& connectTo, const QString& caFile)
{
    Routing& routing = TestRouting();
    std::lock_guard<std::mutex> guard(routing.lock);
    routing.connectTo = connectTo;
    routing.caFile = caFile;
}

} // namespace HttpFetch
