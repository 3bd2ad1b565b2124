#pragma once
// Blocking HTTP and HTTPS downloads for the notice windows, run off the main thread. Only http and https
// are spoken (also across redirects), a reply is read up to a cap and refused beyond it, and only a
// 2xx answer counts as read. Certificates are always checked.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

struct HttpReply {
    bool ok = false;          // a 2xx answer read whole within the cap
    bool connected = false;   // a connection to the server was made (whatever came of it)
    bool unreachable = false; // no connection could be made at all (name unknown, refused, no answer)
    bool tooLarge = false;    // the answer passed the cap
    long status = 0;
    QString finalUrl;         // the address the answer came from, after redirects
    QByteArray body;
    QString error;
};

namespace HttpFetch {

// Downloads url. maxBytes caps the body; timeoutMs limits the whole transfer. A set abort flag stops it.
HttpReply Get(const QString& url, qint64 maxBytes, int timeoutMs, const std::atomic<bool>* abort = nullptr);

// The answer of "https://" + path; plain "http://" + path only when HTTP is forced or when no connection
// to the HTTPS server could be made at all. A certificate or TLS failure, or any answer of the HTTPS
// server, is final: falling back then would let whoever sits on the network turn the page into plain text.
struct SchemeReply {
    HttpReply reply;        // the last answer
    bool connected = false; // either server was reached
    bool secure = false;    // the answer came from an https address (judged by the address after redirects)
};
SchemeReply GetPreferringHttps(const QString& path, qint64 maxBytes, int timeoutMs, bool forceHttp,
                               const std::atomic<bool>* abort = nullptr);

// For tests: extra routes in curl's connect-to form ("host:port:connect-host:connect-port") and a CA file
// to trust in place of the system's. Empty values return to the ordinary behaviour.
void SetTestRouting(const QStringList& connectTo, const QString& caFile);

} // namespace HttpFetch
