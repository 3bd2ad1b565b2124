#pragma once
// Where the program keeps its files on this machine.
//   common application-data folder  $XDG_DATA_HOME (default ~/.local/share)
//   working folder                  <common>/Korfin/VEY Lumetra with FTP, LOG, ARCH and TEMP
//   INI file VEYLumetra.ini         $XDG_CONFIG_HOME (default ~/.config)
//   machine registry values         VEYLumetraRegistry.ini beside the INI file
//   system settings                 /etc/vey-lumetra (only root may write there): VEYgroups.txt

#include <QString>

namespace VeyPaths {

QString CommonAppDataFolder();
QString WorkingFolder();                       // <common>/Korfin/VEY Lumetra
QString WorkingSubfolder(const QString& name); // FTP, LOG, ARCH, TEMP
QString LogFolder();
QString ConfigFolder();
QString IniFilePath();                         // VEYLumetra.ini
QString RegistryFilePath();                    // VEYLumetraRegistry.ini
QString ProgramFolder();                       // folder of the running executable
// The machine's own settings, which the users cannot change (VEYgroups.txt); another folder only for tests.
QString SystemConfigFolder();
void SetSystemConfigFolder(const QString& folder);

// Creates the working folder and its four subfolders; false when one cannot be made.
bool CreateWorkingFolders(QString* failedPath = nullptr);
// Makes a folder with its parents unless it is there; false when it cannot be made.
bool MakeFolder(const QString& folder);
// Whether MakeFolder (or CreateWorkingFolders) made the folder in this run (it did not exist before).
bool MadeThisRun(const QString& folder);

} // namespace VeyPaths
