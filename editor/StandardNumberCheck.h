#pragma once
// Check characters of ISBN-10, ISBN-13 (EAN-13) and ISSN, and the checks the notes pages run while a
// number is typed. A check only advises: the page colours the number's field by the outcome and saves
// whatever was typed.
//
// Digits are taken as their character code less 48, as the numbers are typed; the computed character is
// compared with the typed one exactly ("x" does not match "X").

#include <QChar>
#include <QColor>
#include <QString>

class StandardNumberCheck {
public:
    enum Outcome {
        Unchecked, // yellow: not a number the page checks (yet)
        Valid,     // green
        Invalid,   // red
        Keep,      // the field keeps the colour it has
    };

    // The check character of the first 9 (ISBN-10), 12 (ISBN-13) or 7 (ISSN) characters; a null QChar
    // when the text is shorter.
    static QChar Isbn10CheckChar(const QString& digits);
    static QChar Isbn13CheckChar(const QString& digits);
    static QChar IssnCheckChar(const QString& digits);

    // The book page: ISBN-13 when the number begins with "978", else ISBN-10; only for books (major 1).
    static Outcome BookIsbn(int major, const QString& text);
    // The electronic-document and printed-music pages: a ten-digit ISBN written with its hyphens (13
    // characters), optionally followed by a blank and free text; checked only for the major type given.
    static Outcome HyphenatedIsbn(int major, int checkedMajor, const QString& text);
    // The periodical page: an ISSN of 9 characters with its hyphen, optionally followed by a blank and
    // free text; only for periodicals (major 7).
    static Outcome Issn(int major, const QString& text);

    // The field colours: green, red and the edit's ordinary focus colour yellow.
    static QColor Colour(Outcome outcome);
};
