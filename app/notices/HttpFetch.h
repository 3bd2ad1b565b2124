#pragma once
// Blocking HTTP and HTTPS downloads for the notice windows, run off the main thread. Only http and https
// are spoken (also across redirects), a reply is read up to a cap and refused beyond it, and only a
// 2xx answer counts as read.

#include <QByteArray>
#include <QString>

#include <atomic>

struct HttpReply {
    bool ok = false;        // a 2xx answer read whole within the cap
    bool connected = false; // the server answered at all
    bool tooLarge = false;  // the answer passed the cap
    long status = 0;
    QByteArray body;
    QString error;
};

namespace HttpFetch {

// Downloads url. maxBytes caps the body; timeoutMs limits the whole transfer. A set abort flag stops it.
HttpReply Get(const QString& url, qint64 maxBytes, int timeoutMs, const std::atomic<bool>* abort = nullptr);

// The answer of "https://" + path, or, when that fails (or forceHttp), of "http://" + path.
struct SchemeReply {
    HttpReply reply;        // the last answer
    bool connected = false; // either server answered at all
    bool secure = true;     // the answer did not come over plain http
};
SchemeReply GetPreferringHttps(const QString& path, qint64 maxBytes, int timeoutMs, bool forceHttp,
                               const std::atomic<bool>* abort = nullptr);

} // namespace HttpFetch
