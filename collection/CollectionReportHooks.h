#pragma once
// What the collection reports need of the application around them: the main window's registration of
// the printer of the report dialog that is open (so that the main print command prints the report), and
// the way their dialogs are run one inside another (tests replace it to look into each dialog).

#include <functional>

class CVEYPrinter;
class QDialog;

// Called with the open report dialog's printer, and with null when that dialog goes.
std::function<void(CVEYPrinter*)>& CollectionReportPrinterHook();

// Runs a dialog of the collection reports modally and gives its result; null runs exec().
std::function<int(QDialog&)>& CollectionReportDialogRunner();
int RunCollectionReportDialog(QDialog& dialog);

// Registers a report dialog's printer for the dialog's lifetime.
class CollectionReportPrinterRegistration {
public:
    CollectionReportPrinterRegistration() = default;
    ~CollectionReportPrinterRegistration();
    CollectionReportPrinterRegistration(const CollectionReportPrinterRegistration&) = delete;
    CollectionReportPrinterRegistration& operator=(const CollectionReportPrinterRegistration&) = delete;
    void Register(CVEYPrinter* printer);

private:
    bool m_registered = false;
};
