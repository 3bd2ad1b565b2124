#pragma once
// What every window of a deliverable shares, set up once right after its QApplication exists (the main
// program, the reviver's windowed modes; libraries whose dialogs run in such a host get it from there):
// - Qt's own texts in Polish: the standard buttons ("Tak", "Nie", "Anuluj"), the file and print dialogs
//   and the edit fields' context menus;
// - the program's icon for every window without an icon of its own;
// - a dialog or a sub-window of the main window is wide enough for its whole title;
// - Esc that no control of a sub-window of the main window takes closes the sub-window;
// - labels show their text as plain text. Titles, headings and other data from the database or from
//   imported records would otherwise be read as markup, and a picture named in it would be loaded from
//   the disk. A label whose text is our own markup says so with setTextFormat(Qt::RichText).

#include <QByteArray>
#include <QIcon>

class QWidget;

namespace ProgramUi {

void Prepare();

// Loads Qt's Polish translations once; false when they are not installed.
bool LoadToolkitTranslations();

// The width a window needs for its whole title in its title bar: the bar's buttons and the title at the
// bar's font. A sub-window's bar as the style draws it; a window of its own at least as a window
// manager draws its bar (the window's picture, three buttons and room around the title in bold at the
// desktop's font).
int TitleBarWidth(QWidget* frame);

// The picture every window of the program carries unless its own is named.
QIcon ProgramIcon();

// Qt's own dialogs write dates the session locale's way (the file dialog's dates of the files): in Polish,
// as all the program's texts, whatever the session's language. Qt reads the session's locale while the
// QApplication is made: made while one of these lives, its dates are Polish. Its end gives the
// environment and the C library's locale back as the session has them.
class PolishToolkitDates {
public:
    PolishToolkitDates();
    ~PolishToolkitDates();
    PolishToolkitDates(const PolishToolkitDates&) = delete;
    PolishToolkitDates& operator=(const PolishToolkitDates&) = delete;

private:
    bool m_set = false;
    bool m_had = false;
    QByteArray m_time;
};

} // namespace ProgramUi
