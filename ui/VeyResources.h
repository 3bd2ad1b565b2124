#pragma once
// The program's pictures by resource number. A picture shipped as ":/vey/<number>.png" is used when
// present; otherwise the program draws its own: the document kinds, the states of copies, loans,
// stocktaking entries and headings, the splash and banner pictures. A number without a picture shows a
// glaring square with a question mark, so that a missing picture is seen at once.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace VeyResources {

// 392 the program's picture, 393 the picture of the virtual-library mode, 263 the strip of the nine
// document kinds (32 x 32 each), 527 the banner shown when the maker's page cannot be loaded.
QPixmap Bitmap(int id);
// Document-kind icons 212, 211, 210, 206, 214, 220, 209, 460, 482 and the state icons the lists use.
QIcon Icon(int id);
// Whether the number has a picture of its own.
bool HasPicture(int id);
// The colour of the square shown for a number without a picture.
QColor PlaceholderColour();
// The program's icon: every window without an icon of its own shows it.
QIcon ProgramIcon();
// A window's icon by its resource number: the picture shipped under that number, else the program's icon.
QIcon WindowIcon(int id);

} // namespace VeyResources
