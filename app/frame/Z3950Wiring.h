#pragma once
// Copy cataloguing in the shell: the Z39.50 query dialog of the new-description command, the hand-over of
// its search to the results window, and the view of the results template.

#include "CDocTemplate.h"

#include <functional>

void InstallZ3950(int resultsKind, const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
