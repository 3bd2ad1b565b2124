/*
 * Keeps a list of text runs and paints them side by side on one line, each with its own font, text
 * colour and background. AddText and AddItem both end in SetItem, which refuses empty text and
 * requests the repaint. Colours come in as integers with red in the low byte, and a background of
 * -1 stands for the palette's button colour. The font size follows the label's height at painting
 * time.
 */
#include "CVEYRichLabel.h"

#include "ColorRef.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

quint32 CVEYRichLabel::ButtonFace()
{
    return ToColorRef(QApplication::palette().color(QPalette::Button));
}

CVEYRichLabelItem::CVEYRichLabelItem()
    : background(CVEYRichLabel::ButtonFace())
{
}

CVEYRichLabelItem::CVEYRichLabelItem(const QString& t, int s, int bg)
    : text(t)
    , style(s)
    , background(bg == -1 ? CVEYRichLabel::ButtonFace() : quint32(bg))
{
}

CVEYRichLabel::CVEYRichLabel(QWidget* parent)
    : QWidget(parent)
    , m_background(FromColorRef(ButtonFace()))
{
    // Qt then skips erasing the widget, so paintEvent has to fill the whole rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CVEYRichLabel::~CVEYRichLabel()
{
    m_items.clear();
}

bool CVEYRichLabel::SetItem(int index, const CVEYRichLabelItem& item)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > m_items.size() || item.text.isEmpty())
        return false;
    if (index < m_items.size())
        m_items.removeAt(index);
    m_items.insert(index, item);
    update();
    return true;
}

CVEYRichLabelItem CVEYRichLabel::GetItem(int index) const
{
    // The default item has empty text, which SetItem refuses to store, so a caller can recognise a
    // bad index.
    if (index < 0 || index >= m_items.size())
        return CVEYRichLabelItem();
    return m_items.at(index);
}

bool CVEYRichLabel::AddText(const QString& text, int style, int background)
{
    return AddItem(CVEYRichLabelItem(text, style, background));
}

bool CVEYRichLabel::AddItem(const CVEYRichLabelItem& item)
{
    return SetItem(int(m_items.size()), item);
}

bool CVEYRichLabel::RemoveItem(int index)
{
    if (index < 0 || index >= m_items.size())
        return false;
    m_items.removeAt(index);
    update();
    return true;
}

void CVEYRichLabel::RemoveAll()
{
    // Goes backwards so the remaining indexes stay valid.
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        RemoveItem(i);
    update();
}

void CVEYRichLabel::SetBkColor(int colour)
{
    m_background = FromColorRef(colour == -1 ? ButtonFace() : quint32(colour));
    update();
}

QFont CVEYRichLabel::RunFont(int style) const
{
    QFont f = font();
    f.setWeight((style & CVEYRichLabelItem::Bold) ? QFont::Black : QFont::Normal);
    f.setItalic(style & CVEYRichLabelItem::Italic);
    f.setUnderline(style & CVEYRichLabelItem::Underline);
    // The line as tall as the label, its descenders too: the largest size whose height fits.
    const int line = qMax(1, height());
    int size = line;
    f.setPixelSize(size);
    while (size > 1 && QFontMetrics(f).height() > line)
        f.setPixelSize(--size);
    return f;
}

int CVEYRichLabel::PaintRuns(QPainter& p, int x)
{
    const quint32 face = ButtonFace();
    int total = 0;
    for (const CVEYRichLabelItem& it : m_items) {
        const QFont f = RunFont(it.style);
        p.setFont(f);
        const QFontMetrics fm(f);
        const int advance = fm.horizontalAdvance(it.text);
        // A run with the button colour takes the label's background, so SetBkColor shows through
        // it.
        const QColor bg = it.background == face ? m_background : FromColorRef(it.background);
        const QRect r(x, 0, advance, height());
        p.fillRect(r, bg);
        p.setPen(FromColorRef(quint32(it.style) & CVEYRichLabelItem::ColourMask));
        // Reaches past the run's advance, so slanted letters are not cut at its edge.
        p.drawText(QRect(x, 0, width() - x + advance, height()), Qt::AlignLeft | Qt::AlignTop, it.text);
        x += advance;
        total += advance;
    }
    return total;
}

void CVEYRichLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    PaintRuns(p, 0);
}
