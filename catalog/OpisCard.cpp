// The catalogue card of a description: fixed-width lines with the main entry, a rule, the areas of the
// description with their punctuation, and the closing part (subject headings, annotation, call number,
// classification); and the one-paragraph form used by list exports.

#include "Opis.h"

#include "CardWriter.h"

namespace {

// Lays out a description as card lines, collected in cardLines. BuildCardLines first works out
// which areas have content, because the separators depend on it, and then writes the areas from
// top to bottom. The small Card helpers all append to the end of that one list, so the order of
// calls is the order on the card. GetCardText joins the finished lines, while GetCardParagraph
// runs the same builder with a wider line and no closing part, then merges the lines into running
// text. Each of these two calls replaces what cardLines held before.
QString StripBlanks(const QString& s)
{
    QString t = CardWriter::StripLeadingBlanks(s);
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return t;
}

} // namespace

// A separator that does not fit on the last line of the card starts a line of its own.
CardWriter Opis::Card()
{
    // A writer is made from the current cardWidth on each call, so a changed width must be set
    // before building starts, as GetCardParagraph does.
    return CardWriter(cardLines, cardWidth, CardWriter::BreakLine);
}

void Opis::CardNewLine(const QString& text)
{
    Card().NewLine(text);
}

void Opis::CardWrapped(QString text)
{
    Card().Wrapped(text);
}

void Opis::CardMark(const QString& mark)
{
    Card().Mark(mark);
}

void Opis::CardAreaStart()
{
    // The blank belongs to the mark here, so the text that follows is passed without one. Where
    // the bare areaSeparator is used instead, the blank is put in front of the text.
    CardMark(areaSeparator + QLatin1Char(' '));
}

// Joins ten parts into one uniform title and cuts it into pieces that are wrapped one by one.
// Parts 0 to 4 form the head, joined by ". "; parts 5 to 9 go in parentheses, joined by " ; ".
// With "Koncert" as part 0 and "szkic" as part 6 the pieces read together as "Koncert (szkic)".
// Some pieces can be empty.
QStringList Opis::UniformTitlePieces(const QString parts[10])
{
    QString p[10];
    for (int k = 0; k < 10; ++k) {
        if (parts[k].isEmpty())
            continue;
        p[k] = (k < 5 ? QStringLiteral(". ") : QStringLiteral(" ; ")) + parts[k];
    }
    const QString bar = QStringLiteral("|");
    // The bars mark the places where the text will be cut. They are set for empty parts too, which
    // is why the steps below must clear the surplus ones at the start and after the parenthesis.
    const QString head = bar + p[0] + bar + p[1] + bar + p[2] + bar + p[3] + bar + p[4];
    const QString tail = bar + p[5] + bar + p[6] + bar + p[7] + bar + p[8] + bar + p[9];
    // The two-argument arg fills both places in one pass, so a %2 inside the head text is not
    // taken for a placeholder.
    QString text = QStringLiteral("%1 (%2)").arg(head, tail);
    // One replace pass removes a single bar after the parenthesis, so "(|||" needs the loop to
    // become "(".
    while (text.contains(QLatin1String("(|")))
        text.replace(QLatin1String("(|"), QLatin1String("("));
    // With the bars gone, an empty tail shows as "()" and is dropped. Otherwise the first part in
    // the parentheses loses its separator: "( ; szkic" becomes "(szkic".
    text.replace(QLatin1String("()"), QString());
    text.replace(QLatin1String("( ; "), QLatin1String("("));
    // Leading bars stand for empty first parts. They have to go before the next test, or the ". "
    // of the first filled part would not be at the start and would stay.
    while (text.startsWith(QLatin1Char('|')))
        text.remove(0, 1);
    if (text.startsWith(QLatin1String(". ")))
        text.remove(0, 2);

    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (c == QLatin1Char('|')) {
            pieces.append(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    // The text after the last bar has no bar to close it, for example the closing parenthesis, so
    // it is added here.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// Returns whether the last item ended with a responsibility; callers then continue with " ; "
// instead of opening a new " / ". An empty list gives false.
bool Opis::CardCoPublished()
{
    const bool uniform = typeCode == 21 || typeCode == 51;
    bool previousResponsibility = false;
    bool first = true;
    for (const CCoPublishedItem* item : coPublished) {
        // With a uniform title each item has its own line and needs no mark. Otherwise ". "
        // follows an item with a responsibility and " ; " one without: "A / X. B ; C".
        if (uniform)
            CardNewLine();
        else if (!first)
            CardMark(previousResponsibility ? QStringLiteral(". ") : QStringLiteral(" ; "));
        first = false;
        CardWrapped(item->title);
        previousResponsibility = !item->responsibility.isEmpty();
        if (previousResponsibility) {
            CardMark(QStringLiteral(" / "));
            CardWrapped(item->responsibility);
        }
        if (uniform) {
            // The order must match UniformTitlePieces, which treats the first five and the last
            // five parts differently.
            const QString parts[10] = {item->uniformTitle, item->medium, item->number,   item->partName,
                                       item->key,          item->form,   item->version,  item->language,
                                       item->arranged,     item->date};
            const QStringList pieces = UniformTitlePieces(parts);
            CardMark(QStringLiteral(". "));
            for (const QString& piece : pieces)
                CardWrapped(piece);
        }
    }
    return previousResponsibility;
}

// Lists the entries of a series list and keeps the last title listed in seriesText; true when one was.
bool Opis::CardSeries(const OpisSeriesList& list)
{
    bool listed = false;
    for (int k = 0; k < list.GetSize(); ++k) {
        const OpisSeries entry = list.GetAt(k);
        QString t = entry.title;
        // Blanks and outer parentheses are trimmed because the card adds its own pair; "(Seria A)"
        // would otherwise print as "((Seria A))".
        while (!t.isEmpty() && (t.front() == QLatin1Char(' ') || t.front() == QLatin1Char('(')))
            t.remove(0, 1);
        while (!t.isEmpty() && (t.back() == QLatin1Char(' ') || t.back() == QLatin1Char(')')))
            t.chop(1);
        // An entry whose title trims to nothing is passed over with its ISSN and number, so a
        // filled list can still return false.
        if (t.isEmpty())
            continue;
        CardMark(QStringLiteral("("));
        CardWrapped(t);
        if (!entry.issn.isEmpty()) {
            CardMark(QStringLiteral(", "));
            // The label is left out when the title already contains it. A full entry reads "(Seria
            // A, ISSN 1234-5678 ; 3)".
            if (!t.contains(QLatin1String("ISSN")))
                CardMark(QStringLiteral("ISSN "));
            CardWrapped(entry.issn);
        }
        if (!entry.number.isEmpty()) {
            CardMark(QStringLiteral(" ; "));
            CardWrapped(entry.number);
        }
        CardMark(QStringLiteral(")"));
        // Each listed entry overwrites the last, so a later call for series2 replaces the title
        // kept from series.
        seriesText = t;
        listed = true;
    }
    return listed;
}

void Opis::BuildCardLines()
{
    cardLines.clear();
    const int major = MajorType();
    // Types ending in 2 have a second level, except 62 and 72, which lie in the excluded range.
    const bool twoLevel = typeCode % 10 == 2 && !(typeCode >= 61 && typeCode <= 79);
    const bool source =
        major == 6 && (!sourceYear.isEmpty() || !sourceNumber.isEmpty() || !sourcePages.isEmpty() || !illustrations.isEmpty());
    bool typeArea = false;
    if (typeCode == 41 || typeCode == 42)
        typeArea = !fileType.isEmpty();
    else if (typeCode == 51 || typeCode == 52)
        typeArea = !musicPresentation.isEmpty();
    else if (typeCode == 70)
        typeArea = !numbering.isEmpty();
    else if (typeCode == 81 || typeCode == 82)
        typeArea = !scale.isEmpty() || !coordinates.isEmpty();
    const bool publicationArea = !place.isEmpty() || !publisher.isEmpty() || !date.isEmpty();
    const bool physicalArea = typeCode == 70 ? !periodicalPhysical.isEmpty()
                                             : (!extent.isEmpty() || !illustrations.isEmpty() || !dimensions.isEmpty() ||
                                                !accompanying.isEmpty());
    // Tests whether the list has entries, not whether any will print; seriesListed below records
    // the latter.
    const bool seriesArea = !series.IsEmpty();
    if (!seriesArea)
        seriesText.clear();
    bool notesArea;
    if (major == 6)
        notesArea = source || !notes.isEmpty() || (typeCode != 62 && !hostTitle.isEmpty());
    else
        notesArea = !notes.isEmpty() || (!twoLevel && !title.isEmpty() && !coPublished.isEmpty());
    // Decides whether the number area is printed. For major 3 it stays off because the ISBN goes
    // in parentheses right after the publication data.
    bool numberArea;
    if (typeCode == 70)
        numberArea = !issn.isEmpty();
    else if (major == 5)
        numberArea = !isbn.isEmpty() || !publisherNumber.isEmpty();
    else if (major == 3)
        numberArea = false;
    else
        numberArea = !isbn.isEmpty();
    // True when the items are listed as the contents of a named work: the title names it on one
    // level, the volume title on two. Otherwise the items stand in for a missing title or are
    // listed with the second level.
    const bool contents =
        !coPublished.isEmpty() && ((!title.isEmpty() && !twoLevel) || (!volumeTitle.isEmpty() && twoLevel));

    // 1. Heading line and rule.
    CardWriter card = Card();
    CardNewLine(CardWriter::HeadingLine(authors.isEmpty() ? QString() : authors.first(), typeCode, callNumber));
    // GetCardParagraph starts at the third line to leave out the heading and this rule, so a line
    // added above the title must be counted there.
    CardNewLine(rule.left(cardWidth));
    CardNewLine();

    // 3. Title area.
    bool lastResponsibility = false;
    const QString electronic = QStringLiteral(" [Dokument elektroniczny]");
    if (!title.isEmpty()) {
        CardWrapped(title);
        if (major == 4)
            CardWrapped(electronic);
    } else {
        if (major == 4)
            CardWrapped(electronic);
        // Without a title the items take its place. Whether the last one had a responsibility is
        // kept for the mark before the common responsibility further down.
        if (!twoLevel && !coPublished.isEmpty())
            lastResponsibility = CardCoPublished();
    }
    if (typeCode == 70) {
        if (!titleAddition.isEmpty() && !title.isEmpty())
            CardWrapped(QStringLiteral(". "));
        CardWrapped(titleAddition);
    } else if (!titleAddition.isEmpty()) {
        if (!title.isEmpty())
            CardMark(QStringLiteral(" : "));
        CardWrapped(titleAddition);
    }
    const bool volumeType = (typeCode % 10 == 1 && !(typeCode >= 60 && typeCode <= 79)) || typeCode == 61 || typeCode == 63;
    if (volumeType && (!volumeTitle.isEmpty() || !volumeNumber.isEmpty())) {
        // For type 21 with title "T", number "2" and volume title "P" the result is "T. 2, P".
        CardMark(QStringLiteral("."));
        CardWrapped(QStringLiteral(" ") + ((typeCode == 61 || typeCode == 63) ? hostVolume : volumeNumber));
        if (!volumeTitle.isEmpty()) {
            CardMark(QStringLiteral(","));
            CardWrapped(QStringLiteral(" ") + volumeTitle);
        }
    }
    if (!twoLevel) {
        if (!responsibility.isEmpty()) {
            // After "A / X" the common responsibility R continues as "A / X ; R". A volume number
            // or title in between breaks that run, so " /" is used again.
            CardMark(lastResponsibility && volumeTitle.isEmpty() && volumeNumber.isEmpty() ? QStringLiteral(" ;")
                                                                                         : QStringLiteral(" /"));
            CardWrapped(QStringLiteral(" ") + responsibility);
        }
    } else if (!coPublished.isEmpty()) {
        if (!responsibility.isEmpty()) {
            if (volumeTitle.isEmpty() && !contents && title.isEmpty())
                lastResponsibility = CardCoPublished();
            CardMark(lastResponsibility && volumeNumber.isEmpty() && titleAddition2.isEmpty() &&
                             volumeResponsibility.isEmpty()
                         ? QStringLiteral(" ;")
                         : QStringLiteral(" /"));
            CardWrapped(QStringLiteral(" ") + responsibility);
        }
    }
    if (typeCode == 62) {
        const bool bothEmpty = responsibility.isEmpty() && title.isEmpty();
        if (!hostTitle.isEmpty()) {
            // The leading blank is dropped when neither a title nor a responsibility stands before
            // the mark.
            CardMark(bothEmpty ? QStringLiteral("//W: ") : QStringLiteral(" //W: "));
            CardWrapped(hostTitle);
        }
        if (!hostVolume.isEmpty()) {
            // Without anything in front of it the host volume needs no ". " to part it.
            if (!(hostTitle.isEmpty() && bothEmpty))
                CardMark(QStringLiteral(". "));
            CardWrapped(hostVolume);
        }
        if (!hostResponsibility.isEmpty()) {
            CardMark(QStringLiteral(" / "));
            CardWrapped(hostResponsibility);
        }
    }

    // 4. Edition.
    if (!edition.isEmpty()) {
        CardMark(areaSeparator);
        CardWrapped(QStringLiteral(" ") + edition);
    }

    // 5. Uniform title.
    if (typeCode == 21 || typeCode == 51) {
        const QString parts[10] = {uniformTitle, uniformMedium,  uniformNumber,   uniformPartName, uniformKey,
                                   uniformForm,  uniformVersion, uniformLanguage, uniformArranged, uniformDate};
        const QStringList pieces = UniformTitlePieces(parts);
        CardNewLine();
        for (const QString& piece : pieces)
            CardWrapped(piece);
    }

    // 6. Type area.
    if (typeArea) {
        CardNewLine();
        if (typeCode == 41 || typeCode == 42) {
            CardWrapped(fileType);
        } else if (typeCode == 51 || typeCode == 52) {
            CardWrapped(musicPresentation);
            CardWrapped(numbering);
        } else if (typeCode == 70) {
            CardWrapped(numbering);
        } else if (typeCode == 81 || typeCode == 82) {
            if (!scale.isEmpty())
                CardNewLine();
            CardWrapped(scale);
            CardWrapped(coordinates);
        }
    }

    // 7. Publication, physical, series, notes and number areas.
    if (publicationArea || physicalArea || seriesArea || notesArea || numberArea) {
        // After a type area the publication data run on behind a separator. Major 6 also keeps to
        // running text, and the other types begin a line.
        if (typeArea) {
            CardMark(areaSeparator);
            CardWrapped(QStringLiteral(" ") + place);
        } else if (major == 6) {
            if (!place.isEmpty())
                CardAreaStart();
            CardWrapped(place);
        } else {
            CardNewLine();
            CardWrapped(place);
        }
        // The place is already on the card from the branch above, so it enters the sequence with
        // both flags false.
        card.Sequence({{QString(), place, false, false}, {QStringLiteral(" :"), publisher, true}, {QStringLiteral(", "), date}});
        if (major == 3 && !isbn.isEmpty()) {
            CardMark(QStringLiteral("("));
            CardWrapped(isbn);
            CardMark(QStringLiteral(")"));
        }

        if (physicalArea) {
            if (publicationArea)
                CardMark(areaSeparator);
            if (typeCode == 70) {
                CardWrapped(QStringLiteral(" ") + periodicalPhysical);
            } else {
                // Type 62 turns off the last flag of the illustrations, because the notes part
                // below writes them after the pages.
                card.Sequence({{QString(), extent, true},
                               {QStringLiteral(" :"), illustrations, true, typeCode != 62},
                               {QStringLiteral(" ;"), dimensions, true},
                               {QStringLiteral(" +"), accompanying, true}});
            }
        }

        bool seriesListed = false;
        if (seriesArea) {
            if (major == 6)
                CardAreaStart();
            else
                CardNewLine();
            seriesListed = CardSeries(series);
        }

        if (notesArea) {
            if (seriesArea) {
                if (major == 6)
                    CardMark(areaSeparator);
                else
                    CardNewLine();
            }
            // On two levels the contents are listed at the end of the second level instead.
            if (contents && !twoLevel && !coPublished.isEmpty()) {
                if ((publicationArea || physicalArea || seriesArea) && !seriesListed)
                    CardNewLine();
                if (!title.isEmpty())
                    CardMark(QStringLiteral("Zawiera: "));
                CardCoPublished();
                if (!notes.isEmpty())
                    CardNewLine();
            }
            if (!notes.isEmpty()) {
                if (major == 6)
                    CardAreaStart();
                if (!seriesListed && (coPublished.isEmpty() || title.isEmpty()))
                    CardNewLine();
                CardWrapped(notes);
            }
            // A type 60 entry with host "H", year "2001", number "nr 4" and pages "s. 12" gives "
            // // H", then an area mark and "2001, nr 4, s. 12".
            if (typeCode == 60) {
                if (!hostTitle.isEmpty()) {
                    CardMark(QStringLiteral(" // "));
                    CardWrapped(hostTitle);
                }
                if (source) {
                    CardAreaStart();
                    card.Sequence({{QString(), sourceYear}, {QStringLiteral(", "), sourceNumber}, {QStringLiteral(", "), sourcePages}});
                }
            } else if (typeCode == 61 || typeCode == 62) {
                // The pages, then the host title of an article or the illustrations of a separate work.
                if (!sourcePages.isEmpty()) {
                    CardAreaStart();
                    CardWrapped(sourcePages);
                }
                const QString& after = typeCode == 61 ? hostTitle : illustrations;
                if (!after.isEmpty()) {
                    // The colon joins to the pages; when there are none the text opens an area
                    // itself, so it never starts with a stray colon.
                    if (!sourcePages.isEmpty())
                        CardMark(QStringLiteral(" : "));
                    else
                        CardAreaStart();
                    CardWrapped(after);
                }
            }
        }

        if (numberArea) {
            // The first of these areas to print needs no further break, since the publication step
            // above has already started its line or separator.
            if (publicationArea || physicalArea || seriesArea || notesArea) {
                if (major == 6)
                    CardAreaStart();
                else
                    CardNewLine();
            }
            if (major == 1 || major == 4 || (major == 5 && !isbn.isEmpty()))
                CardMark(QStringLiteral("ISBN "));
            if (typeCode == 70) {
                CardMark(QStringLiteral("ISSN "));
                CardWrapped(issn);
            } else {
                CardWrapped(isbn);
            }
            if (major == 5 && !publisherNumber.isEmpty()) {
                // The comma is set only between two numbers, so a publisher number without an ISBN
                // stands alone.
                if (!isbn.isEmpty())
                    CardMark(QStringLiteral(", "));
                CardWrapped(publisherNumber);
            }
        }
    }

    // 8. Second level.
    if (twoLevel) {
        if (!volumeNumber.isEmpty()) {
            CardNewLine();
            CardWrapped(volumeNumber);
        }
        if (!volumeTitle.isEmpty()) {
            if (contents && volumeNumber.isEmpty())
                CardNewLine();
            CardMark(QStringLiteral(" : "));
            CardWrapped(volumeTitle);
        }
        if (!titleAddition2.isEmpty()) {
            if (!volumeTitle.isEmpty())
                CardWrapped(QStringLiteral(" : "));
            CardWrapped(titleAddition2);
        }
        // With contents true the items are listed near the end of this block, so the two listings
        // exclude each other. The result also selects the mark before volumeResponsibility.
        if (!contents && !title.isEmpty() && !coPublished.isEmpty()) {
            if (!volumeNumber.isEmpty())
                CardWrapped(QStringLiteral(" : "));
            else
                CardNewLine();
            CardMark(QStringLiteral("Zawiera: "));
            lastResponsibility = CardCoPublished();
        }
        if (!volumeResponsibility.isEmpty()) {
            CardMark(lastResponsibility ? QStringLiteral(" ; ") : QStringLiteral(" / "));
            CardWrapped(volumeResponsibility);
        }
        if (!edition2.isEmpty()) {
            CardAreaStart();
            CardWrapped(edition2);
        }
        if (typeCode == 82) {
            if (!scale2.isEmpty()) {
                CardNewLine(QStringLiteral(". - "));
                CardWrapped(scale2);
            }
            if (!coordinates2.isEmpty()) {
                CardMark(QStringLiteral(". - "));
                CardWrapped(coordinates2);
            }
        }
        if (!place2.isEmpty() || !publisher2.isEmpty() || !date2.isEmpty()) {
            CardAreaStart();
            card.Sequence({{QString(), place2}, {QStringLiteral(" : "), publisher2}, {QStringLiteral(", "), date2}});
        }
        if (!extent2.isEmpty() || !illustrations2.isEmpty() || !dimensions2.isEmpty() || !accompanying2.isEmpty()) {
            CardAreaStart();
            card.Sequence({{QString(), extent2},
                           {QStringLiteral(" : "), illustrations2},
                           {QStringLiteral(" ; "), dimensions2},
                           {QStringLiteral(" + "), accompanying2}});
        }
        // A title listed here takes over seriesText from the first level.
        if (!series2.IsEmpty()) {
            if (major == 6)
                CardAreaStart();
            else
                CardNewLine();
            CardSeries(series2);
        }
        if (!notes2.isEmpty()) {
            CardNewLine();
            CardWrapped(notes2);
        }
        if (contents) {
            CardAreaStart();
            if (!title.isEmpty())
                CardMark(QStringLiteral("Zawiera: "));
            CardCoPublished();
        }
        if (!isbn2.isEmpty()) {
            CardNewLine();
            CardMark(QStringLiteral("ISBN "));
            CardWrapped(isbn2);
        }
        // The second number shares the line of the ISBN after a comma, or starts a line when there
        // is no ISBN.
        if (major == 5 && !publisherNumber2.isEmpty()) {
            if (!isbn2.isEmpty())
                CardMark(QStringLiteral(", "));
            else
                CardNewLine();
            CardWrapped(publisherNumber2);
        }
    }

    // 9. Closing part.
    if (cardBodyOnly)
        return;
    if (!subjects.isEmpty() && cardSubjects) {
        CardNewLine(QString());
        card.List(subjects, QStringLiteral(" ; "));
    }
    CardNewLine(QString());
    const bool annotationShown = !annotation.isEmpty() && cardAnnotation;
    if (annotationShown) {
        CardNewLine(QString());
        CardWrapped(annotation);
    }
    // For types 60 to 79 the call number is not written here; the heading line receives it for
    // every type.
    if ((typeCode < 60 || typeCode > 79) && !callNumber.isEmpty()) {
        // Below an annotation the call number begins a line of its own rather than running on.
        if (annotationShown)
            CardNewLine(QString());
        CardWrapped(callNumber);
    }
    // Pads from the left so that the text ends at the right edge: at width 53 a ten-character text
    // gets 43 blanks. The qMax matters because left() with a negative count returns the whole
    // string, which would put all the blanks before an overlong text.
    if (!ukd.isEmpty())
        CardNewLine(spaces.left(qMax(0, int(cardWidth - ukd.size()))) + ukd);
}

QString Opis::GetCardText()
{
    // Built anew on every call, so changes to the members or the card options show without a
    // separate refresh.
    BuildCardLines();
    return CardWriter::Text(cardLines);
}

QString Opis::GetCardParagraph()
{
    // The width and the flag are changed for this one build and put back afterwards. An early
    // return added in between would leave the card settings altered. The lines in cardLines stay
    // in the wide form until the next build.
    const int savedWidth = cardWidth;
    cardWidth = 120;
    cardBodyOnly = true;
    BuildCardLines();
    cardBodyOnly = false;

    const QString areaMark = QStringLiteral(".\u00A0-\u00A0");
    QString result;
    QString previous;
    // Starts at 2 to pass over the heading line and the rule.
    for (qsizetype k = 2; k < cardLines.size(); ++k) {
        const QString raw = cardLines.at(k);
        const QString line = StripBlanks(raw);
        if (line.isEmpty())
            continue;
        // Two leading blanks in the raw line mark a new area, so it is joined with the area mark:
        // "  Tytuł / A" and "  Warszawa, 2001" become one text with the mark between them. Other
        // lines are continuations.
        if (!result.isEmpty() && raw.startsWith(QLatin1String("  "))) {
            result += line.startsWith(areaMark) ? line : areaMark + line;
        } else {
            // A line that a word wrapped into keeps the blank that parted it from the line before.
            if (!result.isEmpty() && (previous.endsWith(QLatin1Char(' ')) || raw.startsWith(QLatin1Char(' '))))
                result += QLatin1Char(' ');
            result += line;
        }
        // The raw line is kept, not the stripped one, because the test above needs its trailing
        // blank. Empty lines do not reach this point.
        previous = raw;
    }
    cardWidth = savedWidth;
    // Done after joining, so a mark that was split between two lines and has been put together
    // again is converted as well.
    result.replace(QStringLiteral(". - "), areaMark);
    return result;
}
