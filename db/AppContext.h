#pragma once
// What the lower layers need of the application: its connections, its working folder, its profile
// (the INI file) and a way to ask for a restart. The application object fills it at start-up; tests
// fill it themselves.

#include "CSQLConnection.h"

#include <QString>
#include <functional>
#include <memory>

class QSettings;
class QObject;
class CProgramSettings;

class CAppContext {
public:
    CAppContext();
    ~CAppContext();

    CSQLConnection m_mainConnection;       // data source "VEY2000"
    CSQLConnection m_bankConnection;       // data source "VEY2000_BANK"
    CSQLConnection m_repositoryConnection; // data source "VEY2000_REPO"
    CProgramSettings* m_settings = nullptr; // owned by the application object
    int m_schemaVersion = 0;               // PARAM 11 as read by the version check
    int m_repositoryFlag = 0;              // 1 once the readers repository was found
    QString m_workingFolder;               // <common app data>/Korfin/VEY Lumetra
    QObject* m_mainWindow = nullptr;

    // Restart of the program; installed by the application object.
    std::function<void()> m_restart;
    void Restart();

    // The profile: VEYLumetra.ini. A missing key gives the default passed.
    int GetProfileInt(const QString& section, const QString& key, int def) const;
    QString GetProfileString(const QString& section, const QString& key, const QString& def = QString()) const;
    bool WriteProfileInt(const QString& section, const QString& key, int value);
    bool WriteProfileString(const QString& section, const QString& key, const QString& value);
    QSettings& Profile() const;
    // Points the profile at another file (tests); an empty path returns to the standard INI file.
    void SetProfilePath(const QString& path);

private:
    mutable std::unique_ptr<QSettings> m_profile;
    QString m_profilePath;
};

// The one application context of the process.
CAppContext& VeyApp();
