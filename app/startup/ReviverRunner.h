#pragma once
// Runs the setup program reviver with one switch and waits for it.

#include <QString>
#include <QStringList>

// Starts the program with the parameters and waits until it ends. False when it could not be started;
// the exit code is then the system's error code. A program ended by a signal gives the signal's number,
// negated.
bool RunElevated(const QString& program, const QStringList& parameters, int& exitCode);

// The setup program's exit code, or -1 when it could not be started or ended by a signal (its message
// has been shown).
int RunReviver(const QString& switchText);

// The setup program beside the main program (its folder can be moved for tests with VEY_PROGRAM_DIR).
QString ReviverPath();
