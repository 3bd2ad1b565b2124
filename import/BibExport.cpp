/*
 * Writes subject headings or catalogue descriptions from the database to a tagged text file, one
 * block of lines for each record. Start runs Run on a worker thread; Run picks the export, and
 * ExportRecords does the shared work of counting, fetching, building, writing and reporting. A
 * record is built from its stored fields: marks are added, dictionary keys give way to texts, and
 * descriptions get punctuation. The builders report problems through members that ExportRecords
 * looks at after each record. Progress and the cancel request cross threads through atomics and a
 * lock.
 */
#include "BibExport.h"

#include "ImportCodePage.h"
#include "MarcText.h"
#include "WorkerThread.h"

#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QRegularExpression>

#include <memory>

namespace {

// Separates the fields of a stored record as well as the lines of the file.
const QString kCrLf = QStringLiteral("\r\n");
const QString kWait = QStringLiteral("Proszę czekać...");

struct Subfield {
    QChar code;
    QString value;
};

// The subfields of a line "TTTII$a... $b...": marks are "$" at the start and "$" after blanks.
QList<Subfield> Subfields(const QString& line)
{
    QList<Subfield> out;
    // The first five characters are the tag and two indicators.
    const QString body = line.mid(5);
    // A "$" directly after other text is content and starts no subfield. The blanks before a mark
    // belong to the mark, so they do not end up in the value before it.
    static const QRegularExpression mark(QStringLiteral("(?:^| +)\\$"));
    QList<qsizetype> starts, ends;
    auto it = mark.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        starts << m.capturedEnd();
        ends << m.capturedStart();
    }
    for (int i = 0; i < starts.size(); ++i) {
        const qsizetype begin = starts[i];
        // A value ends where the next mark begins. In "$aTitle $cResp" the marks cover 0..1 and
        // 7..9, so the first subfield has code "a" and the five characters "Title".
        const qsizetype end = i + 1 < starts.size() ? ends[i + 1] : body.size();
        // A "$" at the very end of the line has no code after it and gives no subfield.
        if (begin >= body.size())
            continue;
        out.append({body.at(begin), body.mid(begin + 1, end - begin - 1)});
    }
    return out;
}

// Removes blanks only; tabs and other white space stay, unlike with trimmed().
void TrimRight(QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == QLatin1Char(' '))
        --n;
    text.truncate(n);
}

// The value of the first subfield with the code ("" when none).
QString Value(const QList<Subfield>& subs, QChar code)
{
    for (const Subfield& s : subs)
        if (s.code == code)
            return s.value;
    return QString();
}

// "24510aTitle\rcResp" as "24510$aTitle $cResp", every value with the marks of the text form escaped
// (MarcText), so that the import reads each value back as it was.
QString MarkSubfields(const QString& field)
{
    // Too short to hold a tag and both indicators, so there is nothing to mark.
    if (field.size() < 5)
        return field;
    QString line = field.left(5);
    bool first = true;
    for (const QString& subfield : field.mid(5).split(QLatin1Char('\r'))) {
        // The first mark follows the indicators directly; later ones need the blank, or Subfields
        // would read them as content.
        line += first ? QStringLiteral("$") : QStringLiteral(" $");
        // The code letter stays as it is and only the value is escaped.
        line += subfield.left(1) + MarcText::Escape(subfield.mid(1));
        first = false;
    }
    return line;
}

// Whether a value of the record text field ("24510aTitle\rcResp") begins or ends with a blank: the
// file's subfield marks (" $") and the import take blanks at a value's ends away.
bool HasEdgeBlanks(const QString& field)
{
    for (const QString& subfield : field.mid(5).split(QLatin1Char('\r'))) {
        // The first character is the subfield code, so the value starts after it.
        const QString value = subfield.mid(1);
        if (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()))
            return true;
    }
    return false;
}

// The keys of records as one text: "1, 5".
QString KeyList(const QList<int>& keys)
{
    QStringList texts;
    for (int key : keys)
        texts << QString::number(key);
    return texts.join(QStringLiteral(", "));
}

// A heading's text as subfields: escaped, each " - " between its parts a new subfield x.
QString HeadingSubfields(const QString& text)
{
    // Escaping comes first, because the " $x" marks put in afterwards must remain marks. "Polska -
    // historia" becomes "Polska $xhistoria".
    return MarcText::Escape(text).replace(QStringLiteral(" - "), QStringLiteral(" $x"));
}

} // namespace

CBibExport::CBibExport() = default;

// Waits until a running export has ended by itself; no cancel is requested here. Destroying a
// std::thread that is still joinable would terminate the program.
CBibExport::~CBibExport()
{
    if (m_thread.joinable())
        m_thread.join();
}

QString CBibExport::Label() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_label;
}

QString CBibExport::Count() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

// Sets both texts under one lock, since the worker writes them while another thread may be reading
// them through Label and Count.
void CBibExport::SetLabel(const QString& label, const QString& count)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_label = label;
    m_count = count;
}

// Runs on the thread of the export, so after Start a callback in askYesNo is called on the worker
// thread. The same holds for message in Tell and for finished in Run.
void CBibExport::Ask(const QString& text, bool& yes)
{
    yes = askYesNo ? askYesNo(text) : VeyMessageBox(text, Vey::MB_YESNO | Vey::MB_ICONQUESTION) == Vey::IDYES;
}

void CBibExport::Tell(const QString& text)
{
    if (message)
        message(text);
    else
        VeyMessageBox(text, Vey::MB_OK | Vey::MB_ICONEXCLAMATION);
}

// Returns false while an export is running. The result of the export itself is not passed on by
// the thread; only a direct call of Run returns it.
bool CBibExport::Start(const QString& path, int kind, const QString& selection)
{
    if (m_running.load())
        return false;
    // The last worker may have ended without being joined, and assigning to a joinable std::thread
    // terminates the program.
    if (m_thread.joinable())
        m_thread.join();
    // Set before the thread exists, so that a second Start is refused even if the worker has not
    // begun yet.
    m_running = true;
    m_cancelRequest = false;
    // The arguments are captured by value because the worker outlives this call.
    m_thread = std::thread([this, path, kind, selection] { Run(path, kind, selection); });
    return true;
}

bool CBibExport::Wait(int milliseconds)
{
    return WaitForWorker(m_running, m_thread, milliseconds);
}

// Does the whole export on the calling thread. It sets m_running itself, so a direct call counts
// as running too; unlike Start it does not clear an earlier cancel request.
bool CBibExport::Run(const QString& path, int kind, const QString& selection)
{
    m_running = true;
    m_written = 0;
    m_barPos = 0;
    bool done = false;
    switch (kind) {
    case Headings: done = ExportHeadings(path); break;
    case DescriptionsByKind:
    case DescriptionsOfStatement: done = ExportDescriptions(path, kind, selection); break;
    default: Tell(QStringLiteral("Błąd identyfikacji rodzaju eksportu")); break;
    }
    // Called while m_running is still true: a Start from within this callback is refused.
    if (finished)
        finished();
    m_running = false;
    return done;
}

// Takes the request and clears it in one step, so one request asks one question. After "no" the
// export goes on until the next request.
bool CBibExport::CancelRequested()
{
    if (!m_cancelRequest.exchange(false))
        return false;
    bool yes = false;
    Ask(QStringLiteral("Czy przerwać eksport?       "), yes);
    return yes;
}

QString CBibExport::ProgramVersionText(int version)
{
    QString text = QString::number(version);
    // The last two digits are the minor part: 512 gives "5.12.8", while 42 has no third digit and
    // gives "42.8".
    if (text.size() > 2)
        text.insert(text.size() - 2, QLatin1Char('.'));
    return text + QStringLiteral(".8");
}

QString CBibExport::FirstLine(const QString& key) const
{
    return QStringLiteral("001  $avvey") + installationId + QLatin1Char('-') + key;
}

QString CBibExport::LastLine() const
{
    return QStringLiteral("997  $a") + ProgramVersionText(programVersion) + QStringLiteral(" $b") + databaseVersionText;
}

// Turns the seven choices into the flag text that DescriptionQuery reads by the same positions.
// With only kinds[0] and kinds[6] set the result is "1000000110", which selects the types
// beginning with 1 and 8.
QString CBibExport::KindFlags(const bool kinds[7])
{
    QString flags = QStringLiteral("1000000000");
    static const int positions[7] = {7, 6, 5, 4, 3, 2, 8};
    for (int i = 0; i < 7; ++i)
        if (kinds[i])
            flags[positions[i]] = QLatin1Char('1');
    return flags;
}

// The counting and the reading query are built here from the same joins and conditions, so the
// number of rows announced fits the rows then read.
QString CBibExport::DescriptionQuery(int kind, const QString& selection, bool count)
{
    const QString what = count ? QStringLiteral("count(*)") : QStringLiteral("O.OPIS_ID, O.OPIS_TYP, O.OPIS_DANE");
    QString sql = QStringLiteral("SELECT %1 FROM OPIS O").arg(what);
    if (kind == DescriptionsOfStatement) {
        // The statement is found by its name, which goes in as a quoted literal so that an
        // apostrophe in it cannot end the SQL string.
        sql += QStringLiteral(" JOIN WYST_ZST W ON W.WST_OPIS_ID = O.OPIS_ID JOIN ZESTAW Z ON Z.ZST_ID = W.WST_ZST_ID"
                              " WHERE Z.ZST_NAZWA = %1 AND O.OPIS_TYP < 70")
                   .arg(Sql::QuoteLiteral(selection));
    } else {
        // Positions 8, 7 ... 2 of the flags: cartographic, books, sound, film, electronic, music, card file.
        static const int positions[7] = {8, 7, 6, 5, 4, 3, 2};
        static const char* const majors[7] = {"8", "1", "2", "3", "4", "5", "6"};
        QStringList conditions;
        // A selection too short to hold a position counts as not chosen there. The kind is the
        // first digit of the type, hence the comparison of the type as text.
        for (int i = 0; i < 7; ++i)
            if (selection.size() > positions[i] && selection.at(positions[i]) == QLatin1Char('1'))
                conditions << QStringLiteral("(CAST(O.OPIS_TYP AS text) LIKE '%1%')").arg(QLatin1String(majors[i]));
        // With no kind chosen there is no WHERE at all, and every description is selected.
        if (!conditions.isEmpty())
            sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" OR "));
    }
    // Left out when counting: PostgreSQL rejects ordering a bare count(*) by a column that is not
    // grouped.
    if (!count)
        sql += QStringLiteral(" ORDER BY O.OPIS_ID");
    return sql;
}

bool CBibExport::WriteRecord(QFileDevice& file, const QString& record)
{
    // The leading line break puts an empty line before each record, the first one included.
    const QByteArray bytes = ImportCodePage::EncodeCp1250(kCrLf + record);
    // Flushed after each record, so that a full disk shows at the record that did not fit and
    // m_written counts only records handed over to the file.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        Tell(QStringLiteral("Eksport danych został przerwany!\nNie można zapisać danych do pliku.\n"
                            "Sprawdź, czy jest wolne miejsce na dysku."));
        return false;
    }
    ++m_written;
    return true;
}

// Rebuilds a heading from its stored fields, with references as the only source of its 450 lines.
// As a side effect it sets m_edgeBlanks, which the caller clears before each record.
QString CBibExport::BuildHeadingRecord(int id, const QString& data, const QStringList& references) const
{
    QStringList refLines;
    for (const QString& r : references)
        refLines << QStringLiteral("450  $a") + HeadingSubfields(r);
    QString out;
    bool refsWritten = false;
    for (const QString& field : data.split(kCrLf)) {
        if (field.size() < 3)
            continue;
        const QString tag = field.left(3);
        // Stored 450 fields are dropped, since the lines made from references take their place.
        if (tag == QLatin1String("450"))
            continue;
        // The stored 001 is replaced by FirstLine, so blanks in it are of no concern.
        if (tag != QLatin1String("001") && HasEdgeBlanks(field))
            m_edgeBlanks = true;
        // The references go before the first 550, which keeps the tags in order; a heading without
        // a 550 gets them after its last field.
        if (tag == QLatin1String("550") && !refsWritten) {
            for (const QString& l : refLines)
                out += l + kCrLf;
            refsWritten = true;
        }
        out += (tag == QLatin1String("001") ? FirstLine(QString::number(id)) : MarkSubfields(field)) + kCrLf;
    }
    if (!refsWritten)
        for (const QString& l : refLines)
            out += l + kCrLf;
    return out + LastLine() + kCrLf;
}

// Returns the prefix and text of a dictionary row. A null result tells the caller to drop the
// field and has three causes: a key that is 0 or no number, which is not reported; a missing row,
// which adds the tag to m_leftOut; and a failed read, which sets m_readError and so ends the
// export. A table name other than HASLA_OS and SERIA reads SLOWA_KL.
QString CBibExport::Lookup(const QString& table, const QString& key, const QString& tag) const
{
    const int id = key.trimmed().toInt();
    if (id == 0)
        return QString();
    QString sql;
    if (table == QLatin1String("HASLA_OS"))
        sql = QStringLiteral("SELECT HOS_DODAT || HOS_TEKST FROM HASLA_OS WHERE HOS_ID = %1");
    else if (table == QLatin1String("SERIA"))
        sql = QStringLiteral("SELECT SER_DODAT || SER_TEKST FROM SERIA WHERE SER_ID = %1");
    else
        sql = QStringLiteral("SELECT SKL_DODAT || SKL_TEKST FROM SLOWA_KL WHERE SKL_ID = %1");
    QString text, error;
    bool noRow = false;
    if (!Sql::Scalar(connection, sql.arg(id), text, &noRow, &error)) {
        // Keeps the first error, since the builder goes on with its other fields and may fail
        // again.
        if (m_readError.isEmpty())
            m_readError = error.isEmpty() ? QStringLiteral("Brak połączenia z bazą danych") : error;
        return QString();
    }
    if (noRow) {
        // A tag is named once for a record, however many of its fields were dropped.
        if (!m_leftOut.contains(tag))
            m_leftOut << tag;
        return QString();
    }
    // A row whose text is null must not look like a missing one: callers test isNull(), and an
    // empty literal is not null.
    return text.isNull() ? QStringLiteral("") : text;
}

// Puts the subfields of a title in the order a, h, b, n, p, c and joins all n values, and all p
// values, into one each. "24510$aA $nCz. 1 $pX $nT. 2 $cR" becomes "24510$aA $nCz. 1. T. 2 $pX
// $cR" with one blank at the end. The values are already escaped and stay so.
QString CBibExport::Regroup245(const QString& line)
{
    const QList<Subfield> subs = Subfields(line);
    QString out = line.left(5);
    bool first = true;
    auto add = [&](QChar code, const QString& value) {
        // The blank after each value serves as the one before the next mark; Punctuate removes the
        // last one.
        out += (first ? QStringLiteral("$") : QStringLiteral("$")) + code + value + QLatin1Char(' ');
        first = false;
    };
    for (const char code : {'a', 'h', 'b', 'n', 'p', 'c'}) {
        QStringList values;
        for (const Subfield& s : subs)
            if (s.code == QLatin1Char(code))
                values << s.value.trimmed();
        if (values.isEmpty())
            continue;
        if (code == 'n' || code == 'p')
            add(QLatin1Char(code), values.join(QStringLiteral(". ")));
        else
            for (const QString& v : values)
                add(QLatin1Char(code), v);
    }
    // Codes outside the fixed order follow at the end in their old sequence, so none is lost.
    for (const Subfield& s : subs)
        if (!QStringLiteral("ahbnpc").contains(s.code))
            add(s.code, s.value);
    return out;
}

// Puts punctuation between the subfields, before the "$" marks: "24510$aTitle $bRest $cResp"
// becomes "24510$aTitle : $bRest / $cResp.". Four tags get only a full stop, five are rebuilt
// subfield by subfield, and lines with other tags come back unchanged.
QString CBibExport::Punctuate(const QString& line)
{
    const QString tag = line.left(3);
    static const QStringList fullStopOnly = {QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("520"),
                                             QStringLiteral("830")};
    if (fullStopOnly.contains(tag))
        return line + QLatin1Char('.');
    const bool t245 = tag == QLatin1String("245"), t260 = tag == QLatin1String("260"), t300 = tag == QLatin1String("300"),
               t240 = tag == QLatin1String("240"), t501 = tag == QLatin1String("501");
    if (!t245 && !t260 && !t300 && !t240 && !t501)
        return line;

    QString out = line.left(5);
    bool open = false, first = true, xAfterOpen = false, afterIndicator = false;
    for (const Subfield& s : Subfields(line)) {
        // Blank indicators lie within the first five characters and must survive, so trimming
        // starts only once a subfield has been added.
        if (out.size() > 5)
            TrimRight(out);
        const char c = s.code.toLatin1();
        QString mark;
        bool listed = true;
        // The first of the codes f, l, o, s and k opens a parenthesis; later ones stay inside it,
        // with " ; " before f, l, o and s. "24010$aA $l1 $s2" becomes "24010$aA ($l1 ; $s2)".
        auto parenthesised = [&](bool semicolonWhenOpen) {
            if (!open) {
                open = true;
                return QStringLiteral(" ($");
            }
            return semicolonWhenOpen ? QStringLiteral(" ; $") : QStringLiteral("$");
        };
        // Whatever its code, the first subfield gets a plain mark, so it opens no parenthesis
        // either.
        if (first) {
            mark = QStringLiteral("$");
        } else if (t245) {
            switch (c) {
            case 'a': mark = QStringLiteral("$"); break;
            case 'b': mark = QStringLiteral(" : $"); break;
            case 'c': mark = QStringLiteral(" / $"); break;
            case 'n': mark = QStringLiteral(". $"); break;
            case 'p': mark = QStringLiteral(", $"); break;
            // The statement of responsibility of a part: glued to the text before as an unlisted code, it
            // would be lost.
            case 'r': mark = QStringLiteral(" / $"); break;
            default: listed = false;
            }
        } else if (t260) {
            switch (c) {
            case 'a': mark = QStringLiteral("$"); break;
            case 'b': mark = QStringLiteral(" : $"); break;
            case 'c': mark = QStringLiteral(", $"); break;
            default: listed = false;
            }
        } else if (t300) {
            switch (c) {
            case 'a': mark = QStringLiteral("$"); break;
            case 'b': mark = QStringLiteral(" : $"); break;
            case 'c': mark = QStringLiteral(" ; $"); break;
            case 'e': mark = QStringLiteral(" + $"); break;
            default: listed = false;
            }
        } else {
            switch (c) {
            case 'a': mark = QStringLiteral("$"); break;
            case 'b':
                // A title directly after the indicator subfield belongs to it, so no full stop
                // comes between them.
                if (t501)
                    mark = afterIndicator ? QStringLiteral(" $") : QStringLiteral(". $");
                else
                    listed = false;
                break;
            case 'c':
                if (t501)
                    mark = QStringLiteral(" / $");
                else
                    listed = false;
                break;
            case 'f':
            case 'l':
            case 'o':
            case 's': mark = parenthesised(true); break;
            case 'k': mark = parenthesised(false); break;
            case 'm':
            case 'n':
            case 'p':
            case 'r': mark = QStringLiteral(". $"); break;
            case 'x':
                if (t501) {
                    // An x ends the uniform title before it, so an open parenthesis is closed
                    // first and a later title can open its own.
                    mark = open ? QStringLiteral(") $") : QStringLiteral(" $");
                    if (open)
                        xAfterOpen = true;
                    open = false;
                } else {
                    listed = false;
                }
                break;
            case '0':
                // The indicator of the uniform title (empty or a digit) stays a subfield of its own before it:
                // glued to the value before, it would end a personal name.
                if (t501)
                    mark = QStringLiteral(" $");
                else
                    listed = false;
                break;
            default: listed = false;
            }
        }
        // A code not listed for the tag loses its "$": letter and value are joined to the text
        // before.
        out += listed ? mark + s.code + s.value : s.code + s.value;
        first = false;
        // Holds for the next subfield only, as it is worked out anew on each pass.
        afterIndicator = t501 && c == '0';
    }
    Q_UNUSED(xAfterOpen);
    // The endings differ by tag: 240 gets just the closing parenthesis, 501 the parenthesis and a
    // full stop, the others a full stop. The trim for 245 takes away the blank that Regroup245
    // leaves.
    if (t245) {
        TrimRight(out);
        out += QLatin1Char('.');
    } else if (t240) {
        if (open)
            out += QLatin1Char(')');
    } else if (t501) {
        if (open)
            out += QLatin1Char(')');
        out += QLatin1Char('.');
    } else {
        out += QLatin1Char('.');
    }
    return out;
}

// Goes through the stored fields in order, replaces dictionary keys by their texts, adds a 900
// line when there is none and punctuates at the end. A field whose heading or series cannot be
// looked up is left out. Like BuildHeadingRecord it reports through m_edgeBlanks, and through
// Lookup it can also set m_leftOut and m_readError.
QString CBibExport::BuildDescriptionRecord(int id, int type, const QString& data) const
{
    QStringList lines;
    bool has900 = false;
    int insertAt = -1;
    for (const QString& field : data.split(kCrLf)) {
        if (field.size() < 3)
            continue;
        const QString tag = field.left(3);
        if (tag == QLatin1String("900"))
            has900 = true;
        if (tag != QLatin1String("001") && HasEdgeBlanks(field))
            m_edgeBlanks = true;
        // Remembers where a missing 900 belongs, before the first tag from 901 up. Only lines
        // already kept are counted, so fields dropped earlier do not shift the place.
        if (insertAt < 0 && tag.toInt() >= 901)
            insertAt = int(lines.size());
        QString line = MarkSubfields(field);
        if (tag == QLatin1String("001")) {
            // Here the key is padded to seven digits, 123 giving "0000123"; heading records use
            // the plain number.
            line = FirstLine(QStringLiteral("%1").arg(id, 7, 10, QLatin1Char('0')));
        } else if (tag == QLatin1String("100") || tag == QLatin1String("700")) {
            // Subfield a holds the key of the person's heading. The new line consists of the
            // looked-up text alone, with blank indicators and no other subfields.
            const QString text = Lookup(QStringLiteral("HASLA_OS"), Value(Subfields(line), QLatin1Char('a')), tag);
            if (text.isNull())
                continue;
            line = tag + QStringLiteral("  $a") + MarcText::Escape(text);
        } else if (tag == QLatin1String("245")) {
            // Types ending in 1 qualify, except those from 60 to 80: 11 and 81 do, 12, 61 and 71
            // do not.
            const bool multiPartLevel = (type < 60 || type > 80) && type % 10 == 1;
            if (multiPartLevel && (line.contains(QStringLiteral(" $n")) || line.contains(QStringLiteral(" $p"))))
                line = Regroup245(line);
        } else if (tag == QLatin1String("501")) {
            QString rebuilt = line.left(5);
            bool first = true;
            // Only x holds a key. The other values were escaped by MarkSubfields and are copied as
            // they are, while a looked-up name still has to be escaped.
            for (const Subfield& s : Subfields(line)) {
                QString value = s.value;
                if (s.code == QLatin1Char('x')) {
                    value = Lookup(QStringLiteral("HASLA_OS"), s.value, tag);
                    if (value.isNull())
                        continue; // a heading no longer in its dictionary (named)
                    value = MarcText::Escape(value);
                }
                rebuilt += first ? QStringLiteral("$") : QStringLiteral(" $");
                rebuilt += s.code + value;
                // Cleared only after a subfield was written, so that when a leading x is dropped
                // the next one still gets the mark without a blank.
                first = false;
            }
            line = rebuilt;
        } else if (tag == QLatin1String("440")) {
            const qsizetype a = line.indexOf(QStringLiteral("$a"));
            const qsizetype x = line.indexOf(QStringLiteral(" $x"));
            if (a >= 0 && x > a) {
                // The key is the text between "$a" and " $x". In "440  $a17 $x3" these stand at 5
                // and 9, so two characters from 7 are read, "17", and " $x3" is added again behind
                // the title.
                const QString text = Lookup(QStringLiteral("SERIA"), line.mid(a + 2, x - a - 2), tag);
                // A series no longer in its dictionary: a field without its title would join its number
                // to the series before it (named).
                if (text.isNull())
                    continue;
                line = QStringLiteral("440  $a") + MarcText::Escape(text) + line.mid(x);
            }
        } else if (tag == QLatin1String("650")) {
            const QString text = Lookup(QStringLiteral("SLOWA_KL"), Value(Subfields(line), QLatin1Char('a')), tag);
            if (text.isNull())
                continue;
            // Only the looked-up text is written; its parts after " - " become x subfields.
            line = QStringLiteral("650  $a") + HeadingSubfields(text);
        }
        lines << line;
    }
    // The added line is "900  $c1" followed by the type, for example "900  $c111" for type 11.
    if (!has900) {
        const QString line = QStringLiteral("900  $c1") + QString::number(type);
        if (insertAt >= 0)
            lines.insert(insertAt, line);
        else
            lines << line;
    }
    // Punctuation has to wait until the keys are replaced: a key read back as "17." would no
    // longer convert to a number, and its field would be dropped.
    QString out;
    for (const QString& l : std::as_const(lines))
        out += (l.startsWith(QLatin1String("900  $c1")) ? l : Punctuate(l)) + kCrLf;
    return out + LastLine() + kCrLf;
}

void CBibExport::ReadFailed(const QString& diagnostics)
{
    SetLabel(QStringLiteral("Eksport danych został przerwany!"), QString());
    Tell(QStringLiteral("Eksport danych został przerwany!\nBłąd odczytu danych z bazy.\n\n") + diagnostics.trimmed());
}

namespace {

// The export file. A file is written under a temporary name beside the chosen one and takes its place
// only when the export has ended, so that a failed export leaves no file that looks whole. A device
// (no regular file) is written directly.
class ExportFile {
public:
    explicit ExportFile(const QString& path)
    {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            m_device = std::make_unique<QFile>(path);
        else {
            auto save = std::make_unique<QSaveFile>(path);
            // A folder where no other file can be made: the chosen file is written as it is.
            save->setDirectWriteFallback(true);
            m_device = std::move(save);
        }
    }
    bool Open() { return m_device->open(QIODevice::WriteOnly); }
    QFileDevice& Device() { return *m_device; }
    // Puts the written file in place; false when that fails.
    bool Keep()
    {
        // A QSaveFile has to be ended by commit or cancelWriting, not by close(); a plain QFile
        // has no commit, and closing it is enough.
        if (auto* save = qobject_cast<QSaveFile*>(m_device.get()))
            return save->commit();
        m_device->close();
        return true;
    }
    // Throws the written file away (a device keeps what it took).
    void Drop()
    {
        if (auto* save = qobject_cast<QSaveFile*>(m_device.get()))
            save->cancelWriting(); // the temporary file goes with the object
        else
            m_device->close();
    }

private:
    std::unique_ptr<QFileDevice> m_device;
};

} // namespace

// The shared course of both exports: count, open the file, read in blocks, build each row's text
// through record, write it, then put the file in place and tell what was lost. record returns a
// null text for a row that makes no record and reports a failed read through m_readError. True
// only when the export ran to its end.
bool CBibExport::ExportRecords(const QString& path, const QString& countSql, const QString& emptyText,
                               const QString& label, const QString& sql,
                               const std::function<QString(const CSQLQuery&, int)>& record)
{
    SetLabel(kWait, QString());
    // These lists and the error belong to one export; an error left from the last one would stop
    // this one at its first row.
    m_readError.clear();
    m_outsideCodePage.clear();
    m_withEdgeBlanks.clear();
    m_withLeftOut.clear();
    int rows = 0;
    QString error;
    if (!Sql::ScalarInt(connection, countSql, rows, nullptr, &error)) {
        ReadFailed(error);
        return false;
    }
    ExportFile file(path);
    // The count is tested first, so an empty selection does not touch the chosen file.
    if (rows == 0 || !file.Open()) {
        Tell(emptyText);
        return false;
    }
    m_barMax = rows;
    m_barPos = 0;
    SetLabel(label, QStringLiteral("0"));
    CSQLQuery q;
    q.SetConnection(connection);
    if (!q.Execute(sql, 50)) {
        file.Drop();
        ReadFailed(q.GetErrorText());
        return false;
    }
    int row = 0;
    bool cancelled = false, failed = false;
    int n = 0;
    // A block of 0 rows is the end of the data and a negative number an error, which is looked at
    // after the loop.
    while (!cancelled && !failed && (n = q.FetchNextBlock()) > 0) {
        for (int r = 0; r < n; ++r) {
            if (CancelRequested()) {
                cancelled = true;
                break;
            }
            // The bar counts rows read, the label records written. For headings they differ, as
            // rows that are references of another heading make no record.
            if (++row % 10 == 0) {
                // Rows added since the count could otherwise push the bar beyond its maximum.
                m_barPos = qMin(m_barMax.load(), m_barPos.load() + 10);
                SetLabel(label, QString::number(m_written.load()));
            }
            // The builders only ever set these two, so they are cleared before each record, or one
            // record's losses would be put down to the next.
            m_edgeBlanks = false;
            m_leftOut.clear();
            QString text = record(q, r);
            // Tested before the null text, because a failed read can also come back as a null text
            // and would then pass for a skipped row.
            if (!m_readError.isEmpty()) {
                error = m_readError;
                failed = true;
                break;
            }
            if (text.isNull())
                continue;
            // Letters stored decomposed (a letter and its combining mark) are written as code page 1250's
            // composed ones.
            text = text.normalized(QString::NormalizationForm_C);
            // Names the record with the tags of its dropped fields, for example "5 (100, 650)".
            if (!m_leftOut.isEmpty())
                m_withLeftOut << QStringLiteral("%1 (%2)").arg(QString::number(q.GetInt(0, r)), m_leftOut.join(QStringLiteral(", ")));
            // The file is in code page 1250: what it cannot hold is written as "?", and the record is named.
            if (ImportCodePage::ToCp1250Repertoire(text) != text)
                m_outsideCodePage << q.GetInt(0, r);
            if (m_edgeBlanks)
                m_withEdgeBlanks << q.GetInt(0, r);
            if (!WriteRecord(file.Device(), text)) {
                failed = true;
                break;
            }
        }
    }
    if (n < 0) {
        error = q.GetErrorText();
        failed = true;
    }
    // Reached after the end, a cancel or a failure alike.
    q.Close();
    if (failed) {
        // A write failure has told the user already.
        file.Drop();
        if (!error.isEmpty())
            ReadFailed(error);
        return false;
    }
    // A cancelled export comes here as well: the records written so far are put in place as the
    // file, although the method then returns false.
    if (!file.Keep()) {
        Tell(QStringLiteral("Eksport danych został przerwany!\nNie można zapisać danych do pliku.\n"
                            "Sprawdź, czy jest wolne miejsce na dysku."));
        return false;
    }
    // Told only once the file is in place, and after a cancel too, since these records are in the
    // file. The export counts as done in spite of them.
    if (!m_outsideCodePage.isEmpty())
        Tell(QStringLiteral("Znaki spoza strony kodowej Windows 1250 zapisano w pliku jako \"?\" (rekordów: %1).\n"
                            "Klucze rekordów: %2.")
                 .arg(QString::number(m_outsideCodePage.size()), KeyList(m_outsideCodePage)));
    if (!m_withEdgeBlanks.isEmpty())
        Tell(QStringLiteral("Odstępów na początku i na końcu wartości plik nie przenosi: zostaną pominięte przy imporcie "
                            "(rekordów: %1).\nKlucze rekordów: %2.")
                 .arg(QString::number(m_withEdgeBlanks.size()), KeyList(m_withEdgeBlanks)));
    if (!m_withLeftOut.isEmpty())
        Tell(QStringLiteral("Pól, których hasła lub serii nie ma już w słowniku, nie wyeksportowano (rekordów: %1).\n"
                            "Klucze rekordów (pola): %2.")
                 .arg(QString::number(m_withLeftOut.size()), m_withLeftOut.join(QStringLiteral(", "))));
    if (cancelled) {
        SetLabel(kWait, QString::number(m_written.load()));
        return false;
    }
    // Steps of ten leave a remainder: with 23 rows the loop stops at 20, and the bar is filled
    // here.
    m_barPos = m_barMax.load();
    SetLabel(label, QString::number(m_written.load()));
    return true;
}

bool CBibExport::ExportHeadings(const QString& path)
{
    // Only a heading's own row (SKL_WLASC = SKL_ID) makes a record; its references become 450 lines.
    return ExportRecords(
        path, QStringLiteral("SELECT count(*) FROM SLOWA_KL"), QStringLiteral("Słownik haseł przedmiotowych jest pusty!"),
        QStringLiteral("Ilość wyeksportowanych haseł:"),
        QStringLiteral("SELECT SKL_ID, SKL_WLASC, SKL_DANE FROM SLOWA_KL ORDER BY SKL_ID"),
        [this](const CSQLQuery& q, int r) {
            const int id = q.GetInt(0, r);
            // The row is a reference to another heading. A null text makes ExportRecords skip it
            // without counting it as written.
            if (id != q.GetInt(1, r))
                return QString();
            QList<QStringList> refs;
            QStringList references;
            QString error;
            if (!Sql::Rows(connection,
                           QStringLiteral("SELECT SKL_DODAT, SKL_TEKST FROM SLOWA_KL WHERE SKL_WLASC = %1 AND SKL_ID <> %1 "
                                          "ORDER BY SKL_ID")
                               .arg(id),
                           refs, &error)) {
                // The callback can return only a text, so the error travels through m_readError,
                // which ExportRecords tests right after the call.
                m_readError = error.isEmpty() ? QStringLiteral("Brak połączenia z bazą danych") : error;
                return QString();
            }
            for (const QStringList& ref : std::as_const(refs)) {
                const QString text = ref.value(0) + ref.value(1);
                // An empty reference would give a 450 line without a value.
                if (!text.isEmpty())
                    references << text;
            }
            return BuildHeadingRecord(id, q.GetString(2, r), references);
        });
}

bool CBibExport::ExportDescriptions(const QString& path, int kind, const QString& selection)
{
    // Both queries come from the same kind and selection; only the last argument tells counting
    // from reading.
    return ExportRecords(path, DescriptionQuery(kind, selection, true),
                         kind == DescriptionsByKind ? QStringLiteral("Brak danych do eksportu!")
                                                    : QStringLiteral("Wybrane zestawienie jest puste!"),
                         QStringLiteral("Ilość wyeksportowanych opisów:"), DescriptionQuery(kind, selection, false),
                         [this](const CSQLQuery& q, int r) {
                             return BuildDescriptionRecord(q.GetInt(0, r), q.GetInt(1, r), q.GetString(2, r));
                         });
}
