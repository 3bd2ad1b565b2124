#pragma once
// The addresses of the maker's services that the program uses: the notice server, the migration
// assistant's server, the survey server, the home page, the download page of a PDF viewer and the pages
// the notice and the banner link to. They are settings: INI file section [Adresy], with the values below
// when a key is missing. Hosts are written without a scheme; the pages with one.

#include <QString>

struct MakerAddresses {
    QString noticeServer = QStringLiteral("serwis.vey.pl");          // "SerwerKomunikatow"
    QString assistantServer = QStringLiteral("asystent.vey.pl");     // "SerwerAsystenta"
    QString surveyServer = QStringLiteral("ankiety.vey.pl");         // "SerwerAnkiet"
    QString homePage = QStringLiteral("https://www.vey.pl/");        // "StronaDomowa"
    QString pdfViewerPage = QStringLiteral("https://get.adobe.com/pl/reader/"); // "PrzegladarkaPdf"
    QString noticeLink = QStringLiteral("www.vey.pl/corva-net/");     // "LinkKomunikatu" (no scheme)
    QString bannerLink = QStringLiteral("https://www.vey.pl/duv/");  // "LinkBanera"

    // The addresses as the INI file sets them.
    static MakerAddresses Read();
};
