/*
 * Small conversions and checks for text that comes from a server or the INI file. Input that does
 * not fit gives an empty, false, zero or invalid result instead of an error, so callers have to
 * test what they get. OpenWebLink alone reaches outside the program, and only after IsWebLink has
 * agreed.
 */
#include "NoticeText.h"

#include <QTime>

#include <QDesktopServices>
#include <QRegularExpression>
#include <QStringList>

namespace NoticeText {

QHash<QString, QString> ParseKeyValues(const QString& text)
{
    QHash<QString, QString> values;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (line.isEmpty() || colon <= 0)
            continue;
        values.insert(line.left(colon), line.mid(colon + 1));
    }
    return values;
}

bool IsValidDomain(const QString& domain)
{
    if (domain.size() <= 1)
        return false;
    // Characters are checked, not structure: "host:8080" passes, while a slash, "@" or a space
    // fails, so neither a path nor a user name can come along.
    for (const QChar c : domain) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
                        || c == QLatin1Char('.') || c == QLatin1Char(':');
        if (!ok)
            return false;
    }
    return true;
}

static const char* const kIniDateFormat = "MM/dd/yyyy HH:mm:ss";

QString FormatIniDate(const QDateTime& time)
{
    return time.isValid() ? time.toString(QString::fromLatin1(kIniDateFormat)) : QString();
}

QDateTime ParseIniDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime d = QDateTime::fromString(t, QString::fromLatin1(kIniDateFormat));
    // The second format accepts values without leading zeros, such as month 3 or hour 8, which the
    // first one refuses.
    if (!d.isValid())
        d = QDateTime::fromString(t, QStringLiteral("M/d/yyyy H:mm:ss"));
    return d;
}

bool IsNoticeTime(const QDateTime& now)
{
    const int day = now.date().dayOfWeek();
    const int hour = now.time().hour();
    return day >= 1 && day <= 5 && hour >= 7 && hour <= 17;
}

QString HtmlEscape(const QString& text)
{
    QString out = text.toHtmlEscaped();
    // toHtmlEscaped leaves the apostrophe alone. It is replaced afterwards, since the other order
    // would turn the "&" of the entity into "&amp;".
    out.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    return out;
}

QString SafeCssColour(const QString& colour)
{
    // Both patterns are anchored at each end, so nothing such as ";" or a quote can follow the
    // colour into the style.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{3,8}$"));
    static const QRegularExpression name(QStringLiteral("^[A-Za-z]{1,30}$"));
    const QString c = colour.trimmed();
    return hex.match(c).hasMatch() || name.match(c).hasMatch() ? c : QString();
}

// With a limit of 600, "750" gives 600, " 40 " gives 40, and "0", "-5" or "12px" give 0.
int PositiveSize(const QString& text, int limit)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < 1)
        return 0;
    return v > limit ? limit : v;
}

bool IsWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

bool OpenWebLink(const QUrl& url)
{
    return IsWebLink(url) && QDesktopServices::openUrl(url);
}

QString CheckDiagnostics(qint64 elapsedMs, bool show)
{
    // The time is added to midnight and read back as a clock: 3725000 ms prints 01, 02 and 05.
    const QTime span = QTime(0, 0).addMSecs(int(elapsedMs));
    return QStringLiteral("Check url (ad cfg): hours: %1, mins: %2, secs: %3;\n\n")
               .arg(QString::number(span.hour()).rightJustified(2, u'0'),
                    QString::number(span.minute()).rightJustified(2, u'0'),
                    QString::number(span.second()).rightJustified(2, u'0')) +
           (show ? QStringLiteral("OK - pokaż wiadomość.") : QStringLiteral("Wiadomość nie zostanie pokazana."));
}

} // namespace NoticeText
