#pragma once
// The group permission check: the program may be limited to the members of chosen groups, listed in
// "VEYgroups.txt". The user is the account of the process's user id and the groups are that account's
// groups as the system's account database gives them (getgrouplist), local and directory groups alike;
// nothing is taken from environment variables. With the diagnostic flag ("DIAGAUTH") the check writes
// what it saw to the log, so that an administrator can see the exact names to put in the file.

#include <QString>
#include <QStringList>

class Logger;

class CWindowsAccountCheck {
public:
    enum FileState { FileMissing, FileUnreadable, FileRead };

    CWindowsAccountCheck(Logger* log, bool diagnostic);
    virtual ~CWindowsAccountCheck();

    // True when one entry of the allowed list names one of the user's groups. An entry is compared after
    // its leading and trailing blanks (spaces, tabs, CR, LF) are removed, exactly and letter case counting;
    // an entry that is empty then matches nothing.
    bool IsMember(const QStringList& allowed);
    bool MatchGroups(const QString& user, const QStringList& allowed);

    // The groups of the account, joined by commas; false when the account is unknown.
    virtual bool GetUserGroups(const QString& user, QString& groups);
    // The name of the account the process runs as.
    virtual QString GetUserName();

    // Reads the whole file; a missing file lets everyone in, one that cannot be read nobody.
    static FileState ReadAllowedFile(const QString& path, QString& text);
    // The file's text split at every comma (an empty text gives one empty entry).
    static QStringList SplitAllowed(const QString& text);
    // Whether only root may change the file or folder: owned by root, no write right for its group or
    // others, no symbolic link.
    static bool OnlyRootWrites(const QString& path);
    static QString TrimBlanks(const QString& text);

    // A time-stamped "[WA] " line with the text, or with two texts one after the other.
    void Log(const QString& text);
    void LogPair(const QString& first, const QString& second);

    bool m_diagnostic = false;
    bool m_logging = true;
    Logger* m_log = nullptr;
    QString m_userName;  // empty until asked
};
