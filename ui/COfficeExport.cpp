/*
 * Turns a statistics grid into a workbook and a statement's descriptions into a word-processor
 * document. The grid goes through GridCells as plain text, and WriteXlsx decides from each text's
 * shape whether the cell becomes a number. The statement goes through BuildStatementDocument,
 * which reads the database and types into a Document, and then WriteDocx turns the paragraphs and
 * runs into XML parts and zips them. The two halves share no state; the one thing kept between
 * calls is the card provider, which has to be set before a statement is built if its cards are to
 * appear.
 */
#include "COfficeExport.h"

#include "db/CSQLConnection.h"
#include "db/CSQLQuery.h"
#include "CVEYStatGrid.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <xlsxwriter.h>
#include <zip.h>


namespace {

// A local static is constructed on first use, so the provider can be set even during static
// initialisation. Until then it is an empty function, which callers must test before calling.
COfficeExport::CardProvider& Provider()
{
    static COfficeExport::CardProvider provider;
    return provider;
}

// The text fit for XML: its marks escaped, and the characters XML does not allow left out (controls
// other than tab, U+FFFE and U+FFFF, halves of surrogate pairs standing alone), counted in *leftOut.
QString XmlEscape(const QString& text, int* leftOut = nullptr)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        default:
            // A character beyond U+FFFF takes two QChars, which are copied together; the extra ++i
            // steps over the second half, which would otherwise be seen as standing alone and
            // dropped.
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                out += c;
                out += text.at(++i);
            } else if ((c.unicode() >= 0x20 || c == QLatin1Char('\t')) && !c.isSurrogate() && c.unicode() != 0xFFFE
                       && c.unicode() != 0xFFFF) {
                out += c;
            } else if (leftOut) {
                // Line feeds and carriage returns end up here too, being below 0x20. TypeText has
                // already turned the first into break runs and removed the second.
                ++*leftOut;
            }
            break;
        }
    }
    return out;
}

} // namespace

// ---- Spreadsheet ---------------------------------------------------------------------------------

QList<QStringList> COfficeExport::GridCells(const CVEYStatGrid& grid)
{
    QList<QStringList> rows;
    const int rowCount = grid.GetRowCount();
    const int colCount = grid.GetColCount();
    for (int r = 0; r < rowCount; ++r) {
        QStringList row;
        // GetText takes the column first, while the result is indexed by row first, as WriteXlsx
        // expects.
        for (int c = 0; c < colCount; ++c)
            row.append(grid.GetText(c, r));
        rows.append(row);
    }
    return rows;
}

bool COfficeExport::WriteXlsx(const QString& path, const QList<QStringList>& rows, QString* error)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* workbook = workbook_new(file.constData());
    if (!workbook) {
        if (error)
            *error = QStringLiteral("workbook_new");
        return false;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    QHash<QString, lxw_format*> formats;
    // Keeps one format per number code, so a large table does not add a new format for each cell.
    // The reference f points into the hash, so assigning it stores the new format. The workbook
    // owns the formats; the hash only borrows them.
    auto format = [&](const QString& code) -> lxw_format* {
        if (code.isEmpty())
            return nullptr;
        lxw_format*& f = formats[code];
        if (!f) {
            f = workbook_add_format(workbook);
            format_set_num_format(f, code.toUtf8().constData());
        }
        return f;
    };
    // At most 15 digits, as a double keeps no more than that exactly. A text with a leading zero
    // such as "007" does not match and stays text, so its zeros survive.
    static const QRegularExpression integer(QStringLiteral("^-?(0|[1-9][0-9]{0,14})$"));
    // The captured group is the decimals, and its length sets the number format: "12,50" is
    // written as 12.5 with the format "0.00" and still shows two decimals.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,15},([0-9]{1,10})$"));
    static const QRegularExpression percent(QStringLiteral("^(-?[0-9]{1,15})(?:,([0-9]{1,10}))?%$"));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        for (int c = 0; c < row.size(); ++c) {
            const QString& text = row[c];
            if (text.isEmpty())
                continue;
            QRegularExpressionMatch m;
            if (integer.match(text).hasMatch()) {
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), text.toDouble(), nullptr);
            } else if ((m = decimal.match(text)).hasMatch()) {
                QString value = text;
                value.replace(QLatin1Char(','), QLatin1Char('.'));
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value.toDouble(),
                                       format(QStringLiteral("0.") + QString(m.captured(1).size(), QLatin1Char('0'))));
            } else if ((m = percent.match(text)).hasMatch()) {
                // A percentage is stored as a fraction: "33,3%" loses its sign, becomes 33.3 and
                // is written as 0.333 with the format "0.0%". Without decimals the second group is
                // empty and "0%" is used.
                QString value = text.left(text.size() - 1);
                value.replace(QLatin1Char(','), QLatin1Char('.'));
                const int decimals = int(m.captured(2).size());
                worksheet_write_number(sheet, lxw_row_t(r), lxw_col_t(c), value.toDouble() / 100.0,
                                       format(decimals ? QStringLiteral("0.") + QString(decimals, QLatin1Char('0')) + QLatin1Char('%')
                                                       : QStringLiteral("0%")));
            } else {
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), text.toUtf8().constData(), nullptr);
            }
        }
    }
    // The file is written here, so errors such as an unwritable path show up only now. The call
    // also frees the workbook with its sheet and formats, whether or not it succeeds.
    const lxw_error rc = workbook_close(workbook);
    if (rc != LXW_NO_ERROR) {
        if (error)
            *error = QString::fromUtf8(lxw_strerror(rc));
        return false;
    }
    return true;
}

// ---- Word document -------------------------------------------------------------------------------

COfficeExport::Document::Document()
{
    // There is at least one paragraph from the start, which SetCentred, TypeText and TypeParagraph
    // rely on when they call last().
    m_paragraphs.append(Paragraph());
}

void COfficeExport::Document::TypeText(const QString& text)
{
    // Empty parts are kept, so each "\n" gives one break: "a\n\nb" becomes the run a, two breaks
    // and the run b, all in the current paragraph.
    const QStringList parts = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            Run br;
            br.lineBreak = true;
            m_paragraphs.last().runs.append(br);
        }
        if (parts[i].isEmpty())
            continue;
        Run run;
        run.text = parts[i];
        run.bold = m_bold;
        run.font = m_font;
        run.points = m_points;
        m_paragraphs.last().runs.append(run);
    }
}

void COfficeExport::Document::TypeParagraph()
{
    Paragraph p;
    // The alignment carries over to the new paragraph, as when Enter is pressed in a word
    // processor. Bold, font and size need no copying, since the document holds them.
    p.centred = m_paragraphs.last().centred;
    m_paragraphs.append(p);
}

QString COfficeExport::Document::PlainText() const
{
    QString out;
    for (int i = 0; i < m_paragraphs.size(); ++i) {
        if (i > 0)
            out += QLatin1Char('\n');
        for (const Run& r : m_paragraphs[i].runs)
            out += r.lineBreak ? QStringLiteral("\n") : r.text;
    }
    return out;
}

void COfficeExport::SetCardProvider(CardProvider provider)
{
    Provider() = std::move(provider);
}

QString COfficeExport::StatementOrder(int sortColumn, bool ascending)
{
    QString order;
    switch (sortColumn) {
    case 2: order = QStringLiteral("order by opis.OPIS_TYTUL"); break;
    case 3: order = QStringLiteral("order by opis.OPIS_OZN_TOMU"); break;
    case 4: order = QStringLiteral("order by opis.OPIS_MWYD"); break;
    case 5: order = QStringLiteral("order by opis.OPIS_WYDAWCA"); break;
    case 6: order = QStringLiteral("order by opis.OPIS_RWYD"); break;
    default: order = QStringLiteral("order by opis.opis_autor"); break;
    }
    // The blank at the end lets more SQL follow. Column 6 descending gives "order by
    // opis.OPIS_RWYD DESC ".
    return order + (ascending ? QStringLiteral(" ASC ") : QStringLiteral(" DESC "));
}

bool COfficeExport::BuildStatementDocument(CSQLConnection& connection, const StatementOptions& options, Document& doc,
                                           QString* error)
{
    // Copies the query's error text and returns false, so a caller can report and leave in one
    // statement while the query is still in scope.
    const auto failed = [error](const CSQLQuery& q) {
        if (error)
            *error = q.GetErrorText();
        return false;
    };
    const QString courier = QStringLiteral("Courier New");
    doc.SetBold(true);
    doc.SetFont(courier);
    doc.SetSize(15);
    doc.SetCentred(true);
    doc.TypeText(options.statementName);
    doc.TypeParagraph();
    doc.TypeText(QStringLiteral("\n\n"));

    struct Entry {
        int id;
        QString author;
    };
    // The headings are read in full and their query closed before the loop below runs further
    // queries on the same connection.
    QList<Entry> entries;
    CSQLQuery list;
    list.SetConnection(&connection);
    const QString sql = QStringLiteral("select opis.opis_id, opis.opis_autor from opis join wyst_zst on wst_opis_id = opis_id "
                                       "where wst_zst_id = %1 ")
                            .arg(options.statementId) +
                        StatementOrder(options.sortColumn, options.ascending);
    if (!list.Execute(sql, 50))
        return failed(list);
    // A false result means that reading broke off; the document then holds the title but no
    // entries.
    if (!list.ReadRows([&](int r) { entries.append({list.GetInt(0, r), list.GetString(1, r)}); }))
        return failed(list);
    list.Close();

    int number = 0;
    for (const Entry& e : entries) {
        ++number;
        doc.SetBold(true);
        doc.SetFont(courier);
        doc.SetSize(12);
        // Alignment belongs to the whole paragraph, so this also applies to the two breaks typed
        // after the title. No new paragraph is started from here on: all entries share this one
        // and are parted by line breaks.
        doc.SetCentred(false);
        doc.TypeText(QStringLiteral("  %1.   ").arg(number) + e.author + QLatin1Char('\n'));
        QString card;
        QString summary;
        // The first test asks whether a provider is set, the second calls it. If it returns false,
        // the entry keeps its heading and can still list its copies.
        if (Provider() && Provider()(e.id, &card, &summary)) {
            doc.SetBold(false);
            doc.SetSize(10);
            doc.TypeText(card);
            if (options.includeSummary && !summary.isEmpty())
                doc.TypeText(QLatin1Char('\n') + summary);
        }
        // Set again because the branch above may not have run; the copies would otherwise come out
        // bold and in size 12, like the heading.
        doc.SetBold(false);
        doc.SetSize(10);
        if (options.includeCopies) {
            CSQLQuery copies;
            copies.SetConnection(&connection);
            const QString copySql = QStringLiteral("select cast(zas_nri as varchar(10)) || ksinw_wyr_lit, zks_sygnat "
                                                   "from zasob_ksinw where zas_opis_id = %1 AND ZAS_STATUS = 0")
                                        .arg(e.id);
            if (!copies.Execute(copySql, 50))
                return failed(copies);
            // Lines are typed as the rows arrive, so after a failure the document may already hold
            // some of this entry's copies.
            const bool whole = copies.ReadRows([&](int r) {
                // The break comes first, since neither the card nor the summary is typed with one
                // at its end.
                QString line = QStringLiteral("\nNr inw.: ") + copies.GetString(0, r).trimmed();
                const QString signature = copies.GetString(1, r);
                if (!signature.isEmpty())
                    line += QStringLiteral(", Sygnatura: ") + signature;
                doc.TypeText(line);
            });
            if (!whole)
                return failed(copies);
            copies.Close();
        }
        // One break ends the entry's last line, the other leaves an empty line before the next
        // heading.
        doc.TypeText(QStringLiteral("\n\n"));
    }
    return true;
}

bool COfficeExport::WriteDocx(const QString& path, const Document& doc, QString* error, int* leftOut)
{
    int left = 0;
    QString body;
    for (const Paragraph& p : doc.Paragraphs()) {
        body += QStringLiteral("<w:p>");
        if (p.centred)
            body += QStringLiteral("<w:pPr><w:jc w:val=\"center\"/></w:pPr>");
        for (const Run& r : p.runs) {
            if (r.lineBreak) {
                body += QStringLiteral("<w:r><w:br/></w:r>");
                continue;
            }
            body += QStringLiteral("<w:r><w:rPr>");
            // The font name goes into attributes, which is why quotes are escaped as well. It is
            // escaped without the counter, so only characters lost from the text are reported.
            const QString font = XmlEscape(r.font);
            body += QStringLiteral("<w:rFonts w:ascii=\"%1\" w:hAnsi=\"%1\" w:cs=\"%1\"/>").arg(font);
            if (r.bold)
                body += QStringLiteral("<w:b/>");
            // WordprocessingML gives sizes in half-points: 15 points become 30.
            body += QStringLiteral("<w:sz w:val=\"%1\"/><w:szCs w:val=\"%1\"/>").arg(r.points * 2);
            // Without xml:space="preserve" a reader may drop blanks at the ends of a run, such as
            // those before the entry number.
            body += QStringLiteral("</w:rPr><w:t xml:space=\"preserve\">") + XmlEscape(r.text, &left) + QStringLiteral("</w:t></w:r>");
        }
        body += QStringLiteral("</w:p>");
    }
    const QByteArray document =
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
         body +
         QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
                        "<w:pgMar w:top=\"1417\" w:right=\"1417\" w:bottom=\"1417\" w:left=\"1417\" w:header=\"708\" "
                        "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>"))
            .toUtf8();
    const QByteArray contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>";
    const QByteArray rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
        "Target=\"word/document.xml\"/></Relationships>";

    int code = 0;
    const QByteArray file = QFile::encodeName(path);
    // ZIP_TRUNCATE drops the entries of an existing archive, so none of its old parts remain in
    // the new one.
    zip_t* zip = zip_open(file.constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        // No archive handle exists after a failed open, so the message is built from the code
        // alone. The text belongs to ze and must be copied before zip_error_fini.
        zip_error_t ze;
        zip_error_init_with_code(&ze, code);
        if (error)
            *error = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return false;
    }
    const std::pair<const char*, const QByteArray*> parts[] = {
        {"[Content_Types].xml", &contentTypes}, {"_rels/.rels", &rels}, {"word/document.xml", &document}};
    for (const auto& [name, data] : parts) {
        // The final 0 tells libzip not to free the buffer. It does not copy the data either, so
        // the three byte arrays must live until zip_close has read them.
        zip_source_t* src = zip_source_buffer(zip, data->constData(), zip_uint64_t(data->size()), 0);
        // Once zip_file_add succeeds the archive owns the source; if it fails, the source is still
        // ours to free.
        if (!src || zip_file_add(zip, name, src, ZIP_FL_ENC_UTF_8) < 0) {
            if (src)
                zip_source_free(src);
            if (error)
                *error = QString::fromUtf8(zip_strerror(zip));
            zip_discard(zip);
            return false;
        }
    }
    // The parts are compressed and written only now. A failed zip_close leaves the archive open,
    // so it has to be discarded, after its message has been read.
    if (zip_close(zip) != 0) {
        if (error)
            *error = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        return false;
    }
    // Set only on success; after a failure the caller's value is unchanged.
    if (leftOut)
        *leftOut = left;
    return true;
}
