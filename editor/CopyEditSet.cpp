#include "CopyEditSet.h"

#include "CopiesStore.h"
#include "authority/AuthoritySql.h"
#include "db/Money.h"
#include "db/SqlStatement.h"

#include <QDate>

namespace {

QString DateOrNull(const QString& date)
{
    return date.isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(date.left(10));
}

int Currency(const QString& date)
{
    return CopiesStore::PriceCurrency(QDate::fromString(date.left(10), Qt::ISODate));
}

// The columns of a copy read for the dialog, in the order Fill expects them.
const char* const kCopyColumns =
    "ZAS_ID, ZAS_OPIS_ID, COALESCE(ZAS_KSINW_ID, 0), COALESCE(ZAS_NRI, 0), COALESCE(ZAS_BARCOD, ''), ZAS_STATUS, "
    "COALESCE(ZAS_UWAGI, ''), COALESCE(ZKS_SPN_ID, 0), COALESCE(ZKS_DATA_WPS, ''), "
    "COALESCE(CAST(ZKS_CENA AS varchar(20)), ''), COALESCE(ZKS_NR_DOW_WPL, ''), COALESCE(ZKS_SYGNAT, ''), "
    "COALESCE(ZKS_OZN_TOMU, ''), COALESCE(ZAS_TYTUL, ''), COALESCE(ZAS_AUTOR, ''), COALESCE(ZCZ_ISROCZNIK, 0), "
    "COALESCE(UB_ID, 0), COALESCE(UB_RUB_ID, 0), COALESCE(UB_DATA, ''), COALESCE(CAST(UB_NUMER AS varchar(12)), ''), "
    "ZASOB.xmin::text";

void Fill(const QStringList& r, CopyEditValues& v)
{
    v.descriptionId = r.value(1).toInt();
    v.bookId = r.value(2).toInt();
    v.number = r.value(3).toInt();
    v.barcode = r.value(4);
    v.status = r.value(5).toInt();
    v.remarks = r.value(6);
    v.acquisitionId = r.value(7).toInt();
    v.entryDate = r.value(8);
    v.price = r.value(9).isEmpty() ? QString() : Money::Shown(r.value(9));
    v.document = r.value(10);
    v.callNumber = r.value(11);
    v.volume = r.value(12);
    v.title = r.value(13);
    v.author = r.value(14);
    v.periodicalVolume = r.value(15).toInt() == 1;
    v.withdrawalId = r.value(16).toInt();
    v.withdrawalKind = r.value(17).toInt();
    v.withdrawalDate = r.value(18);
    v.withdrawalNumber = r.value(19);
    v.version = r.value(20);
}

} // namespace

CopyEditSet::CopyEditSet(CSQLConnection* connection) : m_connection(connection) {}

Loaded CopyEditSet::LoadCopy(int copyId, CopyEditValues& values)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT %1 FROM ZASOB LEFT OUTER JOIN UBYTEK ON ZASOB.ZKS_UB_ID = UBYTEK.UB_ID WHERE ZAS_ID = %2")
                       .arg(QString::fromLatin1(kCopyColumns), QString::number(copyId)),
                   rows, &m_error))
        return Loaded::Failed;
    if (rows.isEmpty())
        return Loaded::NoRow;
    Fill(rows.first(), values);
    return Loaded::Row;
}

bool CopyEditSet::LoadDescription(int descriptionId, CopyDescriptionInfo& info)
{
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT OPIS_TYP, COALESCE(OPIS_TYTUL, ''), COALESCE(OPIS_AUTOR, ''), COALESCE(OPIS_RWYD, ''), "
                                  "COALESCE(OPIS_WYDAWCA, '') FROM OPIS WHERE OPIS_ID = %1")
                       .arg(descriptionId),
                   rows, &m_error) ||
        rows.isEmpty())
        return false;
    const QStringList& r = rows.first();
    info.type = r.value(0).toInt();
    info.title = r.value(1);
    info.author = r.value(2);
    info.year = r.value(3);
    info.publisher = r.value(4);
    return true;
}

bool CopyEditSet::HasLoanHistory(int copyId)
{
    int count = 0;
    return Sql::ScalarInt(m_connection, QStringLiteral("SELECT count(*) FROM uSTWYP WHERE WOL_ID = %1").arg(copyId), count) &&
           count > 0;
}

bool CopyEditSet::LoadShared(const QList<int>& copyIds, bool withdrawalsMode, Shared& shared)
{
    shared = Shared();
    if (copyIds.isEmpty())
        return true;
    QList<QStringList> rows;
    if (!Sql::Rows(m_connection,
                   QStringLiteral("SELECT %1 FROM ZASOB LEFT OUTER JOIN UBYTEK ON ZASOB.ZKS_UB_ID = UBYTEK.UB_ID "
                                  "WHERE ZAS_ID IN %2 ORDER BY ZAS_ID")
                       .arg(QString::fromLatin1(kCopyColumns), AuthoritySql::IdList(copyIds)),
                   rows, &m_error))
        return false;
    shared.rows = int(rows.size());
    if (rows.isEmpty())
        return true;
    CopyEditValues& ref = shared.reference;
    Fill(rows.first(), ref);
    for (const QStringList& r : rows) {
        CopyEditValues v;
        Fill(r, v);
        shared.anyWithdrawn = shared.anyWithdrawn || v.status != 0;
        shared.sameDate = shared.sameDate && v.entryDate == ref.entryDate;
        shared.sameWay = shared.sameWay && v.acquisitionId == ref.acquisitionId;
        shared.samePrice = shared.samePrice && v.price == ref.price;
        shared.sameDocument = shared.sameDocument && v.document == ref.document;
        shared.sameCallNumber = shared.sameCallNumber && v.callNumber == ref.callNumber;
        shared.sameVolume = shared.sameVolume && v.volume == ref.volume;
        shared.sameRemarks = shared.sameRemarks && v.remarks == ref.remarks;
        shared.sameTitle = shared.sameTitle && v.title == ref.title;
        shared.sameAuthor = shared.sameAuthor && v.author == ref.author;
        if (withdrawalsMode) {
            shared.sameKind = shared.sameKind && v.withdrawalKind == ref.withdrawalKind;
            shared.sameWithdrawalDate = shared.sameWithdrawalDate && v.withdrawalDate == ref.withdrawalDate;
        }
    }
    return true;
}

CopyEditSet::SaveResult CopyEditSet::SaveCopy(int copyId, const CopyEditValues& v, bool editable, bool withdrawalsMode,
                                              QString& message, bool* badPrice)
{
    m_error.clear();
    if (badPrice)
        *badPrice = false;
    QStringList set;
    if (editable) {
        QString price;
        // A price that cannot be read is refused before anything is written.
        if (!CopiesStore::StoredPrice(v.price, price)) {
            if (badPrice)
                *badPrice = true;
            message = QStringLiteral("Błędny format ceny");
            return SaveResult::BadPrice;
        }
        set << QStringLiteral("ZAS_UWAGI = %1").arg(Sql::QuoteLiteral(v.remarks.left(100)))
            << QStringLiteral("ZKS_SPN_ID = %1").arg(v.acquisitionId > 0 ? QString::number(v.acquisitionId) : QStringLiteral("NULL"))
            << QStringLiteral("ZKS_DATA_WPS = %1").arg(DateOrNull(v.entryDate))
            << QStringLiteral("ZKS_CENA = %1").arg(CopiesStore::PriceValue(price))
            << QStringLiteral("ZKS_R_CENY = %1").arg(Currency(v.entryDate))
            << QStringLiteral("ZKS_NR_DOW_WPL = %1").arg(Sql::QuoteLiteral(v.document.left(12)))
            << QStringLiteral("ZKS_SYGNAT = %1").arg(Sql::QuoteLiteral(v.callNumber.left(20)))
            << QStringLiteral("ZKS_OZN_TOMU = %1").arg(Sql::QuoteLiteral(v.volume.left(50)));
    }
    set << QStringLiteral("ZAS_TYTUL = %1").arg(CopiesStore::TextOrNull(v.title, 50))
        << QStringLiteral("ZAS_AUTOR = %1").arg(CopiesStore::TextOrNull(v.author, 50));
    const QString barcode = CopiesStore::TruncateBarcode(v.barcode);

    // The withdrawal number is the copy's place in the book's register: never empty.
    const bool withdrawal = withdrawalsMode && v.withdrawalId > 0;
    bool numeric = false;
    const int number = v.withdrawalNumber.trimmed().toInt(&numeric);
    if (withdrawal && !numeric) {
        message = QStringLiteral("Podaj numer ubytku!");
        return SaveResult::BadWithdrawalNumber;
    }

    // The copy is written over the copy as it was read, and the checks below see it locked.
    CopiesStore store(m_connection);
    SaveResult refusal = SaveResult::Saved;
    const RowGuard::Result result = store.WriteBack(copyId, v.version, [&](QString& error) {
        QString storedBarcode;
        if (!Sql::Scalar(m_connection, QStringLiteral("SELECT COALESCE(ZAS_BARCOD, '') FROM ZASOB WHERE ZAS_ID = %1").arg(copyId),
                         storedBarcode, nullptr, &error))
            return false;
        if (editable && barcode != storedBarcode) {
            // The barcode as the lending desk reads it is held from the check to the commit.
            if (!barcode.trimmed().isEmpty() && !store.LockBarcode(barcode)) {
                error = store.Error();
                return false;
            }
            if (!barcode.trimmed().isEmpty() && store.IsBarcodeTaken(barcode, copyId, message)) {
                refusal = SaveResult::BarcodeTaken;
                return false;
            }
            set << QStringLiteral("ZAS_BARCOD = %1").arg(barcode.trimmed().isEmpty() ? QStringLiteral("NULL") : Sql::QuoteLiteral(barcode));
        }
        if (withdrawal) {
            // Nor used twice in the book: the book is locked as the numbering locks it while it looks.
            int taken = 0;
            QList<int> locked;
            if (!Sql::Ints(m_connection,
                           QStringLiteral("SELECT k.KSINW_ID FROM KSIEGA_INW k JOIN ZASOB z ON z.ZAS_KSINW_ID = k.KSINW_ID "
                                          "WHERE z.ZAS_ID = %1 FOR UPDATE OF k")
                               .arg(copyId),
                           locked, &error) ||
                !Sql::ScalarInt(m_connection,
                                QStringLiteral("SELECT count(*) FROM UBYTEK u JOIN ZASOB z ON z.ZKS_UB_ID = u.UB_ID "
                                               "WHERE z.ZAS_KSINW_ID = (SELECT ZAS_KSINW_ID FROM ZASOB WHERE ZAS_ID = %1) "
                                               "AND u.UB_NUMER = %2 AND u.UB_ID <> %3")
                                    .arg(QString::number(copyId), QString::number(number), QString::number(v.withdrawalId)),
                                taken, nullptr, &error))
                return false;
            if (taken > 0) {
                message = QStringLiteral("Numer ubytku %1 jest już nadany w tej księdze inwentarzowej!").arg(number);
                refusal = SaveResult::BadWithdrawalNumber;
                return false;
            }
        }
        return Sql::Exec(m_connection,
                         QStringLiteral("UPDATE ZASOB SET %1 WHERE ZAS_ID = %2").arg(set.join(QStringLiteral(", ")), QString::number(copyId)),
                         &error) &&
               (!withdrawal ||
                Sql::Exec(m_connection,
                          QStringLiteral("UPDATE UBYTEK SET UB_RUB_ID = %1, UB_DATA = %2, UB_NUMER = %3 WHERE UB_ID = %4")
                              .arg(v.withdrawalKind > 0 ? QString::number(v.withdrawalKind) : QStringLiteral("NULL"),
                                   DateOrNull(v.withdrawalDate), QString::number(number), QString::number(v.withdrawalId)),
                          &error));
    }, message);
    switch (result) {
    case RowGuard::Result::Written:
        return SaveResult::Saved;
    case RowGuard::Result::Declined:
        return SaveResult::Declined;
    case RowGuard::Result::Gone:
        return SaveResult::Failed;
    case RowGuard::Result::Failed:
        break;
    }
    if (refusal != SaveResult::Saved)
        return refusal;
    m_error = store.Error();
    const bool taken = m_error.contains(QLatin1String("ix_zas_barcod_u"), Qt::CaseInsensitive);
    message = taken ? QStringLiteral("Kod kreskowy %1 został przed chwilą nadany innemu egzemplarzowi na innym stanowisku.").arg(barcode)
                    : QStringLiteral("Błąd aktualizacji danych egzemplarza");
    return taken ? SaveResult::BarcodeTaken : SaveResult::Failed;
}

QStringList CopyEditSet::SharedAssignments(const CopyEditValues& v, const OpenFields& open, bool* badPrice)
{
    if (badPrice)
        *badPrice = false;
    QStringList set;
    if (open.date)
        set << QStringLiteral("ZKS_DATA_WPS = %1").arg(DateOrNull(v.entryDate));
    if (open.price) {
        QString price;
        const bool ok = CopiesStore::StoredPrice(v.price, price);
        if (badPrice)
            *badPrice = !ok;
        set << QStringLiteral("ZKS_CENA = %1").arg(CopiesStore::PriceValue(price));
    }
    if (open.way)
        set << QStringLiteral("ZKS_SPN_ID = %1").arg(v.acquisitionId > 0 ? QString::number(v.acquisitionId) : QStringLiteral("NULL"));
    if (open.date)
        set << QStringLiteral("ZKS_R_CENY = %1").arg(Currency(v.entryDate));
    if (open.document)
        set << QStringLiteral("ZKS_NR_DOW_WPL = %1").arg(Sql::QuoteLiteral(v.document.left(12)));
    if (open.callNumber)
        set << QStringLiteral("ZKS_SYGNAT = %1").arg(Sql::QuoteLiteral(v.callNumber.left(20)));
    if (open.volume)
        set << QStringLiteral("ZKS_OZN_TOMU = %1").arg(Sql::QuoteLiteral(v.volume.left(50)));
    if (open.remarks)
        set << QStringLiteral("ZAS_UWAGI = %1").arg(Sql::QuoteLiteral(v.remarks.left(100)));
    if (open.title)
        set << QStringLiteral("ZAS_TYTUL = %1").arg(CopiesStore::TextOrNull(v.title, 50));
    if (open.author)
        set << QStringLiteral("ZAS_AUTOR = %1").arg(CopiesStore::TextOrNull(v.author, 50));
    return set;
}

bool CopyEditSet::SaveShared(const QList<int>& copyIds, const CopyEditValues& values, const OpenFields& open, bool* badPrice)
{
    m_error.clear();
    bool unreadable = false;
    const QStringList set = SharedAssignments(values, open, &unreadable);
    if (badPrice)
        *badPrice = unreadable;
    // A price that cannot be read is refused before anything is written.
    if (unreadable)
        return false;
    if (set.isEmpty() || copyIds.isEmpty())
        return true;
    return Sql::Exec(m_connection,
                     QStringLiteral("UPDATE ZASOB SET %1 WHERE ZAS_ID IN %2").arg(set.join(QStringLiteral(", ")), AuthoritySql::IdList(copyIds)),
                     &m_error);
}

bool CopyEditSet::SaveSharedWithdrawals(const QList<int>& withdrawalIds, const CopyEditValues& values, const OpenFields& open)
{
    m_error.clear();
    QStringList set;
    if (open.kind)
        set << QStringLiteral("UB_RUB_ID = %1").arg(values.withdrawalKind > 0 ? QString::number(values.withdrawalKind)
                                                                              : QStringLiteral("NULL"));
    if (open.withdrawalDate)
        set << QStringLiteral("UB_DATA = %1").arg(DateOrNull(values.withdrawalDate));
    if (set.isEmpty() || withdrawalIds.isEmpty())
        return true;
    return Sql::Exec(m_connection,
                     QStringLiteral("UPDATE UBYTEK SET %1 WHERE UB_ID IN %2").arg(set.join(QStringLiteral(", ")), AuthoritySql::IdList(withdrawalIds)),
                     &m_error);
}
