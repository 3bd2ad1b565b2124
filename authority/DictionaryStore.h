#pragma once
// The rules of the three free-text dictionaries (publishers, places of publication, statements of
// responsibility): an entry is stored split into its filing prefix and its text, the pair is unique
// within the table (in the database's case-insensitive comparison), and the description editor adds
// every piece of a field's text that the dictionary does not hold yet. Works on one connection; no
// window is touched, so the dialogs and tests call it alike.

#include "DictionaryKinds.h"

#include <QString>

class CSQLConnection;

class DictionaryStore {
public:
    // kind 1, 2 or 3; other kinds give a store whose every call fails.
    DictionaryStore(int kind, CSQLConnection* connection);

    const DictionaryConfig& Config() const { return m_config; }

    // Id of the entry with exactly this prefix and text (letter case ignored), 0 when none, -1 on failure.
    int Find(const QString& prefix, const QString& text);

    // What saving the text typed into the entry dialog came to.
    enum class SaveResult {
        Saved,      // inserted or updated
        Unchanged,  // modify mode, the text not changed: nothing written
        Empty,      // "Hasło nie powinno być puste!"
        Duplicate,  // "Taki zapis już istnieje"
        Failed,     // the lookup, insert or update failed: nothing written
        Gone,       // modify mode, the entry deleted at another workstation meanwhile: nothing written
        ChangedElsewhere, // modify mode, the entry's text changed at another workstation meanwhile: nothing written
    };
    // Adds the typed text as a new entry (id <= 0) or changes entry id to it; original is the entry's
    // text when the dialog opened (modify mode), which the entry must still hold.
    SaveResult SaveEntry(const QString& typed, int id = 0, const QString& original = QString());
    // The entry's text as stored now (its prefix and text), for a save over it; false when it cannot be read
    // or is gone.
    bool StoredText(int id, QString& text);
    // The message that belongs to a result ("" for Saved and Unchanged); modify tells the two write
    // failures apart.
    static QString MessageFor(SaveResult result, bool modify);

    // Deletes one entry; false when the statement failed.
    bool Delete(int id);

    // Adds to the dictionary every unit of the text not in it yet: the text is cut at each separator,
    // and for statements of responsibility each piece once more at "; "; empty units are passed over.
    // False at the first lookup or insert that fails (units before it stay added).
    bool AutoAdd(const QString& text, const QString& separator);

    // The units AutoAdd looks up, in order.
    static QStringList Units(int kind, const QString& text, const QString& separator);

    const QString& LastError() const { return m_lastError; }

private:
    // The SQL text of an entry as the dictionary's list shows it.
    QString ShownText() const;
    bool Insert(const QString& prefix, const QString& text);
    bool Exec(const QString& sql);

    DictionaryConfig m_config;
    CSQLConnection* m_connection;
    QString m_lastError;
};
