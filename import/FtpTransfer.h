#pragma once
// The FTP side of the import from the descriptions server, through libcurl: the listing of one remote
// folder (names and sizes, parsed by libcurl's own listing parser), the size of one remote file and the
// download of one file in blocks. Nothing here touches a window; the caller gets the blocks through a
// callback and decides what to do with them. The link is encrypted (AUTH TLS) whenever the server offers
// it, so that the account's password and the files do not travel in clear; a server without TLS is still
// reached over plain FTP.

#include <QList>
#include <QString>

#include <functional>

struct FtpAccount {
    QString server;          // host name or address, optionally ":port" (21 when none)
    QString user;            // empty: anonymous
    QString password;        // in clear only in memory, for the run
    bool passive = true;     // FtpConnectionMode 1 passive, 2 active
    int timeoutSeconds = 30; // connection and stalled-transfer limit
};

struct FtpEntry {
    QString name;
    qint64 size = 0;
};

class FtpTransfer {
public:
    explicit FtpTransfer(const FtpAccount& account) : m_account(account) {}

    // The plain files of a remote folder ("" the account's start folder), in listing order. False on a
    // failure; folderMissing tells that the folder itself could not be entered. A listing past its limits
    // (bytes or entries) is a failure too, with TooLarge() set and nothing in out.
    bool List(const QString& folder, QList<FtpEntry>& out, bool* folderMissing = nullptr);

    // The size of a remote file; -1 when it cannot be read. reached tells that the server answered the request
    // and only the size was not given (a server without the SIZE command).
    qint64 RemoteSize(const QString& folder, const QString& name, bool* reached = nullptr);

    // Whether a name from a listing names one file of the folder itself: no path, no parent, no backslash.
    // Only such names are listed and downloaded.
    static bool IsPlainName(const QString& name);

    // Downloads a file; each received block goes to onBlock, which returns false to stop the transfer.
    // Returns true when the server sent the whole file and no callback stopped it. With maxBytes >= 0 a
    // server that announces or sends more than that is cut off before the excess reaches onBlock
    // (TooLarge() then tells why the transfer failed).
    bool Download(const QString& folder, const QString& name, const std::function<bool(const char*, size_t)>& onBlock,
                  qint64 maxBytes = -1);

    // The last failure as a text for the librarian (libcurl's own text and the server's answer);
    // it never holds the password.
    const QString& LastError() const { return m_error; }
    bool StoppedByCaller() const { return m_stopped; }
    bool TooLarge() const { return m_tooLarge; }
    // libcurl's code of the last failure (0 after a success).
    int LastCode() const { return m_code; }

private:
    QString Url(const QString& folder, const QString& name) const;
    void* Open(const QString& url);
    bool Finish(void* handle, int code);

    FtpAccount m_account;
    QString m_error;
    bool m_stopped = false;
    bool m_tooLarge = false;
    int m_code = 0;
    char m_errorBuffer[256] = {};
};
