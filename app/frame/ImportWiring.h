#pragma once
// Fills the shell's hooks of the bibliographic import: the import dialog of the main window's command and
// the engine and record converter of the ISO 2709 import.

void InstallImportServices();
