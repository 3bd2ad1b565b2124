#pragma once
// The circulation statistics in the shell: the main window's statistics command and the repository
// checks of the statistics dialog.
void InstallStatisticsServices();
