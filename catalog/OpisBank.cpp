/*
 * Reads one bank description from the OPIS table, takes its record text apart into plain text
 * members and lays these out as a catalogue card. A load fetches the row, then ParseFields sorts
 * the subfields by tag, code and document type, turning heading numbers into dictionary texts as
 * it goes. BuildCardLines works from those members with no query of its own and leaves its result
 * in cardLines, which the text getters read. The document type steers both halves: its tens digit
 * gives the kind of document and its units digit the level, so it must be set before parsing
 * starts.
 */
#include "OpisBank.h"

#include "db/AppContext.h"
#include "CardWriter.h"
#include "db/CSQLQuery.h"
#include "db/Convert.h"
#include "RecordFields.h"
#include "RecordText.h"
#include "db/VeyMessageBox.h"

OpisBank::OpisBank()
    : pad(53, QLatin1Char(' '))
{
}

OpisBank::~OpisBank()
{
    // The co-published items are held by raw pointer, and Clear is what deletes them.
    Clear();
}

Loaded OpisBank::Load(int opisId, CSQLConnection* conn, int flag)
{
    Q_UNUSED(flag);
    // Kept as a bare pointer: Init and the later dictionary lookups use it, so it must stay alive
    // as long as they may run.
    connection = conn;
    return Init(opisId);
}

Loaded OpisBank::Init(int opisId)
{
    id = opisId;
    idText = QString::number(opisId);
    QString failure;
    // Starts as a failed read, so a connection or statement error needs no assignment; the branch
    // that finds no row is the one that turns it into NoRow.
    Loaded result = Loaded::Failed;
    CSQLQuery q;
    q.SetConnection(connection);
    // Each step runs just when the one before it succeeded, and a closed connection is opened on
    // the way. A non-empty failure text is what the code below tests to tell that one of them went
    // wrong.
    if (!connection || (!connection->m_connected && !connection->Open())) {
        failure = QStringLiteral("OpisBank.Init: Błąd otwarcia tabeli");
    } else if (!q.Execute(QStringLiteral("SELECT OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE FROM OPIS WHERE OPIS_ID = ") +
                              idText,
                          1)) {
        failure = QStringLiteral("OpisBank.Init: Błąd pobrania danych");
    } else if (const Fetched first = q.ToFirst(); first != Fetched::Row) {
        result = first == Fetched::Failed ? Loaded::Failed : Loaded::NoRow;
        failure = first == Fetched::Failed
                      ? QStringLiteral("OpisBank.Init: Błąd pobrania danych")
                      : QStringLiteral("OpisBank.Init: OpisBank o id = ") + idText + QStringLiteral(" nie istnieje.");
    }
    if (!failure.isEmpty()) {
        q.Close();
        // Nothing of a description loaded before stays to be shown under the new id.
        Clear();
        // Clear leaves these two alone because ParseFields calls it while they hold the row just
        // read, so the failure path empties them itself. id and idText keep the number that was
        // asked for.
        recordText.clear();
        documentType = 0;
        VeyMessageBox(failure, Vey::MB_OK);
        return result;
    }
    // Column numbers count from 0 in the SELECT list above: OPIS_TYP is 1 and OPIS_DANE is 4, so a
    // change to that list must be followed here. A NULL type becomes 0. Both values must be in
    // place before ParseFields runs.
    documentType = q.IsNull(1) ? 0 : q.GetInt(1);
    recordText = q.GetString(4);
    q.Close();
    ParseFields();
    return Loaded::Row;
}

// Empties what ParseFields fills, so that a subfield absent from the next record does not show the
// previous record's value. The document type and the record text stay, since parsing starts with
// this call and still needs them.
void OpisBank::Clear()
{
    qDeleteAll(coPublished);
    coPublished.clear();
    subjects.clear();
    cardLines.clear();
    elements.clear();
    personalHeadings.clear();
    // A text member that ParseFields starts to fill must be added to this list as well, or its
    // value would carry over into the next description.
    QString* texts[] = {&issn,          &ukd,          &title,          &titleAddition,     &responsibility,
                        &partNumber,    &partTitle,    &partResponsibility, &edition,       &partEdition,
                        &place,         &publisher,    &date,           &partPlace,         &partPublisher,
                        &partDate,      &periodicalExtent, &extent,     &otherPhysical,     &dimensions,
                        &accompanying,  &partExtent,   &partOtherPhysical, &partDimensions, &partAccompanying,
                        &numbering,     &series,       &partSeries,     &note,              &partNote,
                        &summary,       &field860,     &standardNumber, &partStandardNumber, &hostTitle,
                        &hostResponsibility, &hostNumber, &sourceYear,  &sourceNumber,      &sourcePages,
                        &fileType,      &musicPresentation};
    for (QString* t : texts)
        t->clear();
}

void OpisBank::SplitRecordText()
{
    // The same reader as the catalogue's: empty lines are skipped and a last subfield without CR is kept.
    if (!RecordText::Split(recordText, elements))
        VeyMessageBox(QStringLiteral("Brak danych w rekordzie opisu"), Vey::MB_OK);
}

// A heading value of a bank record is its text; a number names a row of the dictionary.
QString OpisBank::HeadingText(const QString& value, bool subject)
{
    // A heading made of digits alone counts as a row number: "17" is looked up as row 17, while
    // "17 x" is returned as it stands. An empty value goes back at once and never reaches the
    // number conversion.
    if (value.isEmpty() || !IsAllDigits(value))
        return value;
    return subject ? GetSubjectHeadingText(StrToInt(value)) : GetPersonalHeadingText(StrToInt(value));
}

// Where the subfields shared by every reader go: the description's own fields, or those of its part.
RecordFields OpisBank::Targets(bool part)
{
    RecordFields f;
    f.edition = part ? &partEdition : &edition;
    f.musicPresentation = &musicPresentation;
    f.fileType = &fileType;
    f.place = part ? &partPlace : &place;
    f.publisher = part ? &partPublisher : &publisher;
    f.date = part ? &partDate : &date;
    // Type 70 has one extent for the whole record, so the description and its part share the same
    // target; the card reads that member for type 70.
    f.extent = documentType == 70 ? &periodicalExtent : part ? &partExtent : &extent;
    f.otherPhysical = part ? &partOtherPhysical : &otherPhysical;
    f.dimensions = part ? &partDimensions : &dimensions;
    f.accompanying = part ? &partAccompanying : &accompanying;
    // The host and source members are offered as targets for types 60 to 69 alone. They are the
    // same for a description and its part.
    if (documentType / 10 == 6) {
        f.hostTitle = &hostTitle;
        f.hostResponsibility = &hostResponsibility;
        f.hostNumber = &hostNumber;
        f.sourceYear = &sourceYear;
        f.sourceNumber = &sourceNumber;
        f.sourcePages = &sourcePages;
    }
    return f;
}

// Walks the elements once, carrying two pieces of state: whether the part has begun, and which
// co-published work is open. An element goes first to the open work, then to the reader shared
// with other records, and last to the switch below. For single-valued members a later subfield
// replaces an earlier one; headings, subjects and co-published works accumulate in record order.
void OpisBank::ParseFields()
{
    Clear();
    SplitRecordText();
    const int t = documentType;
    const int s = t % 10;
    const RecordFields ownFields = Targets(false);
    const RecordFields partFields = Targets(true);
    // Once set, this stays set to the end of the record, so the order of the elements decides
    // whether a value belongs to the description or to its part.
    bool part = false;
    CCoPublishedItem* item = nullptr;
    for (const QString& e : elements) {
        // The end of a field closes the open work. Without this, the a and c subfields of the
        // fields that follow would overwrite its title and responsibility.
        if (e == RecordText::kFieldEnd) {
            item = nullptr;
            continue;
        }
        // An element has a three-character tag, two characters skipped here, a code and the value:
        // "24510aAtlas" gives tag 245, code a and value "Atlas". Six characters is the least that
        // holds a code, and then the value is empty.
        if (e.size() < 6)
            continue;
        const int tag = e.left(3).toInt(); // a tag that is not a number reads as 0
        const QChar code = e.at(5);
        const QString value = e.mid(6);
        // A code outside ASCII becomes 0, which matches no case. A plain narrowing to char could
        // keep the low byte alone, and U+0161 would then pass for 'a' (0x61).
        const char c = char(code.unicode() < 128 ? code.unicode() : 0);
        // While a work is open its subfields stop here, whatever their tag, so neither the shared
        // reader nor the switch sees them.
        if (item) {
            if (c == 'a')
                item->SetTitle(value);
            else if (c == 'c')
                item->SetResponsibility(value);
            else if (c == 'x')
                item->AddIdentifier(HeadingText(value, false));
            continue;
        }
        if ((part ? partFields : ownFields).Read(tag, c, value))
            continue;
        switch (tag) {
        // Tag 0 marks the border between description and part, but just for types whose units
        // digit is 2, such as 12. In other types it is ignored and the values keep going to the
        // description.
        case 0:
            if (s == 2)
                part = true;
            break;
        case 22: issn = value; break;
        case 80: ukd = value; break;
        case 100:
        case 700:
            // A number without a dictionary row still adds an entry, an empty one. The first
            // entry, from 100 or 700 alike, heads the card.
            if (c == 'a')
                personalHeadings.append(HeadingText(value, false));
            break;
        case 245:
            // partTitle and partResponsibility are filled in two ways: in a type like 11 by the
            // codes p and r, and in a type like 12 by a and c after the border element. The number
            // n is taken in a part, in types with units digit 1 and in types up to 59, so a type
            // 60 or 70 record outside a part drops it.
            if (c == 'a')
                (part ? partTitle : title) = value;
            else if (c == 'b')
                titleAddition = value;
            else if (c == 'c')
                (part ? partResponsibility : responsibility) = value;
            else if (c == 'n' && (part || s == 1 || t <= 59))
                partNumber = value;
            else if (c == 'p' && t < 60 && s == 1)
                partTitle = value;
            else if (c == 'r' && t < 60 && s == 1)
                partResponsibility = value;
            break;
        case 362: numbering = value; break;
        case 440: (part ? partSeries : series) = value; break;
        case 500: (part ? partNote : note) = value; break;
        case 501:
            // The first a, c or x subfield opens the work, and the rest of the field reaches it
            // through the branch at the top of the loop. One 501 field therefore gives at most one
            // work.
            if (c == 'a' || c == 'c' || c == 'x') {
                item = new CCoPublishedItem;
                coPublished.append(item);
                if (c == 'a')
                    item->SetTitle(value);
                else if (c == 'c')
                    item->SetResponsibility(value);
                else
                    item->AddIdentifier(HeadingText(value, false));
            }
            break;
        case 520: summary = value; break;
        case 650:
            if (c == 'a')
                subjects.append(HeadingText(value, true));
            break;
        case 860: field860 = value; break;
        case 900:
        case 920: (part ? partStandardNumber : standardNumber) = value; break;
        default: break;
        }
    }
}

// The text of one dictionary row, "" when there is none.
QString OpisBank::LookupText(const QString& sql)
{
    // Without a connection no statement is run and the result is empty, just as for a failed read.
    CSQLQuery q;
    q.SetConnection(connection);
    QString out;
    // A text that cannot be read is left out; the failure is logged with the statement.
    if (connection && !q.ExecScalarString(out, sql))
        out.clear();
    return out;
}

QString OpisBank::GetPersonalHeadingText(int hosId)
{
    // In SQL, joining NULL to a text gives NULL, so without COALESCE a heading with no HOS_DODAT
    // would lose its HOS_TEKST too. HOS_DODAT comes first: "[" and "Anonim" give "[Anonim".
    return LookupText(
        QStringLiteral("SELECT COALESCE(HOS_DODAT, '') || COALESCE(HOS_TEKST, '') FROM HASLA_OS WHERE HOS_ID = %1").arg(hosId));
}

QString OpisBank::GetSubjectHeadingText(int sklId)
{
    return LookupText(
        QStringLiteral("SELECT COALESCE(SKL_DODAT, '') || COALESCE(SKL_TEKST, '') FROM SLOWA_KL WHERE SKL_ID = %1").arg(sklId));
}

// ---------------------------------------------------------------------------------------------------------
// Card

// The card's punctuation that does not fit on the last line is dropped.
CardWriter OpisBank::Card()
{
    // A new writer is made for each call over the same cardLines, so what carries over from one
    // piece of text to the next is the lines themselves.
    return CardWriter(cardLines, lineWidth, CardWriter::DropMark);
}

void OpisBank::AppendWrapped(const QString& text)
{
    Card().Wrapped(text);
}

void OpisBank::AppendIfFits(const QString& text)
{
    Card().Mark(text);
}

void OpisBank::NewParagraph()
{
    Card().NewLine();
}

bool OpisBank::AppendCoPublished()
{
    bool anyResponsibility = false;
    bool first = true;
    for (const CCoPublishedItem* item : coPublished) {
        // Once a work has shown a responsibility, the works after it are set off by a full stop,
        // since a semicolon could be read as going on with the names. Titles A, B and C, where B
        // has responsibility Y, come out as "A ; B / Y. C".
        if (!first)
            AppendIfFits(anyResponsibility ? QStringLiteral(". ") : QStringLiteral(" ; "));
        first = false;
        AppendWrapped(item->GetTitle());
        if (!item->GetResponsibility().isEmpty()) {
            AppendIfFits(QStringLiteral(" / "));
            AppendWrapped(item->GetResponsibility());
            anyResponsibility = true;
        }
    }
    // The title area needs this to choose the mark before the description's own responsibility: "
    // ;" when names are already on the card, " /" after a plain title.
    return anyResponsibility;
}

// Rebuilds cardLines from scratch, area by area. Which areas are present is worked out first,
// because an area's opening mark or new line depends on whether anything stands before it. Types
// 60 to 69 run most areas on in one paragraph, where the other types start new ones. The first two
// lines are always the heading and the rule, and GetCardParagraph counts on that.
void OpisBank::BuildCardLines()
{
    const int savedPunctuation = punctuation;
    punctuation = 1;
    cardLines.clear();
    const int t = documentType;
    const int m = t / 10;
    const int s = t % 10;
    // Puts the blank in front of the text and not behind the mark, so a mark such as ". -" takes
    // one column less at the end of a line.
    auto blankThen = [&](const QString& text) { AppendWrapped(QStringLiteral(" ") + text); };

    // Type 62 also ends in 2 but is kept out by the upper limit; it has its own layout in step 5.
    const bool partMode = s == 2 && t <= 60;
    // The sum of the sizes is above 0 when at least one of the four texts is filled. otherPhysical
    // counts because type 62 prints it in the notes area, which this flag opens.
    const bool cardSeries =
        m == 6 && otherPhysical.size() + sourceYear.size() + sourceNumber.size() + sourcePages.size() > 0;
    const bool special = (t >= 40 && t <= 42 && !fileType.isEmpty()) || (t >= 50 && t <= 52 && !musicPresentation.isEmpty()) ||
                         (t == 70 && !numbering.isEmpty());
    const bool publication = !place.isEmpty() || !publisher.isEmpty() || !date.isEmpty();
    const bool physical = t == 70 ? !periodicalExtent.isEmpty()
                                  : (!extent.isEmpty() || !otherPhysical.isEmpty() || !dimensions.isEmpty() ||
                                     !accompanying.isEmpty());
    const bool seriesArea = !series.isEmpty();
    bool notesArea;
    // The host title opens the notes area for types such as 60 and 61, which print it there. Type
    // 62 has already printed it after "//W: ", so for that type it does not count.
    if (m == 6 && t != 62)
        notesArea = cardSeries || !hostTitle.isEmpty() || !note.isEmpty();
    else if (t == 62)
        notesArea = cardSeries || !note.isEmpty();
    else
        notesArea = !note.isEmpty() || (!coPublished.isEmpty() && !title.isEmpty() && !partMode);
    // Types 30 to 39 are left out because their number is printed in brackets straight after the
    // publication data.
    const bool numberArea = t == 70 ? !issn.isEmpty() : (!standardNumber.isEmpty() && m != 3);
    // Co-published works are listed as contents when there is a title above them. Without a title,
    // and outside part mode, they take the title's place in step 3 instead, so they are not
    // printed twice.
    const bool contents = !coPublished.isEmpty() && !(partMode ? partTitle : title).isEmpty();

    // 1-2. Heading line and rule.
    CardWriter card = Card();
    cardLines.append(CardWriter::HeadingLine(personalHeadings.isEmpty() ? QString() : personalHeadings.first(), t, field860));
    cardLines.append(QString(53, QLatin1Char('-')));

    // 3. Title area.
    NewParagraph();
    const QString electronic = QStringLiteral(" [Dokument elektroniczny]");
    bool r = false;
    if (!title.isEmpty()) {
        AppendWrapped(title);
        if (m == 4)
            AppendWrapped(electronic);
    } else if (!partMode) {
        r = AppendCoPublished();
    }
    if (t == 70) {
        if (!titleAddition.isEmpty() && !title.isEmpty())
            AppendIfFits(QStringLiteral(". "));
        AppendWrapped(titleAddition);
    }
    if (!responsibility.isEmpty()) {
        if (r)
            AppendIfFits(QStringLiteral(" ;"));
        else if (!title.isEmpty())
            AppendIfFits(QStringLiteral(" /"));
        blankThen(responsibility);
        // With a title the words already follow it; without one they come after the
        // responsibility, so they appear once at most.
        if (m == 4 && title.isEmpty())
            AppendWrapped(electronic);
    }

    // 4. The part on the first level.
    if ((s == 1 && t < 60) || t == 61 || t == 63) {
        // Types 61 and 63 take the number from the host data, the others from the part.
        AppendIfFits(QStringLiteral("."));
        blankThen((t == 61 || t == 63) ? hostNumber : partNumber);
        if (!partTitle.isEmpty()) {
            AppendIfFits(QStringLiteral(" :"));
            blankThen(partTitle);
        }
        if (!partResponsibility.isEmpty()) {
            AppendIfFits(QStringLiteral(" /"));
            blankThen(partResponsibility);
        }
    }

    // 5. A separate work of the card file.
    if (t == 62) {
        // The leading blank of the mark is wanted just when something stands before it: title
        // "Wstęp" and host "Dzieje" give "Wstęp //W: Dzieje". The two marks below follow the same
        // idea and are left out when nothing precedes them.
        const bool bothEmpty = title.isEmpty() && responsibility.isEmpty();
        if (!hostTitle.isEmpty()) {
            AppendIfFits(bothEmpty ? QStringLiteral("//W: ") : QStringLiteral(" //W: "));
            AppendWrapped(hostTitle);
        }
        if (!hostResponsibility.isEmpty()) {
            if (!hostTitle.isEmpty() || !title.isEmpty() || !responsibility.isEmpty())
                AppendIfFits(QStringLiteral(" / "));
            AppendWrapped(hostResponsibility);
        }
        if (!hostNumber.isEmpty()) {
            if (!hostTitle.isEmpty() || !title.isEmpty() || !responsibility.isEmpty() || !hostResponsibility.isEmpty())
                AppendIfFits(QStringLiteral(". "));
            AppendWrapped(hostNumber);
        }
    }

    // 6. Edition.
    if (!edition.isEmpty()) {
        AppendIfFits(QStringLiteral(". -"));
        blankThen(edition);
    }

    // 7. Special area.
    if (special) {
        NewParagraph();
        if (t >= 40 && t <= 42) {
            AppendWrapped(fileType);
        } else if (t >= 50 && t <= 52) {
            AppendWrapped(musicPresentation);
            AppendWrapped(numbering);
        } else {
            AppendWrapped(numbering);
        }
    }

    // 8. Publication, physical, series, notes and number areas.
    if (publication || physical || seriesArea || notesArea || numberArea) {
        // After a special area the publication data goes on in the same paragraph. Otherwise a new
        // one opens, except for types 60 to 69. It opens even when place is empty, and the first
        // area that has content then starts on it.
        if (special) {
            AppendIfFits(QStringLiteral(". -"));
            blankThen(place);
        } else {
            if (m != 6)
                NewParagraph();
            AppendWrapped(place);
        }
        // place has just been written, so it enters the sequence with its flags off; publisher and
        // date bring their marks with them.
        card.Sequence({{QString(), place, false, false}, {QStringLiteral(" :"), publisher, true}, {QStringLiteral(","), date, true}});
        if (m == 3 && !standardNumber.isEmpty()) {
            AppendIfFits(QStringLiteral("("));
            AppendWrapped(standardNumber);
            AppendIfFits(QStringLiteral(")"));
        }

        if (physical) {
            if (publication)
                AppendIfFits(QStringLiteral(". -"));
            if (t == 70) {
                blankThen(periodicalExtent);
            } else {
                // The last flag of otherPhysical is off for type 62, whose notes area writes that
                // text after the pages.
                card.Sequence({{QString(), extent, true},
                               {QStringLiteral(" :"), otherPhysical, true, t != 62},
                               {QStringLiteral(" ;"), dimensions, true},
                               {QStringLiteral(" +"), accompanying, true}});
            }
        }

        if (seriesArea) {
            if (m == 6)
                AppendIfFits(QStringLiteral(". - "));
            else
                NewParagraph();
            AppendIfFits(QStringLiteral("("));
            AppendWrapped(series);
            AppendIfFits(QStringLiteral(")"));
        }

        if (notesArea) {
            // Without series, publication or physical data there is nothing to part the notes
            // from, and they use the paragraph already opened above.
            if (seriesArea) {
                if (m == 6)
                    AppendIfFits(QStringLiteral(". -"));
                else
                    NewParagraph();
            } else if ((publication || physical) && m != 6) {
                NewParagraph();
            }
            if (contents && !partMode) {
                AppendIfFits(QStringLiteral("Zawiera: "));
                AppendCoPublished();
                if (!note.isEmpty())
                    AppendIfFits(QStringLiteral(". -"));
            }
            if (!note.isEmpty()) {
                if (m == 6)
                    AppendIfFits(QStringLiteral(". - "));
                AppendWrapped(note);
            }
            if (t == 60) {
                if (!hostTitle.isEmpty()) {
                    AppendIfFits(QStringLiteral(" // "));
                    AppendWrapped(hostTitle);
                }
                // With year 1998, number 4 and pages "s. 12-15" this adds ". - 1998, 4, s. 12-15"
                // after the host title.
                if (cardSeries) {
                    AppendIfFits(QStringLiteral(". - "));
                    card.Sequence({{QString(), sourceYear}, {QStringLiteral(", "), sourceNumber}, {QStringLiteral(", "), sourcePages}});
                }
            } else if (t == 61 || t == 62) {
                if (!sourcePages.isEmpty()) {
                    AppendIfFits(QStringLiteral(". - "));
                    AppendWrapped(sourcePages);
                }
                // Pages "s. 5-9" and the text "Szkice" give ". - s. 5-9 : Szkice"; without pages
                // the text takes over the opening mark and gives ". - Szkice".
                const QString& after = t == 61 ? hostTitle : otherPhysical;
                if (!after.isEmpty()) {
                    AppendIfFits(sourcePages.isEmpty() ? QStringLiteral(". - ") : QStringLiteral(" : "));
                    AppendWrapped(after);
                }
            }
        }

        if (numberArea) {
            // A number that is the first content of this block needs no separator, because the
            // paragraph was opened at its start.
            if (publication || physical || seriesArea || notesArea) {
                if (m == 6)
                    AppendIfFits(QStringLiteral(". - "));
                else
                    NewParagraph();
            }
            if (m == 1)
                AppendIfFits(QStringLiteral("ISBN "));
            if (t == 70) {
                AppendIfFits(QStringLiteral("ISSN "));
                AppendWrapped(issn);
            } else {
                AppendWrapped(standardNumber);
            }
        }
    }

    // 9. The part, in part mode.
    if (partMode) {
        if (!partNumber.isEmpty()) {
            NewParagraph();
            AppendWrapped(partNumber);
        }
        if (!partTitle.isEmpty()) {
            AppendIfFits(QStringLiteral(" : "));
            AppendWrapped(partTitle);
        }
        if (!partResponsibility.isEmpty()) {
            AppendIfFits(QStringLiteral(" / "));
            AppendWrapped(partResponsibility);
        }
        if (!partEdition.isEmpty()) {
            AppendIfFits(QStringLiteral(". - "));
            AppendWrapped(partEdition);
        }
        if (!partPlace.isEmpty() || !partPublisher.isEmpty() || !partDate.isEmpty()) {
            AppendIfFits(QStringLiteral(". - "));
            card.Sequence({{QString(), partPlace}, {QStringLiteral(" : "), partPublisher}, {QStringLiteral(", "), partDate}});
        }
        if (!partExtent.isEmpty() || !partOtherPhysical.isEmpty() || !partDimensions.isEmpty() || !partAccompanying.isEmpty()) {
            AppendIfFits(QStringLiteral(". - "));
            card.Sequence({{QString(), partExtent},
                           {QStringLiteral(" : "), partOtherPhysical},
                           {QStringLiteral(" ; "), partDimensions},
                           {QStringLiteral(" + "), partAccompanying}});
        }
        if (!partSeries.isEmpty()) {
            NewParagraph();
            AppendIfFits(QStringLiteral("("));
            AppendWrapped(partSeries);
            AppendIfFits(QStringLiteral(")"));
        }
        if (!partNote.isEmpty()) {
            NewParagraph();
            AppendWrapped(partNote);
        }
        if (contents) {
            AppendIfFits(QStringLiteral(". - "));
            AppendIfFits(QStringLiteral("Zawiera: "));
            AppendCoPublished();
        }
        if (!partStandardNumber.isEmpty()) {
            NewParagraph();
            AppendIfFits(QStringLiteral("ISBN "));
            AppendWrapped(partStandardNumber);
        }
    }

    // 10-11. Subjects, summary and call number.
    cardLines.append(QString());
    card.List(subjects, QStringLiteral(" ; "));
    // The summary starts on this line. If there is none, the line is still empty and the call
    // number below uses it, which is why a further line is added just after a summary.
    cardLines.append(QString());
    AppendWrapped(summary);
    if (t < 60 && !field860.isEmpty()) {
        // Below a summary the call number begins a line of its own rather than running on.
        if (!summary.isEmpty())
            cardLines.append(QString());
        AppendWrapped(field860);
    }

    // 12. Classification, right-aligned.
    if (!ukd.isEmpty())
        cardLines.append(pad.left(qMax(0, int(lineWidth - ukd.size()))) + ukd);
    // The function has no early return, so the saved value is always put back here.
    punctuation = savedPunctuation;
}

// Returns the stored record text from the bank connection, which need not be the one the
// description was loaded with. The card text, built first, is the fallback when the query fails or
// finds no row; noRow starts at 1 so that the row must be reported as found. cardLines are rebuilt
// in either case.
QString OpisBank::GetStoredText()
{
    BuildCardLines();
    QString text = CardWriter::Text(cardLines);
    CSQLQuery q;
    q.SetConnection(&VeyApp().m_bankConnection);
    QString stored;
    int noRow = 1;
    if (q.ExecScalarString(stored, &noRow, QStringLiteral(" select opis_dane from opis where opis_id = %1 ").arg(id)) && !noRow)
        text = stored;
    return text;
}

QString OpisBank::GetCardParagraph()
{
    // The wide lines leave fewer breaks to be joined below. The width is a member that
    // BuildCardLines reads, so it has to be set before the call.
    lineWidth = 120;
    BuildCardLines();
    QString text;
    // Starts at 2 to pass over the heading and the rule. The separator follows the last line too:
    // lines "A" and "B" give "A . - B . - ".
    for (qsizetype k = 2; k < cardLines.size(); ++k)
        text += cardLines.at(k) + QStringLiteral(" . - ");
    // The width is 53 afterwards whatever it was before, but cardLines still hold the lines laid
    // out for 120 until the next BuildCardLines.
    lineWidth = 53;
    return text;
}
