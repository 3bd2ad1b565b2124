/*
 * Reads the configured encryption mode and sorts it into unset, usable, raised to "prefer", or
 * misspelt.
 */
#include "SslMode.h"

#include "AppContext.h"
#include "Logger.h"

namespace SslMode {

bool IsUsable(const QString& mode)
{
    for (const char* m : {"prefer", "require", "verify-ca", "verify-full"})
        if (mode == QLatin1String(m))
            return true;
    return false;
}

QString MisspeltText(const QString& mode)
{
    return QStringLiteral("Nieznany tryb szyfrowania połączenia z serwerem ([MSSQL] SSLMode = '%1'): połączenie nie zostanie "
                          "nawiązane. Dozwolone tryby: prefer, require, verify-ca, verify-full.")
        .arg(mode);
}

QString Configured(bool* misspelt)
{
    if (misspelt)
        *misspelt = false;
    // Normalised before the tests because IsUsable compares exactly: " Verify-Full " is accepted
    // as "verify-full".
    const QString v = VeyApp().GetProfileString(QStringLiteral("MSSQL"), QStringLiteral("SSLMode")).trimmed().toLower();
    if (v.isEmpty() || IsUsable(v))
        return v;
    if (v == QLatin1String("allow") || v == QLatin1String("disable"))
        return QStringLiteral("prefer");
    if (misspelt)
        *misspelt = true;
    // Written on each call that meets such a value. The value goes back unchanged, so IsUsable
    // still rejects it and MisspeltText can quote it.
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(MisspeltText(v));
    return v;
}

} // namespace SslMode
