#pragma once
// The exports of lists to office documents, without a screen: a statistics table as an .xlsx workbook
// (libxlsxwriter) and the descriptions of a statement as a .docx document (Office Open XML through
// libzip). COfficeExportDlg drives them.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class CSQLConnection;
class CVEYStatGrid;

class COfficeExport {
public:
    // ---- Spreadsheet ----------------------------------------------------------------------------
    // Every cell of the grid as text, header row and title column included: one list per grid row.
    static QList<QStringList> GridCells(const CVEYStatGrid& grid);
    // Writes the rows from cell A1 on. Texts that are numbers as a spreadsheet reads typed input
    // (whole numbers, decimals with a comma, percentages such as "33,3%") are written as numbers.
    static bool WriteXlsx(const QString& path, const QList<QStringList>& rows, QString* error = nullptr);

    // ---- Word document --------------------------------------------------------------------------
    struct Run {
        QString text;      // empty with lineBreak
        bool lineBreak = false;
        bool bold = false;
        QString font;
        int points = 10;
    };
    struct Paragraph {
        bool centred = false;
        QList<Run> runs;
    };
    // A document typed as into a word processor: formatting applies to the text typed after it, the
    // alignment to the current paragraph; "\n" in typed text is a line break.
    class Document {
    public:
        Document();
        void SetBold(bool bold) { m_bold = bold; }
        void SetFont(const QString& font) { m_font = font; }
        void SetSize(int points) { m_points = points; }
        void SetCentred(bool centred) { m_paragraphs.last().centred = centred; }
        void TypeText(const QString& text);
        void TypeParagraph();
        const QList<Paragraph>& Paragraphs() const { return m_paragraphs; }
        // The text with paragraphs and line breaks as "\n".
        QString PlainText() const;

    private:
        QList<Paragraph> m_paragraphs;
        bool m_bold = false;
        QString m_font = QStringLiteral("Times New Roman");
        int m_points = 12;
    };

    // What the catalogue gives of one description: its catalogue card as one paragraph and its summary
    // (520). Installed by the catalogue model; without it the document lists the headings only.
    using CardProvider = std::function<bool(int opisId, QString* card, QString* summary)>;
    static void SetCardProvider(CardProvider provider);

    struct StatementOptions {
        int statementId = 0;
        QString statementName;
        int sortColumn = 0;     // 2 title, 3 volume, 4 place, 5 publisher, 6 year, other: author
        bool ascending = true;
        bool includeSummary = false;
        bool includeCopies = false;
    };
    // The ORDER BY of the sort column and direction.
    static QString StatementOrder(int sortColumn, bool ascending);
    // The statement's descriptions in the document's form: the name as a title, then each description
    // numbered with its author, card, summary and copies in stock. False (with the server's diagnostics in
    // error) when a read failed: the document is then not whole.
    static bool BuildStatementDocument(CSQLConnection& connection, const StatementOptions& options, Document& doc,
                                       QString* error = nullptr);
    // Writes the document; characters XML does not allow are left out, and counted in leftOut.
    static bool WriteDocx(const QString& path, const Document& doc, QString* error = nullptr, int* leftOut = nullptr);
};
