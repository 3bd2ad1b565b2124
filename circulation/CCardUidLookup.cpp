/*
 * Turns what a card carries into the id of an active reader. FindReader chooses between PESEL and
 * UID, both build an SQL condition with a quoted value, and FindBy runs it. The id 0 stands for
 * nobody found and for a failure alike; m_error is filled only in the second case.
 */
#include "CCardUidLookup.h"

#include "CCardLibrary.h"
#include "db/AppContext.h"
#include "db/CSQLQuery.h"
#include "db/SqlStatement.h"

CCardUidLookup::CCardUidLookup(CSQLConnection* connection)
    : m_conn(connection ? connection : &VeyApp().m_mainConnection)
{
}

QString CCardUidLookup::UidToHex(const QByteArray& uid)
{
    // The bytes 04 A2 give "0x04A2".
    return QStringLiteral("0x") + QString::fromLatin1(uid.toHex().toUpper());
}

// The condition goes into the statement as it is, so callers quote their values first. When
// several active readers match, the first by NAZIM and then ID is taken.
int CCardUidLookup::FindBy(const QString& condition)
{
    m_error.clear();
    CSQLQuery q;
    q.SetConnection(m_conn);
    if (!q.Execute(QStringLiteral("SELECT ID FROM uCZYTL WHERE %1 AND V <> 0 ORDER BY NAZIM, ID").arg(condition), 1)) {
        q.Close();
        m_error = QStringLiteral("Błąd podczas odczytu kodu UID czytelnika");
        return 0;
    }
    int id = 0;
    const Fetched first = q.ToFirst();
    if (first == Fetched::Row && !q.IsNull(0))
        id = q.GetInt(0);
    q.Close();
    if (first == Fetched::Failed)
        m_error = QStringLiteral("Błąd podczas odczytu kodu UID czytelnika");
    return id;
}

int CCardUidLookup::FindReader(const QByteArray& uid)
{
    // The stored code is the UID's bytes: compared as a binary value.
    return FindBy(QStringLiteral("KODRFID = decode(%1, 'hex')").arg(Sql::QuoteLiteral(QString::fromLatin1(uid.toHex()))));
}

int CCardUidLookup::FindReaderByPesel(const QString& pesel)
{
    const QString p = pesel.trimmed();
    if (p.isEmpty()) {
        // An earlier search may have left a message; it is cleared here because FindBy, which
        // otherwise does it, is not reached.
        m_error.clear();
        return 0;
    }
    return FindBy(QStringLiteral("PESEL = %1").arg(Sql::QuoteLiteral(p)));
}

int CCardUidLookup::FindReader(const CardRead& card)
{
    return card.idCard ? FindReaderByPesel(card.pesel) : FindReader(card.uid);
}

QString CCardUidLookup::ReaderName(int readerId)
{
    QString name;
    (void)Sql::Scalar(m_conn, QStringLiteral("SELECT NAZIM FROM uCZYTL WHERE ID = %1").arg(readerId), name);
    return name;
}

CardRead CCardUidLookup::ReadInsertedCard()
{
    return CardLibrary().ReadInsertedCard();
}
