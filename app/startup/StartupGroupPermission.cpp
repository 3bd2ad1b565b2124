// The start-up's group permission check over "VEYgroups.txt" in the common application-data folder.
#include "db/AppPaths.h"
#include "CVEY2000App.h"
#include "CWindowsAccountCheck.h"
#include "db/Logger.h"

bool CVEY2000App::CheckGroupPermission()
{
    const bool diagnostic = m_settings.m_bDiagAuth != 0;
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    if (diagnostic)
        log.WriteLine(QStringLiteral("Spr. uprawnień z diagnostyką."));
    const QString path = VeyPaths::CommonAppDataFolder() + QStringLiteral("/VEYgroups.txt");
    QString text;
    switch (CWindowsAccountCheck::ReadAllowedFile(path, text)) {
    case CWindowsAccountCheck::FileMissing:
        if (diagnostic)
            log.WriteLinePair(QStringLiteral("Brak pliku z uprawnionymi grupami: "), path);
        return true;
    case CWindowsAccountCheck::FileUnreadable:
        log.WriteLine(QStringLiteral("Nie udało się odczytać pliku z uprawnionymi grupami! Sprawdź dostęp do pliku."));
        return false;
    case CWindowsAccountCheck::FileRead: break;
    }
    if (diagnostic)
        log.WriteLinePair(QStringLiteral("Odczytano grupy uprawnione do uruchomienia programu: "), text);
    CWindowsAccountCheck check(&log, diagnostic);
    return check.IsMember(CWindowsAccountCheck::SplitAllowed(text));
}
