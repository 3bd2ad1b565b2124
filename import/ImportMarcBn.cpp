// The conversion of MARCBN records (files of the 002 layout): collection records and card-file records,
// whose names are built from numbered subfields, into the elements of the 001-layout conversion.

#include "Import.h"

namespace {

// Stored as fixedData by both converters when they meet tag 001; the blanks are part of the value,
// so its spacing must be kept.
const QString kMarcBnFixedData = QStringLiteral("000101s1900    PL            a     pol d");

// A name built from numbered subfields: $1 the name, $2 the forenames, $3 a further part, $4 (and $5, $6,
// $k, $p) and $d additions in brackets.
struct NameBuilder {
    QString name;
    // True while name holds an opened " (" with no closing bracket yet; Addition sets it and
    // CloseBracket clears it.
    bool bracket = false;
    bool secondSeen = false;
    // Kept by the callers, not by the builder: it makes them write only the first $v of a field.
    bool relatorSeen = false;

    // Appends one subfield in the order it arrives and returns false when the code is not used. $1
    // "Nowak", $2 "Jan", $4 "hist." gives "Nowak, Jan (hist.", and the bracket stays open until
    // CloseBracket.
    bool Add(char code, const QString& value, bool withDates)
    {
        switch (code) {
        case '1': name += value; return true;
        case '2':
            // Only the first $2 after a non-empty name takes the comma; a repeated $2 is joined
            // with a space.
            if (!secondSeen && !name.isEmpty())
                name += QStringLiteral(", ") + value;
            else
                name += name.isEmpty() ? value : QLatin1Char(' ') + value;
            secondSeen = true;
            return true;
        case '3': name += name.isEmpty() ? value : QLatin1Char(' ') + value; return true;
        case '4':
        case '5':
        case '6':
        case 'k':
        case 'p': Addition(value); return true;
        case 'd':
            if (!withDates)
                return false;
            Addition(value);
            // An open date range gets a trailing space so that the bracket closes as "(1950- )"
            // and not "(1950-)".
            if (value.endsWith(QLatin1Char('-')))
                name += QLatin1Char(' ');
            return true;
        default: return false;
        }
    }
    // The first addition opens the bracket and later ones join it with " ; ", so "A" and "B" end
    // as "Name (A ; B)".
    void Addition(const QString& value)
    {
        if (!bracket) {
            name = name.trimmed() + QStringLiteral(" (") + value;
            bracket = true;
        } else {
            name += QStringLiteral(" ; ") + value;
        }
    }
    // Safe to call repeatedly, because the flag is cleared: Relator closes the bracket and the end
    // of the field calls this again.
    void CloseBracket()
    {
        if (bracket)
            name += QLatin1Char(')');
        bracket = false;
    }
    void Relator(const QString& text)
    {
        CloseBracket();
        // A name already ending in a full stop, such as an initial, does not get a second one:
        // "Nowak, J." becomes "Nowak, J. Red."
        if (!name.endsWith(QLatin1Char('.')))
            name += QLatin1Char('.');
        name += QLatin1Char(' ') + text;
    }
};

// Non-ASCII codes become 0, which matches no case or code set in the converters, so such subfields
// are ignored.
char CodeOf(QChar c)
{
    return c.unicode() < 128 ? char(c.unicode()) : 0;
}

} // namespace

// Linear lookup for collection records; an unknown code is returned unchanged and so appears as it
// stands in the heading.
QString Import::RelatorTextBook(const QString& code)
{
    static const QList<QPair<QString, QString>> texts{
        {QStringLiteral("au"), QStringLiteral("Aut.")},         {QStringLiteral("il"), QStringLiteral("Il.")},
        {QStringLiteral("op"), QStringLiteral("Oprac.")},       {QStringLiteral("tł"), QStringLiteral("Tł.")},
        {QStringLiteral("ws"), QStringLiteral("Współaut.")},    {QStringLiteral("rd"), QStringLiteral("Red.")},
        {QStringLiteral("ak"), QStringLiteral("Aut. wyboru")},  {QStringLiteral("ad"), QStringLiteral("Przedm.")},
        {QStringLiteral("ed"), QStringLiteral("tekst do muz.")}, {QStringLiteral("om"), QStringLiteral("Oprac. kartogr.")},
        {QStringLiteral("am"), QStringLiteral("Oprac. muzycz.")},
    };
    for (const auto& [c, text] : texts)
        if (c == code)
            return text;
    return code;
}

// Separate from the book table because the same code can differ: "am" is "Komp." here but "Oprac.
// muzycz." there. Unknown codes are again returned unchanged.
QString Import::RelatorTextCard(const QString& code)
{
    static const QList<QPair<QString, QString>> texts{
        {QStringLiteral("aw"), QStringLiteral("Aut.")},     {QStringLiteral("op"), QStringLiteral("Oprac.")},
        {QStringLiteral("ws"), QStringLiteral("Współaut.")}, {QStringLiteral("tł"), QStringLiteral("Tł.")},
        {QStringLiteral("am"), QStringLiteral("Komp.")},    {QStringLiteral("ar"), QStringLiteral("Aut. rec.")},
        {QStringLiteral("wp"), QStringLiteral("Wypow.")},   {QStringLiteral("rp"), QStringLiteral("Rozm.")},
        {QStringLiteral("sł"), QStringLiteral("Aut. sł.")},
    };
    for (const auto& [c, text] : texts)
        if (c == code)
            return text;
    return code;
}

// Converts one line: the tag is in the first three characters, the subfields start at position 5,
// and results accumulate in members across calls. Line order matters, since volumeFlag, set by 002
// or by 200 $x, decides whether later titles, responsibility, editions and series go to the volume
// or to the main description. A line without a numeric tag is ignored, and the result is 0 on
// every path.
int Import::ConvertMarcBnBookField(const QString& line)
{
    bool isNumber = false;
    int tag = line.left(3).toInt(&isNumber);
    if (!isNumber)
        return 0;
    QString text = line.mid(5);
    if (tag != 1 && tag != 2 && !OwnEscapes())
        text = DecodeEscapes(text);
    text = ConvertToCp1250(text);
    punctuation = 0;
    if (tag >= 300 && tag <= 339)
        tag = 300;
    // 226 and 227 stand in for a missing series: they are read as 225 only while no series field
    // has been handled. A real 225 is not subject to this check, so repeated 225 fields are all
    // taken.
    if (tag == 226 || tag == 227) {
        if (seriesSeen)
            return 0;
        tag = 225;
    }
    const bool vol = volumeFlag != 0;
    NameBuilder name;
    QString seriesText;
    // firstIsbn looks at the record, not just this field, so an ISBN from an earlier 230 line
    // keeps its place as the main one.
    bool firstN = true, firstR = true, firstIsbn = isbn.isEmpty();
    if (tag == 1) {
        fixedData = kMarcBnFixedData;
        recordDate = QStringLiteral("1900-01-01");
    }
    while (!text.isEmpty()) {
        // NextSubfield hands back the remaining text and leaves the current code and value in
        // members; a null code ends the field.
        text = NextSubfield(text);
        if (subfieldCode.isNull())
            break;
        const char code = CodeOf(subfieldCode);
        const QString& v = subfieldValue;
        switch (tag) {
        case 1:
            if (code == 'a') {
                catalogSource = v;
                // This assigns while $n and $r append, so $a has to come first: "ab", "12", "7"
                // give "ab127". The two excluded sources leave recordNumber as it was.
                if (v != QLatin1String("bnpb") && !v.startsWith(QLatin1String("VEY")))
                    recordNumber = v;
            } else if (code == 'n' && firstN) {
                recordNumber += v;
                firstN = false;
            } else if (code == 'r' && firstR) {
                recordNumber += v;
                firstR = false;
            }
            break;
        case 2:
            if (code == 'b' && v == QLatin1String("2")) {
                // Replaces only the units digit, while $t "nu" replaces only the tens, so their
                // order does not matter: 11 becomes 12 and then 52, or 51 and then 52.
                documentType = documentType / 10 * 10 + 2;
                volumeFlag = 1;
            } else if (code == 't' && v == QLatin1String("nu")) {
                documentType = 50 + documentType % 10;
            }
            break;
        case 100: name.Add(code, v, true); break;
        case 700:
            if (code == 'v') {
                if (!name.relatorSeen)
                    name.Relator(RelatorTextBook(v));
                name.relatorSeen = true;
            } else {
                name.Add(code, v, true);
            }
            break;
        case 110:
        case 710:
            // Writes to the name directly and never sets the bracket flag, so the later
            // CloseBracket adds nothing. $1 "A", $2 "B", $6 "C" give "A. B (C)".
            if (code == '1') name.name = v;
            else if (code == '2') name.name += QStringLiteral(". ") + v;
            else if (code == '6' || code == '7') name.name += QStringLiteral(" (") + v + QLatin1Char(')');
            break;
        case 200:
            // Tests the live volumeFlag, not vol, because $x may set it midway: $a "X", $x "2", $a
            // "Y" give title "X", part number "2" and part title "Y".
            if (code == 'a') (volumeFlag ? partTitle : title) = v;
            else if (code == 'd') (volumeFlag ? partTitle : title) += QStringLiteral(" = ") + v;
            else if (code == 'e') (volumeFlag ? partSubtitle : subtitle) = v;
            else if (code == 'x') {
                volumeFlag = 1;
                documentType = 12;
                partNumber = v;
            }
            break;
        case 201: {
            QString& target = vol ? partResponsibility : responsibility;
            if (code == 'f') target = v;
            else if (code == 'g') target += QStringLiteral(" ; ") + v;
            else if (code == 'd' || code == 'r') target += QStringLiteral(" = ") + v;
            break;
        }
        case 205: {
            QString& target = vol ? volumeEdition : edition;
            if (code == 'a') target = v;
            else if (code == 'b') target += QStringLiteral(", ") + v;
            else if (code == 'f' || code == 'g') target += QStringLiteral(" / ") + v;
            break;
        }
        case 210:
            // The first place and publisher win, even across repeated 210 fields, while the last
            // year wins.
            if (code == 'a' && place.isEmpty()) place = v;
            else if (code == 'c' && publisher.isEmpty()) publisher = v;
            else if (code == 'd') year = v;
            break;
        case 215:
            if (code == 'a') extent = v;
            else if (code == 'b') otherDetails = v;
            else if (code == 'c') dimensions = v;
            else if (code == 'd') accompanying = v;
            break;
        case 225: {
            // Title pieces gather in seriesText until $h or $x stores them, followed by a marked
            // entry: $a "S", $b "T", $h "5" yield an entry for "S = T" and then "%v5". The marked
            // entry must stay directly behind its series.
            QStringList& list = volumeFlag ? volumeSeriesList : seriesList;
            if (code == 'a') seriesText = ListEntry(v);
            else if (code == 'b') seriesText += QStringLiteral(" = ") + v;
            else if (code == 'e') seriesText += QStringLiteral(" : ") + v;
            else if (code == 'f') seriesText += QStringLiteral(" / ") + v;
            else if (code == 'h' || code == 'x') {
                // With both $h and $x present, the text was already stored and cleared by the
                // first, so no blank entry is added.
                if (!seriesText.isEmpty())
                    list << seriesText;
                seriesText.clear();
                list << (code == 'h' ? QStringLiteral("%v") : QStringLiteral("%x")) + v;
            }
            break;
        }
        case 230:
            if (code == 'x') {
                if (firstIsbn) {
                    // isbn holds the number without hyphens and isbnList the form as written;
                    // later numbers go only to isbnList.
                    isbn = QString(v).remove(QLatin1Char('-'));
                    isbnList = v;
                    firstIsbn = false;
                } else {
                    AppendWith(isbnList, QStringLiteral(".- "), v);
                }
            }
            break;
        case 300: if (code == 'a') AppendWith(notes, QStringLiteral(". - "), v); break;
        case 600:
            // Headings are stored through ListEntry, while subdivisions get a "%" prefix and
            // follow the heading they belong to.
            if (QByteArrayLiteral("abcdrstw").contains(code)) subjectList << ListEntry(v);
            else if (QByteArrayLiteral("fghik").contains(code)) subjectList << QStringLiteral("%") + v;
            break;
        case 680: if (code == 'a') ukd = v; break;
        case 699: if (code == 'a') summary = v; break;
        default: break;
        }
    }
    if (tag == 100 || tag == 700 || tag == 110 || tag == 710) {
        name.CloseBracket();
        if (!name.name.isEmpty()) {
            // The first non-empty name of the record becomes the main entry whatever its tag, so
            // in a record with only 700 fields the first 700 takes that place; the rest become
            // added entries in line order.
            if (!mainEntryTaken)
                mainEntry = name.name;
            else
                addedEntries << name.name;
            mainEntryTaken = 1;
        }
    } else if (tag == 225) {
        // Stores a series that had neither $h nor $x after its title.
        if (!seriesText.isEmpty())
            (volumeFlag ? volumeSeriesList : seriesList) << seriesText;
        seriesSeen = 1;
    }
    return 0;
}

// Card-file counterpart of ConvertMarcBnBookField, with the same line layout, the same
// accumulation in members and 0 as the only result. There is no volume level here.
int Import::ConvertMarcBnCardField(const QString& line)
{
    bool isNumber = false;
    int tag = line.left(3).toInt(&isNumber);
    if (!isNumber)
        return 0;
    punctuation = 0;
    // Must precede the lookup in the decoded list, which holds only 350: a 330 line is decoded
    // because it has already been folded.
    if (tag >= 321 && tag <= 350)
        tag = 350;
    QString text = line.mid(5);
    static const QList<int> decoded{200, 201, 205, 210, 215, 240, 350, 620, 699, 700};
    if (decoded.contains(tag) && !OwnEscapes())
        text = DecodeEscapes(text);
    text = ConvertToCp1250(text);
    NameBuilder name;
    bool firstEdition = edition.isEmpty();
    if (tag == 1) {
        fixedData = kMarcBnFixedData;
        recordDate = QStringLiteral("1900-01-01");
        // Starts the number afresh with a "k" prefix, to which each $n and $r is appended: "12"
        // and "7" give "k127".
        recordNumber = QStringLiteral("k");
        // Default that holds when no 002 $t follows.
        documentType = 60;
    }
    while (!text.isEmpty()) {
        text = NextSubfield(text);
        if (subfieldCode.isNull())
            break;
        const char code = CodeOf(subfieldCode);
        const QString& v = subfieldValue;
        switch (tag) {
        case 1:
            if (code == 'n' || code == 'r') recordNumber += v;
            else if (code == 'a') catalogSource = v;
            break;
        case 2:
            if (code == 't') {
                // An unlisted code gives 63, which differs from the 60 kept when the subfield is
                // absent.
                documentType = v == QLatin1String("ar") ? 60 : v == QLatin1String("fr") ? 61 : v == QLatin1String("op") ? 62
                                                                : v == QLatin1String("io") ? 64 : 63;
            }
            break;
        case 23: if (code == 's') relatedTitle = v; break;
        case 200:
            if (code == 'a' || code == 'i' || code == 'r') title = v;
            else if (code == 'e') subtitle = v;
            break;
        case 201:
            if (code == 'f') responsibility = v;
            else if (code == 'g') AppendWith(responsibility, QStringLiteral(" ; "), v);
            break;
        case 205:
            // Only the first $a or $w of the record is kept as the edition.
            if ((code == 'a' || code == 'w') && firstEdition) {
                edition = v;
                firstEdition = false;
            }
            break;
        case 210:
            if (code == 'a' && place.isEmpty()) place = v;
            else if (code == 'c' && publisher.isEmpty()) publisher = v;
            else if (code == 'd') year = v;
            break;
        case 215:
            // Shares series840c with 240 $s, so the later of the two lines determines the value.
            if (code == 'a') series840c = v;
            else if (code == 'b') otherDetails = v;
            else if (code == 'c') dimensions = v;
            break;
        case 240:
            if (code == 'a') uniformTitle = v;
            else if (code == 'd') series840a = v;
            else if (code == 'n' || code == 'r') series840b = v;
            else if (code == 's') series840c = v;
            break;
        case 350: if (code == 'a') AppendWith(notes, QStringLiteral(". - "), v); break;
        case 620:
            if (code == '1' || code == '2') {
                // A personal heading is gathered over $1 and $2 and stored only when a subdivision
                // arrives or the field ends.
                name.Add(code, v, false);
            } else if (QByteArrayLiteral("fghik").contains(code)) {
                if (!name.name.isEmpty()) {
                    // The heading has to go in ahead of its subdivision: $1 "Nowak", $2 "Jan", $f
                    // "x" store "Nowak, Jan" and then "%x".
                    subjectList << ListEntry(name.name);
                    // A fresh builder keeps the heading from being stored again at the end and
                    // lets the next $2 take its comma.
                    name = NameBuilder();
                }
                subjectList << QStringLiteral("%") + v;
            } else if (name.name.isEmpty() && QByteArrayLiteral("abcdrst").contains(code)) {
                // Reached only when no personal name is pending.
                subjectList << ListEntry(v);
            }
            break;
        case 699: if (code == 'a') summary = v; break;
        case 700:
            if (code == 'v') {
                if (!name.relatorSeen) {
                    // For "au" the heading gets no relator text, only its closing bracket; the
                    // code still counts as the first $v, so later ones are ignored.
                    if (v == QLatin1String("au"))
                        name.CloseBracket();
                    else
                        name.Relator(RelatorTextCard(v));
                }
                name.relatorSeen = true;
            } else if (code != 'd') {
                name.Add(code, v, false);
            }
            break;
        default: break;
        }
    }
    // Stores a name that no subdivision followed. No bracket can be open, since only $1 and $2
    // reach the builder for this tag.
    if (tag == 620 && !name.name.isEmpty()) {
        subjectList << ListEntry(name.name);
    } else if (tag == 700) {
        // Names of card records always become added entries; the main entry is not set here.
        name.CloseBracket();
        if (!name.name.isEmpty())
            addedEntries << name.name;
    }
    return 0;
}
