// The printouts of the books and loans lists: the overdue and loans lists of a scope (one reader, a class,
// all pupils, all teachers) and the reservations list, laid out on the controller's printer.
#include "CLstKsi.h"
#include "ui/CommandButton.h"

#include "CReaderReportScopeDlg.h"
#include "CReaderReports.h"
#include "CUDS.h"
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYGrid.h"
#include "ui/CVEYPrinter.h"
#include "ui/PrintDrawText.h"
#include "ui/CVEYComboBox.h"

#include <QComboBox>
#include <QDateTime>
#include <cmath>

using namespace VeyDT;

namespace {

// Shared flags for one-line cells; callers add DT_CENTER or DT_RIGHT where a column needs other
// than the default alignment.
constexpr int kSingle = DT_SINGLELINE | DT_VCENTER;
const QString kArial = QStringLiteral("Arial");

// Sets the page header and the numbered footer shared by both printouts. The fonts are given by
// index, in the order of the AddFont calls, so a caller must have added at least four fonts: the
// header uses index 3, the footer index 0. Both printouts call this only after all rows have been
// read.
void HeaderAndFooter(CVEYPrinter& p, const QString& header)
{
    p.m_bHeader = true;
    p.m_bHeaderFirstPage = true;
    p.m_Header.m_Text = header;
    p.m_Header.m_Height = 80;
    p.m_Header.m_Font = 3;
    p.m_Header.m_Format = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
    p.m_bFooter = true;
    p.m_Footer.m_Text.clear();
    p.m_Footer.m_Height = 60;
    p.m_Footer.m_Font = 0;
    p.m_Footer.m_Format = DT_SINGLELINE | DT_BOTTOM | DT_RIGHT;
    p.m_Footer.m_Borders = 0;
    p.m_PageNumberMode = 8;
    p.m_bPageNumberFirstPage = true;
    p.m_PageLabel = QStringLiteral("Strona");
}

// Drops trailing white space only and keeps leading blanks. It serves the right-aligned number
// column of the reservations, where "12  " would otherwise end left of the other numbers.
QString TrimRight(QString s)
{
    while (!s.isEmpty() && s.back().isSpace())
        s.chop(1);
    return s;
}
} // namespace

// Set-up 11 prints its marked or current reservations at once. Modes 2 and 4 first ask for a scope
// and pass it to PrintScope; in any other state the call does nothing.
void CLstKsi::OnDrukuj()
{
    if (m_aNum == 11) {
        // Rows without marks are enough, because PrintReservations then marks the current row
        // itself.
        if (m_grid->MarkCount() > 0 || GridHasRows(m_grid))
            PrintReservations();
        else
            VeyMessageBox(QStringLiteral("Wybierz pozycje do wydruku."));
        return;
    }
    if (m_Typ != 2 && m_Typ != 4)
        return;
    // Any index other than 1, including -1 for no selection, counts as kind 0.
    const int kind = m_kinds->currentIndex() == 1 ? 1 : 0;
    QString initial;
    // The scope dialog starts its search from the current row's text. The wanted column lies one
    // further right when the settings name a group of schools; an empty grid leaves the search
    // empty.
    if (GridHasRows(m_grid))
        initial = m_grid->GetCellText(GroupOfSchools() ? 2 : 1, m_grid->GetCurRow()).trimmed();
    int scope = 0;
    QString text;
    bool ok = false;
    if (m_chooseScope) {
        ok = m_chooseScope(this, kind, initial, scope, text);
    } else {
        CReaderReportScopeDlg dlg(this);
        dlg.m_fullList = false;
        dlg.m_kind = kind;
        dlg.m_initialSearch = initial;
        ok = dlg.exec() == QDialog::Accepted;
        scope = dlg.m_resultCode;
        text = dlg.m_resultText;
    }
    if (ok)
        PrintScope(scope, text);
}

// Turns the scope into a page header and an SQL condition, counts the matching rows, and only then
// prints. The count and the list use the same condition on RAPZAL2, so the two must stay in step.
bool CLstKsi::PrintScope(int scope, const QString& text)
{
    const bool overdue = m_Typ == 2;
    const QString notFound = overdue ? QStringLiteral("Nie znaleziono zaległości.") : QStringLiteral("Nie znaleziono wypożyczeń.");
    if (scope == 0) {
        VeyMessageBox(notFound, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return false;
    }
    // The two lists do not overlap: a loan due today fails "<" and passes ">=", so it is in the
    // loans list and not yet overdue. The text ends in AND, so each branch that goes on must
    // append a condition.
    QString condition = (overdue ? QStringLiteral("DT_ZWR<'") : QStringLiteral("DT_ZWR>='")) + Today() + QStringLiteral("' AND ");
    QString header;
    if (scope > 0) {
        header = (overdue ? QStringLiteral("Lista zaległości czytelnika ") : QStringLiteral("Lista wypożyczeń czytelnika ")) + text;
        // The reader is matched by id; the text only goes into the header, so readers of the same
        // name are not mixed.
        condition += QStringLiteral("ID=%1").arg(scope);
    } else if (scope == -1) {
        header = overdue ? QStringLiteral("Lista zaległości - uczniowie") : QStringLiteral("Lista wypożyczeń - uczniowie ");
        condition += ReaderGroups::PupilSql();
    } else if (scope == -2) {
        header = overdue ? QStringLiteral("Lista zaległości - nauczyciele") : QStringLiteral("Lista wypożyczeń - nauczyciele ");
        condition += ReaderGroups::TeacherSql();
    } else if (scope == -3) {
        // For a class the text serves twice, as the end of the header and as the source of the
        // condition.
        header = (overdue ? QStringLiteral("Lista zaległości klasy ") : QStringLiteral("Lista wypożyczeń klasy ")) + text;
        condition += ReaderReports::ClassCondition(text);
    } else {
        return false;
    }
    CUDS* uds = GetUDS();
    int n = 0;
    QString error;
    // Counted on the desk's cursor when there is one, else on the main connection: a list is never
    // "not found" because nothing counted it.
    const QString count = QStringLiteral("SELECT COUNT(*) FROM RAPZAL2 WHERE ") + condition;
    // A failed count is reported as a read failure, so an n still at 0 is not mistaken for an
    // empty list.
    if (!(uds ? uds->GetSQLInt(count, n, &error) : Sql::ScalarInt(&VeyApp().m_mainConnection, count, n, nullptr, &error))) {
        Sql::TellReadFailure(overdue ? QStringLiteral("liczby zaległości") : QStringLiteral("liczby wypożyczeń"), error);
        return false;
    }
    // Stopping here spares the user the page setup and preview for a list with no rows.
    if (n < 1) {
        VeyMessageBox(notFound, Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return false;
    }
    return PrintLoansList(header, condition, overdue ? QStringLiteral("Lista zaległości") : QStringLiteral("Lista wypożyczeń"));
}

// Lays the rows out as they arrive, with a heading whenever the reader changes. The query order
// therefore decides the blocks: a reader's rows share one heading only while they are adjacent.
bool CLstKsi::PrintLoansList(const QString& header, const QString& condition, const QString& docName)
{
    CVEYPrinter* pp = Printer();
    if (!pp)
        return false;
    CVEYPrinter& p = *pp;
    // The page setup hook is optional; when it is set and returns false, printing ends before
    // anything is laid out.
    if (ReaderReports::s_pageSetup && !ReaderReports::s_pageSetup(p, this))
        return false;
    p.Reset();
    p.m_Title = docName;
    // AddText picks these by index: 0 for plain cells, 1 for bold cells, 2 for block headings, 3
    // for the page header. Inserting a font in between would shift them all.
    p.AddFont(10, 400, false, false, false, kArial);
    p.AddFont(10, 700, false, false, false, kArial);
    p.AddFont(12, 700, false, false, false, kArial);
    p.AddFont(12, 700, false, true, false, kArial);
    // The printout follows the grid's current sort order. The trimmed copy only serves the test
    // below; PrintOrder gets the original.
    const QString order = m_grid->m_orderBy;
    QString trimmedOrder = order;
    while (!trimmedOrder.isEmpty() && trimmedOrder.front().isSpace())
        trimmedOrder.remove(0, 1);
    // Kind headings are printed only when RODZAJ is the leading sort key, since in another order
    // the same kind could come up again and again.
    const bool byKind = trimmedOrder.startsWith(QStringLiteral("RODZAJ"), Qt::CaseInsensitive);
    CSQLQuery q;
    q.SetConnection(&VeyApp().m_mainConnection);
    QString previousKind;
    int previousReader = 0;
    bool first = true;
    const bool ran = q.Execute(QStringLiteral("SELECT SZK, KLASA, NAZIM, NUMER, DT_WYP, DT_ZWR, OPIS_TYTUL, OPIS_AUTOR, RODZAJ, "
                                              "ID FROM RAPZAL2 WHERE ") +
                                   condition + PrintOrder(order),
                               1);
    // The numbers passed to GetString and GetInt follow the SELECT list, from 0 for SZK to 9 for
    // ID. A failed Execute skips the reading and leaves whole false.
    const bool whole = ran && q.ReadRows([&](int) {
        const QString nazim = q.GetString(2);
        const QString kind = q.GetString(8);
        // A block per reader, not per name: two pupils of one name are two readers.
        const int reader = q.GetInt(9);
        bool newReader = first || reader != previousReader;
        // The first flag matters when the first row has an empty kind: it equals the initial
        // previousKind and would otherwise get no heading.
        if (byKind && (first || kind != previousKind)) {
            p.NewLine(25);
            auto* item = p.AddText(QStringLiteral("Rodzaj literatury : ") + kind, -100, 60, CVEYPrintItem::Flow, 2,
                                   DT_SINGLELINE | DT_BOTTOM);
            if (item)
                item->m_Borders = 0;
            p.NewLine();
            // A new kind repeats the reader heading even for the same reader: if reader 7 ends one
            // kind and starts the next, the heading appears under both.
            newReader = true;
            previousKind = kind;
        }
        if (newReader) {
            p.NewLine(20);
            // The widths 70, 15 and 15 match the row cells below, where 15 + 55 makes the 70, so
            // both date headings stand over their columns.
            p.AddText(q.GetString(0) + QStringLiteral(" ") + q.GetString(1) + QStringLiteral(", ") + nazim, -70, 80,
                      CVEYPrintItem::Flow, 2, kSingle);
            p.AddText(QStringLiteral("Data wyp."), -15, 80, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER);
            p.AddText(QStringLiteral("Termin zw."), -15, 80, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER);
            p.NewLine();
            previousReader = reader;
        }
        first = false;
        p.AddText(QStringLiteral("Nr: ") + q.GetString(3), -15, 80, CVEYPrintItem::Flow, 0, kSingle);
        p.AddText(q.GetString(6) + QStringLiteral(" / ") + q.GetString(7), -55, 80, CVEYPrintItem::Flow, 0, kSingle);
        p.AddText(q.GetString(4), -15, 80, CVEYPrintItem::Flow, 0, kSingle | DT_CENTER);
        p.AddText(q.GetString(5), -15, 80, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER);
        p.NewLine();
    });
    // The error text is fetched before the query is closed, so the message does not depend on what
    // Close keeps.
    const QString error = q.GetErrorText();
    q.Close();
    if (!whole) {
        // A list that could not be read, or broke off, is not shown as the whole list.
        Sql::TellReadFailure(m_Typ == 2 ? QStringLiteral("listy zaległości") : QStringLiteral("listy wypożyczeń"), error);
        return false;
    }
    HeaderAndFooter(p, header);
    if (ReaderReports::s_preview)
        ReaderReports::s_preview(p, this);
    return true;
}

// Prints the marked reservations as a table, one row each, with rows one or two text lines high.
// It returns false when the page setup is refused or the read fails.
bool CLstKsi::PrintReservations()
{
    CVEYPrinter* pp = Printer();
    if (!pp)
        return false;
    CVEYPrinter& p = *pp;
    p.m_Margins = CVEYPrintRect(100, 100, 100, 100);
    // This comes before the current row is marked, so a refusal here leaves no mark to undo.
    if (ReaderReports::s_pageSetup && !ReaderReports::s_pageSetup(p, this))
        return false;
    bool markedHere = false, broken = false;
    // With nothing marked, the current row is marked for the time of the printout. markedHere
    // records this, so marks set by the user are left alone at the end.
    if (m_grid->MarkCount() == 0 && GridHasRows(m_grid)) {
        m_grid->MarkRow(m_grid->GetCurRow(), true, false);
        markedHere = true;
    }
    p.Reset();
    p.m_Title = QStringLiteral("Lista zamówień");
    p.AddFont(8, 400, false, false, false, kArial);
    p.AddFont(8, 700, false, false, false, kArial);
    p.AddFont(10, 700, false, false, false, kArial);
    p.AddFont(10, 700, false, true, false, kArial);
    p.AddFont(8, 400, false, false, false, QStringLiteral("Arial Narrow"));
    const int grey = p.AddBrush(QBrush(QColor(224, 224, 224)));
    CVEYPrintRect area = p.GetPrintRect();
    CVEYPrintRect probe(0, 0, area.Width(), area.Height());
    // Height of one text line in font 0, taken from letters with accents above and tails below.
    // The minimum of 1 keeps the division by D further down valid.
    const int D = qMax(1, p.CalcTextRect(probe, QStringLiteral("ABCDWLKJjpqygŃŚŻŹ"), 0, DT_WORDBREAK).Height());
    // Height the text needs when wrapped at the given width. The result may exceed the height
    // passed in, and the checks for overlong titles rely on that.
    auto measure = [&p](const QString& text, int width, int height, int font) {
        CVEYPrintRect r(0, 0, width, height);
        return p.CalcTextRect(r, text, font, DT_WORDBREAK).Height();
    };

    QStringList ids;
    // The keys of the marks are WOL_ID values. The printed order comes from NUMER, not from the
    // order of marking.
    for (auto it = m_grid->m_numMarks.cbegin(); it != m_grid->m_numMarks.cend(); ++it)
        ids << QString::number(it.key());
    CSQLQuery q;
    q.SetConnection(&VeyApp().m_mainConnection);
    QString error;
    // With SELECT * the cell positions used below depend on the column order of LSTZAM.
    if (!ids.isEmpty() && !q.Execute(QStringLiteral("SELECT * FROM LSTZAM WHERE WOL_ID IN (") + ids.join(QLatin1Char(',')) +
                                         QStringLiteral(") ORDER BY NUMER"),
                                     1)) {
        broken = true;
        error = q.GetErrorText();
    } else if (!ids.isEmpty()) {
        // These widths are repeated in the row cells below (8, 9, 23, 19, 19, 9, 14); change both
        // together or the headings leave their columns.
        const struct {
            const char* text;
            int width;
        } heads[] = {{"Syg.", 8}, {"Nr inw.", 9}, {"Tytuł", 23}, {"Hasło", 19}, {"Nazwisko i imię", 19},
                     {"Szk./Klasa", 9}, {"Data i godz. odb.", 14}};
        for (const auto& h : heads)
            p.AddText(QString::fromUtf8(h.text), -h.width, 60, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER, grey);
        p.NewLine();
        const QString ellipsis = QStringLiteral("(") + QChar(0x2026) + QStringLiteral(")");
        broken = !q.ReadRows([&](int) {
            // LSTZAM by position: 0 NUMER, 1 OPIS_TYTUL, 2 OPIS_AUTOR, 3 NAZIM, 4 SZKKLA, 5 DT_ODB, 6 GODZ, 15 ZKS_SYGNAT.
            QString title = q.GetString(1);
            int rowH = D;
            bool twoLines = false;
            const int th = measure(title, 390, 0, 0);
            // Rounds the height to whole lines. With D = 20, a height of 28 gives 1.4 and stays
            // one line, while 30 gives 1.5, rounds to 2 and makes the row 40 high.
            if (th > D && int(std::floor(double(th) / D + 0.5)) >= 2) {
                rowH = 2 * D;
                twoLines = true;
                if (measure(title, 390, 2 * D, 0) > 2 * D) {
                    QString cut = title;
                    // Shortens the title one character at a time until it fits two lines together
                    // with the ellipsis; the loop also ends when nothing is left.
                    while (!cut.isEmpty() && measure(cut + ellipsis, 390, 2 * D, 0) > 2 * D)
                        cut.chop(1);
                    title = cut + ellipsis;
                }
            }
            const QString author = q.GetString(2), sig = q.GetString(15), reader = q.GetString(3);
            const bool authorTall = measure(author, 300, rowH, 0) > D;
            // The signature is measured with font 4 because it is printed in that narrower font.
            const bool sigTall = measure(sig, 140, rowH, 4) > D;
            const bool readerTall = measure(reader, 300, rowH, 0) > D;
            // One tall cell raises the whole row to two lines. Unlike the title, these three texts
            // are wrapped but not shortened.
            if (authorTall || sigTall || readerTall)
                rowH = 2 * D;
            p.AddText(sig, -8, rowH, CVEYPrintItem::Flow, 4, DT_RIGHT | DT_VCENTER | (sigTall ? DT_WORDBREAK : DT_SINGLELINE));
            p.AddText(TrimRight(q.GetString(0)), -9, rowH, CVEYPrintItem::Flow, 0, DT_RIGHT | kSingle);
            p.AddText(title, -23, rowH, CVEYPrintItem::Flow, 0, twoLines ? (DT_WORDBREAK | DT_TOP | DT_LEFT) : kSingle);
            p.AddText(author, -19, rowH, CVEYPrintItem::Flow, 0, authorTall ? (DT_WORDBREAK | DT_TOP | DT_LEFT) : kSingle);
            p.AddText(reader, -19, rowH, CVEYPrintItem::Flow, 0, readerTall ? (DT_WORDBREAK | DT_VCENTER) : kSingle);
            p.AddText(q.GetString(4), -9, rowH, CVEYPrintItem::Flow, 0, kSingle);
            p.AddText(q.GetString(5) + QStringLiteral(" ") + q.GetString(6), -14, rowH, CVEYPrintItem::Flow, 0,
                      kSingle | DT_CENTER);
            p.NewLine();
        });
        error = q.GetErrorText();
        q.Close();
    }
    // Done before the failure check, so the temporary mark goes away whether or not the list could
    // be read.
    if (markedHere) {
        m_grid->ClearMarks();
        m_grid->viewport()->update();
    }
    if (broken) {
        Sql::TellReadFailure(QStringLiteral("listy zamówień"), error);
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The date comes from Today(), which m_today can replace, while the time is read from the
    // system clock.
    HeaderAndFooter(p, QStringLiteral("Lista zamówień ") + Today() + QStringLiteral(" ") + now.toString(QStringLiteral("HH:mm")));
    if (ReaderReports::s_preview)
        ReaderReports::s_preview(p, this);
    return true;
}
