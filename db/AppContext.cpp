/*
 * Holds the state shared through VeyApp(): connections with their data source names, the working
 * folder and the INI profile. Profile reads and writes go through Profile(), which opens the file
 * on first use and keeps it until SetProfilePath drops it.
 */
#include "AppContext.h"

#include "AppPaths.h"
#include "IniFile.h"

#include <QSettings>

CAppContext::CAppContext()
{
    m_mainConnection.SetDSN(QStringLiteral("VEY2000"));
    m_bankConnection.SetDSN(QStringLiteral("VEY2000_BANK"));
    m_repositoryConnection.SetDSN(QStringLiteral("VEY2000_REPO"));
    m_workingFolder = VeyPaths::WorkingFolder();
}

CAppContext::~CAppContext() = default;

void CAppContext::Restart()
{
    if (m_restart)
        m_restart();
}

QSettings& CAppContext::Profile() const
{
    if (!m_profile) {
        const QString path = m_profilePath.isEmpty() ? VeyPaths::IniFilePath() : m_profilePath;
        m_profile = VeyIni::Open(path);
    }
    return *m_profile;
}

void CAppContext::SetProfilePath(const QString& path)
{
    // Dropping the object makes the next access open the new path; a reference obtained from
    // Profile() earlier is invalid afterwards.
    m_profile.reset();
    m_profilePath = path;
}

static QString Key(const QString& section, const QString& key)
{
    return section + QLatin1Char('/') + key;
}

int CAppContext::GetProfileInt(const QString& section, const QString& key, int def) const
{
    bool ok = false;
    // Missing, empty or non-numeric text gives the default: " 12 " reads as 12, "12a" as def.
    const int v = Profile().value(Key(section, key)).toString().trimmed().toInt(&ok);
    return ok ? v : def;
}

QString CAppContext::GetProfileString(const QString& section, const QString& key, const QString& def) const
{
    // Only a missing key gives the default; a key present with an empty value returns the empty
    // text.
    const QVariant v = Profile().value(Key(section, key));
    return v.isValid() ? v.toString() : def;
}

bool CAppContext::WriteProfileInt(const QString& section, const QString& key, int value)
{
    return WriteProfileString(section, key, QString::number(value));
}

bool CAppContext::WriteProfileString(const QString& section, const QString& key, const QString& value)
{
    // Saved through an object of its own, which the profile object sees: a failure of an earlier save
    // does not stick to this one.
    return VeyIni::Write(Profile().fileName(), Key(section, key), value);
}

CAppContext& VeyApp()
{
    static CAppContext app;
    return app;
}
