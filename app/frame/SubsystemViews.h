#pragma once
// The windows of daily work that the subsystems provide: each subsystem gives the document templates
// of its kinds their view factories here, once, when stage two has made the templates.

#include <memory>
#include <vector>

class CDocTemplate;

void InstallSubsystemViews(std::vector<std::unique_ptr<CDocTemplate>>& templates);
