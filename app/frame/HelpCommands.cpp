#include "HelpCommands.h"

#include "CPdfViewWnd.h"

#include "db/AppPaths.h"
#include "db/FileHelpers.h"
#include "app/notices/MakerAddresses.h"
#include "app/notices/NoticeText.h"
#include "ui/UiHelpers.h"
#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace HelpCommands {

namespace {

QString Folder(const QString& folder)
{
    // The program's folder (moved for tests with VEY_PROGRAM_DIR), where the build puts the manuals.
    QString f = folder.isEmpty() ? qEnvironmentVariable("VEY_PROGRAM_DIR", VeyPaths::ProgramFolder()) : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

bool IsPdf(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// PDF files open in the program's own window; every other file or address with the desktop's handler.
// A PDF file the window cannot read is said to be so: the desktop may have no program for it at all.
bool Open(const QString& path)
{
    if (IsPdf(path) && QFileInfo(path).isFile()) {
        if (CPdfViewWnd::Show(path))
            return true;
        VeyMessageBox(QStringLiteral("Nie można otworzyć pliku %1: nie jest to poprawny plik PDF. Upewnij się, że program "
                                     "został prawidłowo zainstalowany.")
                          .arg(QDir::toNativeSeparators(path)),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        return false;
    }
    return OpenDocument(path);
}

} // namespace

Desktop& DesktopServices()
{
    static Desktop desktop{Open};
    return desktop;
}

QString OpenManual(const QString& folder)
{
    const QString dir = Folder(folder);
    QString file = dir + QStringLiteral("VEYLumetra.chm");
    if (FileExists(dir + QStringLiteral("VEYLumetraOstrel.pdf")))
        file = dir + QStringLiteral("VEYLumetraOstrel.pdf");
    else if (FileExists(dir + QStringLiteral("VEYLumetra.pdf")))
        file = dir + QStringLiteral("VEYLumetra.pdf");
    if (!FileExists(file)) {
        VeyMessageBox(QStringLiteral("Brak pliku podręcznika! Upewnij się, że program został prawidłowo zainstalowany."),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        return QString();
    }
    DesktopServices().open(file);
    return file;
}

QString OpenStocktakingManual(const QString& folder)
{
    const QString file = Folder(folder) + QStringLiteral("Skontrum.pdf");
    // A missing file simply opens nothing.
    if (FileExists(file))
        DesktopServices().open(file);
    return file;
}

void OpenHomePage()
{
    const QUrl url = QUrl::fromUserInput(MakerAddresses::Read().homePage);
    if (NoticeText::IsWebLink(url) && !DesktopServices().open(url.toString()))
        VeyMessageBox(QStringLiteral("Nie udało się uruchomić przeglądarki internetowej. Strona domowa: %1")
                          .arg(url.toString()),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
}

} // namespace HelpCommands
