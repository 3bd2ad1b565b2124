#pragma once
// What a readers repository created by an earlier release lacks, added on the repository connection:
// the links' record of the data each library and the repository last agreed on, and the key that allows
// one link per library reader of a school. Links that break the key already (two
// workstations that pushed the same reader at once) are put right first: the copy changed last keeps the
// link, the other copies lose theirs, and a copy left without any institution is deleted the way the
// repository deletes a reader. A repository that has the key sees one query.
// The same for the key of one active reader per PESEL number: it is made once no two active readers share
// a number; until then the readers that do are named (for the librarian to merge them) and the key is left
// for a later run.

#include <QStringList>

class CSQLConnection;
class QString;

class CRepositorySchema {
public:
    // True when the keys are there afterwards; false (with the reason in error) when one could not be made.
    // duplicates receives, for each PESEL number held by several active readers, a line naming them.
    // The links' column of the data last agreed (DANE_SYNC) is added first.
    static bool Complete(CSQLConnection* repository, QString* error = nullptr, QStringList* duplicates = nullptr);
    // Whether the links have the column of the data last agreed; false when that cannot be read.
    static bool HasAgreedData(CSQLConnection* repository, bool& has, QString* error = nullptr);
    // The active readers sharing a PESEL number, a line per number; false when they cannot be read.
    // numbers, when given, receives the numbers in the order of the lines.
    static bool Duplicates(CSQLConnection* repository, QStringList& lines, QString* error = nullptr,
                           QStringList* numbers = nullptr);
    // Merges the active readers holding the PESEL number into the first of them: the others' links to
    // institutions go to him (their libraries' readers are then his), their arrears go, and they are
    // deleted as the repository deletes a reader. Refused (false, why in error) when one institution has
    // a library reader linked to two of them.
    static bool MergeSamePesel(CSQLConnection* repository, const QString& pesel, QString* error = nullptr);
};
