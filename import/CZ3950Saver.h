#pragma once
// Saving fetched Z39.50 records into the description bank under a new statement: "Z39.50 - " and the
// date and time, the source and the query in its comment; every description gets a 001 line of its own
// with a fresh GUID, then the record lines of its converter, through the import engine.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class CSQLConnection;
class ImportProgress;

class CZ3950Saver {
public:
    struct Result {
        int statementId = 0;
        QString name;
        int saved = 0;
        int total = 0;
        QList<int> replaced; // records (from 1) saved with "?" for characters outside the bank's code page
        QList<int> notSaved; // records (from 0) the bank did not take: they stay in the list
        QList<int> unreadable; // records (from 1) that came without a field that could be read: not saved
        // Records (from 1) not saved for a failure of the save, by its reason (Import::lastSaveError).
        QMap<QString, QList<int>> refused;
        bool linkLost = false; // the link to the bank's server was lost: the records after it were not tried
        bool Complete() const { return total > 0 && saved == total; }
        // The message that ends the save: what was saved and what was not.
        QString Text() const;
    };

    // Null: a session of the save's own, made with the settings of the application's bank connection
    // (connected by connectBank when given). Given: the save runs on it.
    CSQLConnection* bankConnection = nullptr;
    std::function<bool()> connectBank;
    // Where the engine's messages go (a save on a thread of its own shows them on the window's thread).
    ImportProgress* messages = nullptr;

    // The statement's comment: the source ("Biblioteka Narodowa" when the national library server
    // fetched, else "Patron") and the query descriptions, cut to 100 characters.
    static QString StatementNotes(bool national, const QString& queryDescription);
    // The line "001  $a" with a new GUID in upper-case hexadecimal.
    static QString IdentifierLine();

    // records: the record lines of each converter in list order. progress(saved, total) after each.
    // A save that writes no description leaves no statement behind.
    Result Save(const QList<QStringList>& records, bool national, const QString& queryDescription,
                const std::function<void(int, int)>& progress = {});
};
