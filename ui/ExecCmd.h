#pragma once
#include <QString>

// Runs a command line without a window and returns what it wrote to its standard output and standard
// error, merged, read while it runs. timeoutMs < 0 waits without limit; a process still running at the
// timeout is ended and what it wrote so far is returned. Failures come back as ExecCmdError texts.
QString ExecCmd(const QString& commandLine, int timeoutMs);

// "[ExecCmd] ERROR: " + message + "\n".
QString ExecCmdError(const QString& message);
