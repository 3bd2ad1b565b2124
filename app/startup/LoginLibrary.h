#pragma once
// The login library libatvey.so, loaded by absolute path from the program's folder and kept loaded for
// the run; its exports are found by name.

#include "VEYAuth/atvey.h"

#include <QString>

class CLoginLibrary {
public:
    ~CLoginLibrary();

    // Loads the library; false when it is missing or cannot be loaded.
    bool Load(const QString& path);
    bool IsLoaded() const { return m_handle != nullptr; }
    // VR's text equals the program's own marker, byte for byte.
    bool MarkerMatches();
    void* Symbol(const char* name) const;
    QString ErrorText() const { return m_error; }

    static QString DefaultPath();

private:
    void* m_handle = nullptr;
    QString m_error;
};
