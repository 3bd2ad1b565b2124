#pragma once
// Opens the copy barcodes window ("Kody kreskowe", application command 32818) through its document
// template: when no such window is open, the main window's text becomes "Kody kreskowe" and the template
// opens a window without a path; while one is open nothing happens. The shell installs the three calls.

#include <QString>
#include <functional>

class CKodyOpener {
public:
    CKodyOpener();
    ~CKodyOpener();

    // True when a window was opened.
    bool Open();

    std::function<bool()> m_hasOpenWindow;
    std::function<void(const QString& text)> m_setMainText;
    std::function<bool()> m_openTemplate;
};
