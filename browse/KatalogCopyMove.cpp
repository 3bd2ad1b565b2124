/*
 * Moves a list of copies to another description and logs the move. MoveCopies first checks the
 * list, then asks the librarian, and only then opens a transaction that updates the copies one by
 * one. The log is written and the list emptied only after the commit, so after a refusal or
 * failure the same list can be tried again. Database errors are kept in m_error, while the message
 * boxes show fixed texts.
 */
#include "KatalogCopyMove.h"

#include "catalog/CatalogTransaction.h"
#include "db/AppPaths.h"
#include "db/Convert.h"
#include "db/SqlStatement.h"
#include "db/VeyMessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ctime>

namespace {

// Shared by several refusals: an empty list, a malformed id, a vanished source description and a
// copy that has left the source.
const char* const kNothingToMove = "Błąd podczas próby przeniesienia! \nNie zaznaczone zasoby i/lub opis do przeniesienia. \n"
                                   "Proszę spróbować ponownie.";
const char* const kSqlError = "Błąd SQL podczas przeniesienia zasobu!";

// Returns 0, the "not moved" result of MoveCopies, so a failed step can show its message and leave
// in one statement.
int Fail(const char* text, unsigned icon = Vey::MB_ICONERROR)
{
    VeyMessageBox(QString::fromUtf8(text), Vey::MB_OK | icon);
    return 0;
}

// The local date and time as the workstation's locale writes it ("%c").
QString ClockText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128] = {};
    // strftime gives 0 when the text does not fit the buffer, and the result is then an empty
    // string.
    const size_t n = std::strftime(buffer, sizeof buffer, "%c", &local);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

} // namespace

KatalogCopyMove::KatalogCopyMove(CSQLConnection* connection, const QString& logPath)
    : m_connection(connection), m_logPath(logPath.isEmpty() ? DefaultLogPath() : logPath)
{
}

QString KatalogCopyMove::DefaultLogPath()
{
    return QDir(VeyPaths::LogFolder()).filePath(QStringLiteral("zasobp.log"));
}

int KatalogCopyMove::MoveCopies(KatalogMoveList& list, const KatalogMoveTarget& target)
{
    m_error.clear();
    if (list.sourceId < 1 || list.sourceType < 1 || list.copyIds.isEmpty())
        return Fail(kNothingToMove);
    // Without this check the UPDATE would match its own source rows and the log would report a
    // move that changed nothing.
    if (target.opisId == list.sourceId)
        return Fail("Nie wolno przenosić zasobu do tego samego opisu! \nProszę wybrać inny opis.");

    // Every copy id is a whole number; anything else is not a list the copies page made.
    QList<int> copies;
    // The whole list is parsed before anything is asked or changed: " 15 " passes as 15, while "0"
    // or "12a" refuses every copy.
    for (const QString& text : list.copyIds) {
        bool ok = false;
        const int id = text.trimmed().toInt(&ok);
        if (!ok || id < 1)
            return Fail(kNothingToMove);
        copies << id;
    }

    QList<QStringList> source;
    if (!Sql::Rows(m_connection, QStringLiteral("select opis_tytul, opis_autor from opis where opis_id=%1").arg(list.sourceId),
                   source, &m_error))
        return Fail(kSqlError);
    if (source.isEmpty()) // the source description is gone: the list is stale
        return Fail(kNothingToMove);
    const QString sourceTitle = source.first().value(0);
    const QString sourceAuthor = source.first().value(1);

    // One arg call fills all four places, so a title that itself contains "%3" is not taken for a
    // placeholder.
    if (VeyMessageBox(QStringLiteral("Czy na pewno chcesz przenieść egzemplarz(e) z opisu: \n%1 (%2) \ndo opisu: \n%3 (%4) ?")
                          .arg(sourceTitle, sourceAuthor, target.title, target.author),
                      Vey::MB_YESNO | Vey::MB_ICONQUESTION) != Vey::IDYES)
        return 0;
    if (target.opisTyp != list.sourceType &&
        VeyMessageBox(QStringLiteral("UWAGA! \nRodzaje i/lub typy opisów się różnią! \nRodzaj i typ opisu z którego przenosimy "
                                     "zasoby: %1. \nRodzaj i typ opisu na który przenosimy zasoby: %2. \nCzy kontynuować operację?")
                          .arg(DocumentTypeName(list.sourceType), DocumentTypeName(target.opisTyp)),
                      Vey::MB_YESNO | Vey::MB_ICONWARNING) != Vey::IDYES)
        return 0;

    // Begun after both questions, so no transaction stays open while a message box waits for an
    // answer.
    CatalogTransaction tx(m_connection);
    if (!tx.Begin()) {
        m_error = tx.Error();
        return Fail(kSqlError);
    }
    for (int id : copies) {
        // Only a copy that still hangs on the source moves.
        QList<int> moved;
        if (!Sql::Ints(m_connection,
                       QStringLiteral("UPDATE ZASOB SET ZAS_OPIS_ID = %1 WHERE ZAS_ID = %2 AND ZAS_OPIS_ID = %3 RETURNING ZAS_ID")
                           .arg(QString::number(target.opisId),
                                QString::number(id),
                                QString::number(list.sourceId)),
                       moved, &m_error)) {
            tx.Rollback();
            return Fail(kSqlError);
        }
        // The statement succeeded but matched no row. An id listed twice also ends here: its first
        // UPDATE already put the copy on the target, so the second finds nothing and the whole
        // move is rolled back.
        if (moved.isEmpty()) {
            tx.Rollback();
            m_error = QStringLiteral("copy %1 no longer belongs to description %2").arg(QString::number(id), QString::number(list.sourceId));
            return Fail(kNothingToMove);
        }
    }
    if (!tx.Commit()) {
        m_error = tx.Error();
        return Fail(kSqlError);
    }

    // Must come before the list is cleared, or the log would name source 0.
    WriteLog(copies, list.sourceId, target.opisId);
    list.sourceId = 0;
    list.sourceType = 0;
    list.copyIds.clear();
    return 1;
}

void KatalogCopyMove::WriteLog(const QList<int>& copies, int sourceId, int targetId)
{
    // A full log is kept under the rotated name; the move itself never depends on the log.
    const QFileInfo info(m_logPath);
    // The size is checked only before writing, so a log of 99999 bytes still takes this whole
    // batch and is rotated at the next move.
    if (info.exists() && info.size() >= kLogLimit) {
        const QString old = RotatedLogPath(m_logPath);
        // QFile::rename does not overwrite an existing file, so the older rotated log has to go
        // first.
        QFile::remove(old);
        QFile::rename(m_logPath, old); // when it cannot be renamed the log simply grows on
    }
    QFile log(m_logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    QByteArray lines;
    for (int id : copies)
        lines += QStringLiteral("%1 Zasob został przeniesiony (zas_id=%2) z opisu opis_id=%3 do opisu opis_id=%4 \r\n")
                     .arg(ClockText(),
                          QString::number(id),
                          QString::number(sourceId),
                          QString::number(targetId))
                     .toUtf8();
    log.write(lines);
}
