#pragma once
// The one transaction of a save, rewrite or delete of a description. It begins a transaction on the
// connection unless the caller already holds one there; then the work runs under a savepoint of the
// caller's transaction, so that a rollback takes back this work alone and leaves the caller's, and a
// commit releases the savepoint and leaves ending the transaction to the caller. Destroyed while still
// pending, it rolls back.

#include <QString>

class CSQLConnection;

class CatalogTransaction {
public:
    // The lock of the texts kept beside the links (WYST_SZUK) that a transaction of its own takes as its
    // first statement, so that every writer of links meets the others there, before it holds any row:
    // FewLinks (a save of a description or a copy) waits only for a running ManyLinks transaction;
    // ManyLinks (a rebuild, a replacement or merge of headings, a change of heading groups) waits for the
    // transactions under way and keeps every other writer of links waiting until it ends.
    enum Links { FewLinks, ManyLinks };
    explicit CatalogTransaction(CSQLConnection* connection, Links links = FewLinks);
    ~CatalogTransaction();
    CatalogTransaction(const CatalogTransaction&) = delete;
    CatalogTransaction& operator=(const CatalogTransaction&) = delete;

    // Opens the connection when needed; false when it cannot be opened or the transaction (or the
    // savepoint) not begun.
    bool Begin();
    // False when the commit (or the release of the savepoint) did not go through; the work is then
    // rolled back.
    bool Commit();
    // False when the work could not be taken back: a caller's transaction then holds part of it and
    // must not be committed.
    bool Rollback();
    bool Owned() const { return m_owned; }
    // The database's text of the last failed step.
    const QString& Error() const { return m_error; }

    // Takes that lock inside the connection's transaction (for work that begins its own); true as well
    // when the database keeps no such texts.
    static bool HoldLinkTexts(CSQLConnection* connection, Links links, QString* error = nullptr);

    // A part of a long run that the run takes back whole when any of it fails (a description of the
    // rebuild, under the run's own savepoint): while it lives, the transactions begun on the connection
    // take no savepoint of their own, and a rollback of any of them marks the part failed.
    class WholePart {
    public:
        explicit WholePart(CSQLConnection* connection);
        ~WholePart();
        WholePart(const WholePart&) = delete;
        WholePart& operator=(const WholePart&) = delete;
        // Some work of the part was rolled back: the part must be taken back whole.
        bool Failed() const;

    private:
        CSQLConnection* m_connection;
    };

private:
    bool Run(const QString& sql);

    CSQLConnection* m_connection;
    Links m_links;
    QString m_savepoint;
    QString m_error;
    bool m_owned = false;
    bool m_pending = false;
    bool m_inPart = false; // inside a WholePart: no savepoint of its own
};
