// Building the element array of the record text from the members of a description. Personal names,
// subject headings and series are written as the numbers of their dictionary rows, found or added here.

#include "Opis.h"

#include "db/Convert.h"
#include "RecordText.h"

namespace {

// Turns the members of a description into the list of text elements that make up its record.
// BuildMarcLines walks the members in a fixed order and hands them to a Builder, which writes one
// element per subfield into lines and sets end marks between fields. Names, subjects and series
// pass through HeadingReference, which yields either a dictionary number, adding the row if
// needed, or a marked text for comparing. ContentForComparison takes the second form and so adds
// no rows, but both forms fill the same lines. FoldLineBreaks changes the members themselves and
// affects a record only if it runs before the build.
class Builder {
public:
    explicit Builder(QStringList& out)
        : m_out(out)
    {
    }
    // Appends tag + two blanks + code + value when the value is not empty; true when written.
    bool Write(const char* tag, char code, const QString& value)
    {
        // An empty value leaves no trace, so callers can offer a member without testing it first.
        // Write("260", 'a', "Warszawa") appends "260  aWarszawa".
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
        // Looks at the last element alone. After an end mark that element no longer begins with
        // the tag, so a field that got no subfields gets no second mark. This works only directly
        // after the writes for the same tag.
        if (!m_out.isEmpty() && m_out.last().startsWith(QLatin1String(tag)))
            End();
    }
    void WriteEnded(const char* tag, char code, const QString& value)
    {
        if (Write(tag, code, value))
            End();
    }

private:
    // Refers to the caller's list, so elements land there at once and the list must outlive the
    // builder.
    QStringList& m_out;
};

// The search for RA is case-sensitive and looks anywhere in the text: "RA 5 h" becomes "255  dRA 5
// h", while "E 19" becomes "255  cE 19".
QString Coordinates(const QString& coordinates)
{
    // Celestial coordinates (right ascension) go to d, the others to c.
    return (coordinates.contains(QLatin1String("RA")) ? QStringLiteral("255  d") : QStringLiteral("255  c")) +
           coordinates;
}

} // namespace

QString Opis::HeadingReference(int kind, QString& text, HeadingForm form)
{
    // Comparing must not add dictionary rows, so this form returns before the add calls. The marks
    // keep a heading whose text is 12 (=12) apart from the held row 12 (#12).
    if (form == HeadingForm::Comparison) {
        if (const HeldHeading* held = FindHeld(kind, text))
            return QStringLiteral("#") + IntToStr(held->id);
        return QStringLiteral("=") + text;
    }
    int id = HeldRowId(kind, text);
    if (id == 0) {
        // Any kind other than series or personal headings is added as a subject heading, so a new
        // kind needs a branch of its own here.
        id = kind == OpisIndexWriter::Series             ? AddSeries(text)
             : kind == OpisIndexWriter::PersonalHeadings ? AddPersonalHeading(text)
                                                         : AddSubjectHeading(text);
        // The new row is held at once with its text, so that a later use of the same heading can
        // find it instead of adding it again.
        if (id > 0)
            HoldHeading(kind, id, text);
    }
    // When no row could be found or added the result is empty, and BuildMarcLines then leaves the
    // heading out of the record.
    return id > 0 ? IntToStr(id) : QString();
}

QString Opis::ContentForComparison()
{
    // Overwrites lines with the comparison form. They must be built again in the other form before
    // they are used as a record.
    BuildMarcLines(HeadingForm::Comparison);
    // The columns a save writes that the record text does not hold.
    return JoinRecordText() + QStringLiteral("\nOPIS_TYP=") + IntToStr(typeCode) + QStringLiteral("\nOPIS_RKS_ID=") +
           (bookKindNull || MajorType() == 7 ? QStringLiteral("NULL") : IntToStr(bookKindId));
}

void Opis::FoldLineBreaks()
{
    // Pointers to the members let the loop fold them in place. A text member missing from this
    // list keeps its line breaks.
    QString* texts[] = {&coordinates2, &scale2, &coordinates, &scale, &variantTitle, &titleSkipChars,
                        &publisherNumber2, &publisherNumber, &callNumber, &numbering, &title, &responsibility,
                        &titleAddition, &titleAddition2, &edition, &place, &publisher, &date, &extent,
                        &illustrations, &dimensions, &accompanying, &periodicalPhysical, &edition2, &place2,
                        &publisher2, &date2, &extent2, &illustrations2, &dimensions2, &accompanying2, &notes, &isbn,
                        &ukd, &annotation, &issn, &notes2, &isbn2, &volumeNumber, &volumeTitle, &volumeResponsibility,
                        &hostTitle, &hostResponsibility, &hostVolume, &sourceYear, &sourceNumber, &sourcePages,
                        &fileType, &musicPresentation, &uniformTitle, &uniformSkipChars, &uniformMedium,
                        &uniformNumber, &uniformPartName, &uniformKey, &uniformForm, &uniformVersion,
                        &uniformLanguage, &uniformArranged, &uniformDate};
    // The leading :: picks the free function; the bare name would find this member function, which
    // takes no text.
    for (QString* t : texts)
        *t = ::FoldLineBreaks(*t);
    for (QStringList* list : {&authors, &subjects})
        for (QString& t : *list)
            t = ::FoldLineBreaks(t);
    for (OpisSeriesList* list : {&series, &series2})
        for (int k = 0; k < list->GetSize(); ++k) {
            // The entry is a copy, so the folded version has to be put back with SetAt.
            OpisSeries entry = list->GetAt(k);
            for (QString* t : {&entry.title, &entry.issn, &entry.number})
                *t = ::FoldLineBreaks(*t);
            list->SetAt(k, entry);
        }
    for (CCoPublishedItem* item : coPublished) {
        for (QString& t : item->headings)
            t = ::FoldLineBreaks(t);
        item->title = ::FoldLineBreaks(item->title);
        item->responsibility = ::FoldLineBreaks(item->responsibility);
        // These are the codes that BuildMarcLines writes for the uniform title in field 501. A
        // code for which the item returns null is skipped.
        for (const char code : {'b', '0', 'm', 'n', 'p', 'r', 'k', 's', 'l', 'o', 'f'})
            if (QString* t = item->SubfieldText(QLatin1Char(code)))
                *t = ::FoldLineBreaks(*t);
    }
}

// Outside the comparison form a call can add dictionary rows through HeadingReference, so building
// is not free of side effects.
void Opis::BuildMarcLines(HeadingForm form)
{
    lines.clear();
    Builder b(lines);
    const int major = MajorType();
    // Codes from 60 to 79 can also end in 1 or 2, but must not enter the volume branches below
    // that test typeCode % 10.
    const bool cardFile = typeCode >= 60 && typeCode <= 79;

    b.Append(RecordText::kFirstField);
    b.End();

    b.WriteEnded("022", 'a', issn);
    b.WriteEnded("028", 'a', publisherNumber);
    b.WriteEnded("080", 'a', ukd);

    // The first author is the main entry in 100 and the rest follow in 700. If the first yields no
    // reference, the second does not move up.
    if (!authors.isEmpty()) {
        const QString hos = HeadingReference(OpisIndexWriter::PersonalHeadings, authors.first(), form);
        if (!hos.isEmpty()) {
            b.Append(QStringLiteral("100  a") + hos);
            b.End();
        }
    }

    if (typeCode == 21 || typeCode == 51) {
        // A one-character skip value takes the place of the second blank, so the code stays in the
        // same column: 4 with "The Sea" gives "240 4aThe Sea", otherwise "240  aThe Sea".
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
    // Types ending in 1, such as 21, keep the volume inside this field. Types ending in 2 write
    // the same members after the divider instead.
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

    auto writeSeries = [&](OpisSeriesList& list) {
        for (int k = 0; k < list.GetSize(); ++k) {
            OpisSeries s = list.GetAt(k);
            const QString ser = HeadingReference(OpisIndexWriter::Series, s.title, form);
            // Stored before the empty test, so a change made to the title during the lookup is
            // kept either way.
            list.SetAt(k, s);
            if (ser.isEmpty())
                continue;
            // All three subfields are written once there is a reference, even when empty: number
            // 15, no ISSN and volume 3 give "440  a15", "440  x" and "440  v3". Without a
            // reference the ISSN and number are dropped too.
            b.Append(QStringLiteral("440  a") + ser);
            b.Append(QStringLiteral("440  x") + s.issn);
            b.Append(QStringLiteral("440  v") + s.number);
            b.End();
        }
    };
    writeSeries(series);

    b.WriteEnded("500", 'a', notes);

    // Each item forms one 501 field, ended once by Close whatever mix of subfields it received. An
    // item that wrote none adds no end mark.
    for (CCoPublishedItem* item : coPublished) {
        b.Write("501", 'a', item->title);
        b.Write("501", 'c', item->responsibility);
        for (QString& h : item->headings) {
            if (h.isEmpty())
                continue;
            const QString hos = HeadingReference(OpisIndexWriter::PersonalHeadings, h, form);
            if (!hos.isEmpty())
                b.Append(QStringLiteral("501  x") + hos);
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

    for (QString& s : subjects) {
        const QString skl = HeadingReference(OpisIndexWriter::SubjectHeadings, s, form);
        if (skl.isEmpty())
            continue;
        b.Append(QStringLiteral("650  a") + skl);
        b.End();
    }

    for (qsizetype k = 1; k < authors.size(); ++k) {
        const QString hos = HeadingReference(OpisIndexWriter::PersonalHeadings, authors[k], form);
        if (hos.isEmpty())
            continue;
        b.Append(QStringLiteral("700  a") + hos);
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

    // The divider is what tells the two levels apart: the tags after it repeat those above, but
    // describe the part. Nothing about the whole may be written below this point.
    if (typeCode % 10 == 2 && !cardFile) {
        b.Append(RecordText::kDivider);
        b.End();
        b.WriteEnded("028", 'a', publisherNumber2);
        b.Write("245", 'n', volumeNumber);
        // Here the volume title takes code a and its responsibility code c, whereas types ending
        // in 1 store them under p and r.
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
