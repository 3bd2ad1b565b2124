#pragma once
// What a readers repository created by an earlier release lacks, added on the repository connection:
// the key that allows one link per library reader of a school. Links that break the key already (two
// workstations that pushed the same reader at once) are put right first: the copy changed last keeps the
// link, the other copies lose theirs, and a copy left without any institution is deleted the way the
// repository deletes a reader. A repository that has the key sees one query.

class CSQLConnection;
class QString;

class CRepositorySchema {
public:
    // True when the key is there afterwards; false (with the reason in error) when it could not be made.
    static bool Complete(CSQLConnection* repository, QString* error = nullptr);
};
