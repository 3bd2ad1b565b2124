#pragma once
// One element of a printout's content list, and the rectangle type of the print engine. Positions and
// sizes are tenths of a millimetre from the top-left corner of the printable area, y growing downwards;
// a negative value is a per cent of the print rectangle's width (x, width) or height (y, height).

#include <QString>

struct CVEYPrintRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    CVEYPrintRect() = default;
    CVEYPrintRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const CVEYPrintRect& o) const = default;
};

class CVEYPrintItem {
public:
    // Kinds (m_Special).
    enum Kind { Text = 0, PageBreak = 1, LineEnd = 2, LineEndFixed = 3, BlockBegin = 4, BlockEnd = 5 };
    // Placements of a text cell (m_Place).
    enum Place { Absolute = 0, Flow = 1, Right = 2, Centre = 3 };
    // Border bits (m_Borders).
    enum Border { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

    QString m_Text;
    int m_Special = Text;
    int m_Place = Absolute;
    int m_Borders = BorderAll;
    // In a fixed line end m_Height is the advance; in a block begin m_X, m_Y and m_Width are the index of
    // the block's first item, of its last item and the number of its items.
    int m_X = 0;
    int m_Y = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_Font = 0;
    int m_Brush = 0;  // 0: no fill
    int m_Format = 36; // DrawText format: single line, vertically centred, left
    // A word-wrapped text that goes on over page breaks: laid out, it is cut at a line end where the page
    // ends, and its row goes on with the rest at the top of the next page.
    bool m_GoesOn = false;

    void SetBorders(int flags) { m_Borders = flags; }
};
