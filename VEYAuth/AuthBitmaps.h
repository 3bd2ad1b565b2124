#pragma once
// The login library's pictures: the banner across the top of its dialogs (800 x 74, with the
// 300 x 74 logo over its left end; the logo alone tops the login dialog) and the 25 x 100 mark beside
// the message line of the user and password dialogs.

#include <QPixmap>

class QLabel;
class QWidget;

namespace AuthBitmaps {

QPixmap Logo();       // 300 x 74
QPixmap Banner();     // 800 x 74, the logo drawn over its left end
QPixmap MessageMark(); // 25 x 100

// A label showing the banner (wide) or the logo alone, clipped to the dialog's width.
QLabel* BannerLabel(bool wide, QWidget* parent);

} // namespace AuthBitmaps
