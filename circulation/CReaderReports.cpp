/*
 * Builds the printed reports about readers and shows them. RunReport turns a numeric code into one
 * builder call; the builder fills the controller's shared printer and answers whether the result
 * may be previewed. The two loan reports count their rows first and share LoanLines for the body,
 * while the others lay out their own rows. Builders add fonts in a fixed order and name them by
 * position, so the AddFont order and the font numbers have to change together.
 */
#include "CReaderReports.h"

#include "CCzyt.h"
#include "CReaderReportScopeDlg.h"
#include "CUDS.h"
#include "CUDSWindows.h"
#include "db/AppContext.h"
#include "db/Convert.h"
#include "db/CSQLQuery.h"
#include "db/ReaderGroups.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"
#include "ui/CVEYPrinter.h"
#include "ui/PrintDrawText.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

using namespace VeyDT;

namespace ReaderReports {

// An empty function counts as consent, because RunReport tests it before the call.
std::function<bool(CVEYPrinter&, QWidget*)> s_pageSetup = [](CVEYPrinter& p, QWidget* parent) {
    return p.PageSetup(false, false, parent);
};
std::function<void(CVEYPrinter&, QWidget*)> s_preview = [](CVEYPrinter& p, QWidget* parent) { p.PrintPreview(parent); };

namespace {
constexpr int kSingle = DT_SINGLELINE | DT_VCENTER;
const QString kArial = QStringLiteral("Arial");

CSQLConnection* Main()
{
    return &VeyApp().m_mainConnection;
}

// The font is a position in the printer's font list, so 3 needs at least four fonts added before.
// The builders call this last, once the body has been laid out.
void PageHeader(CVEYPrinter& p, const QString& title, int font)
{
    p.m_bHeader = true;
    p.m_bHeaderFirstPage = true;
    p.m_Header.m_Text = title;
    p.m_Header.m_Height = 80;
    p.m_Header.m_Font = font;
    p.m_Header.m_Format = kSingle | DT_LEFT;
    p.m_Header.m_Borders = CVEYPrintItem::BorderBottom;
    p.m_PageNumberMode = 2;
    p.m_bPageNumberFirstPage = true;
    p.m_PageLabel = QStringLiteral("Strona");
}

// An id of zero or less means that no user was recorded and gives a text without brackets. Having
// no controller gives the same text as a removed user.
QString UserText(int userId)
{
    if (userId <= 0)
        return QStringLiteral("brak danych");
    CUDS* uds = GetUDS();
    return QStringLiteral("[") +
           (uds ? uds->GetNameById(userId, QStringLiteral("użytkownik usunięty")) : QStringLiteral("użytkownik usunięty")) +
           QStringLiteral("]");
}

// The number of loans the report would list; -1 when they cannot be counted (the user has been told what
// could not be read).
int Count(const QString& sql, const QString& what)
{
    int n = 0;
    QString error;
    const bool read = GetUDS() ? GetUDS()->GetSQLInt(sql, n, &error) : Sql::ScalarInt(Main(), sql, n, nullptr, &error);
    if (!read) {
        Sql::TellReadFailure(what, error);
        return -1;
    }
    // Negative results stand for failure, so a negative number from a read that succeeded is
    // reported as no loans.
    return n < 0 ? 0 : n;
}

// Loans status and analytic card: one group per reader, one line per loan.
// False when the loans could not be read whole.
// readerColumn: the view's column of the reader's id; a block starts with each reader, not with each name.
bool LoanLines(CVEYPrinter& p, const QString& view, const QString& readerColumn, const QString& condition, int readerWidth,
               int captionWidth, int titleWidth)
{
    CSQLQuery q;
    q.SetConnection(Main());
    int previous = 0;
    // Without this flag a reader whose id is 0 would get no heading, being equal to the starting
    // value of previous.
    bool first = true;
    // Sorting by the reader's id after A keeps one reader's lines together even when two readers
    // share the same A; the heading test below depends on it. The texts go into one arg call, so a
    // percent sign with a digit inside the condition is not taken for another placeholder.
    const bool ran = q.Execute(QStringLiteral("SELECT SZK, KLASA, NAZIM, NUMER, DT_WYP, DT_ZWR, OPIS_TYTUL, OPIS_AUTOR, %3 "
                                              "FROM %1 WHERE %2 ORDER BY A, %3, DT_WYP, NUMER")
                                   .arg(view, condition, readerColumn),
                               1);
    // ReadRows runs just when Execute succeeded, and whole needs both, so a read broken off
    // halfway counts as a failure.
    const bool whole = ran && q.ReadRows([&](int) {
        const QString nazim = q.GetString(2);
        const int reader = q.GetInt(8);
        if (first || reader != previous) {
            p.NewLine(20);
            p.AddText(q.GetString(0) + QStringLiteral(" ") + q.GetString(1) + QStringLiteral(", ") + nazim, -readerWidth, 80,
                      CVEYPrintItem::Flow, 2, kSingle);
            p.AddText(QStringLiteral("Data wyp."), -captionWidth, 80, CVEYPrintItem::Flow, 0, kSingle | DT_CENTER);
            p.AddText(QStringLiteral("Termin zw."), -captionWidth, 80, CVEYPrintItem::Flow, 0, kSingle | DT_CENTER);
            p.NewLine();
            previous = reader;
            first = false;
        }
        p.AddText(QStringLiteral("Nr: ") + q.GetString(3), -captionWidth, 80, CVEYPrintItem::Flow, 0, kSingle);
        p.AddText(q.GetString(6) + QStringLiteral(" / ") + q.GetString(7), -titleWidth, 80, CVEYPrintItem::Flow, 0, kSingle);
        p.AddText(q.GetString(4), -captionWidth, 80, CVEYPrintItem::Flow, 0, kSingle | DT_CENTER);
        p.AddText(q.GetString(5), -captionWidth, 80, CVEYPrintItem::Flow, 0, kSingle | DT_CENTER);
        p.NewLine();
    });
    // The error text is fetched before Close, while the query still holds the state of the failed
    // read.
    const QString error = q.GetErrorText();
    q.Close();
    if (!whole)
        Sql::TellReadFailure(QStringLiteral("wypożyczeń"), error);
    return whole;
}

// Position 0 is the font of the loan lines, 2 that of the reader headings and 3 that of the page
// header.
void LoanFonts(CVEYPrinter& p)
{
    p.AddFont(10, 400, false, false, false, kArial);
    p.AddFont(10, 400, false, false, false, kArial);
    p.AddFont(12, 700, false, false, false, kArial);
    p.AddFont(12, 700, false, true, false, kArial);
    p.SetDefaultBorders(0);
}
} // namespace

// Joining NULL to a text gives NULL in SQL, so without COALESCE readers lacking a school or class
// would drop out. A reader with no school in class 4A matches " 4A", leading blank included.
QString ClassCondition(const QString& classText)
{
    return QStringLiteral("COALESCE(SZK, '') || ' ' || COALESCE(KLASA, '') = %1").arg(Sql::QuoteLiteral(classText));
}

// Counting comes before Reset, so an empty or unreadable list leaves the printer's content as it
// was. RunReport counts before the page set-up as well; this count serves direct calls and loans
// that vanish meanwhile.
bool BuildLoansStatus(CVEYPrinter& p, const QString& title, const QString& condition)
{
    const int found = Count(QStringLiteral("SELECT COUNT(*) FROM RAPZAL2 WHERE ") + condition, QStringLiteral("liczby wypożyczeń"));
    if (found < 0)
        return false;
    if (found == 0) {
        VeyMessageBox(QStringLiteral("Nie znaleziono wypożyczeń."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return false;
    }
    p.Reset();
    p.m_Title = QStringLiteral("Wypożyczenia");
    LoanFonts(p);
    if (!LoanLines(p, QStringLiteral("RAPZAL2"), QStringLiteral("ID"), condition, 70, 15, 55))
        return false;
    PageHeader(p, title, 3);
    return true;
}

// Takes the same path as BuildLoansStatus on another view, whose reader id is in CZ_ID. The widths
// still add up: 76 + 12 + 12 and 12 + 64 + 12 + 12.
bool BuildAnalyticCard(CVEYPrinter& p, const QString& title, const QString& condition)
{
    const int found = Count(QStringLiteral("SELECT COUNT(*) FROM karana2 WHERE ") + condition, QStringLiteral("karty analitycznej czytelnika"));
    if (found < 0)
        return false;
    if (found == 0) {
        VeyMessageBox(QStringLiteral("Karta analityczna czytelnika jest pusta."));
        return false;
    }
    p.Reset();
    p.m_Title = QStringLiteral("Wypożyczenia");
    LoanFonts(p);
    if (!LoanLines(p, QStringLiteral("karana2"), QStringLiteral("CZ_ID"), condition, 76, 12, 64))
        return false;
    PageHeader(p, title, 3);
    return true;
}

bool BuildPasswords(CVEYPrinter& p, const QString& title, const QString& condition)
{
    p.Reset();
    p.m_Title = title;
    p.AddFont(8, 400, false, false, false, kArial);
    p.AddFont(10, 400, false, false, false, kArial);
    QList<QStringList> rows;
    if (!Sql::Rows(Main(),
                   QStringLiteral("SELECT NAZIM, HASLO FROM uCZYTL WHERE %1 AND HASLO::text LIKE 'vey%' ORDER BY NAZIM")
                       .arg(condition),
                   rows)) {
        VeyMessageBox(QStringLiteral("Nie można odczytać haseł czytelników."), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    int inLine = 0;
    for (const QStringList& r : rows) {
        // The name cell has no right border and the next cell no left one, so the pair looks like
        // one box. A pair takes 22 + 11 = 33, and three of them fill 99 of the 100 in a line.
        p.AddText(r.value(0), -22, 50, CVEYPrintItem::Flow, 0, kSingle)
            ->SetBorders(CVEYPrintItem::BorderLeft | CVEYPrintItem::BorderTop | CVEYPrintItem::BorderBottom);
        p.AddText(r.value(1), -11, 50, CVEYPrintItem::Flow, 0, kSingle | DT_RIGHT)
            ->SetBorders(CVEYPrintItem::BorderTop | CVEYPrintItem::BorderRight | CVEYPrintItem::BorderBottom);
        if (++inLine == 3) {
            p.NewLine();
            inLine = 0;
        }
    }
    // Closes a line holding one or two pairs. After six rows inLine is back at 0 and no further
    // break is added.
    if (inLine)
        p.NewLine();
    PageHeader(p, title, 1);
    return true;
}

// The reader is loaded before Reset, so a failed load leaves the printer's content as it was. Font
// 0 is for the body, 3 for the headings and 4 for the legal text.
bool BuildPersonalData(CVEYPrinter& p, int readerId)
{
    CCzyt c;
    if (c.LoadById(readerId) != Loaded::Row) {
        VeyMessageBox(QStringLiteral("Błąd odczytu danych czytelnika."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return false;
    }
    p.Reset();
    p.m_Title = QStringLiteral("Raport danych osobowych : ") + c.GetNazw() + QStringLiteral(" ") + c.GetImie();
    p.AddFont(10, 400, false, false, false, kArial);
    p.AddFont(10, 400, false, false, false, kArial);
    p.AddFont(12, 400, false, false, false, kArial);
    p.AddFont(12, 700, false, true, false, kArial);
    p.AddFont(8, 400, false, false, false, kArial);
    p.SetDefaultBorders(0);
    p.m_Margins = CVEYPrintRect(40, 50, 40, 50);
    const int width = p.GetPrintRect().Width();
    auto line = [&](const QString& text, int font = 0) {
        p.AddText(text, -100, 60, CVEYPrintItem::Flow, font, kSingle);
        p.NewLine();
    };
    // Measures the wrapped text with the font and flag it is then drawn with, so the two calls
    // must agree. Ten units are added and 60 is the least height: a measured 45 gives 60, a
    // measured 140 gives 150.
    auto block = [&](const QString& text, int font = 0) {
        CVEYPrintRect r(0, 0, width, 0);
        const int h = qMax(60, p.CalcTextRect(r, text, font, DT_WORDBREAK).Height() + 10);
        p.AddText(text, -100, h, CVEYPrintItem::Flow, font, DT_WORDBREAK);
        p.NewLine();
    };
    const QString prefix = QStringLiteral("   - ");
    auto orNone = [](const QString& v) { return v.isEmpty() ? QStringLiteral("brak danych") : v; };
    line(QString());
    // The height of 240 is fixed, not measured as in block, so a longer text needs a new figure.
    p.AddText(QStringLiteral("Raport sporządzony na podstawie ROZPORZĄDZENIA PARLAMENTU EUROPEJSKIEGO I RADY (UE) 2016/679 z dnia "
                             "27 kwietnia 2016 r.. w sprawie obowiązku informowania osób, których dane dotyczą, o tożsamości "
                             "administratora i celach przetwarzania oraz innych informacji mających zapewnić rzetelność i "
                             "przejrzystość przetwarzania w stosunku do osób, których sprawa dotyczy, a także prawa takich osób "
                             "do uzyskania potwierdzenia i informacji o przetwarzanych danych osobowych ich dotyczących."),
              -100, 240, CVEYPrintItem::Flow, 4, DT_WORDBREAK);
    p.NewLine();
    line(QStringLiteral("Sporządzono dla:"), 3);
    line(QStringLiteral("Imię: ") + c.GetImie());
    line(QStringLiteral("Nazwisko: ") + c.GetNazw());
    line(QStringLiteral("Informacje o przetwarzaniu danych:"), 3);
    line(prefix + QStringLiteral("data pierwszego wprowadzenia danych do systemu: ") + orNone(c.GetDataPr()));
    line(prefix + QStringLiteral("użytkownik wprowadzający dane osobowe do systemu: ") + UserText(c.GetUserPrId()));
    line(prefix + QStringLiteral("źródło danych: "));
    block(orNone(c.GetBdZrdlDn()));
    line(prefix + QStringLiteral("informacje o odbiorcach:"));
    block(orNone(c.GetBdInfoDb()));
    line(prefix + QStringLiteral("informacje o wyrażonym sprzeciwie:"));
    block(orNone(c.GetBdSprz()));
    line(prefix + QStringLiteral("data sporządzenia raportu: ") + DateFromToday(0));
    CUDS* uds = GetUDS();
    const QString user = uds ? uds->Windows().m_userName : QString();
    line(prefix + QStringLiteral("Użytkownik sporządzający raport: ") + orNone(user));
    // The inner call gives "0008" and the outer one "16.00.0008". The byte array behind constData
    // lives to the end of the full expression; keeping just the pointer in a variable would leave
    // it dangling.
    line(prefix + QStringLiteral("system informatyczny, za pomocą którego raport został sporządzony: VEYLumetra ") +
         QString::asprintf("%d.%.2d.%s", 16, 0, QString::asprintf("%.2d%.2d", 0, 8).toLatin1().constData()));
    PageHeader(p, QStringLiteral("Raport o danych osobowych"), 3);
    return true;
}

// Both reads come before Reset, so neither failure disturbs the printer. A reader without changes
// is no failure: the table is printed with one blank row and the result is true.
bool BuildChangeRegister(CVEYPrinter& p, int readerId)
{
    CCzyt c;
    if (c.LoadById(readerId) != Loaded::Row) {
        VeyMessageBox(QStringLiteral("Błąd odczytu danych czytelnika."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
        return false;
    }
    QList<QStringList> rows;
    // The left join keeps changes whose user no longer exists. The id in the sort settles the
    // order of changes with the same DT_ZM.
    if (!Sql::Rows(Main(),
                   QStringLiteral("SELECT r.DT_ZM, u.USER_NAME FROM REJ_ZM r "
                                  "LEFT JOIN USERS u ON u.USER_ID = r.USER_ID WHERE r.CZ_ID = %1 ORDER BY r.DT_ZM, r.ID")
                       .arg(readerId),
                   rows)) {
        VeyMessageBox(QStringLiteral("Nie można odczytać rejestru zmian danych czytelnika."), Vey::MB_OK | Vey::MB_ICONERROR);
        return false;
    }
    p.Reset();
    const QString name = c.GetNazw() + QStringLiteral(" ") + c.GetImie();
    p.m_Title = QStringLiteral("Rejestr zmian danych osobowych : ") + name;
    p.AddFont(10, 400, false, false, false, kArial);
    p.AddFont(10, 700, false, false, false, kArial);
    p.AddFont(12, 700, false, false, false, kArial);
    p.AddFont(12, 700, false, true, false, kArial);
    p.AddFont(8, 700, false, false, false, kArial);
    const int grey = p.AddBrush(QBrush(QColor(238, 238, 238)));
    p.m_Margins = CVEYPrintRect(40, 50, 40, 40);
    p.SetDefaultBorders(0);
    auto line = [&](const QString& text) {
        p.AddText(text, -100, 60, CVEYPrintItem::Flow, 0, kSingle);
        p.NewLine();
    };
    line(QStringLiteral("Data pierwszego wprowadzenia danych do systemu: ") +
         (c.GetDataPr().isEmpty() ? QStringLiteral("brak danych") : c.GetDataPr()));
    line(QStringLiteral("Użytkownik wprowadzający dane osobowe do systemu: ") + UserText(c.GetUserPrId()));
    line(QString());
    p.SetDefaultBorders(CVEYPrintItem::BorderAll);
    p.AddText(QStringLiteral("Lp"), -12, 60, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER, grey);
    p.AddText(QStringLiteral("Data modyfikacji"), -44, 60, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER, grey);
    p.AddText(QStringLiteral("Użytkownik"), -44, 60, CVEYPrintItem::Flow, 1, kSingle | DT_CENTER, grey);
    p.NewLine();
    if (rows.isEmpty())
        rows.append(QStringList{QString(), QString()});
    int n = 0;
    for (const QStringList& r : rows) {
        ++n;
        // A row without a date shows no number but still uses one up: if the second of three rows
        // has no date, the column reads 1, blank, 3. The filler row for an empty register stays
        // blank in the same way.
        const bool empty = r.value(0).isEmpty();
        p.AddText(empty ? QString() : QString::number(n), -12, 60, CVEYPrintItem::Flow, 0, kSingle | DT_CENTER);
        p.AddText(r.value(0), -44, 60, CVEYPrintItem::Flow, 0, kSingle);
        p.AddText(r.value(1), -44, 60, CVEYPrintItem::Flow, 0, kSingle);
        p.NewLine();
    }
    PageHeader(p, QStringLiteral("Rejestr zmian danych czytelnika ") + name, 3);
    p.m_bFooter = true;
    p.m_Footer.m_Text = QStringLiteral("Wydrukowano z VEYLumetra ") +
                        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    p.m_Footer.m_Height = 60;
    p.m_Footer.m_Font = 4;
    p.m_Footer.m_Format = kSingle | DT_LEFT;
    p.m_Footer.m_Borders = 0;
    return true;
}

// A code of zero or more is itself the reader's id for the loans status, and reader is ignored.
// Codes -1 to -3 give the loans status of pupils, teachers or a class, -4 and -5 the password
// lists, -6 the personal data, -7 the register and -8 the analytic card; these last three use
// reader.
void RunReport(QWidget* parent, int code, const QString& text, int reader)
{
    CUDS* uds = GetUDS();
    if (!uds)
        return;
    CVEYPrinter& p = uds->Printer();
    bool ready = false;
    // On Cancel the builder does not run. The personal-data report and the register skip this step
    // and set their own margins.
    auto withSetup = [&](const std::function<bool()>& build) {
        if (s_pageSetup && !s_pageSetup(p, parent))
            return false;
        return build();
    };
    // Counts before the page set-up, so that the user is not asked for page settings when there is
    // nothing to print.
    auto loans = [&](const QString& title, const QString& condition) {
        const int found = Count(QStringLiteral("SELECT COUNT(*) FROM RAPZAL2 WHERE ") + condition, QStringLiteral("liczby wypożyczeń"));
        if (found < 0)
            return false;
        if (found == 0) {
            VeyMessageBox(QStringLiteral("Nie znaleziono wypożyczeń."), Vey::MB_OK | Vey::MB_ICONINFORMATION);
            return false;
        }
        return withSetup([&] { return BuildLoansStatus(p, title, condition); });
    };
    if (code >= 0)
        ready = loans(QStringLiteral("Stan wypożyczeń czytelnika ") + text, QStringLiteral("ID = %1").arg(code));
    else if (code == -1)
        ready = loans(QStringLiteral("Stan wypożyczeń - uczniowie"), ReaderGroups::PupilSql());
    else if (code == -2)
        ready = loans(QStringLiteral("Stan wypożyczeń - nauczyciele"), ReaderGroups::TeacherSql());
    else if (code == -3)
        ready = loans(QStringLiteral("Stan wypożyczeń klasy ") + text, ClassCondition(text));
    else if (code == -4)
        ready = withSetup([&] { return BuildPasswords(p, QStringLiteral("Hasła dla klasy ") + text, ClassCondition(text)); });
    else if (code == -5)
        ready = withSetup([&] { return BuildPasswords(p, QStringLiteral("Hasła dla nauczycieli"), ReaderGroups::TeacherSql()); });
    else if (code == -6)
        ready = BuildPersonalData(p, reader);
    else if (code == -7)
        ready = BuildChangeRegister(p, reader);
    else if (code == -8) {
        // As the loans status: an empty card is told before the page set-up.
        const QString condition = QStringLiteral("CZ_ID=") + QString::number(reader);
        // Count has already reported a negative result, which matches neither branch below, so
        // nothing more happens.
        const int found = Count(QStringLiteral("SELECT COUNT(*) FROM karana2 WHERE ") + condition, QStringLiteral("karty analitycznej czytelnika"));
        if (found == 0)
            VeyMessageBox(QStringLiteral("Karta analityczna czytelnika jest pusta."));
        else if (found > 0)
            ready = withSetup(
                [&] { return BuildAnalyticCard(p, QStringLiteral("Karta analityczna czytelnika ") + text, condition); });
    }
    // ready stays false after Cancel, an empty count, a failed read or an unknown code, which
    // keeps a half-filled printer from being previewed.
    if (ready && s_preview)
        s_preview(p, parent);
}

void RunFromReadersList(QWidget* parent, const QString& initialSearch)
{
    CReaderReportScopeDlg dlg(parent);
    dlg.m_fullList = true;
    dlg.m_initialSearch = initialSearch;
    if (dlg.exec() != QDialog::Accepted)
        return;
    RunReport(parent, dlg.m_resultCode, dlg.m_resultText, dlg.m_resultReader);
}

// Uses code -6, for which RunReport ignores the text and asks for no page set-up.
void PersonalDataPreview(QWidget* parent, int readerId)
{
    RunReport(parent, -6, QString(), readerId);
}

} // namespace ReaderReports
