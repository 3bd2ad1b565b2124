#include "DescriptionSaver.h"

#include "catalog/CatalogTransaction.h"
#include "catalog/Opis.h"
#include "catalog/RowGuard.h"
#include "db/CSQLConnection.h"
#include "db/RunOnceMore.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <memory>

const QString DescriptionSaver::kChangedElsewhere =
    QStringLiteral("Opis został zmieniony na innym stanowisku po jego otwarciu.\n"
                   "Czy zapisać go mimo to (zmiany z innego stanowiska zostaną zastąpione)?");
const QString DescriptionSaver::kDeletedElsewhere =
    QStringLiteral("Opis został usunięty na innym stanowisku po jego otwarciu. Nie można go zapisać.");
const QString DescriptionSaver::kSaveFailed = QStringLiteral("Błąd zapisu opisu");

namespace {

// What a save changes in the description before the transaction is known to have committed.
struct Snapshot {
    QStringList oldTerms[5], newTerms[5], oldSkipChars[5], newSkipChars[5];
    int id = 0, newId = 0, variantTitleId = -1;
    bool isNew = false, isCopy = false;
    QString idText, title;
    // The dictionary rows the description names: a failed save may have added rows it rolled back.
    QList<Opis::HeldHeading> heldHeadings;
};

OpisIndexWriter* Writer(Opis& o, int k)
{
    OpisIndexWriter* writers[] = {&o.titleIndex, &o.ukdIndex, &o.seriesIndex, &o.personIndex, &o.subjectIndex};
    return writers[k];
}

Snapshot Take(Opis& o)
{
    Snapshot s;
    for (int k = 0; k < 5; ++k) {
        const OpisIndexWriter* w = Writer(o, k);
        s.oldTerms[k] = w->oldTerms;
        s.newTerms[k] = w->newTerms;
        s.oldSkipChars[k] = w->oldSkipChars;
        s.newSkipChars[k] = w->newSkipChars;
    }
    s.id = o.id;
    s.newId = o.newId;
    s.variantTitleId = o.variantTitleId;
    s.isNew = o.isNew;
    s.isCopy = o.isCopy;
    s.idText = o.idText;
    s.title = o.title;
    s.heldHeadings = o.heldHeadings;
    return s;
}

void Restore(Opis& o, const Snapshot& s)
{
    for (int k = 0; k < 5; ++k) {
        OpisIndexWriter* w = Writer(o, k);
        w->oldTerms = s.oldTerms[k];
        w->newTerms = s.newTerms[k];
        w->oldSkipChars = s.oldSkipChars[k];
        w->newSkipChars = s.newSkipChars[k];
    }
    o.id = s.id;
    o.newId = s.newId;
    o.variantTitleId = s.variantTitleId;
    o.isNew = s.isNew;
    o.isCopy = s.isCopy;
    o.idText = s.idText;
    o.title = s.title;
    o.heldHeadings = s.heldHeadings;
}

} // namespace

QString DescriptionSaver::UserMessage(const QString& failure)
{
    // The description's own messages, without the database's detail that the log keeps.
    static const QStringList known = {
        QStringLiteral("Opis musi posiadać przynajmniej jeden indeks."),
        QStringLiteral("Opis musi posiadać przynajmniej jeden indeks"),
        QStringLiteral("Opis.ZapiszOpis: Bład otwarcia tabeli"),
        kSaveFailed,
    };
    for (const QString& text : known)
        if (failure.startsWith(text))
            return text;
    return failure.isEmpty() ? kSaveFailed : failure;
}

QString DescriptionSaver::RowVersion(CSQLConnection* connection, int descriptionId)
{
    return RowGuard::Version(connection, QStringLiteral("OPIS"), QStringLiteral("OPIS_ID"), descriptionId);
}

DescriptionSaver::Result DescriptionSaver::Save(Opis& o, const QList<DictionaryAddStep>& dictionary, QString& version)
{
    // The stored version the cataloguer has agreed to overwrite (the loaded one to begin with); a second
    // run keeps the answer given in the first.
    QString accepted = version;
    // The whole transaction once more when the server cancels it as a deadlock or a serialization
    // failure: this is the level that opens it, so the description's own save inside runs only once.
    return RunOnceMore(
        o.connection, [&] { return SaveOnce(o, dictionary, version, accepted); },
        [](Result result) { return result == Result::Failed; });
}

DescriptionSaver::Result DescriptionSaver::SaveOnce(Opis& o, const QList<DictionaryAddStep>& dictionary, QString& version,
                                                    QString& accepted)
{
    m_lastError.clear();
    const bool storing = o.isNew || o.isCopy;
    CSQLConnection* connection = o.connection;

    const Snapshot before = Take(o);
    std::unique_ptr<CatalogTransaction> transaction;
    for (;;) {
        transaction = std::make_unique<CatalogTransaction>(connection);
        if (!transaction->Begin()) {
            m_lastError = transaction->Error().isEmpty() ? kSaveFailed : transaction->Error();
            VeyMessageBox(kSaveFailed, Vey::MB_OK | Vey::MB_ICONERROR);
            return Result::Failed;
        }
        if (storing)
            break;
        // The row is locked until the end of the save: a second workstation's save waits here and then
        // sees this save's version.
        QString stored;
        bool noRow = false;
        QString error;
        const bool read = Sql::Scalar(connection,
                                      QStringLiteral("SELECT xmin::text FROM OPIS WHERE OPIS_ID = %1 FOR UPDATE").arg(o.id),
                                      stored, &noRow, &error);
        if (!read || noRow) {
            transaction->Rollback();
            if (read) {
                m_lastError = kDeletedElsewhere;
                VeyMessageBox(kDeletedElsewhere, Vey::MB_OK | Vey::MB_ICONWARNING);
            } else {
                m_lastError = error.isEmpty() ? kSaveFailed : error;
                VeyMessageBox(kSaveFailed, Vey::MB_OK | Vey::MB_ICONERROR);
            }
            return Result::Failed;
        }
        // A heading the description names that was renamed or merged away since it was read changed the
        // description as much as a save would have.
        bool headingsRead = true;
        const QString changedHeadings = o.ChangedHeldHeadings(&headingsRead);
        if (!headingsRead) {
            transaction->Rollback();
            m_lastError = kSaveFailed;
            VeyMessageBox(kSaveFailed, Vey::MB_OK | Vey::MB_ICONERROR);
            return Result::Failed;
        }
        if (!changedHeadings.isEmpty())
            stored += QLatin1Char('|') + changedHeadings;
        if (!accepted.isEmpty() && stored != accepted) {
            // Another workstation saved since: the question is asked with the row unlocked, and the
            // version is checked again afterwards.
            transaction->Rollback();
            const bool overwrite = confirmOverwrite
                                       ? confirmOverwrite()
                                       : VeyMessageBox(kChangedElsewhere, Vey::MB_OVERWRITE_QUESTION) == Vey::IDYES;
            if (!overwrite) {
                m_lastError = kChangedElsewhere;
                return Result::Declined;
            }
            accepted = stored;
            continue;
        }
        if (!version.isEmpty() && stored != version) {
            // The index links now stored are those of the other save: the rewrite replaces them.
            Opis current;
            current.quiet = true;
            if (current.Load(o.id, connection, 0) == Loaded::Row) {
                for (int k = 0; k < 5; ++k) {
                    Writer(o, k)->oldTerms = Writer(current, k)->oldTerms;
                    Writer(o, k)->oldSkipChars = Writer(current, k)->oldSkipChars;
                }
            }
        }
        break;
    }
    CatalogTransaction& trans = *transaction;

    // Messages wait until the transaction has ended: no box is open while the row is locked.
    QStringList messages;
    DictionaryAutoAdd::Run(dictionary, connection, &messages);
    const auto showMessages = [&messages] {
        for (const QString& text : messages)
            VeyMessageBox(text, Vey::MB_OK);
    };

    const bool wasQuiet = o.quiet;
    bool saved = false;
    if (storing) {
        saved = o.SaveQuiet();
    } else {
        o.quiet = true;
        saved = o.SaveAndRebuildIndexes();
    }
    o.quiet = wasQuiet;
    // The version this save leaves, read while the row is still locked by it: once committed, another
    // workstation's save may follow at once.
    const QString savedVersion = saved ? RowVersion(connection, o.id) : QString();
    if (!saved) {
        m_lastError = o.GetLastError().isEmpty() ? kSaveFailed : o.GetLastError();
        trans.Rollback();
        Restore(o, before);
        messages << UserMessage(m_lastError);
        showMessages();
        return Result::Failed;
    }
    if (!trans.Commit()) {
        m_lastError = trans.Error().isEmpty() ? kSaveFailed : trans.Error();
        Restore(o, before);
        messages << kSaveFailed;
        showMessages();
        return Result::Failed;
    }
    version = savedVersion;
    showMessages();
    return Result::Saved;
}
