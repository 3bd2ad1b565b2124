// Makes a manual: reads a Polish HTML text and writes it as an A4 PDF file with page numbers.
// Usage: vey_make_manual text.html manual.pdf
#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <QTextStream>

#include <cstdio>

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
