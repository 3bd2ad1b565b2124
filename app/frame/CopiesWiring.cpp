#include "CopiesWiring.h"

#include "CMainFrame.h"
#include "DocTemplateTable.h"
#include "app/startup/CVEY2000App.h"
#include "browse/CSelectedStatement.h"
#include "browse/StatementDialogs.h"
#include "browse/StatementRefresh.h"
#include "circulation/CKarWyp.h"
#include "circulation/CReaderDlg.h"
#include "db/AppContext.h"
#include "collection/CAkcesjaForm.h"
#include "collection/CKsinwForm.h"
#include "editor/CCopiesSubDlg.h"
#include "editor/CCopyDlg.h"
#include "editor/CDescriptionEditorDlg.h"
#include "editor/CDescriptionTextDlg.h"
#include "editor/CDescriptionViews.h"
#include "editor/CPeriodicalCopyDlg.h"
#include "editor/CZasobAddKsiegDlg.h"

#include <QApplication>

namespace {

void EditDescription(QWidget* parent, int descriptionId, int type)
{
    CDescriptionEditorDlg dlg(parent ? parent : CVEY2000App::MainWindow());
    dlg.EditExisting(type, descriptionId, 0);
}

// The copy edit dialog: one copy (copyId) or the shared values of several (copyId -1 and ids); in the
// withdrawals mode with the withdrawal entries too.
bool EditCopies(QWidget* parent, int copyId, const QList<int>& ids, bool annualVolume, bool withdrawals,
                const QStringList& withdrawalIds)
{
    CCopyDlg dlg(parent ? parent : CVEY2000App::MainWindow(), &VeyApp().m_mainConnection);
    dlg.m_nCopyId = copyId > 0 ? copyId : -1;
    for (int id : ids)
        dlg.m_copyIds << QString::number(id);
    dlg.m_withdrawalIds = withdrawalIds;
    dlg.m_bWithdrawalsMode = withdrawals;
    dlg.m_bPeriodicalVolume = annualVolume;
    return dlg.exec() == QDialog::Accepted;
}

// The notices that a description went into or out of the selected statement: the statement windows, the
// catalogue windows and the card views refresh.
void BroadcastStatementChange(int statementId, int descriptionId)
{
    StatementRefresh& refresh = StatementRefresh::Instance();
    emit refresh.refreshStatements(statementId, descriptionId);
    emit refresh.refreshCatalogue(statementId, descriptionId);
    emit refresh.refreshDescriptionCard(statementId, descriptionId);
}

// "&Dodaj opis" of a card view. With no statement record yet the choice comes first: a new statement
// (then the description goes in) or the statements window (nothing is added).
bool AddToStatement(QWidget* parent, int descriptionId)
{
    CVEY2000App* app = CVEY2000App::Instance();
    if (!app)
        return false;
    CSelectedStatement& holder = app->m_selectedStatement;
    if (holder.GetRecordId() <= 0) {
        CStatementChoiceDlg choice(parent);
        if (choice.exec() != QDialog::Accepted)
            return false;
        if (choice.m_choice != 1) {
            if (auto* frame = qobject_cast<CMainFrame*>(CVEY2000App::MainWindow()))
                frame->OnCommand(CMD_STATEMENTS);
            return false;
        }
        CStatementEditDlg create(parent);
        create.m_target = 0;
        if (create.Run() != QDialog::Accepted)
            return false;
    }
    if (holder.GetSelectedId() <= 0)
        return false;
    if (holder.ContainsDescription(descriptionId) == 0 && holder.AddDescription(descriptionId) != 0)
        return false;
    BroadcastStatementChange(holder.GetSelectedId(), descriptionId);
    return true;
}

} // namespace

void InstallCopies(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    COpisSubDlg::RegisterPage(CDescriptionEditorDlg::TPL_COPIES, [] { return new CCopiesSubDlg; });
    CopiesMoveRequest() = [] {
        if (auto* frame = qobject_cast<CMainFrame*>(CVEY2000App::MainWindow()))
            frame->MoveCopies();
    };

    CopiesWindowHooks& hooks = CopiesHooks();
    hooks.editDescription = EditDescription;
    AccessionsEditDescription() = EditDescription;
    hooks.editCopies = [](QWidget* parent, int copyId, const QList<int>& ids, bool annualVolume) {
        return EditCopies(parent, copyId, ids, annualVolume, false, {});
    };
    hooks.editWithdrawnCopies = [](QWidget* parent, int copyId, const QList<int>& ids, const QStringList& withdrawalIds) {
        return EditCopies(parent, copyId, ids, false, true, withdrawalIds);
    };
    // The loan card's "I&nfo" on a periodical issue: the issue dialog, read-only.
    CKarWyp::s_showIssue = [](QWidget* parent, int copyId) {
        CPeriodicalCopyDlg dlg(parent, &VeyApp().m_mainConnection);
        dlg.m_nCopyId = copyId;
        dlg.m_bReadOnly = true;
        dlg.exec();
    };

    DescriptionViewHooks& views = DescriptionViewServices();
    views.contains = [](int descriptionId) {
        CVEY2000App* app = CVEY2000App::Instance();
        if (!app || app->m_selectedStatement.GetSelectedId() <= 0)
            return -1;
        const int r = app->m_selectedStatement.ContainsDescription(descriptionId);
        return r == -1 ? 1 : (r == 0 ? 0 : -1);
    };
    views.add = AddToStatement;
    views.remove = [](int descriptionId) {
        CVEY2000App* app = CVEY2000App::Instance();
        if (!app || app->m_selectedStatement.RemoveDescription(descriptionId) < 0)
            return false;
        BroadcastStatementChange(app->m_selectedStatement.GetSelectedId(), descriptionId);
        return true;
    };
    // A statement changed elsewhere: every card view sets its statement buttons again.
    // A bank description's card for a plain look (Enter in the bank statement's contents).
    StatementRefresh::Instance().showBankDescription = [](int opisId, QWidget* parent) {
        CDescriptionTextDlg dlg(parent, &VeyApp().m_mainConnection, &VeyApp().m_bankConnection);
        dlg.m_nOpisId = opisId;
        dlg.m_bViewOnly = true;
        dlg.exec();
    };
    static QMetaObject::Connection cardRefresh;
    if (!cardRefresh)
        cardRefresh = QObject::connect(&StatementRefresh::Instance(), &StatementRefresh::refreshDescriptionCard, [](int, int) {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* card = qobject_cast<COpisShowKartaForm*>(w))
                    card->SetStatementButtons();
        });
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
