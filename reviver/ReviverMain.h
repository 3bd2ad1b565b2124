#pragma once
// Entry of the setup program: one switch on the command line selects one mode; the mode's result is
// the exit code (its low eight bits: -1 reaches the caller as 255).

#include <QString>
#include <QStringList>

struct ReviverMode {
    const char* switchText;
    int mode;
    const char* appName;     // the log's application name
    const char* openingLine; // first line written to the log
};

// The modes in the order their switches are looked for.
const ReviverMode* ReviverModes(int* count);

// The mode of a command line (the switch is looked for in capitals anywhere in it), or -1. For mode 6
// the last character of the command line is the suffix.
int ParseModeFromCommandLine(const QString& commandLine, QChar* suffix = nullptr);

// The log's application name of a mode ("Corva2000" for modes 9 and 10, else "VEYLumetra").
QString ModeAppName(int mode);

// Runs one mode between its opening line and "Koniec - OK" / "Koniec - FAILED"; the application
// object exists already. -1 for no mode, with "Brak parametrów." in the current folder's log.
int RunMode(int mode, QChar suffix);

// What a start without a switch says after "Brak parametrów.": the switches a user starts the program with.
QString NoSwitchHelp();

// Whether this process can show windows: a display to show them on, and not Qt's offscreen or minimal
// platform (a scheduler's or a test's run, where nobody sees them).
bool CanShowWindows();

// A start without a switch: "Brak parametrów." in the current folder's log, how to start the program on
// standard error and, with window, in a message box as well. -1, as for any start without a mode.
int RunWithoutSwitch(bool window);

// Takes every "-SQLDIR=<folder>" word (any letter case) out of the command line's words and returns the
// folder of the last one: the base scripts are read from there instead of the folder beside the program.
QString TakeScriptFolderSwitch(QStringList& words);

// The whole program: builds the application object the mode needs (widgets only for the wizard and the
// login dialog of mode 10) and returns the exit code.
int ReviverMain(int argc, char** argv);
