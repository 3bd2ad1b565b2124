// The main window's administration and maintenance commands, help and the link toolbar: the restore
// from an archive, the database rebuild and consistency check, the ordering module's list, the mass
// hiding and deletion of the bank's card-catalogue descriptions, the acquisitions printout, the ISO 2709
// import, the manuals, the maker's home page and the banner. Their work is the administration part of
// the shell (AdminCommands.h and the classes it names).
#include "CMainFrame.h"

#include "app/admin/AdminCommands.h"
#include "app/admin/CAcquisitionsPrintout.h"
#include "app/admin/CIso2709Import.h"
#include "app/notices/CVeyNetBannerDlg.h"
#include "HelpCommands.h"

void CMainFrame::OnRestoreDatabase()
{
    AdminCommands::RestoreDatabase(this);
}

void CMainFrame::OnAdminRebuild()
{
    AdminCommands::ConfirmDatabaseRebuild();
}

void CMainFrame::OnAdminCheck()
{
    AdminCommands::CheckDatabase(this);
}

void CMainFrame::OnAdminServerName()
{
    AdminCommands::RepairServerName();
}

void CMainFrame::OnPelikOrders()
{
    void* module = AdminCommands::ShowOrderingModuleOrders();
    if (!module)
        return;
    // A second list of the same module shares its handle: the frame keeps one reference.
    if (m_orderingModule)
        AdminCommands::ReleaseOrderingModule(m_orderingModule);
    m_orderingModule = module;
}

void CMainFrame::OnBankCardsHide()
{
    AdminCommands::HideBankCards();
}

void CMainFrame::OnBankCardsDelete()
{
    AdminCommands::DeleteBankCards();
}

void CMainFrame::OnAcquisitionsPrint()
{
    AcquisitionsCommand command;
    command.chooseRange = AcquisitionsRangeDialog();
    command.markOwnPrintout = [this] { SetOwnPrintout(true); };
    RunAcquisitionsPrintout(OwnPrinter(), this, command);
}

void CMainFrame::OnImportIso2709()
{
    RunIso2709Import(this);
}

void CMainFrame::OnManual()
{
    HelpCommands::OpenManual();
}

void CMainFrame::OnStocktakingHelp()
{
    HelpCommands::OpenStocktakingManual();
}

void CMainFrame::OnHomePage()
{
    HelpCommands::OpenHomePage();
}

void CMainFrame::OnLinkBanner()
{
    CVeyNetBannerDlg dlg(this);
    dlg.exec();
}
