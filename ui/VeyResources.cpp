#include "VeyResources.h"

#include <QFile>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>

namespace VeyResources {

static QPixmap Drawn(int id)
{
    if (id == 392 || id == 393) {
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
        f.setPixelSize(18);
        f.setBold(false);
        p.setFont(f);
        p.drawText(QRect(0, 150, 480, 30), Qt::AlignCenter,
                   id == 393 ? QStringLiteral("Biblioteka wirtualna") : QStringLiteral("Program dla bibliotek szkolnych"));
        return pm;
    }
    return QPixmap();
}

QPixmap Bitmap(int id)
{
    const QString path = QStringLiteral(":/vey/%1.png").arg(id);
    if (QFile::exists(path))
        return QPixmap(path);
    return Drawn(id);
}

QIcon Icon(int id)
{
    const QString path = QStringLiteral(":/vey/%1.png").arg(id);
    if (QFile::exists(path))
        return QIcon(path);
    struct Kind {
        int id;
        const char* letter;
        QRgb colour;
    };
    // The document kinds: book, sound, film, electronic, music, card file, periodical, map, article.
    static const Kind kinds[] = {{212, "K", 0x3060C0}, {211, "D", 0xC06030}, {210, "F", 0x8030A0},
                                 {206, "E", 0x208080}, {214, "N", 0x806020}, {220, "T", 0x607080},
                                 {209, "C", 0x30A040}, {460, "M", 0x2080C0}, {482, "A", 0xA03050}};
    QColor colour(Qt::gray);
    QString letter = QStringLiteral("?");
    for (const Kind& k : kinds)
        if (k.id == id) {
            colour = QColor(k.colour);
            letter = QString::fromLatin1(k.letter);
        }
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker());
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect(), Qt::AlignCenter, letter);
    return QIcon(pm);
}

QIcon ProgramIcon()
{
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
            p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
            p.setPen(Qt::white);
            QFont f(QStringLiteral("Liberation Sans"));
            f.setPixelSize(size * 3 / 4);
            f.setBold(true);
            p.setFont(f);
            p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("V"));
            p.end();
            drawn.addPixmap(pm);
        }
        return drawn;
    }();
    return icon;
}

QIcon WindowIcon(int id)
{
    const QString path = QStringLiteral(":/vey/%1.png").arg(id);
    return QFile::exists(path) ? QIcon(path) : ProgramIcon();
}

} // namespace VeyResources
