// Makes a manual: reads a Polish HTML text and writes it as an A4 PDF file with page numbers.
// Usage: vey_make_manual text.html manual.pdf
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextStream>

#include <cstdio>

namespace {

// Each paragraph whole on one page: one that a page break would split starts the next page instead, with
// its heading. The layout draws a paragraph that a page's clip cuts from the line before the clip on, so
// the last line of a split paragraph's first part would also be drawn above the next page: hidden there,
// but part of that page's text for search and copy. A paragraph taller than a page is left as it is.
void KeepParagraphsWhole(QTextDocument& doc, qreal pageHeight)
{
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (int moved = 0; moved < doc.blockCount(); ++moved) {
        layout->pageCount(); // laid out to its end
        QTextBlock split;
        for (QTextBlock block = doc.begin(); block.isValid() && !split.isValid(); block = block.next()) {
            const QTextLayout* lines = block.layout();
            if (!lines || lines->lineCount() < 2)
                continue;
            const qreal top = layout->blockBoundingRect(block).top();
            const QTextLine first = lines->lineAt(0);
            const QTextLine last = lines->lineAt(lines->lineCount() - 1);
            const bool fits = last.y() + last.height() - first.y() < pageHeight;
            if (fits && int((top + first.y()) / pageHeight) != int((top + last.y()) / pageHeight))
                split = block;
        }
        if (!split.isValid())
            return;
        const QTextBlock before = split.previous();
        if (before.isValid() && before.blockFormat().headingLevel() > 0)
            split = before;
        QTextBlockFormat format;
        format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        QTextCursor(split).mergeBlockFormat(format);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vey_make_manual text.html manual.pdf\n");
        return 2;
    }
    QFile in(QString::fromLocal8Bit(argv[1]));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QString html = QString::fromUtf8(in.readAll());

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    pdf.setResolution(300);
    pdf.setCreator(QStringLiteral("VEY Lumetra"));

    QTextDocument doc;
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSizeF(11);
    doc.setDefaultFont(font);
    doc.setHtml(html);
    pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));

    // The page less a strip at the bottom for the page number.
    const QRect page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    const int footer = pdf.resolution() / 3;
    const QSizeF body(page.width(), page.height() - footer);
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setPageSize(body);
    KeepParagraphsWhole(doc, body.height());
    const int pages = doc.pageCount();

    QPainter painter;
    if (!painter.begin(&pdf)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            pdf.newPage();
        painter.save();
        painter.translate(0, -i * body.height());
        const QRectF clip(0, i * body.height(), body.width(), body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = clip;
        painter.setClipRect(clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        QFont small = font;
        small.setPointSizeF(9);
        painter.setFont(small);
        painter.drawText(QRectF(0, body.height(), body.width(), footer), Qt::AlignCenter,
                         QStringLiteral("– %1 –").arg(i + 1));
    }
    return painter.end() ? 0 : 1;
}
