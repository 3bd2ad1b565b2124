#pragma once
// The lending desk's windows in the main window: the readers list command, the controller's printout,
// the card messages of the card-reader thread and the settings sheet's card-reader switch.

class CMainFrame;

void InstallCirculationWindows(CMainFrame& frame);
