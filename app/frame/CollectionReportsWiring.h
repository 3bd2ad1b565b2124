#pragma once
// The collection reports in the shell: the main window's commands of the collection value report (of
// the collection and of its withdrawals), the collection structure report and the count of descriptions,
// and the registration of an open report dialog's printer for the main print command.

class CMainFrame;

void InstallCollectionReports(CMainFrame& frame);
