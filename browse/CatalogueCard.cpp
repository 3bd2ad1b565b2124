/*
 * Turns one catalogue description into the text of its printed cards and works out how the cards
 * fall on pages. SourceOf renders the description and gathers headings, call number and inventory
 * text under the user's settings; BuildCards repeats that one source under each heading, and
 * AddCards splits it over as many cards as the body needs. The inventory text comes from
 * ReadCopies, whose sorted rows InventoryRuns condenses into ranges; an entry of that result is
 * what SourceOf takes as the chosen one. The settings live in the application profile, where
 * reading and writing must keep the same keys. PageStarts and CardsOnPage must be given the same
 * card count and sheet settings to agree.
 */
#include "CatalogueCard.h"

#include "catalog/Opis.h"
#include "db/AppContext.h"
#include "db/SqlStatement.h"

namespace {

const QString kSection = QStringLiteral("Druk");

// Text that is not a number gives 0, which for a card count means that no such card is made.
int ReadInt(const QString& key, const QString& def)
{
    return VeyApp().GetProfileString(kSection, key, def).trimmed().toInt();
}

// Only "0" switches a flag off; other stored text, even an empty one, counts as on.
bool ReadFlag(const QString& key, const QString& def)
{
    return VeyApp().GetProfileString(kSection, key, def).trimmed() != QStringLiteral("0");
}

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

bool IsBlank(const QString& line)
{
    return line.trimmed().isEmpty();
}

} // namespace

void CatalogueCardSettings::Read()
{
    left = ReadInt(QStringLiteral("ML"), QStringLiteral("176"));
    top = ReadInt(QStringLiteral("MG"), QStringLiteral("70"));
    withoutHeading = ReadInt(QStringLiteral("BH"), QStringLiteral("0"));
    mainHeading = ReadInt(QStringLiteral("HF"), QStringLiteral("1"));
    otherHeadings = ReadInt(QStringLiteral("HF7"), QStringLiteral("1"));
    subjectHeadings = ReadInt(QStringLiteral("HP"), QStringLiteral("1"));
    titleCards = ReadInt(QStringLiteral("DT"), QStringLiteral("0"));
    portrait = ReadFlag(QStringLiteral("OR"), QStringLiteral("0"));
    perforated = ReadFlag(QStringLiteral("PP"), QStringLiteral("0"));
    // PP holds whether the sheet is perforated, PP1 how many cards it carries. Only 3 and 4 are
    // accepted, so a stored 5 or 0 becomes 3.
    perSheet = VeyApp().GetProfileInt(kSection, QStringLiteral("PP1"), 3);
    if (perSheet != 4)
        perSheet = 3;
    annotations = ReadFlag(QStringLiteral("DA"), QStringLiteral("1"));
    subjects = ReadFlag(QStringLiteral("DP"), QStringLiteral("1"));
    callNumbers = ReadFlag(QStringLiteral("DS"), QStringLiteral("1"));
    inventoryNumbers = ReadFlag(QStringLiteral("DN"), QStringLiteral("0"));
}

void CatalogueCardSettings::Write() const
{
    CAppContext& app = VeyApp();
    app.WriteProfileString(kSection, QStringLiteral("ML"), QString::number(left));
    app.WriteProfileString(kSection, QStringLiteral("MG"), QString::number(top));
    app.WriteProfileString(kSection, QStringLiteral("BH"), QString::number(withoutHeading));
    app.WriteProfileString(kSection, QStringLiteral("HF"), QString::number(mainHeading));
    app.WriteProfileString(kSection, QStringLiteral("HF7"), QString::number(otherHeadings));
    app.WriteProfileString(kSection, QStringLiteral("HP"), QString::number(subjectHeadings));
    app.WriteProfileString(kSection, QStringLiteral("DT"), QString::number(titleCards));
    app.WriteProfileString(kSection, QStringLiteral("OR"), Flag(portrait));
    app.WriteProfileString(kSection, QStringLiteral("PP"), Flag(perforated));
    app.WriteProfileInt(kSection, QStringLiteral("PP1"), perSheet);
    app.WriteProfileString(kSection, QStringLiteral("DA"), Flag(annotations));
    app.WriteProfileString(kSection, QStringLiteral("DP"), Flag(subjects));
    app.WriteProfileString(kSection, QStringLiteral("DS"), Flag(callNumbers));
    app.WriteProfileString(kSection, QStringLiteral("DN"), Flag(inventoryNumbers));
}

namespace CatalogueCards {

// Needs the copies in the order ReadCopies gives: a call number whose copies were scattered would
// get several entries. Copies 10, 11, 12 and 15 without a letter mark give "10-12, 15"; with the
// mark K the run reads "10K-12K".
QList<CallNumberEntry> InventoryRuns(const QList<CardCopy>& copies)
{
    QList<CallNumberEntry> entries;
    QStringList parts;
    const auto closeRun = [&parts](const CardCopy& first, const CardCopy& last) {
        if (first.number == last.number)
            parts << QStringLiteral("%1%2").arg(QString::number(first.number), first.letterMark);
        else
            parts << QStringLiteral("%1%2-%3%4").arg(QString::number(first.number), first.letterMark, QString::number(last.number), last.letterMark);
    };
    // There is no step in the loop header: j always passes at least the copy at i, which matches
    // its own call number, so the outer loop advances.
    for (qsizetype i = 0; i < copies.size();) {
        // One call number: its copies follow one another.
        const QString callNumber = copies[i].callNumber;
        parts.clear();
        qsizetype j = i;
        while (j < copies.size() && copies[j].callNumber.compare(callNumber, Qt::CaseInsensitive) == 0) {
            CardCopy first = copies[j];
            first.letterMark = first.letterMark.trimmed();
            CardCopy last = first;
            qsizetype k = j + 1;
            // A run goes on only while the letter mark is the same and the number is exactly one
            // higher. A gap, a repeated number or another mark closes it and starts the next part.
            while (k < copies.size() && copies[k].callNumber.compare(callNumber, Qt::CaseInsensitive) == 0 &&
                   copies[k].letterMark.trimmed() == first.letterMark && copies[k].number == last.number + 1) {
                last.number = copies[k].number;
                ++k;
            }
            closeRun(first, last);
            j = k;
        }
        entries.append({callNumber, parts.join(QStringLiteral(", "))});
        i = j;
    }
    return entries;
}

// On failure the list is left empty, since it is cleared first. Missing call numbers and letter
// marks become empty text, and copies without an inventory number are left out. The sort by call
// number, mark and number is what lets InventoryRuns find ranges in one pass.
bool ReadCopies(CSQLConnection* connection, int opisId, QList<CardCopy>& copies)
{
    copies.clear();
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT COALESCE(z.ZKS_SYGNAT, ''), COALESCE(k.KSINW_WYR_LIT, ''), z.ZAS_NRI FROM ZASOB z "
                                  "JOIN KSIEGA_INW k ON k.KSINW_ID = z.ZAS_KSINW_ID WHERE z.ZAS_OPIS_ID = %1 AND z.ZAS_NRI "
                                  "IS NOT NULL ORDER BY 1, 2, 3")
                       .arg(opisId),
                   rows))
        return false;
    for (const QStringList& r : rows)
        copies.append({r[0], r[1], r[2].toInt()});
    return true;
}

// The 3 is the gap kept between heading and call number. With a limit of 40 and a call number of
// 10 characters, a heading of 27 still fits; a longer one is cut to 27 and callAtRight is cleared.
// The call number itself is never shortened.
TopLine TopLineOf(const QString& heading, const QString& callNumber, int fitting)
{
    const int limit = qMin(kHeadingWidth, fitting);
    TopLine line;
    line.heading = heading.left(kHeadingWidth);
    if (line.heading.size() + 3 + callNumber.size() <= limit)
        return line;
    line.callAtRight = false;
    line.heading = heading.left(qMax(0, limit - 3 - int(callNumber.size())));
    return line;
}

// The longer the UKD number, the less room for inventory text: 10 characters leave 35. The result
// can be negative, which ShortenInventoryText allows for.
int InventoryLimit(const QString& ukd)
{
    return 45 - int(ukd.size());
}

// Cuts only at a ", " so that no number is printed in part. "12-15, 20, 31" with limit 10 is first
// cut to "12-15, 20," and then becomes "12-15, ...". When not even one whole part is left, the
// result is empty. The dots are not counted in the limit.
QString ShortenInventoryText(const QString& text, int limit)
{
    if (text.size() <= limit)
        return text;
    const QString cut = text.left(qMax(0, limit));
    const qsizetype comma = cut.lastIndexOf(QStringLiteral(", "));
    if (comma < 0)
        return QString();
    return cut.left(comma + 1) + QStringLiteral(" ...");
}

QString BottomLine(const QString& inventoryText, const QString& ukd)
{
    if (ukd.size() >= kBottomWidth)
        return ukd.left(kBottomWidth);
    const QString left = ShortenInventoryText(inventoryText, InventoryLimit(ukd));
    // Pads or truncates the left part so that the UKD number ends exactly at the right edge, also
    // when the dots made the text longer than its limit.
    return left.leftJustified(kBottomWidth - int(ukd.size()), QLatin1Char(' '), true) + ukd;
}

void AddCards(QList<CCatalogueCard>& cards, const CardSource& source, const QString& heading, int count)
{
    // Trailing blank lines go first, because the last remaining line is taken for the UKD line
    // below.
    qsizetype n = source.lines.size();
    while (n > 0 && IsBlank(source.lines.at(n - 1)))
        --n;
    // The first two lines are the description's own heading block, which the top line replaces; the UKD
    // line at the end goes onto the bottom line. Without a UKD number the last line is text of the card
    // (annotation, call number) and stays in the body.
    const qsizetype bodyEnd = source.ukd.isEmpty() ? n : n - 1;
    const qsizetype bodyCount = qMax<qsizetype>(0, bodyEnd - 2);
    const int k = qMax(1, int((bodyCount + kBodyLines - 1) / kBodyLines));
    const QString bottom = BottomLine(source.withInventory ? source.inventoryText : QString(), source.ukd);
    // Each copy is a complete set in reading order, so continuation cards stay behind their first
    // card. A count of 0 or less adds nothing.
    for (int copy = 0; copy < count; ++copy) {
        for (int i = 0; i < k; ++i) {
            CCatalogueCard card;
            card.heading = heading;
            card.callNumber = source.callNumber;
            card.continuation = k == 1 ? 0 : i + 1;
            const qsizetype from = 2 + qsizetype(kBodyLines) * i;
            for (qsizetype l = from; l < from + kBodyLines && l < bodyEnd; ++l)
                card.body.append(source.lines.at(l));
            card.bottomLine = bottom;
            cards.append(card);
        }
    }
}

// The first formal heading has its own count; the further ones share theirs with the co-published
// headings. The order of the calls is the order of printing.
QList<CCatalogueCard> BuildCards(const CardSource& source, const CatalogueCardSettings& settings)
{
    QList<CCatalogueCard> cards;
    AddCards(cards, source, QString(), settings.withoutHeading);
    if (!source.formalHeadings.isEmpty())
        AddCards(cards, source, source.formalHeadings.first(), settings.mainHeading);
    for (qsizetype i = 1; i < source.formalHeadings.size(); ++i)
        AddCards(cards, source, source.formalHeadings.at(i), settings.otherHeadings);
    for (const QString& h : source.coPublishedHeadings)
        AddCards(cards, source, h, settings.otherHeadings);
    for (const QString& h : source.subjectHeadings)
        AddCards(cards, source, h, settings.subjectHeadings);
    if (!source.title.isEmpty())
        AddCards(cards, source, source.title, settings.titleCards);
    return cards;
}

// Changes the given description: its card lines are rebuilt and its annotation and subject
// switches stay as set here, while the card width is put back. The switches and width must be set
// before BuildCardLines, whose lines are copied afterwards.
CardSource SourceOf(Opis& opis, const CatalogueCardSettings& settings, const CallNumberEntry* chosen)
{
    opis.cardAnnotation = settings.annotations;
    opis.cardSubjects = settings.subjects;
    const int width = opis.cardWidth;
    opis.cardWidth = kCardWidth;
    opis.BuildCardLines();
    opis.cardWidth = width;

    CardSource s;
    s.lines = opis.cardLines;
    s.ukd = opis.ukd.trimmed();
    for (const QString& a : opis.authors)
        if (!a.trimmed().isEmpty())
            s.formalHeadings << a;
    for (const CCoPublishedItem* item : opis.coPublished)
        for (const QString& h : item->headings)
            if (!h.trimmed().isEmpty())
                s.coPublishedHeadings << h;
    for (const QString& h : opis.subjects)
        if (!h.trimmed().isEmpty())
            s.subjectHeadings << h;
    s.title = opis.title;
    const int major = opis.MajorType();
    // Major types 6 and 7 carry their own call number and get no inventory text. The others take
    // both from the chosen entry, which may be null; then both stay empty.
    if (major == 6 || major == 7) {
        if (settings.callNumbers)
            s.callNumber = opis.callNumber;
    } else if (settings.inventoryNumbers && chosen) {
        s.callNumber = chosen->callNumber;
        s.inventoryText = chosen->inventoryText;
        s.withInventory = true;
    }
    return s;
}

QList<int> PageStarts(int cardCount, bool perforated, int perSheet)
{
    QList<int> starts;
    // The minimum of 1 keeps the loop moving when perSheet is 0. Seven cards at 3 to a sheet start
    // pages at 0, 3 and 6.
    const int step = perforated ? qMax(1, perSheet) : 1;
    for (int i = 0; i < cardCount; i += step)
        starts.append(i);
    return starts;
}

int CardsOnPage(int first, int cardCount, bool perforated, int perSheet)
{
    if (first < 0 || first >= cardCount)
        return 0;
    // The last sheet may be partly filled: of seven cards at 3 to a sheet, the page starting at 6
    // holds one.
    return perforated ? qMin(qMax(1, perSheet), cardCount - first) : 1;
}

} // namespace CatalogueCards
