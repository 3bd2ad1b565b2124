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

// The question about a PDF viewer; false when the user says No. On this system it names the package
// that brings one.
bool PdfViewerOrAsk()
{
    if (DesktopServices().pdfViewerPresent())
        return true;
    const QString text = QStringLiteral("Program nie może odnaleźć przeglądarki Adobe Acrobat Reader, jeżeli używasz innego "
                                        "programu do przeglądanie plików PDF wybierz \"TAK\" w przeciwnym wypadku pobierz i "
                                        "zainstaluj przeglądarkę np. ze strony: ")
                         + MakerAddresses::Read().pdfViewerPage +
                         QStringLiteral("\n\nW systemie Linux przeglądarkę plików PDF instaluje np. polecenie: "
                                        "apt-get install evince");
    return VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
}

bool IsPdf(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

// PDF files open in the program's own window; what it cannot read, and every other file or address,
// with the desktop's handler.
void Open(const QString& path)
{
    if (IsPdf(path) && QFileInfo(path).isFile() && CPdfViewWnd::Show(path))
        return;
    OpenDocument(path);
}

} // namespace

Desktop& DesktopServices()
{
    // The program shows PDF files itself: a desktop without a program for them needs none.
    static Desktop desktop{[] { return true; }, Open};
    return desktop;
}

QString OpenManual(const QString& folder)
{
    const QString dir = Folder(folder);
    QString file = dir + QStringLiteral("VEYLumetra.chm");
    bool pdf = false;
    if (FileExists(dir + QStringLiteral("VEYLumetraOstrel.pdf"))) {
        file = dir + QStringLiteral("VEYLumetraOstrel.pdf");
        pdf = true;
    } else if (FileExists(dir + QStringLiteral("VEYLumetra.pdf"))) {
        file = dir + QStringLiteral("VEYLumetra.pdf");
        pdf = true;
    }
    if (!FileExists(file)) {
        VeyMessageBox(QStringLiteral("Brak pliku podręcznika! Upewnij się, że program został prawidłowo zainstalowany."),
                      Vey::MB_OK | Vey::MB_ICONWARNING);
        return QString();
    }
    if (pdf && !PdfViewerOrAsk())
        return QString();
    DesktopServices().open(file);
    return file;
}

QString OpenStocktakingManual(const QString& folder)
{
    if (!PdfViewerOrAsk())
        return QString();
    const QString file = Folder(folder) + QStringLiteral("Skontrum.pdf");
    // A missing file simply opens nothing.
    if (FileExists(file))
        DesktopServices().open(file);
    return file;
}

void OpenHomePage()
{
    const QUrl url = QUrl::fromUserInput(MakerAddresses::Read().homePage);
    if (NoticeText::IsWebLink(url))
        DesktopServices().open(url.toString());
}

} // namespace HelpCommands
