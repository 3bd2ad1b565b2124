#pragma once
// The collection management in the shell: the copies window of the inventory books behind its document
// template, the inventory-book dialog of the settings sheet, the range dialog of the list of
// acquisitions, the withdraw-copy dialog of the copies window, the withdrawals register and the
// accessions register of periodicals, and the main print command for their printouts.

#include "CDocTemplate.h"

#include <functional>

void InstallCollection(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
