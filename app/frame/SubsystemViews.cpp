/*
 * Runs the subsystem installers in two steps. The first passes them a setter that puts view
 * factories into the document templates; the second creates the circulation controller, hands it
 * to the frame and fills the command and settings hooks. In the second step the controller comes
 * first, because some installers attach hooks to it at once, while the lambdas here look it up
 * when called.
 */
#include "SubsystemViews.h"

#include "db/AppContext.h"
#include "authority/AuthorityWindows.h"
#include "CDocTemplate.h"
#include "CardPrintWiring.h"
#include "CirculationWiring.h"
#include "CollectionWiring.h"
#include "CollectionReportsWiring.h"
#include "CopiesWiring.h"
#include "CMainFrame.h"
#include "CatalogueWorkWiring.h"
#include "app/settings/CParamHost.h"
#include "backup/CQuickArchiveFilesDlg.h"
#include "BibExportFtpWiring.h"
#include "circulation/CUDS.h"
#include "app/startup/CVEY2000App.h"
#include "DocTemplateTable.h"
#include "EditorWiring.h"
#include "ImportWiring.h"
#include "MainFrameServices.h"
#include "StatementWiring.h"
#include "StatisticsWiring.h"
#include "RepositoryWiring.h"
#include "Z3950Wiring.h"
#include "StocktakingWiring.h"
#include "BankWiring.h"
#include "CatalogueWiring.h"

#include <QApplication>

void InstallSubsystemViews(std::vector<std::unique_ptr<CDocTemplate>>& templates)
{
    // The kind is the index into the templates. One outside the vector, such as 3 when there are
    // three templates, or one whose slot is null, is ignored. The lambda refers to the caller's
    // vector, so an installer must not keep it for later use.
    const auto setFactory = [&templates](int kind, CDocTemplate::ViewFactory factory) {
        if (kind >= 0 && size_t(kind) < templates.size() && templates[size_t(kind)])
            templates[size_t(kind)]->SetFactory(std::move(factory));
    };
    // The closing lambda is evaluated when called, not now: it gives false just for a user who is
    // not an administrator in multi-user mode, and true when there is no application object.
    InstallAuthorityViews({DOC_SERIES, DOC_PUBLISHERS, DOC_PLACES, DOC_RESPONSIBILITY, DOC_PERSONAL_HEADINGS, DOC_SUBJECT_HEADINGS,
                           [] { const CVEY2000App* a = CVEY2000App::Instance(); return !a || !a->m_multiUser || a->m_isAdmin; }},
                          setFactory);
    InstallStatementViews(DOC_STATEMENTS, DOC_BANK_STATEMENTS, setFactory);
    InstallCollection(setFactory);
    InstallZ3950(DOC_Z3950_RESULTS, setFactory);
    InstallStocktaking(setFactory);
    InstallCopies(setFactory);
    InstallBankWindows(DOC_BANK_CATALOGUE, DOC_BANK_STATEMENTS, setFactory);
    InstallCatalogueWork(DOC_DESCRIPTION_LISTS, DOC_FREE_SEARCH, DOC_BARCODE_LABELS, setFactory);
    InstallCatalogue(setFactory);
}

void InstallSubsystemServices(CMainFrame& frame)
{
    // The controller reads its lists from the database: it is made only over an open connection.
    if (VeyApp().m_mainConnection.IsConnected()) {
        auto uds = std::make_unique<CUDS>();
        // Qt stacks override cursors, so each call with true needs a matching call with false;
        // otherwise the wait cursor stays.
        uds->m_waitCursor = [](bool on) {
            if (on)
                QApplication::setOverrideCursor(Qt::WaitCursor);
            else
                QApplication::restoreOverrideCursor();
        };
        uds->m_connectRepository = [] {
            CVEY2000App* app = CVEY2000App::Instance();
            return app && app->ConnectRepository();
        };
        // Ownership passes to the frame, so the hooks must be set on the controller before this
        // point.
        frame.SetCirculation(std::move(uds));
    }
    InstallStatisticsServices();
    FrameServices().promotion = [] {
        if (CUDS* uds = GetUDS())
            uds->Promocja();
    };

    CParamHost& host = SettingsHost();
    host.reloadCirculationLists = [] {
        if (CUDS* uds = GetUDS())
            uds->Init();
    };
    // The widget passed in is not used; without a controller the request does nothing.
    host.generateReaderPasswords = [](QWidget*) {
        if (CUDS* uds = GetUDS())
            uds->GenerujHasla();
    };
    InstallCirculationWindows(frame);
    host.runQuickArchiveFilesDialog = RunQuickArchiveFilesDialog;
    host.chooseQuickArchiveFolder = ChooseQuickArchiveFolder;
    InstallEditorServices();
    InstallImportServices();
    InstallBibExportFtpServices();
    // Has to follow SetCirculation: it sets the reader import dialog and the repository window
    // factory on the controller found at this moment.
    InstallRepositoryServices(frame);
    InstallCollectionReports(frame);
    InstallCardPrinting();
}
