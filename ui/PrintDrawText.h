#pragma once
// Text drawing with the platform's DrawText format flags, which the reports and the statistics grid
// keep in their items (36 = single line, vertically centred, left). Used by the print engine and the
// statistics grid on screen and on paper.

#include <QRectF>
#include <QString>

class QFont;
class QPainter;
class QPaintDevice;

namespace VeyDT {

constexpr int DT_TOP = 0x0000;
constexpr int DT_LEFT = 0x0000;
constexpr int DT_CENTER = 0x0001;
constexpr int DT_RIGHT = 0x0002;
constexpr int DT_VCENTER = 0x0004;
constexpr int DT_BOTTOM = 0x0008;
constexpr int DT_WORDBREAK = 0x0010;
constexpr int DT_SINGLELINE = 0x0020;
constexpr int DT_EXPANDTABS = 0x0040;
constexpr int DT_NOCLIP = 0x0100;
constexpr int DT_EXTERNALLEADING = 0x0200;
constexpr int DT_CALCRECT = 0x0400;
constexpr int DT_NOPREFIX = 0x0800;

// Qt alignment and text flags for a DrawText format.
int QtFlags(int format);

// Draws text in rect (device coordinates of the painter) with the painter's font and pen.
void DrawText(QPainter& painter, const QRectF& rect, const QString& text, int format);

// The rectangle the text needs, DrawText with DT_CALCRECT: starts at rect's top-left; with DT_WORDBREAK
// the width of rect is kept as the wrapping width. Measured with the font on the given device.
QRectF CalcRect(const QFont& font, QPaintDevice* device, const QRectF& rect, const QString& text, int format);

} // namespace VeyDT
