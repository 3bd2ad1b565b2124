// Building the element array of the record text from the members of a description. Personal names,
// subject headings and series are written as the numbers of their dictionary rows, found or added here.

#include "Opis.h"

#include "db/Convert.h"
#include "RecordText.h"

namespace {

class Builder {
public:
    explicit Builder(QStringList& out)
        : m_out(out)
    {
    }
    // Appends tag + two blanks + code + value when the value is not empty; true when written.
    bool Write(const char* tag, char code, const QString& value)
    {
        if (value.isEmpty())
            return false;
        m_out.append(QLatin1String(tag) + QStringLiteral("  ") + QLatin1Char(code) + value);
        return true;
    }
    void Append(const QString& element) { m_out.append(element); }
    void End() { m_out.append(RecordText::kFieldEnd); }
    // Ends the field when at least one of its subfields was written.
    void Close(const char* tag)
    {
        if (!m_out.isEmpty() && m_out.last().startsWith(QLatin1String(tag)))
            End();
    }
    void WriteEnded(const char* tag, char code, const QString& value)
    {
        if (Write(tag, code, value))
            End();
    }

private:
    QStringList& m_out;
};

QString Coordinates(const QString& coordinates)
{
    // Celestial coordinates (right ascension) go to d, the others to c.
    return (coordinates.contains(QLatin1String("RA")) ? QStringLiteral("255  d") : QStringLiteral("255  c")) +
           coordinates;
}

} // namespace

void Opis::BuildMarcLines()
{
    lines.clear();
    Builder b(lines);
    const int major = MajorType();
    const bool cardFile = typeCode >= 60 && typeCode <= 79;

    b.Append(RecordText::kFirstField);
    b.End();

    b.WriteEnded("022", 'a', issn);
    b.WriteEnded("028", 'a', publisherNumber);
    b.WriteEnded("080", 'a', ukd);

    if (!authors.isEmpty()) {
        const int hos = AddPersonalHeading(authors.first());
        if (hos >= 0) {
            b.Append(QStringLiteral("100  a") + IntToStr(hos));
            b.End();
        }
    }

    if (typeCode == 21 || typeCode == 51) {
        if (uniformSkipChars.size() == 1 && !uniformTitle.isEmpty())
            b.Append(QStringLiteral("240 ") + uniformSkipChars + QStringLiteral("a") + uniformTitle);
        else
            b.Write("240", 'a', uniformTitle);
        b.Write("240", 'm', uniformMedium);
        b.Write("240", 'n', uniformNumber);
        b.Write("240", 'p', uniformPartName);
        b.Write("240", 'r', uniformKey);
        b.Write("240", 'k', uniformForm);
        b.Write("240", 's', uniformVersion);
        b.Write("240", 'l', uniformLanguage);
        b.Write("240", 'o', uniformArranged);
        b.Write("240", 'f', uniformDate);
        b.End();
    }

    if (!title.isEmpty()) {
        if (titleSkipChars.size() == 1)
            b.Append(QStringLiteral("245 ") + titleSkipChars + QStringLiteral("a") + title);
        else
            b.Append(QStringLiteral("245  a") + title);
    }
    b.Write("245", 'b', titleAddition);
    b.Write("245", 'c', responsibility);
    if (!cardFile && typeCode % 10 == 1) {
        b.Write("245", 'n', volumeNumber);
        b.Write("245", 'p', volumeTitle);
        // The responsibility of the volume is read from r: it is written back there.
        b.Write("245", 'r', volumeResponsibility);
    } else if (major == 6) {
        b.Write("245", 'n', volumeNumber);
    }
    b.Close("245");

    b.WriteEnded("246", 'a', variantTitle);
    b.WriteEnded("250", 'a', edition);
    b.WriteEnded("254", 'a', musicPresentation);
    b.WriteEnded("256", 'a', fileType);

    b.Write("260", 'a', place);
    b.Write("260", 'b', publisher);
    b.Write("260", 'c', date);
    b.Close("260");

    if (typeCode == 70) {
        b.Write("300", 'a', periodicalPhysical);
    } else {
        b.Write("300", 'a', extent);
        b.Write("300", 'b', illustrations);
        b.Write("300", 'c', dimensions);
        b.Write("300", 'e', accompanying);
    }
    b.Close("300");

    b.WriteEnded("362", 'a', numbering);

    auto writeSeries = [&](const OpisSeriesList& list) {
        for (int k = 0; k < list.GetSize(); ++k) {
            const OpisSeries s = list.GetAt(k);
            const int ser = AddSeries(s.title);
            if (ser < 0)
                continue;
            b.Append(QStringLiteral("440  a") + IntToStr(ser));
            b.Append(QStringLiteral("440  x") + s.issn);
            b.Append(QStringLiteral("440  v") + s.number);
            b.End();
        }
    };
    writeSeries(series);

    b.WriteEnded("500", 'a', notes);

    for (const CCoPublishedItem* item : coPublished) {
        b.Write("501", 'a', item->title);
        b.Write("501", 'c', item->responsibility);
        for (const QString& h : item->headings) {
            if (h.isEmpty())
                continue;
            const int hos = AddPersonalHeading(h);
            if (hos >= 0)
                b.Append(QStringLiteral("501  x") + IntToStr(hos));
        }
        if (typeCode == 21 || typeCode == 51) {
            // The uniform title carries its indicator with it, written even when empty.
            if (!item->uniformTitle.isEmpty()) {
                b.Append(QStringLiteral("501  0") + item->field0);
                b.Write("501", 'b', item->uniformTitle);
            }
            b.Write("501", 'm', item->medium);
            b.Write("501", 'n', item->number);
            b.Write("501", 'p', item->partName);
            b.Write("501", 'r', item->key);
            b.Write("501", 'k', item->form);
            b.Write("501", 's', item->version);
            b.Write("501", 'l', item->language);
            b.Write("501", 'o', item->arranged);
            b.Write("501", 'f', item->date);
        }
        b.Close("501");
    }

    b.WriteEnded("520", 'a', annotation);

    for (const QString& s : subjects) {
        const int skl = AddSubjectHeading(s);
        if (skl < 0)
            continue;
        b.Append(QStringLiteral("650  a") + IntToStr(skl));
        b.End();
    }

    for (qsizetype k = 1; k < authors.size(); ++k) {
        const int hos = AddPersonalHeading(authors.at(k));
        if (hos < 0)
            continue;
        b.Append(QStringLiteral("700  a") + IntToStr(hos));
        b.End();
    }

    if (major == 6) {
        b.Write("830", 'a', hostTitle);
        b.Write("830", 'c', hostResponsibility);
        b.Write("830", 'n', hostVolume);
        b.Close("830");
        b.Write("840", 'a', sourceYear);
        b.Write("840", 'b', sourceNumber);
        b.Write("840", 'c', sourcePages);
        b.Close("840");
    }

    if (major == 8) {
        b.Write("255", 'a', scale);
        if (!coordinates.isEmpty())
            b.Append(Coordinates(coordinates));
        b.Close("255");
    }

    b.WriteEnded("860", 'a', callNumber);
    b.WriteEnded("920", 'a', isbn);

    if (typeCode % 10 == 2 && !cardFile) {
        b.Append(RecordText::kDivider);
        b.End();
        b.WriteEnded("028", 'a', publisherNumber2);
        b.Write("245", 'n', volumeNumber);
        b.Write("245", 'a', volumeTitle);
        b.Write("245", 'b', titleAddition2);
        b.Write("245", 'c', volumeResponsibility);
        b.Close("245");
        b.WriteEnded("250", 'a', edition2);
        if (major == 8) {
            b.Write("255", 'a', scale2);
            if (!coordinates2.isEmpty())
                b.Append(Coordinates(coordinates2));
            b.Close("255");
        }
        b.Write("260", 'a', place2);
        b.Write("260", 'b', publisher2);
        b.Write("260", 'c', date2);
        b.Close("260");
        b.Write("300", 'a', extent2);
        b.Write("300", 'b', illustrations2);
        b.Write("300", 'c', dimensions2);
        b.Write("300", 'e', accompanying2);
        b.Close("300");
        writeSeries(series2);
        b.WriteEnded("500", 'a', notes2);
        b.WriteEnded("920", 'a', isbn2);
    }
}
