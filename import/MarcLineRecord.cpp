/*
 * Builds the field lines in one pass over the record, judging each line alone by its first three
 * characters. A line without a numeric tag, or a data line without a subfield, is dropped
 * silently, so a record with nothing usable gives an empty list.
 */
#include "MarcLineRecord.h"

namespace MarcLineRecord {

QStringList FieldLines(const QString& record)
{
    QStringList out;
    for (QString line : record.split(QLatin1Char('\n'))) {
        while (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.size() < 4 || line.startsWith(QLatin1String("LDR")))
            continue;
        QString tag = line.left(3);
        bool isNumber = false;
        const int number = tag.toInt(&isNumber);
        if (!isNumber)
            continue;
        if (number < 10) {
            if (number == 8)
                out << QStringLiteral("008  $a") + line.mid(4);
            continue;
        }
        if (number == 264)
            tag = QStringLiteral("260");
        // Subfields follow the indicators: "$a value $b value".
        const qsizetype first = line.indexOf(QLatin1Char('$'), 3);
        if (first < 0)
            continue;
        QString fields;
        // Only "$" after a blank parts subfields: "245 10 $a Title $c author" gives "a Title" and
        // "c author", and so "245  $aTitle$cauthor".
        const QStringList parts = line.mid(first + 1).split(QStringLiteral(" $"));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            QString part = parts.at(i);
            if (part.isEmpty())
                continue;
            const QChar code = part.at(0);
            QString value = part.mid(1).trimmed();
            fields += QLatin1Char('$') + code + value;
        }
        if (!fields.isEmpty())
            out << tag + QStringLiteral("  ") + fields;
    }
    return out;
}

} // namespace MarcLineRecord
