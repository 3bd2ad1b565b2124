/*
 * Turns what the user typed into Z39.50 searches in PQF, checks ISBNs and reads the servers to
 * offer. The ISBN functions all work on the bare characters NormalizeIsbn leaves, so typed hyphens
 * and spaces never affect a check or a query. Build does not check the ISBN itself: a caller that
 * wants only valid numbers asks IsValidIsbn first.
 */
#include "Z3950Query.h"

#include "CZ3950Client.h"

#include "db/SqlStatement.h"

namespace Z3950Query {

// Stops at the first character that is neither a digit, an X nor a separator, so "0-306-40615-2
// (hbk)" gives "0306406152", while text that begins with a letter other than X gives an empty
// string. An X is kept at any position and in its own case.
QString NormalizeIsbn(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('x') || c == QLatin1Char('X'))
            out += c;
        else if (c == QLatin1Char('-') || c == QLatin1Char(' ') || c == QLatin1Char('.'))
            continue;
        else
            break;
    }
    return out;
}

bool IsValidIsbn(const QString& text)
{
    const QString n = NormalizeIsbn(text);
    // An X may stand anywhere in the normalized text, so each position that must be a digit is
    // tested before its value is used.
    const auto digit = [&](int i, int& d) {
        if (!n.at(i).isDigit())
            return false;
        d = n.at(i).digitValue();
        return true;
    };
    if (n.size() == 10) {
        int sum = 0;
        for (int i = 0; i < 9; ++i) {
            int d = 0;
            if (!digit(i, d))
                return false;
            sum += d * (10 - i);
        }
        // The weights run from 10 down to 2. For 0306406152 the sum is 130, the remainder 9 and
        // the check digit 11 - 9 = 2. Remainder 1 would need the value 10, which is written X.
        const int r = sum % 11;
        const QChar check = n.at(9);
        if (r == 0)
            return check == QLatin1Char('0');
        if (r == 1)
            return check == QLatin1Char('X') || check == QLatin1Char('x');
        return check.isDigit() && check.digitValue() == 11 - r;
    }
    if (n.size() == 13) {
        int sum = 0;
        for (int i = 0; i < 12; ++i) {
            int d = 0;
            if (!digit(i, d))
                return false;
            sum += d * (i % 2 == 0 ? 1 : 3);
        }
        // For 9780306406157 the sum is 93, so the last digit is 10 - 3 = 7. The outer % 10 turns
        // 10 into 0 when the sum is a multiple of 10.
        int last = 0;
        return digit(12, last) && last == (10 - sum % 10) % 10;
    }
    return false;
}

// Cuts at fixed positions: "0306406152" becomes "0-306-40615-2". The check digit is not tested;
// any other length gives an empty string, which makes Build leave out the hyphenated term.
QString FormatIsbn(const QString& text)
{
    const QString n = NormalizeIsbn(text);
    const auto cut = [&](std::initializer_list<int> after) {
        QString out;
        int from = 0;
        for (int a : after) {
            out += n.mid(from, a - from) + QLatin1Char('-');
            from = a;
        }
        return out + n.mid(from);
    };
    if (n.size() == 10)
        return cut({1, 4, 9});
    if (n.size() == 13)
        return cut({3, 4, 7, 12});
    return QString();
}

// Appends to out without clearing it, and leaves it untouched when the read fails.
bool LoadServers(CSQLConnection* connection, bool z3950Switch, QList<ServerRow>& out)
{
    QList<QStringList> rows;
    if (!Sql::Rows(connection,
                   QStringLiteral("SELECT SRV_ID, SRV_NAZWA, SRV_ADRES, SRV_PORT, SRV_DATABASE FROM SERVER ORDER BY SRV_NUM"),
                   rows))
        return false;
    for (const QStringList& r : rows) {
        if (r.size() < 5)
            continue;
        const QString name = r.at(1);
        if (name == QStringLiteral("Biblioteka Narodowa") || (z3950Switch && name == QStringLiteral("ORPEG")))
            out << ServerRow{r.at(0).toInt(), name, QStringLiteral("%1:%2/%3").arg(r.at(2), r.at(3), r.at(4))};
    }
    return true;
}

void Build(int criterion, const QString& text, const QString& chosenServer, Z3950Search& search)
{
    if (criterion == Isbn) {
        const QString prefix = QStringLiteral("@attr 1=7 ");
        const QString label = QStringLiteral("ISBN = ");
        const QString n = NormalizeIsbn(text);
        const QString h = FormatIsbn(text);
        const QString term = CZ3950Client::QuotePqf(n);
        // PQF operators stand before their two operands: the ISBN is searched both bare and
        // hyphenated, for catalogues that index either form. The orpeg query asks for the bare
        // form only.
        search.nationalQuery = h.isEmpty() ? prefix + term
                                           : prefix + QStringLiteral("@or ") + term + QStringLiteral(" @attr 1=7 ") +
                                                 CZ3950Client::QuotePqf(h);
        search.orpegQuery = prefix + term;
        search.nationalDescription = search.orpegDescription = label + QLatin1Char('"') + n + QLatin1Char('"');
    } else {
        const QString prefix = criterion == Author ? QStringLiteral("@attr 1=1 ") : QStringLiteral("@attr 1=4 ");
        const QString label = criterion == Author ? QStringLiteral("Autor = ") : QStringLiteral("Tytuł = ");
        search.nationalQuery = search.orpegQuery = prefix + CZ3950Client::QuotePqf(text);
        search.nationalDescription = search.orpegDescription = label + QLatin1Char('"') + text + QLatin1Char('"');
    }
    // The names are compared exactly, so at most one flag becomes "T", and an unknown name leaves
    // both "N".
    search.nationalSelected = chosenServer == QStringLiteral("Biblioteka Narodowa") ? QStringLiteral("T") : QStringLiteral("N");
    search.orpegSelected = chosenServer == QStringLiteral("ORPEG") ? QStringLiteral("T") : QStringLiteral("N");
    search.serverName = chosenServer;
}

} // namespace Z3950Query
