#pragma once
// The description editor's hooks in the shell: the main window's new-description commands (32787 and
// the entries of popup menu 277) and the application's description opener.

class QWidget;

void InstallEditorServices();

// The document-type choice of a new description over parent: how it is made (way), its type and variant;
// false when the choice was cancelled.
bool ChooseDocumentType(QWidget* parent, int& way, int& majorType, int& variant);
