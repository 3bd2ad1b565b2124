/*
 * Installs the report commands and the printer hook, all holding the main window through a
 * QPointer. If that window is gone, reports use the active window as parent.
 */
#include "CollectionReportsWiring.h"

#include "CMainFrame.h"
#include "MainFrameServices.h"
#include "collection/CollectionReportHooks.h"
#include "collection/CollectionReportsEntry.h"

#include <QApplication>
#include <QPointer>

void InstallCollectionReports(CMainFrame& frame)
{
    QPointer<CMainFrame> f(&frame);
    MainFrameServices& s = FrameServices();
    s.collectionValue = [f](int mode) { RunCollectionValueReport(f ? f.data() : QApplication::activeWindow(), mode); };
    s.collectionStructure = [f] { RunCollectionStructureReport(f ? f.data() : QApplication::activeWindow()); };
    s.descriptionCount = [f] { RunDescriptionCount(f ? f.data() : QApplication::activeWindow()); };
    // Unlike the reports, this has no fallback: without the frame the printer is not registered.
    CollectionReportPrinterHook() = [f](CVEYPrinter* printer) {
        if (f)
            f->SetForeignPrinter(printer);
    };
}
