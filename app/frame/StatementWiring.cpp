#include "StatementWiring.h"

#include "app/startup/CVEY2000App.h"
#include "browse/CZestawienieForm.h"
#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/VeyMessageBox.h"
#include "ui/COfficeExport.h"

void InstallStatementViews(int statementsKind, int bankStatementsKind,
                           const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    setFactory(statementsKind, [](const QString&) -> QWidget* { return new CZestawienieForm(); });
    setFactory(bankStatementsKind, [](const QString&) -> QWidget* {
        // The window needs the description bank: without it the window is not made.
        CVEY2000App* app = CVEY2000App::Instance();
        if (app ? !app->ConnectBank() : !VeyApp().m_bankConnection.IsConnected()) {
            VeyMessageBox(QStringLiteral("Błąd podczas podłączania do banku opisów!"), Vey::MB_OK | Vey::MB_ICONERROR);
            return nullptr;
        }
        return new CZestawienieBankForm();
    });
    // The Word export of a statement prints each description's catalogue card and its annotation.
    COfficeExport::SetCardProvider([](int opisId, QString* card, QString* summary) {
        Opis opis;
        if (opis.Load(opisId, &VeyApp().m_mainConnection) != Loaded::Row)
            return false;
        if (card)
            *card = opis.GetCardParagraph();
        if (summary)
            *summary = opis.annotation;
        return true;
    });
}
