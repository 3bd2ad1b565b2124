#pragma once
// Schema scripts: batches of SQL separated by lines that are exactly "GO" or "go".

#include <QString>
#include <QStringList>

class CSQLConnection;

namespace SqlScript {

// Cuts a script into batches. Lines end with LF or CR LF; a line that is exactly "GO" or "go" ends a
// batch; every other line joins the current batch followed by CR LF. Text after the last line end and
// a last batch that no "GO" line ends are not part of any batch.
QStringList SplitBatches(const QString& script);

// Reads a script file (UTF-8) into batches; false when it cannot be read.
bool ReadBatches(const QString& path, QStringList& batches, QString* error = nullptr);

// Runs batches in order on a connection (autocommit), stopping at the first that fails. Returns the
// number of batches that ran; the failing batch's diagnostics go to error.
int RunBatches(CSQLConnection& connection, const QStringList& batches, QString* error = nullptr);

} // namespace SqlScript
