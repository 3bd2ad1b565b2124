#pragma once
// What an open stocktaking holds of one copy, for every writer that changes a copy while it is open (the
// deletion of a copy, a withdrawal and its moving back): in the new storage the copy's entry of the open
// stocktaking (HOLDINGCHECKENTRY), in the old one its row in an old stocktaking's list of copies not yet
// found (SKONTRUM). Each function runs inside the caller's transaction and holds the open stocktaking's
// row against a close (a close waits for the caller's commit), so a stocktaking's entries never change
// after it is closed.

#include <QString>

class CSQLConnection;

namespace StocktakingScope {

// Held until the end of the caller's transaction, taken before anything of the copy is read: a stocktaking
// being started elsewhere waits for the caller's commit before it lists the copies, and a start that came
// first makes the caller wait for its commit (and then see its entries). So a change of a copy (its
// deletion, a withdrawal, moving one back) and the start's list of copies never cross. A close takes the
// same row first as well, so the two never wait for each other in a circle.
[[nodiscard]] bool HoldAgainstStart(CSQLConnection* connection, QString* error = nullptr);

// The condition, on an entry (alias) and a copy (alias of ZASOB), that the entry is the copy's: the one that
// keeps its id, or one made before the ids were kept that has its book and number.
QString EntryOfCopy(const QString& entry, const QString& copy);

// How many places the copy has in stocktakings its deletion would change: its entry in the open
// stocktaking of the new storage and its rows in the lists of the old storage (open or closed: an old
// stocktaking's report reads the copy itself). False when it cannot be read.
[[nodiscard]] bool CountListed(CSQLConnection* connection, int copyId, int& listed, QString* error = nullptr);

// The copy leaves the stocktakings before it is deleted: its entry in the open one and its old-storage rows
// (a row set aside by a withdrawal stays, unread: the copy it names is never returned).
[[nodiscard]] bool RemoveCopy(CSQLConnection* connection, int copyId, QString* error = nullptr);

// The open stocktaking's entries of the copies a condition on `z` (ZASOB) chooses follow the register:
// withdrawn (true), an entry to be found, found or on loan at the start becomes a withdrawn one and keeps the
// status it had; back in the collection (false), a withdrawn entry gets that status again, and one withdrawn
// at the start (none kept) becomes what the start makes of a copy in the collection: a shortage, absolute
// when the earlier stocktaking named at the start missed the same number of the same book. The entries
// themselves stay those of the start.
[[nodiscard]] bool FollowWithdrawal(CSQLConnection* connection, const QString& copies, bool withdrawn, QString* error = nullptr);

// The stocktaking just reopened (in the caller's transaction, before its commit) takes in what happened to
// its copies while it was closed, by the rules it follows while open: the entries of copies deleted since
// leave it, those of copies withdrawn since are withdrawn ones, those of copies whose withdrawal was moved
// back return to what they were. Marks of found copies stay.
[[nodiscard]] bool FollowReopened(CSQLConnection* connection, QString* error = nullptr);

// The copy was withdrawn (withdrawn true) or came back into the collection (false) while an old-storage
// stocktaking is open: withdrawn, it leaves the list of copies not found (its row is kept aside,
// SKONTRUM_UBYTEK, with its mark); back, the row kept aside returns with its mark. A copy found before its
// withdrawal has no row and stays found; one withdrawn before the start stays outside the list (the old
// storage does not keep the ways of acquisition of its scope).
[[nodiscard]] bool FollowInLegacy(CSQLConnection* connection, int copyId, bool withdrawn, QString* error = nullptr);

} // namespace StocktakingScope
