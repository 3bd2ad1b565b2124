/*
 * Reads the addresses from the settings, passing the value built into each member as the default,
 * and trims the result so that stray spaces do not end up in an address.
 */
#include "MakerAddresses.h"

#include "db/AppContext.h"

MakerAddresses MakerAddresses::Read()
{
    MakerAddresses a;
    const QString section = QStringLiteral("Adresy");
    auto read = [&](const char* key, QString& value) {
        value = VeyApp().GetProfileString(section, QString::fromLatin1(key), value).trimmed();
    };
    read("SerwerKomunikatow", a.noticeServer);
    read("SerwerAsystenta", a.assistantServer);
    read("SerwerAnkiet", a.surveyServer);
    read("StronaDomowa", a.homePage);
    read("PrzegladarkaPdf", a.pdfViewerPage);
    read("LinkKomunikatu", a.noticeLink);
    read("LinkBanera", a.bannerLink);
    return a;
}
