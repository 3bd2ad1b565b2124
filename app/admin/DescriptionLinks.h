#pragma once
// The index links of the rebuild and the index update, made again description by description. Each
// description's own links are emptied inside its savepoint and made again from its record text: a
// description that cannot be saved again is taken back whole and keeps the links it had. The document-
// type flags and the catalogue marks of the dictionaries start anew before the descriptions; after them
// the rows no description links any longer go, and the links kept by the descriptions that failed set
// their rows' flags again.

#include <QList>
#include <QString>

#include <functional>

class CSQLConnection;

namespace DescriptionLinks {

// The run's own link to the database of the given connection (which has taken the database alone): its
// data source, login and settings, acting as the same role, but without the driver's savepoint around
// each statement (StatementRollback.h). The run takes a savepoint of its own for each
// description and row (RunPart); one subtransaction for every statement would make each later statement
// of the run's one transaction slower. False when it cannot be opened (error says why).
bool OpenRunConnection(CSQLConnection* given, CSQLConnection& own, QString* error);
// The whole of a run: the database alone for the job on the given connection (WorkstationLock::Alone),
// the run's own link, then work on that link; failed when either cannot be had (error says why).
int RunAlone(CSQLConnection* given, const QString& job, int failed, QString& error, const std::function<int(CSQLConnection* run)>& work);

// How a part of the run (a description, a dictionary row, a copy) came out of RunPart.
enum Part { Kept, Gone, TakenBack, Stop };
// Runs work under a savepoint of the run's transaction. work returns 1 (done), 0 (its row is gone
// meanwhile) or -1 (failed; failure says why). Kept: done and kept. A part that failed, or whose statement
// failed unreported so that its savepoint cannot be released, is taken back whole (TakenBack; Gone when
// its row had gone). Stop: the run's transaction cannot go on, failure says why. The saves inside take no
// savepoints of their own (CatalogTransaction::WholePart): a part of which any save was rolled back is
// taken back whole.
Part RunPart(CSQLConnection* connection, const std::function<int(QString& failure)>& work, QString& failure);

// At the run's start, right after the texts kept beside the links are taken (CatalogTransaction::
// HoldLinkTexts): the link triggers leave those texts alone for the rest of the run's transaction, which
// writes them all again once at its end (RewriteLinkTexts) instead of entry by entry at every save.
bool PutOffLinkTexts(CSQLConnection* connection, QString* error);
// At the run's end, before it commits: the kept texts written again from the links, and their upkeep
// by the triggers back on.
bool RewriteLinkTexts(CSQLConnection* connection, QString* error);
// Before the descriptions, in the run's transaction.
bool ResetFlags(CSQLConnection* connection, QString* error);
// Inside the description's savepoint, before it is saved again: its links in the five indexes go.
bool Empty(CSQLConnection* connection, int descriptionId, QString* error);
// After the descriptions, in the run's transaction. kept: the descriptions taken back (their links stay);
// they take the place of those an earlier run recorded in the library (UpgradeWorkLeft).
bool Finish(CSQLConnection* connection, const QList<int>& kept, QString* error);

} // namespace DescriptionLinks
