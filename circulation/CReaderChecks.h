#pragma once
// What the reader dialog decides without a screen: the password and PESEL checks, the photo's scaling
// and the school-name list after a save.

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

namespace ReaderChecks {

// The password as typed: empty passes; 1 or 2 characters fail; 3 or more fail when they begin with the
// default-password marker "vey" (any case) and differ from the text the dialog showed.
bool PasswordAcceptable(const QString& typed, const QString& shown);
// The message of a refused PESEL, or empty when it passes (empty passes).
QString PeselMessage(const QString& pesel);

// The size of an image of w x h fitted into maxW x maxH with its proportions (sides cut to whole
// numbers); the size itself when it fits.
QSize FitSize(int w, int h, int maxW, int maxH);

// The largest photo file that is read at all.
constexpr qint64 kMaxPhotoFileBytes = 16 * 1024 * 1024;
// The largest picture (in pixels per side) that is decoded.
constexpr int kMaxPhotoSide = 12000;

// Fits a photo file's bytes into maxW x maxH: an image that fits is kept byte for byte; a larger one is
// scaled and stored as JPEG of quality 100. False (with the reason) when the bytes are not an image
// that can be read.
bool FitPhoto(QByteArray& bytes, int maxW, int maxH, QString* error = nullptr);

// The school names after a reader with the school szk was saved: a name equal but for letter case is
// replaced by szk at its place; a new name is appended.
void UpdateSchools(QStringList& schools, const QString& szk);

} // namespace ReaderChecks
