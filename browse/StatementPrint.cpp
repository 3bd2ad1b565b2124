#include "StatementPrint.h"

#include "catalog/Opis.h"
#include "catalog/OpisBank.h"
#include "db/SqlStatement.h"
#include "ui/CVEYPrinter.h"

#include <QList>
#include <QWidget>
#include <QStringList>

namespace StatementPrint {

namespace {

// DrawText formats.
constexpr int kLeft = 36;        // single line, vertically centred
constexpr int kCentre = 37;
constexpr int kRight = 38;
constexpr int kWrap = 16;        // word-wrapped from the top-left

void PageBands(CVEYPrinter& p, const QString& header, int headerFont, int footerFont)
{
    p.m_bHeader = true;
    p.m_bHeaderFirstPage = true;
    p.m_Header.m_Text = header;
    p.m_Header.m_Height = 80;
    p.m_Header.m_Font = headerFont;
    p.m_Header.m_Format = kCentre;
    p.m_bFooter = true;
    p.m_Footer.m_Text = QString();
    p.m_Footer.m_Height = 60;
    p.m_Footer.m_Font = footerFont;
    p.m_Footer.m_Format = kCentre;
    p.m_PageNumberMode = 7;
    p.m_bPageNumberFirstPage = true;
    p.m_PageLabel = QStringLiteral("Strona");
}

// One numbered entry's first line: "n. " right-aligned in 8 %, then the text in 92 %.
void NumberedLine(CVEYPrinter& p, int n, const QString& text, int numberFont, int textFont)
{
    p.AddText(QStringLiteral("%1. ").arg(n), -8, 60, 1, numberFont, kRight);
    p.AddText(text, -92, 60, 1, textFont, kLeft);
    p.NewLine();
}

// A word-wrapped text in a cell of the width (an empty cell of indent before it when indent is not 0):
// it goes on over page breaks, cut where each page ends as the printout is laid out, so that every word
// is printed within the page's body.
void WrappedText(CVEYPrinter& p, const QString& text, int indent, int width, int font)
{
    p.AddGoingOnText(text, indent, width, font, kWrap);
}

} // namespace

void PreparePage(CVEYPrinter& printer)
{
    printer.m_Margins = CVEYPrintRect{150, 100, 100, 100};
    printer.SetDefaultBorders(0);
}

bool FillList(CVEYPrinter& p, CSQLConnection* connection, bool bank)
{
    QList<QStringList> rows;
    QString error;
    if (!Sql::Rows(connection, QStringLiteral("SELECT ZST_NAZWA, COALESCE(ZST_UWAGI, '') FROM ZESTAW"), rows, &error)) {
        Sql::TellReadFailure(QStringLiteral("listy zestawień"), error);
        return false;
    }
    p.Reset();
    p.m_Title = bank ? QStringLiteral("Lista zestawień w bazie VEYLumetra_Bank") : QStringLiteral("Lista zestawień w bazie VEY Lumetra");
    p.AddFont(12, 400, false, false, false, QStringLiteral("Arial"));
    p.AddFont(12, 700, false, false, false, QStringLiteral("Arial"));
    p.AddFont(15, 400, false, false, false, QStringLiteral("Courier"));
    p.AddFont(15, 700, false, false, false, QStringLiteral("Courier"));
    PreparePage(p);
    PageBands(p, bank ? QStringLiteral("Lista zestawień w banku opisów") : QStringLiteral("Lista zestawień"), 3, 0);
    p.NewLine(120);
    int n = 0;
    for (const QStringList& r : rows) {
        NumberedLine(p, ++n, r.value(0), 3, 1);
        const QString notes = r.value(1).trimmed();
        if (!notes.isEmpty())
            WrappedText(p, notes, -8, -92, 0);
        p.NewLine(30);
    }
    return true;
}

QString DescriptionText(CSQLConnection* main, int opisId, bool annotations, bool copies, QString* unread, QString* error)
{
    if (unread)
        unread->clear();
    Opis opis;
    // A description gone since the list was read prints as a bare entry; one that could not be read
    // (or only in part) is no text to print.
    if (const Loaded loaded = opis.Load(opisId, main); loaded != Loaded::Row || !opis.ReadWhole()) {
        if (loaded != Loaded::NoRow) {
            if (unread)
                *unread = QStringLiteral("opisu");
            if (error)
                *error = opis.query.GetErrorText();
        }
        return QString();
    }
    QString text = opis.GetCardParagraph();
    if (annotations && !opis.annotation.trimmed().isEmpty())
        text += QLatin1Char('\n') + opis.annotation.trimmed();
    if (copies) {
        QList<QStringList> rows;
        if (!Sql::Rows(main,
                       QStringLiteral("SELECT CAST(ZAS_NRI AS varchar(10)) || COALESCE(KSINW_WYR_LIT, ''), COALESCE(ZKS_SYGNAT, '') "
                                      "FROM ZASOB_KSINW WHERE ZAS_OPIS_ID = %1 AND ZAS_STATUS = 0 ORDER BY ZAS_NRI")
                           .arg(opisId),
                       rows, error)) {
            // A description without the copies it has is no text to print.
            if (unread)
                *unread = QStringLiteral("egzemplarzy opisu");
            return QString();
        }
        for (const QStringList& r : rows) {
            text += QStringLiteral("\nNr inw.: ") + r.value(0).trimmed();
            if (!r.value(1).trimmed().isEmpty())
                text += QStringLiteral(", Sygnatura: ") + r.value(1).trimmed();
        }
    }
    return text;
}

bool FillContents(CVEYPrinter& p, CSQLConnection* main, int statementId, const QString& statementName, bool annotations,
                  bool copies)
{
    QList<QStringList> rows;
    QString error;
    if (!Sql::Rows(main,
                   QStringLiteral("SELECT OPIS_ID, COALESCE(OPIS_AUTOR, '') FROM K_ZESTAW WHERE WST_ZST_ID = %1 ORDER BY OPIS_AUTOR ASC")
                       .arg(statementId),
                   rows, &error)) {
        Sql::TellReadFailure(QStringLiteral("opisów zestawienia"), error);
        return false;
    }
    p.Reset();
    p.m_Title = QStringLiteral("Zestawienie w bazie VEY Lumetra");
    for (int pts : {10, 12, 15}) {
        p.AddFont(pts, 400, false, false, false, QStringLiteral("Courier New"));
        p.AddFont(pts, 700, false, false, false, QStringLiteral("Courier New"));
    }
    PreparePage(p);
    PageBands(p, statementName, 5, 0);
    p.NewLine(120);
    int n = 0;
    for (const QStringList& r : rows) {
        QString unread;
        const QString text = DescriptionText(main, r.value(0).toInt(), annotations, copies, &unread, &error);
        if (!unread.isEmpty()) {
            p.Reset();
            Sql::TellReadFailure(QStringLiteral("%1 %2").arg(unread, r.value(1).trimmed()), error);
            return false;
        }
        NumberedLine(p, ++n, r.value(1), 3, 3);
        if (!text.isEmpty())
            WrappedText(p, text, 0, 1700, 0);
        p.NewLine(30);
    }
    return true;
}

bool FillBankContents(CVEYPrinter& p, CSQLConnection* bank, int statementId)
{
    QList<QStringList> rows;
    QString error;
    if (!Sql::Rows(bank, QStringLiteral("SELECT OPIS_ID, COALESCE(OPIS_AUTOR, '') FROM K_ZESTAW WHERE WST_ZST_ID = %1").arg(statementId),
                   rows, &error)) {
        Sql::TellReadFailure(QStringLiteral("opisów zestawienia banku opisów"), error);
        return false;
    }
    p.Reset();
    p.m_Title = QStringLiteral("Zestawienie w bazie VEYLumetra_Bank");
    for (int pts : {10, 12, 15}) {
        p.AddFont(pts, 400, false, false, false, QStringLiteral("Courier New"));
        p.AddFont(pts, 700, false, false, false, QStringLiteral("Courier New"));
    }
    PreparePage(p);
    PageBands(p, QStringLiteral("Zestawienie z banku opisów"), 5, 0);
    p.NewLine(120);
    int n = 0;
    for (const QStringList& r : rows) {
        NumberedLine(p, ++n, r.value(1), 3, 3);
        OpisBank opis;
        // A description that could not be read (its box has been shown) ends the printout: the statement
        // would print without it. One gone since the list was read is a bare entry.
        if (opis.Load(r.value(0).toInt(), bank) == Loaded::Failed) {
            p.Reset();
            return false;
        }
        const QString text = opis.GetCardParagraph();
        if (!text.isEmpty())
            WrappedText(p, text, 0, -92, 0);
        p.NewLine(30);
    }
    return true;
}

} // namespace StatementPrint
