// The device side of the print engine: margins in the profile, the printer and its page set-up, the
// printout through the print dialog, and the preview window.

#include "CVEYPrinter.h"
#include "UiHelpers.h"

#include "db/AppContext.h"
#include "CVEYPrintPrev.h"
#include "CVEYStatGrid.h"
#include "db/VeyMessageBox.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QWidget>

namespace {

std::unique_ptr<QPrinter>& AppPrinterSlot()
{
    static std::unique_ptr<QPrinter> printer;
    return printer;
}

CVEYPrinter::PrintDialogHook& DialogHook()
{
    static CVEYPrinter::PrintDialogHook hook;
    return hook;
}

// The system's default printer with its defaults, or a PDF file on A4 without printer margins when the
// machine has no printer.
std::unique_ptr<QPrinter> MakeDefaultPrinter()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (!info.isNull() && !info.printerName().isEmpty()) {
        printer->setPrinterName(info.printerName());
    }
    if (printer->outputFormat() != QPrinter::NativeFormat || info.isNull()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setPageSize(QPageSize(QPageSize::A4));
        printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }
    printer->setFullPage(false);
    return printer;
}

} // namespace

// ---- Construction --------------------------------------------------------------------------------

CVEYPrinter::CVEYPrinter()
{
    ReadMargins();
    ResetContent();
}

CVEYPrinter::~CVEYPrinter()
{
    if (CVEYPrintPrev* preview = m_preview.data()) {
        preview->DetachPrinter();
        m_preview = nullptr;
        QMetaObject::invokeMethod(preview, &QWidget::close, Qt::QueuedConnection);
    }
    m_fonts.clear();
    m_fontPoints.clear();
    m_brushes.clear();
    m_items.clear();
    m_dc = nullptr;
}

void CVEYPrinter::ReadMargins()
{
    // Each side on its own: a side the profile does not hold yet (a first run) gets margins every printer
    // can print within (many cannot print the paper's last few millimetres) and is written to the profile,
    // where the page set-up shows and changes it. A side the user saved is kept, 0 too; a side whose text
    // is not a margin (damaged by hand, negative) prints with the same safe margin rather than none, and
    // its text stays in the profile until the page set-up saves a new one.
    CAppContext& app = VeyApp();
    const QString section = QStringLiteral("Margins");
    const struct {
        const char* key;
        int CVEYPrintRect::*side;
    } sides[] = {{"left", &CVEYPrintRect::left},
                 {"top", &CVEYPrintRect::top},
                 {"right", &CVEYPrintRect::right},
                 {"bottom", &CVEYPrintRect::bottom}};
    for (const auto& s : sides) {
        const QString key = QLatin1String(s.key);
        const int saved = app.GetProfileInt(section, key, -1);
        m_Margins.*s.side = saved >= 0 ? saved : kFirstRunMargin;
        if (app.GetProfileString(section, key).isNull())
            app.WriteProfileInt(section, key, m_Margins.*s.side);
    }
}

void CVEYPrinter::WriteMargins()
{
    CAppContext& app = VeyApp();
    app.WriteProfileInt(QStringLiteral("Margins"), QStringLiteral("left"), m_Margins.left);
    app.WriteProfileInt(QStringLiteral("Margins"), QStringLiteral("top"), m_Margins.top);
    app.WriteProfileInt(QStringLiteral("Margins"), QStringLiteral("right"), m_Margins.right);
    app.WriteProfileInt(QStringLiteral("Margins"), QStringLiteral("bottom"), m_Margins.bottom);
}

// ---- The printer ---------------------------------------------------------------------------------

QPrinter& CVEYPrinter::ApplicationPrinter()
{
    std::unique_ptr<QPrinter>& slot = AppPrinterSlot();
    if (!slot) {
        slot = MakeDefaultPrinter();
        // The printer goes with the application object, before the print system shuts down.
        if (QCoreApplication::instance())
            qAddPostRoutine([] { AppPrinterSlot().reset(); });
    }
    return *slot;
}

QString CVEYPrinter::ApplicationTitle()
{
    return QStringLiteral("VEY Lumetra");
}

CVEYPrinter::PrintDialogHook CVEYPrinter::SetPrintDialogHook(PrintDialogHook hook)
{
    PrintDialogHook previous = DialogHook();
    DialogHook() = std::move(hook);
    return previous;
}

void CVEYPrinter::CopyPrinterSettings(const QPrinter& from, QPrinter& to)
{
    if (from.outputFormat() == QPrinter::PdfFormat) {
        to.setOutputFormat(QPrinter::PdfFormat);
    } else {
        to.setOutputFormat(QPrinter::NativeFormat);
        to.setPrinterName(from.printerName());
    }
    to.setOutputFileName(from.outputFileName());
    to.setFullPage(from.fullPage());
    to.setPageLayout(from.pageLayout());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
}

namespace {

// A PDF file for the printout in the user's documents folder (the home folder when there is none), named
// after the printout; a name already taken gets a number.
QString PdfFileFor(const QString& documentName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString base = documentName.trimmed();
    base.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|\\x00-\\x1f]+")), QStringLiteral(" "));
    base = base.simplified();
    if (base.isEmpty())
        base = CVEYPrinter::ApplicationTitle();
    QString path = QDir(folder).filePath(base + QStringLiteral(".pdf"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(QStringLiteral("%1 (%2).pdf").arg(base, QString::number(n)));
    return path;
}

bool MachineHasPrinter()
{
    return !QPrinterInfo::availablePrinterNames().isEmpty();
}

} // namespace

bool CVEYPrinter::CanPrintTo(const QPrinter& printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        if (!printer.outputFileName().trimmed().isEmpty())
            return true;
        VeyMessageBox(QStringLiteral("Nie wydrukowano: nie podano nazwy pliku PDF."), Vey::MB_OK | Vey::MB_ICONEXCLAMATION);
        return false;
    }
    if (!printer.printerName().isEmpty() && QPrinterInfo::availablePrinterNames().contains(printer.printerName()))
        return true;
    VeyMessageBox(MachineHasPrinter()
                      ? QStringLiteral("Nie wydrukowano: nie wybrano drukarki.")
                      : QStringLiteral("Nie wydrukowano: na tym komputerze nie ma drukarki. Wybierz wydruk do pliku PDF."),
                  Vey::MB_OK | Vey::MB_ICONEXCLAMATION);
    return false;
}

void CVEYPrinter::TellPdfFile(const QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().trimmed().isEmpty())
        return;
    VeyMessageBox(QStringLiteral("Wydruk zapisano w pliku PDF:\n") + QDir::toNativeSeparators(printer.outputFileName()),
                  Vey::MB_OK | Vey::MB_ICONINFORMATION);
}

bool CVEYPrinter::RunPrintDialog(QPrinter& printer, const QString& documentName, QWidget* parent,
                                 const std::function<void(QPrintDialog&)>& options)
{
    // The dialog reads the printer when it is made: the PDF file is named before.
    if (!MachineHasPrinter() || printer.outputFormat() == QPrinter::PdfFormat) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        if (printer.outputFileName().trimmed().isEmpty() || QFileInfo::exists(printer.outputFileName()))
            printer.setOutputFileName(PdfFileFor(documentName));
    }
    for (;;) {
        QPrintDialog dialog(&printer, parent);
        if (options)
            options(dialog);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        if (CanPrintTo(printer))
            return true;
    }
}

// The printer object takes the application's printer as its own device.
void CVEYPrinter::SelectDefaultPrinter()
{
    auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    CopyPrinterSettings(ApplicationPrinter(), *device);
    if (!device->isValid()) {
        m_printerDevice.reset();
        m_dc = nullptr;
        m_printerSelected = false;
        return;
    }
    m_printerDevice = std::move(device);
    m_dc = m_printerDevice.get();
    m_printerSelected = true;
    PrepareDC(true);
}

bool CVEYPrinter::PageSetup(bool silent, bool landscape, QWidget* parent)
{
    std::unique_ptr<QPrinter>& slot = AppPrinterSlot();
    if (silent) {
        // The default printer's own settings, as the dialog gives them without showing.
        ApplicationPrinter();
        slot = MakeDefaultPrinter();
        slot->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // Nobody chose margins here: those the user saved stay in the profile, whatever margins this
        // printout set for itself (the global statistics' own, or margins read before the user changed
        // them in another window).
        SelectDefaultPrinter();
        return true;
    }
    // The dialog works on a copy: Cancel leaves the program's printer as it was.
    std::unique_ptr<QPrinter> work;
    if (landscape) {
        work = MakeDefaultPrinter();
        work->setPageOrientation(QPageLayout::Landscape);
    } else {
        work = std::make_unique<QPrinter>(QPrinter::HighResolution);
        CopyPrinterSettings(ApplicationPrinter(), *work);
    }
    // The dialog shows the report margins; the printer keeps only its own minimum margins.
    work->setPageMargins(QMarginsF(m_Margins.left / 10.0, m_Margins.top / 10.0, m_Margins.right / 10.0, m_Margins.bottom / 10.0),
                         QPageLayout::Millimeter);
    QPageSetupDialog dialog(work.get(), parent);
    if (landscape) {
        for (const char* name : {"portrait", "landscape", "reverseLandscape", "reversePortrait"})
            if (auto* button = dialog.findChild<QAbstractButton*>(QLatin1String(name)))
                button->setEnabled(false);
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QMarginsF m = work->pageLayout().margins(QPageLayout::Millimeter);
    m_Margins.left = qRound(m.left() * 10);
    m_Margins.top = qRound(m.top() * 10);
    m_Margins.right = qRound(m.right() * 10);
    m_Margins.bottom = qRound(m.bottom() * 10);
    WriteMargins();
    const QMarginsF minimum = work->pageLayout().minimumMargins();
    work->setPageMargins(work->outputFormat() == QPrinter::PdfFormat ? QMarginsF(0, 0, 0, 0) : minimum,
                         work->pageLayout().units());
    ApplicationPrinter();
    slot = std::move(work);
    SelectDefaultPrinter();
    return true;
}

void CVEYPrinter::SetDC(QPaintDevice* dc)
{
    if (!dc)
        dc = m_printerDevice.get();
    if (dc == m_dc) {
        PrepareDC(false);
        return;
    }
    m_dc = dc;
    PrepareDC(true);
}

void CVEYPrinter::PrepareDC(bool rebuild)
{
    if (rebuild)
        RecreateFonts();
    m_layout.x = m_Margins.left;
    m_layout.y = m_Margins.top;
    if (!m_dc)
        return;
    const CVEYPrintRect rect(m_Margins.left, m_Margins.top, m_dc->widthMM() * 10 - m_Margins.right,
                             m_dc->heightMM() * 10 - m_Margins.bottom);
    if (!(rect == m_printRect))
        m_pageCount = -1;
    m_printRect = rect;
}

void CVEYPrinter::RecreateFonts()
{
    for (int i = 0; i < m_fonts.size(); ++i) {
        const QFont& f = m_fonts[i];
        m_fonts[i] = NewFont(m_fontPoints.value(i), f.weight(), f.italic(), f.underline(), f.strikeOut(), f.family());
    }
}

// ---- Printing ------------------------------------------------------------------------------------

// One page by the content: the item list, or the statistics grid in its current view.
void CVEYPrinter::DrawStatPage(int page)
{
    if (m_contentMode == 1 && m_statGrid) {
        switch (m_statGrid->GetViewMode()) {
        case CVEYStatGrid::BarView:
            PrintStatGridBars();
            return;
        case CVEYStatGrid::PieView:
            PrintStatGridPie();
            return;
        default:
            break;
        }
    }
    PrintPage(page);
}

bool CVEYPrinter::PrintDoc()
{
    m_printing = true;
    m_lastPrintStatus = 0;
    m_dc = nullptr;

    auto device = std::make_unique<QPrinter>(QPrinter::HighResolution);
    CopyPrinterSettings(ApplicationPrinter(), *device);
    if (!device->isValid()) {
        VeyMessageBox(QStringLiteral("CVEYPrinter::PrintDoc() CreatePrinterDC Err"));
        m_printing = false;
        m_dc = m_printerDevice.get();
        return false;
    }
    m_printerDevice = std::move(device);
    QPrinter* printer = m_printerDevice.get();
    m_dc = printer;
    PrepareDC(true);

    const int count = GetPageCount();
    int from = 1;
    int to = count;
    bool accepted;
    const bool askedUser = !DialogHook();
    if (!askedUser) {
        accepted = DialogHook()(*printer, from, to);
    } else {
        accepted = RunPrintDialog(*printer, m_Title, nullptr, [&](QPrintDialog& dialog) {
            dialog.setMinMax(1, count);
            dialog.setFromTo(1, count);
            dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
            QObject::connect(&dialog, &QDialog::accepted, [&] {
                if (dialog.printRange() == QAbstractPrintDialog::PageRange) {
                    from = dialog.fromPage();
                    to = dialog.toPage();
                }
            });
        });
    }
    if (!accepted) {
        m_printing = false;
        return true;
    }
    // A device chosen otherwise than in the dialog (a batch, a test) is checked as well.
    if (!CanPrintTo(*printer)) {
        m_printing = false;
        m_lastPrintStatus = -1;
        return false;
    }
    // The dialog may have changed the paper: the pages are laid out again.
    m_pageCount = -1;
    PrepareDC(true);
    const int pages = GetPageCount();
    if (from < 1)
        from = 1;
    if (to < from || to > pages)
        to = pages;
    printer->setDocName(ApplicationTitle() + QLatin1Char(' ') + m_Title);

    QPainter painter;
    bool ok = painter.begin(printer);
    if (ok) {
        m_painter = &painter;
        SetDC(printer);
        for (int page = from; page <= to; ++page) {
            if (page > from && !printer->newPage()) {
                ok = false;
                break;
            }
            PrepareDC(false);
            RecreateFonts();
            DrawStatPage(page);
        }
        m_painter = nullptr;
        if (ok) {
            ok = painter.end();
        } else {
            printer->abort();
            painter.end();
        }
    }
    m_lastPrintStatus = ok ? 1 : -1;
    m_printing = false;
    if (ok && askedUser)
        TellPdfFile(*printer);
    return ok;
}

// ---- Preview -------------------------------------------------------------------------------------

void CVEYPrinter::PrintPreview(QWidget* owner)
{
    m_owner = owner;
    m_printing = true;
    if (m_previewOpen && m_preview) {
        BringUpWindow(m_preview);
        m_preview->setFocus();
        return;
    }
    QWidget* mainWindow = qobject_cast<QWidget*>(VeyApp().m_mainWindow);
    // The preview notes the main window's state before the window goes.
    auto* preview = new CVEYPrintPrev(this, mainWindow, owner);
    if (mainWindow)
        mainWindow->hide();
    m_preview = preview;
    m_previewOpen = true;
    preview->setWindowTitle(ApplicationTitle() + QStringLiteral(" - ") + m_Title);
    VeyApp().m_mainWindow = preview;
    preview->showMaximized();
    preview->StartPreview();
}

CVEYPrintPrev* CVEYPrinter::GetPreview() const
{
    return m_preview.data();
}

int CVEYPrinter::BeginPrinting(QPaintDevice* dc)
{
    if (dc != m_dc)
        SetDC(dc);
    PrepareDC(false);
    return m_printing ? GetPageCount() : -1;
}

void CVEYPrinter::PrintInfoPage(QPaintDevice* dc, int page)
{
    if (dc != m_dc)
        SetDC(dc);
    PrepareDC(false);
    RecreateFonts();
    DrawStatPage(page);
}

void CVEYPrinter::EndPrinting()
{
    if (m_previewOpen)
        m_dc = m_printerDevice.get();
}
