#pragma once
// The documentation commands of the main window: the program's manual (F1), the stocktaking manual and
// the maker's home page. A PDF edition of the manual wins over the help file and is shown in the
// program's own window (CPdfViewWnd), so no program of the desktop for PDF files is needed; one it cannot
// read is said to be so. Other files and addresses open with the desktop's handler.

#include <QString>
#include <functional>

namespace HelpCommands {

// What the commands use of the desktop; tests put stand-ins here.
struct Desktop {
    // Opens a file or address: a PDF file in the program's own window, the rest with the desktop's handler.
    // False when nothing could be started for it (a PDF file the window cannot read is said so here).
    std::function<bool(const QString& pathOrUrl)> open;
};
Desktop& DesktopServices();

// The manual: "VEYLumetraOstrel.pdf", else "VEYLumetra.pdf", else "VEYLumetra.chm", in the folder (the
// program's folder when empty). Returns the file opened, empty when none.
QString OpenManual(const QString& folder = QString());
// "Skontrum.pdf" in the folder.
QString OpenStocktakingManual(const QString& folder = QString());
// The maker's home page (a setting); said so when no browser can be started for it.
void OpenHomePage();

} // namespace HelpCommands
