// The save of a new description: the OPIS row, the headings and series its record names, and its five
// indexes, in one transaction (or under a savepoint of the caller's); and the state a failed save, rewrite
// or delete puts back.

#include "Opis.h"

#include "CatalogTransaction.h"
#include "db/CSQLConnection.h"
#include "db/Logger.h"
#include "db/RunOnceMore.h"
#include "db/VEYTable.h"

QString Opis::AuthorText() const
{
    if (!authors.isEmpty())
        return authors.first();
    for (const CCoPublishedItem* item : coPublished)
        if (!item->headings.isEmpty() && !item->headings.first().isEmpty())
            return item->headings.first();
    return QString();
}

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
    // The whole save once more when the server cancels it as a deadlock or a serialization failure: the
    // outer call runs the inner one through RunOnceMore.
    static thread_local bool running = false;
    if (!running) {
        running = true;
        const bool ok = RunOnceMore(connection, [&] { return ZapiszOpis(quietSave); });
        running = false;
        return ok;
    }
    quiet = quietSave;
    lastError.clear();
    if (RefusePartialSave())
        return false;
    dictionaryFailed = false;
    dictionaryRefusal.clear();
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
    FoldLineBreaks();
    CollectTitleTerms(true);
    BuildMarcLines();
    const QString text = JoinRecordText();
    CollectUkdTerms(true);
    CollectSeriesTerms(true);
    CollectPersonalTerms(true);
    CollectSubjectTerms(true);

    if (NewTermCount() == 0)
        return fail(QStringLiteral("Opis musi posiadać przynajmniej jeden indeks."));
    if (dictionaryFailed || !dictionaryRefusal.isEmpty())
        return fail(dictionaryRefusal.isEmpty() ? QStringLiteral("Błąd zapisu opisu") : dictionaryRefusal);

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
    const QString author = AuthorText();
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
                             .arg(QString::number(variantTitleId), QString::number(id)))) {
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
