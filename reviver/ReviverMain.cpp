/*
 * Turns the command line into one mode and runs it between two log lines. ReviverMain takes the
 * script folder words out, matches the rest against kModes and only then builds the application
 * object, since the mode decides its kind. RunMode looks the mode up again for its log name and
 * opening line, hands the work to a ModeRunner and returns its result as the exit code. A start
 * without a known switch ends in RunWithoutSwitch instead, which prints the help and returns -1.
 */
#include "ReviverMain.h"

#include "DatabaseTask.h"
#include "db/Logger.h"
#include "db/VeyMessageBox.h"
#include "ModeRunner.h"
#include "ui/ProgramUi.h"
#include "ui/VeyMessageBoxUi.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {

// Switches are matched as substrings in table order, so one that contains another would have to
// stand before it. They must be written in capitals, because the command line is raised to
// capitals before the search.
const ReviverMode kModes[] = {
    {"-SERVERVEY", 1, "VEYLumetra", "Start - Server - v. 3.0"},
    {"-CLIENT", 0, "VEYLumetra", "Start - Client - v. 1.8"},
    {"-CLEANUP", 5, "VEYLumetra", "Start - Cleanup - v. 3.0"},
    {"-UPDATETO108", 4, "VEYLumetra", "Start - Update - v. 3.0"},
    {"-UPDATETO113_", 6, "VEYLumetra", "Start - Update to ver. 1.13 - v. 3.0"},
    {"-RESTOREODBC", 7, "VEYLumetra", "Start - Update to ver. 1.13 - v. 3.0"},
    {"-UPDATEDESTVEYSRV", 8, "VEYLumetra", "Start - Update Destination of SQL Server (local or remote) - v. 3.0"},
    {"-UPDATEDESTCORVASRV", 9, "Corva2000", "Start - Update Destination of SQL Server (local or remote) - v. 3.0"},
    {"-UPDATETO200", 10, "Corva2000", "Start - Update to ver. 2.00 - v. 3.0"},
};

const ReviverMode* FindMode(int mode)
{
    for (const ReviverMode& m : kModes)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

// A log line; the log's folder is made first when missing.
void WriteLog(const QString& appName, const QString& text)
{
    Logger log(appName, QStringLiteral("reviver.log"));
    const QString folder = QFileInfo(log.Path()).absolutePath();
    // With an empty name no folder is made.
    if (!appName.isEmpty())
        QDir().mkpath(folder);
    log.WriteLine(text);
}

} // namespace

const ReviverMode* ReviverModes(int* count)
{
    if (count)
        *count = int(std::size(kModes));
    return kModes;
}

int ParseModeFromCommandLine(const QString& commandLine, QChar* suffix)
{
    const QString upper = commandLine.toUpper();
    // Table order decides, not the order on the command line: "-CLEANUP -CLIENT" gives mode 0,
    // because -CLIENT stands earlier in kModes.
    for (const ReviverMode& m : kModes) {
        if (upper.contains(QLatin1String(m.switchText))) {
            // Taken from the original text, so its letter case survives: "-UPDATETO113_b" gives
            // 'b'. A further word after the switch would supply the last character instead. Modes
            // other than 6 get a null QChar.
            if (suffix)
                *suffix = m.mode == 6 && !commandLine.isEmpty() ? commandLine.back() : QChar();
            return m.mode;
        }
    }
    return -1;
}

QString ModeAppName(int mode)
{
    const ReviverMode* m = FindMode(mode);
    return m ? QString::fromLatin1(m->appName) : QString();
}

int RunMode(int mode, QChar suffix)
{
    const ReviverMode* m = FindMode(mode);
    if (!m) {
        WriteLog(QString(), QStringLiteral("Brak parametrów."));
        return -1;
    }
    const QString appName = QString::fromLatin1(m->appName);
    WriteLog(appName, QString::fromUtf8(m->openingLine));
    int result;
    {
        // The inner block destroys the runner before the closing line is written, so whatever its
        // destructor does comes before "Koniec" in the log.
        ModeRunner runner(mode, suffix);
        result = runner.Run();
    }
    WriteLog(appName, result == 0 ? QStringLiteral("Koniec - OK") : QStringLiteral("Koniec - FAILED"));
    return result;
}

QString NoSwitchHelp()
{
    return QStringLiteral("Program konfiguracji uruchamia się z jednym przełącznikiem:\n"
                          "reviver -SERVERVEY - kreator konfiguracji: serwer, bazy danych, login programu i źródła "
                          "danych ODBC,\n"
                          "reviver -RESTOREODBC - ponowny zapis źródeł danych ODBC.");
}

bool CanShowWindows()
{
    // Only the platform name before the first colon counts, so "offscreen:option" is recognised as
    // offscreen too.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int RunWithoutSwitch(bool window)
{
    const QString missing = QStringLiteral("Brak parametrów.");
    WriteLog(QString(), missing);
    const QString text = missing + QStringLiteral("\n\n") + NoSwitchHelp();
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    if (window)
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONINFORMATION);
    return -1;
}

QString TakeScriptFolderSwitch(QStringList& words)
{
    static const QLatin1String kSwitch("-SQLDIR=");
    QString folder;
    // The index stays put after a removal, because the next word has moved into that place. A
    // later switch replaces an earlier one, even with nothing: "-SQLDIR=a -SQLDIR=" returns an
    // empty folder, and ReviverMain then leaves the script folder unset.
    for (qsizetype i = 0; i < words.size();) {
        if (words[i].startsWith(kSwitch, Qt::CaseInsensitive)) {
            folder = words[i].mid(kSwitch.size());
            words.removeAt(i);
        } else {
            ++i;
        }
    }
    return folder;
}

int ReviverMain(int argc, char** argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    // The folder switch is taken out first, so that its folder name cannot choose a mode.
    const QString scriptFolder = TakeScriptFolderSwitch(words);
    if (!scriptFolder.isEmpty())
        DatabaseTask::SetScriptFolder(scriptFolder);
    const QString commandLine = words.join(QLatin1Char(' '));
    QChar suffix;
    const int mode = ParseModeFromCommandLine(commandLine, &suffix);
    if (mode < 0) {
        // Started by hand without a switch: said in a window where one can be shown.
        const bool window = CanShowWindows();
        // Declared outside the block so that the application object is still alive when
        // RunWithoutSwitch opens its message box. Without a window none is built.
        std::unique_ptr<QApplication> app;
        if (window) {
            app = std::make_unique<QApplication>(argc, argv);
            InstallWidgetMessageBoxes();
            ProgramUi::Prepare();
        }
        return RunWithoutSwitch(window);
    }
    // Only the wizard and the login dialog of mode 10 need windows; the other modes run without a display.
    std::unique_ptr<QCoreApplication> app;
    // A mode that starts to show widgets must be added here, since widgets cannot work under a
    // plain QCoreApplication.
    if (mode == 1 || mode == 10) {
        app = std::make_unique<QApplication>(argc, argv);
        InstallWidgetMessageBoxes();
        ProgramUi::Prepare();
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    return RunMode(mode, suffix);
}
