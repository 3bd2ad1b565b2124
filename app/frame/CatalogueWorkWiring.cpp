/*
 * Registers the views of three document kinds and supplies the services they call: the description
 * editor, the internet search, the bank catalogue, the statements window and the barcode dialog.
 * The service table, the barcode opener and the StatementRefresh object are shared and outlive the
 * call, so what is installed here stays in effect afterwards. The main window is looked up anew on
 * each use through Frame, and its absence makes a service do nothing or report failure.
 */
#include "CatalogueWorkWiring.h"

#include "CMainFrame.h"
#include "DocTemplateTable.h"
#include "EditorWiring.h"
#include "MainFrameServices.h"

#include "app/startup/CStageTwo.h"
#include "app/startup/CVEY2000App.h"
#include "browse/CKodyForm.h"
#include "browse/CKodyOpener.h"
#include "browse/CListaOpisowForm.h"
#include "browse/CSzukSwobForm.h"
#include "browse/CatalogueWorkServices.h"
#include "browse/StatementRefresh.h"
#include "editor/CCopyBarcodeDlg.h"
#include "editor/CDescriptionEditorDlg.h"

#include <QMdiSubWindow>

namespace {

// Returns null when there is no application object or when its main window is not a CMainFrame, so
// each caller tests the result.
CMainFrame* Frame()
{
    const CVEY2000App* app = CVEY2000App::Instance();
    return app ? qobject_cast<CMainFrame*>(app->m_mainWindow) : nullptr;
}

CKodyOpener& BarcodesOpener()
{
    // Created on first use and kept until the program ends, which lets the callbacks below reach
    // it without capturing anything.
    static CKodyOpener opener;
    return opener;
}

} // namespace

void InstallCatalogueWork(int descriptionListsKind, int freeSearchKind, int barcodesKind,
                          const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    // The document name is ignored for these three kinds, so each opened document starts from a
    // default-constructed form.
    setFactory(descriptionListsKind, [](const QString&) -> QWidget* { return new CListaOpisowForm(); });
    setFactory(freeSearchKind, [](const QString&) -> QWidget* { return new CSzukSwobForm(); });
    setFactory(barcodesKind, [](const QString&) -> QWidget* { return new CKodyForm(); });

    CatalogueWorkServices& s = CatalogueWork();
    s.chooseDocumentType = ChooseDocumentType;
    s.createNew = [](QWidget* parent, int majorType, int variant) {
        CDescriptionEditorDlg dlg(parent);
        dlg.CreateNew(majorType, variant);
    };
    s.editExisting = [](QWidget* parent, int typeCode, int opisId, int asNew) {
        CDescriptionEditorDlg dlg(parent);
        dlg.EditExisting(typeCode, opisId, asNew);
    };
    s.createFromBank = [](QWidget* parent, int typeCode, int bankOpisId) {
        CDescriptionEditorDlg dlg(parent);
        dlg.CreateFromBank(typeCode, bankOpisId, 1);
    };
    s.searchInternetForNew = [](QWidget*) {
        MainFrameServices& f = FrameServices();
        CMainFrame* frame = Frame();
        QString title;
        QVariant search;
        // The search must succeed before a results window is opened; a false result therefore
        // leaves no empty window behind.
        if (!frame || !f.searchZ3950ForNew || !f.searchZ3950ForNew(title, search))
            return;
        QMdiSubWindow* child = frame->OpenNew(DOC_Z3950_RESULTS, QStringLiteral("Szukanie w ..."));
        if (!child)
            return;
        // The title given to OpenNew is only a starting one. The title returned by the search
        // replaces it on both the MDI child and the view inside it.
        child->setWindowTitle(title);
        if (QWidget* view = child->widget()) {
            view->setWindowTitle(title);
            if (f.applyZ3950Search)
                f.applyZ3950Search(view, search);
            view->update();
        }
    };
    s.openBankCatalogueForImport = [] {
        if (CMainFrame* frame = Frame())
            frame->OpenOnce(DOC_BANK_CATALOGUE, QStringLiteral("Katalog banku opisów"), QStringLiteral("|i"));
    };
    s.openStatementsWindow = [] {
        if (CMainFrame* frame = Frame())
            frame->OnCommand(CMD_STATEMENTS);
    };
    s.editCopyBarcode = [](QWidget* parent, const CopyBarcodeRequest& copy) {
        CCopyBarcodeDlg dlg(parent);
        // The dialog receives its data through public members, so they are set before exec. The
        // caller gets true only when the dialog is accepted.
        dlg.m_nCopyId = copy.copyId;
        dlg.m_strNumber = copy.inventoryNumber;
        dlg.m_strBook = copy.bookName;
        dlg.m_strTitle = copy.description;
        dlg.m_strStoredBarcode = copy.barcode;
        return dlg.exec() == QDialog::Accepted;
    };

    CKodyOpener& opener = BarcodesOpener();
    // A missing application, stage or template at any link of this chain counts as no open window.
    opener.m_hasOpenWindow = [] {
        CVEY2000App* app = CVEY2000App::Instance();
        CStageTwo* stage = app ? CStageTwo::Of(app) : nullptr;
        CDocTemplate* t = stage ? stage->Template(DOC_BARCODE_LABELS) : nullptr;
        return t && t->HasOpenDocuments();
    };
    opener.m_setMainText = [](const QString& text) {
        if (CMainFrame* frame = Frame())
            frame->setWindowTitle(text);
    };
    opener.m_openTemplate = [] {
        CMainFrame* frame = Frame();
        // True only when the frame exists and a new child window was really created.
        return frame && frame->OpenNew(DOC_BARCODE_LABELS, QStringLiteral("Kody kreskowe")) != nullptr;
    };
    // Both entries go through the one shared opener, so they follow the same path; the frame's
    // command just discards the result.
    s.openBarcodeWindow = [] { return BarcodesOpener().Open(); };
    FrameServices().openBarcodeLabels = [] { BarcodesOpener().Open(); };

    // Enter in a browsing window opens the description's view.
    StatementRefresh::Instance().openDescription = [](int opisId, int opisTyp) {
        if (CVEY2000App* app = CVEY2000App::Instance())
            app->m_descriptionOpener.Open(opisId, opisTyp, 0);
    };

    // A description picked in the bank catalogue opened for a new description goes to the open list.
    static bool bankRequestsConnected = false;
    // The flag outlives the call, so installing again does not connect a second time. A duplicate
    // connection would run the handler twice for one signal, whereas the assignments above simply
    // overwrite themselves.
    if (!bankRequestsConnected) {
        bankRequestsConnected = true;
        QObject::connect(&StatementRefresh::Instance(), &StatementRefresh::createFromBank,
                         [](int bankOpisId, int opisTyp) { CListaOpisowForm::CreateFromBankInOpenList(bankOpisId, opisTyp); });
    }
}
