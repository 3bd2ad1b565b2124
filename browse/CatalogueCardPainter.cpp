#include "CatalogueCardPainter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

namespace {

// The card font: Courier New (Liberation Mono where it is missing), sized so that one line is the
// font height of the card.
QFont CardFont(QPaintDevice* device, double lineHeight, bool bold)
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setPixelSize(qMax(1, qRound(lineHeight)));
    const double h = QFontMetricsF(font, device).height();
    if (h > 0)
        font.setPixelSize(qMax(1, qRound(lineHeight * lineHeight / h)));
    return font;
}

const QString kCutLine = QStringLiteral(".  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .  .");

constexpr double kTextLeft = 3.0;     // every text starts 3 units after the card's left edge
constexpr double kTopLine = 1.0;      // the top line's distance from the card's top edge
constexpr double kBoxWidth = 5.0;     // the continuation number's box

} // namespace

CatalogueCardPainter::CatalogueCardPainter(QPainter& painter, double pixelsPerUnit, bool preview)
    : m_p(painter), m_ppu(pixelsPerUnit), m_preview(preview)
{
    m_normal = CardFont(painter.device(), U(kFontHeight), false);
    m_bold = CardFont(painter.device(), U(kFontHeight), true);
}

double CatalogueCardPainter::TextWidth(const QFont& font, const QString& text) const
{
    return QFontMetricsF(font, m_p.device()).horizontalAdvance(text) / m_ppu;
}

double CatalogueCardPainter::CardRight() const
{
    if (m_preview)
        return kCardWidth;
    // On paper the card ends after 49 characters of the card font when that is narrower than the card.
    return qMin(kCardWidth, kTextLeft + TextWidth(m_normal, QString(49, QLatin1Char('M'))));
}

void CatalogueCardPainter::Text(const QFont& font, double x, double y, double width, const QString& text, int flags)
{
    m_p.setFont(font);
    m_p.drawText(QRectF(U(x), U(y), U(width), U(kFontHeight)), flags | Qt::AlignVCenter | Qt::TextSingleLine |
                                                                    Qt::TextDontClip, text);
}

void CatalogueCardPainter::Line(double x1, double y1, double x2, double y2)
{
    m_p.drawLine(QPointF(U(x1), U(y1)), QPointF(U(x2), U(y2)));
}

void CatalogueCardPainter::DrawCard(const CCatalogueCard& card, const QPointF& topLeft)
{
    const double x0 = topLeft.x();
    const double y0 = topLeft.y();
    const double right = x0 + CardRight();
    m_p.save();
    if (m_preview) {
        m_p.setPen(QPen(Qt::lightGray, 1));
        m_p.setBrush(Qt::NoBrush);
        m_p.drawRect(QRectF(U(x0), U(y0), U(kCardWidth), U(kCardHeight)));
    }
    m_p.setPen(QPen(Qt::black, qMax(1.0, U(0.5)), Qt::SolidLine, Qt::FlatCap));

    // Top line: the heading (indented on continuation cards) and the call number behind a vertical rule.
    const double top = y0 + kTopLine;
    QString heading = card.continuation > 0 ? QStringLiteral("  ") + card.heading : card.heading;
    heading = heading.left(CatalogueCards::kHeadingWidth);
    double ruleX = right;
    if (!card.callNumber.isEmpty()) {
        // The card font is of one width: the characters that fit between the text's start and the edge.
        const double charWidth = TextWidth(m_bold, QStringLiteral("M"));
        const int fitting = charWidth > 0 ? int((right - x0 - kTextLeft - 1) / charWidth) : CatalogueCards::kHeadingWidth;
        const CatalogueCards::TopLine line = CatalogueCards::TopLineOf(heading, card.callNumber, fitting);
        heading = line.heading;
        if (line.callAtRight) {
            Text(m_bold, x0 + kTextLeft, top, right - x0 - kTextLeft - 1, heading, Qt::AlignLeft);
            const double callX = right - 1 - TextWidth(m_bold, card.callNumber);
            Text(m_bold, callX, top, TextWidth(m_bold, card.callNumber), card.callNumber, Qt::AlignLeft);
            ruleX = callX - 2;
        } else {
            const QString gap = QStringLiteral("   ");
            Text(m_bold, x0 + kTextLeft, top, right - x0 - kTextLeft, heading + gap + card.callNumber, Qt::AlignLeft);
            // The rule stands in the middle of the gap between the heading and the call number.
            ruleX = x0 + kTextLeft + TextWidth(m_bold, heading) + TextWidth(m_bold, gap) / 2;
        }
    } else {
        Text(m_bold, x0 + kTextLeft, top, right - x0 - kTextLeft, heading, Qt::AlignLeft);
    }
    const double ruleY = top + kFontHeight + 2;
    Line(x0, ruleY, right, ruleY);
    Line(ruleX, ruleY, ruleX, y0);

    if (card.continuation > 0) {
        const double boxBottom = top + kFontHeight;
        Text(m_bold, x0, top, kBoxWidth, QString::number(card.continuation), Qt::AlignHCenter);
        Line(x0, boxBottom, x0 + kBoxWidth, boxBottom);
        Line(x0 + kBoxWidth, y0, x0 + kBoxWidth, boxBottom);
    }

    // Body: twelve lines below the rule.
    double y = top + kFontHeight + 4;
    for (const QString& line : card.body) {
        Text(m_normal, x0 + kTextLeft, y, right - x0 - kTextLeft, line, Qt::AlignLeft);
        y += kFontHeight;
    }

    // Bottom line: inventory numbers and the UKD number.
    Text(m_bold, x0 + kTextLeft, y0 + kCardHeight - 2 - kFontHeight, right - x0 - kTextLeft, card.bottomLine, Qt::AlignLeft);
    m_p.restore();
}

void CatalogueCardPainter::CutLine(double left, double bottom)
{
    Text(m_normal, left + 3, bottom - kFontHeight, 117, kCutLine, Qt::AlignLeft);
}

void CatalogueCardPainter::DrawPage(const QList<CCatalogueCard>& cards, int first, bool perforated, int perSheet,
                                    const QPointF& topLeft)
{
    const int count = CatalogueCards::CardsOnPage(first, int(cards.size()), perforated, perSheet);
    for (int i = 0; i < count; ++i) {
        const QPointF at(topLeft.x(), topLeft.y() + kCardStep * i);
        if (perforated)
            CutLine(at.x(), at.y() - 5);
        DrawCard(cards.at(first + i), at);
    }
    if (perforated && count > 0)
        CutLine(topLeft.x(), topLeft.y() + kCardStep * count - 5);
}

CatalogueCardPainter::PrintResult CatalogueCardPainter::Print(QPrinter& printer, const QList<CCatalogueCard>& cards,
                                                              const CatalogueCardSettings& settings)
{
    printer.setDocName(QStringLiteral("Wydruk kart katalogowych"));
    QPainter painter;
    if (!painter.begin(&printer))
        return PrintResult::NoDevice;
    const double ppu = printer.resolution() / 25.4;
    CatalogueCardPainter card(painter, ppu, false);
    const QList<int> starts = CatalogueCards::PageStarts(int(cards.size()), settings.perforated, settings.perSheet);
    bool ok = true;
    for (qsizetype i = 0; i < starts.size(); ++i) {
        if (i > 0 && !printer.newPage()) {
            ok = false;
            break;
        }
        card.DrawPage(cards, starts.at(i), settings.perforated, settings.perSheet, QPointF(settings.left, settings.top));
    }
    painter.end();
    return ok && printer.printerState() != QPrinter::Error ? PrintResult::Printed : PrintResult::PrinterError;
}
