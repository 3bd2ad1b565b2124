#pragma once
// The copies of descriptions in the shell: the copies page of the description editor, the copy dialogs
// behind the inventory-book, withdrawals and accessions windows, the description editor those windows
// open, the move of copies to another description, and the three description view windows.

#include "CDocTemplate.h"

#include <functional>

void InstallCopies(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
