#pragma once
// Helpers the notice windows share: the KEY:value configuration of the notice servers, the check of a
// server address taken from the INI file, the date texts of the INI sections, the working-time rule of the
// notice threads, the escaping of server values put into HTML, and the one kind of link the windows open.

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUrl>

namespace NoticeText {

// One entry a line, lines separated by line feeds. Each line is trimmed; empty lines, lines without ":"
// and lines whose ":" comes first are ignored. The key is the text before the first ":" (case matters),
// the value everything after it, untrimmed. A key given twice keeps its last value.
QHash<QString, QString> ParseKeyValues(const QString& text);

// A server address from the INI file: longer than one character, only letters, digits, "-", "." and ":".
bool IsValidDomain(const QString& domain);

// Dates of the notice sections: "%m/%d/%Y %H:%M:%S".
QString FormatIniDate(const QDateTime& time);
// The date back; invalid when empty or unreadable (which counts as passed).
QDateTime ParseIniDate(const QString& text);

// The notice threads start Monday to Friday from 7:00 to 17:59.
bool IsNoticeTime(const QDateTime& now);

// Text for HTML: & < > " and ' written as entities.
QString HtmlEscape(const QString& text);
// A CSS colour the page may use: "#" and 3 to 8 hex digits, or a colour name of letters; else empty.
QString SafeCssColour(const QString& colour);
// A positive size for the page, at most limit; 0 when the text is no number of 1 or more.
int PositiveSize(const QString& text, int limit);

// Only web addresses leave the program: http and https with a host.
bool IsWebLink(const QUrl& url);
// Opens a web address in the desktop's browser; anything else is refused. True when a browser took it
// (false also where the desktop has none).
bool OpenWebLink(const QUrl& url);

// The text the source view shows after a check: how long it took and whether the notice will show.
QString CheckDiagnostics(qint64 elapsedMs, bool show);

} // namespace NoticeText
