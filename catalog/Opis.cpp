#include "Opis.h"

#include "AppContext.h"
#include "CatalogTransaction.h"
#include "CSQLConnection.h"
#include "Convert.h"
#include "Logger.h"
#include "RecordText.h"
#include "VEYTable.h"
#include "VeyMessageBox.h"

Opis::Opis()
    : rule(53, QLatin1Char('-'))
    , spaces(53, QLatin1Char(' '))
{
    areaSeparator = QStringLiteral(".\u00A0-");
    OpisIndexWriter* writers[] = {&titleIndex, &ukdIndex, &seriesIndex, &personIndex, &subjectIndex};
    for (int k = 0; k < 5; ++k) {
        writers[k]->kind = k;
        writers[k]->owner = this;
    }
}

Opis::~Opis()
{
    Clear();
}

OpisIndexWriter* Opis::Writer(int kind)
{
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
    lastError = text;
    if (!quiet)
        VeyMessageBox(text, Vey::MB_OK);
    else
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(QStringLiteral("[Opis] ") + text);
}

// ---------------------------------------------------------------------------------------------------------
// Loading

bool Opis::Load(int descriptionId, CSQLConnection* conn, int newFlag)
{
    connection = conn;
    query.SetConnection(conn);
    return InitFull(descriptionId, newFlag);
}

// Reads the OPIS row of the id through source into the row members; failure names the failed step.
bool Opis::ReadRow(int descriptionId, CSQLConnection* source, bool bankColumns, QString* failure)
{
    if (!source || (!source->m_connected && !source->Open())) {
        *failure = QStringLiteral("open");
        return false;
    }
    const bool variantColumn = !bankColumns && VeyApp().m_schemaVersion >= 117;
    QString columns = bankColumns ? QStringLiteral("OPIS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE")
                                  : QStringLiteral("OPIS_ID, OPIS_RKS_ID, OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_DANE");
    if (variantColumn)
        columns += QStringLiteral(", OPIS_TYTUL_ODMIENNY_ID");
    CSQLQuery bankQuery;
    CSQLQuery& q = bankColumns ? bankQuery : query;
    q.SetConnection(source);
    if (!q.Execute(QStringLiteral("SELECT %1 FROM OPIS WHERE OPIS_ID = %2").arg(columns).arg(descriptionId), 1)) {
        *failure = QStringLiteral("query");
        q.Close();
        return false;
    }
    if (!q.MoveFirst()) {
        *failure = q.GetLastFetchResult() == SQL_NO_DATA || q.GetLastFetchResult() == SQL_SUCCESS
                       ? QStringLiteral("norow")
                       : QStringLiteral("query");
        q.Close();
        return false;
    }
    if (bankColumns) {
        bookKindNull = true;
        typeCode = q.GetInt(1);
        recordText = q.GetString(4);
    } else {
        bookKindNull = q.IsNull(1);
        if (!bookKindNull)
            bookKindId = q.GetInt(1);
        typeCode = q.GetInt(2);
        storedAuthor = q.GetString(4);
        recordText = q.GetString(5);
        variantTitleId = (!variantColumn || q.IsNull(6)) ? -1 : q.GetInt(6);
    }
    q.Close();
    return true;
}

bool Opis::InitFull(int descriptionId, int newFlag)
{
    id = descriptionId;
    isNew = newFlag != 0;
    idText = QString::number(descriptionId);
    QString failure;
    if (!ReadRow(descriptionId, connection, false, &failure))
        return false;
    ParseFields();
    return true;
}

bool Opis::LoadFromBank(int descriptionId, CSQLConnection* target, CSQLConnection* source, int newFlag)
{
    Clear();
    connection = target;
    query.SetConnection(target);
    return Init(descriptionId, newFlag, source);
}

bool Opis::Init(int descriptionId, int newFlag, CSQLConnection* source)
{
    id = descriptionId;
    isNew = newFlag != 0;
    idText = QString::number(descriptionId);
    QString failure;
    if (!ReadRow(descriptionId, source, true, &failure)) {
        if (failure == QLatin1String("open"))
            Report(QStringLiteral("Opis.Init: Błąd otwarcia tabeli"));
        else if (failure == QLatin1String("query"))
            Report(QStringLiteral("Opis.Init: Błąd pobrania danych"));
        else
            Report(QStringLiteral("Opis.Init: Opis o id = ") + idText + QStringLiteral(" nie istnieje."));
        return false;
    }
    ParseFieldsShort();
    return true;
}

void Opis::SetNewType(int major, int level, CSQLConnection* conn)
{
    isNew = true;
    connection = conn;
    typeCode = level > 0 ? major * 10 + level : major * 10;
    // A new description has no stored links: what the writers held belongs to the one before.
    for (int k = 0; k < 5; ++k)
        Writer(k)->ClearTerms();
}

void Opis::InitNew(int major, int level, CSQLConnection* conn)
{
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
    qDeleteAll(coPublished);
    coPublished.clear();
}

void Opis::Clear()
{
    DeleteCoPublished();
    for (int k = 0; k < 5; ++k)
        Writer(k)->ClearTerms();
    lines.clear();
    subjects.clear();
    authors.clear();
    isbnList.clear();
    series.RemoveAll();
    series2.RemoveAll();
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
}

// ---------------------------------------------------------------------------------------------------------
// Record text

void Opis::SplitRecordText()
{
    if (!RecordText::Split(recordText, lines))
        Report(QStringLiteral("Brak danych w rekordzie opisu"));
}

QString Opis::JoinRecordText() const
{
    return RecordText::Join(lines);
}

QString Opis::GetMarcText()
{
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
    QString t, p;
    SplitNumberPrefix(heading, t, p);
    prefix += p;
    text += t;
}

QString Opis::TypDokFlags(int code)
{
    QString flags = QStringLiteral("100000000");
    const int major = code / 10;
    if (major >= 1 && major <= 8)
        flags[9 - major] = QLatin1Char('1');
    return flags;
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

// ---------------------------------------------------------------------------------------------------------
// Index terms

void Opis::CollectAllTerms(bool isNewTerm)
{
    CollectTitleTerms(isNewTerm);
    CollectUkdTerms(isNewTerm);
    CollectSeriesTerms(isNewTerm);
    CollectPersonalTerms(isNewTerm);
    CollectSubjectTerms(isNewTerm);
}

void Opis::CollectTitleTerms(bool isNewTerm)
{
    if (typeCode == 21 || typeCode == 51)
        titleIndex.AddTitle(uniformTitle, uniformSkipChars, isNewTerm);
    if (typeCode != 70) {
        if (!title.isEmpty())
            titleIndex.AddTitle(titleAddition.isEmpty() ? title : title + QStringLiteral(" : ") + titleAddition,
                                titleSkipChars, isNewTerm);
        if (!volumeTitle.isEmpty())
            titleIndex.AddTitle(titleAddition2.isEmpty() ? volumeTitle
                                                         : volumeTitle + QStringLiteral(" : ") + titleAddition2,
                                QString(), isNewTerm);
        if (typeCode < 60 || typeCode > 79)
            for (const CCoPublishedItem* item : coPublished)
                titleIndex.AddTitle(item->GetTitle(), QString(), isNewTerm);
    }
    if (typeCode == 60 || typeCode == 61 || typeCode == 62)
        titleIndex.AddTitle(hostTitle, QString(), isNewTerm);
    if (typeCode == 70) {
        if (!title.isEmpty())
            titleIndex.AddTitle(title, QString(), isNewTerm);
        if (!titleAddition.isEmpty())
            titleIndex.AddTitle(title + QStringLiteral(".") + titleAddition, QString(), isNewTerm);
    }
}

void Opis::CollectUkdTerms(bool isNewTerm)
{
    ukdIndex.AddTerm(ukd, isNewTerm);
}

void Opis::CollectSeriesTerms(bool isNewTerm)
{
    for (int k = 0; k < series.GetSize(); ++k)
        if (!series.GetAt(k).title.isEmpty())
            seriesIndex.AddTerm(series.GetAt(k).title, isNewTerm);
    if (typeCode % 10 == 2 && (typeCode < 60 || typeCode > 79))
        for (int k = 0; k < series2.GetSize(); ++k)
            if (!series2.GetAt(k).title.isEmpty())
                seriesIndex.AddTerm(series2.GetAt(k).title, isNewTerm);
}

void Opis::CollectPersonalTerms(bool isNewTerm)
{
    for (const QString& a : authors)
        personIndex.AddTerm(a, isNewTerm);
    for (const CCoPublishedItem* item : coPublished)
        for (const QString& h : item->headings)
            personIndex.AddTerm(h, isNewTerm);
}

void Opis::CollectSubjectTerms(bool isNewTerm)
{
    for (const QString& s : subjects)
        subjectIndex.AddTerm(s, isNewTerm);
}

// ---------------------------------------------------------------------------------------------------------
// Saving a new description

bool Opis::Save()
{
    return ZapiszOpis(false);
}

bool Opis::SaveQuiet()
{
    return ZapiszOpis(true);
}

Opis::SavedState Opis::SaveState()
{
    SavedState st;
    for (int k = 0; k < 5; ++k) {
        const OpisIndexWriter* w = Writer(k);
        st.oldTerms[k] = w->oldTerms;
        st.newTerms[k] = w->newTerms;
        st.oldSkipChars[k] = w->oldSkipChars;
        st.newSkipChars[k] = w->newSkipChars;
    }
    st.id = id;
    st.variantTitleId = variantTitleId;
    st.isNew = isNew;
    st.isCopy = isCopy;
    return st;
}

void Opis::RestoreState(const SavedState& st)
{
    for (int k = 0; k < 5; ++k) {
        OpisIndexWriter* w = Writer(k);
        w->oldTerms = st.oldTerms[k];
        w->newTerms = st.newTerms[k];
        w->oldSkipChars = st.oldSkipChars[k];
        w->newSkipChars = st.newSkipChars[k];
    }
    id = st.id;
    idText = QString::number(id);
    variantTitleId = st.variantTitleId;
    isNew = st.isNew;
    isCopy = st.isCopy;
}

void Opis::ClearNewTerms()
{
    for (int k = 0; k < 5; ++k) {
        Writer(k)->newTerms.clear();
        Writer(k)->newSkipChars.clear();
    }
}

int Opis::NewTermCount()
{
    int terms = 0;
    for (int k = 0; k < 5; ++k)
        terms += int(Writer(k)->newTerms.size());
    return terms;
}

// Ends a failed save, rewrite or delete: everything it wrote is rolled back, the object is as it was, and
// the failure is reported (text empty: already reported); lastError keeps the failed step.
bool Opis::Failed(CatalogTransaction& trans, const SavedState& state, const QString& text)
{
    if (!trans.Rollback())
        Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
            .WriteLine(QStringLiteral("[Opis] ROLLBACK: ") + trans.Error());
    RestoreState(state);
    if (!text.isEmpty()) {
        const QString detail = lastError;
        Report(text);
        if (!detail.isEmpty() && detail != text)
            lastError = text + QStringLiteral(": ") + detail;
    }
    return false;
}

bool Opis::ZapiszOpis(bool quietSave)
{
    quiet = quietSave;
    lastError.clear();
    dictionaryFailed = false;
    const bool storing = isNew || isCopy;
    const SavedState state = SaveState();

    // Everything the save writes, the headings and series the record build adds included, is one
    // transaction: a step that fails leaves nothing behind.
    CatalogTransaction trans(connection);
    if (!trans.Begin()) {
        Report(QStringLiteral("Opis.ZapiszOpis: Bład otwarcia tabeli"));
        return false;
    }
    auto fail = [&](const QString& text) { return Failed(trans, state, text); };

    // A new description has no stored links; the lists hold only what this save collects.
    if (storing)
        ClearNewTerms();
    CollectTitleTerms(true);
    BuildMarcLines();
    const QString text = JoinRecordText();
    CollectUkdTerms(true);
    CollectSeriesTerms(true);
    CollectPersonalTerms(true);
    CollectSubjectTerms(true);

    if (NewTermCount() == 0)
        return fail(QStringLiteral("Opis musi posiadać przynajmniej jeden indeks."));
    if (dictionaryFailed)
        return fail(QStringLiteral("Błąd zapisu opisu"));

    VEYTable table;
    table.SetConnection(connection);
    table.SetSource(QStringLiteral("OPIS"), QStringLiteral("*"));
    table.SetAutoKey(true);
    if (!table.Open())
        return fail(QStringLiteral("Opis.ZapiszOpis: Bład otwarcia tabeli"));

    if (!storing) {
        // A stored description is rewritten by SaveAndRebuildIndexes; here nothing changes.
        table.Close();
        trans.Rollback();
        RestoreState(state);
        return true;
    }

    recordText = text;
    QString author;
    if (!authors.isEmpty()) {
        author = authors.first();
    } else {
        for (const CCoPublishedItem* item : coPublished) {
            if (!item->headings.isEmpty() && !item->headings.first().isEmpty()) {
                author = item->headings.first();
                break;
            }
        }
    }
    if (title.isEmpty()) {
        for (const CCoPublishedItem* item : coPublished) {
            if (!item->title.isEmpty()) {
                title = item->title;
                break;
            }
        }
    }
    const int major = MajorType();
    auto col = [&](const char* name) { return table.GetColumnIndex(QString::fromLatin1(name)); };
    bool set = true;
    if (bookKindNull || major == 7)
        set &= table.SetFieldNull(col("OPIS_RKS_ID"));
    else
        set &= table.SetFieldInt(col("OPIS_RKS_ID"), bookKindId);
    set &= table.SetFieldInt(col("OPIS_TYP"), typeCode);
    set &= table.SetFieldString(col("OPIS_TYTUL"),
                                (titleAddition.isEmpty() ? title : title + QStringLiteral(" : ") + titleAddition).left(50));
    set &= table.SetFieldString(col("OPIS_AUTOR"), author.left(50));
    set &= table.SetFieldString(col("OPIS_OZN_TOMU"),
                                major == 6 ? hostVolume.left(10) : major == 7 ? QString() : volumeNumber.left(10));
    set &= table.SetFieldString(col("OPIS_MWYD"), place.left(30));
    set &= table.SetFieldString(col("OPIS_WYDAWCA"), publisher.left(30));
    set &= table.SetFieldString(col("OPIS_RWYD"), date.left(10));
    set &= table.SetFieldString(col("OPIS_DANE"), recordText);
    const int variantCol = col("OPIS_TYTUL_ODMIENNY_ID");
    if (variantCol >= 0)
        set &= table.SetFieldNull(variantCol);
    if (!set || !table.Insert()) {
        if (!table.GetErrorText().isEmpty())
            Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log"))
                .WriteLine(QStringLiteral("[Opis] Błąd zapisu opisu: ") + table.GetErrorText());
        table.Close();
        return fail(QStringLiteral("Błąd zapisu opisu"));
    }
    CSQLQuery identity;
    identity.SetConnection(connection);
    const int newIdentity = identity.GetIdentity();
    if (newIdentity == 0) {
        table.Close();
        return fail(QStringLiteral("Błąd zapisu opisu"));
    }
    newId = newIdentity;
    id = newIdentity;
    idText = QString::number(id);
    isNew = false;
    isCopy = false;

    if (!UpdateVariantTitleIndex()) {
        table.Close();
        return fail(QStringLiteral("Błąd zapisu opisu"));
    }
    if (variantTitleId != -1 && variantCol >= 0) {
        CSQLQuery upd;
        upd.SetConnection(connection);
        if (!upd.Execute(QStringLiteral("UPDATE OPIS SET OPIS_TYTUL_ODMIENNY_ID = %1 WHERE OPIS_ID = %2")
                             .arg(variantTitleId)
                             .arg(id))) {
            table.Close();
            return fail(QStringLiteral("Błąd zapisu opisu"));
        }
    }
    table.Close();

    OpisIndexWriter* writers[] = {&titleIndex, &ukdIndex, &seriesIndex, &personIndex, &subjectIndex};
    for (OpisIndexWriter* w : writers)
        if (!w->Update())
            return fail(QStringLiteral("Błąd zapisu opisu"));

    if (!trans.Commit())
        return Failed(trans, state, QStringLiteral("Błąd zapisu opisu"));
    // The links now stored are those of the terms just written.
    for (int k = 0; k < 5; ++k)
        Writer(k)->oldTerms.clear(), Writer(k)->oldSkipChars.clear();
    CollectAllTerms(false);
    return true;
}
