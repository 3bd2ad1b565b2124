// libFuzzer target of the MARC 21 record converter: any text (UTF-8) with a document type from the first
// byte. The record lines must keep the form the import engine reads ("tag  $code value", a title's and a
// uniform title's second indicator a digit in place of the second blank: "245 4$a"), and the card
// its width (the heading line its own).
#include "import/CMarcRecordConverter.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    CMarcRecordConverter c;
    c.documentType = (data[0] % 8) * 10 + (data[0] / 8) % 4;
    c.Convert(QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    for (const QString& line : c.RecordLines()) {
        const bool title = line.startsWith(QLatin1String("245")) || line.startsWith(QLatin1String("240"));
        const bool indicator = line.size() > 4 && (line.at(4) == QLatin1Char(' ') || (title && line.at(4) >= QLatin1Char('1') && line.at(4) <= QLatin1Char('9')));
        if (line.size() < 7 || line.at(3) != QLatin1Char(' ') || !indicator || line.at(5) != QLatin1Char('$'))
            std::abort();
        for (int i = 0; i < 3; ++i)
            if (line.at(i) < QLatin1Char('0') || line.at(i) > QLatin1Char('9'))
                std::abort();
    }
    const QString card = c.GetCardText();
    if (card != c.GetCardText())
        std::abort();
    // The heading line holds the name (36) and, for the types from 60, " | " and 16 of the location mark.
    const QStringList& lines = c.CardLines();
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines.at(i).size() > (i == 0 ? 36 + 3 + 16 : c.lineWidth))
            std::abort();
    return 0;
}
