#pragma once
// The database side of the description editor's save: the dictionary auto-add and the save or rewrite
// of the description with its indexes, in one transaction on the description's connection, run once more
// when the server cancels it as a deadlock. A step that fails is shown (once the transaction has ended,
// so that no message box waits while the row is locked) and the whole save is taken back: no dictionary
// entry, row or index link of it stays.
//
// Two workstations editing one description: the editor keeps the row version (PostgreSQL's xmin of the
// OPIS row) read with the row it loaded. The rewrite locks the row (SELECT ... FOR UPDATE), so two saves
// of one description run one after the other, and compares its version, and the texts of the headings
// the description holds by number: when another workstation saved in between, or renamed or merged one
// of its headings, the cataloguer is asked before the change is overwritten; the overwrite then takes
// the index links of the row as it is stored now, so that nothing the other save linked stays behind. A
// save hands back the version it wrote, read before its commit.

#include "DictionaryAutoAdd.h"

#include <QString>
#include <functional>

class CSQLConnection;
class Opis;

class DescriptionSaver {
public:
    enum class Result { Saved, Declined, Failed };

    // The version of a stored description's row; empty when the row does not exist or cannot be read.
    static QString RowVersion(CSQLConnection* connection, int descriptionId);

    // Asked when the stored row changed since it was loaded: true overwrites. Unset: the question
    // "Opis został zmieniony ..." in a Yes/No box.
    std::function<bool()> confirmOverwrite;

    // Saves the description: a new one (or one marked save-as-new) is inserted (Opis::Save), a stored
    // one rewritten (Opis::SaveAndRebuildIndexes) after the version check. version holds the row version
    // the description was loaded with (empty: not known, no check) and receives the version after a save.
    Result Save(Opis& opis, const QList<DictionaryAddStep>& dictionary, QString& version);

    // The message shown for a failure of the description's save (its own text, without the detail).
    static QString UserMessage(const QString& failure);

    // The last failure or refusal as text (for the log and tests).
    const QString& LastError() const { return m_lastError; }

    static const QString kChangedElsewhere;
    static const QString kDeletedElsewhere;
    static const QString kSaveFailed;

private:
    // One run of the save's transaction; accepted is the stored version the cataloguer agreed to overwrite.
    Result SaveOnce(Opis& opis, const QList<DictionaryAddStep>& dictionary, QString& version, QString& accepted);

    QString m_lastError;
};
