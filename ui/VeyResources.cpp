/*
 * Supplies the program's pictures by number, drawing with QPainter those for which the resources
 * hold no PNG. Pictures() maps a number to a drawing function, Render runs that function on a
 * transparent pixmap, and Bitmap and Icon choose the size and fall back to Missing for an unknown
 * number. Larger pictures (splash, banner, program icon) are painted directly in pixels. The
 * drawing functions share one painter and leave their pen and brush behind, so each sets what it
 * needs, and the order of calls decides what lies on top. Pixmaps need the application object, so
 * nothing here may be asked for before it exists.
 */
#include "VeyResources.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace VeyResources {

namespace {

// Every picture is drawn on a 16 x 16 grid; the painter is scaled to the size asked for.
using Draw = std::function<void(QPainter&)>;

// Colours that the drawings share: a changed value shows in each picture that names it, as kGreen
// does in the badges and in the used dot.
const QColor kGreen(0x2E, 0x9D, 0x3E), kRed(0xC6, 0x28, 0x28), kOrange(0xE0, 0x8A, 0x10), kBlue(0x2A, 0x62, 0xB8),
    kGrey(0x80, 0x86, 0x8C), kTeal(0x1C, 0x8C, 0x8C), kPaper(0xFA, 0xFA, 0xF4), kInk(0x30, 0x30, 0x38);

// The width is in grid units and grows with the picture: 1.0 is one pixel at size 16 and two at
// size 32. Round caps reach half the width beyond the ends of a line.
QPen Outline(const QColor& c, qreal w = 1.0)
{
    QPen p(c, w);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

// ---- marks: a round badge with a white sign ----

void Badge(QPainter& p, const QColor& fill)
{
    // The half coordinates are deliberate: a line one unit wide centred on 1.5 covers exactly 1 to
    // 2, a whole pixel at size 16. The badge with its rim therefore spans 1 to 15 and leaves a
    // margin of one unit.
    p.setPen(Outline(fill.darker(140)));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

void Check(QPainter& p)
{
    // Only the pen is set: a polyline is not filled, so the brush left by the badge does not
    // matter.
    p.setPen(Outline(Qt::white, 2));
    p.drawPolyline(QPolygonF{{4.5, 8.5}, {7, 11}, {11.5, 5}});
}

void Cross(QPainter& p, const QColor& c, qreal w)
{
    p.setPen(Outline(c, w));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
}

void ArrowRight(QPainter& p, const QColor& c, qreal y = 8)
{
    // y moves the shaft and the head together; the head reaches 3 units above and below it.
    p.setPen(Outline(c, 1.8));
    p.drawLine(QPointF(4, y), QPointF(11.5, y));
    p.drawPolyline(QPolygonF{{8.5, y - 3}, {11.5, y}, {8.5, y + 3}});
}

// A small green dot in the corner: the heading is used by a description.
void UsedDot(QPainter& p)
{
    // With its white rim the dot spans 9 to 16 both ways, right into the lower right corner. The
    // rim sets it off from the picture beneath, so the dot has to be drawn after that picture.
    p.setPen(Outline(Qt::white));
    p.setBrush(kGreen);
    p.drawEllipse(QRectF(9.5, 9.5, 6, 6));
}

// A red bar across the picture: withdrawn or rejected.
void StrikeOut(QPainter& p)
{
    // The same line is drawn twice, the wider white one first. The red one on top leaves (3.2 -
    // 1.8) / 2 = 0.7 units of white on either side, which keeps the bar visible on dark or reddish
    // pictures.
    p.setPen(Outline(Qt::white, 3.2));
    p.drawLine(QPointF(2, 14), QPointF(14, 2));
    p.setPen(Outline(kRed, 1.8));
    p.drawLine(QPointF(2, 14), QPointF(14, 2));
}

// ---- document kinds ----

void Book(QPainter& p, const QColor& cover)
{
    p.setPen(Outline(cover.darker(150)));
    // The pages come first and the cover over them, shifted by one unit up and further to the
    // left, so that the pages show as a thin strip at the right and the bottom.
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 2.5, 9, 12));
    p.setBrush(cover);
    p.drawRect(QRectF(2.5, 1.5, 10, 12));
    p.setPen(Outline(cover.darker(170), 1.5));
    p.drawLine(QPointF(4.5, 2), QPointF(4.5, 13));
    p.setPen(Outline(Qt::white));
    p.drawLine(QPointF(6.5, 4.5), QPointF(10.5, 4.5));
}

void Disc(QPainter& p)
{
    p.setPen(Outline(kInk));
    p.setBrush(QColor(0x24, 0x24, 0x2C));
    // All the circles are centred on (8, 8) and painted from the outside in; a larger filled one
    // drawn later would hide those within it.
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.setPen(Outline(QColor(0x70, 0x70, 0x78), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x60, 0x30));
    p.drawEllipse(QRectF(5.5, 5.5, 5, 5));
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(7.2, 7.2, 1.6, 1.6));
}

void Film(QPainter& p)
{
    p.setPen(Outline(kInk));
    p.setBrush(QColor(0x40, 0x34, 0x50));
    p.drawRect(QRectF(2.5, 0.5, 11, 15));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // y takes the values 2, 5, 8, 11 and 14, which makes five pairs of holes down the two edges.
    for (int y = 2; y < 15; y += 3) {
        p.drawRect(QRectF(3.3, y, 1.4, 1.6));
        p.drawRect(QRectF(11.3, y, 1.4, 1.6));
    }
    p.setBrush(QColor(0x9C, 0xC8, 0xF0));
    p.drawRect(QRectF(5.5, 2, 5, 5));
    p.drawRect(QRectF(5.5, 9, 5, 5));
}

void Monitor(QPainter& p)
{
    p.setPen(Outline(kInk));
    p.setBrush(QColor(0xD8, 0xDC, 0xE0));
    p.drawRect(QRectF(1.5, 2.5, 13, 9));
    p.setBrush(QColor(0x30, 0x80, 0xD0));
    p.drawRect(QRectF(3, 4, 10, 6));
    p.setBrush(QColor(0xA0, 0xA4, 0xA8));
    p.drawRect(QRectF(5.5, 12.5, 5, 2));
}

void Note(QPainter& p)
{
    p.setPen(Outline(kInk, 1.4));
    p.drawLine(QPointF(10, 2), QPointF(10, 11.5));
    p.drawPolyline(QPolygonF{{10, 2}, {13.5, 4.5}, {13.5, 7}});
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // The ellipse is drawn around the origin so that it turns about its own middle, placed at
    // (7.2, 12). The negative angle lifts its right end to about (9.9, 10.7), beside the stem at x
    // = 10. Without restore() anything drawn later on this painter would be shifted and turned
    // too.
    p.save();
    p.translate(7.2, 12);
    p.rotate(-25);
    p.drawEllipse(QRectF(-3, -2, 6, 4));
    p.restore();
}

void IndexCard(QPainter& p)
{
    p.setPen(Outline(QColor(0x8A, 0x6A, 0x3A)));
    p.setBrush(QColor(0xF4, 0xE8, 0xC8));
    p.drawRect(QRectF(0.5, 3.5, 15, 10));
    p.setPen(Outline(kRed));
    p.drawLine(QPointF(2, 6), QPointF(14, 6));
    // A single number is read as 0xRRGGBB and gives an opaque colour.
    p.setPen(Outline(QColor(0x6080C0), 0.8));
    for (qreal y : {8.5, 10.5})
        p.drawLine(QPointF(2, y), QPointF(14, y));
    p.setPen(Outline(kInk));
    p.setBrush(kInk);
    p.drawEllipse(QRectF(7.2, 11.7, 1.6, 1.6));
}

void Newspaper(QPainter& p, const QColor& header)
{
    p.setPen(Outline(kInk));
    p.setBrush(kPaper);
    p.drawRect(QRectF(2.5, 1.5, 11, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(header);
    p.drawRect(QRectF(3.5, 2.5, 9, 3));
    p.setPen(Outline(kGrey, 0.8));
    for (qreal y : {7.5, 9.5, 11.5}) {
        p.drawLine(QPointF(4, y), QPointF(7.5, y));
        p.drawLine(QPointF(8.5, y), QPointF(12, y));
    }
}

void Map(QPainter& p)
{
    // panels and shapes belong together by index, and the loop below counts on three of each.
    // Neighbouring shapes share an edge, at x = 5.5 and x = 10.5, whose slopes alternate and so
    // look like folds.
    const QColor panels[] = {QColor(0xB8, 0xE0, 0xA8), QColor(0x98, 0xCC, 0xE8), QColor(0xB8, 0xE0, 0xA8)};
    const QPolygonF shapes[] = {QPolygonF{{0.5, 3}, {5.5, 1.5}, {5.5, 13}, {0.5, 14.5}},
                                QPolygonF{{5.5, 1.5}, {10.5, 3}, {10.5, 14.5}, {5.5, 13}},
                                QPolygonF{{10.5, 3}, {15.5, 1.5}, {15.5, 13}, {10.5, 14.5}}};
    p.setPen(Outline(QColor(0x50, 0x70, 0x50)));
    for (int i = 0; i < 3; ++i) {
        p.setBrush(panels[i]);
        p.drawPolygon(shapes[i]);
    }
    p.setPen(Outline(kRed, 1.2));
    // The route comes after the panels, whose filling would otherwise cover it.
    p.drawPolyline(QPolygonF{{2.5, 11}, {6, 8}, {9, 10}, {13, 5}});
}

// A bound volume: issues stacked in one binding.
void BoundVolume(QPainter& p, bool withIssues)
{
    const QColor binding(0x7A, 0x3E, 0x2A);
    p.setPen(Outline(binding.darker(140)));
    // An empty volume keeps only its frame and lets the list's background show through; the dashed
    // line below takes the place of the issues.
    p.setBrush(withIssues ? binding : Qt::transparent);
    p.drawRect(QRectF(1.5, 3.5, 13, 10));
    if (withIssues) {
        p.setPen(Outline(kPaper, 1.2));
        for (qreal x : {5.0, 8.0, 11.0})
            p.drawLine(QPointF(x, 5), QPointF(x, 12));
    } else {
        // Dash lengths are counted in pen widths, so the dashes grow with the picture.
        QPen dashed = Outline(binding);
        dashed.setStyle(Qt::DashLine);
        p.setPen(dashed);
        p.drawLine(QPointF(3, 8.5), QPointF(13, 8.5));
    }
}

void Issue(QPainter& p)
{
    p.setPen(Outline(kInk));
    p.setBrush(kPaper);
    p.drawPolygon(QPolygonF{{3.5, 1.5}, {10, 1.5}, {12.5, 4}, {12.5, 14.5}, {3.5, 14.5}});
    p.setBrush(QColor(0xE8, 0x70, 0x30));
    p.drawRect(QRectF(4.5, 5.5, 7, 3));
    p.setPen(Outline(kGrey, 0.8));
    p.drawLine(QPointF(5, 11), QPointF(11, 11));
}

// ---- headings ----

void Person(QPainter& p, bool accepted)
{
    // A form that is not accepted gets the same pale colour here as in Tag, so both kinds of
    // heading look alike in that state.
    const QColor c = accepted ? kBlue : QColor(0xB0, 0xB8, 0xC4);
    p.setPen(Outline(c.darker(140)));
    p.setBrush(c);
    p.drawEllipse(QRectF(5, 1.5, 6, 6));
    // The shoulders are one curve from (2, 15) to (14, 15). Its control points lie at y = 8.5 but
    // the curve itself rises only to about 10.1, so it stays clear of the head, which ends at 7.5.
    QPainterPath body;
    body.moveTo(2, 15);
    body.cubicTo(2, 8.5, 14, 8.5, 14, 15);
    body.closeSubpath();
    p.drawPath(body);
}

void Tag(QPainter& p, bool accepted)
{
    const QColor c = accepted ? kTeal : QColor(0xB0, 0xB8, 0xC4);
    p.setPen(Outline(c.darker(150)));
    p.setBrush(c);
    p.drawPolygon(QPolygonF{{1.5, 4.5}, {10, 4.5}, {14.5, 8}, {10, 11.5}, {1.5, 11.5}});
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(9.2, 7.2, 1.6, 1.6));
}

// A heading with references: a small arrow above the tag.
void References(QPainter& p)
{
    // The arrow keeps to the rows above 4.5, where the tag's shape begins.
    p.setPen(Outline(kOrange, 1.4));
    p.drawLine(QPointF(1.5, 2), QPointF(7, 2));
    p.drawPolyline(QPolygonF{{5.2, 0.6}, {7, 2}, {5.2, 3.4}});
}

// ---- the table ----

const QHash<int, Draw>& Pictures()
{
    // Built at the first call and not changed afterwards, so references and iterators into it stay
    // valid. Within an entry the base shape comes first and the marks after it. A number entered
    // twice would keep the later entry.
    static const QHash<int, Draw> table{
        // document kinds
        {212, [](QPainter& p) { Book(p, kBlue); }},
        {211, Disc},
        {210, Film},
        {206, Monitor},
        {214, Note},
        {220, IndexCard},
        {209, [](QPainter& p) { Newspaper(p, kBlue); }},
        {460, Map},
        // periodicals' volumes and issues
        {482, [](QPainter& p) { BoundVolume(p, true); }},
        {481, [](QPainter& p) { BoundVolume(p, false); }},
        {483, Issue},
        {484, [](QPainter& p) { BoundVolume(p, true); StrikeOut(p); }},
        {485, [](QPainter& p) { BoundVolume(p, false); StrikeOut(p); }},
        // a copy, loan or heading in order; its other states
        {207, [](QPainter& p) { Badge(p, kGreen); }},
        {213, [](QPainter& p) { Badge(p, kGrey); Cross(p, Qt::white, 1.8); }},
        {453, [](QPainter& p) {
             // Two clock hands that meet at the badge's centre, (8, 8).
             Badge(p, kRed);
             p.setPen(Outline(Qt::white, 1.6));
             p.drawPolyline(QPolygonF{{8, 4}, {8, 8}, {11, 10}});
         }},
        {208, [](QPainter& p) { Badge(p, kBlue); ArrowRight(p, Qt::white); }},
        // stocktaking: not yet found, missing, found, withdrawn, on loan
        {300, [](QPainter& p) {
             // A ring without filling, unlike the badges, so the background shows inside it.
             p.setPen(Outline(kOrange, 2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
         }},
        {301, [](QPainter& p) {
             Badge(p, kRed);
             p.setPen(Outline(Qt::white, 2));
             p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
         }},
        {510, [](QPainter& p) { Badge(p, kGreen); Check(p); }},
        {512, [](QPainter& p) { Badge(p, QColor(0x50, 0x50, 0x58)); Cross(p, QColor(0xE0, 0xE0, 0xE0), 1.6); }},
        {513, [](QPainter& p) {
             Badge(p, QColor(0x80, 0x48, 0xB0));
             ArrowRight(p, Qt::white, 8);
         }},
        // personal headings: other form / basic form, not used / used
        {319, [](QPainter& p) { Person(p, false); }},
        {321, [](QPainter& p) { Person(p, false); UsedDot(p); }},
        {318, [](QPainter& p) { Person(p, true); }},
        {320, [](QPainter& p) { Person(p, true); UsedDot(p); }},
        // subject headings and series: without / with references, not used / used, rejected form
        {324, [](QPainter& p) { Tag(p, true); }},
        {325, [](QPainter& p) { Tag(p, true); UsedDot(p); }},
        {322, [](QPainter& p) { Tag(p, true); References(p); }},
        {323, [](QPainter& p) { Tag(p, true); References(p); UsedDot(p); }},
        {326, [](QPainter& p) { Tag(p, false); StrikeOut(p); }},
        // the references button
        {239, [](QPainter& p) {
             // This arrow lies below the tag, which ends at 11.5, while References puts its own
             // above.
             Tag(p, true);
             p.setPen(Outline(kOrange, 1.6));
             p.drawLine(QPointF(8, 14), QPointF(14.5, 14));
             p.drawPolyline(QPolygonF{{12.7, 12.4}, {14.5, 14}, {12.7, 15.6}});
         }},
    };
    return table;
}

// draw must hold a function, since calling an empty one throws.
QPixmap Render(const Draw& draw, int size)
{
    QPixmap pm(size, size);
    // A new pixmap has undefined contents; without this the parts that the drawing leaves out
    // would show them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Size 32 gives a factor of 2, so the grid point (8, 8) lands on pixel (16, 16). Dividing by
    // 16.0 keeps fractions: size 24 gives 1.5.
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return pm;
}

// What a number without a picture shows: a glaring square that no picture of the program uses, so that a
// missing picture is seen at once.
void Missing(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(PlaceholderColour());
    p.drawRect(QRectF(0, 0, 16, 16));
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    // The font's pixels are grid units here, so the sign takes the same share of the square at
    // each size.
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
}

// The splash and logo pictures.
QPixmap Splash(int id)
{
    // Number 393 gets the green colours and its own subtitle; any other number gets the blue ones.
    // The gradient covers the whole pixmap, so it needs no filling beforehand.
    QPixmap pm(480, 300);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, 300);
    g.setColorAt(0, id == 393 ? QColor(20, 70, 40) : QColor(20, 40, 90));
    g.setColorAt(1, id == 393 ? QColor(90, 160, 110) : QColor(90, 130, 200));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 80, 480, 60), Qt::AlignCenter, QStringLiteral("VEY Lumetra"));
    // The painter holds its own copy of the font, so a change to f counts only after another
    // setFont().
    f.setPixelSize(18);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 150, 480, 30), Qt::AlignCenter,
               id == 393 ? QStringLiteral("Biblioteka wirtualna") : QStringLiteral("Program dla bibliotek szkolnych"));
    return pm;
}

// The banner shown when the maker's page cannot be loaded.
QPixmap Banner()
{
    QPixmap pm(900, 160);
    pm.fill(QColor(0x36, 0x98, 0xCF));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(48);
    f.setBold(true);
    p.setFont(f);
    // The two text bands adjoin: the name takes y from 30 to 100, the line beneath it from 100 to
    // 130.
    p.drawText(QRect(0, 30, 900, 70), Qt::AlignCenter, QStringLiteral("VEY DUV+"));
    f.setPixelSize(20);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 100, 900, 30), Qt::AlignCenter, QStringLiteral("Dodatkowe usługi dla bibliotek szkolnych"));
    return pm;
}

} // namespace

QColor PlaceholderColour()
{
    return QColor(0xFF, 0x00, 0xFF);
}

bool HasPicture(int id)
{
    // The four numbers named here have no entry in the table because Bitmap makes them itself, so
    // this list and the branches there have to change together. Icon draws from the table alone
    // when there is no PNG.
    return Pictures().contains(id) || id == 263 || id == 392 || id == 393 || id == 527 ||
           QFile::exists(QStringLiteral(":/vey/%1.png").arg(id));
}

QPixmap Bitmap(int id)
{
    // A PNG goes before any drawing and comes in its own size, while pictures from the table are
    // 32 x 32.
    const QString path = QStringLiteral(":/vey/%1.png").arg(id);
    if (QFile::exists(path))
        return QPixmap(path);
    if (id == 392 || id == 393)
        return Splash(id);
    if (id == 527)
        return Banner();
    if (id == 263) {
        // The nine document kinds side by side, 32 x 32 each, in the order of the kinds' numbers.
        QPixmap strip(9 * 32, 32);
        strip.fill(Qt::transparent);
        QPainter p(&strip);
        int x = 0;
        // A kind's place in this list is its place in the strip: 210 is third and starts at x =
        // 64. The count has to match the nine cells of the pixmap's width. Each number must be in
        // the table, as value() gives an empty function for one that is not, and Render cannot
        // call that.
        for (int kind : {212, 211, 210, 206, 214, 220, 209, 460, 482}) {
            p.drawPixmap(x, 0, Render(Pictures().value(kind), 32));
            x += 32;
        }
        return strip;
    }
    const auto it = Pictures().constFind(id);
    // Missing is wrapped in Draw so that both branches have the same type.
    return Render(it != Pictures().constEnd() ? *it : Draw(Missing), 32);
}

QIcon Icon(int id)
{
    // Each icon is made once: the lists ask for theirs each time they are filled. (Icons are made and
    // shown by the window thread alone.) Never destroyed: an icon's pixmaps are not to be freed after
    // the application object is gone, while the program's statics are being destroyed.
    static auto* made = new QHash<int, QIcon>;
    const auto hit = made->constFind(id);
    if (hit != made->constEnd())
        return *hit;
    const QString path = QStringLiteral(":/vey/%1.png").arg(id);
    QIcon icon;
    if (QFile::exists(path)) {
        icon = QIcon(path);
    } else {
        const auto it = Pictures().constFind(id);
        const Draw draw = it != Pictures().constEnd() ? *it : Draw(Missing);
        // One size: the lists draw their icons at their own size inside cells no taller than that.
        icon = QIcon(Render(draw, 16));
    }
    // Placeholders are kept as well, so the first request for a number settles its icon for the
    // rest of the run.
    made->insert(id, icon);
    return icon;
}

QIcon ProgramIcon()
{
    // The lambda runs once, at the first call; later calls return copies of the finished icon.
    static const QIcon icon = [] {
        const QString path = QStringLiteral(":/vey/program.png");
        if (QFile::exists(path))
            return QIcon(path);
        // A blue badge with a white "V", drawn in the sizes title bars and task bars ask for.
        QIcon drawn;
        for (const int size : {16, 24, 32, 48, 64}) {
            QPixmap pm(size, size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(0, 0, 0, size);
            g.setColorAt(0, QColor(20, 40, 90));
            g.setColorAt(1, QColor(90, 130, 200));
            p.setBrush(g);
            p.setPen(Qt::NoPen);
            // Here the measures are real pixels and not the 16 x 16 grid, so they are worked out
            // from size: at 48 the corners have a radius of 8 and the letter is 36 pixels high.
            p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
            p.setPen(Qt::white);
            QFont f(QStringLiteral("Liberation Sans"));
            f.setPixelSize(size * 3 / 4);
            f.setBold(true);
            p.setFont(f);
            p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("V"));
            // Painting is ended before the icon takes the pixmap, so that it gets the finished
            // picture and no painter is still at work on it.
            p.end();
            drawn.addPixmap(pm);
        }
        return drawn;
    }();
    return icon;
}

// Only a PNG counts here, the table is not asked: a number that Icon would draw still gets the
// program's icon when it has no PNG.
QIcon WindowIcon(int id)
{
    const QString path = QStringLiteral(":/vey/%1.png").arg(id);
    return QFile::exists(path) ? QIcon(path) : ProgramIcon();
}

} // namespace VeyResources
