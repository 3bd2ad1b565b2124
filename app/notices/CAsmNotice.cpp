/*
 * Decides whether a message from the server is to be shown, and remembers the user's answer.
 * Prepare loads the stored settings, Check fetches the message description and then its page, and
 * Finish applies the stored answers to the result; they must run in that order, since each uses
 * members the previous one set. Close and Postpone write the values that the next Prepare reads.
 * The members have no lock, so the main thread must leave them alone while Check runs on its
 * worker.
 */
#include "CAsmNotice.h"

#include "db/AppContext.h"
#include "HttpFetch.h"
#include "db/Logger.h"
#include "MakerAddresses.h"
#include "NoticeText.h"

#include <QElapsedTimer>
#include <QTime>
#include <QUrl>

namespace {
QString Section()
{
    return QStringLiteral("ASMMSG");
}
void Log(const QString& text)
{
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
}
constexpr int kMaxSize = 4000;
} // namespace

CAsmNotice::CAsmNotice()
{
    SetDefaults();
}

void CAsmNotice::SetDefaults()
{
    m_bgColor = QStringLiteral("#ffFFff");
    m_title = QStringLiteral("Dozuvazu Duzizore");
    m_url.clear();
    m_width = 800;
    m_height = 700;
    m_show = false;
    m_hasMessage = false;
    m_page.clear();
}

bool CAsmNotice::Prepare(const QDateTime& now)
{
    // An empty or unreadable date is not valid and so does not hold the check back.
    const QDateTime nextPing = NoticeText::ParseIniDate(VeyApp().GetProfileString(Section(), QStringLiteral("next_ping")));
    if (nextPing.isValid() && nextPing > now)
        return false;
    m_domain = MakerAddresses::Read().assistantServer;
    const QString domain = VeyApp().GetProfileString(Section(), QStringLiteral("Domain")).trimmed();
    // The INI value replaces the default server only when it passes the domain test.
    if (NoticeText::IsValidDomain(domain))
        m_domain = domain;
    // The two switches have different defaults: ForceHttp is on unless it is exactly "0",
    // ViewSource is off unless it is exactly "1".
    const QString force = VeyApp().GetProfileString(Section(), QStringLiteral("ForceHttp")).trimmed();
    m_forceHttp = force.isEmpty() || force != QLatin1String("0");
    m_viewSource = VeyApp().GetProfileString(Section(), QStringLiteral("ViewSource")).trimmed() == QLatin1String("1");
    m_doneId = VeyApp().GetProfileString(Section(), QStringLiteral("doneId"));
    m_nextShow = NoticeText::ParseIniDate(VeyApp().GetProfileString(Section(), QStringLiteral("next_show")));
    return true;
}

void CAsmNotice::Check(const std::atomic<bool>* abort)
{
    m_connectionAvailable = false;
    m_reachable = false;
    m_secure = true;
    QElapsedTimer clock;
    clock.start();
    const QString path = m_domain + QStringLiteral("/vey/msg");
    const int timeoutMs = kTimeoutSeconds * 1000;
    // The path carries no scheme; the fetch picks one and reports through got.secure which kind it
    // was.
    const HttpFetch::SchemeReply got = HttpFetch::GetPreferringHttps(path, kMaxReplyBytes, timeoutMs, m_forceHttp, abort);
    const HttpReply& reply = got.reply;
    m_connectionAvailable = got.connected;
    m_reachable = reply.ok;
    m_secure = got.secure;
    m_show = false;
    if (!reply.ok) {
        // A failed reply is logged only if a connection was made, so working offline does not fill
        // the log.
        if (reply.connected)
            Log(QStringLiteral("[Web:ReadText] exception : ") + reply.error.left(255));
        m_elapsedMs = clock.elapsed();
        return;
    }
    const QString text = QString::fromUtf8(reply.body);
    if (!text.isEmpty() && ReadConfigFromStream(text)) {
        const QUrl url(m_url.trimmed());
        // A message is a web page: its address begins with "http" and is an http or https address.
        if (m_url.startsWith(QLatin1String("http")) && NoticeText::IsWebLink(url)) {
            m_show = true;
            m_hasMessage = true;
        }
    }
    if (m_show) {
        const HttpReply page = HttpFetch::Get(m_url.trimmed(), kMaxPageBytes, timeoutMs, abort);
        // A failed page download is logged but leaves m_show set; m_page then keeps its earlier
        // content.
        if (page.ok)
            m_page = QString::fromUtf8(page.body);
        else
            Log(QStringLiteral("[Web:ReadText] exception : ") + page.error.left(255));
    }
    m_elapsedMs = clock.elapsed();
}

// Needs the results of Check. A message is held back when its address is the one stored as done or
// when next_show is still ahead. Otherwise the next server check moves 15 hours on: at 08:00 it is
// set to 23:00. When the message is held back or there is none, next_ping is not changed.
void CAsmNotice::Finish(const QDateTime& now)
{
    if (m_hasMessage) {
        if (m_doneId == m_url || (m_nextShow.isValid() && m_nextShow > now))
            m_show = false;
        else
            VeyApp().WriteProfileString(Section(), QStringLiteral("next_ping"), NoticeText::FormatIniDate(now.addSecs(15 * 3600)));
    }
    m_diagnostics.clear();
    if (m_viewSource) {
        // Built last, so that it reports the final m_show.
        m_diagnostics = NoticeText::CheckDiagnostics(m_elapsedMs, m_show);
    }
}

// Values the reply does not name keep their present setting, and unknown keys are skipped. Keys
// must be in capitals as compared here.
bool CAsmNotice::ReadConfigFromStream(const QString& text)
{
    const QHash<QString, QString> values = NoticeText::ParseKeyValues(text);
    if (values.isEmpty())
        return false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == QLatin1String("TITLE"))
            m_title = it.value();
        else if (it.key() == QLatin1String("URL"))
            m_url = it.value();
        else if (it.key() == QLatin1String("WIDTH")) {
            // A result of 0 means no usable size, so the width stays as it was, 800 by default.
            if (const int w = NoticeText::PositiveSize(it.value(), kMaxSize))
                m_width = w;
        } else if (it.key() == QLatin1String("HEIGHT")) {
            if (const int h = NoticeText::PositiveSize(it.value(), kMaxSize))
                m_height = h;
        } else if (it.key() == QLatin1String("BGCOLOR"))
            m_bgColor = it.value();
    }
    return true;
}

// Closed at 10:00, the message is held back by Finish until 11:00.
void CAsmNotice::Close(const QDateTime& now)
{
    if (m_hasMessage)
        VeyApp().WriteProfileString(Section(), QStringLiteral("next_show"), NoticeText::FormatIniDate(now.addSecs(3600)));
}

QString CAsmNotice::Postpone(int hours, const QDateTime& now)
{
    if (!m_hasMessage)
        return QString();
    // The address itself is the mark, so a later message with a different address is shown again.
    if (hours == -1) {
        VeyApp().WriteProfileString(Section(), QStringLiteral("doneId"), m_url);
        return QString();
    }
    // The cast widens the product to 64 bits; in a 32-bit int it would overflow above 596523
    // hours.
    VeyApp().WriteProfileString(Section(), QStringLiteral("next_show"),
                                hours == 0 ? QString() : NoticeText::FormatIniDate(now.addSecs(qint64(hours) * 3600)));
    // 43800 hours, which is 1825 days, is the first value that returns the page; next_show has
    // already been stored by then.
    if (hours > 43799 && !m_domain.isEmpty())
        return QStringLiteral("http://") + m_domain + QStringLiteral("/rezygnacja/");
    return QString();
}
