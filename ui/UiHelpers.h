#pragma once
// Helpers that forms of several subsystems share and that need widgets: opening a document or address
// with the desktop's handler, the folder and file pickers, the work area of the main window, the date
// pickers' "%Y-%m-%d" texts and the text of any control. (FileExists and GetEnvVar: db/FileHelpers.h.)

#include <QRect>
#include <QString>

class QDateTimeEdit;
class QMdiArea;
class QMdiSubWindow;
class QWidget;

// Closes the window a view lives in: the main window's sub-window that holds it, or its own top-level
// window when it stands alone; never the main window around a sub-window.
void CloseOwnWindow(QWidget* view);

// Brings up a window that is open already as its command is given again: out of its minimized state (back
// to its size, or filling the main window as it did before), shown, on top, and the window the work goes
// on in: the main window's current sub-window, or the active window for a window of its own.
void BringUpWindow(QWidget* window);

// A sub-window that fills the main window from its first showing: it does so once the current event is
// over, if it is still the current sub-window then. Where the librarian has gone on to another window
// (its key typed ahead), it stays at its own size behind that one: filling would make it the current
// window again, with the keyboard in it.
void FillWorkAreaSoon(QMdiSubWindow* sub);

// A sub-window's own size where it first opens: 15/16 of the main window's work area in width and 9/10
// in height, centred in it. Nothing happens to a sub-window outside a work area.
void PlaceInWorkArea(QMdiSubWindow* sub);
// That place in the given area, for a sub-window not yet in it.
QRect OwnPlaceInWorkArea(const QMdiArea* area);

// Opens a file, folder or address (http://, mailto:, www....) with the desktop's handler; failures are
// ignored.
bool OpenDocument(const QString& path);

// The folder picker, starting at the root of the file system; the chosen folder, "" on cancel.
QString BrowseForFolder(const QString& title);
// The same picker for one existing, readable file; its path, "" on cancel.
QString BrowseForFile(const QString& title);

// The work area of the main window as (0, 0, width, height): its client area less its visible bars.
// A main window that has a Q_INVOKABLE "QRect GetWorkAreaRect() const" answers itself; otherwise the
// size of its central widget (or of the window less menu, tool and status bars) is taken.
QRect GetMainClientRect(QRect* out = nullptr);

// Date picker controls.
void SetDateCtrlToday(QDateTimeEdit* ctrl);
// Sets the control to a "%Y-%m-%d" date (midnight); a text that is no date leaves the control as it is.
void SetDateCtrlText(QDateTimeEdit* ctrl, const QString& date);
// The control's date as "%Y-%m-%d".
QString GetDateCtrlText(const QDateTimeEdit* ctrl);

// The text a control shows: the edit's text, the button's or label's caption, the combo box's current
// text, the group box's title; else the window title.
QString GetWindowTextString(const QWidget* control);
