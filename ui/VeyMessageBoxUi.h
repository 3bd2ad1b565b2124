#pragma once
// Shows the program's message boxes as real dialogs; the application installs it at start-up.

#include "db/VeyMessageBox.h"

void InstallWidgetMessageBoxes();

// One box on screen. stayOnTop: no owner window and always on top (the login library's boxes).
// Off the GUI thread the text goes to the log stream and the default answer is returned.
int ShowWidgetMessageBox(const Vey::MessageBoxRequest& request, bool stayOnTop = false);
