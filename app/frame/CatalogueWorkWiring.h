#pragma once
// The description list (248), free-text search (293) and copy barcodes (246) windows in the shell: their
// views, the application command that opens the barcodes window, the opening of a description from the
// browsing windows, and what these windows call in the editor, the Z39.50 search and the bank catalogue.

#include "CDocTemplate.h"

#include <functional>

void InstallCatalogueWork(int descriptionListsKind, int freeSearchKind, int barcodesKind,
                          const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
