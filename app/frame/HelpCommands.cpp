#include "HelpCommands.h"

#include "db/AppPaths.h"
#include "db/FileHelpers.h"
#include "app/notices/MakerAddresses.h"
#include "app/notices/NoticeText.h"
#include "ui/UiHelpers.h"
#include "db/VeyMessageBox.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace HelpCommands {

namespace {

bool DesktopHasPdfViewer()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return false;
    QProcess p;
    p.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("application/pdf")});
    if (!p.waitForFinished(5000))
        return false;
    return !QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().isEmpty();
}

QString Folder(const QString& folder)
{
    // The program's folder (moved for tests with VEY_PROGRAM_DIR), where the build puts the manuals.
    QString f = folder.isEmpty() ? qEnvironmentVariable("VEY_PROGRAM_DIR", VeyPaths::ProgramFolder()) : folder;
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return f;
}

// The question about a PDF viewer; false when the user says No.
bool PdfViewerOrAsk()
{
    if (DesktopServices().pdfViewerPresent())
        return true;
    const QString text = QStringLiteral("Program nie może odnaleźć przeglądarki Adobe Acrobat Reader, jeżeli używasz innego "
                                        "programu do przeglądanie plików PDF wybierz \"TAK\" w przeciwnym wypadku pobierz i "
                                        "zainstaluj przeglądarkę np. ze strony: ")
                         + MakerAddresses::Read().pdfViewerPage;
    return VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
}

} // namespace

Desktop& DesktopServices()
{
    static Desktop desktop{DesktopHasPdfViewer, [](const QString& path) { OpenDocument(path); }};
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
