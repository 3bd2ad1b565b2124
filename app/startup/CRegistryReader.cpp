/*
 * Each call makes its own QSettings object over the INI file and looks the value up under the key
 * path turned into a slash-separated group.
 */
#include "CRegistryReader.h"

#include "db/AppPaths.h"

#include <QSettings>

QString CRegistryReader::FilePath()
{
    return VeyPaths::RegistryFilePath();
}

QString CRegistryReader::Group(const QString& keyPath)
{
    QString group = keyPath;
    // QSettings parts groups with slashes, so "SOFTWARE\Korfin\" becomes "SOFTWARE/Korfin"; the
    // end is trimmed because ReadString() adds its own slash before the value name.
    group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (group.endsWith(QLatin1Char('/')))
        group.chop(1);
    return group;
}

QString CRegistryReader::ReadString(const QString&, const QString& keyPath, const QString& valueName)
{
    QSettings reg(FilePath(), QSettings::IniFormat);
    const QString key = Group(keyPath) + QLatin1Char('/') + valueName;
    if (!reg.contains(key)) {
        m_found = 0;
        m_lastError = 2;
        return QString();
    }
    m_found = 1;
    // With the default m_bufferSize of 1024, at most 1023 characters come back; the rest is cut
    // without an error.
    return reg.value(key).toString().left(m_bufferSize - 1);
}

bool CRegistryReader::KeyExists(const QString&, const QString& keyPath)
{
    QSettings reg(FilePath(), QSettings::IniFormat);
    reg.beginGroup(Group(keyPath));
    const bool exists = !reg.childKeys().isEmpty() || !reg.childGroups().isEmpty();
    reg.endGroup();
    if (!exists)
        m_lastError = 2;
    return exists;
}
