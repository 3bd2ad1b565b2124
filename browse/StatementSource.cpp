/*
 * Checks table names against a fixed list and builds SQL condition text for the statement queries.
 * The builders only return strings: numbers pass through QString::number, text values through
 * Sql::QuoteLiteral, and column names go in as given. Conditions come out in parentheses so that
 * And or plain concatenation can join them.
 */
#include "StatementSource.h"

#include "db/SqlStatement.h"

#include <QStringList>

namespace StatementSource {

bool IsAllowedTable(const QString& table)
{
    static const QStringList allowed{QStringLiteral("opis"),    QStringLiteral("opis_temp"), QStringLiteral("opis_wst_hos"),
                                     QStringLiteral("k_hasla"), QStringLiteral("k_tytul"),   QStringLiteral("k_seria"),
                                     QStringLiteral("k_ukd"),   QStringLiteral("k_slowa"),   QStringLiteral("k_isbn"),
                                     QStringLiteral("k_sysnumer"), QStringLiteral("k_zestaw")};
    return allowed.contains(table.trimmed().toLower());
}

QString Equals(const QString& column, int value)
{
    return QStringLiteral("(%1 = %2)").arg(column, QString::number(value));
}

QString EqualsText(const QString& column, const QString& text)
{
    return QStringLiteral("(%1 = %2)").arg(column, Sql::QuoteLiteral(text));
}

QString StartsWith(const QString& column, const QString& prefix)
{
    QString escaped = prefix;
    // The backslash goes first; done later, it would double the backslashes put before % and _.
    // The prefix 5%_a becomes 5\%\_a, and the closing % added below stays a live wildcard.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QStringLiteral("(%1 LIKE %2)").arg(column, Sql::QuoteLiteral(escaped + QLatin1Char('%')));
}

QString TypeCondition(int docTypeWord)
{
    QStringList parts;
    // Padding to nine digits makes position i stand for digit 9 - i. The word 100000010 has its
    // ones at i = 0 and i = 7, which gives LIKE '9_' OR LIKE '2_'; the underscore takes exactly
    // one character, so '2_' matches 20 to 29.
    const QString digits = QString::number(docTypeWord).rightJustified(9, QLatin1Char('0'));
    for (int i = 0; i < 9; ++i)
        if (digits.at(i) == QLatin1Char('1'))
            parts << QStringLiteral("OPIS_TYP::text LIKE '%1_'").arg(9 - i);
    // A word without any 1 adds no condition at all, so it restricts nothing.
    if (parts.isEmpty())
        return QString();
    return QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

QString And(const QString& a, const QString& b)
{
    // Neither side is bracketed here, so a side with a bare OR must bring its own parentheses.
    if (a.trimmed().isEmpty())
        return b;
    if (b.trimmed().isEmpty())
        return a;
    return a + QStringLiteral(" AND ") + b;
}

} // namespace StatementSource
