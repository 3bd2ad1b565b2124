#pragma once
// The upgrade library libVEYDBUpgrade.so, loaded by absolute path from the program's folder for the
// first schema steps and freed again when the loader goes.

#include <QString>

class Logger;

class CUpgradeLibraryLoader {
public:
    CUpgradeLibraryLoader() = default;
    ~CUpgradeLibraryLoader();
    CUpgradeLibraryLoader(const CUpgradeLibraryLoader&) = delete;
    CUpgradeLibraryLoader& operator=(const CUpgradeLibraryLoader&) = delete;

    // Loads the library unless it is loaded; false (after "Brak pliku VEYDBUpgrade.dll" in the log and a
    // message box) when it cannot be loaded.
    bool Load(Logger& logger);
    bool IsLoaded() const { return m_handle != nullptr; }

    // Names the library the steps run on: the data source, its database and the administrator's login
    // (SchemaUpgrade::SetLibraryLogin; none: the library's stored one). False (logged) when the library
    // cannot be told, and its steps must not run.
    bool UseDataSource(const QString& dataSource, const QString& database, Logger& logger);

    // Calls a step export by name; its result, or kMissingEntry (logged) when the library lacks it.
    int Call(const char* exportName, Logger& logger);

    static constexpr int kMissingFile = -100;
    static constexpr int kMissingEntry = -101;

private:
    // What the library kept to tell (its warnings and errors in an unattended run) goes through this
    // program's message boxes: held, answered or shown as this program's own are.
    void TellHeld();

    void* m_handle = nullptr;
};
