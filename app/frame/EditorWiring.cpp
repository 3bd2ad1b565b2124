/*
 * Connects the shell's hooks to the description editor's dialogs and the application's description
 * opener. The hooks look up the main window when they are called, not when they are installed, so
 * a window created or replaced later is still used.
 */
#include "EditorWiring.h"

#include "CMainFrame.h"
#include "DocTemplateTable.h"
#include "MainFrameServices.h"
#include "app/startup/CVEY2000App.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CataloguePages.h"
#include "editor/CDocTypeChoiceDlg.h"

bool ChooseDocumentType(QWidget* parent, int& way, int& majorType, int& variant)
{
    CDocTypeChoiceDlg dlg(parent);
    // Cancelling returns before the three outputs are written, so the caller's values stay as they
    // were.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    way = dlg.m_nWay;
    majorType = dlg.m_nMajor;
    variant = dlg.m_nLevel;
    return true;
}

void InstallEditorServices()
{
    RegisterCataloguePages();
    MainFrameServices& s = FrameServices();
    s.chooseDocumentType = [](int& way, int& majorType, int& variant) {
        return ChooseDocumentType(CVEY2000App::MainWindow(), way, majorType, variant);
    };
    s.createNewDescription = [](int majorType, int variant) {
        CDescriptionEditorDlg dlg(CVEY2000App::MainWindow());
        dlg.CreateNew(majorType, variant);
    };

    if (CVEY2000App* app = CVEY2000App::Instance()) {
        app->m_descriptionOpener.Init();
        app->m_descriptionOpener.m_openView = [](CDescriptionOpener::View view, const QString& path) {
            auto* frame = qobject_cast<CMainFrame*>(CVEY2000App::MainWindow());
            if (!frame)
                return false;
            // The opener's view number is used directly as the index here, so the order must
            // follow CDescriptionOpener::View: value 1 opens the second frame.
            static const DocKind kinds[] = {DOC_DESCRIPTION_VIEW, DOC_DESCRIPTION_VIEW2, DOC_BANK_DESCRIPTION_VIEW};
            return frame->OpenOnce(kinds[view], QStringLiteral("Opis"), path) != nullptr;
        };
    }
}
