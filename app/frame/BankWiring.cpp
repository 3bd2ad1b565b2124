/*
 * Fills the main window's hooks for the description bank: the catalogue window's factory, the
 * opening of the bank statements, the deletion of descriptions and the two ways into the card
 * take-over. The factory, the deletion and the take-over first go through BankConnected and stop
 * with a message when it fails.
 */
#include "BankWiring.h"

#include "CMainFrame.h"
#include "DocTemplateTable.h"
#include "MainFrameServices.h"

#include "app/startup/CVEY2000App.h"
#include "browse/StatementRefresh.h"
#include "db/AppContext.h"
#include "db/VeyMessageBox.h"
#include "import/CBankDeleteDlg.h"
#include "import/CCardTakeoverDlg.h"
#include "import/CKatalogBankForm.h"

#include <QApplication>

namespace {

// With an application object this asks it to connect; without one it only reports the state of the
// shared connection.
bool BankConnected()
{
    CVEY2000App* app = CVEY2000App::Instance();
    return app ? app->ConnectBank() : VeyApp().m_bankConnection.IsConnected();
}

// The menu command passes mode 1 with statement 0, the statement window mode 0 with its
// statement's id.
void RunCardTakeover(int mode, int statementId, QWidget* parent)
{
    if (!BankConnected()) {
        VeyMessageBox(QStringLiteral("Błąd podczas podłączania do banku opisów!"), Vey::MB_OK | Vey::MB_ICONERROR);
        return;
    }
    CCardTakeoverDlg dlg(parent);
    dlg.m_mode = mode;
    dlg.SetStatement(statementId);
    dlg.exec();
}

} // namespace

void InstallBankWindows(int bankCatalogueKind, int bankStatementsKind,
                        const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    setFactory(bankCatalogueKind, [](const QString& documentName) -> QWidget* {
        // Without the description bank the window is not made.
        if (!BankConnected()) {
            VeyMessageBox(QStringLiteral("Błąd podczas podłączania do banku opisów! (KAT_005)"), Vey::MB_OK | Vey::MB_ICONERROR);
            return nullptr;
        }
        return new CKatalogBankForm(documentName);
    });

    KatalogBankHooks& hooks = BankCatalogueHooks();
    // The kind is captured by value, because the hook is called after this function has returned.
    hooks.openBankStatements = [bankStatementsKind] {
        CVEY2000App* app = CVEY2000App::Instance();
        // The application object's window is preferred to the context's. When neither is set, or
        // the window is not a CMainFrame, the cast gives null and the hook does nothing.
        QObject* window = app && app->m_mainWindow ? static_cast<QObject*>(app->m_mainWindow) : VeyApp().m_mainWindow;
        if (auto* frame = qobject_cast<CMainFrame*>(window))
            frame->OpenOrActivate(DocKind(bankStatementsKind), QStringLiteral("Zestawienia w katalogu banku opisów"),
                                  CMainFrame::CatalogueConfigName());
    };

    MainFrameServices& s = FrameServices();
    s.deleteBankDescriptions = [] {
        if (!BankConnected()) {
            VeyMessageBox(QStringLiteral("Błąd podczas podłączania do banku opisów!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return;
        }
        CBankDeleteDlg dlg;
        dlg.exec();
    };
    s.takeOverBankCards = [] { RunCardTakeover(1, 0, nullptr); };

    StatementRefresh& refresh = StatementRefresh::Instance();
    refresh.takeOverStatementCards = [](int statementId, QWidget* parent) { RunCardTakeover(0, statementId, parent); };
}
