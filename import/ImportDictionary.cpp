// Import of heading dictionaries into the main database: subject headings (150, 450, 550) and personal
// names (100, 400). Every heading is saved in a transaction of its own; a heading whose save fails is
// rolled back, counted and reported at the end, and the reading goes on with the next one.

#include "Import.h"

#include "ImportCodePage.h"
#include "ImportProgress.h"
#include "RecordReading.h"

#include "catalog/CatalogTransaction.h"
#include "db/CSQLConnection.h"
#include "db/Convert.h"
#include "db/LostCommit.h"
#include "db/SqlStatement.h"

#include <QFile>
#include <QFileInfo>

namespace {


// Turns a text into an SQL literal with its quotes, which is why the statement templates below put
// %1, %2 and so on bare, with no quotes of their own.
QString Q(const QString& text)
{
    return Sql::QuoteLiteral(text);
}

// Heading texts from a list whose "%" entries are subdivisions of the entry before them.
QStringList WalkHeadings(const QStringList& list)
{
    // An entry closes the heading before it only when it has no leading "%", so the last heading
    // is still open when the loop ends and is added after it. The list "Art", "%History", "Music"
    // gives "Art - History" and "Music". The first entry opens a heading whatever it starts with;
    // an empty list gives an empty result.
    QStringList out;
    QString heading;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& entry = list.at(i);
        if (i == 0) {
            heading = Import::ListValue(entry);
        } else if (entry.startsWith(QLatin1Char('%'))) {
            heading += QStringLiteral(" - ") + entry.mid(1);
        } else {
            out << heading;
            heading = Import::ListValue(entry);
        }
    }
    if (!list.isEmpty())
        out << heading;
    return out;
}

// Writes a field as one line per non-empty subfield, each with the tag repeated, and closes it
// with a "------" line. A field whose values are all empty leaves no trace, not even the
// separator: tag 040 with 'a' = "X" and an empty 'd' gives "040  aX" and "------".
void Field(QStringList& lines, const char* tag, std::initializer_list<std::pair<char, QString>> subfields)
{
    bool any = false;
    for (const auto& [code, value] : subfields)
        if (!value.isEmpty()) {
            lines << QLatin1String(tag) + QLatin1String("  ") + QLatin1Char(code) + value;
            any = true;
        }
    if (any)
        lines << QStringLiteral("------");
}

} // namespace

// The id is the one returned by the latest INSERT of a main heading, subject or personal. Updating
// a heading that exists already and writing see-from rows leave it as it was.
int Import::GetMainIdentity()
{
    return m_lastMainId;
}

// Has to run between two records: the field conversion takes an empty headingText to mean that no
// 150 has been read yet, so a leftover heading would make it ignore the next record's own. seeAlso
// goes back to 0 here because the conversion only ever raises it.
void Import::ClearSubjectRecord()
{
    headingList.clear();
    seeFromList.clear();
    seeAlsoList.clear();
    headingText.clear();
    shortHeading.clear();
    seeAlso = 0;
    recordNumber.clear();
    fixedData.clear();
    catalogSource.clear();
    modifyingAgency.clear();
    ukd.clear();
}

// Empties what ConvertPersonalField collects. An empty headingText is what lets the next 100 field
// in, and an old recordDate left standing would decide whether the next record may replace a
// stored heading.
void Import::ClearPersonalRecord()
{
    recordNumber.clear();
    recordDate.clear();
    headingText.clear();
    partA.clear();
    partB.clear();
    partC.clear();
    partD.clear();
    seeFromList.clear();
    fixedData.clear();
    catalogSource.clear();
    modifyingAgency.clear();
    ukd.clear();
}

void Import::ImportSubjectHeadings(qint64 length)
{
    const int layout = DetectFormat();
    codePage = DetectCodePage();
    int probe = 0;
    // The query selects no row and so costs nothing, but it fails when the table cannot be opened
    // or the link is gone. That ends the import before the file is read, rather than with one
    // failure per heading.
    if (QString error; !Sql::ScalarInt(Main(), QStringLiteral("SELECT count(*) FROM SLOWA_KL WHERE 1 = 0"), probe, nullptr, &error)) {
        // Nothing can be saved: said, not ended in silence.
        ShowMessage(QStringLiteral("Nie zapisano żadnego hasła: %1.")
                        .arg(Main()->m_linkLost ? LinkLostReason()
                                                : QStringLiteral("nie można otworzyć tabeli SLOWA_KL (%1)").arg(Sql::ServerReason(error))));
        return;
    }
    if (layout != 1) {
        ShowMessage(FormatRefusal());
        return;
    }
    if (askFormat
        && !Ask(QStringLiteral("Zamierzasz wykonac import słownika haseł przedmiotowych,\r\nprogram VEY Lumetra nie odnalazł we wskazanym "
                               "pliku rekordów haseł przedmiotowych.       \r\n\r\nCzy chcesz kontynuować import?")))
        return;
    ReadSubjectHeadings(length);
}

void Import::ImportPersonalNames(qint64 length)
{
    const int layout = DetectFormat();
    codePage = DetectCodePage();
    // Only layout 1 is read on; the refusal comes before the question, so the user is not asked
    // about a file that would be turned down anyway.
    if (layout != 1) {
        ShowMessage(FormatRefusal());
        return;
    }
    if (askFormat
        && !Ask(QStringLiteral("Zamierzasz wykonac import słownika haseł osobowych,\r\nprogram VEY Lumetra nie odnalazł we wskazanym "
                               "pliku rekordów haseł osobowych.       \r\n\r\nCzy chcesz kontynuować import?")))
        return;
    ReadPersonalNames(length);
}

void Import::ReadSubjectHeadings(qint64 length)
{
    DictionaryRead(length, true);
}

void Import::ReadPersonalNames(qint64 length)
{
    DictionaryRead(length, false);
    // A file counts as imported only when it was read whole and none of its headings was left unsaved.
    if (dialog && dialog->noteFile && !dialog->stopped.load() && headingsFailed == 0)
        RecordFtpFile(QFileInfo(filePath).fileName(), length);
}

// Shared reader of both dictionaries; subjects picks the clear, convert and save methods. Bytes
// become lines, lines are gathered into records, and readLine joins a record's lines into fields
// in pending. endField converts a finished field into the record members, and save writes those
// members when the next 001 line arrives or the file ends. The result is false only when the file
// cannot be opened; headings that were not saved show in headingsFailed.
bool Import::DictionaryRead(qint64 length, bool subjects)
{
    recordsRead = recordsAdded = headingsUpdated = headingsFailed = 0;
    subjects ? ClearSubjectRecord() : ClearPersonalRecord();
    const auto stopped = [&] { return dialog && dialog->stopped.load(); };
    if (dialog) {
        // The range is a tenth of the length in bytes, matching the step of 10 taken after every
        // 100 bytes: a file of 5000 bytes has a range of 500 and makes 50 steps.
        dialog->SetRange(1, int(length / 10));
        dialog->stopped = 0;
        dialog->SetCounter(QString());
        dialog->SetLabel(QStringLiteral("Ilość odczytanych haseł:"));
        dialog->cancelEnabled = 1;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("Nie można otworzyć pliku: ") + filePath);
        return false;
    }
    ImportCodePage::SkipByteOrderMark(file);
    const auto convert = [&](const QString& field) { subjects ? ConvertSubjectField(field) : ConvertPersonalField(field); };
    // The reading of the record being read (RecordReadingOf); a record no page reads is not saved.
    bool recordUnreadable = false;
    // Named at the end: records no page reads, records read in another page than the file's, and records
    // whose letters another page reads otherwise as well (the file's page a guess, or the record alone).
    QStringList unreadable, otherPage, guessed, ambiguous;
    // The records whose heading was not saved, with the reason, named at the end.
    QList<NotSaved> notSavedHeadings;
    // recordsRead still holds the number of the record being saved, since save runs before the
    // next 001 line raises it.
    const auto notSaved = [&](const QString& reason) {
        ++headingsFailed;
        notSavedHeadings.append({QString::number(recordsRead), reason});
    };
    // Why a statement of the heading failed: the lost link, or the server's words.
    const auto refused = [&](const QString& diagnostics) {
        return Main()->m_linkLost ? LinkLostReason()
                                  : QStringLiteral("serwer bazy danych nie przyjął hasła (%1)").arg(Sql::ServerReason(diagnostics));
    };
    // One heading in one transaction; a failure rolls it back and is counted.
    const auto save = [&] {
        // An unreadable record is only listed. It opens no transaction and does not count in
        // headingsFailed, which stands for headings the database did not keep.
        if (recordUnreadable) {
            unreadable << QString::number(recordsRead);
            return;
        }
        // Also covers the call made at the first 001 line, when there is no earlier record to
        // save, and records without a usable heading field.
        if (headingText.isEmpty())
            return;
        CatalogTransaction transaction(Main());
        if (!transaction.Begin()) {
            notSaved(refused(transaction.Error()));
            return;
        }
        // The save methods report failure through failed and m_headingError, not through their
        // result: a 0 from them can equally mean that nothing new had to be added. Both are
        // therefore reset before each heading.
        failed = 0;
        m_headingError.clear();
        // A heading updated inside the transaction counts as updated only once the transaction is kept.
        const int updatedBefore = headingsUpdated;
        const int added = subjects ? SaveSubjectHeading() : SavePersonalName();
        const auto notKept = [&](const QString& reason) {
            headingsUpdated = updatedBefore;
            notSaved(reason);
        };
        if (failed) {
            transaction.Rollback();
            notKept(refused(m_headingError));
            return;
        }
        // The id has to be fetched while the transaction is still open, because after a COMMIT
        // that lost the link it is the only means of asking what became of it. It is fetched only
        // when this object owns the transaction; otherwise it stays empty and the lost link is
        // reported as a plain failure.
        const QString transactionId = transaction.Owned() ? LostCommit::TransactionId(Main()) : QString();
        if (!transaction.Commit()) {
            // The link died at the COMMIT: the server may have stored the heading all the same. It is asked
            // over the link made again (on which the rest of the file is saved).
            if (Main()->m_linkLost && !transactionId.isEmpty()) {
                switch (LostCommit::Look(Main(), LostCommit::CommittedSql(transactionId))) {
                case LostCommit::Outcome::Stored:
                    // The COMMIT did take effect, so the heading counts as if no error had come;
                    // headingsUpdated keeps its raised value for the same reason.
                    recordsAdded += added;
                    return;
                case LostCommit::Outcome::NotStored:
                    notKept(LinkLostReason());
                    return;
                case LostCommit::Outcome::Unknown:
                    notKept(QStringLiteral("połączenie z serwerem zostało przerwane podczas zatwierdzania zapisu; nie wiadomo, czy hasło zapisano"));
                    return;
                }
            }
            notKept(refused(Main()->m_lastEndError));
            return;
        }
        recordsAdded += added;
    };
    QString pending;
    bool anyLine = false;
    // The lines that are no field, named at the end with their record.
    QStringList strays;
    // The pending field ends at a line that does not continue it (see ReadDescriptions): a tag alone is
    // named as a line that is no field.
    const auto strayLine = [&](const QString& text) {
        strays << (recordsRead > 0 ? QStringLiteral("rekord nr %1: „%2”").arg(QString::number(recordsRead), text)
                                   : QStringLiteral("przed pierwszym rekordem: „%1”").arg(text));
    };
    // Three characters of tag and two more make five, so a field needs at least a sixth to have
    // any content. "150  " alone is named as a stray line, while a pending text of nothing but
    // blanks is dropped silently.
    const auto endField = [&] {
        if (pending.size() > 5)
            convert(pending);
        else if (!pending.trimmed().isEmpty())
            strayLine(pending.trimmed());
        pending.clear();
    };
    const auto readLine = [&](QByteArray bytes, const ImportCodePage::ReadingChoice& reading) {
        // A continuation line starts with five blanks and has something after them. A record
        // starts at 001 followed by two blanks and either "$" or "%" as the subfield sign.
        const bool continuation = bytes.size() > 5 && bytes.startsWith("     ");
        const bool start = bytes.startsWith("001  $") || bytes.startsWith("001  %");
        // A stray line returns before endField is reached, so it leaves the pending field open and
        // a continuation line after it still joins that field. A blank line is no stray: it goes
        // on and closes the field.
        if (!start && !continuation && !bytes.trimmed().isEmpty() && !IsFieldLine(bytes)) {
            QString text = DecodeLine(bytes, reading.page).trimmed();
            if (text.size() > 80)
                text = text.left(80) + QStringLiteral("…");
            strayLine(text);
            return;
        }
        // Must come before save: the last field of a record is converted only here, when the next
        // 001 line shows that it is complete. With the order turned round, that field would be
        // missing from the saved record and land in the following one.
        if (!continuation && anyLine)
            endField();
        if (start) {
            // The order matters: save needs the old members and the old recordsRead, then the
            // members are emptied, and only then do the number and readability of the new record
            // take effect.
            save();
            subjects ? ClearSubjectRecord() : ClearPersonalRecord();
            ++recordsRead;
            recordUnreadable = reading.page == ImportCodePage::NoPage;
            const QString label = QString::number(recordsRead);
            // The branches exclude each other, so a readable record is named in at most one of the
            // three lists. Reading in another page than the file's outranks ambiguity, which
            // outranks a mere tie.
            if (!recordUnreadable && reading.page != codePage)
                otherPage << QStringLiteral("%1 – %2").arg(label, reading.others.isEmpty() ? ImportCodePage::Name(reading.page)
                                                                                         : ImportCodePage::ReadingNames(reading));
            else if (!recordUnreadable && NamedAlone(reading))
                ambiguous << QStringLiteral("%1 – %2").arg(label, ImportCodePage::ReadingNames(reading));
            else if (!recordUnreadable && reading.tie)
                guessed << label;
        }
        // The five blanks only mark the continuation and are no part of the text. The rest is
        // appended directly, so "150  $aLong" followed by "     er" gives "150  $aLonger".
        if (continuation)
            bytes.remove(0, 5);
        // A control byte inside a line's text (but MARC-8's escape) is no page's text: the record is refused.
        if (RecordReading::ControlInText(bytes, reading.page))
            recordUnreadable = true;
        pending += DecodeLine(bytes, reading.page);
        anyLine = true;
    };
    // The lines of a record are gathered before any is read: its page is a question of the whole record,
    // decided with the file's other records.
    RecordGatherer records(*this, readLine, false);
    const auto handleLine = [&](const QByteArray& line) {
        for (const QByteArray& part : LinesAtByteOrderMarks(line))
            records.Add(part);
    };
    ImportCodePage::LineSplitter lines;
    qint64 count = 0;
    bool end = false;
    while (!end && !stopped()) {
        const QByteArray block = file.read(16384);
        for (char c : block) {
            ++count;
            if (dialog) {
                if (count % 100 == 0)
                    dialog->StepIt(10);
                if (count % 2000 == 0)
                    dialog->SetCounter(QString::number(recordsRead));
                // The exchange takes the request back as it reads it, so one request brings up one
                // question, and after a "no" the reading simply goes on.
                if (dialog->cancelRequest.exchange(0) && dialog->AskYesNo(QStringLiteral("Czy przerwać import?") + kSevenBlanks)) {
                    dialog->stopped = 1;
                    end = true;
                    break;
                }
            }
            if (lines.Feed(c))
                handleLine(lines.Take());
        }
        // A block shorter than asked for is the end of the file. A file whose size is an exact
        // multiple of 16384 takes one more round, which reads an empty block.
        if (block.size() != 16384)
            end = true;
    }
    // Skipped after a cancel: the record still being gathered is dropped, while headings saved
    // before it stay, each having had its own transaction. Otherwise the steps need this order:
    // the last line, the gathered record, its last field, then the save, which no further 001 line
    // would trigger.
    if (!stopped()) {
        // The last line without its line end and the fill after it: a line like any other (a continuation
        // joins its field).
        QByteArray line = lines.Rest();
        while (!line.isEmpty() && ImportCodePage::IsFill(line.back()))
            line.chop(1);
        if (!line.isEmpty())
            handleLine(line);
        records.Flush();
        endField();
        save();
    }
    if (dialog) {
        dialog->SetLabel(QStringLiteral("Ilość dołączonych haseł:"));
        dialog->SetCounter(QString::number(recordsAdded));
        if (!subjects)
            dialog->SetSecond(QStringLiteral("Ilość uaktualnionych haseł:"), QString::number(headingsUpdated));
        if (!stopped())
            dialog->ToEnd();
    }
    if (headingsFailed > 0)
        ShowMessage(QStringLiteral("Nie udało się zapisać haseł: %1.\n").arg(headingsFailed) + ReasonLines(notSavedHeadings).join(QLatin1Char('\n')));
    if (!strays.isEmpty())
        ShowMessage(StrayLinesNote(strays));
    if (!unreadable.isEmpty())
        ShowMessage(ImportCodePage::UnreadableRecordsNote(unreadable));
    if (!otherPage.isEmpty())
        ShowMessage(OtherPageRecordsNote(otherPage));
    if (!guessed.isEmpty())
        ShowMessage(ImportCodePage::GuessedPageNote(codePage, m_source.OtherPages(), guessed, ImportCodePage::ReadAgainInDictionary()));
    if (!ambiguous.isEmpty())
        ShowMessage(ImportCodePage::AmbiguousReadingsNote(ambiguous));
    subjects ? ClearSubjectRecord() : ClearPersonalRecord();
    return true;
}

// Takes one complete field: three characters of tag, two more that are skipped, then the
// subfields. It stores what it recognises in the record members, passes over the rest without a
// word, and its result is always 0.
int Import::ConvertSubjectField(const QString& line)
{
    bool isNumber = false;
    int tag = line.left(3).toInt(&isNumber);
    if (!isNumber)
        return 0;
    // Tags 151, 451 and 551 are treated exactly as 150, 450 and 550, so such headings are stored,
    // and written back into the record text, under the tags ending in 0.
    if (tag == 151 || tag == 451 || tag == 551)
        --tag;
    QString text = ConvertToCp1250(line.mid(5));
    if (tag == 1 || tag == 8 || tag == 40 || tag == 80) {
        // Has to be set before the first NextSubfield call: 1 for these data fields, 0 for the
        // heading fields further down. NextSubfield leaves code and value in subfieldCode and
        // subfieldValue and returns the text still to be read.
        punctuation = 1;
        while (!text.isEmpty()) {
            text = NextSubfield(text);
            if (subfieldCode.isNull())
                break;
            const char16_t code = subfieldCode.unicode();
            if (tag == 1 && code == 'a') recordNumber = subfieldValue;
            else if (tag == 8 && code == 'a') fixedData = subfieldValue;
            else if (tag == 40 && code == 'a') catalogSource = subfieldValue;
            else if (tag == 40 && code == 'd') modifyingAgency = subfieldValue;
            else if (tag == 80 && code == 'a') ukd = subfieldValue;
        }
        return 0;
    }
    if (tag != 150 && tag != 450 && tag != 550)
        return 0;
    // The first 150 field is the heading and later ones are ignored. A 450 or 550 that comes
    // before it is ignored as well, since there is no heading yet for it to refer to.
    if (tag == 150 && !headingText.isEmpty())
        return 0;
    if (tag != 150 && headingText.isEmpty())
        return 0;
    if (!OwnEscapes())
        text = DecodeEscapes(text);
    punctuation = 0;
    QStringList& list = tag == 150 ? headingList : tag == 450 ? seeFromList : seeAlsoList;
    if (tag == 550)
        seeAlso = 1;
    while (!text.isEmpty()) {
        text = NextSubfield(text);
        if (subfieldCode.isNull())
            break;
        const char16_t code = subfieldCode.unicode();
        const QString& v = subfieldValue;
        if (code == 'a') {
            // A leading "%" marks a subdivision in the lists: a value's own is escaped (ListEntry).
            list << ListEntry(v);
            if (tag == 150)
                headingText = shortHeading = v;
        } else if (code == 'b' && tag == 150 && !headingList.isEmpty()) {
            // Subfield b belongs to the main term, not to a subdivision, so it is added to the
            // first list entry. The heading text is taken from that entry again, through
            // ListValue, so that an escaped leading "%" does not get into it.
            headingList[0] += QLatin1Char(' ') + v;
            headingText = shortHeading = ListValue(headingList.first());
        } else if (code == 'v' || code == 'x' || code == 'y' || code == 'z') {
            // All four subdivision codes are stored alike, with "%" in front. A 150 with a "Art",
            // x "History" and y "1900" gives the entries "Art", "%History", "%1900", the
            // headingText "Art - History - 1900" and the shortHeading "Art". Which code it was is
            // lost, so BuildSubjectRecordText writes every subdivision as x.
            list << QStringLiteral("%") + v;
            if (tag == 150)
                headingText += QStringLiteral(" - ") + v;
        }
    }
    return 0;
}

int Import::ConvertPersonalField(const QString& line)
{
    bool isNumber = false;
    const int tag = line.left(3).toInt(&isNumber);
    if (!isNumber)
        return 0;
    QString text = ConvertToCp1250(line.mid(5));
    if (tag == 100 || tag == 400) {
        // One test for two rules: a 100 field is taken only while there is no heading, so the
        // first one wins, and a 400 field only once there is one.
        if ((tag == 100) != headingText.isEmpty())
            return 0;
        if (!OwnEscapes())
            text = DecodeEscapes(text);
        punctuation = 0;
    } else {
        punctuation = 1;
    }
    while (!text.isEmpty()) {
        text = NextSubfield(text);
        if (subfieldCode.isNull())
            break;
        const char16_t code = subfieldCode.unicode();
        const QString& v = subfieldValue;
        switch (tag) {
        case 1: if (code == 'a') recordNumber = v; break;
        case 8:
            if (code == 'a') {
                fixedData = v;
                // The record date comes from the first six characters of field 008.
                // SavePersonalName compares it with the stored one to decide whether the record is
                // newer.
                recordDate = ConvertDate(v.left(6));
            }
            break;
        case 40:
            if (code == 'a') catalogSource = v;
            else if (code == 'd') modifyingAgency = v;
            break;
        case 80: if (code == 'a') ukd = v; break;
        case 100:
            if (code == 'a') {
                headingText = v;
                partA = v;
            } else if (code == 'b' || code == 'c' || code == 'd') {
                // The heading text is the parts joined by blanks in the order they come, while
                // each part is also kept apart for the record text: a "Jan", b "III", c "king"
                // gives "Jan III king". Of these parts, only partA goes into the author column.
                headingText += QLatin1Char(' ') + v;
                (code == 'b' ? partB : code == 'c' ? partC : partD) = v;
            }
            break;
        case 400: if (code == 'a') seeFromList << v; break;
        default: break;
        }
    }
    return 0;
}

// Builds the stored form of the record from the members. The see-from forms are not in it: for
// subjects they live only as rows of their own, written by SaveSubjectHeading.
QStringList Import::BuildSubjectRecordText()
{
    QStringList lines{QStringLiteral("001  a") + recordNumber, QStringLiteral("------")};
    Field(lines, "008", {{'a', fixedData}});
    Field(lines, "040", {{'a', catalogSource}, {'d', modifyingAgency}});
    Field(lines, "080", {{'a', ukd}});
    bool any = false;
    for (const QString& entry : headingList) {
        lines << (entry.startsWith(QLatin1Char('%')) ? QStringLiteral("150  x") + entry.mid(1) : QStringLiteral("150  a") + ListValue(entry));
        any = true;
    }
    if (any)
        lines << QStringLiteral("------");
    if (seeAlso) {
        // Each see-also heading gets a block of its own: an entry without "%" first closes the
        // block before it. The list "A", "%B", "C" gives "550  aA", "550  xB", "------", "550
        // aC", "------". The 150 lines above, in contrast, form a single block.
        bool open = false;
        for (const QString& entry : seeAlsoList) {
            if (entry.startsWith(QLatin1Char('%'))) {
                lines << QStringLiteral("550  x") + entry.mid(1);
            } else {
                if (open)
                    lines << QStringLiteral("------");
                lines << QStringLiteral("550  a") + ListValue(entry);
            }
            open = true;
        }
        if (open)
            lines << QStringLiteral("------");
    }
    return lines;
}

QStringList Import::BuildPersonalRecordText()
{
    QStringList lines{QStringLiteral("001  a") + recordNumber, QStringLiteral("------")};
    Field(lines, "008", {{'a', fixedData}});
    Field(lines, "040", {{'a', catalogSource}, {'d', modifyingAgency}});
    Field(lines, "080", {{'a', ukd}});
    Field(lines, "100", {{'a', partA}, {'b', partB}, {'c', partC}, {'d', partD}});
    for (const QString& form : seeFromList)
        Field(lines, "400", {{'a', form}});
    return lines;
}

// Returns 1 only for a newly inserted heading. A heading already in the table, matched by its two
// text parts, is left alone except for its 080 line, and gives 0; an error gives 0 as well, with
// failed set. The caller holds the transaction, so a failure halfway needs no cleaning up here.
int Import::SaveSubjectHeading()
{
    QString recordText = JoinRecordLines(BuildSubjectRecordText());
    if (!recordText.endsWith(QLatin1String("\r\n")))
        recordText += QLatin1String("\r\n");
    QString prefix, rest;
    SplitTerm(headingText, rest, prefix);
    QList<QStringList> rows;
    // Both values go through a single arg call, which replaces all markers at once. With chained
    // calls, a "%2" inside a heading text would itself be taken for a marker. The longer
    // statements pass their numbers as strings for the same reason.
    if (!Sql::Rows(Main(), QStringLiteral("SELECT SKL_ID, SKL_DANE FROM SLOWA_KL WHERE SKL_DODAT = %1 AND SKL_TEKST = %2").arg(Q(prefix), Q(rest)),
                   rows, &m_headingError)) {
        failed = 1;
        return 0;
    }
    if (rows.isEmpty()) {
        int id = 0;
        if (!Sql::ScalarInt(Main(),
                            QStringLiteral("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_DANE, SKL_TYP_DOK, "
                                           "SKL_ODSYLACZ, SKL_ICON) VALUES (NULL, 'F', %1, %2, %3, %4, '100000000', %5, %6) RETURNING SKL_ID")
                                .arg(Q(shortHeading.left(50)), Q(prefix), Q(rest), Q(recordText),
                                     QString::number(seeAlso ? 1 : 0),
                                     QString::number(seeAlso ? 2 : 0)),
                            id, nullptr, &m_headingError)
            || id <= 0) {
            failed = 1;
            return 0;
        }
        m_lastMainId = id;
        for (const QString& form : WalkHeadings(seeFromList)) {
            QString p, r;
            SplitTerm(form, r, p);
            // Cut before the statement is built, so that NOT EXISTS compares the very values that
            // would be stored. A form that is already in the table, or comes twice in the record,
            // is then skipped without an error.
            p = p.left(9);
            r = r.left(100);
            if (!Sql::Exec(Main(), QStringLiteral("INSERT INTO SLOWA_KL (SKL_WLASC, SKL_KATAL, SKL_TEMAT, SKL_DODAT, SKL_TEKST, SKL_DANE, "
                                                  "SKL_TYP_DOK, SKL_ODSYLACZ, SKL_ICON) SELECT %1, 'F', NULL, %2, %3, NULL, '100000000', 0, 4 "
                                                  "WHERE NOT EXISTS (SELECT 1 FROM SLOWA_KL WHERE SKL_DODAT = %2 AND SKL_TEKST = %3)")
                                       .arg(QString::number(id), Q(p), Q(r)), &m_headingError)) {
                failed = 1;
                return 0;
            }
        }
        return 1;
    }
    if (!ukd.isEmpty()) {
        const QString merged = MergeUkdField(rows.first().value(1));
        if (!Sql::Exec(Main(), QStringLiteral("UPDATE SLOWA_KL SET SKL_DANE = %1 WHERE SKL_ID = %2").arg(Q(merged), rows.first().value(0)), &m_headingError))
            failed = 1;
    }
    return 0;
}

// Goes through the text by "\r\n" lines. An 080 line is replaced by the new one; if a 150 line
// comes first, the new line is put before it. So "001  a5", "------", "150  aArt" with ukd "7"
// gets "080  a7" just before "150  aArt". A text with neither tag comes back unchanged, and
// anything after the last line end is carried over.
QString Import::MergeUkdField(const QString& recordText) const
{
    const QString ukdLine = QStringLiteral("080  a") + ukd + QStringLiteral("\r\n");
    QString out;
    bool ukdSeen = false;
    qsizetype pos = 0;
    while (true) {
        const qsizetype end = recordText.indexOf(QLatin1String("\r\n"), pos);
        if (end < 0)
            break;
        const QString line = recordText.mid(pos, end + 2 - pos);
        if (line.startsWith(QLatin1String("080"))) {
            out += ukdLine;
            ukdSeen = true;
        } else {
            if (line.startsWith(QLatin1String("150")) && !ukdSeen) {
                out += ukdLine;
                ukdSeen = true;
            }
            out += line;
        }
        pos = end + 2;
    }
    out += recordText.mid(pos);
    return out;
}

// Brings the see-from rows of an existing heading in line with the record just read. The head row
// is spared by HOS_ID <> %1. The kept rows may hold the same form as the record, which is why the
// inserts check for it first. Empty katal or flags fall back to the values a new heading gets.
void Import::RefreshSeeFrom(int headingId, const QString& katal, const QString& flags)
{
    // See-from rows that descriptions use stay; the others of the group are written anew.
    if (!Sql::Exec(Main(), QStringLiteral("DELETE FROM HASLA_OS WHERE HOS_NUM_GR = %1 AND HOS_ID <> %1 "
                                          "AND NOT EXISTS (SELECT 1 FROM WYST_HOS WHERE WST_HOS_ID = HASLA_OS.HOS_ID)")
                               .arg(headingId), &m_headingError)) {
        failed = 1;
        return;
    }
    for (const QString& form : seeFromList) {
        QString p, r;
        SplitTerm(form, r, p);
        if (!Sql::Exec(Main(), QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, "
                                              "HOS_ICON, HOS_NUMER, HOS_DATE) SELECT 'F', %1, %2, %3, %4, '', %5, 0, NULL, %6 "
                                              "WHERE NOT EXISTS (SELECT 1 FROM HASLA_OS WHERE HOS_DODAT = %3 AND HOS_TEKST = %4)")
                                   .arg(QString::number(headingId),
                                        Q(katal.isEmpty() ? QStringLiteral("F") : katal), Q(p.left(9)), Q(r.left(100)), Q(flags.isEmpty() ? QStringLiteral("100000000") : flags), Q(recordDate)), &m_headingError)) {
            failed = 1;
            return;
        }
    }
}

// Looks for the heading first by record number, then by text, and inserts it only when neither
// finds it. Returns 1 for an insert and 0 otherwise; updates are counted in headingsUpdated and
// errors shown by failed, which makes the caller roll everything back.
int Import::SavePersonalName()
{
    QString recordText = JoinRecordLines(BuildPersonalRecordText());
    if (!recordText.endsWith(QLatin1String("\r\n")))
        recordText += QLatin1String("\r\n");
    QString prefix, rest;
    SplitTerm(headingText, rest, prefix);
    QList<QStringList> rows;
    if (!Sql::Rows(Main(), QStringLiteral("SELECT HOS_ID, HOS_DATE, HOS_KATAL, HOS_TYP_DOK FROM HASLA_OS WHERE HOS_NUMER = %1 ORDER BY HOS_ID LIMIT 1")
                               .arg(Q(recordNumber)),
                   rows, &m_headingError)) {
        failed = 1;
        return 0;
    }
    // An empty record number identifies nothing, so whatever the query found for it is disregarded
    // and the search goes on by text.
    if (!rows.isEmpty() && !recordNumber.isEmpty()) {
        const int id = rows.first().value(0).toInt();
        // The dates are compared as strings. A record of the same date changes nothing, so reading
        // a file twice does not rewrite its headings, and a record without a date never replaces
        // one found by its number.
        if (recordDate <= rows.first().value(1))
            return 0;
        if (!Sql::Exec(Main(), QStringLiteral("UPDATE HASLA_OS SET HOS_DODAT = %1, HOS_TEKST = %2, HOS_DANE = %3, HOS_DATE = %4 WHERE HOS_ID = %5")
                                   .arg(Q(prefix), Q(rest), Q(recordText), Q(recordDate),
                                        QString::number(id)), &m_headingError)) {
            failed = 1;
            return 0;
        }
        // Needed only in this branch: here the heading's text itself may change, so the author
        // column of descriptions has to follow. In the branch that matches by text it stays the
        // same.
        UpdateAuthorColumns(id);
        ++headingsUpdated;
        RefreshSeeFrom(id, rows.first().value(2), rows.first().value(3));
        return 0;
    }
    QList<QStringList> found;
    // Main headings are inserted with an empty HOS_NUM_GR, and COALESCE puts their own id in its
    // place. A row 12 with no group gives 12 and is a head; a row 15 of group 12 gives 12 and is a
    // see-from form.
    if (!Sql::Rows(Main(), QStringLiteral("SELECT HOS_ID, COALESCE(HOS_NUM_GR, HOS_ID) FROM HASLA_OS WHERE HOS_DODAT = %1 AND HOS_TEKST = %2")
                               .arg(Q(prefix), Q(rest)),
                   found, &m_headingError)) {
        failed = 1;
        return 0;
    }
    if (!found.isEmpty()) {
        const int id = found.first().value(0).toInt();
        if (found.first().value(1).toInt() == id) {
            // The head of its group: it takes the record's number, text and date.
            if (!Sql::Exec(Main(), QStringLiteral("UPDATE HASLA_OS SET HOS_DANE = %1, HOS_NUMER = %2, HOS_DATE = %3 WHERE HOS_ID = %4")
                                       .arg(Q(recordText), Q(recordNumber), Q(recordDate),
                                            QString::number(id)), &m_headingError)) {
                failed = 1;
                return 0;
            }
            QList<QStringList> again;
            // The search by text fetched only ids, so the catalogue letter and document type that
            // the see-from rows take over are read now. A missing row counts as a failure.
            if (!Sql::Rows(Main(), QStringLiteral("SELECT HOS_KATAL, HOS_TYP_DOK FROM HASLA_OS WHERE HOS_ID = %1").arg(id), again, &m_headingError) || again.isEmpty()) {
                failed = 1;
                return 0;
            }
            ++headingsUpdated;
            RefreshSeeFrom(id, again.first().value(0), again.first().value(1));
            return 0;
        }
        // A see-from form of another heading: replaced only when no description uses it.
        int uses = 0;
        if (!Sql::ScalarInt(Main(), QStringLiteral("SELECT count(*) FROM WYST_HOS WHERE WST_HOS_ID = %1").arg(id), uses, nullptr, &m_headingError)) {
            failed = 1;
            return 0;
        }
        // The record is then passed over: nothing is written, and it counts neither as added nor
        // as failed.
        if (uses > 0)
            return 0;
        // Frees the text for the INSERT below, which stores the same form as the head of a group
        // of its own.
        if (!Sql::Exec(Main(), QStringLiteral("DELETE FROM HASLA_OS WHERE HOS_ID = %1").arg(id), &m_headingError)) {
            failed = 1;
            return 0;
        }
    }
    int id = 0;
    // A result that is not a positive id counts as a failure too, since the see-from rows below
    // need it as their group number.
    if (!Sql::ScalarInt(Main(),
                        QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, HOS_ICON, "
                                       "HOS_NUMER, HOS_DATE) VALUES ('F', NULL, 'F', %1, %2, %3, '100000000', 2, %4, %5) RETURNING HOS_ID")
                            .arg(Q(prefix), Q(rest), Q(recordText), Q(recordNumber), Q(recordDate)),
                        id, nullptr, &m_headingError)
        || id <= 0) {
        failed = 1;
        return 0;
    }
    m_lastMainId = id;
    for (const QString& form : seeFromList) {
        QString p, r;
        SplitTerm(form, r, p);
        if (!Sql::Exec(Main(), QStringLiteral("INSERT INTO HASLA_OS (HOS_FLAGA, HOS_NUM_GR, HOS_KATAL, HOS_DODAT, HOS_TEKST, HOS_DANE, HOS_TYP_DOK, "
                                              "HOS_ICON, HOS_NUMER, HOS_DATE) SELECT 'F', %1, 'F', %2, %3, '', '100000000', 0, NULL, %4 "
                                              "WHERE NOT EXISTS (SELECT 1 FROM HASLA_OS WHERE HOS_DODAT = %2 AND HOS_TEKST = %3)")
                                   .arg(QString::number(id), Q(p.left(9)), Q(r.left(100)), Q(recordDate)), &m_headingError)) {
            failed = 1;
            return 0;
        }
    }
    return 1;
}

// Copies the new partA, cut to 50 characters, into the descriptions linked to the heading. Being
// linked is not enough, as the link may come from another field: the description's text must also
// name the heading in its 100 field. A failure only sets failed, and the caller's transaction is
// then rolled back.
void Import::UpdateAuthorColumns(int headingId)
{
    // The reference of a main entry to the heading is the whole subfield "100  a" + id: the id must not
    // be followed by a further digit (heading 12 is not heading 123).
    if (!Sql::Exec(Main(), QStringLiteral("UPDATE OPIS SET OPIS_AUTOR = %1 WHERE OPIS_ID IN (SELECT WST_OPIS_ID FROM WYST_HOS WHERE WST_HOS_ID = %2) "
                                          "AND OPIS_DANE::text ~ %3")
                               .arg(Q(partA.left(50)),
                                    QString::number(headingId),
                                    Q(QStringLiteral("100  a%1([^0-9]|$)").arg(headingId))), &m_headingError))
        failed = 1;
}
