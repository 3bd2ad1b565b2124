/*
 * Fetches a key-value configuration and a picture, decides whether a notice is shown and builds
 * its HTML page. Prepare, Check and Finish must run in that order, as the later steps use members
 * set by the earlier ones. m_show carries the decision: the configuration may raise it, and the
 * filters in Finish can only lower it. MarkRead stores the file name that a later Prepare reads
 * back, which keeps a closed notice from returning.
 */
#include "CVeyNetNotice.h"

#include "db/AppContext.h"
#include "HttpFetch.h"
#include "db/Logger.h"
#include "MakerAddresses.h"
#include "NoticeText.h"

#include <QElapsedTimer>
#include <QTime>
#include <QUrl>

namespace {
const char* const kSection = "NETMSG";
constexpr int kMaxSize = 4000;

QString Section()
{
    return QString::fromLatin1(kSection);
}

void Log(const QString& text)
{
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
}
} // namespace

CVeyNetNotice::CVeyNetNotice()
{
    SetDefaults();
}

// These values stand wherever the configuration lacks a key or gives an unusable size. The domain
// and the profile switches are not reset here, as Prepare sets them.
void CVeyNetNotice::SetDefaults()
{
    m_bgColor = QStringLiteral("#3698cf");
    m_title = QStringLiteral("Przejdź do Corva NET +");
    m_link = MakerAddresses::Read().noticeLink;
    m_file = QStringLiteral("vey-lumetra-reklama.png");
    m_width = 600;
    m_height = 800;
    m_show = false;
    m_configRead = false;
    m_picture.clear();
}

void CVeyNetNotice::Prepare()
{
    m_domain = MakerAddresses::Read().noticeServer;
    const QString domain = VeyApp().GetProfileString(Section(), QStringLiteral("Domain")).trimmed();
    // An override that fails the check leaves the server from MakerAddresses in force.
    if (NoticeText::IsValidDomain(domain))
        m_domain = domain;
    m_forceHttp = VeyApp().GetProfileString(Section(), QStringLiteral("ForceHttp")).trimmed() == QLatin1String("1");
    m_viewSource = VeyApp().GetProfileString(Section(), QStringLiteral("ViewSource")).trimmed() == QLatin1String("1");
    m_readFile = VeyApp().GetProfileString(Section(), QStringLiteral("Read"));
}

// Writes members without a lock, so no other thread may use the object until this has returned.
void CVeyNetNotice::Check(const std::atomic<bool>* abort)
{
    m_connectionAvailable = false;
    m_configReachable = false;
    m_secure = true;
    QElapsedTimer clock;
    clock.start();

    const QString path = m_domain + QStringLiteral("/vey/in-app/veynetad-v2.cfg");
    const int timeoutMs = kLimitSeconds * 1000;
    const HttpFetch::SchemeReply got = HttpFetch::GetPreferringHttps(path, kMaxConfigBytes, timeoutMs, m_forceHttp, abort);
    const HttpReply& reply = got.reply;
    m_connectionAvailable = got.connected;
    m_configReachable = reply.ok;
    m_secure = got.secure;
    // No connection at all ends quietly; a server that was reached but gave no usable reply may be
    // logged below.
    if (!reply.ok && !m_connectionAvailable) {
        m_show = false;
        m_elapsedMs = clock.elapsed();
        return;
    }
    if (!reply.ok) {
        if (reply.tooLarge || !reply.error.isEmpty())
            Log(QStringLiteral("[CVeyNetWebAdDlg] ReadVeyNetAdConfig() exception : ") + reply.error.left(255));
        m_show = false;
        m_elapsedMs = clock.elapsed();
        return;
    }
    m_configRead = ReadConfigFromStream(QString::fromUtf8(reply.body));
    if (!m_configRead)
        m_show = false;
    // Taken before the picture is fetched, so the time limit in Finish covers the configuration
    // only.
    m_elapsedMs = clock.elapsed();
    // A notice whose FILE was already closed is dropped in Finish, so its picture is not
    // downloaded.
    if (m_show && m_readFile != m_file) {
        // The window shows the picture from memory: the view fetches nothing itself.
        const HttpReply pic = HttpFetch::Get(PictureUrl(), kMaxPictureBytes, timeoutMs, abort);
        if (pic.ok) {
            m_picture = pic.body;
            // A picture that came over plain http after all (redirected) leaves the page not secure.
            if (!pic.finalUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
                m_secure = false;
        }
    }
}

void CVeyNetNotice::Finish()
{
    if (m_show && m_configRead && !m_readFile.isEmpty() && m_readFile == m_file)
        m_show = false;
    // Whole seconds are compared: 10999 ms gives 10 and still passes, 11000 ms gives 11 and drops
    // the notice.
    if (m_elapsedMs / 1000 > kLimitSeconds)
        m_show = false;
    m_diagnostics.clear();
    if (m_viewSource) {
        // Built after both filters, so the text reports the final decision.
        m_diagnostics = NoticeText::CheckDiagnostics(m_elapsedMs, m_show);
    }
}

bool CVeyNetNotice::ReadConfigFromStream(const QString& text)
{
    const QHash<QString, QString> values = NoticeText::ParseKeyValues(text);
    if (values.isEmpty())
        return false;
    // A configuration without SHOW hides the notice, whatever m_show was before. The hash has no
    // fixed order, which is harmless because each key sets its own member.
    m_show = false;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString& key = it.key();
        const QString& value = it.value();
        if (key == QLatin1String("TITLE"))
            m_title = value;
        else if (key == QLatin1String("LINK"))
            m_link = value;
        else if (key == QLatin1String("FILE"))
            m_file = value;
        else if (key == QLatin1String("WIDTH")) {
            // A result of 0 means the value is unusable, and the width set before stays.
            if (const int w = NoticeText::PositiveSize(value, kMaxSize))
                m_width = w;
        } else if (key == QLatin1String("HEIGHT")) {
            if (const int h = NoticeText::PositiveSize(value, kMaxSize))
                m_height = h;
        } else if (key == QLatin1String("BGCOLOR"))
            m_bgColor = value;
        else if (key == QLatin1String("SHOW"))
            m_show = value.trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
    }
    return true;
}

QString CVeyNetNotice::PictureUrl() const
{
    const QString protocol = m_secure ? QStringLiteral("https") : QStringLiteral("http");
    // The file name is one path segment: whatever the server sends cannot leave the folder.
    return protocol + QStringLiteral("://") + m_domain + QStringLiteral("/vey/in-app/")
           + QString::fromLatin1(QUrl::toPercentEncoding(m_file));
}

QString CVeyNetNotice::LinkUrl() const
{
    const QString protocol = m_secure ? QStringLiteral("https") : QStringLiteral("http");
    // LINK is expected without a protocol. It gets the one in m_secure, so a configuration or
    // picture that came over plain http turns the link to http as well.
    return protocol + QStringLiteral("://") + m_link.trimmed();
}

QString CVeyNetNotice::BuildHtml() const
{
    // The colour goes into the style sheet and is not escaped like the addresses, so it is
    // filtered, with the default colour as the fallback.
    QString colour = NoticeText::SafeCssColour(m_bgColor);
    if (colour.isEmpty())
        colour = QStringLiteral("#3698cf");
    // All values go into one arg call, which replaces the markers in a single pass. In chained
    // calls a "+" in the file name, encoded as "%2B", would offer a false "%2" marker to the next
    // value.
    return QStringLiteral("<html><style type=\"text/css\">html, body { margin: 0 !important; padding: 0 !important; "
                          "background: %1; overflow:hidden;}a img { border: none; }</style><body> "
                          "<a href=\"%2\"><img src=\"%3\" width=\"%4\" height=\"%5\"></a></body></html>")
        .arg(colour, NoticeText::HtmlEscape(LinkUrl()), NoticeText::HtmlEscape(PictureUrl()), QString::number(m_width),
             QString::number(m_height));
}

bool CVeyNetNotice::MarkRead()
{
    // Without a configuration m_file is not a name from the server, and storing it could suppress
    // a later notice of that name. Nothing has failed, so the result is true.
    if (!m_configRead)
        return true;
    if (!VeyApp().WriteProfileString(Section(), QStringLiteral("Read"), m_file)) {
        Log(QStringLiteral("[NETMSG] Uwaga! Błąd zapisu do ini."));
        return false;
    }
    return true;
}
