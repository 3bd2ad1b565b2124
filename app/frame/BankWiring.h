#pragma once
// The description bank's windows and dialogs in the main window: the bank catalogue template, the
// deletion of bank descriptions, the take-over of card-file descriptions (whole bank from the menu, one
// statement from the bank statements window) and what the bank catalogue asks of other windows.

#include "CDocTemplate.h"

#include <functional>

void InstallBankWindows(int bankCatalogueKind, int bankStatementsKind,
                        const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
