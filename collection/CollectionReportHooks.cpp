/*
 * Holds two replaceable callbacks as function-local statics, returned by reference so that other
 * code can assign them, and the registration object that uses the printer one.
 */
#include "CollectionReportHooks.h"

#include <QDialog>

std::function<void(CVEYPrinter*)>& CollectionReportPrinterHook()
{
    static std::function<void(CVEYPrinter*)> hook;
    return hook;
}

std::function<int(QDialog&)>& CollectionReportDialogRunner()
{
    static std::function<int(QDialog&)> runner;
    return runner;
}

int RunCollectionReportDialog(QDialog& dialog)
{
    if (const auto& runner = CollectionReportDialogRunner())
        return runner(dialog);
    return dialog.exec();
}

CollectionReportPrinterRegistration::~CollectionReportPrinterRegistration()
{
    if (m_registered && CollectionReportPrinterHook())
        CollectionReportPrinterHook()(nullptr);
}

void CollectionReportPrinterRegistration::Register(CVEYPrinter* printer)
{
    // Without a hook m_registered stays false, so the destructor sends no null for a printer that
    // was never announced.
    if (m_registered || !CollectionReportPrinterHook())
        return;
    CollectionReportPrinterHook()(printer);
    m_registered = true;
}
