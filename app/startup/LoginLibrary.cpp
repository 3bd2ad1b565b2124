/*
 * Loads the login library once and finds its exports by name. Load has to succeed first: until
 * then Symbol gives null and MarkerMatches false.
 */
#include "LoginLibrary.h"

#include "db/AppPaths.h"

#include <cstring>
#include <dlfcn.h>

CLoginLibrary::~CLoginLibrary()
{
    // The library stays loaded for the whole run, as the program expects of it.
}

QString CLoginLibrary::DefaultPath()
{
    return qEnvironmentVariable("VEY_PROGRAM_DIR", VeyPaths::ProgramFolder()) + QStringLiteral("/libatvey.so");
}

bool CLoginLibrary::Load(const QString& path)
{
    if (m_handle)
        return true;
    // RTLD_NOW resolves all functions here, so an incomplete library fails at loading and not at a
    // later call.
    m_handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QString::fromLocal8Bit(dlerror());
    return m_handle != nullptr;
}

void* CLoginLibrary::Symbol(const char* name) const
{
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

bool CLoginLibrary::MarkerMatches()
{
    auto vr = reinterpret_cast<AtveyVRFn>(Symbol("VR"));
    if (!vr)
        return false;
    AtveyText text;
    std::memset(&text, 0, sizeof text);
    AtveyText* got = vr(&text);
    return got && std::strncmp(got->text, ATVEY_MARKER, sizeof got->text) == 0;
}
