#pragma once
// Helpers of the print and export tests: the profile in a temporary folder, a PDF printer, reading a
// printed PDF back with poppler's pdfinfo and pdftotext, and reading entries of zip packages.

#include "db/AppContext.h"
#include "ui/CVEYPrinter.h"

#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zip.h>

namespace PrintTest {

// The program's printer becomes a PDF file on A4 without printer margins.
inline void UsePdfPrinter()
{
    QPrinter& p = CVEYPrinter::ApplicationPrinter();
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setPageSize(QPageSize(QPageSize::A4));
    p.setPageOrientation(QPageLayout::Portrait);
    p.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// The profile's report margins set to none: for the tests that measure the layout on the whole sheet,
// whatever margins a first run gives a new profile.
inline void UseWholeSheet()
{
    for (const char* side : {"left", "top", "right", "bottom"})
        VeyApp().WriteProfileInt(QStringLiteral("Margins"), QLatin1String(side), 0);
}

// Prints through the print dialog's place: the pages from..to (0: all) into the PDF file.
inline void PrintTo(const QString& pdf, int from = 0, int to = 0)
{
    CVEYPrinter::SetPrintDialogHook([pdf, from, to](QPrinter& printer, int& f, int& t) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        if (from > 0) {
            f = from;
            t = to;
        }
        return true;
    });
}

inline QString Run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int PdfPages(const QString& pdf)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(Run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of one page (from 1), laid out as printed.
inline QString PdfText(const QString& pdf, int page)
{
    return Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-f"), QString::number(page),
                                             QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")});
}

// The words of a PDF that run past the pages' right margin (millimetres), with where they end.
inline QStringList PdfWordsPastMargin(const QString& pdf, double rightMarginMm)
{
    const QString boxes = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpressionMatch page = QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\"")).match(boxes);
    if (!page.hasMatch())
        return {QStringLiteral("(no pages)")};
    const double edge = page.captured(1).toDouble() - rightMarginMm * 72.0 / 25.4;
    QStringList past;
    const QRegularExpression word(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toDouble() > edge + 0.5)
            past << m.captured(2) + QStringLiteral(" (") + m.captured(1) + QLatin1Char(')');
    }
    return past;
}

inline QByteArray ZipEntry(const QString& path, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return QByteArray();
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            out.resize(qsizetype(st.size));
            const zip_int64_t n = zip_fread(f, out.data(), st.size);
            out.resize(n < 0 ? 0 : qsizetype(n));
            zip_fclose(f);
        }
    }
    zip_close(z);
    return out;
}

} // namespace PrintTest
