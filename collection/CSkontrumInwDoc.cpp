/*
 * Keeps the state behind the stocktaking window: the mode, the stocktaking's id and the flag that
 * tells the old storage from the new. An id of 0 means "not looked up yet", and the getters then
 * search for the open stocktaking. Id and flag are written together, because an id has a meaning
 * only within its own storage. Reports go through replaceable hooks, and closing calls the
 * procedure of the storage in use.
 */
#include "CSkontrumInwDoc.h"

#include "CStocktakingReportListDlg.h"
#include "StocktakingReport.h"
#include "StocktakingStore.h"

#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

StocktakingWindowHooks& StocktakingWindowServices()
{
    // One shared set, made at the first call and handed out by reference, so a hook replaced by a
    // caller stays replaced for later calls. openDescription starts empty and has to be tested
    // before use.
    static StocktakingWindowHooks hooks = [] {
        StocktakingWindowHooks h;
        h.report = StocktakingReport::PrintReport;
        h.legacyReport = StocktakingReport::PrintLegacyReport;
        return h;
    }();
    return hooks;
}

CSkontrumInwDoc::CSkontrumInwDoc(CSQLConnection* connection) : m_connection(connection) {}

bool CSkontrumInwDoc::PrintReport(int holdingCheckId, int kind, QWidget* parent)
{
    const StocktakingWindowHooks& hooks = StocktakingWindowServices();
    return hooks.report && hooks.report(m_printer, m_connection, holdingCheckId, kind, parent);
}

bool CSkontrumInwDoc::PrintLegacyReport(int skontrumId, int bookId, QWidget* parent)
{
    const StocktakingWindowHooks& hooks = StocktakingWindowServices();
    return hooks.legacyReport && hooks.legacyReport(m_printer, m_connection, skontrumId, bookId, parent);
}

bool CSkontrumInwDoc::Print()
{
    if (m_printer.PrintDoc())
        return true;
    VeyMessageBox(QStringLiteral("Podczas wydruku wystąpił błąd"), Vey::MB_OK | Vey::MB_ICONERROR);
    return false;
}

QString CSkontrumInwDoc::MakePrintedOnText()
{
    return Stocktaking::MakePrintedOnText();
}

void CSkontrumInwDoc::OnNewDocument()
{
    m_nCurGrid = 0;
    m_nHoldingCheckId = 0;
    m_bLegacy = false;
}

bool CSkontrumInwDoc::OnOpenDocument(const QString& path)
{
    bool ok = false;
    // Surrounding blanks are accepted, so " 1 " gives mode 1. An empty or non-numeric text leaves
    // ok false and is refused like "3"; m_nCurGrid then keeps its former value.
    const int mode = path.trimmed().toInt(&ok);
    m_nHoldingCheckId = 0;
    if (!ok || mode < 0 || mode > 2) {
        VeyMessageBox(QStringLiteral("Niewłaściwa wartość 'm_nCurGrid'"), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    m_nCurGrid = mode;
    if (mode == 1)
        FindActiveStocktaking();
    if (mode == 2) {
        // The reports: the stocktaking chosen in the report list; Cancel opens no window.
        int id = 0;
        bool legacy = false;
        if (!CStocktakingReportListDlg::Choose(nullptr, id, legacy) || id <= 0)
            return false;
        SetHoldingCheck(id, legacy);
    }
    return true;
}

int CSkontrumInwDoc::FindActiveStocktaking()
{
    const Stocktaking::Active a = Stocktaking::FindActiveStocktaking(m_connection);
    m_nHoldingCheckId = a.id;
    m_bLegacy = a.legacy;
    return a.id;
}

int CSkontrumInwDoc::GetHoldingCheckId()
{
    // While the id is 0 each call searches the database again. After a successful Close this would
    // look for another open stocktaking, so a caller that still needs the closed one must put it
    // back with SetHoldingCheck.
    if (m_nHoldingCheckId <= 0)
        FindActiveStocktaking();
    return m_nHoldingCheckId;
}

bool CSkontrumInwDoc::IsLegacy()
{
    if (m_nHoldingCheckId <= 0)
        FindActiveStocktaking();
    return m_bLegacy;
}

void CSkontrumInwDoc::SetHoldingCheck(int id, bool legacy)
{
    m_nHoldingCheckId = id;
    m_bLegacy = legacy;
}

bool CSkontrumInwDoc::Close(const QString& endDate, const QString& startNote, const QString& endNote,
                            const QString& committee, const QString& committeeNotes, const QString& inspectionBasis,
                            const QString& attachments)
{
    Logger log(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"));
    if (IsLegacy()) {
        QStringList messages;
        // The old storage takes just the end date and the end note; the other fields are not
        // passed on.
        const int rc = Stocktaking::CloseLegacy(m_connection, endDate, endNote, &messages);
        if (rc == 0) {
            m_nHoldingCheckId = 0;
            m_nCurGrid = 2;
            return true;
        }
        const QString text = rc == 1 ? QStringLiteral("Nie ma aktywnego skontrum.")
                                     : QStringLiteral("Błąd zamknięcia skontrum. ") + messages.join(QLatin1Char(' '));
        log.WriteLine(text);
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    const int id = GetHoldingCheckId();
    QString error;
    if (!Stocktaking::CloseHoldingCheck(
            m_connection, id,
            Stocktaking::CloseFields{endDate, startNote, endNote, committee, committeeNotes, inspectionBasis, attachments}, &error)) {
        const QString text = QStringLiteral("Błąd zamknięcia skontrum o ID=%1 ").arg(id);
        // The detailed error goes to the log, while the user sees the text with the id.
        log.WriteLine(text + error);
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    m_nHoldingCheckId = 0;
    m_nCurGrid = 2;
    return true;
}
