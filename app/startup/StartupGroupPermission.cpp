// The start-up's group permission check over "VEYgroups.txt" in the machine's system settings folder, which
// only root may change: a user cannot remove or rewrite the list that keeps them out.
#include "db/AppPaths.h"
#include "CVEY2000App.h"
#include "CWindowsAccountCheck.h"
#include "db/Logger.h"

#include <QFileInfo>

bool CVEY2000App::CheckGroupPermission()
{
    const bool diagnostic = m_settings.m_bDiagAuth != 0;
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    if (diagnostic)
        log.WriteLine(QStringLiteral("Spr. uprawnień z diagnostyką."));
    const QString folder = VeyPaths::SystemConfigFolder();
    const QString path = folder + QStringLiteral("/VEYgroups.txt");
    // A list that others than root may change (or remove, through its folder) counts for nothing.
    if ((QFileInfo::exists(folder) && !CWindowsAccountCheck::OnlyRootWrites(folder)) ||
        ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !CWindowsAccountCheck::OnlyRootWrites(path))) {
        log.WriteLinePair(QStringLiteral("Plik z uprawnionymi grupami może zmienić nie tylko administrator systemu: "), path);
        return false;
    }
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
