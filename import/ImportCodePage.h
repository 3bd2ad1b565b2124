#pragma once
// The code pages of MARC text files: Mazovia (1), DOS 852 (2) and Windows 1250 (3), their detection by
// counting the bytes of Polish letters, and the decoding of a file's bytes. Windows 1250 and 852 are
// decoded by iconv; Mazovia, which no converter knows, by the table of its Polish letters over code page
// 437, on which it is built. The program keeps texts in the repertoire of Windows 1250: ToCp1250Repertoire
// turns every character that code page cannot hold into "?".

#include <QByteArray>
#include <QString>

namespace ImportCodePage {

enum { Undecided = -1, Mazovia = 1, Cp852 = 2, Cp1250 = 3 };

// Counts Polish letters byte by byte; decides once one code page leads by 4 or more.
class Detector {
public:
    // True once decided; further bytes change nothing.
    bool Feed(unsigned char byte);
    int Result() const { return m_result; }

private:
    int m_count[3] = {0, 0, 0}; // Mazovia, 852, 1250
    int m_result = Undecided;
};

// The code page of a file's bytes (-1 when the end comes before a decision).
int Detect(const QByteArray& bytes);
// The text of bytes in that code page; undecided is read as Windows 1250.
QString Decode(const QByteArray& bytes, int codePage);
// Only the 18 Polish letters of the code page replaced by the Windows 1250 bytes; other bytes stay.
QByteArray PolishLettersToCp1250(const QByteArray& bytes, int codePage);
// The text with every character outside Windows 1250 replaced by "?" (through iconv).
QString ToCp1250Repertoire(const QString& text);

} // namespace ImportCodePage

namespace ImportCodePage {
// The text in Windows 1250 bytes; characters it cannot hold become "?".
QByteArray EncodeCp1250(const QString& text);
} // namespace ImportCodePage
