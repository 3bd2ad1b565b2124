#pragma once
// The one transaction of a save, rewrite or delete of a description. It begins a transaction on the
// connection unless the caller already holds one there, in which case the work joins it and ending it is
// left to the caller. Destroyed while still pending, it rolls back.

class CSQLConnection;

class CatalogTransaction {
public:
    explicit CatalogTransaction(CSQLConnection* connection);
    ~CatalogTransaction();
    CatalogTransaction(const CatalogTransaction&) = delete;
    CatalogTransaction& operator=(const CatalogTransaction&) = delete;

    // Opens the connection when needed; false when it cannot be opened or the transaction not begun.
    bool Begin();
    bool Commit();
    void Rollback();
    bool Owned() const { return m_owned; }

private:
    CSQLConnection* m_connection;
    bool m_owned = false;
    bool m_pending = false;
};
