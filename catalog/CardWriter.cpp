/*
 * Fills a caller's list of lines with card text of limited width. Sequence and List decide which
 * texts and separators appear and pass them to Wrapped and Mark, which both work on the last line
 * of the list. The order of calls is therefore the order on the card, and the list must outlive
 * the writer, which holds only a reference to it.
 */
#include "CardWriter.h"

void CardWriter::Wrapped(QString text)
{
    while (!text.isEmpty()) {
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        QString word = blank < 0 ? text : text.left(blank + 1);
        // A word longer than the width is cut here, and its rest stays in the text for the next
        // pass. The width must be above 0, or nothing would be taken off and the loop would not
        // end.
        word = word.left(m_width);
        if (m_lines.isEmpty())
            m_lines.append(QString());
        // The word's trailing blank counts too: at width 10, a line of 6 still takes "abc " but
        // not "abcd ".
        if (m_lines.last().size() + word.size() > m_width)
            m_lines.append(StripLeadingBlanks(word));
        else
            m_lines.last() += word;
        text = text.mid(word.size());
    }
}

void CardWriter::Mark(const QString& mark)
{
    if (m_overflow == DropMark) {
        if (m_lines.isEmpty())
            m_lines.append(QString());
        if (m_lines.last().size() + mark.size() <= m_width)
            m_lines.last() += mark;
        return;
    }
    if (m_lines.isEmpty() || m_lines.last().size() + mark.size() > m_width)
        m_lines.append(mark);
    else
        m_lines.last() += mark;
}

void CardWriter::NewLine(const QString& text)
{
    m_lines.append(text);
}

void CardWriter::Sequence(std::initializer_list<Piece> pieces)
{
    bool first = true;
    bool before = false; // a text before this one was not empty
    for (const Piece& p : pieces) {
        // An empty later piece is skipped with its separator, so no two separators meet around a
        // gap.
        if (!first && p.text.isEmpty())
            continue;
        if (p.shown) {
            if (!first && before)
                Mark(p.separator);
            Wrapped(p.blank ? QLatin1Char(' ') + p.text : p.text);
        }
        // Set for hidden pieces as well: after a hidden "X", a shown "Y" still gets its separator.
        before = before || !p.text.isEmpty();
        first = false;
    }
}

void CardWriter::List(const QStringList& items, const QString& separator)
{
    for (qsizetype k = 0; k < items.size(); ++k) {
        if (k == 0)
            NewLine();
        else
            Mark(separator);
        Wrapped(items.at(k));
    }
}

QString CardWriter::HeadingLine(const QString& heading, int typeCode, const QString& callNumber)
{
    // The cut comes before the full stop is removed, so a stop that lands on the 36th character of
    // a longer heading goes too. Padding then keeps the bar in the same column.
    QString text = heading.left(36);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    text = text.leftJustified(36, QLatin1Char(' '));
    return typeCode < 60 ? text + QStringLiteral(" |") : text + QStringLiteral(" | ") + callNumber.left(16);
}

QString CardWriter::Text(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QString CardWriter::StripLeadingBlanks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    return text.mid(i);
}
