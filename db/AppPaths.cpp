/*
 * Derives the program's folders and files from environment variables with defaults below the home
 * folder, and creates the working folders. Paths are worked out anew on each call, while the
 * system folder and the list of folders made are kept for the whole run.
 */
#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace VeyPaths {

static QString EnvFolder(const char* var, const char* fallbackBelowHome)
{
    // A variable set to an empty value counts as unset.
    const QString v = qEnvironmentVariable(var);
    if (!v.isEmpty())
        return QDir::cleanPath(v);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

QString CommonAppDataFolder()
{
    return EnvFolder("XDG_DATA_HOME", ".local/share");
}

namespace {
QString& SystemConfig()
{
    static QString folder = QStringLiteral("/etc/vey-lumetra");
    return folder;
}
} // namespace

QString SystemConfigFolder()
{
    return SystemConfig();
}

void SetSystemConfigFolder(const QString& folder)
{
    SystemConfig() = folder;
}

QString WorkingFolder()
{
    return CommonAppDataFolder() + QStringLiteral("/Korfin/VEY Lumetra");
}

QString WorkingSubfolder(const QString& name)
{
    return WorkingFolder() + QLatin1Char('/') + name;
}

QString LogFolder()
{
    return WorkingSubfolder(QStringLiteral("LOG"));
}

QString ConfigFolder()
{
    return EnvFolder("XDG_CONFIG_HOME", ".config");
}

QString IniFilePath()
{
    return ConfigFolder() + QStringLiteral("/VEYLumetra.ini");
}

QString RegistryFilePath()
{
    return ConfigFolder() + QStringLiteral("/VEYLumetraRegistry.ini");
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object the path comes from the running process's link; the section
    // call cuts off the file name, so /opt/a/prog gives /opt/a.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

namespace {
QStringList& MadeFolders()
{
    static QStringList made;
    return made;
}
} // namespace

bool MadeThisRun(const QString& folder)
{
    return MadeFolders().contains(QDir::cleanPath(folder));
}

bool MakeFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    // Only the requested folder is recorded, not parents that mkpath made along the way.
    MadeFolders().append(QDir::cleanPath(folder));
    return true;
}

bool CreateWorkingFolders(QString* failedPath)
{
    const QString base = WorkingFolder();
    // The empty name stands for the working folder itself and comes first, so that it is recorded
    // too. The first failure stops the loop, and folders already made remain.
    for (const char* sub : {"", "FTP", "LOG", "ARCH", "TEMP"}) {
        const QString path = *sub ? base + QLatin1Char('/') + QLatin1String(sub) : base;
        if (!MakeFolder(path)) {
            if (failedPath)
                *failedPath = path;
            return false;
        }
    }
    return true;
}

} // namespace VeyPaths
