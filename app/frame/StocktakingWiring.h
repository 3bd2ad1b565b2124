#pragma once
// The stocktaking in the shell: the start dialog behind "Rozpoczęcie skontrum", the reopening of the last
// closed stocktaking, and the stocktaking window behind its document template.

#include "CDocTemplate.h"

#include <functional>

void InstallStocktaking(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
