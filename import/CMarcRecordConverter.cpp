/*
 * Turns the text of a MARC record into values for the areas of a description, into normalised
 * record lines, and into a catalogue card of fixed width. Convert splits the text into a flat list
 * of subfield lines with separators between fields, trims final punctuation in that list, and
 * distributes the values by tag and code; the record lines are built from the same trimmed list.
 * GetCardText later composes the card from the values the last Convert left behind. The document
 * type steers both the distribution and the layout, so it must be set before Convert and stay the
 * same until the card is made.
 */
#include "CMarcRecordConverter.h"

#include "MarcText.h"

namespace {

// Closes a field in m_fields. A subfield line begins with three digits, so it can't be mistaken
// for this text, and TagOf gives 0 for it.
const QString kSeparator = QStringLiteral("------");
// The subfield delimiter of ISO 2709 records.
const QChar kDelimiter(0x1F);
// Full stop, no-break space, hyphen.
const QString kAreaSeparator = QStringLiteral(".\u00A0-");

// Lower-case ASCII letters and digits only. In Parse a delimiter followed by anything else, such
// as "A" or a blank, opens no subfield.
bool IsCodeChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

// Leading zeros go, so "028" is 28 and the switch in Extract uses 22, 28 and 80 for three-digit
// tags. Text that is no number gives 0.
int TagOf(const QString& line)
{
    return line.left(3).toInt();
}

// The code stands at position 5, after three tag characters and two for the indicators. A shorter
// line gives the null character, which matches no code.
QChar CodeOf(const QString& line)
{
    return line.size() > 5 ? line.at(5) : QChar();
}

// The value starts right after the code; a line of six characters or fewer gives an empty value.
QString ValueOf(const QString& line)
{
    return line.mid(6);
}

} // namespace

CMarcRecordConverter::CMarcRecordConverter() = default;

// Resets what the parse and the distribution fill. This matters most for names, subjects, series
// and standard numbers, which are appended to: left over, they would mix with the next record. The
// document type and the line width are settings and stay.
void CMarcRecordConverter::Clear()
{
    for (QString* s : {&issn, &publisherNumber, &ukd, &responsibility, &title, &otherTitle, &partNumber, &partTitle,
                       &partResponsibility, &edition, &musicalPresentation, &computerFile, &place, &publisher, &date,
                       &extent, &periodicalExtent, &otherDetails, &dimensions, &accompanying, &numbering, &series,
                       &note, &summary, &hostTitle, &hostResponsibility, &hostNumber, &hostPlace, &hostPublisher,
                       &hostDate, &locationMark, &isbnText, &partPublisherNumber, &partOtherTitle, &partEdition,
                       &partPlace, &partPublisher, &partDate, &partExtent, &partOtherDetails, &partDimensions,
                       &partAccompanying, &partSeries, &partNote, &partIsbnText, &m_seriesTitle, &m_seriesNumber,
                       &m_seriesIssn})
        s->clear();
    m_fields.clear();
    m_names.clear();
    m_subjects.clear();
    m_recordLines.clear();
    m_partMode = false;
}

// The order is fixed: Extract works on the list Parse fills, and BuildRecordLines must follow
// Extract because it reads the values after their final marks were cut off.
void CMarcRecordConverter::Convert(const QString& text)
{
    m_input = text;
    Clear();
    Parse(text);
    Extract();
    BuildRecordLines();
}

// One pass over the characters: a tag of three digits, anything up to the first subfield delimiter, then
// subfields of a code and a value each, up to the line feed. Of the lines without subfields only the
// fixed-length data field "008 value" is kept (as subfield a, its value untouched), for the record's
// dates. The delimiter is the record's own (0x1F) when the text carries it: then a "$" is a character of
// its value like any other. Only line text without it ("245 10 $a ...") is split at "$".
void CMarcRecordConverter::Parse(const QString& text)
{
    const QChar delimiter = text.contains(kDelimiter) ? kDelimiter : QLatin1Char('$');
    enum State { Tag, AfterTag, Code, Value };
    State state = Tag;
    QString tag, value;
    QString indicators; // what stands between the tag and the first subfield
    QChar code;
    // True only directly after a delimiter, so that a doubled "$$a" is read like "$a".
    bool justOpened = false;
    qsizetype lineStart = 0;
    const auto addLine = [&] {
        // Tags 655 and 264 are filed as 650 and 260 here, so the later steps handle one tag for
        // each pair.
        const QString t = tag == QLatin1String("655") ? QStringLiteral("650") : tag == QLatin1String("264") ? QStringLiteral("260") : tag;
        // The non-filing characters of the title and of the uniform title (their second indicator) stay
        // in the line, where the import engine reads them.
        const QString ind = indicators.trimmed();
        // Needs both indicators after trimming: " 14 " gives "14" and the skip digit 4, while "10"
        // gives none because 0 means nothing to skip.
        const bool skip = (t == QLatin1String("245") || t == QLatin1String("240")) && ind.size() == 2 && ind.at(1) >= QLatin1Char('1')
                          && ind.at(1) <= QLatin1Char('9');
        // The layout CodeOf and ValueOf rely on: "245 14 $a The book" becomes "245 4aThe book",
        // with the code at position 5 and the value from 6. Without a skip digit two blanks fill
        // the indicator places.
        m_fields << t + (skip ? QStringLiteral(" ") + ind.at(1) : QStringLiteral("  ")) + code + value.trimmed();
    };
    const auto addFixedData = [&](qsizetype end) {
        // Tag digits are collected past other characters, so the line itself is checked too: it
        // must start with exactly "008 " for the offset of 4 below to be right.
        if (tag != QLatin1String("008") || !QStringView(text).mid(lineStart, end - lineStart).startsWith(QLatin1String("008 ")))
            return;
        QString data = text.mid(lineStart + 4, end - lineStart - 4);
        // Text with CR LF line ends would otherwise leave the carriage return in the data. The
        // other values lose it through trimmed().
        while (data.endsWith(QLatin1Char('\r')))
            data.chop(1);
        // Adds its own separator, as the field consists of this one line.
        m_fields << QStringLiteral("008  a") + data << kSeparator;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (state) {
        case Tag:
            if (c == QLatin1Char('\n')) {
                // A line that ends before three digits were found is dropped, and the next one
                // starts with an empty tag.
                tag.clear();
                lineStart = i + 1;
            } else if (c.isDigit() && c.unicode() < 128) {
                // Characters other than digits are passed over, so "=245" also reads as 245. The
                // limit to ASCII keeps out digits of other scripts, which isDigit accepts as well.
                tag += c;
                if (tag.size() == 3) {
                    state = AfterTag;
                    indicators.clear();
                }
            }
            break;
        case AfterTag:
            // Collects the raw text between tag and first subfield, blanks included; addLine trims
            // it.
            if (c != delimiter && c != QLatin1Char('\n'))
                indicators += c;
            if (c == delimiter) {
                state = Code;
                justOpened = true;
            } else if (c == QLatin1Char('\n')) {
                // No delimiter came before the line feed, so this is a line without subfields.
                addFixedData(i);
                tag.clear();
                state = Tag;
                lineStart = i + 1;
            }
            break;
        case Code:
            if (c == QLatin1Char('$') && delimiter == c && justOpened) {
                // Only one extra "$" is passed over; a third one falls through to the branch for
                // characters that are no code.
                justOpened = false;
            } else if (IsCodeChar(c)) {
                code = c;
                value.clear();
                state = Value;
            } else {
                // No subfield can start here, so the field is given up; subfields added before it
                // stay in m_fields. If the character was the line feed, the line start has to move
                // with it, since addFixedData measures from there.
                tag.clear();
                state = Tag;
                if (c == QLatin1Char('\n'))
                    lineStart = i + 1;
            }
            break;
        case Value:
            if (c == delimiter) {
                // Tag and indicators are kept, so the next subfield's line repeats them.
                addLine();
                state = Code;
                justOpened = true;
            } else if (c == QLatin1Char('\n')) {
                addLine();
                m_fields << kSeparator;
                tag.clear();
                state = Tag;
                lineStart = i + 1;
            } else {
                value += c;
            }
            break;
        }
    }
    // The text may end without a line feed, so what is still pending is added here.
    if (state == Value)
        addLine();
    else if (state == AfterTag)
        addFixedData(text.size());
}

void CMarcRecordConverter::FlushSeries(bool partMode)
{
    // Without this an empty statement would be joined to the target as "()".
    if (m_seriesTitle.isEmpty() && m_seriesNumber.isEmpty() && m_seriesIssn.isEmpty())
        return;
    // Composes "title, ISSN; number", leaving out absent parts: title "A" and number "1" give "A;
    // 1".
    QString statement = m_seriesTitle;
    if (!m_seriesIssn.isEmpty())
        statement += QStringLiteral(", ") + m_seriesIssn;
    if (!m_seriesNumber.isEmpty())
        statement += QStringLiteral("; ") + m_seriesNumber;
    QString& target = partMode ? partSeries : series;
    // A second statement puts both in brackets: "A; 1" followed by "B; 2" gives "(A; 1)(B; 2)". A
    // single statement stays bare, and GetCardText brackets it when it finds no "(" in it.
    if (!target.isEmpty())
        target = QLatin1Char('(') + target + QStringLiteral(")(") + statement + QLatin1Char(')');
    else
        target = statement;
    // The pending values must go, or the next 440 field would inherit a number or ISSN it doesn't
    // have.
    m_seriesTitle.clear();
    m_seriesNumber.clear();
    m_seriesIssn.clear();
}

void CMarcRecordConverter::Extract()
{
    // First pass: the ISBD mark at the end of every subfield but those of 100 and 700 comes off. The
    // parts of a corporate or meeting name keep the full stop between them ("Washington (State). State
    // Board..."): only the name's last subfield loses its final mark. A mark is what ISBD puts there: before
    // a further subfield a comma (which ISBD sets right after its word), one of "*+/:;=" after a blank, or
    // a full stop before a part's number or name (n, p); at the end of the field its full stop, or a mark
    // after a blank. Any other last character is the value's own: "Deuteronomy." before the statement of
    // responsibility, "http://www.example.org/" ending a note, "C++" before a subdivision.
    static const QList<int> corporateNames{110, 111, 710, 711};
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // A reference, because the mark is cut off in m_fields itself; both the second pass and
        // BuildRecordLines see the shortened value.
        QString& line = m_fields[i];
        if (line == kSeparator)
            continue;
        const int tag = TagOf(line);
        // Tags below 10 hold fixed data such as 008, where a last character is part of the data. A
        // line of six characters has no value to trim.
        if (tag < 10 || tag == 100 || tag == 700 || line.size() <= 6)
            continue;
        const bool lastOfField = i + 1 >= m_fields.size() || m_fields.at(i + 1) == kSeparator;
        if (corporateNames.contains(tag) && !lastOfField)
            continue;
        const QChar end = line.back();
        bool mark = MarcText::EndsWithIsbdMark(line.mid(6), lastOfField) && end != QLatin1Char(' ');
        if (lastOfField) {
            mark = mark || end == QLatin1Char('.');
        } else {
            const QChar next = CodeOf(m_fields.at(i + 1));
            // So "Works." loses its stop before a subfield n or p, but keeps it before c.
            mark = mark || (end == QLatin1Char('.') && (next == QLatin1Char('n') || next == QLatin1Char('p')));
        }
        if (mark)
            line.chop(1);
    }

    const int type = documentType;
    // The last digit of the type is tested apart from the tens: 41 has subtype 1 and belongs to
    // the forties.
    const int subtype = type % 10;
    int fieldTag = 0;
    for (const QString& line : std::as_const(m_fields)) {
        if (line == kSeparator) {
            // The subfields of a 440 can come in any order, so the series statement is composed
            // only when the field's separator is reached. fieldTag remembers which field that
            // separator closes.
            if (fieldTag == 440)
                FlushSeries(m_partMode);
            fieldTag = 0;
            if (subtype == 2)
                m_partMode = true;
            continue;
        }
        const int tag = TagOf(line);
        if (tag == 0 && subtype == 2)
            m_partMode = true;
        fieldTag = tag;
        const QChar code = CodeOf(line);
        const QString v = ValueOf(line);
        const bool part = m_partMode;
        // A code outside ASCII becomes 0 and so matches none of the letters below.
        const char k = char(code.unicode() < 128 ? code.unicode() : 0);
        // Where a case assigns, the last repetition of a subfield stands; names, subjects and the
        // numbers of 900 and 920 are collected instead.
        switch (tag) {
        case 22: issn = v; break;
        case 28: (part ? partPublisherNumber : publisherNumber) = v; break;
        case 80: ukd = v; break;
        case 100:
            if (k == 'a')
                m_names << v;
            // Serves as the responsibility until a 245 subfield c outside part mode replaces it.
            responsibility = v;
            break;
        case 245:
            if (k == 'a')
                (part ? partTitle : title) = v;
            else if (k == 'b')
                (part ? partOtherTitle : otherTitle) = v;
            else if (k == 'c')
                (part ? partResponsibility : responsibility) = v;
            else if (k == 'n') {
                // Outside part mode the number is taken for types below 60 and for types ending in
                // 1: 40 and 61 take it, 60 and 70 don't.
                if (part || !(subtype != 1 && type >= 60))
                    partNumber = v;
            } else if (k == 'p') {
                // Only for types such as 1 or 41, and then it fills the part title whether or not
                // part mode is on.
                if (type < 60 && subtype == 1)
                    partTitle = v;
            } else if (k == 'r') {
                if (type < 60 && subtype == 1)
                    partResponsibility = v;
            }
            break;
        case 250:
            if (k == 'a')
                (part ? partEdition : edition) = v;
            break;
        case 254:
            if (k == 'a')
                musicalPresentation = v;
            break;
        case 256:
            if (k == 'a')
                computerFile = v;
            break;
        case 260:
            if (k == 'a')
                (part ? partPlace : place) = v;
            else if (k == 'b')
                (part ? partPublisher : publisher) = v;
            else if (k == 'c')
                (part ? partDate : date) = v;
            break;
        case 300:
            // Type 70 keeps its extent apart, and the card's physical area picks one of the two by
            // type.
            if (k == 'a')
                (part ? partExtent : (type == 70 ? periodicalExtent : extent)) = v;
            else if (k == 'b')
                (part ? partOtherDetails : otherDetails) = v;
            else if (k == 'c')
                (part ? partDimensions : dimensions) = v;
            else if (k == 'e')
                (part ? partAccompanying : accompanying) = v;
            break;
        case 362: numbering = v; break;
        case 440:
            if (k == 'a')
                m_seriesTitle = v;
            else if (k == 'v')
                m_seriesNumber = v;
            else if (k == 'x')
                m_seriesIssn = v;
            break;
        case 500: (part ? partNote : note) = v; break;
        case 520: summary = v; break;
        case 650:
            // Subfield a opens a subject and the others extend the latest one: "Historia" followed
            // by "Polska" gives "Historia - Polska". An extension with no subject yet is dropped.
            if (k == 'a')
                m_subjects << v;
            else if (!m_subjects.isEmpty())
                m_subjects.last() += QStringLiteral(" - ") + v;
            break;
        case 700:
            if (k == 'a')
                m_names << v;
            break;
        case 830:
            // Tags 830 and 840 describe the host item for types 60 to 69 only; for other types
            // they are ignored.
            if (type / 10 == 6) {
                if (k == 'a')
                    hostTitle = v;
                else if (k == 'c')
                    hostResponsibility = v;
                else if (k == 'n')
                    hostNumber = v;
            }
            break;
        case 840:
            if (type / 10 == 6) {
                if (k == 'a')
                    hostPlace = v;
                else if (k == 'b')
                    hostPublisher = v;
                else if (k == 'c')
                    hostDate = v;
            }
            break;
        case 860: locationMark = v; break;
        case 900:
        case 920:
            if (k == 'a') {
                QString& target = part ? partIsbnText : isbnText;
                // Repeated numbers are joined as areas are, so "A" and "B" give "A. - B".
                target = target.isEmpty() ? v : target + QStringLiteral(". - ") + v;
            }
            break;
        default: break;
        }
    }
}

// Joins the subfield lines of a field back into one: "260  aKraków" and "260  c1984" become "260
// $aKraków $c1984" once the separator comes.
void CMarcRecordConverter::BuildRecordLines()
{
    QString current;
    bool open = false;
    for (const QString& line : std::as_const(m_fields)) {
        if (line == kSeparator) {
            if (open)
                m_recordLines << current;
            open = false;
            continue;
        }
        // The code, then the value with its marks escaped.
        const QString subfield = line.mid(5, 1) + MarcText::Escape(line.mid(6));
        if (!open) {
            // The first five characters carry the tag and the skip digit, so "245 4aThe" becomes
            // "245 4$aThe". Further subfields add only code and value.
            current = line.left(5) + QLatin1Char('$') + subfield;
            open = true;
        } else {
            current += QStringLiteral(" $") + subfield;
        }
    }
}

// ---- card ----

void CMarcRecordConverter::AddWrapped(const QString& text)
{
    // last() below needs at least one line to work on.
    if (m_cardLines.isEmpty())
        m_cardLines << QString();
    const QStringList parts = text.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString word = parts.at(i);
        // split() removed the blank, so it is put back behind each word but the last; a trailing
        // blank therefore counts towards the width.
        if (i + 1 < parts.size())
            word += QLatin1Char(' ');
        // A word longer than the card is cut, not continued on the next line.
        word = word.left(lineWidth);
        // Happens for empty text or after a trailing blank, so adding an empty value changes
        // nothing on the card.
        if (word.isEmpty())
            continue;
        QString& last = m_cardLines.last();
        // With a width of 40 and 36 characters already there, "tekst " would make 42 and opens a
        // new line.
        if (last.size() + word.size() > lineWidth) {
            // Only a word that is a lone blank, from a leading or doubled blank, starts with one.
            // Moved to a new line it leaves that line empty, and the next word is added there.
            qsizetype lead = 0;
            while (lead < word.size() && word.at(lead) == QLatin1Char(' '))
                ++lead;
            m_cardLines << word.mid(lead);
        } else {
            last += word;
        }
    }
}

void CMarcRecordConverter::AddUnbroken(const QString& text)
{
    if (m_cardLines.isEmpty())
        m_cardLines << QString();
    // Punctuation goes through here so that a mark such as " :" is never split between two lines.
    // Unlike AddWrapped, it neither cuts the text nor drops leading blanks.
    if (m_cardLines.last().size() + text.size() <= lineWidth)
        m_cardLines.last() += text;
    else
        m_cardLines << text;
}

void CMarcRecordConverter::NewParagraph()
{
    // The indent is the start of the new line; the next text is added right behind it.
    m_cardLines << QStringLiteral("  ");
}

void CMarcRecordConverter::AreaMark()
{
    // Ends without a blank: callers put one in front of the value that follows. After
    // AreaMarkBlank the value is added as it is.
    AddUnbroken(kAreaSeparator);
}

void CMarcRecordConverter::AreaMarkBlank()
{
    AddUnbroken(kAreaSeparator + QLatin1Char(' '));
}

// Builds the card afresh on each call from the stored values, area by area, and returns its lines
// joined with CR LF. Marks are written only next to values that are present, which is why many
// tests look at the neighbouring values.
QString CMarcRecordConverter::GetCardText()
{
    m_cardLines.clear();
    // Type 62 gives M = 6 and S = 2; both are used below to treat groups of types alike.
    const int T = documentType, M = T / 10, S = T % 10;
    // left() returns at most these 53 characters, so neither the dash line nor the padding can
    // grow beyond that on a wider card.
    const QString blanks(53, QLatin1Char(' '));
    const QString dashes(53, QLatin1Char('-'));

    // 1-2: heading and the dash line.
    QString heading = FirstName().left(36);
    if (heading.endsWith(QLatin1Char('.')))
        heading.chop(1);
    // Pads the name to 36 characters so that the bar stands in the same column: a name of 10 gets
    // 26 blanks. The cut to 36 above keeps the count from going negative.
    heading += blanks.left(36 - heading.size());
    // From type 60 on the location mark stands here, cut to 16 characters; for lower types it
    // comes near the foot of the card.
    heading += T < 60 ? QStringLiteral(" |") : QStringLiteral(" | ") + locationMark.left(16);
    m_cardLines << heading << dashes.left(lineWidth);
    NewParagraph();

    // 3: title.
    AddWrapped(title);
    if (M == 4)
        AddWrapped(QStringLiteral(" [Dokument elektroniczny]"));
    // Type 70 joins the other title with a full stop, the other types with a colon.
    if (T == 70) {
        if (!title.isEmpty() && !otherTitle.isEmpty())
            AddWrapped(QStringLiteral(". "));
        AddWrapped(otherTitle);
    } else if (!otherTitle.isEmpty()) {
        if (!title.isEmpty())
            AddWrapped(QStringLiteral(" : "));
        AddWrapped(otherTitle);
    }
    // 4: part number and title.
    if ((S == 1 && T < 60) || T == 61 || T == 63) {
        // Types 61 and 63 take the number read from 830 subfield n, the others the one from 245.
        const QString number = (T == 61 || T == 63) ? hostNumber : partNumber;
        if (!number.isEmpty()) {
            // The stop stays whole while the blank goes with the number, so the line can still
            // break there: "Dzieła", "T. 1" and "Wiersze" give "Dzieła. T. 1, Wiersze".
            AddUnbroken(QStringLiteral("."));
            AddWrapped(QLatin1Char(' ') + number);
        }
        if (!partTitle.isEmpty()) {
            AddUnbroken(QStringLiteral(","));
            AddWrapped(QLatin1Char(' ') + partTitle);
        }
    }
    // 5: responsibility.
    if (!m_partMode && !responsibility.isEmpty()) {
        AddUnbroken(QStringLiteral(" /"));
        AddWrapped(QLatin1Char(' ') + responsibility);
    }
    // 6: host item.
    if (T == 62) {
        if (!hostTitle.isEmpty()) {
            // The leading blank is needed only when a title or responsibility stands before the
            // host title.
            AddUnbroken(title.isEmpty() && responsibility.isEmpty() ? QStringLiteral("//W: ") : QStringLiteral(" //W: "));
            AddWrapped(hostTitle);
        }
        if (!hostNumber.isEmpty()) {
            if (!(hostTitle.isEmpty() && title.isEmpty() && responsibility.isEmpty()))
                AddUnbroken(QStringLiteral(". "));
            AddWrapped(hostNumber);
        }
        if (!hostResponsibility.isEmpty()) {
            AddUnbroken(QStringLiteral(" / "));
            AddWrapped(hostResponsibility);
        }
    }
    // 7: edition.
    if (!edition.isEmpty()) {
        AreaMark();
        AddWrapped(QLatin1Char(' ') + edition);
    }
    // 8: special area.
    bool special = false;
    if ((T == 40 || T == 41) && !computerFile.isEmpty()) {
        NewParagraph();
        AddWrapped(computerFile);
        // Tells the publication area that a paragraph is already open, so it continues there with
        // an area mark.
        special = true;
    } else if ((T == 50 || T == 51) && !musicalPresentation.isEmpty()) {
        NewParagraph();
        AddWrapped(musicalPresentation);
        AddWrapped(numbering);
        special = true;
    } else if (T == 70 && !numbering.isEmpty()) {
        NewParagraph();
        AddWrapped(numbering);
        special = true;
    }
    // 9: publication, physical description, series, notes, standard number.
    const bool hostPlaceArea =
        M == 6 && (!hostPlace.isEmpty() || !hostPublisher.isEmpty() || !hostDate.isEmpty() || !otherDetails.isEmpty());
    const bool publication = !place.isEmpty() || !publisher.isEmpty() || !date.isEmpty();
    const bool physical = !extent.isEmpty() || !otherDetails.isEmpty() || !dimensions.isEmpty() ||
                          !accompanying.isEmpty() || (T == 70 && !periodicalExtent.isEmpty());
    // For types 60 to 69 this area also carries host data, so it can be due without a note. The
    // host title of type 62 doesn't count, as it was written with the title.
    const bool notes = !note.isEmpty() || (M == 6 && (hostPlaceArea || (T != 62 && !hostTitle.isEmpty())));
    bool standard = false;
    // Types 30 to 39 are left out of the last case because their number is written in brackets
    // behind the publication data.
    if (T == 70)
        standard = !issn.isEmpty();
    else if (M == 5)
        standard = !isbnText.isEmpty() || !publisherNumber.isEmpty();
    else
        standard = !isbnText.isEmpty() && M != 3;
    if (publication || physical || !series.isEmpty() || notes || standard) {
        // Records whether an area came before the standard number, which then needs a paragraph or
        // mark of its own.
        bool written = false;
        if (publication) {
            if (!place.isEmpty()) {
                if (special) {
                    AreaMarkBlank();
                } else if (M == 6) {
                    AreaMarkBlank();
                } else {
                    NewParagraph();
                }
                AddWrapped(place);
            } else if (!special && M != 6) {
                // With no place, the publisher or date still needs a paragraph, unless it
                // continues the line above.
                NewParagraph();
            }
            if (!publisher.isEmpty()) {
                // The colon belongs between place and publisher, the comma before a date that
                // follows either: "Kraków" and "1984" give "Kraków, 1984".
                if (!place.isEmpty())
                    AddUnbroken(QStringLiteral(" :"));
                AddWrapped(QLatin1Char(' ') + publisher);
            }
            if (!date.isEmpty()) {
                if (!place.isEmpty() || !publisher.isEmpty())
                    AddUnbroken(QStringLiteral(", "));
                AddWrapped(date);
            }
            if (M == 3 && !isbnText.isEmpty())
                AddWrapped(QLatin1Char('(') + isbnText + QLatin1Char(')'));
            written = true;
        }
        if (physical) {
            if (publication)
                AreaMark();
            else
                NewParagraph();
            if (T == 70)
                AddWrapped(QLatin1Char(' ') + periodicalExtent);
            else
                AddWrapped(QLatin1Char(' ') + extent);
            // Type 62 writes these details in the notes area instead, behind the host date.
            if (T != 62 && !otherDetails.isEmpty()) {
                if (!extent.isEmpty())
                    AddUnbroken(QStringLiteral(" :"));
                AddWrapped(QLatin1Char(' ') + otherDetails);
            }
            if (!dimensions.isEmpty()) {
                if (!extent.isEmpty() || !otherDetails.isEmpty())
                    AddUnbroken(QStringLiteral(" ;"));
                AddWrapped(QLatin1Char(' ') + dimensions);
            }
            if (!accompanying.isEmpty()) {
                if (!extent.isEmpty() || !otherDetails.isEmpty() || !dimensions.isEmpty())
                    AddUnbroken(QStringLiteral(" +"));
                AddWrapped(QLatin1Char(' ') + accompanying);
            }
            written = true;
        }
        if (!series.isEmpty()) {
            if (M == 6)
                AreaMarkBlank();
            else
                NewParagraph();
            // A statement that already contains "(", such as the joined one from FlushSeries,
            // isn't bracketed again.
            AddWrapped(series.contains(QLatin1Char('(')) ? series : QLatin1Char('(') + series + QLatin1Char(')'));
            written = true;
        }
        if (notes) {
            if (!series.isEmpty() || M != 6) {
                if (M == 6)
                    AreaMarkBlank();
                else
                    NewParagraph();
            } else {
                AreaMarkBlank();
            }
            AddWrapped(note);
            if (T == 60) {
                if (!hostTitle.isEmpty())
                    AddWrapped(QStringLiteral(" // ") + hostTitle);
                if (hostPlaceArea) {
                    AreaMarkBlank();
                    QStringList host;
                    // Empty values are left out before joining, so no stray comma appears when
                    // only some are known.
                    for (const QString& s : {hostPlace, hostPublisher, hostDate})
                        if (!s.isEmpty())
                            host << s;
                    AddWrapped(host.join(QStringLiteral(", ")));
                }
            } else if (T == 61 || T == 62) {
                AreaMarkBlank();
                AddWrapped(hostDate);
                if (!hostDate.isEmpty())
                    AddUnbroken(QStringLiteral(" : "));
                else
                    AreaMarkBlank();
                // Type 61 names its host here; type 62 has named it already and gives the other
                // details.
                AddWrapped(T == 61 ? hostTitle : otherDetails);
            }
            written = true;
        }
        if (standard) {
            if (written) {
                if (M == 6)
                    AreaMarkBlank();
                else
                    NewParagraph();
            }
            // In the fifties the label depends on a number being there, so a publisher number
            // alone isn't marked as an ISBN.
            if (M == 0 || M == 4 || (M == 5 && !isbnText.isEmpty()))
                AddUnbroken(QStringLiteral("ISBN "));
            if (T == 70)
                AddWrapped(QStringLiteral("ISSN ") + issn);
            else
                AddWrapped(isbnText);
            if (M == 5 && !publisherNumber.isEmpty()) {
                if (!isbnText.isEmpty())
                    AddUnbroken(QStringLiteral(", "));
                AddWrapped(publisherNumber);
            }
        }
    }
    // 10: the part of a multi-part description.
    if (m_partMode && S == 2 && T <= 60) {
        // Reached only by types below 60 that end in 2, such as 2 or 52. The part repeats the
        // sequence of areas with its own values.
        if (!partNumber.isEmpty()) {
            NewParagraph();
            AddWrapped(partNumber);
        }
        if (!partTitle.isEmpty()) {
            AddUnbroken(QStringLiteral(" : "));
            AddWrapped(partTitle);
        }
        if (!partOtherTitle.isEmpty()) {
            if (!partTitle.isEmpty())
                AddUnbroken(QStringLiteral(" : "));
            AddWrapped(partOtherTitle);
        }
        if (!partResponsibility.isEmpty())
            AddWrapped(QStringLiteral(" / ") + partResponsibility);
        if (!partEdition.isEmpty()) {
            AreaMarkBlank();
            AddWrapped(partEdition);
        }
        if (!partPlace.isEmpty() || !partPublisher.isEmpty() || !partDate.isEmpty()) {
            AreaMarkBlank();
            AddWrapped(partPlace);
            if (!partPublisher.isEmpty())
                AddWrapped(QStringLiteral(" : ") + partPublisher);
            if (!partDate.isEmpty())
                AddWrapped(QStringLiteral(", ") + partDate);
        }
        if (!partExtent.isEmpty() || !partOtherDetails.isEmpty() || !partDimensions.isEmpty() ||
            !partAccompanying.isEmpty()) {
            AreaMarkBlank();
            AddWrapped(partExtent);
            if (!partOtherDetails.isEmpty())
                AddWrapped(QStringLiteral(" : ") + partOtherDetails);
            if (!partDimensions.isEmpty())
                AddWrapped(QStringLiteral(" ; ") + partDimensions);
            if (!partAccompanying.isEmpty())
                AddWrapped(QStringLiteral(" + ") + partAccompanying);
        }
        if (!partSeries.isEmpty()) {
            NewParagraph();
            AddWrapped(QLatin1Char('(') + partSeries + QLatin1Char(')'));
        }
        if (!partNote.isEmpty()) {
            NewParagraph();
            AddWrapped(partNote);
        }
        if (!partIsbnText.isEmpty()) {
            NewParagraph();
            AddWrapped(QStringLiteral("ISBN ") + partIsbnText);
        }
        // The publisher number shares the ISBN's paragraph after a comma, or opens one if there is
        // no ISBN.
        if (M == 5 && !partPublisherNumber.isEmpty()) {
            if (!partIsbnText.isEmpty())
                AddUnbroken(QStringLiteral(", "));
            else
                NewParagraph();
            AddWrapped(partPublisherNumber);
        }
    }
    // 11: subjects.
    if (!m_subjects.isEmpty()) {
        // The first entry is a blank line, the second the indented line the subjects are added to,
        // as in "A ; B".
        m_cardLines << QString() << QStringLiteral("  ");
        for (qsizetype i = 0; i < m_subjects.size(); ++i)
            AddWrapped(i == 0 ? m_subjects.at(i) : QStringLiteral(" ; ") + m_subjects.at(i));
    }
    // 12-13: an empty line, the summary.
    m_cardLines << QString();
    if (!summary.isEmpty()) {
        // The second of these lines is the one the summary fills, so two empty lines stand above
        // it.
        m_cardLines << QString() << QString();
        AddWrapped(summary);
    }
    // 14: location mark.
    if (T < 60 && !locationMark.isEmpty()) {
        // Opens a fresh line; without it the mark would run on behind the summary.
        m_cardLines << QString();
        AddWrapped(locationMark);
    }
    // 15: UKD right-aligned; one longer than the card is cut to its width like a long word.
    if (!ukd.isEmpty())
        m_cardLines << blanks.left(qMax(0, lineWidth - int(ukd.size()))) + ukd.left(lineWidth);

    QString out;
    // The last line gets its line end too, so the text closes with CR LF.
    for (const QString& line : std::as_const(m_cardLines))
        out += line + QStringLiteral("\r\n");
    return out;
}
