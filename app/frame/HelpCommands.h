#pragma once
// The documentation commands of the main window: the program's manual (F1), the stocktaking manual and
// the maker's home page. Files are opened with the desktop's handler; a PDF edition of the manual wins
// over the help file; without a program for PDF files the user is asked first.

#include <QString>
#include <functional>

namespace HelpCommands {

// What the commands use of the desktop; tests put stand-ins here.
struct Desktop {
    // Whether the desktop has a program for PDF files.
    std::function<bool()> pdfViewerPresent;
    // Opens a file or address with the desktop's handler.
    std::function<void(const QString& pathOrUrl)> open;
};
Desktop& DesktopServices();

// The manual: "VEYLumetraOstrel.pdf", else "VEYLumetra.pdf", else "VEYLumetra.chm", in the folder (the
// program's folder when empty). Returns the file opened, empty when none.
QString OpenManual(const QString& folder = QString());
// "Skontrum.pdf" in the folder.
QString OpenStocktakingManual(const QString& folder = QString());
// The maker's home page (a setting).
void OpenHomePage();

} // namespace HelpCommands
