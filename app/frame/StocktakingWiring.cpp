/*
 * Connects the stocktaking window, its start dialog, its reports and the reopening of a closed
 * stocktaking to the shell. The template gets a view factory, and the other hooks are filled in
 * the shared services and in the collection classes. Printing is layered: the new handler tries
 * the active stocktaking window first and falls back to the handler it replaced.
 */
#include "StocktakingWiring.h"

#include "DocTemplateTable.h"
#include "HelpCommands.h"
#include "MainFrameServices.h"
#include "collection/CSkontrumInwForm.h"
#include "collection/CStocktakingStartDlg.h"
#include "collection/StocktakingReport.h"
#include "collection/StocktakingStore.h"
#include "app/startup/CVEY2000App.h"
#include "db/AppContext.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

void InstallStocktaking(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    setFactory(DOC_STOCKTAKING, [](const QString& documentName) -> QWidget* {
        auto* form = new CSkontrumInwForm(documentName);
        // A form that reports itself invalid is deleted here, because nobody else owns it yet, and
        // null tells the template that there is no view.
        if (!form->IsValid()) {
            delete form;
            return nullptr;
        }
        return form;
    });
    CStocktakingStartDlg::StocktakingManualHook() = [] { HelpCommands::OpenStocktakingManual(); };
    MainFrameServices& services = FrameServices();
    services.startStocktaking = [] {
        // Declining the archive question ends the command as a cancel would, before the start
        // dialog is built.
        if (!CStocktakingStartDlg::ConfirmArchive())
            return false;
        CStocktakingStartDlg dlg(QApplication::activeWindow());
        return dlg.exec() == QDialog::Accepted;
    };
    // The stocktaking lists show the status window while they are laid out.
    StocktakingReport::ReportHooks().status = [](const QString& text, bool show) {
        // The text is set before the window is shown; on hiding, the text is ignored.
        if (CVEY2000App* app = CVEY2000App::Instance()) {
            if (show)
                app->SetStatus(text);
            app->ShowStatus(show);
        }
    };
    StocktakingWindowServices().openDescription = [](int descriptionId, int type) {
        if (CVEY2000App* app = CVEY2000App::Instance())
            app->m_descriptionOpener.Open(descriptionId, type, 0);
    };
    // The Print command prints the report laid out in the active stocktaking window.
    services.printDocument = [previous = services.printDocument] {
        // The first area whose active subwindow holds a stocktaking form wins. With no active
        // window, or another kind of view in front, control reaches the captured handler, which
        // may be empty and is therefore tested.
        if (QWidget* window = QApplication::activeWindow()) {
            for (QMdiArea* area : window->findChildren<QMdiArea*>()) {
                if (QMdiSubWindow* sub = area->activeSubWindow()) {
                    auto* form = qobject_cast<CSkontrumInwForm*>(sub->widget());
                    if (form) {
                        form->Document().Print();
                        return;
                    }
                }
            }
        }
        if (previous)
            previous();
    };
    services.reopenLastStocktaking = [] {
        QStringList messages;
        return Stocktaking::UnendHoldingCheck(&VeyApp().m_mainConnection, &messages);
    };
}
