/*
 * Holds the reader dialog's decisions as free functions without state of their own. The password
 * and PESEL checks only judge text, FitPhoto uses FitSize to decide whether a picture has to be
 * stored anew, and UpdateSchools edits the caller's list in place.
 */
#include "CReaderChecks.h"

#include "db/Convert.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>

namespace ReaderChecks {

bool PasswordAcceptable(const QString& typed, const QString& shown)
{
    if (typed.isEmpty())
        return true;
    if (typed.size() < 3)
        return false;
    // An existing default password passes as long as it is left exactly as shown.
    if (typed.startsWith(QStringLiteral("vey"), Qt::CaseInsensitive) && typed != shown)
        return false;
    return true;
}

QString PeselMessage(const QString& pesel)
{
    if (pesel.isEmpty())
        return QString();
    // The shape is tested before CheckPesel, so a wrong length or a letter gets its own message.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{11}$"));
    if (!digits.match(pesel).hasMatch())
        return QStringLiteral("Numer PESEL musi być 11 cyfrową liczbą.");
    if (!CheckPesel(pesel))
        return QStringLiteral("Wpisany numeru PESEL jest nieprawidłowy.");
    return QString();
}

QSize FitSize(int w, int h, int maxW, int maxH)
{
    if (w <= 0 || h <= 0)
        return QSize(w, h);
    if (w <= maxW && h <= maxH)
        return QSize(w, h);
    // The tighter side decides. 400 x 200 into 100 x 100 compares 1 with 2, so the width is set to
    // 100 and the height to 100 * 200 / 400 = 50. The products are 64-bit so that large sides do
    // not overflow.
    if (double(maxW) / double(maxH) >= double(w) / double(h))
        return QSize(int(qint64(w) * maxH / h), maxH);
    return QSize(maxW, int(qint64(maxW) * h / w));
}

bool FitPhoto(QByteArray& bytes, int maxW, int maxH, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (bytes.size() > kMaxPhotoFileBytes)
        return fail(QStringLiteral("Plik zdjęcia jest zbyt duży."));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is asked for before decoding, so a picture with too long a side is refused before
    // its pixels take memory.
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return fail(QStringLiteral("Wybrany plik nie jest obrazem."));
    if (size.width() > kMaxPhotoSide || size.height() > kMaxPhotoSide)
        return fail(QStringLiteral("Zdjęcie jest zbyt duże."));
    const QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("Wybrany plik nie jest obrazem."));
    const QSize fitted = FitSize(image.width(), image.height(), maxW, maxH);
    if (fitted == image.size())
        return true;
    const QImage scaled = image.convertToFormat(QImage::Format_ARGB32)
                              .scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray out;
    QBuffer outBuffer(&out);
    outBuffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&outBuffer, "JPEG", 100))
        return fail(QStringLiteral("DCT5::pBitmap->Save Failed"));
    // The caller's bytes are replaced only once the JPEG is complete; after a failure they are as
    // they were.
    bytes = out;
    return true;
}

void UpdateSchools(QStringList& schools, const QString& szk)
{
    if (szk.isEmpty())
        return; // the list holds schools' names only
    for (QString& s : schools) {
        if (s.compare(szk, Qt::CaseInsensitive) == 0) {
            if (s != szk)
                s = szk;
            return;
        }
    }
    schools.append(szk);
}

} // namespace ReaderChecks
