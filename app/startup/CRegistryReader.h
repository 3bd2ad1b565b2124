#pragma once
// Reads the values that the Windows program kept in the registry. Here they live in the INI file
// VEYLumetraRegistry.ini beside the program's INI file: a key path's parts, separated by backslashes,
// are the groups of the file and the value name its last part. The installer's update settings, key
// "SOFTWARE\Korfin\VEY Lumetra\Program\UpdateSettings", are then written as
//
//     [SOFTWARE]
//     Korfin\VEY%20Lumetra\Program\UpdateSettings\User=sa
//     Korfin\VEY%20Lumetra\Program\UpdateSettings\RemoteBackupPath=/srv/kopie
//
// (the form QSettings reads and writes). The root key (HKLM, HKCU) is not part of the path.

#include <QString>

class CRegistryReader {
public:
    // The value, or empty when the key or the value is missing; m_found tells whether it was read.
    QString ReadString(const QString& root, const QString& keyPath, const QString& valueName);
    // True when the key holds any value or subkey; otherwise m_lastError becomes 2 (not found).
    bool KeyExists(const QString& root, const QString& keyPath);

    // The file read; tests point it elsewhere.
    static QString FilePath();

    int m_bufferSize = 1024;
    int m_found = 1;
    int m_lastError = 0;

private:
    static QString Group(const QString& keyPath);
};
