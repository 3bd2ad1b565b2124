#pragma once
// The main program's command line. Each switch is a word after "-" or "/", compared whole in capitals;
// any other word is a value, given to every switch still waiting for one. The first word of the command
// line is also searched (as a part of it, in capitals) for the restart and the administrator-reset words.
//
// Switches: "ADMIN", "DIAGAUTH", "Z3950", "ARCH" with "S" (backup) or "D" date (deletion of old quick
// archives) and "A" folder; "UPDATE" with "DSN", "DB", "U" / "U:name", "H" / "H:password" and "SILENT".
// A password need not stand in the arguments, where other users of the machine can read it:
// "HFILE" path (or "HFILE:path") takes it from the first line of a file that belongs to the user and that
// nobody else may read or write, and "HSTDIN" from the first line of standard input.

#include <QString>
#include <QStringList>

class QIODevice;

// What the command line asked for.
struct CCommandLineOptions {
    // Flags of the ordinary run.
    bool admin = false;     // "ADMIN": the administration menu on the server machine
    bool diagAuth = false;  // "DIAGAUTH": the group check writes its steps to the log
    bool z3950 = false;     // "Z3950": the Z39.50 server page of the settings sheet

    // The modes that end the run.
    bool archiveBackup = false;  // "ARCH" + "S" + folder
    bool archiveDelete = false;  // "ARCH" + valid "D" date + folder
    bool update = false;         // "UPDATE"
    bool silent = false;         // "SILENT" with "UPDATE"

    QString archiveFolder;       // "A"
    QString deletionDate;        // "D": "*" or yyyy-mm-dd
    QString databaseName;        // "DB"
    QString updateUser;          // "U" / "U:"; without them the server's administrator login
    QString updatePassword;      // "H" / "H:", or the file / standard input below
    QString updateDsn = QStringLiteral("VEY2000"); // "DSN"

    // Where the password is to be read from (by CCommandLine::ReadPassword*).
    QString passwordFile;        // "HFILE"
    bool passwordFromStdin = false; // "HSTDIN"

    // Log lines of a wrong deletion date ("ARCH" + "D"); empty when the command line was right.
    QStringList logLines;
    // A job that the command line names ("ARCH") but cannot run as written: what is wrong, in one line.
    // Empty when the command line names no job or a whole one. Such a run shows no window either: it says
    // what is wrong and ends.
    QString jobMistake;
};

class CCommandLine {
public:
    // The switches and values of the arguments that follow the program's name. defaultUser is the login
    // of the update and archiving when "U" names none (the server's administrator, [Reviver] "AdminLogin").
    static CCommandLineOptions Parse(const QStringList& arguments, const QString& defaultUser);

    // The first word after the program's name, in capitals, holds "APPRESTART" / "DARURAZ".
    static bool IsRestartWord(const QString& firstArgument);
    static bool IsResetWord(const QString& firstArgument);
    // The process id that a restart's command line (program name first) names after the restart word:
    // the copy that started the restart, which the restarted copy waits for. 0 when it names none.
    static qint64 RestartPredecessor(const QStringList& arguments);

    // A deletion date the archive deletion accepts: "*" or ten characters, each a digit or "-".
    static bool IsValidDeletionDate(const QString& date);

    // The arguments (program name first) ask for a job that shows no window: the quick archive, the
    // deletion of old archives or the silent update, also one written with a mistake (jobMistake).
    static bool RunsWithoutWindows(const QStringList& arguments);

    // The password from the first line of a file (line end removed). The file must be a regular file
    // of the user running the program that no other user may read or write; otherwise false with the
    // reason in error. Opening never waits (a named pipe is refused at once).
    static bool ReadPasswordFile(const QString& path, QString& password, QString& error);
    // The password from the first line of a stream.
    static bool ReadPasswordStream(QIODevice& stream, QString& password);
    // The password from the first line of a file descriptor (standard input). On a terminal the typed
    // characters are not echoed; the terminal's settings are restored afterwards.
    static bool ReadPasswordInput(int fd, QString& password);
};
