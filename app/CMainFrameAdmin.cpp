// The main window's administration and maintenance commands, help and the link toolbar: the restore
// from an archive, the database rebuild and consistency check, the ordering module's list, the mass
// hiding and deletion of the bank's card-catalogue descriptions, the acquisitions printout, the ISO 2709
// import, the manuals, the maker's home page and the banner. Their work comes with the administration
// part of the shell; until then each command does nothing.
#include "CMainFrame.h"

void CMainFrame::OnRestoreDatabase()
{
}

void CMainFrame::OnAdminRebuild()
{
}

void CMainFrame::OnAdminCheck()
{
}

void CMainFrame::OnAdminServerName()
{
}

void CMainFrame::OnPelikOrders()
{
}

void CMainFrame::OnBankCardsHide()
{
}

void CMainFrame::OnBankCardsDelete()
{
}

void CMainFrame::OnAcquisitionsPrint()
{
}

void CMainFrame::OnImportIso2709()
{
}

void CMainFrame::OnManual()
{
}

void CMainFrame::OnStocktakingHelp()
{
}

void CMainFrame::OnHomePage()
{
}

void CMainFrame::OnLinkBanner()
{
}
