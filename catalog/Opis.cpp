// One description in memory: its construction, loading from the main database or the bank, clearing,
// its record text and small helpers. The reading of the fields is in OpisParse.cpp, the building of the
// record text in OpisBuild.cpp, the card in OpisCard.cpp, the dictionaries in OpisDictionary.cpp, the
// save of a new description in OpisSave.cpp and the index side in OpisIndexes.cpp.

#include "Opis.h"

#include "db/AppContext.h"
#include "db/CSQLConnection.h"
#include "db/Convert.h"
#include "db/Logger.h"
#include "RecordText.h"
#include "db/VeyMessageBox.h"

Opis::Opis()
    : rule(53, QLatin1Char('-'))
    , spaces(53, QLatin1Char(' '))
{
    areaSeparator = QStringLiteral(".\u00A0-");
    // A writer's position here becomes its kind, so the order has to agree with the
    // OpisIndexWriter constants that Writer() switches on.
    OpisIndexWriter* writers[] = {&titleIndex, &ukdIndex, &seriesIndex, &personIndex, &subjectIndex};
    for (int k = 0; k < 5; ++k) {
        writers[k]->kind = k;
        writers[k]->owner = this;
    }
}

Opis::~Opis()
{
    // Needed for the co-published items, which the list holds as plain pointers.
    Clear();
}

OpisIndexWriter* Opis::Writer(int kind)
{
    // Never returns null: a kind outside the four named ones gets the subject writer. Clear and
    // SetNewType reach all five writers by counting through 0 to 4.
    switch (kind) {
    case OpisIndexWriter::Titles: return &titleIndex;
    case OpisIndexWriter::Classification: return &ukdIndex;
    case OpisIndexWriter::Series: return &seriesIndex;
    case OpisIndexWriter::PersonalHeadings: return &personIndex;
    default: return &subjectIndex;
    }
}

void Opis::Report(const QString& text)
{
    // Kept in both modes, so a caller running quietly, where the text goes to the log instead of a
    // message box, can still fetch the reason.
    lastError = text;
    if (!quiet)
        VeyMessageBox(text, Vey::MB_OK);
    else
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(QStringLiteral("[Opis] ") + text);
}

// ---------------------------------------------------------------------------------------------------------
// Loading

Loaded Opis::Load(int descriptionId, CSQLConnection* conn, int newFlag)
{
    connection = conn;
    // ReadRow reads library rows through this member query, and InitFull takes the error text from
    // it.
    query.SetConnection(conn);
    return InitFull(descriptionId, newFlag);
}

// Reads the OPIS row of the id through source into the row members; failure names the failed step.
Loaded Opis::ReadRow(int descriptionId, CSQLConnection* source, bool bankColumns, QString* failure)
{
    // The words put into failure are matched by Init to choose its message; a changed word there
    // would end in the "does not exist" message.
    if (!source || (!source->m_connected && !source->Open())) {
        *failure = QStringLiteral("open");
        return Loaded::Failed;
    }
    // A library database below schema version 117 is not asked for this column, and variantTitleId
    // then becomes -1.
    const bool variantColumn = !bankColumns && VeyApp().m_schemaVersion >= 117;
    QString columns = bankColumns ? QStringLiteral("OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE")
                                  : QStringLiteral("OPIS_ID, OPIS_RKS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE");
    if (variantColumn)
        columns += QStringLiteral(", OPIS_TYTUL_ODMIENNY_ID");
    // The row's version comes with the row: a version read afterwards may be that of a later save.
    if (!bankColumns)
        columns += QStringLiteral(", xmin::text");
    // Bank rows are read through a local query, so the member query stays bound to the target
    // connection that LoadFromBank gave it.
    CSQLQuery bankQuery;
    CSQLQuery& q = bankColumns ? bankQuery : query;
    q.SetConnection(source);
    if (!q.Execute(QStringLiteral("SELECT %1 FROM OPIS WHERE OPIS_ID = %2").arg(columns, QString::number(descriptionId)), 1)) {
        *failure = QStringLiteral("query");
        q.Close();
        return Loaded::Failed;
    }
    // No row and a failed read are kept apart: End gives NoRow, anything else but a row gives
    // Failed. The query is closed on each of these paths.
    if (const Fetched first = q.ToFirst(); first != Fetched::Row) {
        *failure = first == Fetched::End ? QStringLiteral("norow") : QStringLiteral("query");
        q.Close();
        return first == Fetched::End ? Loaded::NoRow : Loaded::Failed;
    }
    if (bankColumns) {
        bookKindNull = true;
        typeCode = q.GetInt(1);
        recordText = q.GetString(4);
    } else {
        // With a null column bookKindId keeps its former value, so bookKindNull must be checked
        // before bookKindId is used.
        bookKindNull = q.IsNull(1);
        if (!bookKindNull)
            bookKindId = q.GetInt(1);
        typeCode = q.GetInt(2);
        storedAuthor = q.GetString(4);
        recordText = q.GetString(5);
        // Positions follow the column list built above: with the variant title at 6 the row
        // version is at 7, without it the version moves up to 6. A new column has to be counted in
        // here too.
        variantTitleId = (!variantColumn || q.IsNull(6)) ? -1 : q.GetInt(6);
        rowVersion = q.GetString(variantColumn ? 7 : 6);
    }
    q.Close();
    return Loaded::Row;
}

Loaded Opis::InitFull(int descriptionId, int newFlag)
{
    id = descriptionId;
    isNew = newFlag != 0;
    idText = QString::number(descriptionId);
    QString failure;
    const Loaded read = ReadRow(descriptionId, connection, false, &failure);
    // Only a failed read is logged, and no message box is shown. A missing row is returned
    // silently, so the caller must act on the result; the fields are parsed only when a row came.
    if (read == Loaded::Failed)
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("[Opis] odczyt opisu o id = ") + idText + QStringLiteral(": ") + query.GetErrorText());
    if (read != Loaded::Row)
        return read;
    ParseFields();
    return Loaded::Row;
}

Loaded Opis::LoadFromBank(int descriptionId, CSQLConnection* target, CSQLConnection* source, int newFlag)
{
    // Clearing first keeps texts, headings and co-published works of the previous description out
    // of the one being loaded. The target becomes the object's connection, while the source serves
    // only to read the row.
    Clear();
    connection = target;
    query.SetConnection(target);
    return Init(descriptionId, newFlag, source);
}

Loaded Opis::Init(int descriptionId, int newFlag, CSQLConnection* source)
{
    id = descriptionId;
    isNew = newFlag != 0;
    idText = QString::number(descriptionId);
    QString failure;
    // Loaded::Failed covers both a connection that would not open and a query that failed, so the
    // message is chosen by the failure word and not by the result.
    if (const Loaded read = ReadRow(descriptionId, source, true, &failure); read != Loaded::Row) {
        if (failure == QLatin1String("open"))
            Report(QStringLiteral("Opis.Init: Błąd otwarcia tabeli"));
        else if (failure == QLatin1String("query"))
            Report(QStringLiteral("Opis.Init: Błąd pobrania danych"));
        else
            Report(QStringLiteral("Opis.Init: Opis o id = ") + idText + QStringLiteral(" nie istnieje."));
        return read;
    }
    ParseFieldsShort();
    return Loaded::Row;
}

// A description some dictionary text of which could not be read holds less than the stored one: a save
// would write the missing headings away (or add them anew as empty ones). Refused, with the reason.
bool Opis::RefusePartialSave()
{
    // True means refused: the caller must then stop the save. The user or the log has already been
    // told why.
    if (!lookupFailed)
        return false;
    Report(QStringLiteral("Opis o id = %1 nie został odczytany w całości i nie może być zapisany.").arg(idText));
    return true;
}

void Opis::SetNewType(int major, int level, CSQLConnection* conn)
{
    isNew = true;
    connection = conn;
    // The type code is the major type followed by the level: major 2 with level 3 gives 23, and
    // level 0 or below gives 20. Texts and lines already held are kept, so a loaded description
    // can carry on as a new one.
    typeCode = level > 0 ? major * 10 + level : major * 10;
    // A new description has no stored links: what the writers held belongs to the one before.
    for (int k = 0; k < 5; ++k)
        Writer(k)->ClearTerms();
}

void Opis::InitNew(int major, int level, CSQLConnection* conn)
{
    // Reads no row from the database: ParseFields runs on what the object already holds, with the
    // type and connection set beforehand. Unlike SetNewType, this leaves isNew false.
    linesPreset = true;
    bookKindNull = true;
    isNew = false;
    connection = conn;
    query.SetConnection(conn);
    typeCode = level > 0 ? major * 10 + level : major * 10;
    ParseFields();
}

void Opis::DeleteCoPublished()
{
    // The items are destroyed first and the list emptied right after, since until then it holds
    // pointers to deleted objects. Clear may therefore run again, as it does from the destructor.
    qDeleteAll(coPublished);
    coPublished.clear();
}

void Opis::Clear()
{
    // Empties the content of the description but not its identity: id, type code, record text, row
    // version and connection keep their values until the next load sets them.
    DeleteCoPublished();
    for (int k = 0; k < 5; ++k)
        Writer(k)->ClearTerms();
    lines.clear();
    subjects.clear();
    authors.clear();
    isbnList.clear();
    series.RemoveAll();
    series2.RemoveAll();
    // A text member missing from this list would carry its value over into the next description
    // loaded into the same object.
    QString* texts[] = {&coordinates2, &scale2, &coordinates, &scale, &variantTitle, &titleSkipChars,
                        &publisherNumber2, &publisherNumber, &callNumber, &numbering, &title, &responsibility,
                        &titleAddition, &titleAddition2, &edition, &place, &publisher, &date, &extent,
                        &illustrations, &dimensions, &accompanying, &periodicalPhysical, &edition2, &place2,
                        &publisher2, &date2, &extent2, &illustrations2, &dimensions2, &accompanying2, &seriesText,
                        &notes, &isbn, &ukd, &annotation, &issn, &seriesText2, &notes2, &isbn2, &volumeNumber,
                        &volumeTitle, &volumeResponsibility, &hostTitle, &hostResponsibility, &hostVolume,
                        &sourceYear, &sourceNumber, &sourcePages, &fileType, &musicPresentation, &uniformTitle,
                        &uniformSkipChars, &uniformMedium, &uniformNumber, &uniformPartName, &uniformKey,
                        &uniformForm, &uniformVersion, &uniformLanguage, &uniformArranged, &uniformDate};
    for (QString* t : texts)
        t->clear();
    // Without this reset, one incomplete load would make RefusePartialSave turn down the
    // descriptions loaded later into this object.
    lookupFailed = false;
    missingHeadings.clear();
    heldHeadings.clear();
}

// ---------------------------------------------------------------------------------------------------------
// Record text

void Opis::SplitRecordText()
{
    // Nothing is returned, so a caller learns of a failed split only through lastError and the
    // report.
    if (!RecordText::Split(recordText, lines))
        Report(QStringLiteral("Brak danych w rekordzie opisu"));
}

QString Opis::JoinRecordText() const
{
    // Joins the lines as they stand; changes made to the members since the lines were built are
    // not picked up here, whereas GetMarcText calls BuildMarcLines first.
    return RecordText::Join(lines);
}

QString Opis::GetMarcText()
{
    // Rebuilds the lines held by the object, which is why this method is not const. Every line,
    // the last included, ends with CR LF.
    BuildMarcLines();
    QString text;
    for (const QString& e : lines)
        text += e + QStringLiteral("\r\n");
    return text;
}

// ---------------------------------------------------------------------------------------------------------
// Helpers

void Opis::SplitHeadingText(const QString& heading, QString& text, QString& prefix)
{
    // The parts are appended to text and prefix, not assigned, so the caller passes empty strings
    // to get this heading alone, or filled ones to collect several.
    QString t, p;
    SplitNumberPrefix(heading, t, p);
    prefix += p;
    text += t;
}

QString Opis::TypDokFlags(int code)
{
    // Integer division drops the level, so 20 and 23 both give the flags of major type 2.
    return OpisIndexWriter::WithKindFlag(QString(), code / 10);
}

QString Opis::GetTypDokFlags() const
{
    return TypDokFlags(typeCode);
}

void Opis::SetDefaultFlags()
{
    cardSubjects = true;
    cardAnnotation = true;
    cardBodyOnly = false;
}
