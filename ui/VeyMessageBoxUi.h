#pragma once
// Shows the program's message boxes as real dialogs; the application installs it at start-up.
void InstallWidgetMessageBoxes();
