#pragma once
// Draws catalogue cards in millimetre units: on paper at the card's position on the printable area, in
// the card-print dialog's preview at 4 pixels a unit. A card is 109 units wide and 61 high; on perforated
// paper the cards of a sheet stand 76 units apart with a dotted cut line above each and below the last.

#include "CatalogueCard.h"

#include <QFont>
#include <QPointF>

class QPainter;
class QPrinter;

class CatalogueCardPainter {
public:
    static constexpr double kCardWidth = 109.0;
    static constexpr double kCardHeight = 61.0;
    static constexpr double kCardStep = 76.0;
    static constexpr double kFontHeight = 61.0 / 16.0;
    static constexpr double kPreviewScale = 4.0;

    // pixelsPerUnit: device pixels in one millimetre; preview: the preview's drawing (card outline, full
    // card width).
    CatalogueCardPainter(QPainter& painter, double pixelsPerUnit, bool preview);

    void DrawCard(const CCatalogueCard& card, const QPointF& topLeft);
    // The page that begins with the card `first`: one card on plain paper, up to perSheet on perforated.
    void DrawPage(const QList<CCatalogueCard>& cards, int first, bool perforated, int perSheet, const QPointF& topLeft);

    // The card's right edge, in units from its left edge.
    double CardRight() const;

    enum class PrintResult { Printed, NoDevice, PrinterError };
    // Every page of the cards on the printer, in a job named "Wydruk kart katalogowych", each page at the
    // settings' left and top position.
    static PrintResult Print(QPrinter& printer, const QList<CCatalogueCard>& cards, const CatalogueCardSettings& settings);

private:
    double U(double units) const { return units * m_ppu; }
    double TextWidth(const QFont& font, const QString& text) const;
    void Text(const QFont& font, double x, double y, double width, const QString& text, int flags);
    void Line(double x1, double y1, double x2, double y2);
    void CutLine(double left, double bottom);

    QPainter& m_p;
    double m_ppu;
    bool m_preview;
    QFont m_normal;
    QFont m_bold;
};
