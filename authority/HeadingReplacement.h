#pragma once
// Replacing one heading by another in every description: a personal-name heading of HASLA_OS or a
// subject heading of SLOWA_KL. The occurrence links move (a description that already has the new
// heading keeps one link), the usage marks and catalogue flags of both headings follow, and the
// heading references of the record texts (100, 700, the names of the co-published works in 501, or
// 650) and the author text of a main entry are rewritten, all in one transaction: a failure anywhere
// leaves everything as it was. The headings are found by their ids. No window is touched; a failure's message and icon are handed back.

#include <QString>

class CSQLConnection;

class HeadingReplacement {
public:
    explicit HeadingReplacement(CSQLConnection* connection);

    // With the multi-user mode on, only the administrator may replace or delete headings.
    void SetUserRights(bool multiUser, bool administrator);
    bool DestructiveAllowed() const { return !m_multiUser || m_administrator; }
    static QString AdministratorOnlyMessage();

    // Replaces heading oldId by newId (formal: HOS_ID, else SKL_ID). True when the replacement ran
    // (*replaced tells whether any description used the old heading); false with a message.
    bool Replace(bool formal, int oldId, int newId, bool* replaced = nullptr);

    // The record text with the personal heading oldId moved to newId; *mainChanged tells whether a
    // main-entry field took the new id.
    static QString RewritePersonal(const QString& text, int oldId, int newId, bool* mainChanged = nullptr);
    // The personal heading whose text the description's author column holds, as the save chooses it:
    // the first main or added entry (100, 700), else the first name of a co-published work (501 x); 0
    // when the record text names none.
    static int AuthorHeadingId(const QString& text);
    // The record text with the subject heading oldId moved to newId.
    static QString RewriteSubject(const QString& text, int oldId, int newId);
    // The union of two nine-character document-type flag values.
    static QString UnionFlags(const QString& a, const QString& b);

    const QString& Message() const { return m_message; }
    unsigned MessageFlags() const { return m_flags; }
    const QString& LastError() const { return m_lastError; }

private:
    bool Fail(const QString& message, unsigned flags);
    bool RewriteTexts(bool formal, const QList<int>& descriptions, int oldId, int newId, const QString& newText);

    CSQLConnection* m_connection;
    bool m_multiUser = false;
    bool m_administrator = false;
    QString m_message;
    unsigned m_flags = 0;
    QString m_lastError;
};
