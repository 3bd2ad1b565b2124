// Reading the fields of a description: the full reader of catalogue descriptions (headings and series
// stored as dictionary row numbers, or as text when the caller put the elements in) and the reduced
// reader of bank descriptions (headings as text).

#include "Opis.h"

#include "db/SqlPrepared.h"

#include "db/CSQLQuery.h"
#include "db/Convert.h"
#include "db/Logger.h"
#include "RecordFields.h"
#include "RecordText.h"

namespace {

// The state of one walk over the elements.
struct Walk {
    // The record names its series by the numbers of SERIA rows (a stored description); otherwise its
    // series titles are text, digits only or not (a bank record, an imported one).
    bool seriesById = false;
    bool second = false;
    bool seriesOpen = false;
    QString seriesTitle, seriesNumber, seriesIssn;
    bool subjectDropped = false;
    QString pendingSubject;
    // The 020 ISBNs of a bank record, by level.
    QStringList isbns, isbns2;
    CCoPublishedItem* item = nullptr;
};

} // namespace

// True when the subject heading is a non-preferred form that points to another heading (SKL_ICON 4).
static bool IsReferenceForm(CSQLConnection* connection, const QString& heading)
{
    if (!connection)
        return false;
    // Of spellings in another letter case, the one spelt so, else the first; by the dictionary's key.
    QString text, prefix;
    Opis::SplitHeadingText(heading, text, prefix);
    const QString sql = QStringLiteral("SELECT SKL_ICON FROM SLOWA_KL ") +
                        OpisIndexWriter::HeadingKeyLookupMarked(QStringLiteral("SKL_DODAT"), QStringLiteral("SKL_TEKST"), QStringLiteral("SKL_ID")) +
                        QStringLiteral(" LIMIT 1");
    QList<QStringList> rows;
    if (!Sql::Rows(connection, sql, OpisIndexWriter::HeadingKeyValues(prefix, text), rows) || rows.isEmpty())
        return false;
    return rows.first().value(0).trimmed() == QLatin1String("4");
}

// Where the subfields shared by every reader go: the first level's members, or the second level's.
static RecordFields Targets(Opis& o, bool second)
{
    RecordFields f;
    f.edition = second ? &o.edition2 : &o.edition;
    f.musicPresentation = &o.musicPresentation;
    f.fileType = &o.fileType;
    f.place = second ? &o.place2 : &o.place;
    f.publisher = second ? &o.publisher2 : &o.publisher;
    f.date = second ? &o.date2 : &o.date;
    f.extent = o.typeCode == 70 ? &o.periodicalPhysical : second ? &o.extent2 : &o.extent;
    f.otherPhysical = second ? &o.illustrations2 : &o.illustrations;
    f.dimensions = second ? &o.dimensions2 : &o.dimensions;
    f.accompanying = second ? &o.accompanying2 : &o.accompanying;
    if (o.MajorType() == 6) {
        // The host item and the place in it belong to card-file entries only.
        f.hostTitle = &o.hostTitle;
        f.hostResponsibility = &o.hostResponsibility;
        f.hostNumber = &o.hostVolume;
        f.sourceYear = &o.sourceYear;
        f.sourceNumber = &o.sourceNumber;
        f.sourcePages = &o.sourcePages;
    }
    return f;
}

static void FinishSeries(Opis& o, Walk& w)
{
    OpisSeries entry;
    entry.id = -1;
    entry.title = w.seriesTitle;
    entry.issn = w.seriesIssn;
    entry.number = w.seriesNumber;
    if (w.seriesById && !entry.title.isEmpty() && IsAllDigits(entry.title)) {
        const QString number = entry.title;
        entry.id = StrToInt(number);
        const qsizetype missingBefore = o.missingHeadings.size();
        entry.title = o.GetSeriesText(entry.id);
        if (o.missingHeadings.size() > missingBefore) {
            // A number that names no series stays the series' text: a save keeps it as written rather
            // than making a series without a title.
            o.missingHeadings.removeLast();
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("[Opis] Opis o id = %1 wskazuje serię o numerze %2, której nie ma w bazie: numer "
                                          "pozostaje tekstem serii.")
                               .arg(o.idText, number));
            entry.id = -1;
            entry.title = number;
        } else {
            o.HoldHeading(OpisIndexWriter::Series, entry.id, entry.title);
        }
    }
    if (!entry.title.isEmpty() || !entry.issn.isEmpty() || !entry.number.isEmpty()) {
        QString piece = entry.title;
        if (!entry.issn.isEmpty())
            piece += QStringLiteral(", ") + entry.issn;
        if (!entry.number.isEmpty())
            piece += QStringLiteral(" ; ") + entry.number;
        QString& statement = w.second ? o.seriesText2 : o.seriesText;
        statement = statement.isEmpty() ? piece : QStringLiteral("(") + statement + QStringLiteral(")(") + piece +
                                                      QStringLiteral(")");
    }
    (w.second ? o.series2 : o.series).Add(entry);
    w.seriesTitle.clear();
    w.seriesNumber.clear();
    w.seriesIssn.clear();
    w.seriesOpen = false;
}

// The fields both readers of a description read alike: the title and statement of responsibility with
// the volume, the numbers, the series, the notes and the call number. True when the tag is one of them.
static bool ReadTitleAndNotes(Opis& o, Walk& w, int tag, char c, const QString& e)
{
    const QString value = e.mid(6);
    const bool two = w.second;
    const int level = o.typeCode % 10;
    const bool cardFile = o.typeCode >= 60 && o.typeCode <= 79;
    switch (tag) {
    case 22: o.issn = value; return true;
    case 28: (two ? o.publisherNumber2 : o.publisherNumber) = value; return true;
    case 245: {
        const bool oneLevelVolumes = !cardFile && level == 1;
        if (c == 'a')
            (two ? o.volumeTitle : o.title) = value;
        else if (c == 'b')
            (two ? o.titleAddition2 : o.titleAddition) = value;
        else if (c == 'c')
            (two ? o.volumeResponsibility : o.responsibility) = value;
        // The card file of articles (6x) writes the volume number at each of its levels.
        else if (c == 'n' && (two || level == 1 || !cardFile || o.typeCode / 10 == 6))
            o.volumeNumber = value;
        else if (c == 'p' && oneLevelVolumes)
            o.volumeTitle = value;
        else if (c == 'r' && oneLevelVolumes)
            o.volumeResponsibility = value;
        if (c == 'a' && !two && e.at(4).isDigit())
            o.titleSkipChars = e.mid(4, 1);
        return true;
    }
    case 240:
        switch (c) {
        case 'a':
            o.uniformTitle = value;
            if (e.at(4).isDigit())
                o.uniformSkipChars = e.mid(4, 1);
            break;
        case 'm': o.uniformMedium = value; break;
        case 'n': o.uniformNumber = value; break;
        case 'p': o.uniformPartName = value; break;
        case 'r': o.uniformKey = value; break;
        case 'k': o.uniformForm = value; break;
        case 's': o.uniformVersion = value; break;
        case 'l': o.uniformLanguage = value; break;
        case 'o': o.uniformArranged = value; break;
        case 'f': o.uniformDate = value; break;
        default: break;
        }
        return true;
    case 246:
        if (c == 'a')
            o.variantTitle = value;
        return true;
    case 362: o.numbering = value; return true;
    case 440:
        w.seriesOpen = true;
        if (c == 'a')
            w.seriesTitle = value;
        else if (c == 'v')
            w.seriesNumber = value;
        else if (c == 'x')
            w.seriesIssn = value;
        return true;
    case 500: (two ? o.notes2 : o.notes) = value; return true;
    case 520: o.annotation = value; return true;
    case 860: o.callNumber = value; return true;
    case 920: (two ? o.isbn2 : o.isbn) = value; return true;
    default: return false;
    }
}

void Opis::ParseFields()
{
    series.RemoveAll();
    series2.RemoveAll();
    if (!linesPreset) {
        Clear();
        SplitRecordText();
    }
    if (stripPunctuation)
        StripLinePunctuation();

    const int level = typeCode % 10;
    const RecordFields firstLevel = Targets(*this, false);
    const RecordFields secondLevel = Targets(*this, true);
    Walk w;
    w.seriesById = !linesPreset;
    // A heading named by its row's number: its text, the row held for the next save.
    auto personal = [this](const QString& value) {
        if (linesPreset)
            return value;
        const int hosId = StrToInt(value);
        const QString text = GetPersonalHeadingText(hosId);
        HoldHeading(OpisIndexWriter::PersonalHeadings, hosId, text);
        return text;
    };
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString e = lines.at(k);
        if (e == RecordText::kFieldEnd) {
            if (w.seriesOpen)
                FinishSeries(*this, w);
            w.item = nullptr;
            continue;
        }
        if (e.size() <= 5)
            continue;
        bool numeric = false;
        const int tag = e.left(3).toInt(&numeric);
        if (!numeric)
            continue;
        const QChar code = e.at(5);
        const QString value = e.mid(6);
        const char c = char(code.unicode() < 128 ? code.unicode() : 0);

        if (w.item) {
            // The rest of a field 501.
            if (c == 'a')
                w.item->SetTitle(value);
            else if (c == 'c')
                w.item->SetResponsibility(value);
            else if (c == 'x')
                w.item->AddIdentifier(personal(value));
            else if (QString* t = w.item->SubfieldText(code))
                *t = value;
            continue;
        }

        const bool two = w.second;
        if ((two ? secondLevel : firstLevel).Read(tag, c, value) || ReadTitleAndNotes(*this, w, tag, c, e))
            continue;
        switch (tag) {
        case 0:
            if (level == 2)
                w.second = true;
            break;
        case 20: isbnList.append(value); break;
        case 80:
            if (c == 'a')
                ukd = value;
            break;
        case 100:
        case 700:
            if (c == 'a') {
                if (linesPreset) {
                    if (!IsListedPerson(value))
                        authors.append(value);
                } else {
                    authors.append(personal(value));
                }
            }
            break;
        case 255:
            if (c == 'a')
                (two ? scale2 : scale) = value;
            else if (c == 'c' || c == 'd')
                (two ? coordinates2 : coordinates) = value;
            break;
        case 501: {
            auto* item = new CCoPublishedItem;
            coPublished.append(item);
            w.item = item;
            if (c == 'a')
                item->SetTitle(value);
            else if (c == 'c')
                item->SetResponsibility(value);
            else if (c == 'x')
                item->AddIdentifier(personal(value));
            else if (QString* t = item->SubfieldText(code))
                *t = value;
            break;
        }
        case 650: {
            bool applied = false;
            if (c == 'a') {
                if (linesPreset) {
                    subjects.append(value);
                } else {
                    const int sklId = StrToInt(value);
                    subjects.append(GetSubjectHeadingText(sklId));
                    HoldHeading(OpisIndexWriter::SubjectHeadings, sklId, subjects.last());
                }
                applied = true;
            } else if (linesPreset && !subjects.isEmpty() && !w.subjectDropped) {
                subjects.last() += QStringLiteral(" - ") + value;
                applied = true;
            }
            if (applied) {
                if (IsReferenceForm(connection, subjects.last())) {
                    subjects.removeLast();
                    w.subjectDropped = true;
                } else {
                    w.subjectDropped = false;
                }
            }
            break;
        }
        default: break;
        }
    }
    if (w.seriesOpen)
        FinishSeries(*this, w);

    if (stripPunctuation) {
        responsibility = StripEndPunctuation(responsibility);
        if (!volumeResponsibility.isEmpty())
            responsibility = responsibility.isEmpty() ? volumeResponsibility
                                                      : responsibility + QStringLiteral(" ; ") + volumeResponsibility;
    } else {
        CollectAllTerms(false);
    }
    linesPreset = false;
}

void Opis::ParseFieldsShort()
{
    Clear();
    SplitRecordText();

    const int level = typeCode % 10;
    const RecordFields firstLevel = Targets(*this, false);
    const RecordFields secondLevel = Targets(*this, true);
    Walk w;
    auto flushSubject = [&]() {
        if (!w.pendingSubject.isEmpty())
            subjects.append(w.pendingSubject);
        w.pendingSubject.clear();
    };
    for (qsizetype k = 0; k < lines.size(); ++k) {
        const QString e = lines.at(k);
        if (e == RecordText::kFieldEnd) {
            if (w.seriesOpen)
                FinishSeries(*this, w);
            w.item = nullptr;
            flushSubject();
            continue;
        }
        if (e.size() <= 5)
            continue;
        bool numeric = false;
        const int tag = e.left(3).toInt(&numeric);
        if (!numeric)
            continue;
        const QString value = e.mid(6);
        const char c = char(e.at(5).unicode() < 128 ? e.at(5).unicode() : 0);

        if (w.item) {
            if (c == 'a')
                w.item->SetTitle(value);
            else if (c == 'c')
                w.item->SetResponsibility(value);
            else if (c == 'x')
                w.item->AddIdentifier(value);
            else if (QString* t = w.item->SubfieldText(e.at(5)))
                *t = value;
            continue;
        }

        const bool two = w.second;
        if ((two ? secondLevel : firstLevel).Read(tag, c, value) || ReadTitleAndNotes(*this, w, tag, c, e))
            continue;
        switch (tag) {
        case 0:
            if (level == 2)
                w.second = true;
            break;
        case 20:
            // A bank record from another catalogue carries its standard numbers in 020; the catalogue keeps
            // them in its 920 (see below).
            if (c == 'a') {
                isbnList.append(value);
                (two ? w.isbns2 : w.isbns).append(value);
            }
            break;
        case 80: ukd = value; break;
        case 100:
        case 700:
            if (c == 'a')
                authors.append(value);
            break;
        case 501: {
            auto* item = new CCoPublishedItem;
            coPublished.append(item);
            w.item = item;
            if (c == 'a')
                item->SetTitle(value);
            else if (c == 'c')
                item->SetResponsibility(value);
            else if (c == 'x')
                item->AddIdentifier(value);
            else if (QString* t = item->SubfieldText(e.at(5)))
                *t = value;
            break;
        }
        case 650:
            if (c == 'a')
                w.pendingSubject = value;
            else if ((c == 'x' || c == 'y' || c == 'z') && !w.pendingSubject.isEmpty())
                w.pendingSubject += QStringLiteral(" - ") + value;
            if (!w.pendingSubject.isEmpty() && IsReferenceForm(connection, w.pendingSubject))
                w.pendingSubject.clear();
            break;
        default: break;
        }
    }
    if (w.seriesOpen)
        FinishSeries(*this, w);
    flushSubject();
    // The ISBNs stay with the description taken over: a record without a 920 of its own gets its 020s
    // there, as the program's own records and export carry them.
    if (isbn.isEmpty())
        isbn = w.isbns.join(QStringLiteral(". - "));
    if (isbn2.isEmpty())
        isbn2 = w.isbns2.join(QStringLiteral(". - "));
}
