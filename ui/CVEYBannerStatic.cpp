/*
 * Paints a heading strip in two layers: a stored picture with the grey bands and the watermark,
 * and over it the caption, drawn afresh at each paint. The picture is made at the first paint, so
 * the face name and the watermark must be set before then to show in it. The caption's text and
 * colour may change later.
 */
#include "CVEYBannerStatic.h"

#include "CVEYRichLabel.h"
#include "ColorRef.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>

CVEYBannerStatic::CVEYBannerStatic(QWidget* parent)
    : QWidget(parent)
    , m_captionColour(CVEYRichLabel::ButtonFace())
{
}

void CVEYBannerStatic::setText(const QString& text)
{
    m_text = text;
    update();
}

int CVEYBannerStatic::BandGrey(int G, int d, int w)
{
    // Keeps a zero width out of the division below.
    if (w <= 0)
        return G;
    // The grey falls with the square of the distance: G = 192, d = 64, w = 128 gives 192 - 48 =
    // 144, and d = w gives 0. The 64-bit products keep wide banners from overflowing.
    const long long g = G - (static_cast<long long>(d) * d * G) / (static_cast<long long>(w) * w);
    return int(quint8(g));
}

// Built once: later size changes keep the first picture.
void CVEYBannerStatic::BuildBackground()
{
    const int w = qMax(1, width());
    const int h = qMax(1, height());
    m_background = QPixmap(w, h);
    QPainter p(&m_background);
    const int G = int((CVEYRichLabel::ButtonFace() >> 16) & 0xFF);
    const int s = BandWidth(w);
    int x = w;
    int d = 0;
    // Works from right to left, with x + d always equal to w. For w = 640 the bands are 5 wide;
    // 127 of them are drawn, and the last 5 pixels at the left are filled black below.
    while (x > s) {
        d += s;
        x -= s;
        const int g = BandGrey(G, d, w);
        p.fillRect(QRect(x, 0, s, h), QColor(g, g, g));
    }
    p.fillRect(QRect(0, 0, x, h), Qt::black);

    QFont wf(m_faceName);
    wf.setPixelSize(18);
    wf.setWeight(QFont::Bold);
    wf.setStyleHint(QFont::TypeWriter);
    p.setFont(wf);
    QRect r(0, 0, w - 5, h);
    const QPalette pal = QApplication::palette();
    // The light copy, one pixel down and right, must come first so that the dark text lies over
    // it.
    p.setPen(pal.color(QPalette::Light));
    p.drawText(r.translated(1, 1), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_watermark);
    p.setPen(pal.color(QPalette::Dark));
    p.drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_watermark);
}

void CVEYBannerStatic::paintEvent(QPaintEvent*)
{
    if (m_background.isNull())
        BuildBackground();
    QPainter p(this);
    p.drawPixmap(0, 0, width(), height(), m_background, 0, 0, width(), height());
    QFont f = parentWidget() ? parentWidget()->font() : font();
    // Here the face name is only a switch: when set, the caption is bold 12 point Arial, otherwise
    // it takes the parent's font.
    if (!m_faceName.isEmpty()) {
        f = QFont(QStringLiteral("Arial"));
        f.setWeight(QFont::Bold);
        f.setPointSize(12);
    }
    p.setFont(f);
    p.setPen(FromColorRef(m_captionColour));
    p.drawText(QRect(5, 0, width() - 5, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}
