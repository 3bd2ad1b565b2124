#pragma once
// Installs the catalogue-card print dialog behind the description editor's card page.

void InstallCardPrinting();
