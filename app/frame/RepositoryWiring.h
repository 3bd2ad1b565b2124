#pragma once
// The main window's commands of the readers repository and the reader import.
class CMainFrame;
void InstallRepositoryServices(CMainFrame& frame);
