#pragma once
// The description editor's hooks in the shell: the main window's new-description commands (32787 and
// the entries of popup menu 277) and the application's description opener.

void InstallEditorServices();
