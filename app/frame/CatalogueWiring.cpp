/*
 * Fills the hooks through which the catalogue window reaches the copies page, the description
 * editor and the main window, and registers the factory that creates that window. The hooks look
 * up the application and its main window at the moment of each call, so no pointer to either is
 * kept here.
 */
#include "CatalogueWiring.h"

#include "CMainFrame.h"
#include "DocTemplateTable.h"
#include "MainCommandMap.h"
#include "app/startup/CVEY2000App.h"
#include "browse/CKatalogForm.h"
#include "browse/KatalogHooks.h"
#include "collection/CollectionReportsEntry.h"
#include "editor/CCopiesSubDlg.h"
#include "editor/CDescriptionEditorDlg.h"

namespace {

void OpenDescription(int opisId, int opisTyp)
{
    if (CVEY2000App* app = CVEY2000App::Instance())
        app->m_descriptionOpener.Open(opisId, opisTyp, 0);
}

} // namespace

void InstallCatalogue(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    KatalogServices& hooks = KatalogHooks();
    // Translates the editor's record into the catalogue's own type. Reading it leaves the pending
    // move in place; only clearPendingMove resets it.
    hooks.pendingMove = [] {
        const PendingCopiesMove& pending = CopiesToMove();
        KatalogMoveList list;
        list.sourceId = pending.sourceId;
        list.sourceType = pending.sourceType;
        list.copyIds = pending.copyIds;
        return list;
    };
    hooks.clearPendingMove = [] { CopiesToMove() = PendingCopiesMove(); };
    hooks.editDescription = [](QWidget* parent, int opisId, int opisTyp) {
        CDescriptionEditorDlg dlg(parent ? parent : CVEY2000App::MainWindow());
        // EditExisting takes the type before the id, the reverse of this hook's parameters.
        dlg.EditExisting(opisTyp, opisId, 0);
    };
    hooks.openDescription = OpenDescription;
    hooks.openStatements = [] {
        // The cast gives null when there is no main window or it is of another class, and the
        // command is then skipped.
        if (auto* frame = qobject_cast<CMainFrame*>(CVEY2000App::MainWindow()))
            frame->OnCommand(CMD_STATEMENTS);
    };
    hooks.runCopyCount = [](QWidget* parent, const KatalogCountRequest& r) {
        RunHeadingCopyCount(parent ? parent : CVEY2000App::MainWindow(), r.headingId, r.table, r.keyColumn, r.prefix, r.headingText,
                            r.filterWord);
    };

    setFactory(DOC_CATALOGUE, [](const QString& documentName) -> QWidget* { return new CKatalogForm(documentName); });
}
