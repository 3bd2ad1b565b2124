// The field conversion of the 001 layout: subfield splitting, escapes, dates, the per-tag conversion into
// the record's elements, and the record lines built from them.

#include "Import.h"
#include "MarcText.h"

#include "catalog/CCoPublishedItem.h"

// The separator goes in between values: a first value is stored bare, so "A" then "B" with ". - "
// gives "A. - B". ConvertRecord gathers repeated notes, summaries and 920 values into one string
// this way.
void AppendWith(QString& target, const QString& separator, const QString& value)
{
    if (target.isEmpty())
        target = value;
    else
        target += separator + value;
}

namespace {

// Takes off spaces alone; tabs and other white space at the end stay.
void ChopTrailingBlanks(QString& s)
{
    while (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.chop(1);
}

// The letter that a "~" escape of the mark gives for the base letter; null when the row has none.
QChar EscapedLetter(QChar mark, QChar base)
{
    struct Row {
        char16_t mark;
        const char16_t* bases;
        const char16_t* letters;
    };
    static const Row rows[] = {
        {u'\'', u"AEILRYaeilry", u"ÁÉÍĹŔÝáéíĺŕý"},
        {u'1', u"AIOaio", u"ÂÎÔâîô"},
        {u'2', u"Oo", u"Őő"},
        {u'5', u"CDRSTZcrsz", u"ČĎŘŠŤŽčřšž"},
        {u'6', u"Uu", u"Ůů"},
        {u':', u"AEOUaeou", u"ÄËÖÜäëöü"},
    };
    for (const Row& row : rows) {
        if (row.mark != mark.unicode())
            continue;
        for (int i = 0; row.bases[i]; ++i)
            if (row.bases[i] == base.unicode())
                return QChar(row.letters[i]);
        return QChar();
    }
    return QChar();
}

// Has to name the same marks as the rows of EscapedLetter. A mark listed here without a row would
// have its base letter kept and its accent dropped.
bool IsLetterMark(QChar c)
{
    return QStringLiteral("'1256:").contains(c);
}

} // namespace

// Cuts the first subfield off the input into subfieldCode and subfieldValue and returns what
// follows, starting at the next mark, so that the caller can feed the result back in.
// "$aHasło$bopis" sets "a" and "Hasło" and returns "$bopis". An empty result means the subfield
// was the last; a null code means there was none, and ConvertRecord stops on either. Text before
// the first mark is skipped.
QString Import::NextSubfield(const QString& input)
{
    subfieldCode = QChar();
    subfieldValue.clear();
    const QString text = input.trimmed();
    qsizetype i = 0;
    while (i < text.size() && text.at(i) != QLatin1Char('$') && text.at(i) != QLatin1Char('%'))
        ++i;
    // Covers both a text without a mark and a mark with no code after it; the code stays null, and
    // reading text.at(i + 1) below is within range.
    if (i + 1 >= text.size())
        return QString();
    subfieldCode = text.at(i + 1);
    const qsizetype start = i + 2;
    // In the program's own records an escaped "$" or "%" is part of the value.
    const bool escaped = OwnEscapes();
    const qsizetype end = MarcText::NextMark(text, start, escaped);
    QString value = end < 0 ? text.mid(start) : text.mid(start, end - start);
    const QString rest = end < 0 ? QString() : text.mid(end);
    // A "$" that ends the line is a mark without its code, no character of the value ("Hasło$"); an
    // escaped one ("~$") is the value's own.
    if (end < 0 && value.endsWith(QLatin1Char('$')) && !(escaped && value.endsWith(QLatin1String("~$")))) {
        value.chop(1);
        ChopTrailingBlanks(value);
    }
    // This runs before the value is unescaped, so the marks are looked for in the text as it was
    // written. An empty rest tells that this is the field's last subfield, where a closing full
    // stop comes off as well.
    if (punctuation) {
        ChopTrailingBlanks(value);
        if (MarcText::EndsWithIsbdMark(value, rest.isEmpty()))
            value.chop(1);
        if (rest.isEmpty() && value.endsWith(QLatin1Char('.')))
            value.chop(1);
    }
    // A mark set off by a blank leaves that blank at the end once the mark is gone, hence a second
    // pass.
    ChopTrailingBlanks(value);
    subfieldValue = escaped ? MarcText::Unescape(value) : value;
    return rest;
}

// In the subject and series lists a leading "%" marks a subfield that belongs to the heading
// before it. A heading that itself begins with "%" gets a backslash in front, and so does one that
// begins with a backslash, so that ListValue can take exactly one off: "%A" is kept as "\%A" and
// comes back as "%A".
QString Import::ListEntry(const QString& value)
{
    if (value.startsWith(QLatin1Char('%')) || value.startsWith(QLatin1Char('\\')))
        return QLatin1Char('\\') + value;
    return value;
}

// Meant for heading entries. The "%" entries do not pass through ListEntry, and BuildRecordText
// and LineWriter::Series cut their first character themselves.
QString Import::ListValue(const QString& entry)
{
    return entry.startsWith(QLatin1Char('\\')) ? entry.mid(1) : entry;
}

// Letter escapes are three characters long and give one letter: "~5S" becomes "Š". The others are
// two characters long. ConvertRecord calls this before it splits the field, because "~$" and "~%"
// hold characters that NextSubfield would otherwise take for subfield marks.
QString Import::DecodeEscapes(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('~') || i + 2 >= text.size()) {
            out += c;
            ++i;
            continue;
        }
        const QChar code = text.at(i + 1);
        if (IsLetterMark(code)) {
            const QChar base = text.at(i + 2);
            const QChar letter = EscapedLetter(code, base);
            // A base letter that the mark has no row entry for is kept without its accent: "~5x"
            // becomes "x".
            out += letter.isNull() ? base : letter;
            i += 3;
            continue;
        }
        switch (code.unicode()) {
        case '$': out += QChar(0x0141); break; // Ł
        case '%': out += QChar(0x2030); break; // ‰
        case 'C': out += QChar(0x00B0); break; // °
        case 'D':
        case 'G': out += QLatin1Char('"'); break;
        case '_': out += QChar(0x2019); break; // ’
        default: break;                        // removed as well
        }
        i += 2;
    }
    return out;
}

// Expects the first six characters of field 008. The first digit chooses the century: 6 to 9 give
// 19xx and 0 to 5 give 20xx, so "950312" becomes "1995-03-12" and "041231" becomes "2004-12-31".
// Text that is no number, is zero or is too short gives 1900-01-01, which stands for an unknown
// date.
QString Import::ConvertDate(const QString& yymmdd)
{
    const int number = yymmdd.toInt();
    if (number == 0 || yymmdd.size() < 6)
        return QStringLiteral("1900-01-01");
    const QString century = yymmdd.at(0) > QLatin1Char('5') ? QStringLiteral("19") : QStringLiteral("20");
    return century + yymmdd.left(2) + QLatin1Char('-') + yymmdd.mid(2, 2) + QLatin1Char('-') + yymmdd.mid(4, 2);
}

// Takes one field: three characters of tag, two indicators, then the subfields from position 5.
// The results gather in members, and volumeFlag, secondTitle and mainEntryTaken carry over from
// field to field, so the fields have to come in the record's order. Once every field is in,
// BuildRecordText writes the record out. The return value is 0 on each path.
int Import::ConvertRecord(const QString& line)
{
    const QString tagText = line.left(3);
    // Opens the volume's part of a two-level description: the fields after it that have a volume
    // counterpart are stored there.
    if (tagText == QLatin1String("000")) {
        volumeFlag = 1;
        documentType = 12;
        return 0;
    }
    bool isNumber = false;
    int tag = tagText.toInt(&isNumber);
    if (!isNumber)
        return 0;
    // The second indicator of the title and of the uniform title: how many characters the filing skips.
    const QChar indicator = line.size() > 4 ? line.at(4) : QChar();
    // secondTitle is still unset while the first 245 is read, so the volume's own title cannot
    // overwrite the skip of the main one.
    if (indicator.isDigit() && ((tag == 245 && !secondTitle) || tag == 240))
        (tag == 245 ? titleSkip : uniformSkip) = indicator;
    QString text = ConvertToCp1250(line.mid(5));
    // The non-sorting marks are taken out of the text compared as well; their loss alone must not
    // count as a replaced character.
    if (text != ImportCodePage::WithoutNonSortingMarks(line.mid(5)))
        charactersReplaced = 1;
    // Remembered before 710 is turned into 700: the subfields c and d join the name further down
    // only for a true 700.
    const bool really700 = tag == 700;
    if (tag == 710) {
        const QString lower = text.toLower();
        // A corporate body entered as a publisher makes no added entry, so the whole field is
        // dropped.
        if (lower.contains(QLatin1String("$ewyd")) || lower.contains(QLatin1String("wydawnictw")))
            return 0;
        tag = 700;
    }
    // Related tags are folded into one here, before the lists below are consulted and the switch
    // runs. A 505 is thus decoded and stored as a 546 note, and a 651 as a 650 subject. 600 stays
    // apart because a person's name is put together from several subfields.
    if (tag >= 502 && tag <= 519)
        tag = 546;
    else if (tag >= 610 && tag <= 651)
        tag = 650;
    else if (tag == 490)
        tag = 440;
    static const QList<int> decoded{100, 110, 245, 250, 260, 300, 440, 500, 520, 546, 600, 650, 700};
    // In records with the program's own escapes NextSubfield undoes them after the split; decoding
    // here would turn an escaped "$" into "Ł".
    if (!OwnEscapes() && (decoded.contains(tag) || tag == 501))
        text = DecodeEscapes(text);
    // Names and subject headings keep their last character, since a full stop there can belong to
    // an initial, as in "Nowak, J.".
    punctuation = (tag == 100 || tag == 110 || tag == 600 || tag == 650 || tag == 700) ? 0 : 1;
    // The program's own export gives ISBD punctuation only to these fields (CBibExport::Punctuate), and
    // exactly what it wrote comes off again (below): the last character of any other value is the value's own.
    static const QList<int> punctuated{240, 245, 250, 260, 300, 500, 501, 520, 830};
    if (ownDialect)
        punctuation = 0;
    // The record converter has taken the ISBD marks off the values of MARC 21 records already.
    if (marc21Records)
        punctuation = 0;

    const bool vol = volumeFlag != 0;
    // The fields kept as they came get their subfields here.
    static const QList<int> kept{22, 28, 240, 246, 362};
    QStringList* keptField = nullptr;
    // Only 028 is kept apart for the volume; the other kept tags go to the main description even
    // after the volume has begun.
    if (kept.contains(tag)) {
        QMap<int, QList<QStringList>>& fields = vol && tag == 28 ? volumeKeptFields : keptFields;
        fields[tag].append(QStringList());
        // The pointer goes into the list just appended to. It holds for this call because nothing
        // more is added to that map before the loop below is done.
        keptField = &fields[tag].last();
    }
    QString pendingName;
    bool seriesOpen = false;
    CCoPublishedItem* item = nullptr;
    if (tag == 501 && ownDialect) {
        // The item is in coPublished from the start, and the local pointer just lets the switch
        // fill it in. An item that stays empty writes no lines in BuildRecordText.
        item = new CCoPublishedItem;
        coPublished.append(item);
    }
    // The subfields first; the ISBD marks that the program's own export writes come off again once the
    // codes that follow each value are known.
    QList<QPair<QChar, QString>> subfields;
    const bool ownMarks = ownDialect && punctuated.contains(tag);
    while (!text.isEmpty()) {
        text = NextSubfield(text);
        if (subfieldCode.isNull())
            break;
        subfields.append({subfieldCode, subfieldValue});
    }
    if (ownMarks)
        MarcText::UndoExportPunctuation(tag, subfields);
    for (const auto& [subfield, value] : std::as_const(subfields)) {
        subfieldCode = subfield;
        subfieldValue = value;
        // Codes beyond ASCII become 0, which matches no case. A plain cast would keep the low
        // byte, and "š" (U+0161) would then pass for "a" (0x61).
        const char code = char(subfieldCode.unicode() < 128 ? subfieldCode.unicode() : 0);
        const QString& v = subfieldValue;
        // Kept fields skip the switch: each subfield is stored as its code followed by its value,
        // the form that BuildRecordText puts after the tag.
        if (keptField) {
            if (MarcText::IsCodeChar(subfieldCode) && !v.isEmpty())
                *keptField << subfieldCode + v;
            continue;
        }
        switch (tag) {
        case 1: if (code == 'a') recordNumber = v; break;
        case 8:
            if (code == 'a') {
                fixedData = v;
                recordDate = ConvertDate(v.left(6));
            }
            break;
        case 20:
            // Every ISBN: the first is the description's, the others follow it.
            if (code == 'a') {
                QString& first = vol ? volumeIsbn : isbn;
                if (first.isEmpty())
                    first = v;
                else
                    (vol ? volumeOtherIsbns : otherIsbns) << v;
            }
            break;
        case 35: if (code == 'a') controlNumber = v; break;
        case 40:
            if (code == 'a') catalogSource = v;
            else if (code == 'd') modifyingAgency = v;
            break;
        case 80:
            if (code == 'a') {
                // ukd holds the latest number until BuildRecordText joins the list when there is
                // more than one.
                ukd = v;
                ukdList << v;
            }
            break;
        case 100:
            if (code == 'a') mainEntry = v;
            else if (code == 'b' || code == 'c' || code == 'd') mainEntry += QLatin1Char(' ') + v;
            // Tells the 110 and 700 fields that come later that the main entry is filled, so they
            // become added entries.
            mainEntryTaken = 1;
            break;
        case 110:
            if (code == 'a') pendingName = v;
            else if (code == 'b') pendingName += QLatin1Char(' ') + v;
            break;
        case 245:
            // The first 245 describes the whole work. A second one describes a volume: it makes
            // the record two-level and sends the fields after it to the volume, just as a 000
            // field does.
            if (!secondTitle) {
                switch (code) {
                case 'a': title = v; break;
                case 'b': subtitle = v; break;
                case 'c': responsibility = v; break;
                case 'n': partNumber = v; documentType = 11; break;
                case 'p': partName = v; break;
                case 'r': partResponsibility = v; break;
                default: break;
                }
            } else {
                volumeFlag = 1;
                documentType = 12;
                switch (code) {
                case 'a':
                case 'p': partTitle = v; break;
                case 'b': partSubtitle = v; break;
                case 'c':
                case 'r': partResponsibility = v; break;
                case 'n': partNumber = v; break;
                default: break;
                }
            }
            break;
        case 250: if (code == 'a') (vol ? volumeEdition : edition) = v; break;
        case 254: if (code == 'a') cartographic = v; break;
        case 256: if (code == 'a') computerFile = v; break;
        case 260: {
            QString* target = code == 'a' ? (vol ? &volumePlace : &place)
                              : code == 'b' ? (vol ? &volumePublisher : &publisher)
                              : code == 'c' ? (vol ? &volumeYear : &year) : nullptr;
            // The first value that is not empty stays: of "$aKraków$aWarszawa" the place is
            // "Kraków". Fields 250 and 300 do the reverse and keep the last one.
            if (target && target->isEmpty())
                *target = v;
            break;
        }
        case 300:
            if (code == 'a') (vol ? volumeExtent : extent) = v;
            else if (code == 'b') (vol ? volumeOtherDetails : otherDetails) = v;
            else if (code == 'c') (vol ? volumeDimensions : dimensions) = v;
            else if (code == 'e') (vol ? volumeAccompanying : accompanying) = v;
            break;
        case 440: {
            // A title opens a series and the other subfields follow it as "%" entries:
            // "$aSeria$v12" gives "Seria" and "%v12". A number or ISSN with no title before it in
            // the same field is left out, as it would otherwise attach to the series of an earlier
            // field.
            QStringList& list = vol ? volumeSeriesList : seriesList;
            if (code == 'a') {
                list << ListEntry(v);
                seriesOpen = true;
            } else if (code == 'v' && seriesOpen) {
                list << QStringLiteral("%v") + v;
            } else if (code == 'x' && seriesOpen) {
                list << (ownDialect ? QStringLiteral("%x") : QStringLiteral("%xISSN ")) + v;
            }
            break;
        }
        // Every note and every summary: repeated fields and subfields are joined as 502-519 are.
        case 500: if (code == 'a') AppendWith(vol ? volumeNotes : notes, QStringLiteral(". - "), v); break;
        case 501:
            if (item) {
                if (code == 'a') item->SetTitle(v);
                else if (code == 'c') item->SetResponsibility(v);
                else if (code == 'x') item->AddIdentifier(v);
                else if (QString* text = item->SubfieldText(subfieldCode)) *text = v;
            } else if (code == 'a') {
                AppendWith(vol ? volumeNotes : notes, QStringLiteral(". - "), v);
            }
            break;
        case 520: if (code == 'a') AppendWith(summary, QStringLiteral(". "), v); break;
        case 546: if (code == 'a') AppendWith(vol ? volumeNotes : notes, QStringLiteral(". - "), v); break;
        case 600:
            if (code == 'a') {
                pendingName = v;
            } else if (code == 'c' || code == 'd') {
                pendingName += QLatin1Char(' ') + v;
            } else if (code == 'v' || code == 'x' || code == 'y' || code == 'z') {
                // The name is complete at its first subdivision and goes into the list ahead of
                // it: "$aChopin, Fryderyk$d1810-1849$xlisty" gives "Chopin, Fryderyk 1810-1849"
                // and "%listy". Clearing it keeps the code after the loop from adding it a second
                // time.
                if (!pendingName.isEmpty())
                    subjectList << ListEntry(pendingName);
                pendingName.clear();
                subjectList << QStringLiteral("%") + v;
            }
            break;
        case 650:
            if (code == 'a') subjectList << ListEntry(v);
            else if (code == 'v' || code == 'x' || code == 'y' || code == 'z') subjectList << QStringLiteral("%") + v;
            break;
        case 700:
            if (code == 'a') pendingName = v;
            else if (code == 'b' || code == 'e') pendingName += QLatin1Char(' ') + v;
            else if ((code == 'c' || code == 'd') && really700) pendingName += QLatin1Char(' ') + v;
            break;
        case 830:
            if (code == 'a') uniformTitle = v;
            else if (code == 'c') uniformResponsibility = v;
            else if (code == 'n') uniformNumber = v;
            break;
        case 840:
            if (code == 'a') series840a = v;
            else if (code == 'b') series840b = v;
            else if (code == 'c') series840c = v;
            break;
        case 860: if (code == 'a') relatedTitle = v; break;
        case 900:
            // The value is "1" and two digits of document type. Below 60 a type ending in 0 is
            // raised to the one-level type next to it: "110" gives 11, while "112" gives 12 and
            // "160" stays 60. "100" leaves the type as it was.
            if (code == 'c' && v.size() == 3 && v.at(0) == QLatin1Char('1')) {
                int type = v.mid(1).toInt();
                if (type != 0) {
                    if (type < 60 && type % 10 == 0)
                        ++type;
                    documentType = type;
                }
            }
            break;
        case 920: if (code == 'a') AppendWith(vol ? volumeIsbnList : isbnList, QStringLiteral(".- "), v); break;
        case 997:
            if (code == 'a') local997a = v;
            else if (code == 'b') local997b = v;
            break;
        default: break;
        }
    }
    // Set after the loop, so that all subfields of the first 245 are still read as the main title.
    if (tag == 245)
        secondTitle = 1;
    // In a record where no main entry has been taken yet, the first 110, 700 or accepted 710
    // becomes it, and later ones are added entries.
    if ((tag == 110 || tag == 700) && !pendingName.isEmpty()) {
        if (!mainEntryTaken)
            mainEntry = pendingName;
        else
            addedEntries << pendingName;
        mainEntryTaken = 1;
    } else if (tag == 600 && !pendingName.isEmpty()) {
        subjectList << ListEntry(pendingName);
    }
    return 0;
}

namespace {

// Writes the record lines of one field: each subfield that is not empty, then the closing separator
// when anything was written.
class LineWriter {
public:
    explicit LineWriter(QStringList& lines) : m_lines(lines) {}
    // A field whose values are all empty leaves neither a line nor a separator. The subfields are
    // written in the order given, not in the order they were read.
    void Field(const char* tag, std::initializer_list<std::pair<char, QString>> subfields)
    {
        bool any = false;
        for (const auto& [code, value] : subfields) {
            if (value.isEmpty())
                continue;
            m_lines << QLatin1String(tag) + QLatin1String("  ") + QLatin1Char(code) + value;
            any = true;
        }
        if (any)
            Close();
    }
    void Line(const QString& line) { m_lines << line; }
    void Close() { m_lines << QStringLiteral("------"); }
    // A series list as 440 fields: an entry without "%" opens a field, one with "%" adds a subfield.
    void Series(const QStringList& list)
    {
        bool open = false;
        for (const QString& entry : list) {
            if (entry.startsWith(QLatin1Char('%'))) {
                // An entry of "%" alone carries no subfield and neither writes a line nor opens a
                // field.
                if (entry.size() > 1)
                    m_lines << QStringLiteral("440  ") + entry.mid(1);
                open = open || entry.size() > 1;
            } else {
                // A new title ends the field before it; the last field is closed after the loop.
                if (open)
                    Close();
                m_lines << QStringLiteral("440  a") + Import::ListValue(entry);
                open = true;
            }
        }
        if (open)
            Close();
    }

private:
    QStringList& m_lines;
};

} // namespace

// Writes the gathered members as lines of tag, two indicator places, subfield code and value, with
// "------" after each field. JoinRecordLines depends on the code standing at position 5. It is to
// be called when all fields have been converted, since the document type that decides the layout
// can still change with a 245 or 900.
void Import::BuildRecordText()
{
    recordLines.clear();
    LineWriter w(recordLines);
    w.Line(QStringLiteral("001  a") + recordNumber);
    w.Close();
    if (!fixedData.isEmpty()) {
        w.Field("008", {{'a', fixedData}});
    } else {
        w.Line(QStringLiteral("008  a000101s1995                  00    pol "));
        w.Close();
        recordDate = QStringLiteral("1900-01-01");
    }
    // A field's first line given the field's non-filing indicator.
    const auto indicator = [&](qsizetype first, const QString& tag, const QString& skip) {
        if (!skip.isEmpty() && first < recordLines.size() && recordLines.at(first).startsWith(tag + QStringLiteral("  a")))
            recordLines[first] = tag + QLatin1Char(' ') + skip + recordLines.at(first).mid(5);
    };
    // Without a map given it writes the main description's fields. The tag is padded to three
    // digits, so 22 becomes "022".
    const auto kept = [&](int tag, const QMap<int, QList<QStringList>>* fields = nullptr) {
        for (const QStringList& field : (fields ? *fields : keptFields).value(tag)) {
            for (const QString& subfield : field)
                recordLines << QStringLiteral("%1  ").arg(tag, 3, 10, QLatin1Char('0')) + subfield;
            if (!field.isEmpty())
                w.Close();
        }
    };
    w.Field("020", {{'a', isbn}});
    for (const QString& other : std::as_const(otherIsbns))
        w.Field("020", {{'a', other}});
    kept(22);
    kept(28);
    w.Field("035", {{'a', controlNumber}});
    w.Field("040", {{'a', catalogSource}, {'d', modifyingAgency}});
    if (ukdList.size() > 1)
        ukd = ukdList.join(QLatin1Char(':'));
    w.Field("080", {{'a', ukd}});
    w.Field("100", {{'a', mainEntry}});
    // The position has to be taken before the field is written, for indicator to find the field's
    // first line.
    const qsizetype uniformLine = recordLines.size();
    kept(240);
    indicator(uniformLine, QStringLiteral("240"), uniformSkip);
    const qsizetype titleLine = recordLines.size();
    // The volume's number and name stand in the title of a one-level description and of a card-file one;
    // a two-level description keeps them in its volume's part.
    if ((documentType < 60 && documentType % 10 == 1) || (documentType >= 60 && documentType <= 69))
        w.Field("245", {{'a', title}, {'b', subtitle}, {'n', partNumber}, {'p', partName}, {'c', responsibility},
                        {'r', partResponsibility}});
    else
        w.Field("245", {{'a', title}, {'b', subtitle}, {'c', responsibility}});
    indicator(titleLine, QStringLiteral("245"), titleSkip);
    kept(246);
    w.Field("250", {{'a', edition}});
    w.Field("254", {{'a', cartographic}});
    w.Field("256", {{'a', computerFile}});
    w.Field("260", {{'a', place}, {'b', publisher}, {'c', year}});
    w.Field("300", {{'a', extent}, {'b', otherDetails}, {'c', dimensions}, {'e', accompanying}});
    kept(362);
    w.Series(seriesList);
    w.Field("500", {{'a', notes}});
    if (ownDialect) {
        for (const CCoPublishedItem* item : coPublished) {
            QStringList lines;
            if (!item->title.isEmpty())
                lines << QStringLiteral("501  a") + item->title;
            if (!item->responsibility.isEmpty())
                lines << QStringLiteral("501  c") + item->responsibility;
            for (const QString& id : item->headings)
                if (!id.isEmpty())
                    lines << QStringLiteral("501  x") + id;
            // The uniform title of the work with its subfields, as the catalogue writes them.
            for (const char code : {'0', 'b', 'm', 'n', 'p', 'r', 'k', 's', 'l', 'o', 'f'}) {
                // The pointer is used without a check, so each code in this list must be one that
                // SubfieldText has a string for. Code 0 is written even with an empty text when
                // the item has a uniform title.
                const QString& text = *item->SubfieldText(QLatin1Char(code));
                if (!text.isEmpty() || (code == '0' && !item->uniformTitle.isEmpty()))
                    lines << QStringLiteral("501  ") + QLatin1Char(code) + text;
            }
            if (!lines.isEmpty()) {
                recordLines << lines;
                w.Close();
            }
        }
    }
    w.Field("520", {{'a', summary}});
    bool subjectOpen = false;
    for (const QString& entry : subjectList) {
        // The list does not hold which of v, x, y and z a subdivision came from, so all are
        // written as x. The heading "Historia" with "%Polska" gives "650  aHistoria" and "650
        // xPolska" in one field.
        if (entry.startsWith(QLatin1Char('%'))) {
            recordLines << QStringLiteral("650  x") + entry.mid(1);
            subjectOpen = true;
        } else {
            if (subjectOpen)
                w.Close();
            recordLines << QStringLiteral("650  a") + ListValue(entry);
            subjectOpen = true;
        }
    }
    if (subjectOpen)
        w.Close();
    for (const QString& entry : addedEntries)
        w.Field("700", {{'a', entry}});
    if (documentType >= 60 && documentType <= 69) {
        w.Field("830", {{'a', uniformTitle}, {'c', uniformResponsibility}, {'n', uniformNumber}});
        w.Field("840", {{'a', series840a}, {'b', series840b}, {'c', series840c}});
    }
    w.Field("860", {{'a', relatedTitle}});
    // The "1" in front is the one that ConvertRecord asks for in 900: type 12 is written as "c112"
    // and reads back as 12.
    w.Line(QStringLiteral("900  c1") + QString::number(documentType));
    w.Close();
    w.Field("920", {{'a', isbnList}});
    w.Field("997", {{'a', local997a}, {'b', local997b}});
    // Two-level types end in 2. The 000 line divides the two parts, and on reading it back
    // ConvertRecord switches to the volume's members. For other types the volume's members are not
    // written.
    if (documentType < 60 && documentType % 10 == 2) {
        w.Line(QStringLiteral("000  a"));
        w.Close();
        kept(28, &volumeKeptFields);
        w.Field("020", {{'a', volumeIsbn}});
        for (const QString& other : std::as_const(volumeOtherIsbns))
            w.Field("020", {{'a', other}});
        w.Field("245", {{'n', partNumber}, {'a', partTitle}, {'b', partSubtitle}, {'c', partResponsibility}});
        w.Field("250", {{'a', volumeEdition}});
        w.Field("260", {{'a', volumePlace}, {'b', volumePublisher}, {'c', volumeYear}});
        w.Field("300", {{'a', volumeExtent}, {'b', volumeOtherDetails}, {'c', volumeDimensions}, {'e', volumeAccompanying}});
        w.Series(volumeSeriesList);
        w.Field("500", {{'a', volumeNotes}});
        w.Field("920", {{'a', volumeIsbnList}});
    }
}

// Turns the lines into the record's text: fields end in CR LF, and the subfields of one field are
// parted by a lone CR, with tag and indicators written once. "245  aX", "245  bY" and "------"
// become "245  aX", CR, "bY", CR LF.
QString Import::JoinRecordLines(const QStringList& lines)
{
    QString text;
    bool newField = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (i == 0) {
            text += line;
            newField = false;
        } else if (line == QLatin1String("------")) {
            text += QLatin1String("\r\n");
            newField = true;
        } else if (newField) {
            text += line;
            newField = false;
        } else {
            // Drops the tag and indicators, which the field's first line has already given, and
            // keeps the code and value.
            text += QLatin1Char('\r') + line.mid(5);
        }
    }
    return text;
}
