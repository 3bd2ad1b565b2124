#pragma once
// The rules of the series dictionary (SERIA): adding a title, renaming it (refused when another title
// has the same prefix and text, letter case ignored), deleting a title no description uses (looked up in
// WYST_SER), and replacing one series by another in every description: the occurrence links, the flags
// of the new series and the series fields of the record texts change in one transaction, so that a
// failure anywhere leaves everything as it was. No window is touched; the failure's message and icon
// are handed back for the window to show.

#include <QString>

class CSQLConnection;

class SeriesDictionary {
public:
    explicit SeriesDictionary(CSQLConnection* connection);

    // Adds the title (trimmed) unless present; its SER_ID, or -1 on failure.
    int Add(const QString& title);

    // Renames a title. True also when the new title equals the old one but for letter case (nothing is
    // written then); false with a message otherwise.
    bool Rename(const QString& oldTitle, const QString& newTitle);

    // Whether some description uses the series; false with a message when the lookup failed.
    bool IsUsed(int serId, bool* used);
    // Deletes a series no description uses; a used one is refused with its message.
    bool Delete(int serId);

    // Replaces series oldId by newId in every description that uses it.
    bool Replace(int oldId, int newId);

    // The record text with the series field of oldId moved to newId: when the text already holds a
    // field 440 of newId, every 440 field of oldId is removed whole; else the subfield a of each such
    // field becomes newId, its other subfields staying. Only a whole subfield value counts. *found tells
    // whether the text held oldId at all.
    static QString RewriteSeriesFields(const QString& text, int oldId, int newId, bool* found = nullptr);

    // The last failure: the text and the icon flags of its message box ("" when none).
    const QString& Message() const { return m_message; }
    unsigned MessageFlags() const { return m_flags; }
    // The driver's text of the last failed statement (for the log).
    const QString& LastError() const { return m_lastError; }

private:
    bool Fail(const QString& message, unsigned flags);
    bool FindTitle(const QString& title, int* id);
    bool DeleteRow(int serId);
    bool RewriteRecordTexts(int oldId, int newId);

    CSQLConnection* m_connection;
    QString m_message;
    unsigned m_flags = 0;
    QString m_lastError;
};
