#pragma once
// What every window of a deliverable shares, set up once right after its QApplication exists (the main
// program, the reviver's windowed modes; libraries whose dialogs run in such a host get it from there):
// - Qt's own texts in Polish: the standard buttons ("Tak", "Nie", "Anuluj"), the file and print dialogs
//   and the edit fields' context menus;
// - the program's icon for every window without an icon of its own;
// - labels show their text as plain text. Titles, headings and other data from the database or from
//   imported records would otherwise be read as markup, and a picture named in it would be loaded from
//   the disk. A label whose text is our own markup says so with setTextFormat(Qt::RichText).

#include <QIcon>

namespace ProgramUi {

void Prepare();

// Loads Qt's Polish translations once; false when they are not installed.
bool LoadToolkitTranslations();

// The picture every window of the program carries unless its own is named.
QIcon ProgramIcon();

} // namespace ProgramUi
