#pragma once
// The catalogue window in the shell: the view of the catalogue template (292), ordinary or, for the
// document "1", copy-moving, and the services the window calls: the pending copy-move list of the
// editor's copies page, the description editor and window, and the statements window.

#include "CDocTemplate.h"

#include <functional>

void InstallCatalogue(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
