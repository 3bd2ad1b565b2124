#pragma once
// Moving copies (ZASOB rows) from one catalogue description to another, as the copy-moving catalogue
// does when the librarian double-clicks the target description. The copies were chosen on the copies
// page of the description editor; by the time of the move another workstation may have moved or
// deleted them, so the move runs in one transaction that changes a copy only while it still hangs on
// the source description: either every copy of the list moves or none does.
//
// Each moved copy gets one line in the log "zasobp.log" of the LOG folder. A log that has reached
// kLogLimit bytes is renamed to "zasobp.log.1" (replacing an older one) and a new log begins.

#include <QString>
#include <QStringList>

class CSQLConnection;

// The copies waiting to be moved: the source description, its type and the ZAS_ID of each copy.
struct KatalogMoveList {
    int sourceId = 0;
    int sourceType = 0;
    QStringList copyIds;
};

// The description the copies go to (the current row of the catalogue's description level).
struct KatalogMoveTarget {
    int opisId = 0;
    int opisTyp = 0;
    QString title;
    QString author;
};

class KatalogCopyMove {
public:
    static constexpr qint64 kLogLimit = 100000;

    // logPath "" uses the LOG folder of the working folder.
    explicit KatalogCopyMove(CSQLConnection* connection, const QString& logPath = QString());

    // Asks the librarian (message-box seam), moves the copies and logs them. 1 when the copies were
    // moved (the list is then emptied), 0 otherwise (the list is kept).
    int MoveCopies(KatalogMoveList& list, const KatalogMoveTarget& target);

    // The database text of the last failure ("" when none).
    const QString& LastError() const { return m_error; }
    const QString& LogPath() const { return m_logPath; }
    static QString DefaultLogPath();
    static QString RotatedLogPath(const QString& logPath) { return logPath + QStringLiteral(".1"); }

private:
    void WriteLog(const QList<int>& copies, int sourceId, int targetId);

    CSQLConnection* m_connection;
    QString m_logPath;
    QString m_error;
};
