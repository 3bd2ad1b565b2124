/*
 * Holds the wording and counting rules shared by the stocktaking reports, and runs the steps
 * around printing them. Each Print function asks for the options and page set-up, has a Build
 * function lay the pages into the printer, and opens the preview only if that succeeded. A false
 * result therefore means a cancelled step as well as a failed one. The hooks, one shared set, can
 * replace the dialogs and the preview and supply the status window.
 */
#include "StocktakingReport.h"

#include "CStocktakingPrintOptionsDlg.h"

#include "db/Convert.h"
#include "db/Logger.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYPrinter.h"

#include <QWidget>

#include <QPageLayout>
#include <QPrinter>

#include <cmath>

namespace StocktakingReport {

int StatusSums::Count() const
{
    int n = 0;
    for (int s = 1; s <= 5; ++s)
        n += count[s];
    return n;
}

QString Word(bool inwentaryzacja)
{
    return inwentaryzacja ? QStringLiteral("inwentaryzacji") : QStringLiteral("skontrum");
}

QString Participle(bool inwentaryzacja)
{
    return inwentaryzacja ? QStringLiteral("przeprowadzonej") : QStringLiteral("przeprowadzonego");
}

QString ListTitle(int kind, bool inwentaryzacja)
{
    // A kind without a title, the protocol included, gives an empty text, and PrintReport uses
    // that to refuse unknown kinds.
    switch (kind) {
    case ReportShortages: return QStringLiteral("Lista braków");
    case ReportInventoried: return QStringLiteral("Lista pozycji zainwentaryzowanych");
    case ReportNotSubject:
        return inwentaryzacja ? QStringLiteral("Lista pozycji niepodlegających inwentaryzacji")
                              : QStringLiteral("Lista pozycji niepodlegających skontrum");
    case ReportInventoryList: return QStringLiteral("Spis inwentarzowy");
    default: return QString();
    }
}

QString ListLetter(int kind)
{
    switch (kind) {
    case ReportShortages: return QStringLiteral("B");
    case ReportInventoried: return QStringLiteral("Z");
    case ReportNotSubject: return QStringLiteral("N");
    default: return QString();
    }
}

QString StatusMark(int status)
{
    // Status 1 has no case of its own and shares "?" with unknown values.
    switch (status) {
    case 2: return QStringLiteral("!");
    case 3: return QStringLiteral("v");
    case 4: return QStringLiteral("U");
    case 5: return QStringLiteral("W");
    default: return QStringLiteral("?");
    }
}

int CountedStatus(int status)
{
    // The result is always 1 to 5, a valid index into the StatusSums arrays: 3 stays 3, while 0
    // and 7 become 5.
    return status >= 1 && status <= 4 ? status : 5;
}

QString TitleCell(const QString& title)
{
    // Only the exact length counts: titles of 49 or 51 characters come back unchanged.
    if (title.size() == 50)
        return title + QStringLiteral("(\u2026)");
    return title;
}

int WrappedLines(int height, int lineHeight)
{
    // Guards the division below; without a usable line height the text counts as one line.
    if (lineHeight <= 0)
        return 1;
    // A height of 50 with lines of 20 is 2.5 and gives 3 lines; 49 is 2.45 and gives 2.
    return int(std::floor(double(height) / lineHeight + 0.5));
}

QString WithoutEmptyMark(const QString& name)
{
    QString text = name;
    // "Główna ()" becomes "Główna": the brackets go first, then trimmed takes the space left
    // before them.
    text.remove(QStringLiteral("()"));
    return text.trimmed();
}

QString BooksText(CSQLConnection* connection, int holdingCheckId, QList<int>* order, bool* ok)
{
    QList<QStringList> rows;
    if (order)
        order->clear();
    // Set to false first and to true only after the read, so an empty text with ok true means a
    // scope without books, not a failure.
    if (ok)
        *ok = false;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT KSINW_ID, KSINW_NAZWA || ' (' || RTRIM(KSINW_WYR_LIT) || ')' FROM KSIEGA_INW "
                                  "WHERE KSINW_ID IN (SELECT inventorybookid FROM HOLDINGCHECKINVBOOK WHERE holdingcheckid = %1) "
                                  "ORDER BY KSINW_NUM, KSINW_ID")
                       .arg(holdingCheckId),
                   rows))
        return QString();
    QStringList names;
    for (const QStringList& r : rows) {
        // Names and ids are appended from the same row, which keeps the two lists parallel.
        names << WithoutEmptyMark(r.value(1));
        if (order)
            order->append(r.value(0).toInt());
    }
    if (ok)
        *ok = true;
    return names.join(QStringLiteral(", "));
}

QString WaysText(CSQLConnection* connection, int holdingCheckId, bool* ok)
{
    QList<QStringList> rows;
    if (ok)
        *ok = false;
    // IN never matches a NULL wayacquisitionid, so the copies without a way are missing from these
    // rows and are counted separately below.
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT SPN_TEKST FROM SPOS_NAB WHERE SPN_ID IN (SELECT wayacquisitionid FROM HOLDINGCHECKWAYACQ "
                                  "WHERE holdingcheckid = %1) ORDER BY SPN_NUM, SPN_ID")
                       .arg(holdingCheckId),
                   rows))
        return QString();
    // The number of ways in the whole dictionary, compared below with those in the scope.
    int all = -1;
    if (!Sql::ScalarInt(connection, QStringLiteral("SELECT count(*) FROM SPOS_NAB"), all))
        return QString();
    // The scope's row for the copies without a way of acquisition.
    int withoutWay = 0;
    if (!Sql::ScalarInt(connection,
                        QStringLiteral("SELECT count(*) FROM HOLDINGCHECKWAYACQ WHERE holdingcheckid = %1 AND wayacquisitionid IS NULL")
                            .arg(holdingCheckId),
                        withoutWay))
        return QString();
    if (ok)
        *ok = true;
    // "All ways" only when the copies without a way were taken too: otherwise they were neither counted
    // nor listed, and the ways taken are named.
    if (all == rows.size() && withoutWay > 0)
        return QStringLiteral("wszystkie sposoby");
    // With five ways in the dictionary and all five in the scope, but no row for copies without a
    // way, the five names are listed.
    QStringList names;
    for (const QStringList& r : rows)
        names << r.value(0);
    // Comes last, after the named ways in their SPN_NUM order.
    if (withoutWay > 0)
        names << QStringLiteral("bez sposobu nabycia");
    return names.join(QStringLiteral(", "));
}

// ---- printing ----------------------------------------------------------------------------------------

Hooks& ReportHooks()
{
    // Created on the first call and shared by every report, so a hook set once stays in force
    // until it is replaced.
    static Hooks hooks;
    return hooks;
}

namespace {

// The options dialog and the page set-up: false when the user cancelled either.
bool AskOptionsAndPage(CVEYPrinter& printer, StocktakingPrintOptions& options, bool protocolMode, QWidget* parent)
{
    Hooks& hooks = ReportHooks();
    // Starts from the defaults each time, so nothing the caller had in options reaches the dialog.
    options = StocktakingPrintOptions();
    // An unset hook tests false, and the real dialog is asked instead.
    if (hooks.options) {
        if (!hooks.options(options, protocolMode, parent))
            return false;
    } else if (!CStocktakingPrintOptionsDlg::Ask(options, protocolMode, parent)) {
        return false;
    }
    // Set before the set-up step, which may still change them, and set again for every report.
    printer.m_Margins = CVEYPrintRect(150, 100, 100, 100);
    if (hooks.pageSetup)
        return hooks.pageSetup(printer, parent);
    // Reached only without a pageSetup hook. It changes the application's shared printer, so an
    // orientation left from an earlier print does not carry over.
    CVEYPrinter::ApplicationPrinter().setPageOrientation(QPageLayout::Portrait);
    return printer.PageSetup(false, false, parent);
}

void ShowPreview(CVEYPrinter& printer, QWidget* parent)
{
    Hooks& hooks = ReportHooks();
    if (hooks.preview)
        hooks.preview(printer, parent);
    else
        printer.PrintPreview(parent);
}

void Status(const QString& text, bool show)
{
    // Without a status hook the text is shown nowhere and the report goes on.
    if (ReportHooks().status)
        ReportHooks().status(text, show);
}

} // namespace

void ReportReadFailure(int stocktakingId)
{
    const QString text = QStringLiteral("Nie udało się odczytać pozycji skontrum o ID=%1. Raport nie został przygotowany.")
                             .arg(stocktakingId);
    // The line is logged before the box opens, so the record does not wait for the user.
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(QStringLiteral("[StocktakingReport] ") + text);
    VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONERROR);
}

bool PrintReport(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId, int kind, QWidget* parent)
{
    // The protocol has its own options mode and builder, so it leaves before the title check,
    // which would refuse it.
    if (kind == ReportProtocol)
        return PrintProtocol(printer, connection, holdingCheckId, parent);
    // An unknown kind stops before any dialog appears. The wording flag does not matter here, as
    // only emptiness is tested.
    if (ListTitle(kind, false).isEmpty())
        return false;
    StocktakingPrintOptions options;
    if (!AskOptionsAndPage(printer, options, false, parent))
        return false;
    const QString text = QStringLiteral("Generowanie raportu...");
    Status(text, true);
    const bool built = BuildList(printer, connection, holdingCheckId, kind, options);
    // Hidden before the result is looked at, so the status window also goes away when the build
    // fails.
    Status(text, false);
    if (!built)
        return false;
    ShowPreview(printer, parent);
    return true;
}

bool PrintProtocol(CVEYPrinter& printer, CSQLConnection* connection, int holdingCheckId, QWidget* parent)
{
    StocktakingPrintOptions options;
    // Protocol mode, in which only the wording is left to choose.
    if (!AskOptionsAndPage(printer, options, true, parent))
        return false;
    // No message is needed here, since BuildProtocol tells the user itself when figures cannot be
    // read.
    if (!BuildProtocol(printer, connection, holdingCheckId, options))
        return false;
    ShowPreview(printer, parent);
    return true;
}

bool PrintLegacyReport(CVEYPrinter& printer, CSQLConnection* connection, int skontrumId, int bookId, QWidget* parent)
{
    StocktakingPrintOptions options;
    if (!AskOptionsAndPage(printer, options, false, parent))
        return false;
    // bookId goes through unchanged, so a value below 1 still means every book.
    if (!BuildLegacy(printer, connection, skontrumId, bookId, options))
        return false;
    ShowPreview(printer, parent);
    return true;
}

} // namespace StocktakingReport
