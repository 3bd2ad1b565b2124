#pragma once
// The program's pictures by resource number. A picture shipped as ":/vey/<number>.png" is used when
// present; otherwise a plain picture is drawn, so the program never shows an empty space.

#include <QIcon>
#include <QPixmap>

namespace VeyResources {

// 392 the program's picture, 393 the picture of the virtual-library mode.
QPixmap Bitmap(int id);
// Document-kind icons 212, 211, 210, 206, 214, 220, 209, 460, 482 and the others the lists use.
QIcon Icon(int id);
// The program's icon: every window without an icon of its own shows it.
QIcon ProgramIcon();
// A window's icon by its resource number: the picture shipped under that number, else the program's icon.
QIcon WindowIcon(int id);

} // namespace VeyResources
