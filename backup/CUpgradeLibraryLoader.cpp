/*
 * Loads a shared library at run time, looks its functions up by name and runs them. Load has to
 * succeed first, since without a handle each lookup gives null and is logged as a missing
 * function. UseDataSource passes on the connection and the login kept by SetLibraryLogin, and Call
 * runs one named step. Both show the messages the library held back before they return.
 */
#include "CUpgradeLibraryLoader.h"

#include "CSchemaUpgrade.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"

#include <QFile>

#include <dlfcn.h>

CUpgradeLibraryLoader::~CUpgradeLibraryLoader()
{
    if (m_handle)
        dlclose(m_handle);
}

bool CUpgradeLibraryLoader::Load(Logger& logger)
{
    // A repeated call keeps the first handle, so the single dlclose in the destructor matches a
    // single dlopen.
    if (m_handle)
        return true;
    const QByteArray path = QFile::encodeName(SchemaUpgrade::LibraryPath());
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a step; RTLD_LOCAL
    // keeps the library's symbols out of the lookups of libraries loaded later.
    m_handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        const QString text = QStringLiteral("Brak pliku VEYDBUpgrade.dll");
        logger.WriteLine(text);
        if (why)
            logger.WriteLine(QString::fromLocal8Bit(why));
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    return true;
}

namespace {

struct LibraryLogin {
    QString user;
    QString password;
};

LibraryLogin& GivenLogin()
{
    // One login for the whole process, shared by all loaders and empty until SetLibraryLogin fills
    // it.
    static LibraryLogin login;
    return login;
}

} // namespace

void SchemaUpgrade::SetLibraryLogin(const QString& user, const QString& password)
{
    GivenLogin() = LibraryLogin{user, password};
}

bool CUpgradeLibraryLoader::UseDataSource(const QString& dataSource, const QString& database, Logger& logger)
{
    using SourceFunction = int (*)(const char*, const char*, const char*, const char*);
    auto fn = m_handle ? reinterpret_cast<SourceFunction>(dlsym(m_handle, "UseDataSource")) : nullptr;
    if (!fn) {
        logger.WriteLine(QStringLiteral("Brak funkcji %1 w VEYDBUpgrade.dll").arg(QStringLiteral("UseDataSource")));
        return false;
    }
    const LibraryLogin& login = GivenLogin();
    // The UTF-8 temporaries live until the end of this statement, so the pointers are valid only
    // during the call.
    const bool told = fn(dataSource.toUtf8().constData(), database.toUtf8().constData(), login.user.toUtf8().constData(),
                         login.password.toUtf8().constData()) == 0;
    TellHeld();
    return told;
}

void CUpgradeLibraryLoader::TellHeld()
{
    using TakeFunction = const char* (*)(unsigned*);
    auto take = m_handle ? reinterpret_cast<TakeFunction>(dlsym(m_handle, "TakeHeldMessage")) : nullptr;
    if (!take)
        return;
    unsigned flags = 0;
    // Each call yields one message with its box flags; null ends the loop.
    while (const char* text = take(&flags))
        VeyMessageBox(QString::fromUtf8(text), flags);
}

int CUpgradeLibraryLoader::Call(const char* exportName, Logger& logger)
{
    using StepFunction = int (*)();
    auto fn = m_handle ? reinterpret_cast<StepFunction>(dlsym(m_handle, exportName)) : nullptr;
    if (!fn) {
        logger.WriteLine(QStringLiteral("Brak funkcji %1 w VEYDBUpgrade.dll").arg(QLatin1String(exportName)));
        return kMissingEntry;
    }
    const int result = fn();
    TellHeld();
    return result;
}
