#pragma once
// One text in the program's code page (the repertoire of Windows 1250), converted from and to the
// character sets of Z39.50 servers: 0 Windows 1250 itself, 1 ISO/IEC 6937 (non-spacing marks before the
// base letter), 2 ISO/IEC 6937 with each mark and the letters Ł and ł written as "{%d}" (output only),
// 3 UTF-8.

#include <QByteArray>
#include <QString>

class CCharsetText {
public:
    CCharsetText();

    // Stores the bytes decoded from code set 1 or 3; any other code set: the bytes are Windows 1250.
    void Set(const QByteArray& bytes, int codeSet);
    void SetText(const QString& text) { m_text = text; }
    const QString& Text() const { return m_text; }
    // The text encoded into code set 1, 2 or 3; any other code set: Windows 1250 bytes.
    QByteArray Get(int codeSet) const;

private:
    QString m_text;
};
