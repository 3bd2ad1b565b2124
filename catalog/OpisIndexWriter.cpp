/*
 * Keeps the links between one description, the owner, and the rows of five dictionaries in step
 * with the terms that the description names, together with the document-type flags and use marks
 * on those rows. Terms of the current kind are gathered into an old and a new list; Update links
 * the new ones, while Rebuild compares the lists, links new terms without a match and unlinks the
 * old terms left over. RemoveAllLinks ignores the lists and goes by the stored links. Linking and
 * unlinking find a row by the same split into prefix and text, so both must split alike. The first
 * failing step ends a run with false, and the steps done before it are not undone here.
 */
#include "OpisIndexWriter.h"

#include "db/CSQLQuery.h"
#include "db/Logger.h"
#include "Opis.h"
#include "db/SqlPrepared.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

namespace {

// Takes off spaces only; tabs and line ends stay. For "  Ab " b stops at 2 and e at 4, so two
// characters are kept. A text of spaces alone ends with b equal to e and comes back empty, which
// AddTerm and AddTitle then ignore.
QString TrimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// A linear search that compares whole terms and gives the first match, or -1. The caller picks the
// case rule, because headings and the other kinds differ in it (see AddTerm).
qsizetype IndexOf(const QStringList& list, const QString& term, Qt::CaseSensitivity cs)
{
    for (qsizetype k = 0; k < list.size(); ++k)
        if (list.at(k).compare(term, cs) == 0)
            return k;
    return -1;
}

qsizetype IndexOfCi(const QStringList& list, const QString& term)
{
    return IndexOf(list, term, Qt::CaseInsensitive);
}

// The failure of a step: the owner's last error and the log.
void StepFailed(Opis* owner, const QString& step, const QString& error)
{
    // The error goes to the log even without an owner, so a step that failed for want of a
    // connection still leaves a trace.
    const QString text = QStringLiteral("OpisIndexWriter::") + step + QStringLiteral(" : ") + error;
    if (owner)
        owner->lastError = text;
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
}

} // namespace

OpisIndexWriter::OpisIndexWriter() = default;

OpisIndexWriter::~OpisIndexWriter() = default;

const OpisIndexWriter::KindInfo& OpisIndexWriter::Info(int k)
{
    // The array is indexed by the value of kind, so its order has to follow the numbers of the
    // kinds. The label is read only when LinkDictionaryRow reports a link that failed; headings
    // take LinkHeading instead, hence their empty labels.
    static const KindInfo kinds[5] = {
        {"KAT_TYTUL", "KTYT", "WYST_TYT", "WST_KTYT_ID", "Tytuł"},
        {"KAT_UKD", "KUKD", "WYST_UKD", "WST_KUKD_ID", "UKD"},
        {"SERIA", "SER", "WYST_SER", "WST_SER_ID", "Seria"},
        {"HASLA_OS", "HOS", "WYST_HOS", "WST_HOS_ID", ""},
        {"SLOWA_KL", "SKL", "WYST_SKL", "WST_SKL_ID", ""},
    };
    // A number outside 0 to 4 falls back to the first entry instead of reading past the array.
    return kinds[k < 0 || k > 4 ? 0 : k];
}

CSQLConnection* OpisIndexWriter::Connection() const
{
    // Null without an owner; the link and unlink steps test for that before their first query.
    return owner ? owner->connection : nullptr;
}

int OpisIndexWriter::OwnerId() const
{
    return owner ? owner->id : 0;
}

int OpisIndexWriter::OwnerMajor() const
{
    // Whole-number division keeps the leading part of the type code: 23 gives 2. Without an owner
    // the result is 0, which WithKindFlag treats as "no flag to set".
    return owner ? owner->typeCode / 10 : 0;
}

bool OpisIndexWriter::FlagsAtEnd() const
{
    // When true, the link steps leave the document-type flags of the rows alone, except for
    // series. The unlink steps do not ask it and update the flags in either case.
    return owner && owner->flagsAtEnd;
}

// Gives a copy of the flags with the position of one document type set to value; the link steps
// use it to set a flag and the unlink steps pass '0' to clear it. Null or empty flags start from
// the same default that an unused row is reset to.
QString OpisIndexWriter::WithKindFlag(const QString& flags, int major, QChar value)
{
    QString f = flags.isEmpty() ? QStringLiteral("100000000") : flags;
    // Short values are filled up with zeros, "101" becoming "101000000", so that the write below
    // has a position to land on. A longer value keeps its length.
    while (f.size() < 9)
        f.append(QLatin1Char('0'));
    // KindFlagPosition counts from 1 and the string from 0, hence the subtraction. A type outside
    // 1 to 8 changes no flag, though the default and the padding still apply.
    if (major >= 1 && major <= 8)
        f[KindFlagPosition(major) - 1] = value;
    return f;
}

// A message of the writer: a plain OK box, or the log when the owner is quiet (it may run on a worker).
void OpisIndexWriter::Message(const QString& text)
{
    // The text replaces whatever lastError held. Where StepFailed ran just before, the database
    // error is then found only in the log, while the owner keeps the wording meant for the user.
    if (owner)
        owner->lastError = text;
    if (owner && owner->quiet)
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(QStringLiteral("[OpisIndexWriter] ") + text);
    else
        VeyMessageBox(text, Vey::MB_OK);
}

// Runs one statement that brings back no rows. The step name goes into the error text, so the log
// tells which operation failed when several share the same statement.
bool OpisIndexWriter::Exec(const QString& step, const QString& sql)
{
    QString error;
    if (Sql::Exec(Connection(), sql, &error))
        return true;
    const QString text = QStringLiteral("OpisIndexWriter::") + step + QStringLiteral(" : ") + error;
    if (owner)
        owner->lastError = text;
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
    return false;
}

bool OpisIndexWriter::Ints(const QString& step, const QString& sql, QList<int>& out)
{
    // Emptied first, so numbers from an earlier query cannot mix with these. An empty list with
    // true means that nothing was found; callers must test the result before they read emptiness
    // as "no other links".
    out.clear();
    QString error;
    if (!Sql::Ints(Connection(), sql, out, &error)) {
        const QString text = QStringLiteral("OpisIndexWriter::") + step + QStringLiteral(" : ") + error;
        if (owner)
            owner->lastError = text;
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(text);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Terms

void OpisIndexWriter::ClearTerms()
{
    // The skip-character lists run parallel to the title lists, so all four are emptied together;
    // a leftover entry would be paired with the wrong title.
    oldTerms.clear();
    newTerms.clear();
    oldSkipChars.clear();
    newSkipChars.clear();
}

void OpisIndexWriter::NewTermsStored()
{
    // Makes the stored terms the base for the next comparison. Rebuild removes matched entries
    // from the old list as it goes, so without this step a later Rebuild would compare with a
    // remainder. The new list is left filled.
    oldTerms = newTerms;
    oldSkipChars = newSkipChars;
}

// Collects a term without a skip character. The skip lists are not touched here, so titles belong
// in AddTitle, which keeps both lists the same length.
void OpisIndexWriter::AddTerm(const QString& term, bool isNewTerm)
{
    const QString t = TrimBlanks(term);
    if (t.isEmpty())
        return;
    // Two spellings of a heading may be two rows of its dictionary, each named by the record: each
    // keeps its term, and so its link.
    const Qt::CaseSensitivity cs = kind == PersonalHeadings || kind == SubjectHeadings ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The first spelling added wins; for kinds compared without letter case a later "abc" is
    // ignored once "Abc" is listed.
    if (isNewTerm) {
        if (IndexOf(newTerms, t, cs) >= 0)
            return;
        newTerms.append(t);
        // A term that is both old and new leaves the old list. This matters where letter case is
        // ignored: Rebuild compares such terms exactly, so an old "Abc" beside a new "abc" would
        // be left over and unlinked after the new one was linked. The loop runs backwards so that
        // a removal does not shift entries still to be checked.
        for (qsizetype k = oldTerms.size() - 1; k >= 0; --k)
            if (oldTerms.at(k).compare(t, cs) == 0)
                oldTerms.removeAt(k);
    } else if (IndexOf(oldTerms, t, cs) < 0) {
        oldTerms.append(t);
    }
}

// Collects a title with the number of leading characters that its sorting prefix takes. Unlike
// AddTerm, a new title does not remove an equal old one: Rebuild needs the pair to notice a change
// of letter case or of the skip character.
void OpisIndexWriter::AddTitle(const QString& term, const QString& skipChars, bool isNewTerm)
{
    const QString t = TrimBlanks(term);
    if (t.isEmpty())
        return;
    QStringList& terms = isNewTerm ? newTerms : oldTerms;
    QStringList& skips = isNewTerm ? newSkipChars : oldSkipChars;
    // Equal titles are dropped even when their skip characters differ; the first one added keeps
    // its own.
    if (IndexOfCi(terms, t) >= 0)
        return;
    // Only a single digit counts as a skip character. Anything else, an empty value included, is
    // stored as "-", so that "no number given" has one form and compares equal in Rebuild.
    const bool digit = skipChars.size() == 1 && skipChars.at(0) >= QLatin1Char('0') && skipChars.at(0) <= QLatin1Char('9');
    // Both lists grow in the same call, because position k of one describes position k of the
    // other.
    skips.append(digit ? skipChars : QStringLiteral("-"));
    terms.append(t);
}

// ---------------------------------------------------------------------------------------------------------
// Splitting

void OpisIndexWriter::SplitHeading(const QString& term, QString& text, QString& prefix)
{
    // One rule with the dictionaries of the description, so that a heading is found where it was added.
    Opis::SplitHeadingText(term, text, prefix);
}

// With a digit, that many characters become the prefix: "The Sea" with "4" gives "The " and "Sea",
// and "0" gives an empty prefix. A title shorter than the digit goes wholly into the prefix and
// leaves the text empty. Without a digit the common heading rule decides.
void OpisIndexWriter::SplitTitle(const QString& term, const QString& skipChars, QString& text, QString& prefix)
{
    const bool digit = skipChars.size() == 1 && skipChars.at(0) >= QLatin1Char('0') && skipChars.at(0) <= QLatin1Char('9');
    if (digit) {
        const int n = skipChars.at(0).digitValue();
        prefix = term.left(n);
        text = term.mid(n);
    } else {
        SplitHeading(term, text, prefix);
    }
    // Shortening comes after the split, so the limit applies to the text alone. Link and unlink
    // both pass here, which is why a long title is found again under its shortened form.
    text = StoredTitleText(text);
}

QString OpisIndexWriter::StoredTitleText(const QString& text)
{
    // A text of 300 characters is kept whole; one of 301 becomes 296 characters and three dots,
    // 299 in all. As 299 is within the limit, a second pass changes nothing, and RenameTitle
    // relies on that. Long titles that share their prefix and first 296 characters end up with the
    // same stored text.
    if (text.size() > 300)
        return text.left(296) + QStringLiteral("...");
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Linking

bool OpisIndexWriter::Update()
{
    // Links every new term without looking at the old ones, and unlinks nothing. Terms already
    // linked do no harm, since the link steps add a link only when it is missing. An empty list
    // succeeds.
    for (qsizetype k = 0; k < newTerms.size(); ++k) {
        bool ok = false;
        switch (kind) {
        // A title without a stored skip character gets an empty one, which sends SplitTitle down
        // the heading rule.
        case Titles: ok = LinkTitle(newTerms.at(k), k < newSkipChars.size() ? newSkipChars.at(k) : QString()); break;
        case Classification: ok = LinkClassification(newTerms.at(k)); break;
        case Series: ok = LinkSeries(newTerms.at(k)); break;
        case PersonalHeadings: ok = LinkPersonalHeading(newTerms.at(k)); break;
        default: ok = LinkSubjectHeading(newTerms.at(k)); break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool OpisIndexWriter::LinkTitle(const QString& term, const QString& skipChars)
{
    QString text, prefix;
    SplitTitle(term, skipChars, text, prefix);
    return LinkDictionaryRow(text, prefix);
}

bool OpisIndexWriter::LinkClassification(const QString& term)
{
    QString text, prefix;
    SplitHeading(term, text, prefix);
    return LinkDictionaryRow(text, prefix);
}

bool OpisIndexWriter::LinkSeries(const QString& term)
{
    QString text, prefix;
    SplitHeading(term, text, prefix);
    return LinkDictionaryRow(text, prefix);
}

// The link step of titles, classification numbers and series: find or add the dictionary row, keep its
// text, document-type flag (and for a series its use mark), then add the owner's link when missing.
bool OpisIndexWriter::LinkDictionaryRow(const QString& text, const QString& prefix)
{
    // Everything that differs between the three kinds comes from this entry, so one body serves
    // them all; only series need extra steps, for their use mark and their unique key.
    const KindInfo& k = Info(kind);
    const QString p = QString::fromLatin1(k.prefix);
    const QString table = QString::fromLatin1(k.table);
    const bool series = kind == Series;
    const int major = OwnerMajor();
    CSQLConnection* c = Connection();

    // The row of the text; a lookup that failed is no "not there": adding the entry again would make a
    // second one.
    const QString where = QStringLiteral("(%1_DODAT = ? AND %1_TEKST = ?)").arg(p);
    // The fourth column, SER_ICON, is asked for only with series, so it may be read from the row
    // only in that case.
    QList<QStringList> rows;
    QString error;
    if (!c || !Sql::Rows(c, QStringLiteral("SELECT %1_ID, %1_TEKST, %1_TYP_DOK%2 FROM %3 WHERE ").arg(p, series ? QStringLiteral(", SER_ICON") : QString(), table) + where,
                         {prefix, text}, rows, &error)) {
        StepFailed(owner, QStringLiteral("Link"), error);
        return false;
    }
    int dictId = 0;
    // The dictionaries compare without letter case, so the row found may be spelt differently; its
    // text then takes the spelling of this description. Only columns that really change go into
    // the UPDATE, and a row already right is not written at all.
    if (!rows.isEmpty()) {
        const QStringList& row = rows.first();
        dictId = row.at(0).toInt();
        const QString& storedText = row.at(1);
        const QString storedFlags = row.at(2).isNull() ? QString() : row.at(2);
        // Other kinds have no use mark; the 1 stands for "already marked".
        const int icon = series ? row.at(3).toInt() : 1;
        QStringList sets;
        Sql::Values values;
        if (storedText != text) {
            sets << QStringLiteral("%1_TEKST = ?").arg(p);
            values << text;
        }
        // A run that sets the flags at its end leaves them here, but for the series, which it keeps.
        const QString flags = WithKindFlag(storedFlags, major);
        if (flags != storedFlags && (series || !FlagsAtEnd())) {
            sets << QStringLiteral("%1_TYP_DOK = ?").arg(p);
            values << flags;
        }
        if (series && icon == 0)
            sets << QStringLiteral("SER_ICON = 1");
        // The row number has to be added last: the values fill the question marks in order, and
        // the one in the WHERE clause follows those of the SET list. The use mark is written into
        // the statement itself and takes no value.
        values << dictId;
        if (!sets.isEmpty() &&
            !Sql::Exec(c, QStringLiteral("UPDATE %1 SET %2 WHERE %3_ID = ?").arg(table, sets.join(QStringLiteral(", ")), p), values, &error)) {
            StepFailed(owner, QStringLiteral("Link"), error);
            return false;
        }
    } else {
        const QString flags = WithKindFlag(QString(), major);
        const QString sql =
            series ? QStringLiteral("INSERT INTO SERIA (SER_DODAT, SER_TEKST, SER_TYP_DOK, SER_ICON) VALUES (?, ?, ?, 1) "
                                    "ON CONFLICT DO NOTHING RETURNING SER_ID")
                   : QStringLiteral("INSERT INTO %1 (%2_DODAT, %2_TEKST, %2_TYP_DOK) VALUES (?, ?, ?) RETURNING %2_ID").arg(table, p);
        // For a series, a conflict with the unique key is no error but yields no number, so dictId
        // stays below 1 and the lookup that follows is needed. The insert for titles and
        // classification numbers has no such clause, and a conflict there fails the step.
        if (!Sql::ScalarInt(c, sql, {prefix, text, flags}, dictId, nullptr, &error)) {
            if (series) {
                Message(QStringLiteral("Nie wstawiono Serii ") + text);
            } else if (owner) {
                owner->lastError = QStringLiteral("OpisIndexWriter::Link : ") + error;
                Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(owner->lastError);
            }
            return false;
        }
        // A series another workstation has just added (its unique key): that row is the one wanted.
        if (series && dictId < 1 && !Sql::ScalarInt(c, QStringLiteral("SELECT SER_ID FROM SERIA WHERE ") + where, {prefix, text}, dictId))
            dictId = 0;
        // Set only when a row was really inserted; a row that was found leaves the earlier value
        // standing.
        if (!series)
            lastNewId = dictId;
    }
    if (dictId < 1) {
        if (series)
            Message(QStringLiteral("Błąd dodania wystąpienia serii. Brak takie serii ") + text);
        return false;
    }

    // The owner's link, added when it has none yet, in one step with its check.
    const QString linkTable = QString::fromLatin1(k.linkTable);
    // The four values below are two pairs: the first is inserted, the second is what the check
    // looks for.
    const QString linkColumn = QString::fromLatin1(k.linkColumn);
    if (!Sql::Exec(c, QStringLiteral("INSERT INTO %1 (%2, WST_OPIS_ID) SELECT ?, ? WHERE NOT EXISTS (SELECT 1 FROM %1 WHERE %2 = ? AND WST_OPIS_ID = ?)")
                          .arg(linkTable, linkColumn),
                   {dictId, OwnerId(), dictId, OwnerId()}, &error)) {
        StepFailed(owner, QStringLiteral("Link"), error);
        // Read as UTF-8 because a label can hold Polish letters; the table and column names are
        // plain Latin-1.
        const QString label = QString::fromUtf8(k.label);
        if (kind == Titles || kind == Series)
            Message(QStringLiteral("Opis.Zapisz") + label +
                    (kind == Series ? QStringLiteral(": Błąd dodania wystąpienia.  Seria_id = ")
                                    : QStringLiteral(": Błąd dodania wystąpienia. Seria_id = ")) +
                    QString::number(dictId) + QStringLiteral(" opis_id=") + QString::number(OwnerId()));
        else
            Message(QStringLiteral("Opis.Zapisz") + label + QStringLiteral(": Błąd dodania wystąpienia"));
        return false;
    }
    return true;
}

QString OpisIndexWriter::HeadingKeyLookup(const QString& prefixColumn, const QString& textColumn, const QString& idColumn,
                                          const QString& prefix, const QString& text)
{
    // Builds the WHERE and ORDER BY that choose one row among several spellings. The comparison in
    // WHERE follows the column's own rule, while the cast to text in ORDER BY compares exactly, so
    // an exact spelling comes first and then the lowest number. With 5 "Nowak" and 9 "NOWAK", a
    // search for "NOWAK" gives 9 first, and one for "nowak" gives 5.
    const QString p = Sql::QuoteLiteral(prefix);
    const QString t = Sql::QuoteLiteral(text);
    // All five values go in by one arg call. With chained calls, a "%3" inside a heading would be
    // taken for a placeholder and replaced.
    return QStringLiteral("WHERE (%1 = %4 AND %2 = %5) ORDER BY (COALESCE(CAST(%1 AS text), '') = CAST(%4 AS text) AND "
                          "COALESCE(CAST(%2 AS text), '') = CAST(%5 AS text)) DESC, %3")
        .arg(prefixColumn, textColumn, idColumn, p, t);
}

QString OpisIndexWriter::HeadingKeyLookupMarked(const QString& prefixColumn, const QString& textColumn, const QString& idColumn)
{
    // The same choice of row as HeadingKeyLookup, with question marks in place of quoted texts.
    // The two must stay alike, because linking uses this one and unlinking the other, and both
    // have to arrive at the same row.
    return QStringLiteral("WHERE (%1 = ? AND %2 = ?) ORDER BY (COALESCE(CAST(%1 AS text), '') = CAST(? AS text) AND "
                          "COALESCE(CAST(%2 AS text), '') = CAST(? AS text)) DESC, %3")
        .arg(prefixColumn, textColumn, idColumn);
}

QList<Sql::Value> OpisIndexWriter::HeadingKeyValues(const QString& prefix, const QString& text)
{
    // Prefix and text appear twice: once for the WHERE clause and once for the exact comparison in
    // ORDER BY. The order must match the question marks of HeadingKeyLookupMarked.
    return {prefix, text, prefix, text};
}

bool OpisIndexWriter::LinkPersonalHeading(const QString& term)
{
    return LinkHeading(false, term);
}

bool OpisIndexWriter::LinkSubjectHeading(const QString& term)
{
    return LinkHeading(true, term);
}

// The link step of personal and subject headings. The heading must be in its dictionary already (the
// record build adds it); the link is added when missing, the group (every form of the subject heading)
// takes this heading's document-type flags and is marked used in the catalogue, and the heading gets its
// use bit.
bool OpisIndexWriter::LinkHeading(bool subject, const QString& term)
{
    QString text, prefix;
    SplitHeading(term, text, prefix);
    CSQLConnection* c = Connection();
    // Both queries return the same three things in the same order (number, group or accepted form,
    // flags), so the code below can read either by position.
    const QString select =
        subject ? QStringLiteral("SELECT SKL_ID, SKL_WLASC, SKL_TYP_DOK FROM SLOWA_KL ") +
                      HeadingKeyLookupMarked(QStringLiteral("SKL_DODAT"), QStringLiteral("SKL_TEKST"), QStringLiteral("SKL_ID"))
                : QStringLiteral("SELECT HOS_ID, HOS_NUM_GR, HOS_TYP_DOK FROM HASLA_OS ") +
                      HeadingKeyLookupMarked(QStringLiteral("HOS_DODAT"), QStringLiteral("HOS_TEKST"), QStringLiteral("HOS_ID"));
    QList<QStringList> rows;
    QString error;
    if (!c || !Sql::Rows(c, select + QStringLiteral(" LIMIT 1"), HeadingKeyValues(prefix, text), rows, &error)) {
        StepFailed(owner, QStringLiteral("Link"), error);
        return false;
    }
    if (rows.isEmpty())
        return true; // no row: nothing to do
    const QStringList& row = rows.first();
    const int headingId = row.at(0).toInt();
    // HOS_NUM_GR: the group; SKL_WLASC: the accepted form. NULL means the heading itself.
    const int group = row.at(1).isNull() ? headingId : row.at(1).toInt();
    // The new flags are worked out from this heading's own row and then written to the whole
    // group, so the other rows lose whatever flags of their own they had.
    const QString flags = WithKindFlag(row.at(2).isNull() ? QString() : row.at(2), OwnerMajor());
    // A rejected subject form never stands in a description, so it gets no link.
    if (subject && group != headingId)
        return true;

    const int ownerId = OwnerId();
    // The group's flags first, then the link: an edit of the heading holds its rows before it writes the
    // texts kept beside the links, so a save takes them in that order too and waits for the edit instead
    // of holding the entry's lock that the edit waits for.
    auto exec = [&](const QString& sql, const Sql::Values& values) {
        if (Sql::Exec(c, sql, values, &error))
            return true;
        StepFailed(owner, QStringLiteral("Link"), error);
        return false;
    };
    // The statements are chained, so the use bit is not written after a failed group update. The
    // "| 1" sets the lowest bit and keeps the others: 2 becomes 3, and NULL counts as 0.
    const bool flagged =
        FlagsAtEnd() ||
        (subject ? exec(QStringLiteral("UPDATE SLOWA_KL SET SKL_KATAL = 'T', SKL_TYP_DOK = ? WHERE COALESCE(SKL_WLASC, SKL_ID) = ?"), {flags, headingId}) &&
                       exec(QStringLiteral("UPDATE SLOWA_KL SET SKL_ICON = COALESCE(SKL_ICON, 0) | 1 WHERE SKL_ID = ?"), {headingId})
                 : exec(QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = 'T', HOS_TYP_DOK = ? WHERE HOS_NUM_GR = ?"), {flags, group}) &&
                       exec(QStringLiteral("UPDATE HASLA_OS SET HOS_ICON = COALESCE(HOS_ICON, 0) | 1 WHERE HOS_ID = ?"), {headingId}));
    if (!flagged)
        return false;
    // The link, added when the description has none yet, in one step with its check.
    const bool linked =
        subject ? exec(QStringLiteral("INSERT INTO WYST_SKL (WST_SKL_ID, WST_OPIS_ID) SELECT ?, ? "
                                      "WHERE NOT EXISTS (SELECT 1 FROM WYST_SKL WHERE WST_SKL_ID = ? AND WST_OPIS_ID = ?)"),
                       {headingId, ownerId, headingId, ownerId})
                : exec(QStringLiteral("INSERT INTO WYST_HOS (WST_HOS_ID, WST_OPIS_ID, WST_HOS_NUM_GR) SELECT ?, ?, ? "
                                      "WHERE NOT EXISTS (SELECT 1 FROM WYST_HOS WHERE WST_HOS_ID = ? AND WST_OPIS_ID = ?)"),
                       {headingId, ownerId, group, headingId, ownerId});
    // The lambda has already logged the database error; this adds the text for the user.
    if (!linked) {
        Message(subject ? QStringLiteral("Opis.ZapiszHasło: Błąd dodania wystąpienia") : QStringLiteral("ZapiszHasło: Błąd dodania wystąpienia"));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Rebuilding and unlinking

bool OpisIndexWriter::Rebuild()
{
    // For example, with old terms A and B and new terms B and C, B is matched and dropped from the
    // old list, C is linked, and A is what remains for the unlink loop. A matched term skips the
    // link step, so the flags of its row are not looked at again.
    for (qsizetype i = 0; i < newTerms.size(); ++i) {
        const QString& term = newTerms.at(i);
        const QString skip = kind == Titles && i < newSkipChars.size() ? newSkipChars.at(i) : QString();
        qsizetype match = -1;
        for (qsizetype j = 0; j < oldTerms.size() && match < 0; ++j) {
            // A title matches without letter case but only with the same skip character, since
            // another character splits it into another prefix and text, and so another row. Other
            // terms must match exactly.
            if (kind == Titles) {
                const QString oldSkip = j < oldSkipChars.size() ? oldSkipChars.at(j) : QString();
                if (oldTerms.at(j).compare(term, Qt::CaseInsensitive) == 0 && oldSkip == skip)
                    match = j;
            } else if (oldTerms.at(j) == term) {
                match = j;
            }
        }
        if (match >= 0) {
            // Only the capitals changed, so the stored text is corrected in place and the link
            // stays. One skip character serves both splits because the match required it to be
            // equal.
            if (kind == Titles && oldTerms.at(match) != term) {
                QString oldText, oldPrefix, newText, newPrefix;
                SplitTitle(oldTerms.at(match), skip, oldText, oldPrefix);
                SplitTitle(term, skip, newText, newPrefix);
                if (!RenameTitle(oldText, newText))
                    return false;
            }
            // The entry leaves both lists at the same position; otherwise the titles after it
            // would be unlinked with their neighbours' skip characters.
            oldTerms.removeAt(match);
            if (kind == Titles && match < oldSkipChars.size())
                oldSkipChars.removeAt(match);
            continue;
        }
        bool ok = false;
        switch (kind) {
        case Titles: ok = LinkTitle(term, skip); break;
        case Classification: ok = LinkClassification(term); break;
        case Series: ok = LinkSeries(term); break;
        case PersonalHeadings: ok = LinkPersonalHeading(term); break;
        default: ok = LinkSubjectHeading(term); break;
        }
        if (!ok)
            return false;
    }
    // What is left here was matched by no new term, so the description no longer names it.
    for (qsizetype j = 0; j < oldTerms.size(); ++j) {
        bool ok = false;
        switch (kind) {
        case Titles: ok = UnlinkTitle(oldTerms.at(j), j < oldSkipChars.size() ? oldSkipChars.at(j) : QString()); break;
        case Classification:
        case Series: ok = UnlinkByText(oldTerms.at(j)); break;
        case PersonalHeadings: ok = UnlinkPersonalHeading(oldTerms.at(j)); break;
        default: ok = UnlinkSubjectHeading(oldTerms.at(j)); break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool OpisIndexWriter::RemoveAllLinks()
{
    const KindInfo& k = Info(kind);
    // The numbers are read in full before the first unlink, as each unlink deletes from the table
    // they come from. No links at all counts as success.
    QList<int> ids;
    if (!Ints(QStringLiteral("RemoveAllLinks"),
              QStringLiteral("SELECT %1 FROM %2 WHERE WST_OPIS_ID = %3")
                  .arg(QString::fromLatin1(k.linkColumn), QString::fromLatin1(k.linkTable), QString::number(OwnerId())),
              ids))
        return false;
    for (int dictId : ids) {
        bool ok = false;
        switch (kind) {
        case PersonalHeadings: ok = UnlinkPersonalHeadingById(dictId); break;
        case SubjectHeadings: ok = UnlinkSubjectHeadingById(dictId); break;
        default: ok = UnlinkById(dictId); break;
        }
        if (!ok)
            return false;
    }
    return true;
}

bool OpisIndexWriter::RenameTitle(const QString& oldTerm, const QString& newTerm)
{
    // Both texts go through the same shortening as when they were stored, or a long title would
    // never be matched by the WHERE clause.
    return Exec(QStringLiteral("RenameTitle"), QStringLiteral("UPDATE KAT_TYTUL SET KTYT_TEKST = %1 WHERE KTYT_TEKST = %2")
                                                   .arg(Sql::QuoteLiteral(StoredTitleText(newTerm)), Sql::QuoteLiteral(StoredTitleText(oldTerm))));
}

bool OpisIndexWriter::UnlinkTitle(const QString& term, const QString& skipChars)
{
    // The skip character must be the one the title was linked with. With another one the split
    // differs, no row is found, and the step reports success with the link still in place.
    QString text, prefix;
    SplitTitle(term, skipChars, text, prefix);
    return UnlinkRow(0, text, prefix, false);
}

bool OpisIndexWriter::UnlinkByText(const QString& term)
{
    QString text, prefix;
    SplitHeading(term, text, prefix);
    return UnlinkRow(0, text, prefix, false);
}

bool OpisIndexWriter::UnlinkById(int dictId)
{
    return UnlinkRow(dictId, QString(), QString(), true);
}

bool OpisIndexWriter::UnlinkPersonalHeading(const QString& term)
{
    return UnlinkHeading(false, false, 0, term);
}

bool OpisIndexWriter::UnlinkPersonalHeadingById(int hosId)
{
    return UnlinkHeading(false, true, hosId, QString());
}

bool OpisIndexWriter::UnlinkSubjectHeading(const QString& term)
{
    return UnlinkHeading(true, false, 0, term);
}

bool OpisIndexWriter::UnlinkSubjectHeadingById(int sklId)
{
    return UnlinkHeading(true, true, sklId, QString());
}

// The unlink step of titles, classification numbers and series: removes the owner's link, then clears the
// owner's document-type flag when no other description of its type uses the row, or, when no description
// uses it at all, deletes the row (titles, classification numbers) or marks it unused (series).
bool OpisIndexWriter::UnlinkRow(int dictId, const QString& text, const QString& prefix, bool byId)
{
    const KindInfo& k = Info(kind);
    const QString p = QString::fromLatin1(k.prefix);
    const QString table = QString::fromLatin1(k.table);
    const QString linkTable = QString::fromLatin1(k.linkTable);
    const QString linkColumn = QString::fromLatin1(k.linkColumn);
    const QString ownerId = QString::number(OwnerId());
    const QString step = byId ? QStringLiteral("UnlinkById") : QStringLiteral("UnlinkByText");

    CSQLConnection* c = Connection();
    CSQLQuery q;
    q.SetConnection(c);
    const QString select =
        byId ? QStringLiteral("SELECT %1_ID, %1_TEKST, %1_DODAT, %1_TYP_DOK FROM %2 WHERE %1_ID = %3")
                   .arg(p, table, QString::number(dictId))
             : QStringLiteral("SELECT %1_ID, %1_TEKST, %1_DODAT, %1_TYP_DOK FROM %2 WHERE %1_TEKST = %3 AND %1_DODAT = %4")
                   .arg(p, table, Sql::QuoteLiteral(text), Sql::QuoteLiteral(prefix));
    if (!c || !q.Execute(select, 1)) {
        const QString failure = QStringLiteral("OpisIndexWriter::") + step + QStringLiteral(" : ") + q.GetErrorText();
        if (owner)
            owner->lastError = failure;
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(failure);
        return false;
    }
    if (const Fetched first = q.ToFirst(); first != Fetched::Row) {
        q.Close(); // no row: nothing to do; a failed read is a failure
        return first == Fetched::End;
    }
    // The number and the flags are copied out and the query closed before the same connection is
    // used for writing.
    const QString id = QString::number(q.GetInt(0));
    const QString flags = q.IsNull(3) ? QString() : q.GetString(3);
    q.Close();

    // The owner's link goes first, so that the queries below, which look for remaining users of
    // the row, do not count the owner.
    if (!Exec(step, QStringLiteral("DELETE FROM %1 WHERE %2 = %3 AND WST_OPIS_ID = %4").arg(linkTable, linkColumn, id, ownerId)))
        return false;
    QList<int> others;
    if (!Ints(step, QStringLiteral("SELECT WST_OPIS_ID FROM %1 WHERE %2 = %3 AND WST_OPIS_ID <> %4")
                        .arg(linkTable, linkColumn, id, ownerId),
              others))
        return false;
    if (!others.isEmpty()) {
        QList<int> sameType;
        if (!Ints(step,
                  QStringLiteral("SELECT OPIS_ID FROM OPIS, %1 WHERE OPIS_ID = WST_OPIS_ID AND %2 = %3 AND "
                                 "CAST(OPIS_TYP AS text) LIKE '%4%'")
                      .arg(linkTable, linkColumn, id, QString::number(OwnerMajor())),
                  sameType))
            return false;
        // The row is still used by other descriptions, so it stays, and only the flag of the
        // owner's type is turned to '0'.
        if (sameType.isEmpty())
            return Exec(step, QStringLiteral("UPDATE %1 SET %2_TYP_DOK = %3 WHERE %2_ID = %4")
                                  .arg(table, p, Sql::QuoteLiteral(WithKindFlag(flags, OwnerMajor(), QLatin1Char('0'))), id));
        return true;
    }
    // An unused series row is kept with default flags and its use mark at 0; LinkDictionaryRow
    // sets the mark to 1 again if the series returns. Rows of the other two kinds are deleted and
    // would be inserted anew.
    if (kind == Series)
        return Exec(step, QStringLiteral("UPDATE SERIA SET SER_TYP_DOK = '100000000', SER_ICON = 0 WHERE SER_ID = %1").arg(id));
    return Exec(step, QStringLiteral("DELETE FROM %1 WHERE %2_ID = %3").arg(table, p, id));
}

// The unlink step of personal and subject headings, by the heading's number or by its text.
bool OpisIndexWriter::UnlinkHeading(bool subject, bool byId, int dictId, const QString& term)
{
    const QString ownerId = QString::number(OwnerId());
    const QString step = subject ? (byId ? QStringLiteral("UnlinkSubjectHeadingById") : QStringLiteral("UnlinkSubjectHeading"))
                                 : (byId ? QStringLiteral("UnlinkPersonalHeadingById") : QStringLiteral("UnlinkPersonalHeading"));
    const QString p = subject ? QStringLiteral("SKL") : QStringLiteral("HOS");
    // By text the row spelt so comes first, as the link step finds it.
    auto whereOf = [&](const QString& heading) {
        QString text, prefix;
        SplitHeading(heading, text, prefix);
        return HeadingKeyLookup(p + QStringLiteral("_DODAT"), p + QStringLiteral("_TEKST"), p + QStringLiteral("_ID"), prefix, text);
    };
    const QString where = byId ? QStringLiteral("WHERE %1_ID = %2").arg(p, QString::number(dictId)) : whereOf(term);
    CSQLConnection* c = Connection();
    CSQLQuery q;
    q.SetConnection(c);
    const QString select = subject ? QStringLiteral("SELECT SKL_ID, SKL_TEKST, SKL_DODAT, SKL_TYP_DOK FROM SLOWA_KL ")
                                   : QStringLiteral("SELECT HOS_ID, HOS_TEKST, HOS_DODAT, HOS_TYP_DOK, HOS_NUM_GR FROM HASLA_OS ");
    if (!c || !q.Execute(select + where, 1)) {
        const QString failure = QStringLiteral("OpisIndexWriter::") + step + QStringLiteral(" : ") + q.GetErrorText();
        if (owner)
            owner->lastError = failure;
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(failure);
        return false;
    }
    if (const Fetched first = q.ToFirst(); first != Fetched::Row) {
        q.Close(); // no row: nothing to do; a failed read is a failure
        return first == Fetched::End;
    }
    const int headingId = q.GetInt(0);
    const QString id = QString::number(headingId);
    const QString flags = q.IsNull(3) ? QString() : q.GetString(3);
    // The query for subject headings has no fifth column, so the test for subject must come first
    // to keep column 4 from being read. A personal heading without a group number counts as its
    // own group.
    const QString group = QString::number(subject || q.IsNull(4) ? headingId : q.GetInt(4));
    q.Close();
    // Another spelling the description still names may stand for the same row (the dictionaries compare
    // without letter case): the row keeps its link.
    if (!byId) {
        for (const QString& other : std::as_const(newTerms)) {
            // Only a new term that differs from this one in letter case alone can lead to the same
            // row. The lookup puts an exact spelling first, so if "Kot" and "kot" have separate
            // rows the numbers differ and unlinking goes on; if they share a row, its link is
            // kept.
            if (other == term || other.compare(term, Qt::CaseInsensitive) != 0)
                continue;
            QList<int> same;
            if (!Ints(step, QStringLiteral("SELECT %1_ID FROM %2 ").arg(p, subject ? QStringLiteral("SLOWA_KL") : QStringLiteral("HASLA_OS")) +
                                whereOf(other) + QStringLiteral(" LIMIT 1"),
                      same))
                return false;
            // An empty result gives 0 here, which is no row's number, so a spelling without a row
            // does not stop the unlinking.
            if (same.value(0) == headingId)
                return true;
        }
    }

    const QString linkTable = subject ? QStringLiteral("WYST_SKL") : QStringLiteral("WYST_HOS");
    const QString linkColumn = subject ? QStringLiteral("WST_SKL_ID") : QStringLiteral("WST_HOS_ID");
    // As in UnlinkRow, deleted before the remaining links are read, so that the owner is not taken
    // for another user.
    if (!Exec(step, QStringLiteral("DELETE FROM %1 WHERE %2 = %3 AND WST_OPIS_ID = %4").arg(linkTable, linkColumn, id, ownerId)))
        return false;
    QList<int> others;
    if (!Ints(step, QStringLiteral("SELECT %2 FROM %1 WHERE %2 = %3 AND WST_OPIS_ID <> %4").arg(linkTable, linkColumn, id, ownerId),
              others))
        return false;
    if (!others.isEmpty()) {
        QList<int> sameType;
        if (!Ints(step,
                  QStringLiteral("SELECT OPIS_ID FROM OPIS, %1 WHERE OPIS_ID = WST_OPIS_ID AND %2 = %3 AND "
                                 "CAST(OPIS_TYP AS text) LIKE '%4%'")
                      .arg(linkTable, linkColumn, id, QString::number(OwnerMajor())),
                  sameType))
            return false;
        // Only this heading's own row loses the flag; the other rows of its group are left as they
        // are, although linking writes flags to all of them.
        if (sameType.isEmpty())
            return Exec(step, subject ? QStringLiteral("UPDATE SLOWA_KL SET SKL_TYP_DOK = %1 WHERE SKL_ID = %2")
                                            .arg(Sql::QuoteLiteral(WithKindFlag(flags, OwnerMajor(), QLatin1Char('0'))), id)
                                      : QStringLiteral("UPDATE HASLA_OS SET HOS_TYP_DOK = %1 WHERE HOS_ID = %2")
                                            .arg(Sql::QuoteLiteral(WithKindFlag(flags, OwnerMajor(), QLatin1Char('0'))), id));
        return true;
    }

    if (subject) {
        // Every form of the heading (the accepted form and the forms that name it) leaves the catalogue.
        return Exec(step, QStringLiteral("UPDATE SLOWA_KL SET SKL_KATAL = 'F', SKL_TYP_DOK = '100000000' "
                                         "WHERE COALESCE(SKL_WLASC, SKL_ID) = %1")
                              .arg(id)) &&
               Exec(step, QStringLiteral("UPDATE SLOWA_KL SET SKL_ICON = COALESCE(SKL_ICON, 0) & 2 WHERE SKL_ID = %1").arg(id));
    }
    // Each link of a personal heading carries the group number, so this also finds links to other
    // headings of the group. While there are some, only this heading's row is changed; otherwise
    // the change covers the rows of the group.
    QList<int> groupLinks;
    if (!Ints(step, QStringLiteral("SELECT WST_HOS_NUM_GR FROM WYST_HOS WHERE WST_HOS_NUM_GR = %1").arg(group), groupLinks))
        return false;
    const QString rows = groupLinks.isEmpty() ? QStringLiteral("HOS_NUM_GR = %1").arg(group) : QStringLiteral("HOS_ID = %1").arg(id);
    if (byId) {
        // By number, a heading whose group is still used loses just its use bit and keeps its
        // catalogue mark and flags; the "& 2" turns 3 into 2 and 1 into 0.
        if (!groupLinks.isEmpty())
            return Exec(step, QStringLiteral("UPDATE HASLA_OS SET HOS_ICON = COALESCE(HOS_ICON, 0) & 2 WHERE ") + rows);
        return Exec(step, QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = 'F', HOS_TYP_DOK = '100000000', "
                                         "HOS_ICON = COALESCE(HOS_ICON, 0) & 2 WHERE ") +
                              rows);
    }
    // By text the chosen rows are marked unused in the catalogue, this heading also while its group is used.
    return Exec(step, QStringLiteral("UPDATE HASLA_OS SET HOS_KATAL = 'F', HOS_TYP_DOK = '100000000', "
                                     "HOS_ICON = CASE HOS_ICON WHEN 1 THEN 0 WHEN 3 THEN 2 ELSE HOS_ICON END WHERE ") +
                          rows);
}
