#pragma once
// The description bank's own upgrade, from bank version 104 (PARAM 1 of the bank) to 109, on the bank
// connection. Each step falls through to the next; the steps that change tables run in one transaction
// each, so that a failed step leaves its version whole and can run again at the next start.

#include <QStringList>

class CSQLConnection;

class CBankUpgrade {
public:
    struct Outcome {
        int result = 1;    // 1 at version 109, -1 no version row, -2 a step failed or the version is unknown
        int version = 0;   // the version found, or the step at which the upgrade stopped
        int code = 0;      // the failed step's code: 10801 / 10802 in step 108, -1 for an unknown version
        // What the start tells the user (also at version 109): descriptions of one number kept apart, the
        // unique keys that could not be made and why, references of the library that could not be moved.
        QStringList notes;
    };

    static constexpr int kVersion = 109;

    // Runs the steps from the version found. Shows "Błąd aktualizacji wersji banku" when the version
    // cannot be raised after the creation of FTP_LIST (step 104); other failures are in the outcome.
    // library, when given, is the library's connection, whose references to bank descriptions follow a
    // merge of twins.
    static Outcome Run(CSQLConnection& bank, CSQLConnection* library = nullptr);
};
