#pragma once
// What an upgrade of a library left undone, kept in the library itself until it is done, so that every
// later run (the next command-line update, the start-up's upgrade, the rebuild) finds it and says it:
// - the descriptions that a run over all descriptions (the index update, the rebuild) could not save
//   again and that kept the links they had: rows of PARAM under their negated ids (PAR_ID = -OPIS_ID,
//   PAR_INT 1), written in that run's own transaction, so they change with the links they describe; each
//   such run replaces them with its own;
// - the keys of a new library (primary and foreign keys, unique indexes) that the data keeps from being
//   made: the database's own catalogue tells them (the key is missing), and every upgrade pass at 2.27
//   tries them again (CompleteKeys).

#include <QList>
#include <QString>
#include <QStringList>

class CSQLConnection;
class CSQLQuery;
class Logger;

namespace UpgradeWorkLeft {

struct Left {
    QList<int> descriptions; // not saved again, and still in the catalogue
    QStringList keys;        // as the schema script names them
    bool Empty() const { return descriptions.isEmpty() && keys.isEmpty(); }
};

// In the transaction of a run that tried every description: the descriptions it could not save again
// take the place of those recorded before.
bool RecordDescriptions(CSQLConnection* connection, const QList<int>& notSaved, QString* error = nullptr);

// The keys of the schema script missing from the library (the order in which they are to be made).
bool MissingKeys(CSQLConnection* connection, QStringList& keys, QString* error = nullptr);

// The keys of the schema script missing from the library (as MissingKeys names them), and the script's
// other indexes and its triggers missing from it (by name).
bool MissingObjects(CSQLConnection* connection, QStringList& names, QString* error = nullptr);

// What is left: the recorded descriptions that are still there, and, with keys (a library at 2.27, whose
// chain is done), the missing keys. False, with the reason, when it cannot be read.
bool Read(CSQLConnection* connection, bool keys, Left& left, QString* error = nullptr);

// The text of a run that could not save every description again, naming them.
QString NotSavedText(const QList<int>& ids);
// The whole of what is left, in the words of a result line; empty when nothing is.
QString Text(const Left& left);

} // namespace UpgradeWorkLeft

// The completion at 2.27 that makes the keys still missing (each under a savepoint of its own: one the
// data does not allow yet is logged and passed over), and the script's other indexes and its triggers
// that the library lacks. 1 when each was tried, -1 (logged) on a failure.
int CompleteKeys(int& transactionOpen, CSQLQuery& query, Logger& logger);
