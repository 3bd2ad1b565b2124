#pragma once
// Fills the shell's hooks of the export of bibliographic data and of the import from the descriptions
// server.

void InstallBibExportFtpServices();
