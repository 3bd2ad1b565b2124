/*
 * Walks the XML once as a stream and appends a line for each leader, control field and data field
 * met inside a record element. Elements before the first record are passed over, and reading stops
 * at that record's end tag, so whatever follows it is neither converted nor checked. A parse error
 * up to there discards the lines already made.
 */
#include "MarcXmlLines.h"

#include <QXmlStreamReader>

namespace MarcXmlLines {

namespace {

QString OneLine(QString value)
{
    for (QChar& c : value)
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return value;
}

} // namespace

QString Lines(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    QString out;
    bool inRecord = false, done = false;
    while (!done && !reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            if (reader.isEndElement() && inRecord && reader.name() == QLatin1String("record"))
                done = true;
            continue;
        }
        const QStringView name = reader.name();
        if (name == QLatin1String("record")) {
            inRecord = true;
        } else if (!inRecord) {
            continue;
        } else if (name == QLatin1String("leader")) {
            // readElementText moves the reader to the element's end tag, and a child element
            // inside it raises an error, which empties the whole result.
            out += QStringLiteral("LDR  |") + OneLine(reader.readElementText()) + QLatin1Char('\n');
        } else if (name == QLatin1String("controlfield")) {
            const QString tag = reader.attributes().value(QLatin1String("tag")).toString();
            out += tag + QLatin1Char(' ') + OneLine(reader.readElementText()) + QLatin1Char('\n');
        } else if (name == QLatin1String("datafield")) {
            const QXmlStreamAttributes a = reader.attributes();
            out += a.value(QLatin1String("tag")).toString() + QLatin1Char(' ') + a.value(QLatin1String("ind1")).toString()
                   + a.value(QLatin1String("ind2")).toString();
            // Ends at the data field's own end tag. Any other child must be skipped whole, or its
            // end tag would end this loop early and lose the subfields after it.
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("subfield")) {
                    const QString code = reader.attributes().value(QLatin1String("code")).toString();
                    out += QChar(0x1F) + code + OneLine(reader.readElementText());
                } else {
                    reader.skipCurrentElement();
                }
            }
            out += QLatin1Char('\n');
        }
    }
    // A record element without fields also gives an empty text, so the caller cannot tell it from
    // a failure.
    if (reader.hasError() || !inRecord)
        return QString();
    return out;
}

} // namespace MarcXmlLines
