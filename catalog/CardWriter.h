#pragma once
// Writes the lines of a catalogue card of a fixed width: text is added word by word and wraps to a new
// line; a separator either goes on the last line whole or, when it does not fit there, is dropped (the
// bank description's card) or starts a line of its own (the catalogue description's card).

#include <QString>
#include <QStringList>

#include <initializer_list>

class CardWriter {
public:
    enum Overflow { DropMark, BreakLine };

    CardWriter(QStringList& lines, int width, Overflow overflow)
        : m_lines(lines)
        , m_width(width)
        , m_overflow(overflow)
    {
    }

    // Adds the text word by word, each word with the blank after it; a word that does not fit starts
    // a new line without its leading blanks, and a word longer than the width is cut.
    void Wrapped(QString text);
    // Adds a separator to the last line (see Overflow).
    void Mark(const QString& mark);
    // Starts a new line with the text (a paragraph's two blanks unless told).
    void NewLine(const QString& text = QStringLiteral("  "));

    // One text of an area with the separator that comes before it. blank: a blank is written before
    // the text. shown: the text is written; a text that is not shown still counts as written before
    // the texts after it.
    struct Piece {
        QString separator;
        QString text;
        bool blank = false;
        bool shown = true;
    };
    // Writes the first piece's text whether or not it is empty, then every later piece that is not
    // empty, after its separator when a text before it was not empty.
    void Sequence(std::initializer_list<Piece> pieces);

    // The items one after another: the first begins a new paragraph, the others follow the separator.
    void List(const QStringList& items, const QString& separator);

    // The heading line of a card: the main entry cut to 36 characters without a closing full stop and
    // padded, then a bar, and for card-file entries and periodicals (type 60 and over) the call number.
    static QString HeadingLine(const QString& heading, int typeCode, const QString& callNumber);
    // The card's lines as one text, each line ended with CR LF.
    static QString Text(const QStringList& lines);
    static QString StripLeadingBlanks(const QString& text);

private:
    QStringList& m_lines;
    int m_width;
    Overflow m_overflow;
};
