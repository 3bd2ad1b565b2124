#include "CopiesWiring.h"

#include "CMainFrame.h"
#include "DocTemplateTable.h"
#include "app/startup/CVEY2000App.h"
#include "circulation/CReaderDlg.h"
#include "db/AppContext.h"
#include "collection/CAkcesjaForm.h"
#include "collection/CKsinwForm.h"
#include "editor/CCopiesSubDlg.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CDescriptionViews.h"
#include "editor/CZasobAddKsiegDlg.h"

#include <QApplication>

namespace {

QWidget* MainWindow()
{
    const CVEY2000App* app = CVEY2000App::Instance();
    return app ? app->m_mainWindow : nullptr;
}

void EditDescription(QWidget* parent, int descriptionId, int type)
{
    CDescriptionEditorDlg dlg(parent ? parent : MainWindow());
    dlg.EditExisting(type, descriptionId, 0);
}

// The accession data of one copy (a book copy or, with annualVolume, a periodical volume).
bool EditOneCopy(QWidget* parent, int copyId, bool annualVolume)
{
    CZasobAddKsiegDlg dlg(parent ? parent : MainWindow());
    dlg.m_bAddMode = false;
    dlg.m_nCopyId = copyId;
    dlg.m_bVolumeEnabled = true;
    dlg.m_bPeriodicalVolume = annualVolume;
    dlg.m_pConnection = &VeyApp().m_mainConnection;
    return dlg.exec() == QDialog::Accepted;
}

} // namespace

void InstallCopies(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    COpisSubDlg::RegisterPage(CDescriptionEditorDlg::TPL_COPIES, [] { return new CCopiesSubDlg; });
    CopiesMoveRequest() = [] {
        if (auto* frame = qobject_cast<CMainFrame*>(MainWindow()))
            frame->MoveCopies();
    };

    CopiesWindowHooks& hooks = CopiesHooks();
    hooks.editDescription = EditDescription;
    AccessionsEditDescription() = EditDescription;
    hooks.editCopies = [](QWidget* parent, int copyId, const QList<int>& ids, bool annualVolume) {
        if (copyId > 0)
            return EditOneCopy(parent, copyId, annualVolume);
        bool any = false;
        for (int id : ids)
            any = EditOneCopy(parent, id, annualVolume) || any;
        return any;
    };
    hooks.editWithdrawnCopies = [](QWidget* parent, int copyId, const QList<int>& ids, const QStringList&) {
        if (copyId > 0)
            return EditOneCopy(parent, copyId, false);
        bool any = false;
        for (int id : ids)
            any = EditOneCopy(parent, id, false) || any;
        return any;
    };

    DescriptionViewHooks& views = DescriptionViewServices();
    views.contains = [](int descriptionId) {
        CVEY2000App* app = CVEY2000App::Instance();
        if (!app || app->m_selectedStatement.GetSelectedId() <= 0)
            return -1;
        const int r = app->m_selectedStatement.ContainsDescription(descriptionId);
        return r == -1 ? 1 : (r == 0 ? 0 : -1);
    };
    views.add = [](QWidget*, int descriptionId) {
        CVEY2000App* app = CVEY2000App::Instance();
        return app && app->m_selectedStatement.GetSelectedId() > 0 &&
               app->m_selectedStatement.AddDescription(descriptionId) == 0;
    };
    views.remove = [](int descriptionId) {
        CVEY2000App* app = CVEY2000App::Instance();
        return app && app->m_selectedStatement.RemoveDescription(descriptionId) >= 0;
    };
    views.caption = [](const QString& base) {
        CVEY2000App* app = CVEY2000App::Instance();
        return app ? app->m_selectedStatement.MakeCaption(base) : base;
    };
    views.showReader = [](QWidget* parent, int readerId) {
        CReaderDlg dlg(parent);
        dlg.m_readerId = readerId;
        dlg.m_readOnly = true;
        dlg.exec();
    };

    setFactory(DOC_DESCRIPTION_VIEW, [](const QString& path) { return MakeDescriptionView(0, path); });
    setFactory(DOC_DESCRIPTION_VIEW2, [](const QString& path) { return MakeDescriptionView(1, path); });
    setFactory(DOC_BANK_DESCRIPTION_VIEW, [](const QString& path) { return MakeDescriptionView(2, path); });
}
