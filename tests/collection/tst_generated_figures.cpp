// Generated libraries against the definitions, stated here in SQL of the test's own. Each seed makes a
// library: readers of schools whose names share a beginning ("ZS", "ZS F" and "ZS Filia", "SP1" and
// "SP10"), classes that give one class key in two schools ("ZS" "F 2b", "ZS F" "2b"), readers without a
// class or a school, teachers, readers no longer active; copies with and without an entry date, prices
// of every kind (none, 0, under 100 old złoty, half a grosz, negative, very large) in old and new złoty;
// loans past and present, visits, reading-room counts (negative and missing ones too); withdrawals of
// old data without a kind, withdrawals made, moved back and given to other copies; an earlier and a
// current stocktaking with marks, loans and returns while it is open. The model below follows every
// change the library's operations make; then every figure is compared with what the definitions give:
// the copies' withdrawals and numbers, the stocktaking's entries and control protocol, the printed
// register of withdrawals, the inventory book, the collection value report, and every statistics table
// over random periods (a single day, two days, up to 366 days, terms that start on the period's first
// day, two terms or three, a group of schools or one school, with or without periodicals).
//
// The definitions, as this test states them:
// - A copy's value in złoty: its price, or for an old-złoty price (kind 0 or none) a ten-thousandth of it
//   rounded to whole grosze, one grosz for a price between 0 and 100; no price is no value.
// - A stocktaking entry is, at the start: withdrawn (4) when its copy is, on loan (5) when it is lent, an
//   absolute shortage (2) when the earlier stocktaking named at the start left the same number of the same
//   book a shortage, else a relative one (1). A mark finds (3) a shortage. A withdrawal while the
//   stocktaking is open makes the entry withdrawn; moving it back makes the entry what it was before, and
//   an entry withdrawn at the start what the start makes of a copy in the collection. A closed
//   stocktaking's entries do not change; reopened, it takes in what its copies went through meanwhile by
//   the same rules (a deleted copy's entry leaves it).
// - A book's withdrawals are numbered on from the book's last number of old data; only the last one goes
//   back, and a replacement keeps its number.
// - A teacher is a reader whose class is "N", any other reader a pupil; a class key is school, blank,
//   class; a reader belongs to a school by his own school mark. A month of the period is one of the twelve
//   calendar months from the start's, holding the period's days in it; its label is marked " (cz.)" when
//   that is not the whole month. Averages have two decimals after a comma. Across the schools the
//   teachers are one group, whatever school mark a teacher carries.
//
// A second oracle (ownDefinitions) reads the rows plainly after the same operations and works every figure
// out in C++ from the definitions, on a library with more cases (MoreData).
#include "CollectionTestCase.h"

#include "circulation/CStatsData.h"
#include "circulation/CStatsTables.h"
#include "collection/CollectionValueReport.h"
#include "collection/InventoryCopies.h"
#include "collection/InventoryBookPrintout.h"
#include "collection/InventoryBooks.h"
#include "collection/StocktakingReport.h"
#include "collection/StocktakingStore.h"
#include "collection/WithdrawalRegister.h"
#include "collection/WithdrawalsPrintout.h"
#include "db/CProgramSettings.h"
#include "db/SqlStatement.h"
#include "editor/CopiesStore.h"
#include "tests/support/TestMessageBoxes.h"
#include "ui/CVEYPrinter.h"
#include "ui/CVEYStatGrid.h"

#include <QDate>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {

// A copy's value in złoty as the definitions below say it, in whole grosze: a price in złoty as it is; an
// old-złoty price (kind 0 or none) one grosz when it lies between 0 and 100, else its ten-thousandth,
// half a grosz and more up (away from zero); no price, no value.
const QString kValue = QStringLiteral("CASE WHEN z.ZKS_CENA IS NULL THEN NULL WHEN z.ZKS_R_CENY IS NOT NULL AND z.ZKS_R_CENY <> 0 "
                                      "THEN z.ZKS_CENA WHEN z.ZKS_CENA > 0 AND z.ZKS_CENA < 100 THEN 0.01 "
                                      "ELSE sign(z.ZKS_CENA) * floor(abs(z.ZKS_CENA) / 100 + 0.5) / 100 END");
const QString kOld = QStringLiteral("COALESCE(z.ZKS_R_CENY, 0) = 0");
// A value for one multi-argument arg(): texts as they are, numbers as their decimal text.
QString S(const QString& text)
{
    return text;
}
QString S(const char* text)
{
    return QString::fromUtf8(text);
}
template <typename T>
std::enable_if_t<std::is_arithmetic_v<T>, QString> S(T number)
{
    return QString::number(number);
}

const char* const kRoman[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII"};

QString Day(const QDate& d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

// A number with the decimals of the C library's "%.*f" (the nearest, a tie to the even digit), after a comma.
QString Fixed(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A ratio with two decimals; 0,00 for a zero divisor.
QString Ratio(qint64 n, qint64 d)
{
    return Fixed(d == 0 ? 0.0 : double(n) / double(d), 2);
}

// An amount in hundredths with a decimal point.
QString Shown(qint64 hundredths)
{
    const qint64 m = hundredths < 0 ? -hundredths : hundredths;
    return QStringLiteral("%1%2.%3")
        .arg(QString(hundredths < 0 ? "-" : ""), QString::number(m / 100), QString::number(m % 100).rightJustified(2, QLatin1Char('0')));
}

// The ranks of values by their two-decimal text, highest first, equal values in row order.
QList<int> Ranks(const QStringList& averages)
{
    QList<int> order;
    for (int i = 0; i < averages.size(); ++i)
        order << i;
    const auto value = [&](int i) { return QString(averages.at(i)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return value(a) > value(b); });
    QList<int> ranks(averages.size());
    for (int k = 0; k < order.size(); ++k)
        ranks[order.at(k)] = k + 1;
    return ranks;
}

QString Cells(const CVEYStatGrid& g, int r)
{
    QStringList cells;
    for (int c = 0; c < g.GetColCount(); ++c)
        cells << g.GetText(c, r);
    return cells.join(QLatin1Char('|'));
}

QStringList Body(const CVEYStatGrid& g)
{
    QStringList rows;
    for (int r = 1; r < g.GetRowCount(); ++r)
        rows << Cells(g, r);
    return rows;
}

struct Copy {
    int id = 0, book = 0, number = 0, description = 0;
    int withdrawal = 0;       // UB_ID, 0 in the collection
    int withdrawalNumber = 0;
    bool lent = false;
    bool deleted = false;
    bool moved = false; // to another book (a new number there) after the stocktakings started
    // Old data withdrawn by its status alone (ZAS_STATUS 1 without a withdrawal) or by the register alone
    // (a withdrawal, ZAS_STATUS 0); no operation below picks such a copy.
    bool statusAlone = false, registerAlone = false;
    QString price, kind; // as stored: "12.50", "NULL"; "1", "NULL"
    QString barcode;
    int Status() const { return statusAlone || (withdrawal && !registerAlone) ? 1 : 0; }
    bool InCollection() const { return !deleted && !withdrawal && !statusAlone; }
};

struct Entry {
    int status = 0;
    int before = 0; // the status before a withdrawal while the stocktaking is open; 0 none
    int book = 0;   // the copy's book and number at the start
    int number = 0;
    qint64 value = 0; // the copy's value at the start, in grosze
};

// A period of the statistics: start, term 2, term 3, end; two terms or three.
struct Period {
    QDate start, term2, term3, end;
    bool twoTerms = true;
    QString Text() const
    {
        return QStringLiteral("%1..%2 (%3, %4%5)")
            .arg(Day(start), Day(end), Day(term2), twoTerms ? QString() : Day(term3) + QStringLiteral(", "),
                 twoTerms ? QStringLiteral("semestry") : QStringLiteral("trymestry"));
    }
};

// One month of a period: its calendar month and the period's days in it (none when invalid()).
struct Month {
    int year = 0, month = 0;
    QDate from, to;
    bool part = false;
    bool Has() const { return from.isValid(); }
};

} // namespace

class TestGeneratedFigures : public CollectionTestCase {
    Q_OBJECT

    QRandomGenerator m_rng;
    QList<int> m_books;
    QHash<int, int> m_base; // a book's last withdrawal number of old data
    QList<int> m_kinds;     // kinds of withdrawal
    QList<Copy> m_copies;   // book copies, then periodicals (book 0)
    QList<int> m_readers;
    QHash<int, Entry> m_earlier, m_current;
    int m_earlierId = 0, m_currentId = 0;
    bool m_named = false;
    QHash<int, Entry>* m_open = nullptr; // the stocktaking open while the events run, none when closed
    // The wider runs: every change a librarian makes while a stocktaking is open, every figure of the
    // stocktakings compared after each; an old-storage stocktaking left open by an earlier version.
    bool m_wide = false;
    int m_legacyId = 0;
    bool m_legacyOpen = false;
    QHash<int, int> m_legacy;      // its list: copy -> mark (SK_UB)
    QHash<int, int> m_legacyAside; // rows of copies withdrawn while it was open
    CProgramSettings m_settings;
    QStringList m_failures;

    // The first value of a statement; a statement that fails is a failure of the seed, and reads as "".
    QString Q(const QString& sql)
    {
        QString out, error;
        if (!Sql::Scalar(Conn(), sql, out, nullptr, &error)) {
            m_failures << QStringLiteral("SQL: ") + error + QStringLiteral(" in ") + sql.left(300);
            qWarning("%s", qPrintable(m_failures.last()));
            out.clear();
        }
        return out;
    }
    int R(int n) { return n <= 1 ? 0 : int(m_rng.bounded(n)); }
    bool P(int percent) { return R(100) < percent; }
    template <typename T>
    const T& Pick(const QList<T>& list) { return list.at(R(int(list.size()))); }

    QList<QStringList> Rows(const QString& sql)
    {
        QList<QStringList> rows;
        QString error;
        if (!Sql::Rows(Conn(), sql, rows, &error))
            m_failures << QStringLiteral("SQL: ") + error + QStringLiteral(" in ") + sql.left(300);
        return rows;
    }
    QHash<QString, qint64> Map(const QString& sql)
    {
        QHash<QString, qint64> out;
        for (const QStringList& r : Rows(sql))
            out[r.value(0)] = r.value(1).toLongLong();
        return out;
    }
    // Records a difference; the seed's test fails at its end with all of them.
    void Expect(const QString& what, const QString& got, const QString& want)
    {
        m_figures += want.count(QLatin1Char('|')) + 1;
        if (got != want && m_failures.size() < 40)
            m_failures << QStringLiteral("%1:\n   got  %2\n   want %3").arg(what, got, want);
    }
    void Expect(const QString& what, const QStringList& got, const QStringList& want)
    {
        for (const QString& row : want)
            m_figures += row.count(QLatin1Char('|')) + 1;
        if (got == want)
            return;
        for (int i = 0; i < std::max(got.size(), want.size()); ++i)
            if (got.value(i) != want.value(i)) {
                Expect(QStringLiteral("%1, row %2").arg(S(what), S(i + 1)), got.value(i), want.value(i));
                return;
            }
    }
    // The book copies still in the database that the condition takes.
    QList<Copy*> BookCopies(const std::function<bool(const Copy&)>& which)
    {
        QList<Copy*> out;
        for (Copy& c : m_copies)
            if (c.book != 0 && !c.deleted && which(c))
                out << &c;
        return out;
    }

    // ---- the library ------------------------------------------------------------------------------

    void Generate()
    {
        const int main = MainBook();
        QVERIFY(m_db->exec(QStringLiteral("INSERT INTO KSIEGA_INW (KSINW_WYR_LIT, KSINW_NAZWA, KSINW_OST_UB) VALUES ('B', 'Druga', 0), "
                                          "('C', 'Trzecia', %1); INSERT INTO RODZ_KS (RKS_TEKST) VALUES ('Beletrystyka')")
                               .arg(100 + R(50))));
        m_books = {main, Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Druga'").toInt(),
                   Q("SELECT KSINW_ID FROM KSIEGA_INW WHERE KSINW_NAZWA = 'Trzecia'").toInt()};
        for (int b : m_books)
            m_base[b] = Q(QStringLiteral("SELECT COALESCE(KSINW_OST_UB, 0) FROM KSIEGA_INW WHERE KSINW_ID = %1").arg(b)).toInt();
        for (const QStringList& r : Rows("SELECT RUB_ID FROM RODZ_UB ORDER BY RUB_ID"))
            m_kinds << r.value(0).toInt();
        QList<QString> bookKinds{"NULL"}, ways{"NULL"};
        for (const QStringList& r : Rows("SELECT RKS_ID FROM RODZ_KS"))
            bookKinds << r.value(0);
        for (const QStringList& r : Rows("SELECT SPN_ID FROM SPOS_NAB"))
            ways << r.value(0);

        // Descriptions, then copies of each book numbered from 1 with a gap now and then.
        const int descriptions = 10 + R(10);
        QList<int> opis;
        for (int i = 0; i < descriptions; ++i)
            opis << Q(QStringLiteral("INSERT INTO OPIS (OPIS_TYP, OPIS_TYTUL, OPIS_AUTOR, OPIS_RKS_ID) VALUES (%1, 'Tytuł %2', "
                                     "'Autor %2', %3) RETURNING OPIS_ID")
                          .arg(S(i % 5 == 4 ? 70 : 10), S(i), S(Pick(bookKinds))))
                        .toInt();
        static const QList<QString> prices{"NULL", "0", "50", "99", "100", "150", "250", "12345", "25000", "-150",
                                           "7.00", "12.50", "0.01", "-5.00", "99999999.99", "3.50"};
        static const QList<QString> currencies{"NULL", "0", "0", "1", "1", "2"};
        static const QList<QString> dates{"NULL", "'1990-03-03'", "'1994-12-31'", "'1995-01-01'", "'2020-05-05'"};
        for (int b : m_books) {
            const int n = 6 + R(9);
            int number = 0;
            for (int i = 0; i < n; ++i) {
                number += P(15) ? 2 : 1;
                Copy c;
                c.book = b;
                c.number = number;
                c.description = Pick(opis);
                const QString price = Pick(prices), kind = Pick(currencies);
                c.id = Q(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_KSINW_ID, ZAS_NRI, ZKS_CENA, ZKS_R_CENY, "
                                        "ZKS_DATA_WPS, ZKS_SPN_ID) VALUES (0, %1, %2, %3, %4, %5, %6, %7) RETURNING ZAS_ID")
                             .arg(S(c.description), S(b), S(number), price, kind, Pick(dates), Pick(ways)))
                           .toInt();
                QVERIFY(c.id > 0);
                // The price as the column keeps it (two decimals), read back.
                c.price = Q(QStringLiteral("SELECT COALESCE(ZKS_CENA::text, 'NULL') FROM ZASOB WHERE ZAS_ID = %1").arg(c.id));
                c.kind = kind;
                // A barcode for the marks at two workstations (wider runs).
                if (m_wide) {
                    c.barcode = QStringLiteral("GB%1").arg(c.id);
                    QVERIFY(m_db->exec(QStringLiteral("UPDATE ZASOB SET ZAS_BARCOD = '%1' WHERE ZAS_ID = %2").arg(c.barcode, S(c.id))));
                }
                m_copies << c;
            }
        }
        for (int i = 0; i < 3 + R(3); ++i) {
            Copy c;
            c.description = Pick(opis);
            // An issue without an inventory book, numbered in its series.
            c.id = Q(QStringLiteral("INSERT INTO ZASOB (ZAS_TYP, ZAS_OPIS_ID, ZAS_NRI, ZCZ_SZEREG) VALUES (1, %1, %2, 1) RETURNING ZAS_ID")
                         .arg(S(c.description), S(1000 + i)))
                       .toInt();
            QVERIFY(c.id > 0);
            m_copies << c;
        }

        // Readers: pupils of schools sharing a name's beginning, the class key two schools share, a pupil
        // without a class or a school, teachers; some no longer active.
        static const QList<QString> schools{"'ZS'", "'ZS F'", "'ZS Filia'", "'SP1'", "'SP10'"};
        static const QList<QString> classes{"'1a'", "'2b'", "'F 2b'", "'3c'", "'10b'", "'8a'", "'4d'", "NULL"};
        static const QList<QString> surnames{"Nowak", "Kowal", "Lis", "Zając", "Wójcik"};
        static const QList<QString> names{"Ala", "Jan", "Ola"};
        QStringList readers{"('ZS', 'F 2b', 1)", "('ZS F', '2b', 1)", "('ZS Filia', '2b', 1)", "('ZS', '1a', 1)", "('SP10', '1a', 1)"};
        for (int i = 0, n = 16 + R(14); i < n; ++i)
            readers << QStringLiteral("(%1, %2, %3)").arg(P(5) ? QString("NULL") : Pick(schools), Pick(classes), P(15) ? "0" : "1");
        for (int i = 0, n = 2 + R(3); i < n; ++i)
            readers << QStringLiteral("(%1, 'N', %2)").arg(P(50) ? "NULL" : "''", P(20) ? "0" : "1");
        // A teacher with a school mark and a lower-case class (wider runs): a teacher all the same.
        if (m_wide)
            readers << QStringLiteral("('ZS', 'n', 1)");
        // An active reader's name is one in his class and school: a second one of that name is a reader who
        // left (the same name in a class's list of readers, once active).
        for (const QString& r : readers) {
            const QString surname = Pick(surnames), name = Pick(names);
            m_readers << Q(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, SZK, KLASA, V) SELECT '%1', '%2', '%1 %2', s, k, "
                                          "CASE WHEN EXISTS (SELECT 1 FROM uCZYTL c WHERE c.V = 1 AND c.NAZIM = '%1 %2' AND c.SZK IS NOT "
                                          "DISTINCT FROM s AND c.KLASA IS NOT DISTINCT FROM k) THEN 0 ELSE v END "
                                          "FROM (VALUES %3) x(s, k, v) RETURNING ID")
                               .arg(surname, name, r))
                             .toInt();
        }

        // Withdrawals of old data in book C (without a kind or with one), numbered on from its last number.
        QList<Copy*> bookC = BookCopies([&](const Copy& c) { return c.book == m_books[2]; });
        for (int k = 0, n = 1 + R(3); k < n && k < bookC.size(); ++k) {
            Copy* c = bookC.at(k * 2 % bookC.size());
            if (c->withdrawal)
                continue;
            const int number = NextNumber(c->book);
            c->withdrawal = Q(QStringLiteral("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (%1, %2, %3) RETURNING UB_ID")
                                  .arg(S(P(50) ? QString("NULL") : QString::number(Pick(m_kinds))), S(number), S(P(30) ? "NULL" : "'2019-06-06'")))
                                .toInt();
            c->withdrawalNumber = number;
            QVERIFY(m_db->exec(QStringLiteral("UPDATE ZASOB SET ZAS_STATUS = 1, ZKS_UB_ID = %1 WHERE ZAS_ID = %2").arg(S(c->withdrawal), S(c->id))));
        }
        // Old data that tells a withdrawal by one mark alone (wider runs): a copy withdrawn by its status
        // alone and one by the register alone. The reports tell the stock by the register (ZKS_UB_ID), a
        // stocktaking's start by the status (ZAS_STATUS).
        if (m_wide) {
            QList<Copy*> plain = BookCopies([&](const Copy& c) { return c.book == m_books[1] && !c.withdrawal; });
            if (plain.size() >= 2) {
                Copy* status = plain.at(0);
                status->statusAlone = true;
                QVERIFY(m_db->exec(QStringLiteral("UPDATE ZASOB SET ZAS_STATUS = 1 WHERE ZAS_ID = %1").arg(status->id)));
                Copy* reg = plain.at(1);
                reg->registerAlone = true;
                reg->withdrawalNumber = NextNumber(reg->book);
                reg->withdrawal = Q(QStringLiteral("INSERT INTO UBYTEK (UB_RUB_ID, UB_NUMER, UB_DATA) VALUES (%1, %2, '2018-02-02') RETURNING UB_ID")
                                        .arg(S(Pick(m_kinds)), S(reg->withdrawalNumber)))
                                      .toInt();
                QVERIFY(m_db->exec(QStringLiteral("UPDATE ZASOB SET ZKS_UB_ID = %1 WHERE ZAS_ID = %2").arg(S(reg->withdrawal), S(reg->id))));
            }
        }

        // Loans past and present, visits on some months only, reading-room counts.
        const QDate first(2025, 6, 1), last(2027, 12, 31);
        const auto randomDay = [&] { return Day(first.addDays(R(int(first.daysTo(last)) + 1))); };
        QStringList values;
        for (int i = 0, n = 150 + R(120); i < n; ++i)
            values << QStringLiteral("(%1, %2, '%3')").arg(S(Pick(m_readers)), S(Pick(m_copies).id), S(randomDay()));
        QVERIFY(m_db->exec("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES " + values.join(',')));
        values.clear();
        for (int i = 0, n = 6 + R(8); i < n; ++i) {
            Copy& c = m_copies[R(int(m_copies.size()))];
            if (c.withdrawal || c.lent || c.statusAlone)
                continue;
            c.lent = true;
            values << QStringLiteral("(%1, %2, '%3')").arg(S(Pick(m_readers)), S(c.id), S(randomDay()));
        }
        if (!values.isEmpty())
            QVERIFY(m_db->exec("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) VALUES " + values.join(',')));
        QSet<QString> visitMonths;
        for (QDate m = first; m <= last; m = m.addMonths(1))
            if (P(75))
                visitMonths << m.toString("yyyy-MM");
        values.clear();
        for (int i = 0, n = 200 + R(150); i < n; ++i) {
            const QString d = randomDay();
            if (visitMonths.contains(d.left(7)))
                values << QStringLiteral("(%1, '%2')").arg(S(Pick(m_readers)), S(d));
        }
        if (!values.isEmpty())
            QVERIFY(m_db->exec("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES " + values.join(',')));
        QSet<QString> roomDays;
        for (int i = 0, n = 40 + R(40); i < n; ++i)
            roomDays << randomDay();
        values.clear();
        for (const QString& d : roomDays)
            values << QStringLiteral("('%1', %2)").arg(d, P(8) ? QString("NULL") : QString::number(P(8) ? -3 : R(40)));
        QVERIFY(m_db->exec("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES " + values.join(',')));
    }

    // ---- the register and the stocktaking, with the model beside them -------------------------------

    int NextNumber(int book)
    {
        int last = 0;
        for (const Copy& c : m_copies)
            if (c.book == book && c.withdrawal)
                last = std::max(last, c.withdrawalNumber);
        return last ? last + 1 : m_base.value(book) + 1;
    }
    Copy* LastWithdrawn(int book)
    {
        Copy* last = nullptr;
        for (Copy& c : m_copies)
            if (c.book == book && c.withdrawal && (!last || c.withdrawalNumber > last->withdrawalNumber))
                last = &c;
        return last;
    }
    // The open stocktaking's entry follows a copy's withdrawal and its return.
    void FollowWithdrawn(const Copy& c)
    {
        // An open old-storage stocktaking: the copy leaves its list of copies not found.
        if (m_legacyOpen && m_legacy.contains(c.id))
            m_legacyAside[c.id] = m_legacy.take(c.id);
        if (!m_open || !m_open->contains(c.id))
            return;
        Entry& e = (*m_open)[c.id];
        if (e.status == 1 || e.status == 2 || e.status == 3 || e.status == 5) {
            e.before = e.status;
            e.status = 4;
        }
    }
    void FollowReturned(const Copy& c)
    {
        if (m_legacyOpen && m_legacyAside.contains(c.id))
            m_legacy[c.id] = m_legacyAside.take(c.id);
        if (!m_open || !m_open->contains(c.id))
            return;
        Entry& e = (*m_open)[c.id];
        if (e.status != 4)
            return;
        const bool missed = m_open == &m_current && m_named && MissedIn(m_earlier, e.book, e.number);
        e.status = e.before ? e.before : (missed ? 2 : 1);
        e.before = 0;
    }

    // The reopened stocktaking takes in what its copies went through while it was closed, as it follows
    // them while open: a deleted copy's entry leaves it, a withdrawn copy's entry is a withdrawn one, a copy
    // back in the collection is what it was before.
    void FollowReopened()
    {
        for (const Copy& c : m_copies) {
            if (!m_open->contains(c.id))
                continue;
            if (c.deleted)
                m_open->remove(c.id);
            else if (c.Status() == 1)
                FollowWithdrawn(c);
            else
                FollowReturned(c);
        }
    }

    // Withdraws a copy still in the collection (the one given, or one at random); the copy, or none.
    Copy* Withdraw(WithdrawalRegister& reg, Copy* c = nullptr)
    {
        QList<Copy*> candidates = BookCopies([](const Copy& c) { return c.InCollection(); });
        if (!c && candidates.isEmpty())
            return nullptr;
        if (!c)
            c = Pick(candidates);
        const int expected = c->lent ? 0 : NextNumber(c->book);
        const int number = reg.WithdrawCopy(c->id, c->book, Pick(m_kinds), Day(QDate(2026, 1, 1).addDays(R(700))));
        Expect(QStringLiteral("withdrawal of copy %1 (lent %2)").arg(S(c->id), S(c->lent)), QString::number(number),
               QString::number(expected));
        if (number <= 0)
            return nullptr;
        c->withdrawal = Q(QStringLiteral("SELECT ZKS_UB_ID FROM ZASOB WHERE ZAS_ID = %1").arg(c->id)).toInt();
        c->withdrawalNumber = number;
        FollowWithdrawn(*c);
        return c;
    }
    // Moves back the last withdrawal of the book (of a random book when none is given), or another of its
    // withdrawals, which is refused; whether one was moved.
    bool MoveBack(WithdrawalRegister& reg, bool last, int book = 0)
    {
        if (book == 0)
            book = Pick(m_books);
        Copy* top = LastWithdrawn(book);
        if (!top || top->registerAlone)
            return false;
        Copy* c = top;
        if (!last) {
            // Any other withdrawal of the book is refused.
            QList<Copy*> others =
                BookCopies([&](const Copy& o) { return o.book == book && o.withdrawal && !o.registerAlone && o.id != top->id; });
            if (others.isEmpty())
                return false;
            c = Pick(others);
        }
        const bool moved = reg.MoveWithdrawalBack(c->id, c->withdrawal, c->withdrawalNumber, book);
        Expect(QStringLiteral("move back of copy %1's number %2").arg(S(c->id), S(c->withdrawalNumber)), moved ? "moved" : "refused",
               last ? "moved" : "refused");
        if (!moved)
            return false;
        c->withdrawal = 0;
        c->withdrawalNumber = 0;
        FollowReturned(*c);
        return true;
    }
    void Replace(WithdrawalRegister& reg)
    {
        QList<Copy*> withdrawn = BookCopies([](const Copy& c) { return c.withdrawal != 0 && !c.registerAlone; });
        if (withdrawn.isEmpty())
            return;
        Copy* old = Pick(withdrawn);
        QList<Copy*> current = BookCopies([&](const Copy& c) { return c.book == old->book && c.InCollection(); });
        if (current.isEmpty())
            return;
        Copy* c = Pick(current);
        const bool done = reg.ReplaceWithdrawal(c->id, c->description, old->withdrawal, old->id, old->description);
        Expect(QStringLiteral("replacement of copy %1's withdrawal by copy %2 (lent %3)").arg(S(old->id), S(c->id), S(c->lent)),
               done ? "done" : "refused", c->lent ? "refused" : "done");
        if (!done)
            return;
        c->withdrawal = old->withdrawal;
        c->withdrawalNumber = old->withdrawalNumber;
        old->withdrawal = 0;
        old->withdrawalNumber = 0;
        FollowReturned(*old);
        FollowWithdrawn(*c);
    }
    void Mark(int id, QHash<int, Entry>& entries)
    {
        // By the number and book the entry has: a copy moved to another book is marked by its barcode.
        QList<Copy*> copies = BookCopies([](const Copy& c) { return !c.moved; });
        if (copies.isEmpty())
            return;
        Copy* c = Pick(copies);
        Stocktaking::MarkResult result;
        Stocktaking::MarkByInventoryNumber(Conn(), id, c->number, c->book, &result);
        Entry& e = entries[c->id];
        const bool marks = e.status == 1 || e.status == 2;
        Expect(QStringLiteral("mark of copy %1 in status %2").arg(S(c->id), S(e.status)),
               QString::number(int(result == Stocktaking::MarkResult::Marked)), QString::number(int(marks)));
        if (marks)
            e.status = 3;
    }
    void LendOrReturn()
    {
        QList<Copy*> copies = BookCopies([](const Copy& c) { return c.InCollection(); });
        if (copies.isEmpty())
            return;
        Copy* c = Pick(copies);
        if (c->lent)
            QVERIFY(m_db->exec(QStringLiteral("DELETE FROM uWYPOZ WHERE WOL_ID = %1").arg(c->id)));
        else
            QVERIFY(m_db->exec(QStringLiteral("INSERT INTO uWYPOZ (CZ_ID, WOL_ID, DT_WYP) VALUES (%1, %2, '2026-12-10')")
                                   .arg(S(Pick(m_readers)), S(c->id))));
        c->lent = !c->lent;
    }
    // ---- the wider runs' changes -----------------------------------------------------------------------

    // A copy in the collection edited in the copy editor: a new price, now and then a new entry date. The
    // currency follows the date (the one typed, else the copy's own) as the price changes; a copy without
    // a date keeps it. A stocktaking's entries keep what the start saw.
    void EditCopy()
    {
        QList<Copy*> copies = BookCopies([](const Copy& c) { return c.InCollection(); });
        if (copies.isEmpty())
            return;
        Copy* c = Pick(copies);
        CopiesStore store(Conn());
        BookCopyData d;
        int number = 0;
        if (store.LoadCopy(c->id, d, number) != Loaded::Row)
            return m_failures << QStringLiteral("copy %1 not read for an edit").arg(c->id), void();
        static const QList<QPair<QString, QString>> typed{{"0,50", "0.50"}, {"7,00", "7.00"}, {"12,50", "12.50"},
                                                          {"150,00", "150.00"}, {"25000,00", "25000.00"}};
        QPair<QString, QString> price = Pick(typed);
        if (price.second == c->price)
            price = typed.at((typed.indexOf(price) + 1) % typed.size());
        d.price = price.first;
        QDate date = d.entryDate;
        if (P(30)) {
            date = P(50) ? QDate(1993, 5, 6) : QDate(2021, 4, 4);
            d.entryDate = date;
        }
        QString message;
        const bool saved = store.UpdateCopy(c->id, d, message);
        Expect(QStringLiteral("edit of copy %1").arg(c->id), saved ? "saved" : message, "saved");
        if (!saved)
            return;
        c->price = price.second;
        if (date.isValid())
            c->kind = date >= QDate(1995, 1, 1) ? QStringLiteral("1") : QStringLiteral("0");
    }
    // A copy entered in error deleted in the copies window while the stocktakings may be open: it leaves the
    // open one (asked and agreed) and the old storage's lists; a closed stocktaking keeps its entry.
    void DeleteCopy()
    {
        QList<Copy*> copies = BookCopies([](const Copy& c) { return c.InCollection() && !c.lent; });
        if (copies.isEmpty())
            return;
        Copy* c = Pick(copies);
        InventoryCopies copiesWindow(Conn());
        const InventoryCopies::DeleteResult r = copiesWindow.Delete(c->id, true, true);
        Expect(QStringLiteral("deletion of copy %1").arg(c->id), QString::number(int(r)),
               QString::number(int(InventoryCopies::DeleteResult::Deleted)));
        if (r != InventoryCopies::DeleteResult::Deleted)
            return;
        c->deleted = true;
        if (m_open)
            m_open->remove(c->id);
        m_legacy.remove(c->id);
    }
    // A copy in the collection moved to another book under the next number there (the program has no
    // command for it; the data can come so from elsewhere): its entries stay those of its copy.
    void MoveCopy()
    {
        QList<Copy*> copies = BookCopies([](const Copy& c) { return c.InCollection() && !c.lent; });
        if (copies.isEmpty())
            return;
        Copy* c = Pick(copies);
        int to = Pick(m_books);
        if (to == c->book)
            to = m_books.at((m_books.indexOf(to) + 1) % m_books.size());
        const int number = Q(QStringLiteral("SELECT COALESCE(max(ZAS_NRI), 0) + 1 FROM ZASOB WHERE ZAS_KSINW_ID = %1").arg(to)).toInt();
        QVERIFY(m_db->exec(QStringLiteral("UPDATE ZASOB SET ZAS_KSINW_ID = %1, ZAS_NRI = %2 WHERE ZAS_ID = %3").arg(S(to), S(number), S(c->id))));
        c->book = to;
        c->number = number;
        c->moved = true;
    }
    // A pupil moved on to the next class between the period's ends (the statistics read the classes now).
    void Promote()
    {
        QVERIFY(m_db->exec(QStringLiteral("UPDATE uCZYTL SET KLASA = CAST(substring(KLASA from 1 for 1)::int + 1 AS text) || "
                                          "substring(KLASA from 2) WHERE ID = (SELECT ID FROM uCZYTL WHERE V = 1 AND KLASA ~ '^[1-7][a-z]$' "
                                          "ORDER BY ID OFFSET %1 LIMIT 1)")
                               .arg(R(8))));
    }
    // One copy's barcode read at two workstations, one after the other in either order: the first finds a
    // copy still to be found, the second is told it is found already.
    void MarkAtTwoDesks(int id, QHash<int, Entry>& entries)
    {
        QList<Copy*> copies = BookCopies([&](const Copy& c) { return !c.barcode.isEmpty() && entries.contains(c.id); });
        if (copies.isEmpty())
            return;
        Copy* c = Pick(copies);
        CSQLConnection other;
        other.SetDSN(m_db->connectionString());
        if (!other.Open())
            return m_failures << "second workstation not connected", void();
        CSQLConnection* desks[2] = {Conn(), &other};
        if (P(50))
            std::swap(desks[0], desks[1]);
        Stocktaking::MarkOptions anyBook;
        anyBook.anyBook = true;
        Entry& e = entries[c->id];
        const auto name = [](Stocktaking::MarkResult r) { return QString::number(int(r)); };
        const Stocktaking::MarkResult refusal = e.status == 3   ? Stocktaking::MarkResult::AlreadyFound
                                                : e.status == 4 ? Stocktaking::MarkResult::NotSubjectWithdrawn
                                                : e.status == 5 ? Stocktaking::MarkResult::NotSubjectLoaned
                                                                : Stocktaking::MarkResult::Marked;
        const Stocktaking::MarkResult first = Stocktaking::MarkCode(desks[0], id, c->barcode, c->book, QString(), nullptr, anyBook);
        const Stocktaking::MarkResult second = Stocktaking::MarkCode(desks[1], id, c->barcode, c->book, QString(), nullptr, anyBook);
        Expect(QStringLiteral("barcode of copy %1 (status %2) at two workstations").arg(S(c->id), S(e.status)),
               name(first) + '|' + name(second),
               name(refusal) + '|' + name(refusal == Stocktaking::MarkResult::Marked ? Stocktaking::MarkResult::AlreadyFound : refusal));
        if (e.status == 1 || e.status == 2)
            e.status = 3;
        other.Close();
    }
    // Every figure of the stocktakings after a change: the entries of both, the control protocol of the
    // open one and the old-storage stocktaking's list and report.
    void CheckAfterChange(const QString& change)
    {
        if (!m_wide)
            return;
        const int before = int(m_failures.size());
        CheckEntries();
        if (m_open)
            CheckProtocol(m_open == &m_current ? m_currentId : m_earlierId, *m_open);
        CheckLegacy();
        if (m_failures.size() > before)
            m_failures << QStringLiteral("  (after %1)").arg(change);
    }
    void WideEvent(WithdrawalRegister& reg, int stocktaking, QHash<int, Entry>* entries)
    {
        QString change;
        switch (R(entries ? 11 : 9)) {
        case 0:
        case 1: {
            change = "withdrawal";
            Copy* c = Withdraw(reg);
            if (c && P(40) && MoveBack(reg, true, c->book) && P(50))
                Withdraw(reg, c);
            break;
        }
        case 2: change = "move back"; MoveBack(reg, !P(15)); break;
        case 3: change = "replacement"; Replace(reg); break;
        case 4: change = "loan or return"; LendOrReturn(); break;
        case 5: change = "edit"; EditCopy(); break;
        case 6: change = "deletion"; DeleteCopy(); break;
        case 7: change = "move to another book"; MoveCopy(); break;
        case 8: change = "promotion"; Promote(); break;
        case 9: change = "mark"; Mark(stocktaking, *entries); break;
        default: change = "mark at two workstations"; MarkAtTwoDesks(stocktaking, *entries); break;
        }
        CheckAfterChange(change);
    }

    void Events(int n, int stocktaking, QHash<int, Entry>* entries)
    {
        WithdrawalRegister reg(Conn());
        for (int i = 0; i < n; ++i) {
            if (m_wide) {
                WideEvent(reg, stocktaking, entries);
                continue;
            }
            const int what = R(entries ? 8 : 5);
            if (what == 0 || what == 1) {
                // Now and then back at once (the copy's own withdrawal is its book's last), and withdrawn again.
                Copy* c = Withdraw(reg);
                if (c && P(40) && MoveBack(reg, true, c->book) && P(50))
                    Withdraw(reg, c);
            }
            else if (what == 2)
                MoveBack(reg, !P(15));
            else if (what == 3)
                Replace(reg);
            else if (what == 4)
                LendOrReturn();
            else
                Mark(stocktaking, *entries);
        }
    }
    // Whether the earlier stocktaking's entry of the same number in the same book was a shortage.
    static bool MissedIn(const QHash<int, Entry>& earlier, int book, int number)
    {
        for (const Entry& p : earlier)
            if (p.book == book && p.number == number && (p.status == 1 || p.status == 2))
                return true;
        return false;
    }
    // What a start makes of the book copies.
    QHash<int, Entry> Started(const QHash<int, Entry>* earlier)
    {
        QHash<int, Entry> entries;
        for (const Copy& c : m_copies) {
            if (c.book == 0 || c.deleted)
                continue;
            Entry e;
            // The start tells a withdrawn copy by its status (ZAS_STATUS).
            e.status = c.Status() == 1 ? 4 : (c.lent ? 5 : 1);
            e.book = c.book;
            e.number = c.number;
            e.value = ValueOf(c.price, c.kind);
            if (e.status == 1 && earlier && MissedIn(*earlier, c.book, c.number))
                e.status = 2;
            entries[c.id] = e;
        }
        return entries;
    }
    int Start(const QString& date, int earlier)
    {
        Stocktaking::StartRequest r;
        r.startDate = date;
        r.books = m_books;
        r.lastHoldingCheckId = earlier;
        if (!Stocktaking::Start(Conn(), r).Started())
            return 0;
        return Q("SELECT max(id) FROM HOLDINGCHECK").toInt();
    }

    // An old-storage stocktaking left open by an earlier version over every book: copies in the collection
    // and not on loan, a quarter found already (no row), a fifth missing in an earlier one (mark 1), the
    // others not yet found (0). The library lives with it open for a while, then closes it.
    void LegacyStocktaking()
    {
        QStringList books;
        for (int b : m_books)
            books << QString::number(b);
        m_legacyId = Q(QStringLiteral("INSERT INTO SKONTRUM_INFO (SKI_DATA_START, SKI_KSINW_LISTA, SKI_STATUS) VALUES ('2013-09-02', '%1', 2) "
                                      "RETURNING SKI_ID")
                           .arg(books.join(',')))
                         .toInt();
        QVERIFY(m_legacyId > 0);
        QVERIFY(m_db->exec(QStringLiteral("UPDATE PARAM SET PAR_INT = %1 WHERE PAR_ID = 14").arg(m_legacyId)));
        QStringList rows;
        for (const Copy* c : BookCopies([](const Copy& c) { return c.InCollection() && !c.lent; })) {
            if (P(25))
                continue;
            m_legacy[c->id] = P(20) ? 1 : 0;
            rows << QStringLiteral("(%1, %2, %3)").arg(S(m_legacyId), S(c->id), S(m_legacy[c->id]));
        }
        if (!rows.isEmpty())
            QVERIFY(m_db->exec("INSERT INTO SKONTRUM (SK_SKI_ID, SK_ZAS_ID, SK_UB) VALUES " + rows.join(',')));
        m_legacyOpen = true;
        CheckAfterChange("the old storage's stocktaking");
        Events(8 + R(6), 0, nullptr);
        Expect("close of the old storage's stocktaking", QString::number(Stocktaking::CloseLegacy(Conn(), "2014-01-10", QString())), "0");
        // The close makes the copies not found relative shortages and a relative one absolute.
        for (auto it = m_legacy.begin(); it != m_legacy.end(); ++it)
            it.value() = it.value() == 0 ? 1 : 2;
        m_legacyOpen = false;
        CheckAfterChange("the old storage's close");
    }

    void Operate()
    {
        Events(3 + R(4), 0, nullptr);
        if (m_wide)
            LegacyStocktaking();
        m_earlierId = Start(QStringLiteral("2026-03-01"), 0);
        QVERIFY(m_earlierId > 0);
        m_earlier = Started(nullptr);
        // Withdrawals, moves back and marks while it is open, then most copies found.
        m_open = &m_earlier;
        Events(6 + R(6), m_earlierId, &m_earlier);
        m_open = nullptr;
        // By the numbers the entries have: a copy moved to another book or deleted is not marked so.
        for (const Copy& c : m_copies)
            if (c.book != 0 && !c.deleted && !c.moved && m_earlier.contains(c.id) && P(60)) {
                Stocktaking::MarkByInventoryNumber(Conn(), m_earlierId, c.number, c.book);
                if (m_earlier[c.id].status <= 2)
                    m_earlier[c.id].status = 3;
            }
        QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), m_earlierId, Stocktaking::CloseFields{"2026-03-20", "", "", "", "", "", ""}));
        Events(3 + R(4), 0, nullptr);
        m_named = P(70);
        m_currentId = Start(QStringLiteral("2026-12-01"), m_named ? m_earlierId : 0);
        QVERIFY(m_currentId > 0);
        m_current = Started(m_named ? &m_earlier : nullptr);
        m_open = &m_current;
        Events(25 + R(20), m_currentId, &m_current);
        if (P(50)) {
            QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), m_currentId, Stocktaking::CloseFields{"2027-01-10", "", "", "", "", "", ""}));
            m_open = nullptr;
            Events(3 + R(4), 0, nullptr);
            // Reopened (the close undone), changed again and closed.
            if (m_wide) {
                Expect("reopening", QString::number(Stocktaking::UnendHoldingCheck(Conn())), "0");
                m_open = &m_current;
                FollowReopened();
                CheckAfterChange("reopening");
                Events(6 + R(6), m_currentId, &m_current);
                QVERIFY(Stocktaking::CloseHoldingCheck(Conn(), m_currentId, Stocktaking::CloseFields{"2027-01-20", "", "", "", "", "", ""}));
                m_open = nullptr;
                Events(2 + R(3), 0, nullptr);
            }
        }
    }

    // ---- the checks of the collection ---------------------------------------------------------------

    // The entries of both stocktakings, entry by entry.
    void CheckEntries()
    {
        for (const auto& [id, entries] : {std::pair{m_earlierId, &m_earlier}, std::pair{m_currentId, &m_current}}) {
            if (id == 0)
                continue;
            QList<int> ids = entries->keys();
            std::sort(ids.begin(), ids.end());
            QStringList statuses;
            for (int c : ids)
                statuses << QStringLiteral("%1:%2").arg(S(c), S(entries->value(c).status));
            Expect(QStringLiteral("entries of stocktaking %1").arg(id),
                   Q(QStringLiteral("SELECT COALESCE(string_agg(copyid || ':' || status, ',' ORDER BY copyid), '') FROM HOLDINGCHECKENTRY "
                                    "WHERE holdingcheckid = %1").arg(id)),
                   statuses.join(','));
        }
    }
    // The old-storage stocktaking: its list, and its report's shortages (relative, absolute; their value
    // from the copies' prices now, copy by copy; the rows listed).
    void CheckLegacy()
    {
        if (m_legacyId == 0)
            return;
        QList<int> ids = m_legacy.keys();
        std::sort(ids.begin(), ids.end());
        QStringList rows;
        int relative = 0, absolute = 0;
        qint64 value = 0;
        for (int id : ids) {
            rows << QStringLiteral("%1:%2").arg(S(id), S(m_legacy.value(id)));
            (m_legacy.value(id) == 1 ? relative : absolute) += 1;
            for (const Copy& c : m_copies)
                if (c.id == id)
                    value += ValueOf(c.price, c.kind);
        }
        Expect("list of the old storage's stocktaking",
               Q(QStringLiteral("SELECT COALESCE(string_agg(SK_ZAS_ID || ':' || SK_UB, ',' ORDER BY SK_ZAS_ID), '') FROM SKONTRUM "
                                "WHERE SK_SKI_ID = %1").arg(m_legacyId)),
               rows.join(','));
        CVEYPrinter printer;
        StocktakingReport::LegacyResult r;
        if (!StocktakingReport::BuildLegacy(printer, Conn(), m_legacyId, 0, StocktakingPrintOptions(), &r))
            return m_failures << "old storage's report not built", void();
        Expect("old storage's report: relative, absolute, value, rows",
               QStringList{S(r.relative), S(r.absolute), Shown(r.relativeValue + r.absoluteValue), S(r.rowsListed)}.join('|'),
               QStringList{S(relative), S(absolute), Shown(value), S(relative + absolute)}.join('|'));
    }

    void CheckCopiesAndEntries(const QString& prices)
    {
        if (m_wide) {
            // Prices and currencies as the model has them after the edits.
            QStringList want;
            for (const Copy& c : m_copies)
                if (c.book != 0 && !c.deleted)
                    want << QStringLiteral("%1:%2:%3").arg(S(c.id), c.price, c.kind);
            Expect("prices and currencies",
                   Q("SELECT string_agg(ZAS_ID || ':' || COALESCE(ZKS_CENA::text, 'NULL') || ':' || COALESCE(ZKS_R_CENY::text, 'NULL'), ',' "
                     "ORDER BY ZAS_ID) FROM ZASOB WHERE ZAS_TYP = 0"),
                   want.join(','));
        } else {
            Expect("prices, currencies and entry dates", Q(prices), m_pricesAtStart);
        }
        QStringList want;
        for (const Copy& c : m_copies)
            if (!c.deleted)
                want << QStringLiteral("%1:%2:%3").arg(S(c.id), S(c.Status()), S(c.withdrawalNumber));
        Expect("copies' withdrawals",
               Q("SELECT string_agg(z.ZAS_ID || ':' || z.ZAS_STATUS || ':' || COALESCE(u.UB_NUMER, 0), ',' ORDER BY z.ZAS_ID) "
                 "FROM ZASOB z LEFT JOIN UBYTEK u ON u.UB_ID = z.ZKS_UB_ID"),
               want.join(','));
        Expect("withdrawals without a copy", Q("SELECT count(*) FROM UBYTEK u WHERE NOT EXISTS (SELECT 1 FROM ZASOB z "
                                               "WHERE z.ZKS_UB_ID = u.UB_ID)"),
               "0");
        CheckEntries();
    }

    // The control protocol: per book and in all, the entries in scope, found, on loan, not found with
    // their value and not found the second time with their value.
    void CheckProtocol(int id, const QHash<int, Entry>& entries)
    {
        CVEYPrinter printer;
        StocktakingReport::ProtocolResult protocol;
        if (!StocktakingReport::BuildProtocol(printer, Conn(), id, StocktakingPrintOptions(), &protocol)) {
            m_failures << QStringLiteral("protocol of %1 not built").arg(id);
            return;
        }
        QList<int> order;
        StocktakingReport::BooksText(Conn(), id, &order);
        // Each entry counts in the book it had at the start, with the value its copy had then.
        const auto row = [&](int book) {
            int counts[6] = {};
            qint64 missing = 0, again = 0;
            for (const Entry& e : entries)
                if (book == 0 || e.book == book) {
                    ++counts[e.status];
                    if (e.status == 1 || e.status == 2)
                        missing += e.value;
                    if (e.status == 2)
                        again += e.value;
                }
            const auto value = [](qint64 v) { return Shown(v).replace('.', ','); };
            return QStringList{QString::number(counts[1] + counts[2] + counts[3]), QString::number(counts[3]), QString::number(counts[5]),
                               QString::number(counts[1] + counts[2]), value(missing), QString::number(counts[2]), value(again)}
                .join('|');
        };
        const auto shown = [](const StocktakingReport::ProtocolRow& r) {
            return QStringList{QString::number(r.subject), QString::number(r.found), QString::number(r.loaned),
                               QString::number(r.missing), r.missingValue, QString::number(r.missingAgain), r.missingAgainValue}
                .join('|');
        };
        QStringList got, want;
        for (const StocktakingReport::ProtocolRow& r : protocol.books)
            got << shown(r);
        got << shown(protocol.total);
        for (int book : order)
            want << row(book);
        want << row(0);
        Expect(QStringLiteral("protocol of stocktaking %1 (books %2)").arg(S(id), S(order.size())), got, want);
    }

    // The printed register of each book, its numbers running on without a gap, and the inventory book.
    void CheckRegisters()
    {
        for (int book : m_books) {
            const QString withdrawn = QStringLiteral(" FROM ZASOB z JOIN UBYTEK u ON u.UB_ID = z.ZKS_UB_ID WHERE z.ZAS_KSINW_ID = %1").arg(book);
            const int last = Q("SELECT COALESCE(max(u.UB_NUMER), 0)" + withdrawn).toInt();
            Expect(QStringLiteral("numbers of book %1").arg(book),
                   Q("SELECT count(*) || ':' || count(DISTINCT u.UB_NUMER) || ':' || COALESCE(min(u.UB_NUMER), 0)" + withdrawn),
                   last == 0 ? QStringLiteral("0:0:0")
                             : QStringLiteral("%1:%1:%2").arg(S(last - m_base.value(book)), S(m_base.value(book) + 1)));
            WithdrawalsPrintOptions o;
            o.bookId = book;
            o.bookName = QStringLiteral("Księga");
            o.from = 1;
            o.to = std::max(last, 1);
            CVEYPrinter printer;
            WithdrawalsPrintout::Result r;
            if (!WithdrawalsPrintout::Build(printer, Conn(), o, &r))
                m_failures << QStringLiteral("register of book %1 not built").arg(book);
            const auto sum = [&](const QString& what, const QString& where) {
                return Q(QStringLiteral("SELECT round(COALESCE(sum(%1), 0), 2)::text").arg(what) + withdrawn + where);
            };
            Expect(QStringLiteral("register of book %1: rows, old, new, value").arg(book),
                   QStringList{QString::number(r.rows), Shown(r.plz), Shown(r.pln), Shown(r.total)}.join('|'),
                   QStringList{Q("SELECT count(*)" + withdrawn), sum("z.ZKS_CENA", " AND " + kOld), sum("z.ZKS_CENA", " AND NOT " + kOld),
                               sum(kValue, QString())}
                       .join('|'));

            InventoryBookPrintRange range;
            range.bookId = book;
            range.bookName = QStringLiteral("Księga");
            const int lastNumber = Q(QStringLiteral("SELECT max(ZAS_NRI) FROM ZASOB WHERE ZAS_KSINW_ID = %1").arg(book)).toInt();
            InventoryBookPrintout::NumbersToPrint(1, lastNumber, true, range.first, range.last);
            InventoryBookPrintout::Result inventory;
            if (!InventoryBookPrintout::Build(printer, Conn(), range, &inventory))
                m_failures << QStringLiteral("inventory book %1 not built").arg(book);
            Expect(QStringLiteral("inventory book %1's value").arg(book), Shown(inventory.finalSum),
                   Q(QStringLiteral("SELECT round(COALESCE(sum(%1), 0), 2)::text FROM ZASOB z WHERE z.ZAS_KSINW_ID = %2").arg(S(kValue), S(book))));
        }
    }

    // The collection value report, of the whole collection and of its withdrawals.
    void CheckValueReport()
    {
        const auto row = [](const CollectionReportTable& t, const QString& label) {
            for (QStringList cells : t.rows) {
                for (QString& c : cells)
                    c = c.trimmed();
                if (cells.value(0) == label)
                    return cells.join('|');
            }
            return QString();
        };
        const auto sum = [&](const QString& what, const QString& where) {
            return Q(QStringLiteral("SELECT round(COALESCE(sum(%1), 0), 2)::text FROM ZASOB z LEFT JOIN UBYTEK u ON u.UB_ID = z.ZKS_UB_ID "
                                    "WHERE z.ZAS_TYP = 0%2")
                         .arg(what, where))
                .replace('.', ',');
        };
        // A sum of the period rows and of the total in złoty: "brak" where there is nothing to add.
        const auto sumOrNone = [&](const QString& what, const QString& where) {
            return Q(QStringLiteral("SELECT COALESCE(round(sum(%1), 2)::text, 'brak') FROM ZASOB z LEFT JOIN UBYTEK u ON u.UB_ID = "
                                    "z.ZKS_UB_ID WHERE z.ZAS_TYP = 0%2")
                         .arg(what, where))
                .replace('.', ',');
        };
        const auto count = [&](const QString& where) {
            return Q("SELECT count(*) FROM ZASOB z LEFT JOIN UBYTEK u ON u.UB_ID = z.ZKS_UB_ID WHERE z.ZAS_TYP = 0" + where);
        };
        const QString in = " AND z.ZKS_UB_ID IS NULL", out = " AND z.ZKS_UB_ID IS NOT NULL";
        const QString old = " AND " + kOld, current = " AND NOT " + kOld;
        CollectionValueReport r(Conn(), CollectionReportRange());
        r.Compute();
        Expect("value report read", QString::number(r.ReadFailed()), "0");
        Expect("value report: copies of old złoty", row(r.m_copies, "Do 31.12.1994"),
               QStringList{"Do 31.12.1994", count(old + in), count(old + out), count(old)}.join('|'));
        Expect("value report: copies of złoty", row(r.m_copies, "Od  1.01.1995"),
               QStringList{"Od  1.01.1995", count(current + in), count(current + out), count(current)}.join('|'));
        Expect("value report: prices of old złoty", row(r.m_values, "Do 31.12.1994"),
               QStringList{"Do 31.12.1994", sumOrNone("z.ZKS_CENA", old + in), sumOrNone("z.ZKS_CENA", old + out), sumOrNone("z.ZKS_CENA", old)}.join('|'));
        Expect("value report: prices of złoty", row(r.m_values, "Od  1.01.1995"),
               QStringList{"Od  1.01.1995", sumOrNone("z.ZKS_CENA", current + in), sumOrNone("z.ZKS_CENA", current + out), sumOrNone("z.ZKS_CENA", current)}.join('|'));
        Expect("value report: value", row(r.m_values, "Razem (nowe zł)"),
               QStringList{"Razem (nowe zł)", sumOrNone(kValue, in), sumOrNone(kValue, out), sumOrNone(kValue, QString())}.join('|'));
        // By way of acquisition and, of the withdrawals, by kind: each row's copies and value.
        const auto grouped = [&](const CollectionReportTable& t, const QString& from, const QString& noKey, const QString& key,
                                 const QString& names) {
            QStringList got, want;
            for (const QStringList& cells : t.rows) {
                const QString name = cells.value(0);
                const QString where = name == "RAZEM" ? from
                                      : name == noKey ? from + QString(" AND %1 IS NULL").arg(key)
                                                      : from + QString(" AND %1 = (%2 '%3')").arg(key, names, name);
                got << QStringList{name, cells.value(1).trimmed(), cells.value(3).trimmed()}.join('|');
                want << QStringList{name, count(where), sum(kValue, where)}.join('|');
            }
            return std::pair{got, want};
        };
        const auto ways = grouped(r.m_byWay, QString(), "\"bez sposobu\"", "z.ZKS_SPN_ID", "SELECT SPN_ID FROM SPOS_NAB WHERE SPN_TEKST =");
        Expect("value report by way", ways.first, ways.second);
        CollectionReportRange withdrawals;
        withdrawals.withdrawalsMode = 1;
        CollectionValueReport w(Conn(), withdrawals);
        w.Compute();
        Expect("withdrawals' value", row(w.m_values, "Razem (nowe zł)"), QStringList{"Razem (nowe zł)", sumOrNone(kValue, out)}.join('|'));
        const auto kinds = grouped(w.m_byWay, out, "\"bez rodzaju\"", "u.UB_RUB_ID", "SELECT RUB_ID FROM RODZ_UB WHERE RUB_TEKST =");
        Expect("withdrawals by kind", kinds.first, kinds.second);
    }

    // ---- the statistics -------------------------------------------------------------------------------

    Period RandomPeriod()
    {
        static const QList<int> lengths{0, 1, 2, 20, 45, 120, 200, 300, 364, 365, 366};
        Period p;
        p.start = QDate(2025, 8, 1).addDays(R(460));
        if (P(30))
            p.start = QDate(p.start.year(), p.start.month(), 1);
        const int length = P(60) ? Pick(lengths) : R(367);
        p.end = p.start.addDays(length);
        p.twoTerms = P(50);
        p.term2 = p.start.addDays(R(length + 1));
        p.term3 = p.twoTerms ? p.term2 : p.term2.addDays(R(int(p.term2.daysTo(p.end)) + 1));
        return p;
    }

    // The twelve months of the period from the start's.
    static QList<Month> Months(const Period& p)
    {
        QList<Month> months;
        QDate first(p.start.year(), p.start.month(), 1);
        for (int i = 0; i < 12; ++i) {
            const QDate m = first.addMonths(i);
            Month month;
            month.year = m.year();
            month.month = m.month();
            const QDate last = m.addMonths(1).addDays(-1);
            if (m <= p.end && last >= p.start) {
                month.from = std::max(m, p.start);
                month.to = std::min(last, p.end);
                month.part = month.from != m || month.to != last;
            }
            months << month;
        }
        return months;
    }
    static QString Label(const QString& text, bool part) { return part ? text + QStringLiteral(" (cz.)") : text; }
    static QString Between(const QString& column, const QDate& from, const QDate& to)
    {
        return QStringLiteral("%1::text COLLATE \"C\" BETWEEN '%2' AND '%3'").arg(column, Day(from), Day(to));
    }

    // Loans (uSTWYP) with their reader: r reader, d day, t copy type, o description, k class key (folded),
    // label the key as stored, szk, kl, v, nazim, teacher.
    QString Loans(bool booksOnly, const QString& table = QStringLiteral("uSTWYP")) const
    {
        return QStringLiteral("(SELECT s.CZ_ID AS r, s.DT_WYP AS d, z.ZAS_TYP AS t, z.ZAS_OPIS_ID AS o, %1 FROM %2 s "
                              "JOIN ZASOB z ON z.ZAS_ID = s.WOL_ID JOIN uCZYTL c ON c.ID = s.CZ_ID%3) ")
            .arg(ReaderColumns(), table, booksOnly ? QStringLiteral(" WHERE z.ZAS_TYP = 0") : QString());
    }
    static QString ReaderColumns()
    {
        // The teachers are one group whatever their school mark: their key is " N".
        return QStringLiteral("CASE WHEN lower(COALESCE(c.KLASA::text, '')) = 'n' THEN ' n' "
                              "ELSE lower(COALESCE(c.SZK::text, '') || ' ' || COALESCE(c.KLASA::text, '')) END AS k, "
                              "CASE WHEN lower(COALESCE(c.KLASA::text, '')) = 'n' THEN ' N' "
                              "ELSE COALESCE(c.SZK::text, '') || ' ' || COALESCE(c.KLASA::text, '') END AS label, "
                              "lower(COALESCE(c.SZK::text, '')) AS szk, "
                              "COALESCE(c.KLASA::text, '') AS kl, c.V AS v, c.NAZIM::text AS nazim, "
                              "lower(COALESCE(c.KLASA::text, '')) = 'n' AS teacher, c.ID AS id");
    }

    // The rows of the tables by class: the classes of pupils (of the readers the condition names) that are
    // active, borrowed in the period or hold a loan now; each with its active readers, ordered by key.
    QList<QPair<QString, int>> TableClasses(const Period& p, const QString& readers = QStringLiteral("TRUE"))
    {
        QList<QPair<QString, int>> out;
        for (const QStringList& r : Rows(QStringLiteral("SELECT min(label), count(*) FILTER (WHERE v = 1) FROM (SELECT %1 FROM uCZYTL c) x "
                                                        "WHERE NOT teacher AND (%2) AND (v = 1 OR EXISTS (SELECT 1 FROM uSTWYP s WHERE "
                                                        "s.CZ_ID = x.id AND %3) OR EXISTS (SELECT 1 FROM uWYPOZ s WHERE s.CZ_ID = x.id)) "
                                                        "GROUP BY k ORDER BY k")
                                             .arg(ReaderColumns(), readers, Between("s.DT_WYP", p.start, p.end))))
            out << qMakePair(r.value(0), r.value(1).toInt());
        return out;
    }

    // Per folded class key and per group ("\x01P" pupils, "\x01N" teachers): loans or borrowing readers of
    // the range, optionally by day.
    QHash<QString, qint64> Grouped(bool booksOnly, const QDate& from, const QDate& to, bool readers, bool byDay = false,
                                   const QString& where = QStringLiteral("TRUE"), const QString& table = QStringLiteral("uSTWYP"))
    {
        const QString what = readers ? QStringLiteral("count(DISTINCT r)") : QStringLiteral("count(*)");
        const QString day = byDay ? QStringLiteral(" || chr(9) || d") : QString();
        const QString range = from.isValid() ? Between("d", from, to) : QStringLiteral("TRUE");
        QHash<QString, qint64> out = Map(QStringLiteral("SELECT k%1, %2 FROM %3 x WHERE NOT teacher AND %4 AND %5 GROUP BY 1")
                                             .arg(day, what, Loans(booksOnly, table), range, where));
        const QHash<QString, qint64> groups =
            Map(QStringLiteral("SELECT CASE WHEN teacher THEN chr(1) || 'N' ELSE chr(1) || 'P' END%1, %2 FROM %3 x WHERE %4 AND %5 GROUP BY 1")
                    .arg(day, what, Loans(booksOnly, table), range, where));
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            out[it.key()] = it.value();
        return out;
    }

    // The settings the statistics read: the period and whether the library is a group of schools.
    void SetPeriod(const Period& p, bool groupOfSchools)
    {
        m_settings.m_nSchoolYearScheme = p.twoTerms ? 0 : 1;
        m_settings.m_nSchoolType = groupOfSchools ? 1 : 0;
        m_settings.m_strYearStart = Day(p.start);
        m_settings.m_strTerm2Start = Day(p.term2);
        m_settings.m_strTerm3Start = Day(p.term3);
        m_settings.m_strYearEnd = Day(p.end);
    }
    void CheckStatistics(const Period& p, bool groupOfSchools, bool noPeriodicals)
    {
        const QString at = p.Text();
        qInfo("period %s%s%s", qPrintable(at), groupOfSchools ? ", group of schools" : "", noPeriodicals ? ", books only" : "");
        SetPeriod(p, groupOfSchools);
        TestMessageBoxes boxes;
        CStatsData d;
        // A period of any length up to 366 days, its terms in order, is one the dialog takes.
        Expect("dates of " + at, QString::number(d.ValidateDates(Day(p.start))), "0");
        if (!d.LoadVisitMonths()) {
            m_failures << "months of " + at;
            return;
        }
        CVEYStatGrid grid;
        CStatsTables t(d, grid);
        t.m_noPeriodicals = noPeriodicals;
        t.m_today = [] { return QStringLiteral("2027-01-10"); };
        const int activePupils = Q("SELECT count(*) FROM uCZYTL WHERE V = 1 AND lower(COALESCE(KLASA::text, '')) <> 'n'").toInt();
        const int activeTeachers = Q("SELECT count(*) FROM uCZYTL WHERE V = 1 AND lower(COALESCE(KLASA::text, '')) = 'n'").toInt();

        // The months of the period and the month list: the months with a library visit on one of their days.
        const QList<Month> months = Months(p);
        QList<int> listed;
        QStringList entries;
        for (const Month& m : months)
            if (m.Has() && Q("SELECT count(*) FROM uODW WHERE " + Between("DT_ODW", m.from, m.to)).toInt() > 0) {
                listed << m.month;
                entries << Label(QString::fromLatin1(kRoman[m.month - 1]), m.part);
            }
        QStringList gotListed, wantListed;
        for (int m : d.m_months)
            gotListed << QString::number(m);
        for (int m : listed)
            wantListed << QString::number(m);
        Expect("month list of " + at, gotListed.join(','), wantListed.join(','));
        t.FillPeriodList(true);
        Expect("period list of " + at, t.m_periodEntries.mid(0, listed.size()).join(','), entries.join(','));
        const auto monthOf = [&](int m) {
            for (const Month& month : months)
                if (month.month == m)
                    return month;
            return Month();
        };
        // The ranges of the terms and the year: index 0 the year, then the terms.
        QList<QPair<QDate, QDate>> terms{{p.start, p.end}, {p.start, p.term2.addDays(-1)}};
        if (p.twoTerms)
            terms << qMakePair(p.term2, p.end);
        else
            terms << qMakePair(p.term2, p.term3.addDays(-1)) << qMakePair(p.term3, p.end);
        const int T = p.twoTerms ? 2 : 3;

        // ---- the synthetic table: the twelve months, each its days of the period ----
        if (!t.BuildSynthetic())
            m_failures << "synthetic table of " + at;
        {
            QStringList want;
            const auto figures = [&](const QDate& from, const QDate& to) {
                return Rows(QStringLiteral("SELECT (SELECT count(*) FROM uODW WHERE %1), (SELECT count(DISTINCT DT_ODW) FROM uODW "
                                                              "WHERE %1), (SELECT count(*) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID = s.WOL_ID WHERE "
                                                              "z.ZAS_TYP = 0 AND %2), (SELECT COALESCE(sum(GREATEST(COALESCE(ILOSC, 0), 0)), 0) FROM "
                                                              "uODWCZ WHERE %1), (SELECT count(*) FROM uSTWYP s JOIN ZASOB z ON z.ZAS_ID = s.WOL_ID "
                                                              "WHERE z.ZAS_TYP = 1 AND %2)")
                                                   .arg(Between("DT_ODW", from, to), Between("s.DT_WYP", from, to)))
                    .value(0);
            };
            for (const Month& m : months) {
                qint64 v = 0, days = 0, books = 0, room = 0, periodicals = 0;
                if (m.Has()) {
                    const QStringList r = figures(m.from, m.to);
                    v = r.value(0).toLongLong();
                    days = r.value(1).toLongLong();
                    books = r.value(2).toLongLong();
                    room = r.value(3).toLongLong();
                    periodicals = r.value(4).toLongLong();
                }
                want << QStringList{Label(QString::fromLatin1(kRoman[m.month - 1]), m.part), QString::number(v), QString::number(books),
                                    Ratio(books, days), QString::number(room), QString::number(periodicals)}
                            .join('|');
            }
            // "Razem": every day of the period, also those after the twelfth month, which no month holds.
            const QStringList r = figures(p.start, p.end);
            want << QStringList{"Razem", r.value(0), r.value(2), Ratio(r.value(2).toLongLong(), r.value(1).toLongLong()), r.value(3), r.value(4)}
                        .join('|');
            Expect("synthetic table of " + at, Body(grid), want);
        }

        // ---- the term table: terms, the year and the listed months per class and group ----
        const QList<QPair<QString, int>> classes = TableClasses(p);
        const auto groupRows = [&](const QList<QHash<QString, qint64>>& columns, bool averages, const QString& dashes,
                                   const QList<QPair<QString, int>>& rows) {
            // Per column: the class rows, then "Uczniowie", "Nauczyciele", "Razem"; with averages each column
            // is followed by its averages and ranks.
            QList<QStringList> cells(rows.size() + 3);
            for (const QHash<QString, qint64>& counts : columns) {
                QStringList avg;
                for (int i = 0; i < rows.size(); ++i) {
                    const qint64 n = counts.value(rows.at(i).first.toLower());
                    cells[i] << QString::number(n);
                    avg << Ratio(n, rows.at(i).second);
                }
                const qint64 pupils = counts.value("\x01P"), teachers = counts.value("\x01N");
                cells[rows.size()] << QString::number(pupils);
                cells[rows.size() + 1] << QString::number(teachers);
                cells[rows.size() + 2] << QString::number(pupils + teachers);
                if (!averages)
                    continue;
                const QList<int> ranks = Ranks(avg);
                for (int i = 0; i < rows.size(); ++i)
                    cells[i] << avg.at(i) << QString::number(ranks.at(i));
                cells[rows.size()] << Ratio(pupils, activePupils) << dashes;
                cells[rows.size() + 1] << Ratio(teachers, activeTeachers) << dashes;
                cells[rows.size() + 2] << Ratio(pupils + teachers, activePupils + activeTeachers) << dashes;
            }
            return cells;
        };
        if (!t.BuildTermStatistics())
            m_failures << "term table of " + at;
        {
            QList<QHash<QString, qint64>> termColumns;
            for (int i = 1; i <= T; ++i)
                termColumns << Grouped(noPeriodicals, terms.at(i).first, terms.at(i).second, false);
            termColumns << Grouped(noPeriodicals, p.start, p.end, false);
            QList<QHash<QString, qint64>> monthColumns;
            QStringList heads;
            for (int m : listed) {
                const Month month = monthOf(m);
                monthColumns << Grouped(noPeriodicals, month.from, month.to, false);
                heads << Label(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')), month.part);
            }
            const QList<QStringList> a = groupRows(termColumns, true, QStringLiteral("- - - - -"), classes);
            const QList<QStringList> b = groupRows(monthColumns, false, QString(), classes);
            QStringList want;
            for (int i = 0; i < a.size(); ++i) {
                const QString label = i < classes.size() ? classes.at(i).first
                                                         : QStringList{"Uczniowie", "Nauczyciele", "Razem"}.at(i - classes.size());
                want << (QStringList{label} + a.at(i) + b.at(i)).join('|');
            }
            Expect("term table of " + at, Body(grid), want);
            QStringList gotHeads;
            for (int c = 1 + 3 * (T + 1); c < grid.GetColCount(); ++c)
                gotHeads << grid.GetText(c, 0);
            Expect("term table's months of " + at, gotHeads.join(','), heads.join(','));
        }

        // ---- the daily tables of each listed month: loans and borrowing readers per day with visits ----
        t.FillPeriodList(false);
        for (int i = 0; i < listed.size(); ++i) {
            const Month month = monthOf(listed.at(i));
            QStringList days;
            for (const QStringList& r : Rows("SELECT DISTINCT DT_ODW::text FROM uODW WHERE " + Between("DT_ODW", month.from, month.to) +
                                             " ORDER BY 1"))
                days << r.value(0);
            t.m_periodIndex = i;
            Expect(QStringLiteral("name of month %1 of %2").arg(S(listed.at(i)), S(at)), t.SelectedPeriodName(),
                   Label(QStringLiteral("%1 %2").arg(S(QString::fromLatin1(kRoman[month.month - 1])), S(month.year)), month.part));
            for (bool readers : {false, true}) {
                if (!t.BuildDaily(readers))
                    m_failures << "daily table of " + at;
                const QHash<QString, qint64> counts = Grouped(noPeriodicals, month.from, month.to, readers, true);
                QList<QHash<QString, qint64>> columns;
                for (const QString& day : days) {
                    QHash<QString, qint64> column;
                    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
                        if (it.key().endsWith(QLatin1Char('\t') + day))
                            column[it.key().section(QLatin1Char('\t'), 0, 0)] = it.value();
                    columns << column;
                }
                const QList<QStringList> cells = groupRows(columns, false, QString(), classes);
                QStringList sums;
                for (const QStringList& row : cells) {
                    qint64 s = 0;
                    for (const QString& c : row)
                        s += c.toLongLong();
                    sums << QString::number(s);
                }
                QStringList avg;
                for (int r = 0; r < classes.size(); ++r)
                    avg << Ratio(sums.at(r).toLongLong(), classes.at(r).second);
                const QList<int> ranks = Ranks(avg);
                QStringList want;
                for (int r = 0; r < cells.size(); ++r) {
                    const bool group = r >= classes.size();
                    const QString label = group ? QStringList{"Uczniowie", "Nauczyciele", "Razem"}.at(r - classes.size()) : classes.at(r).first;
                    const qint64 divisor = !group ? classes.at(r).second
                                           : r == classes.size() ? activePupils
                                           : r == classes.size() + 1 ? activeTeachers
                                                                     : activePupils + activeTeachers;
                    want << (QStringList{label, sums.at(r), Ratio(sums.at(r).toLongLong(), divisor),
                                         group ? QStringLiteral("- - -") : QString::number(ranks.at(r))} +
                             cells.at(r))
                                .join('|');
                }
                Expect(QStringLiteral("daily table (%1) of %2 in %3").arg(S(readers ? "readers" : "loans"), entries.at(i), at), Body(grid), want);
                QStringList heads;
                for (int c = 4; c < grid.GetColCount(); ++c)
                    heads << grid.GetText(c, 0);
                QStringList wantHeads;
                for (const QString& day : days)
                    wantHeads << day.right(2);
                Expect("daily table's days of " + at, heads.join(','), wantHeads.join(','));
            }
        }

        // ---- the tables of a period entry: some months, the terms and the year ----
        t.FillPeriodList(true);
        QList<int> chosen;
        for (int i = 0; i < t.m_periodEntries.size(); ++i)
            if (i >= listed.size() || P(40))
                chosen << i;
        // The schools: the school marks of active pupils.
        QStringList schools = d.m_schools, wantSchools;
        for (const QStringList& r : Rows("SELECT DISTINCT COALESCE(SZK::text, '') FROM uCZYTL WHERE V = 1 AND lower(COALESCE(KLASA::text, '')) <> 'n'"))
            wantSchools << r.value(0);
        QStringList gotSchools = schools;
        std::sort(gotSchools.begin(), gotSchools.end());
        std::sort(wantSchools.begin(), wantSchools.end());
        Expect("schools", gotSchools.join(','), wantSchools.join(','));
        for (int i : chosen) {
            t.m_periodIndex = i;
            QDate from, to;
            if (i < listed.size()) {
                from = monthOf(listed.at(i)).from;
                to = monthOf(listed.at(i)).to;
            } else {
                const int fromEnd = int(t.m_periodEntries.size()) - i; // 1 the year, 2 the last term, ...
                const int term = fromEnd == 1 ? 0 : T + 2 - fromEnd;
                from = terms.at(term).first;
                to = terms.at(term).second;
            }
            const QString entry = t.m_periodEntries.at(i) + " of " + at;
            const QString inPeriod = from <= to ? Between("d", from, to) : QStringLiteral("FALSE");
            CheckReadingRoom(t, grid, from, to, entry);
            const QString school = schools.isEmpty() ? QString() : Pick(schools);
            const QString schoolSql = QStringLiteral("szk = lower('%1')").arg(QString(school).replace("'", "''"));
            t.m_school = school;
            t.m_level = QString::number(1 + R(8));
            t.m_classKey = d.m_classes.isEmpty() ? QString() : Pick(d.m_classes);
            const QString classSql = QStringLiteral("k = lower('%1')").arg(QString(t.m_classKey).replace("'", "''"));
            const QString levelSql = schoolSql + QStringLiteral(" AND kl LIKE '%1%'").arg(t.m_level);
            CheckStructure(t, grid, CStatsTables::AllScope, "TRUE", inPeriod, noPeriodicals, entry);
            CheckStructure(t, grid, CStatsTables::SchoolScope, schoolSql, inPeriod, noPeriodicals, entry);
            CheckStructure(t, grid, CStatsTables::LevelScope, levelSql, inPeriod, noPeriodicals, entry);
            if (!t.m_classKey.isEmpty())
                CheckStructure(t, grid, CStatsTables::ClassScope, classSql, inPeriod, noPeriodicals, entry);
            for (bool bySchool : {false, true}) {
                CheckLevels(t, grid, bySchool ? schoolSql : "TRUE", bySchool, inPeriod, noPeriodicals, entry);
                CheckClassAverages(t, grid, bySchool ? schoolSql : "TRUE", bySchool, inPeriod, noPeriodicals, entry);
            }
            CheckBest(t, grid, CStatsTables::AllScope, "TRUE", inPeriod, noPeriodicals, entry);
            CheckBest(t, grid, CStatsTables::SchoolScope, schoolSql, inPeriod, noPeriodicals, entry);
            CheckBest(t, grid, CStatsTables::LevelScope, levelSql, inPeriod, noPeriodicals, entry);
            if (!t.m_classKey.isEmpty()) {
                CheckBest(t, grid, CStatsTables::ClassScope, classSql, inPeriod, noPeriodicals, entry);
                CheckClassReaders(t, grid, classSql, inPeriod, noPeriodicals, entry);
            }
        }

        // ---- the quantity tables: every entry of the reader-group selector ----
        t.m_groupEntries = groupOfSchools && !schools.isEmpty() ? schools + QStringList{"Nauczyciele", "Wszyscy czytelnicy"}
                                                                : QStringList{"Uczniowie", "Nauczyciele", "Wszyscy czytelnicy"};
        for (int g = 0; g < t.m_groupEntries.size(); ++g) {
            t.m_groupIndex = g;
            const QString entry = t.m_groupEntries.at(g);
            if (!t.BuildReaderCounts())
                m_failures << "quantity table " + entry + " of " + at;
            const bool all = g == t.m_groupEntries.size() - 1, teachers = g == t.m_groupEntries.size() - 2;
            const bool oneSchool = !all && !teachers && entry != "Uczniowie";
            const QString readers = oneSchool ? QStringLiteral("szk = lower('%1')").arg(QString(entry).replace("'", "''")) : "TRUE";
            const QList<QPair<QString, int>> rows = TableClasses(p, readers);
            const QHash<QString, qint64> now = Grouped(noPeriodicals, QDate(), QDate(), false, false, readers, "uWYPOZ");
            QList<QHash<QString, qint64>> borrowers, loans;
            for (int i = 0; i < (all || teachers ? 1 : T + 1); ++i) {
                borrowers << Grouped(noPeriodicals, terms.at(i).first, terms.at(i).second, true, false, readers);
                loans << Grouped(noPeriodicals, terms.at(i).first, terms.at(i).second, false, false, readers);
            }
            QStringList want;
            qint64 totals[20] = {};
            const auto line = [&](const QString& label, const QString& key, qint64 size) {
                QList<qint64> cells{size, now.value(key)};
                for (const auto& b : borrowers)
                    cells << b.value(key);
                for (const auto& l : loans)
                    cells << l.value(key);
                QStringList texts{label};
                for (int c = 0; c < cells.size(); ++c) {
                    texts << QString::number(cells.at(c));
                    totals[c] += cells.at(c);
                }
                want << texts.join('|');
            };
            if (!teachers)
                for (const auto& [label, size] : rows)
                    line(label, label.toLower(), size);
            if (all || teachers)
                line("Nauczyciele", "\x01N", activeTeachers);
            if (!teachers) {
                QStringList texts{"Razem"};
                for (int c = 0; c < 2 + 2 * borrowers.size(); ++c)
                    texts << QString::number(totals[c]);
                want << texts.join('|');
            }
            Expect("quantity table " + entry + " of " + at, Body(grid), want);
        }
        Expect("message boxes of " + at, boxes.texts().join('|'), QString());
    }

    void CheckReadingRoom(CStatsTables& t, CVEYStatGrid& grid, const QDate& from, const QDate& to, const QString& entry)
    {
        if (!t.BuildReadingRoomVisits())
            m_failures << "reading room of " + entry;
        QStringList want;
        qint64 sum = 0;
        if (from <= to)
            for (const QStringList& r : Rows("SELECT DT_ODW::text, GREATEST(COALESCE(ILOSC, 0), 0) FROM uODWCZ WHERE " +
                                             Between("DT_ODW", from, to) + " ORDER BY 1")) {
                want << r.join('|');
                sum += r.value(1).toLongLong();
            }
        want << QStringLiteral("Suma|%1").arg(sum);
        Expect("reading room of " + entry, Body(grid), want);
    }

    // Rows of the grid whose order among equal figures is free: the same rows, in an order whose figures
    // (column) do not rise.
    void ExpectUnordered(const QString& what, const QStringList& got, QStringList want, int column, int rows)
    {
        QStringList sortedGot = got.mid(0, rows), rest = got.mid(rows);
        for (int i = 1; i < sortedGot.size(); ++i)
            if (sortedGot.at(i).section('|', column, column).toLongLong() > sortedGot.at(i - 1).section('|', column, column).toLongLong())
                m_failures << what + ": not ordered: " + got.join(" / ");
        QStringList sortedWant = want.mid(0, rows), restWant = want.mid(rows);
        std::sort(sortedGot.begin(), sortedGot.end());
        std::sort(sortedWant.begin(), sortedWant.end());
        Expect(what, sortedGot + rest, sortedWant + restWant);
    }

    void CheckStructure(CStatsTables& t, CVEYStatGrid& grid, int scope, const QString& readers, const QString& inPeriod,
                        bool noPeriodicals, const QString& entry)
    {
        if (!t.BuildLoanStructure(scope))
            m_failures << "structure of " + entry;
        const QString loans = QStringLiteral("FROM %1 x LEFT JOIN OPIS o ON o.OPIS_ID = x.o LEFT JOIN RODZ_KS r ON r.RKS_ID = o.OPIS_RKS_ID "
                                             "WHERE %2 AND %3")
                                  .arg(Loans(noPeriodicals), readers, inPeriod);
        QList<QPair<QString, qint64>> rows;
        for (const QStringList& r : Rows("SELECT r.RKS_TEKST::text, count(*) " + loans + " AND r.RKS_ID IS NOT NULL GROUP BY 1 ORDER BY 2 DESC"))
            rows << qMakePair(r.value(0), r.value(1).toLongLong());
        const int kinds = int(rows.size());
        const qint64 other = Q("SELECT count(*) " + loans + " AND o.OPIS_RKS_ID IS NULL").toLongLong();
        if (other)
            rows << qMakePair(QStringLiteral("Inne"), other);
        const qint64 periodicals = noPeriodicals ? 0 : Q("SELECT count(*) " + loans + " AND x.t = 1").toLongLong();
        if (periodicals)
            rows << qMakePair(QStringLiteral("Czasopisma"), periodicals);
        qint64 total = 0;
        for (const auto& r : rows)
            total += r.second;
        QStringList want;
        for (const auto& [label, n] : rows) {
            const QString share = Fixed(total ? n * 100.0 / total : 0.0, 1);
            want << QStringList{label, QString::number(n), share == "0,0" ? "0%" : share + "%"}.join('|');
        }
        ExpectUnordered(QStringLiteral("structure (scope %1) of %2").arg(S(scope), S(entry)), Body(grid), want, 1, kinds);
    }

    void CheckLevels(CStatsTables& t, CVEYStatGrid& grid, const QString& readers, bool bySchool, const QString& inPeriod,
                     bool noPeriodicals, const QString& entry)
    {
        if (!t.BuildLevelAverages(bySchool))
            m_failures << "levels of " + entry;
        const QHash<QString, qint64> loans =
            Map(QStringLiteral("SELECT left(kl, 1), count(*) FROM %1 x WHERE kl ~ '^[1-8]' AND %2 AND %3 GROUP BY 1")
                    .arg(Loans(noPeriodicals), readers, inPeriod));
        const QHash<QString, qint64> active =
            Map(QStringLiteral("SELECT left(kl, 1), count(*) FROM (SELECT %1 FROM uCZYTL c) x WHERE v = 1 AND kl ~ '^[1-8]' AND %2 GROUP BY 1")
                    .arg(ReaderColumns(), readers));
        QStringList want;
        for (int level = 1; level <= 8; ++level) {
            const QString l = QString::number(level);
            want << QStringList{l, QString::number(loans.value(l)), Ratio(loans.value(l), active.value(l))}.join('|');
        }
        Expect(QStringLiteral("levels (%1) of %2").arg(S(bySchool ? "school" : "all"), S(entry)), Body(grid), want);
    }

    void CheckClassAverages(CStatsTables& t, CVEYStatGrid& grid, const QString& readers, bool bySchool, const QString& inPeriod,
                            bool noPeriodicals, const QString& entry)
    {
        if (!t.BuildClassAverages(bySchool))
            m_failures << "class averages of " + entry;
        // Grouped by class within the school, or by class key (the teachers' key among them).
        const QString group = bySchool ? QStringLiteral("lower(kl)") : QStringLiteral("k");
        const QString label = bySchool ? QStringLiteral("kl") : QStringLiteral("label");
        const QHash<QString, qint64> active = Map(QStringLiteral("SELECT %1, count(*) FROM (SELECT %2 FROM uCZYTL c) x WHERE v = 1 AND %3 "
                                                                 "GROUP BY 1")
                                                      .arg(group, ReaderColumns(), readers));
        QStringList want;
        for (const QStringList& r : Rows(QStringLiteral("SELECT %1, min(%2), count(*) FROM %3 x WHERE %4 AND %5 GROUP BY 1")
                                             .arg(group, label, Loans(noPeriodicals), readers, inPeriod)))
            want << QStringList{r.value(1), r.value(2), Ratio(r.value(2).toLongLong(), active.value(r.value(0)))}.join('|');
        ExpectUnordered(QStringLiteral("class averages (%1) of %2").arg(S(bySchool ? "school" : "all"), S(entry)), Body(grid), want, 1,
                        int(want.size()));
    }

    // The best readers: the groups of one name and class key, of active pupils, most loans first; at most
    // ten, and those left out have no more loans than the last shown.
    void CheckBest(CStatsTables& t, CVEYStatGrid& grid, int scope, const QString& readers, const QString& inPeriod, bool noPeriodicals,
                   const QString& entry)
    {
        if (!t.BuildBestReaders(scope))
            m_failures << "best readers of " + entry;
        const QString label = scope == CStatsTables::ClassScope ? QStringLiteral("min(nazim)") : QStringLiteral("min(nazim) || ', ' || min(label)");
        QHash<QString, qint64> groups;
        for (const QStringList& r : Rows(QStringLiteral("SELECT %1, count(*) FROM %2 x WHERE v = 1 AND NOT teacher AND %3 AND %4 "
                                                        "GROUP BY lower(nazim), k")
                                             .arg(label, Loans(noPeriodicals), readers, inPeriod)))
            groups[r.value(0)] += r.value(1).toLongLong();
        const QStringList got = Body(grid);
        const QString what = QStringLiteral("best readers (scope %1) of %2").arg(S(scope), S(entry));
        Expect(what + ": rows", QString::number(got.size()), QString::number(std::min<qsizetype>(10, groups.size())));
        qint64 last = LLONG_MAX;
        QSet<QString> shown;
        for (const QString& row : got) {
            const QString name = row.section('|', 0, 0);
            const qint64 n = row.section('|', 1, 1).toLongLong();
            Expect(what + ": " + name, QString::number(n), groups.contains(name) ? QString::number(groups.value(name)) : "none");
            if (n > last)
                m_failures << what + ": not ordered";
            last = n;
            shown << name;
        }
        for (auto it = groups.cbegin(); it != groups.cend(); ++it)
            if (!shown.contains(it.key()) && got.size() == 10 && it.value() > last)
                m_failures << what + ": left out " + it.key();
    }

    void CheckClassReaders(CStatsTables& t, CVEYStatGrid& grid, const QString& readers, const QString& inPeriod, bool noPeriodicals,
                           const QString& entry)
    {
        if (!t.BuildClassReaderList())
            m_failures << "class readers of " + entry;
        QStringList want;
        for (const QStringList& r : Rows(QStringLiteral("SELECT y.nazim, (SELECT count(*) FROM %1 x WHERE x.id = y.id), (SELECT count(*) "
                                                        "FROM %1 x WHERE x.id = y.id AND %2) FROM (SELECT %3 FROM uCZYTL c) y WHERE y.v = 1 "
                                                        "AND %4 ORDER BY lower(y.nazim), y.id")
                                             .arg(Loans(noPeriodicals), inPeriod, ReaderColumns(), readers)))
            want << r.join('|');
        // Readers of one name may stand in either order.
        const QStringList got = Body(grid);
        QStringList names, wantNames;
        for (const QString& r : got)
            names << r.section('|', 0, 0);
        for (const QString& r : want)
            wantNames << r.section('|', 0, 0);
        Expect("class readers' names of " + entry, names.join(','), wantNames.join(','));
        QStringList a = got, b = want;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        Expect("class readers of " + entry, a, b);
    }

    QString m_pricesAtStart;
    qint64 m_figures = 0;
    // The rows of a function, a seed each: the usual ones, or n others with VEY_GENERATED_SEEDS=n (a longer
    // run by hand).
    static void SeedRows(QList<quint32> seeds)
    {
        QTest::addColumn<quint32>("seed");
        if (const int n = qEnvironmentVariableIntValue("VEY_GENERATED_SEEDS"); n > 0) {
            seeds.clear();
            for (int i = 0; i < n; ++i)
                seeds << quint32(1000 + 7 * i);
        }
        for (quint32 seed : seeds)
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    // ==== A second oracle: the definitions read again, computed in C++ from the rows themselves ========
    //
    // The library is made as above and then changed by a driver of its own, which keeps its own account
    // of the stocktaking entries; no figure below is asked of the database by a statement that counts or
    // sums: the rows are read plainly and every figure is worked out here. Beside the data above it adds
    // a school whose name begins another's without a blank ("ZSF"), a teacher with a school mark and a
    // lower-case class, readers moved to another school after their loans, a class key with a trailing
    // blank, loans and visits around 29 February 2028, copies withdrawn twice, withdrawals moved back
    // after the stocktaking closed, and periods starting on 29 February or with terms that start on the
    // period's first or last day.

    struct OReader {
        int id = 0;
        QString school, klass, name;
        bool active = false;
        bool Teacher() const { return klass.toCaseFolded() == QStringLiteral("n"); }
        QString Key() const { return (school + QLatin1Char(' ') + klass).toCaseFolded(); }
    };
    struct OCopy {
        int id = 0, type = 0, description = 0, book = 0, number = 0, way = 0, withdrawal = 0, kind = 0;
        QString price, currency, entered, withdrawn;
        bool priced = false, wayless = true, kindless = true;
    };
    struct OLoan {
        int reader = 0, copy = 0;
        QString day;
    };
    struct OLib {
        QHash<int, OReader> readers;
        QMap<int, OCopy> copies;
        QHash<int, QString> kindOf; // description -> book kind text ("" none)
        QList<OLoan> loans, now;
        QList<QString> visits;
        QMap<QString, int> room; // day -> first count as read
    };
    OLib m_lib;

    // A decimal text of the database in hundredths; false for NULL.
    static bool Hundredths(const QString& text, qint64& out)
    {
        out = 0;
        if (text.isEmpty())
            return false;
        const bool negative = text.startsWith(QLatin1Char('-'));
        QString t = negative ? text.mid(1) : text;
        const qsizetype dot = t.indexOf(QLatin1Char('.'));
        const QString whole = dot < 0 ? t : t.left(dot);
        const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
        out = whole.toLongLong() * 100 + (frac + QStringLiteral("00")).left(2).toLongLong();
        if (negative)
            out = -out;
        return true;
    }
    // A kind of price (ZKS_R_CENY as text, "" for NULL) is the old złoty when 0 or never recorded.
    static bool OldZloty(const QString& currency) { return currency.isEmpty() || currency.toInt() == 0; }
    // A copy's value in grosze: the price; an old-złoty price's ten-thousandth rounded half away from
    // zero, one grosz for 0 < price < 100 old złoty.
    static qint64 ValueOf(const QString& price, const QString& currency)
    {
        qint64 p = 0;
        if (!Hundredths(price, p))
            return 0;
        if (!OldZloty(currency))
            return p;
        if (p > 0 && p < 10000)
            return 1;
        const qint64 m = (p < 0 ? -p : p);
        const qint64 v = (m + 5000) / 10000;
        return p < 0 ? -v : v;
    }
    // A shown amount ("1 234,50", "-0,05", "brak", "") in hundredths; false for "brak" or a text that is no
    // amount in the one form every amount is shown in.
    static bool ShownAmount(const QString& text, qint64& out)
    {
        static const QRegularExpression form(QStringLiteral("^-?[0-9]+,[0-9]{2}$"));
        QString t = text.trimmed();
        t.remove(QLatin1Char(' '));
        t.remove(QChar(0xA0));
        if (!form.match(t).hasMatch())
            return false;
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        return Hundredths(t, out);
    }
    static QString Two(qint64 hundredths)
    {
        const qint64 m = hundredths < 0 ? -hundredths : hundredths;
        return QStringLiteral("%1%2,%3").arg(QString(hundredths < 0 ? "-" : ""), QString::number(m / 100),
                                             QString::number(m % 100).rightJustified(2, QLatin1Char('0')));
    }
    // A ratio as the C library's "%.2f" writes it (the nearest, a tie to the even digit), after a comma;
    // 0,00 for a zero divisor.
    static QString Avg(qint64 n, qint64 d) { return CFormat("%.2f", d == 0 ? 0.0 : double(n) / double(d)); }
    static QString CFormat(const char* format, double value)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        return QString::fromLatin1(text).replace(QLatin1Char('.'), QLatin1Char(','));
    }

    void ReadLibrary()
    {
        m_lib = OLib();
        for (const QStringList& r : Rows("SELECT ID, COALESCE(SZK::text, ''), COALESCE(KLASA::text, ''), COALESCE(NAZIM::text, ''), "
                                         "COALESCE(V, 0) FROM uCZYTL")) {
            OReader x;
            x.id = r.value(0).toInt();
            x.school = r.value(1);
            x.klass = r.value(2);
            x.name = r.value(3);
            x.active = r.value(4).toInt() == 1;
            m_lib.readers.insert(x.id, x);
        }
        QHash<int, QString> kinds;
        for (const QStringList& r : Rows("SELECT RKS_ID, RKS_TEKST FROM RODZ_KS"))
            kinds.insert(r.value(0).toInt(), r.value(1));
        for (const QStringList& r : Rows("SELECT OPIS_ID, COALESCE(OPIS_RKS_ID, 0) FROM OPIS"))
            m_lib.kindOf.insert(r.value(0).toInt(), kinds.value(r.value(1).toInt()));
        QHash<int, QStringList> withdrawals;
        for (const QStringList& r : Rows("SELECT UB_ID, COALESCE(UB_RUB_ID, 0), COALESCE(UB_DATA::text, ''), UB_NUMER FROM UBYTEK"))
            withdrawals.insert(r.value(0).toInt(), r);
        for (const QStringList& r : Rows("SELECT ZAS_ID, ZAS_TYP, ZAS_OPIS_ID, COALESCE(ZAS_KSINW_ID, 0), COALESCE(ZAS_NRI, 0), "
                                         "COALESCE(ZKS_CENA::text, ''), COALESCE(ZKS_R_CENY::text, ''), COALESCE(ZKS_DATA_WPS::text, ''), "
                                         "COALESCE(ZKS_SPN_ID, 0), COALESCE(ZKS_UB_ID, 0) FROM ZASOB")) {
            OCopy c;
            c.id = r.value(0).toInt();
            c.type = r.value(1).toInt();
            c.description = r.value(2).toInt();
            c.book = r.value(3).toInt();
            c.number = r.value(4).toInt();
            c.price = r.value(5);
            c.priced = !c.price.isEmpty();
            c.currency = r.value(6);
            c.entered = r.value(7);
            c.way = r.value(8).toInt();
            c.wayless = c.way == 0;
            c.withdrawal = r.value(9).toInt();
            if (c.withdrawal) {
                const QStringList w = withdrawals.value(c.withdrawal);
                c.kind = w.value(1).toInt();
                c.kindless = c.kind == 0;
                c.withdrawn = w.value(2);
            }
            m_lib.copies.insert(c.id, c);
        }
        for (const QStringList& r : Rows("SELECT CZ_ID, WOL_ID, DT_WYP::text FROM uSTWYP"))
            m_lib.loans << OLoan{r.value(0).toInt(), r.value(1).toInt(), r.value(2)};
        for (const QStringList& r : Rows("SELECT CZ_ID, WOL_ID, DT_WYP::text FROM uWYPOZ"))
            m_lib.now << OLoan{r.value(0).toInt(), r.value(1).toInt(), r.value(2)};
        for (const QStringList& r : Rows("SELECT DT_ODW::text FROM uODW"))
            m_lib.visits << r.value(0);
        for (const QStringList& r : Rows("SELECT DT_ODW::text, COALESCE(ILOSC, 0) FROM uODWCZ"))
            if (!m_lib.room.contains(r.value(0)))
                m_lib.room.insert(r.value(0), r.value(1).toInt());
    }

    // ---- more data: what the generator above does not make ----------------------------------------

    void MoreData()
    {
        const auto reader = [&](const QString& school, const QString& klass, int active) {
            static int n = 0;
            ++n;
            return Q(QStringLiteral("INSERT INTO uCZYTL (NAZW, IMIE, NAZIM, SZK, KLASA, V) VALUES ('Extra%1', 'X', 'Extra%1 X', %2, %3, %4) "
                                    "RETURNING ID")
                         .arg(S(n), school, klass, S(active)))
                .toInt();
        };
        QList<int> extra{reader("'ZSF'", "'2b'", 1), reader("'ZSF'", "'1a'", 1), reader("'ZS'", "'n'", 1),
                         reader("'ZS'", "'2b '", 1), reader("'SP1'", "'5e'", 0), reader("''", "'7a'", 1)};
        m_readers << extra;
        // Loans and visits around 29 February 2028 (and the first days of March).
        QStringList values;
        for (int i = 0; i < 40; ++i) {
            const QString day = Day(QDate(2028, 2, 20).addDays(R(20)));
            values << QStringLiteral("(%1, %2, '%3')").arg(S(P(30) ? Pick(extra) : Pick(m_readers)), S(Pick(m_copies).id), day);
        }
        QVERIFY(m_db->exec("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES " + values.join(',')));
        values.clear();
        for (int i = 0; i < 10; ++i)
            values << QStringLiteral("(%1, '%2')").arg(S(Pick(m_readers)), Day(QDate(2028, 2, 25).addDays(R(8))));
        values << QStringLiteral("(%1, '2028-02-29')").arg(S(Pick(m_readers)));
        QVERIFY(m_db->exec("INSERT INTO uODW (CZ_ID, DT_ODW) VALUES " + values.join(',')));
        QVERIFY(m_db->exec("INSERT INTO uODWCZ (DT_ODW, ILOSC) VALUES ('2028-02-29', 7), ('2028-03-01', 3)"));
        // More loans of the extra readers in the generator's years.
        values.clear();
        for (int i = 0; i < 40; ++i)
            values << QStringLiteral("(%1, %2, '%3')").arg(S(Pick(extra)), S(Pick(m_copies).id), Day(QDate(2025, 9, 1).addDays(R(800))));
        QVERIFY(m_db->exec("INSERT INTO uSTWYP (CZ_ID, WOL_ID, DT_WYP) VALUES " + values.join(',')));
        // Readers moved to another school after their loans: they count where they are now.
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_db->exec(QStringLiteral("UPDATE uCZYTL SET SZK = '%1' WHERE ID = %2 AND V = 1 AND lower(COALESCE(KLASA::text, '')) <> 'n' "
                                              "AND NOT EXISTS (SELECT 1 FROM uCZYTL o WHERE o.V = 1 AND o.ID <> uCZYTL.ID AND o.NAZIM = uCZYTL.NAZIM "
                                              "AND o.KLASA IS NOT DISTINCT FROM uCZYTL.KLASA AND o.SZK = '%1')")
                                   .arg(i == 0 ? "SP10" : i == 1 ? "ZS F" : "ZSF", S(Pick(m_readers)))));
        // Retrospective withdrawals of the third book, now and then.
        if (P(50))
            QVERIFY(m_db->exec(QStringLiteral("UPDATE KSIEGA_INW SET KSINW_SUM_RU = 1, KSINW_WRT_UB = %1 WHERE KSINW_ID = %2")
                                   .arg(P(50) ? "12.34" : "0", S(m_books[2]))));
    }

    // ---- the collection's figures ---------------------------------------------------------------------

    void OCheckEntries(int id, const QHash<int, Entry>& unordered)
    {
        QMap<int, Entry> entries;
        for (auto it = unordered.cbegin(); it != unordered.cend(); ++it)
            entries.insert(it.key(), it.value());
        QStringList got, want;
        for (const QStringList& r : Rows(QStringLiteral("SELECT z.ZAS_ID, e.status FROM HOLDINGCHECKENTRY e JOIN ZASOB z ON "
                                                        "z.ZAS_KSINW_ID = e.inventorybookid AND z.ZAS_NRI = e.inventorynumber "
                                                        "WHERE e.holdingcheckid = %1 ORDER BY z.ZAS_ID").arg(id)))
            got << r.value(0) + QLatin1Char(':') + r.value(1);
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            want << QStringLiteral("%1:%2").arg(S(it.key()), S(it.value().status));
        Expect(QStringLiteral("own: entries of stocktaking %1").arg(id), got.join(','), want.join(','));

        // The control protocol: per book and in all, the entries in scope, found, lent at the start, and the
        // shortages (all and the second time) with their value, each entry at its price at the start.
        CVEYPrinter printer;
        StocktakingReport::ProtocolResult protocol;
        if (!StocktakingReport::BuildProtocol(printer, Conn(), id, StocktakingPrintOptions(), &protocol)) {
            m_failures << QStringLiteral("own: protocol of %1 not built").arg(id);
            return;
        }
        const auto row = [&](int book) {
            int subject = 0, found = 0, lent = 0, missing = 0, again = 0;
            qint64 missingValue = 0, againValue = 0;
            for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
                const OCopy& c = m_lib.copies.value(it.key());
                if (book && c.book != book)
                    continue;
                const int s = it.value().status;
                subject += s < 4;
                found += s == 3;
                lent += s == 5;
                if (s == 1 || s == 2) {
                    ++missing;
                    missingValue += ValueOf(c.price, c.currency);
                }
                if (s == 2) {
                    ++again;
                    againValue += ValueOf(c.price, c.currency);
                }
            }
            return QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(S(subject), S(found), S(lent), S(missing), Two(missingValue), S(again), Two(againValue));
        };
        const auto shown = [&](const StocktakingReport::ProtocolRow& r) {
            qint64 a = 0, b = 0;
            const QString va = ShownAmount(QString(r.missingValue).replace('.', ','), a) ? Two(a) : "?" + r.missingValue;
            const QString vb = ShownAmount(QString(r.missingAgainValue).replace('.', ','), b) ? Two(b) : "?" + r.missingAgainValue;
            return QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(S(r.subject), S(r.found), S(r.loaned), S(r.missing), va, S(r.missingAgain), vb);
        };
        QStringList gotRows, wantRows;
        for (const StocktakingReport::ProtocolRow& r : protocol.books)
            gotRows << shown(r);
        for (int b : m_books)
            wantRows << row(b);
        gotRows << shown(protocol.total);
        wantRows << row(0);
        Expect(QStringLiteral("own: control protocol of stocktaking %1").arg(id), gotRows, wantRows);
    }

    void OCheckRegisters()
    {
        for (int book : m_books) {
            // The printed register of the book's whole range: its rows, the prices as kept by currency, and
            // the sum of the copies' values.
            QList<const OCopy*> out;
            int lowest = 0, highest = 0;
            QHash<int, int> numbers;
            for (const QStringList& r : Rows("SELECT UB_ID, UB_NUMER FROM UBYTEK"))
                numbers.insert(r.value(0).toInt(), r.value(1).toInt());
            for (const OCopy& c : m_lib.copies)
                if (c.book == book && c.withdrawal) {
                    out << &c;
                    const int n = numbers.value(c.withdrawal);
                    lowest = lowest ? std::min(lowest, n) : n;
                    highest = std::max(highest, n);
                }
            qint64 pln = 0, plz = 0, total = 0;
            for (const OCopy* c : out) {
                qint64 p = 0;
                Hundredths(c->price, p);
                (OldZloty(c->currency) ? plz : pln) += p;
                total += ValueOf(c->price, c->currency);
            }
            WithdrawalsPrintOptions o;
            o.bookId = book;
            o.from = lowest;
            o.to = highest;
            CVEYPrinter printer;
            WithdrawalsPrintout::Result r;
            if (!WithdrawalsPrintout::Build(printer, Conn(), o, &r))
                m_failures << QStringLiteral("own: register of book %1 not built").arg(book);
            Expect(QStringLiteral("own: printed register of book %1").arg(book),
                   QStringLiteral("%1|%2|%3|%4").arg(S(r.rows), Two(r.pln), Two(r.plz), Two(r.total)),
                   QStringLiteral("%1|%2|%3|%4").arg(S(int(out.size())), Two(pln), Two(plz), Two(total)));

            // The inventory book's value below each number: the values of its copies numbered below it,
            // withdrawn ones included.
            QStringList got, want;
            for (int below = 1; below <= 25; below += 3) {
                Money::Amount value = 0;
                if (!InventoryBooks::ValueBelow(Conn(), book, below, value))
                    m_failures << "own: value below not read";
                qint64 mine = 0;
                for (const OCopy& c : m_lib.copies)
                    if (c.book == book && c.number < below)
                        mine += ValueOf(c.price, c.currency);
                got << Two(value);
                want << Two(mine);
            }
            Expect(QStringLiteral("own: inventory book %1's values below 1, 4, ... 25").arg(book), got.join(' '), want.join(' '));
        }
    }

    void OCheckValueReport()
    {
        // The retrospective withdrawals of the books that count them.
        QString retroCount, retroValue;
        bool retro = false;
        {
            qint64 count = 0, value = 0;
            for (const QStringList& r : Rows("SELECT COALESCE(KSINW_OST_UB, 0), COALESCE(KSINW_WRT_UB::text, '0') FROM KSIEGA_INW WHERE KSINW_SUM_RU = 1")) {
                retro = true;
                count += r.value(0).toLongLong();
                qint64 v = 0;
                Hundredths(r.value(1), v);
                value += v;
            }
            retroCount = count ? S(count) : QStringLiteral("brak");
            retroValue = value ? Two(value) : QStringLiteral("brak");
        }
        const auto figures = [&](bool withdrawnOnly) {
            // [old in stock, old withdrawn, new in stock, new withdrawn]: count, without price, sum as kept, value.
            struct G {
                qint64 n = 0, noPrice = 0, sum = 0, value = 0;
                bool anyPrice = false;
            } g[4];
            for (const OCopy& c : m_lib.copies) {
                if (c.type != 0 || (withdrawnOnly && !c.withdrawal))
                    continue;
                G& x = g[(OldZloty(c.currency) ? 0 : 2) + (c.withdrawal ? 1 : 0)];
                ++x.n;
                qint64 p = 0;
                if (Hundredths(c.price, p)) {
                    x.anyPrice = true;
                    x.sum += p;
                    x.value += ValueOf(c.price, c.currency);
                }
                else
                    ++x.noPrice;
            }
            QList<QStringList> out;
            for (const G& x : g)
                out << QStringList{S(x.n), S(x.noPrice), x.anyPrice ? Two(x.sum) : QStringLiteral("brak"),
                                   x.anyPrice ? Two(x.value) : QStringLiteral("brak")};
            return out;
        };
        // A table's cell as a figure: counts as they are, amounts in the one form, "brak" as it is.
        const auto cell = [](const QString& text) {
            qint64 a = 0;
            if (ShownAmount(text, a))
                return Two(a);
            return text.trimmed();
        };
        const auto table = [&](const CollectionReportTable& t) {
            QStringList rows;
            for (const QStringList& r : t.rows) {
                QStringList cells;
                for (const QString& c : r)
                    cells << cell(c);
                rows << cells.join('|');
            }
            return rows;
        };
        const auto add = [](const QStringList& parts) {
            qint64 s = 0;
            bool any = false;
            for (const QString& p : parts) {
                if (p == QLatin1String("brak"))
                    continue;
                any = true;
                qint64 v = 0;
                Hundredths(QString(p).replace(',', '.'), v);
                s += v;
            }
            return any ? Two(s) : QStringLiteral("brak");
        };
        const auto addCounts = [](const QStringList& parts) {
            qint64 s = 0;
            bool any = false;
            for (const QString& p : parts)
                if (p != QLatin1String("brak")) {
                    any = true;
                    s += p.toLongLong();
                }
            return any ? S(s) : QStringLiteral("brak");
        };
        const auto grouped = [&](bool kinds) {
            // One row per way (kind): the row of the copies without one first, then the dictionary's; the
            // count of copies and the sum of their values; then "RAZEM".
            QList<QPair<QString, int>> keys{{kinds ? QStringLiteral("\"bez rodzaju\"") : QStringLiteral("\"bez sposobu\""), 0}};
            for (const QStringList& r : Rows(kinds ? "SELECT RUB_ID, RUB_TEKST FROM RODZ_UB ORDER BY RUB_NUM" : "SELECT SPN_ID, SPN_TEKST FROM SPOS_NAB ORDER BY SPN_NUM"))
                keys << qMakePair(r.value(1), r.value(0).toInt());
            QList<qint64> counts, values;
            qint64 n = 0, v = 0;
            for (const auto& k : keys) {
                qint64 cn = 0, cv = 0;
                for (const OCopy& c : m_lib.copies)
                    if (c.type == 0 && (!kinds || c.withdrawal) && (kinds ? c.kind : c.way) == k.second) {
                        ++cn;
                        cv += ValueOf(c.price, c.currency);
                    }
                counts << cn;
                values << cv;
                n += cn;
                v += cv;
            }
            const auto percent = [](qint64 part, qint64 whole) {
                if (whole == 0)
                    return QStringLiteral("---");
                return QString::asprintf("%3.1f", double(part) * 100.0 / double(whole)).replace('.', ',').trimmed();
            };
            QStringList rows;
            for (int i = 0; i < keys.size(); ++i)
                rows << QStringLiteral("%1|%2|%3|%4|%5").arg(keys[i].first, S(counts[i]), percent(counts[i], n), Two(values[i]), percent(values[i], v));
            rows << QStringLiteral("RAZEM|%1|%2|%3|%4").arg(S(n), n ? QStringLiteral("100") : QStringLiteral("---"), Two(v),
                                                         v ? QStringLiteral("100") : QStringLiteral("---"));
            return rows;
        };
        const auto trimmedCells = [](QStringList rows) {
            for (QString& r : rows) {
                QStringList cells = r.split('|');
                for (QString& c : cells)
                    c = c.trimmed();
                r = cells.join('|');
            }
            return rows;
        };

        {
            CollectionValueReport r(Conn(), CollectionReportRange());
            r.Compute();
            const QList<QStringList> f = figures(false);
            QStringList copies, values;
            QStringList stockValue{f[0][3], f[2][3]}, outValue{f[1][3], f[3][3]};
            if (retro) {
                copies << QStringLiteral("Ubytki retrospektywne|--|%1|%1").arg(retroCount);
                values << QStringLiteral("Ubytki retrospektywne|--|%1|%1").arg(retroValue);
                outValue << retroValue;
            }
            copies << QStringLiteral("Do 31.12.1994|%1|%2|%3").arg(f[0][0], f[1][0], addCounts({f[0][0], f[1][0]}))
                   << QStringLiteral("Od  1.01.1995|%1|%2|%3").arg(f[2][0], f[3][0], addCounts({f[2][0], f[3][0]}))
                   << QStringLiteral("Razem|%1|%2|%3").arg(addCounts({f[0][0], f[2][0]}), addCounts({f[1][0], f[3][0], retro ? retroCount : "brak"}),
                                                            addCounts({f[0][0], f[2][0], f[1][0], f[3][0], retro ? retroCount : "brak"}))
                   << QStringLiteral("w tym bez ceny|%1|%2|%3").arg(addCounts({f[0][1], f[2][1]}), addCounts({f[1][1], f[3][1]}),
                                                                   addCounts({f[0][1], f[2][1], f[1][1], f[3][1]}));
            values << QStringLiteral("Do 31.12.1994|%1|%2|%3").arg(f[0][2], f[1][2], add({f[0][2], f[1][2]}))
                   << QStringLiteral("Od  1.01.1995|%1|%2|%3").arg(f[2][2], f[3][2], add({f[2][2], f[3][2]}))
                   << QStringLiteral("Razem (nowe zł)|%1|%2|%3").arg(add(stockValue), add(outValue), add(stockValue + outValue));
            Expect("own: value report, copies", trimmedCells(table(r.m_copies)), copies);
            Expect("own: value report, values", trimmedCells(table(r.m_values)), values);
            Expect("own: value report, by way of acquisition", trimmedCells(table(r.m_byWay)), grouped(false));
        }
        {
            CollectionReportRange range;
            range.withdrawalsMode = 1;
            CollectionValueReport r(Conn(), range);
            r.Compute();
            const QList<QStringList> f = figures(true);
            QStringList copies, values, parts{f[1][0], f[3][0]}, worth{f[1][3], f[3][3]};
            if (retro) {
                copies << QStringLiteral("Ubytki retrospektywne|%1").arg(retroCount);
                values << QStringLiteral("Ubytki retrospektywne|%1").arg(retroValue);
                parts << retroCount;
                worth << retroValue;
            }
            copies << QStringLiteral("Do 31.12.1994|%1").arg(f[1][0]) << QStringLiteral("Od  1.01.1995|%1").arg(f[3][0])
                   << QStringLiteral("Razem|%1").arg(addCounts(parts)) << QStringLiteral("w tym bez ceny|%1").arg(addCounts({f[1][1], f[3][1]}));
            values << QStringLiteral("Do 31.12.1994|%1").arg(f[1][2]) << QStringLiteral("Od  1.01.1995|%1").arg(f[3][2])
                   << QStringLiteral("Razem (nowe zł)|%1").arg(add(worth));
            Expect("own: withdrawals' value report, copies", trimmedCells(table(r.m_copies)), copies);
            Expect("own: withdrawals' value report, values", trimmedCells(table(r.m_values)), values);
            Expect("own: withdrawals' value report, by kind", trimmedCells(table(r.m_byWay)), grouped(true));
        }
    }

    // ---- the statistics ---------------------------------------------------------------------------

    struct OSpan {
        QList<QPair<QString, QString>> r;
        bool In(const QString& day) const
        {
            for (const auto& x : r)
                if (day >= x.first && day <= x.second)
                    return true;
            return false;
        }
        bool Empty() const { return r.isEmpty(); }
    };
    struct OMonth {
        int month = 0, year = 0;
        OSpan span;
        bool part = false;
    };
    static OSpan Between(const QDate& from, const QDate& to)
    {
        OSpan s;
        if (from <= to)
            s.r << qMakePair(Day(from), Day(to));
        return s;
    }
    // The twelve calendar months from the start's, each holding the period's days in it.
    static QList<OMonth> OMonths(const Period& p)
    {
        QList<OMonth> out;
        const QDate first(p.start.year(), p.start.month(), 1);
        for (int i = 0; i < 12; ++i) {
            const QDate a = first.addMonths(i), b = a.addMonths(1).addDays(-1);
            OMonth m;
            m.month = a.month();
            m.year = a.year();
            const QDate from = std::max(a, p.start), to = std::min(b, p.end);
            m.span = Between(from, to);
            m.part = !m.span.Empty() && (from != a || to != b);
            out << m;
        }
        return out;
    }
    // 0 the year, 1..3 the terms; a term ends the day before the next one starts and may be empty.
    static OSpan OTerm(const Period& p, int code)
    {
        switch (code) {
        case 0: return Between(p.start, p.end);
        case 1: return Between(p.start, p.term2.addDays(-1));
        case 2: return Between(p.term2, p.twoTerms ? p.end : p.term3.addDays(-1));
        case 3: return Between(p.term3, p.end);
        }
        return OSpan();
    }
    bool Kept(const OLoan& l, bool noPeriodicals) const
    {
        const auto c = m_lib.copies.constFind(l.copy);
        return c != m_lib.copies.cend() && m_lib.readers.contains(l.reader) && (!noPeriodicals || c->type == 0);
    }
    // Loans (or distinct borrowing readers) of the readers chosen, in the span.
    int OCount(const QList<OLoan>& loans, const OSpan* span, const std::function<bool(const OReader&)>& who, bool noPer, bool readers) const
    {
        int n = 0;
        QSet<int> seen;
        for (const OLoan& l : loans) {
            if (!Kept(l, noPer) || (span && !span->In(l.day)) || !who(m_lib.readers.value(l.reader)))
                continue;
            if (readers) {
                if (!seen.contains(l.reader)) {
                    seen.insert(l.reader);
                    ++n;
                }
            }
            else
                ++n;
        }
        return n;
    }
    // The class rows of the tables: the keys of pupils who are active, or borrowed in the period, or hold a
    // loan now; each with its active readers.
    QMap<QString, int> OClasses(const Period& p, const std::function<bool(const OReader&)>& who) const
    {
        QMap<QString, int> out;
        const OSpan year = OTerm(p, 0);
        QSet<int> borrowed;
        for (const OLoan& l : m_lib.loans)
            if (year.In(l.day))
                borrowed.insert(l.reader);
        for (const OLoan& l : m_lib.now)
            borrowed.insert(l.reader);
        for (const OReader& r : m_lib.readers)
            if (!r.Teacher() && who(r) && (r.active || borrowed.contains(r.id)))
                out[r.Key()] += r.active ? 1 : 0;
        return out;
    }
    int Active(const std::function<bool(const OReader&)>& who) const
    {
        int n = 0;
        for (const OReader& r : m_lib.readers)
            n += r.active && who(r);
        return n;
    }
    static bool Pupil(const OReader& r) { return !r.Teacher(); }
    static bool Teacher(const OReader& r) { return r.Teacher(); }

    // The rows of a grid from row 1, cells joined by "|", the label case-folded, the columns given left out;
    // sorted, for the tables whose row order is the server's among equals.
    static QStringList ORows(const CVEYStatGrid& g, const QSet<int>& skip = {}, bool sorted = true, int firstRow = 1)
    {
        QStringList rows;
        for (int r = firstRow; r < g.GetRowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < g.GetColCount(); ++c)
                if (!skip.contains(c))
                    cells << (c == 0 ? g.GetText(c, r).toCaseFolded() : g.GetText(c, r));
            rows << cells.join('|');
        }
        if (sorted)
            rows.sort();
        return rows;
    }
    static QStringList Sorted(QStringList rows)
    {
        for (QString& r : rows) {
            const qsizetype bar = r.indexOf('|');
            r = (bar < 0 ? r : r.left(bar)).toCaseFolded() + (bar < 0 ? QString() : r.mid(bar));
        }
        rows.sort();
        return rows;
    }
    // The ranks of a column of averages over rows 1..n in the grid's order: higher first, equals in row order.
    void OCheckRanks(const QString& what, const CVEYStatGrid& g, int avgColumn, int rankColumn, int n, const QString& dashes)
    {
        QList<int> order;
        for (int i = 0; i < n; ++i)
            order << i;
        const auto value = [&](int i) { return g.GetText(avgColumn, i + 1).replace(',', '.').toDouble(); };
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return value(a) > value(b); });
        QStringList got, want(n);
        for (int k = 0; k < n; ++k)
            want[order[k]] = S(k + 1);
        for (int i = 0; i < n; ++i)
            got << g.GetText(rankColumn, i + 1);
        for (int r = n + 1; r < g.GetRowCount(); ++r) {
            got << g.GetText(rankColumn, r);
            want << dashes;
        }
        Expect(what + ", ranks", got.join(','), want.join(','));
    }

    void OCheckStatistics(const Period& p, bool group, bool noPer)
    {
        const QString at = QStringLiteral("own: %1%2%3").arg(p.Text(), group ? QStringLiteral(", group") : QString(),
                                                             noPer ? QStringLiteral(", books") : QString());
        qInfo("%s", qPrintable(at));
        SetPeriod(p, group);
        TestMessageBoxes boxes;
        CStatsData d;
        Expect(at + " dates", S(d.ValidateDates(Day(p.start))), "0");
        if (!d.LoadVisitMonths())
            return m_failures << at + " months", void();
        CVEYStatGrid g;
        CStatsTables t(d, g);
        t.m_noPeriodicals = noPer;
        t.m_today = [] { return QStringLiteral("2027-01-10"); };
        const int terms = p.twoTerms ? 2 : 3;
        const auto all = [](const OReader&) { return true; };
        const int pupils = Active(Pupil), teachers = Active(Teacher);

        // The month list: the months of the period with a visit on one of its days there.
        const QList<OMonth> months = OMonths(p);
        QList<OMonth> listed;
        for (const OMonth& m : months)
            if (std::any_of(m_lib.visits.cbegin(), m_lib.visits.cend(), [&](const QString& v) { return m.span.In(v); }))
                listed << m;
        {
            QStringList got, want;
            for (int m : d.m_months)
                got << S(m);
            for (const OMonth& m : listed)
                want << S(m.month);
            Expect(at + " month list", got.join(','), want.join(','));
            // Without a visit in the period nothing can be computed.
            if (got != want || listed.isEmpty())
                return;
        }
        // The schools: the school marks of active pupils.
        {
            QSet<QString> mine;
            for (const OReader& r : m_lib.readers)
                if (r.active && !r.Teacher())
                    mine.insert(r.school.toCaseFolded());
            QStringList want(mine.begin(), mine.end()), got;
            for (const QString& s : d.m_schools)
                got << s.toCaseFolded();
            want.sort();
            got.sort();
            Expect(at + " schools", got.join(','), want.join(','));
        }
        const auto roman = [](int m) { return QString::fromLatin1(kRoman[m - 1]); };

        // The synthetic table: the twelve months, then "Razem".
        if (!t.BuildSynthetic())
            return m_failures << at + " synthetic not built", void();
        {
            QStringList want;
            qint64 tv = 0, tl = 0, tr = 0, tp = 0, tdays = 0;
            for (const OMonth& m : months) {
                int visits = 0, books = 0, periodicals = 0, room = 0;
                QSet<QString> days;
                for (const QString& v : m_lib.visits)
                    if (m.span.In(v)) {
                        ++visits;
                        days.insert(v);
                    }
                for (const OLoan& l : m_lib.loans)
                    if (m.span.In(l.day) && m_lib.copies.contains(l.copy))
                        (m_lib.copies.value(l.copy).type == 0 ? books : periodicals) += 1;
                for (auto it = m_lib.room.cbegin(); it != m_lib.room.cend(); ++it)
                    if (m.span.In(it.key()))
                        room += std::max(0, it.value());
                tv += visits;
                tl += books;
                tr += room;
                tp += periodicals;
                tdays += days.size();
                want << QStringLiteral("%1|%2|%3|%4|%5|%6").arg((roman(m.month) + (m.part ? QStringLiteral(" (cz.)") : QString())).toCaseFolded(), S(visits), S(books),
                                                                 Avg(books, days.size()), S(room), S(periodicals));
            }
            // "Razem" counts every day of the period, as the year does: the days after the twelfth month too.
            tv = tl = tr = tp = tdays = 0;
            {
                const OSpan year = OTerm(p, 0);
                QSet<QString> days;
                for (const QString& v : m_lib.visits)
                    if (year.In(v)) {
                        ++tv;
                        days.insert(v);
                    }
                for (const OLoan& l : m_lib.loans)
                    if (year.In(l.day) && m_lib.copies.contains(l.copy))
                        (m_lib.copies.value(l.copy).type == 0 ? tl : tp) += 1;
                for (auto it = m_lib.room.cbegin(); it != m_lib.room.cend(); ++it)
                    if (year.In(it.key()))
                        tr += std::max(0, it.value());
                tdays = days.size();
            }
            want << QStringLiteral("razem|%1|%2|%3|%4|%5").arg(S(tv), S(tl), Avg(tl, tdays), S(tr), S(tp));
            Expect(at + " synthetic", ORows(g, {}, false), want);
        }

        // The daily tables of each month of the list, loans and borrowing readers.
        t.FillPeriodList(false);
        for (int i = 0; i < listed.size(); ++i) {
            const OMonth& m = listed.at(i);
            QStringList days;
            for (const QString& v : m_lib.visits)
                if (m.span.In(v) && !days.contains(v))
                    days << v;
            days.sort();
            const QMap<QString, int> classes = OClasses(p, all);
            for (bool readers : {false, true}) {
                t.m_periodIndex = i;
                if (!(readers ? t.BuildDailyReaders() : t.BuildDaily())) {
                    m_failures << at + " daily not built";
                    continue;
                }
                const QString what = at + (readers ? " daily readers " : " daily ") + roman(m.month);
                QStringList header, wantHeader;
                for (int c = 4; c < g.GetColCount(); ++c)
                    header << g.GetText(c, 0);
                for (const QString& day : days)
                    wantHeader << day.right(2);
                Expect(what + " days", header.join(','), wantHeader.join(','));
                QStringList want;
                const auto line = [&](const QString& label, const std::function<bool(const OReader&)>& who, int divisor) {
                    QStringList cells;
                    int sum = 0;
                    for (const QString& day : days) {
                        OSpan one;
                        one.r << qMakePair(day, day);
                        const int n = OCount(m_lib.loans, &one, who, noPer, readers);
                        sum += n;
                        cells << S(n);
                    }
                    return QStringLiteral("%1|%2|%3|").arg(label.toCaseFolded(), S(sum), Avg(sum, divisor)) + cells.join('|');
                };
                for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
                    const QString key = it.key();
                    want << line(key, [&](const OReader& r) { return !r.Teacher() && r.Key() == key; }, it.value());
                }
                want << line("Uczniowie", Pupil, pupils) << line("Nauczyciele", Teacher, teachers);
                want << line("Razem", all, pupils + teachers);
                if (readers) {
                    // Razem is the two groups' sum, day by day, not the readers of both counted together.
                    QStringList u = want.at(want.size() - 3).split('|'), n = want.at(want.size() - 2).split('|');
                    QStringList r{"razem"};
                    for (int c = 1; c < u.size(); ++c)
                        r << (c == 2 ? QString() : S(u[c].toInt() + n[c].toInt()));
                    r[2] = Avg(r[1].toInt(), pupils + teachers);
                    want.last() = r.join('|');
                }
                QStringList wantRows = want;
                wantRows.sort();
                Expect(what, ORows(g, {3}), wantRows);
                OCheckRanks(what, g, 2, 3, int(classes.size()), QStringLiteral("- - -"));
            }
        }

        // The term table: the terms, the year, the months of the list.
        if (!t.BuildTermStatistics())
            return m_failures << at + " term table not built", void();
        {
            const QMap<QString, int> classes = OClasses(p, all);
            QStringList header, wantHeader;
            for (int c = 1 + 3 * (terms + 1); c < g.GetColCount(); ++c)
                header << g.GetText(c, 0);
            for (const OMonth& m : listed)
                wantHeader << QStringLiteral("%1").arg(m.month, 2, 10, QLatin1Char('0')) + (m.part ? QStringLiteral(" (cz.)") : QString());
            Expect(at + " term table's months", header.join(','), wantHeader.join(','));
            const auto line = [&](const QString& label, const std::function<bool(const OReader&)>& who, int divisor) {
                QStringList cells{label.toCaseFolded()};
                QList<int> codes;
                for (int k = 1; k <= terms; ++k)
                    codes << k;
                codes << 0;
                for (int code : codes) {
                    const OSpan span = OTerm(p, code);
                    const int n = OCount(m_lib.loans, &span, who, noPer, false);
                    cells << S(n) << Avg(n, divisor);
                }
                for (const OMonth& m : listed)
                    cells << S(OCount(m_lib.loans, &m.span, who, noPer, false));
                return cells.join('|');
            };
            QStringList want;
            for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
                const QString key = it.key();
                want << line(key, [&](const OReader& r) { return !r.Teacher() && r.Key() == key; }, it.value());
            }
            want << line("Uczniowie", Pupil, pupils) << line("Nauczyciele", Teacher, teachers) << line("Razem", all, pupils + teachers);
            want.sort();
            QSet<int> ranks;
            for (int k = 0; k <= terms; ++k)
                ranks << 3 + 3 * k;
            Expect(at + " term table", ORows(g, ranks), want);
            for (int k = 0; k <= terms; ++k)
                OCheckRanks(at + QStringLiteral(" term table column %1").arg(3 + 3 * k), g, 2 + 3 * k, 3 + 3 * k, int(classes.size()),
                            QStringLiteral("- - - - -"));
        }

        // The tables by reader groups, for the year, a term and a month of the list.
        t.FillPeriodList(true);
        const int M = int(listed.size());
        QList<QPair<int, OSpan>> entries{{M + terms, OTerm(p, 0)}};
        {
            const int k = 1 + R(terms);
            entries << qMakePair(M + k - 1, OTerm(p, k));
            const int i = R(M);
            entries << qMakePair(i, listed.at(i).span);
        }
        Expect(at + " period list's length", S(t.m_periodEntries.size()), S(M + terms + 1));
        QStringList classKeys = d.m_classes;
        for (const auto& [index, span] : entries) {
            t.m_periodIndex = index;
            const QString what = at + " " + t.m_periodEntries.value(index);
            // Reading-room visits: the days of the period with a count, each its first count (0 for none or
            // a negative one), and their sum.
            if (t.BuildReadingRoomVisits()) {
                QStringList want;
                int sum = 0;
                for (auto it = m_lib.room.cbegin(); it != m_lib.room.cend(); ++it)
                    if (span.In(it.key())) {
                        want << it.key() + '|' + S(std::max(0, it.value()));
                        sum += std::max(0, it.value());
                    }
                want << "suma|" + S(sum);
                Expect(what + " reading room", ORows(g, {}, false), want);
            }
            else
                m_failures << what + " reading room not built";

            struct Scope {
                int kind;
                QString name;
                std::function<bool(const OReader&)> who;
            };
            QList<Scope> scopes{{CStatsTables::AllScope, "all", all}};
            for (const QString& school : d.m_schools) {
                const QString s = school.toCaseFolded();
                scopes << Scope{CStatsTables::SchoolScope, school, [s](const OReader& r) { return r.school.toCaseFolded() == s; }};
                const QString level = S(1 + R(8));
                scopes << Scope{CStatsTables::LevelScope, school + "/" + level,
                                [s, level](const OReader& r) { return r.school.toCaseFolded() == s && r.klass.startsWith(level); }};
            }
            for (int i = 0; i < 3 && !classKeys.isEmpty(); ++i) {
                const QString key = Pick(classKeys);
                const QString k = key.toCaseFolded();
                scopes << Scope{CStatsTables::ClassScope, key, [k](const OReader& r) { return r.Key() == k; }};
            }
            for (const Scope& sc : scopes) {
                t.m_classKey = sc.name;
                t.m_school = sc.name.section('/', 0, 0);
                t.m_level = sc.name.section('/', 1, 1);
                const QString w = what + " scope " + S(sc.kind) + " " + sc.name;
                // Structure of loans: by the description's book kind, "Inne" without one, "Czasopisma".
                if (t.BuildLoanStructure(sc.kind)) {
                    QMap<QString, int> byKind;
                    int other = 0, periodicals = 0, total = 0;
                    for (const OLoan& l : m_lib.loans) {
                        if (!Kept(l, noPer) || !span.In(l.day) || !sc.who(m_lib.readers.value(l.reader)))
                            continue;
                        const OCopy c = m_lib.copies.value(l.copy);
                        const QString kind = m_lib.kindOf.value(c.description);
                        if (kind.isEmpty())
                            ++other;
                        else
                            byKind[kind] += 1;
                        if (c.type == 1 && !noPer)
                            ++periodicals;
                    }
                    QList<QPair<QString, int>> rows;
                    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it)
                        rows << qMakePair(it.key(), it.value());
                    if (other)
                        rows << qMakePair(QStringLiteral("Inne"), other);
                    if (periodicals)
                        rows << qMakePair(QStringLiteral("Czasopisma"), periodicals);
                    for (const auto& r : rows)
                        total += r.second;
                    QStringList want;
                    for (const auto& r : rows) {
                        const QString pc = CFormat("%.1f", total ? r.second * 100.0 / total : 0.0);
                        want << QStringLiteral("%1|%2|%3").arg(r.first.toCaseFolded(), S(r.second), pc == "0,0" ? QStringLiteral("0%") : pc + '%');
                    }
                    want.sort();
                    Expect(w + " structure", ORows(g), want);
                }
                else
                    m_failures << w + " structure not built";
                // The best readers: active pupils of the scope by their loans, ten at most.
                if (t.BuildBestReaders(sc.kind)) {
                    QHash<QString, int> groups;
                    for (const OLoan& l : m_lib.loans) {
                        const OReader r = m_lib.readers.value(l.reader);
                        if (Kept(l, noPer) && span.In(l.day) && r.active && !r.Teacher() && sc.who(r))
                            groups[(sc.kind == CStatsTables::ClassScope ? r.name : r.name + ", " + (r.school + ' ' + r.klass)).toCaseFolded()] += 1;
                    }
                    QList<int> counts = groups.values();
                    std::sort(counts.begin(), counts.end(), std::greater<int>());
                    counts = counts.mid(0, 10);
                    QStringList got, want, wrong;
                    for (int r = 1; r < g.GetRowCount(); ++r) {
                        got << g.GetText(1, r);
                        const QString label = g.GetText(0, r).toCaseFolded();
                        if (groups.value(label, -1) != g.GetInt(1, r))
                            wrong << label + '=' + g.GetText(1, r);
                    }
                    for (int c : counts)
                        want << S(c);
                    Expect(w + " best readers' counts", got.join(','), want.join(','));
                    Expect(w + " best readers not of the scope", wrong.join(','), QString());
                }
                else
                    m_failures << w + " best readers not built";
                if (sc.kind == CStatsTables::ClassScope) {
                    // The class's active readers: all their loans ever and those of the period.
                    if (t.BuildClassReaderList()) {
                        QStringList want;
                        for (const OReader& r : m_lib.readers)
                            if (r.active && !r.Teacher() && sc.who(r)) {
                                const auto mine = [&](const OReader& x) { return x.id == r.id; };
                                want << QStringLiteral("%1|%2|%3").arg(r.name.toCaseFolded(), S(OCount(m_lib.loans, nullptr, mine, noPer, false)),
                                                                       S(OCount(m_lib.loans, &span, mine, noPer, false)));
                            }
                        want.sort();
                        Expect(w + " class's readers", ORows(g), want);
                    }
                    else
                        m_failures << w + " class's readers not built";
                }
                if (sc.kind == CStatsTables::SchoolScope || sc.kind == CStatsTables::AllScope) {
                    const bool bySchool = sc.kind == CStatsTables::SchoolScope;
                    // Levels 1..8: the level's loans per active reader of it. The loans are the level's
                    // whoever made them, a reader who has left included, as in the tables by classes.
                    if (t.BuildLevelAverages(bySchool)) {
                        QStringList want;
                        for (int level = 1; level <= 8; ++level) {
                            const auto who = [&](const OReader& r) { return r.klass.startsWith(S(level)) && sc.who(r); };
                            const int n = OCount(m_lib.loans, &span, who, noPer, false);
                            want << QStringLiteral("%1|%2|%3").arg(S(level), S(n), Avg(n, Active(who)));
                        }
                        Expect(w + " level averages", ORows(g, {}, false), want);
                    }
                    else
                        m_failures << w + " level averages not built";
                    // Classes: the loans of the period by class (of the school) or class key, the most first,
                    // per active reader of it; the teachers one group.
                    if (t.BuildClassAverages(bySchool)) {
                        QMap<QString, int> loans;
                        const auto groupOf = [&](const OReader& r) {
                            if (r.Teacher())
                                return bySchool ? QStringLiteral("n") : QStringLiteral(" n");
                            return bySchool ? r.klass.toCaseFolded() : r.Key();
                        };
                        for (const OLoan& l : m_lib.loans) {
                            const OReader r = m_lib.readers.value(l.reader);
                            if (Kept(l, noPer) && span.In(l.day) && sc.who(r))
                                loans[groupOf(r)] += 1;
                        }
                        QStringList want;
                        for (auto it = loans.cbegin(); it != loans.cend(); ++it) {
                            const QString key = it.key();
                            const int size = Active([&](const OReader& r) { return sc.who(r) && groupOf(r) == key; });
                            want << QStringLiteral("%1|%2|%3").arg(key, S(it.value()), Avg(it.value(), size));
                        }
                        want.sort();
                        Expect(w + " class averages", ORows(g), want);
                        QList<int> order;
                        for (int r = 1; r < g.GetRowCount(); ++r)
                            order << g.GetInt(1, r);
                        Expect(w + " class averages, most first", S(int(std::is_sorted(order.begin(), order.end(), std::greater<int>()))), "1");
                    }
                    else
                        m_failures << w + " class averages not built";
                }
            }
        }

        // The quantity tables: a school's (or all pupils'), the teachers', everyone's.
        {
            t.m_groupEntries = group && !d.m_schools.isEmpty() ? d.m_schools : QStringList{QStringLiteral("Uczniowie")};
            t.m_groupEntries << QStringLiteral("Nauczyciele") << QStringLiteral("Wszyscy czytelnicy");
            QList<int> codes{0};
            for (int k = 1; k <= terms; ++k)
                codes << k;
            const OSpan year = OTerm(p, 0);
            for (int e = 0; e < t.m_groupEntries.size(); ++e) {
                t.m_groupIndex = e;
                const QString entry = t.m_groupEntries.at(e);
                const QString w = at + " quantities of " + entry;
                if (!t.BuildReaderCounts()) {
                    m_failures << w + " not built";
                    continue;
                }
                const bool teachersOnly = e == t.m_groupEntries.size() - 2, everyone = e == t.m_groupEntries.size() - 1;
                const QString school = entry.toCaseFolded();
                const auto inEntry = [&](const OReader& r) { return everyone || entry == QStringLiteral("Uczniowie") || r.school.toCaseFolded() == school; };
                QStringList want;
                QList<qint64> sums;
                const auto add = [&](const QString& label, const QList<int>& cells) {
                    QStringList c{label.toCaseFolded()};
                    for (int i = 0; i < cells.size(); ++i) {
                        c << S(cells[i]);
                        if (sums.size() <= i)
                            sums << 0;
                        sums[i] += cells[i];
                    }
                    want << c.join('|');
                };
                const auto teachersRow = [&] {
                    add("Nauczyciele", {teachers, OCount(m_lib.now, nullptr, Teacher, noPer, false), OCount(m_lib.loans, &year, Teacher, noPer, true),
                                        OCount(m_lib.loans, &year, Teacher, noPer, false)});
                };
                if (teachersOnly) {
                    teachersRow();
                    Expect(w, ORows(g, {}, false), want);
                    continue;
                }
                const QMap<QString, int> classes = OClasses(p, inEntry);
                for (auto it = classes.cbegin(); it != classes.cend(); ++it) {
                    const QString key = it.key();
                    const auto who = [&](const OReader& r) { return !r.Teacher() && r.Key() == key && inEntry(r); };
                    QList<int> cells{it.value(), OCount(m_lib.now, nullptr, who, noPer, false)};
                    if (everyone)
                        cells << OCount(m_lib.loans, &year, who, noPer, true) << OCount(m_lib.loans, &year, who, noPer, false);
                    else {
                        for (int code : codes) {
                            const OSpan s = OTerm(p, code);
                            cells << OCount(m_lib.loans, &s, who, noPer, true);
                        }
                        for (int code : codes) {
                            const OSpan s = OTerm(p, code);
                            cells << OCount(m_lib.loans, &s, who, noPer, false);
                        }
                    }
                    add(key, cells);
                }
                if (everyone)
                    teachersRow();
                QStringList total{"razem"};
                for (qint64 s : sums)
                    total << S(s);
                if (sums.isEmpty())
                    for (int i = 0; i < (everyone ? 4 : 2 + 2 * int(codes.size())); ++i)
                        total << "0";
                QStringList body = want;
                body.sort();
                body << total.join('|');
                QStringList got = ORows(g, {}, false);
                if (!got.isEmpty()) {
                    const QString last = got.takeLast();
                    got.sort();
                    got << last;
                }
                Expect(w, got, body);
            }
        }
    }

    // Periods of the edge: 29 February, terms that start on the period's first or last day or together,
    // one or two days, 366 days.
    static QList<Period> OEdgePeriods()
    {
        const auto p = [](const char* a, const char* b, const char* c, const char* e, bool two) {
            return Period{QDate::fromString(a, Qt::ISODate), QDate::fromString(b, Qt::ISODate), QDate::fromString(c, Qt::ISODate),
                           QDate::fromString(e, Qt::ISODate), two};
        };
        return {p("2028-02-29", "2028-02-29", "2028-02-29", "2029-02-28", true),
                p("2027-03-01", "2027-09-01", "2028-02-29", "2028-02-29", false),
                p("2028-02-29", "2028-02-29", "2028-02-29", "2028-02-29", false),
                p("2028-02-28", "2028-02-29", "2028-02-29", "2028-02-29", false),
                p("2027-03-01", "2027-03-01", "2027-03-01", "2028-03-01", true),
                p("2026-09-01", "2027-01-01", "2027-01-01", "2027-06-20", false),
                p("2026-02-01", "2026-09-01", "2027-01-31", "2027-01-31", false),
                p("2025-09-01", "2026-02-01", "2026-02-01", "2026-06-30", true)};
    }

    // A seed's empty model and its generated library.
    void Fresh(quint32 seed)
    {
        m_rng.seed(seed);
        m_books.clear();
        m_base.clear();
        m_kinds.clear();
        m_copies.clear();
        m_readers.clear();
        m_earlier.clear();
        m_current.clear();
        m_open = nullptr;
        m_earlierId = m_currentId = 0;
        m_legacyId = 0;
        m_legacyOpen = false;
        m_legacy.clear();
        m_legacyAside.clear();
        m_failures.clear();
        m_figures = 0;
        QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
        Generate();
    }
    // The operations said what the register says; none failed.
    void NoFailureSaid(const TestMessageBoxes& boxes)
    {
        for (const QString& text : boxes.texts())
            Expect("message box", text.contains("nie powiodło") || text.contains("Nie można przenieść") ? text : QString(), QString());
    }
    // The statistics read the main connection and the settings.
    void Statistics(const std::function<void()>& check)
    {
        VeyApp().m_mainConnection.Close();
        VeyApp().m_mainConnection.SetDSN(m_db->connectionString());
        QVERIFY(VeyApp().m_mainConnection.Open());
        VeyApp().m_settings = &m_settings;
        check();
        VeyApp().m_settings = nullptr;
        VeyApp().m_mainConnection.Close();
    }

private slots:
    // Each seed: a library, its operations, and the figures of three random periods.
    void library_data() { SeedRows({11u, 23u, 37u, 41u, 59u, 61u}); }
    void library()
    {
        QFETCH(quint32, seed);
        TestMessageBoxes boxes;
        m_wide = true;
        Fresh(seed);
        if (QTest::currentTestFailed())
            return;
        const QString prices = QStringLiteral("SELECT string_agg(ZAS_ID || ':' || COALESCE(ZKS_CENA::text, '-') || ':' || "
                                              "COALESCE(ZKS_R_CENY::text, '-') || ':' || COALESCE(ZKS_DATA_WPS::text, '-') || ':' || "
                                              "COALESCE(ZKS_SPN_ID::text, '-'), ',' ORDER BY ZAS_ID) FROM ZASOB");
        m_pricesAtStart = Q(prices);
        Operate();
        if (QTest::currentTestFailed())
            return;
        NoFailureSaid(boxes);
        CheckCopiesAndEntries(prices);
        CheckProtocol(m_earlierId, m_earlier);
        CheckProtocol(m_currentId, m_current);
        CheckRegisters();
        CheckValueReport();

        Statistics([&] {
            for (int i = 0; i < 3; ++i) {
                const Period p = RandomPeriod();
                const bool groupOfSchools = P(50);
                CheckStatistics(p, groupOfSchools, P(40));
            }
        });
        qInfo("seed %u: %lld figures compared", seed, m_figures);
        QVERIFY2(m_failures.isEmpty(), qPrintable(QStringLiteral("seed %1:\n").arg(seed) + m_failures.join('\n')));
    }
    // Each seed: a library with the cases above and more (see MoreData), the same operations, and every
    // figure worked out here from the rows.
    void ownDefinitions_data() { SeedRows({3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u}); }
    void ownDefinitions()
    {
        QFETCH(quint32, seed);
        TestMessageBoxes boxes;
        m_wide = false;
        Fresh(seed);
        if (QTest::currentTestFailed())
            return;
        MoreData();
        if (QTest::currentTestFailed())
            return;
        Operate();
        if (QTest::currentTestFailed())
            return;
        NoFailureSaid(boxes);
        ReadLibrary();
        OCheckEntries(m_earlierId, m_earlier);
        OCheckEntries(m_currentId, m_current);
        OCheckRegisters();
        OCheckValueReport();
        Statistics([&] {
            const QList<Period> edges = OEdgePeriods();
            OCheckStatistics(edges.at(int(seed % edges.size())), P(50), P(40));
            for (int i = 0; i < 2; ++i)
                OCheckStatistics(RandomPeriod(), P(50), P(40));
        });
        qInfo("seed %u: %lld figures compared with the definitions worked out here", seed, m_figures);
        QVERIFY2(m_failures.isEmpty(), qPrintable(QStringLiteral("seed %1:\n").arg(seed) + m_failures.join('\n')));
    }
};

QTEST_MAIN(TestGeneratedFigures)
#include "tst_generated_figures.moc"
