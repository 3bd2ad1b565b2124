#pragma once
// What the subsystems provide to the shell: the view factories of the document templates of their
// windows, and the hooks of the main window's commands and of the settings sheet. Stage two installs
// them once, when it has made the main window and the templates.

#include <memory>
#include <vector>

class CDocTemplate;
class CMainFrame;

void InstallSubsystemViews(std::vector<std::unique_ptr<CDocTemplate>>& templates);

// The lending desk's controller (when the database is open) and the commands and settings-sheet hooks
// that the built subsystems serve.
void InstallSubsystemServices(CMainFrame& frame);
