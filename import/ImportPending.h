#pragma once
// Files that the import from the descriptions server has just downloaded: the import dialog imports
// them at once when it opens (a descriptions file with a statement, a personal-name dictionary) and
// empties the entry.

#include <QString>

struct ImportPendingFiles {
    QString descriptionsFile; // PendingDescriptionsFile
    QString dictionaryFile;   // PendingDictionaryFile
};

ImportPendingFiles& ImportPending();
