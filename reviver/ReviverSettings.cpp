/*
 * Reads and writes single keys of a product's INI file and adds protection for the passwords among
 * them. The named getters go through ReadProtected or ReadIniString, and both end in Open, which
 * picks the settings object by application name. Reads use that object after a sync, while writes
 * and removals go through VeyIni with the file's path. Failures to read a protected value are
 * logged here, and VeySecret keeps the reason for LastProtectedError.
 */
#include "ReviverSettings.h"

#include "db/AppContext.h"
#include "db/AppPaths.h"
#include "db/IniFile.h"
#include "db/Logger.h"
#include "db/VeySecret.h"

#include <QRandomGenerator>
#include <QSettings>

#include <memory>

namespace ReviverSettings {
namespace {

const QString kMain = QStringLiteral("VEYLumetra");

// The main product's file goes through the application's profile, so that the program and the setup
// program see the same object; another product's file gets a settings object of its own.
struct IniHandle {
    // Borrowed from the application's profile, or pointing into owned; it must not be deleted or
    // used after the handle is gone. Moving the handle keeps it valid, since the object itself
    // does not move.
    QSettings* settings = nullptr;
    std::unique_ptr<QSettings> owned;
};

IniHandle Open(const QString& appName)
{
    IniHandle h;
    if (appName == kMain) {
        h.settings = &VeyApp().Profile();
    } else {
        h.owned = VeyIni::Open(IniPath(appName));
        h.settings = h.owned.get();
    }
    return h;
}

QString Key(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString IniPath(const QString& appName)
{
    if (appName == kMain)
        return VeyPaths::IniFilePath();
    return VeyPaths::ConfigFolder() + QLatin1Char('/') + appName + QStringLiteral(".ini");
}

QString ReadIniString(const QString& appName, const QString& section, const QString& key)
{
    IniHandle h = Open(appName);
    // Picks up changes made to the file outside this settings object, including those written by
    // path in WriteIniString.
    h.settings->sync();
    return h.settings->value(Key(section, key)).toString();
}

bool WriteIniString(const QString& appName, const QString& section, const QString& key, const QString& value)
{
    IniHandle h = Open(appName);
    return VeyIni::Write(h.settings->fileName(), Key(section, key), value);
}

bool RemoveIniKey(const QString& appName, const QString& section, const QString& key)
{
    IniHandle h = Open(appName);
    return VeyIni::Remove(h.settings->fileName(), Key(section, key));
}

bool ReadProtectedValue(const QString& appName, const QString& section, const QString& key, QString& clear)
{
    clear.clear();
    const QString stored = ReadIniString(appName, section, key);
    // A missing value counts as success with an empty text; false is kept for a value that is
    // there but unreadable. EnsureProgramPassword relies on this difference.
    if (stored.isEmpty())
        return true;
    bool wasClear = false;
    if (!VeySecret::Unprotect(stored, clear, &wasClear)) {
        // The stored value stays as it is: it is readable again once the right key is back.
        Logger(appName, QStringLiteral("reviver.log")).WriteLine(VeySecret::LastError());
        return false;
    }
    // The result of the rewrite is not passed on: the caller has the clear value either way.
    if (wasClear)
        WriteProtected(appName, section, key, clear);
    return true;
}

QString ReadProtected(const QString& appName, const QString& section, const QString& key)
{
    QString clear;
    ReadProtectedValue(appName, section, key, clear);
    return clear;
}

bool WriteProtected(const QString& appName, const QString& section, const QString& key, const QString& clear)
{
    const QString stored = VeySecret::Protect(clear);
    // An empty result for a non-empty text means that protection failed. Stopping here keeps the
    // stored value from being overwritten with an empty one. An empty text is allowed and is
    // written.
    if (!clear.isEmpty() && stored.isEmpty())
        return false;
    return WriteIniString(appName, section, key, stored);
}

QString AdminLogin()
{
    const QString v = ReadIniString(kMain, QStringLiteral("Reviver"), QStringLiteral("AdminLogin"));
    return v.isEmpty() ? QStringLiteral("postgres") : v;
}

QString SslMode(const QString& appName)
{
    // Blanks and letter case do not matter: " Require " is read as "require". The cleaned text is
    // also what the log line below quotes.
    const QString v = ReadIniString(appName, QStringLiteral("MSSQL"), QStringLiteral("SSLMode")).trimmed().toLower();
    if (v.isEmpty())
        return QStringLiteral("prefer");
    // Only modes that encrypt when the server can: a setting never turns encryption off.
    for (const char* mode : {"prefer", "require", "verify-ca", "verify-full"})
        if (v == QLatin1String(mode))
            return v;
    Logger(appName, QStringLiteral("reviver.log"))
        .WriteLine(QStringLiteral("Nieznana wartość [MSSQL] SSLMode: '%1'; użyto 'prefer'").arg(v));
    return QStringLiteral("prefer");
}

QString AdminPassword()
{
    return ReadProtected(kMain, QStringLiteral("Reviver"), QStringLiteral("AdminPasswd"));
}

QString OpacPassword()
{
    return ReadProtected(kMain, QStringLiteral("Reviver"), QStringLiteral("OpacPasswd"));
}

QString ProgramPassword(const QString& appName)
{
    return ReadProtected(appName, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd"));
}

QString EnsureProgramPassword(const QString& appName)
{
    QString current;
    if (!ReadProtectedValue(appName, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd"), current))
        return QString(); // configured but unreadable: never replaced by a new one
    if (!current.isEmpty())
        return current;
    // The letters I, O and l and the digits 0 and 1 are left out, as they are easily confused when
    // read or typed.
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString made;
    for (int i = 0; i < 20; ++i)
        made += QLatin1Char(kChars[QRandomGenerator::system()->bounded(int(sizeof(kChars) - 1))]);
    // The password is handed out only once it is stored; otherwise a login could be created with a
    // password nobody can look up again.
    if (!WriteProtected(appName, QStringLiteral("MSSQL"), QStringLiteral("FallbackPasswd"), made)) {
        Logger(appName, QStringLiteral("reviver.log")).WriteLine(VeySecret::LastError());
        return QString();
    }
    return made;
}

QString LastProtectedError()
{
    return VeySecret::LastError();
}

} // namespace ReviverSettings
