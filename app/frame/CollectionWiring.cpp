/*
 * Registers the three collection windows, hands their dialogs to the modules that need them, and
 * puts the copies and withdrawals windows in front of the main print commands. printDocument
 * considers only the active child window, while printShown searches the open windows for the owner
 * of a given printer. Both pass the request to the handler installed before them when neither form
 * matches, so the order of installation decides who is asked first.
 */
#include "CollectionWiring.h"

#include "DocTemplateTable.h"
#include "MainFrameServices.h"
#include "app/admin/CAcquisitionsPrintout.h"
#include "app/settings/CParamHost.h"
#include "collection/CAcquisitionsPrintDlg.h"
#include "collection/CAkcesjaForm.h"
#include "collection/CInventoryBookDlg.h"
#include "collection/CKsinwForm.h"
#include "collection/CUbytkiForm.h"
#include "collection/CWithdrawCopyDlg.h"
#include "ui/CVEYPrinter.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {

bool RunAcquisitionsRange(AcquisitionsParams& params)
{
    CAcquisitionsPrintDlg dlg(QApplication::activeWindow());
    // The parameters are written only after acceptance, so cancelling leaves the caller's values
    // untouched.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    params.bookId = dlg.m_nBookId;
    params.fromNumber = dlg.m_nFrom;
    params.toNumber = dlg.m_nTo;
    params.opening = dlg.m_strIntro;
    params.closing = dlg.m_strSummary;
    return true;
}

// The collection window of the active MDI child (the copies window or the withdrawals register) when it
// holds a laid-out printout.
template <typename Form>
Form* ActiveWindowWithPrintout()
{
    // With no active window in the application there is nothing to search. Otherwise each MDI area
    // below it contributes at most its one active child.
    QWidget* window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    for (QMdiArea* area : window->findChildren<QMdiArea*>()) {
        if (QMdiSubWindow* sub = area->activeSubWindow()) {
            auto* form = qobject_cast<Form*>(sub->widget());
            // The form may be the child's own widget or sit deeper inside it, so both places are
            // tried.
            if (!form)
                form = sub->findChild<Form*>();
            // A form without a printout does not end the search; the next MDI area is still
            // examined.
            if (form && form->HasPrintout())
                return form;
        }
    }
    return nullptr;
}

// The collection window of any open window whose printer is the one given.
template <typename Form>
Form* WindowPrintingOn(const CVEYPrinter& printer)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren returns descendants only, so a form that is itself a top-level window needs
        // this separate test.
        if (auto* form = qobject_cast<Form*>(top); form && &form->Printer() == &printer)
            return form;
        for (Form* form : top->findChildren<Form*>()) {
            // Identity is decided by address: two printers with equal settings still belong to
            // different forms.
            if (&form->Printer() == &printer)
                return form;
        }
    }
    return nullptr;
}

} // namespace

void InstallCollection(const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory)
{
    setFactory(DOC_INVENTORY_BOOKS, [](const QString&) -> QWidget* { return new CKsinwForm; });
    setFactory(DOC_WITHDRAWALS, [](const QString&) -> QWidget* { return new CUbytkiForm; });
    setFactory(DOC_ACCESSIONS, [](const QString&) -> QWidget* { return new CAkcesjaForm; });
    SettingsHost().runInventoryBookDialog = RunInventoryBookDialog;
    AcquisitionsRangeDialog() = RunAcquisitionsRange;
    CopiesHooks().withdrawCopies = [](QWidget* parent, int bookId, const QList<int>& copies, bool listMode, int& number,
                                      QString& numbers, int& handedOver) {
        return RunWithdrawCopyDialog(parent, nullptr, bookId, copies, listMode, number, numbers, handedOver);
    };
    MainFrameServices& services = FrameServices();
    // The capture is evaluated before the assignment, so previous is the old handler and not this
    // lambda, which would otherwise call itself without end.
    services.printDocument = [previous = services.printDocument] {
        // The copies window is asked before the withdrawals register, and the older handler runs
        // only if neither has a printout in an active child.
        if (CKsinwForm* copies = ActiveWindowWithPrintout<CKsinwForm>())
            copies->PrintPrepared();
        else if (CUbytkiForm* withdrawals = ActiveWindowWithPrintout<CUbytkiForm>())
            withdrawals->PrintPrepared();
        else if (previous)
            previous();
    };
    services.printShown = [previous = services.printShown](CVEYPrinter& shown) {
        if (CKsinwForm* copies = WindowPrintingOn<CKsinwForm>(shown)) {
            copies->PrintPrepared();
            return true;
        }
        if (CUbytkiForm* withdrawals = WindowPrintingOn<CUbytkiForm>(shown)) {
            withdrawals->PrintPrepared();
            return true;
        }
        // An empty previous handler gives false, telling the caller that the printer was not
        // handled.
        return previous && previous(shown);
    };
}
