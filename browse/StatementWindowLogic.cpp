/*
 * Composes the grid queries, the type filter changes and the Polish questions of the statement
 * windows without touching a window or the database. ContentsQuery takes its filter from
 * StatementSource, and the filter word is handed to KatalogIndex, so both places must agree on the
 * order of its digits.
 */
#include "StatementWindowLogic.h"

#include "KatalogQueries.h"
#include "StatementSource.h"

namespace StatementWindow {

GridQuery ListQuery()
{
    return {QStringLiteral("ZESTAW"), QStringLiteral("ZST_NAZWA, ZST_UWAGI, ZST_WWW, ZST_ID"), QString(), QStringLiteral("1,2,3")};
}

GridQuery ContentsQuery(int statementId, int docTypeWord, bool bank)
{
    GridQuery q;
    q.table = QStringLiteral("K_ZESTAW");
    // Both column lists keep OPIS_ID at position 7, which kContentsIdColumn relies on. OPIS_RKS_ID
    // comes after it, so only the icon and statement id shift: 8 and 9 for the bank, 9 and 10 for
    // the library.
    q.selectList = bank ? QStringLiteral("OPIS_TYP, OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, "
                                         "OPIS_ID, (opis_typ / 10)+1, WST_ZST_ID")
                        : QStringLiteral("OPIS_TYP, OPIS_AUTOR, OPIS_TYTUL, OPIS_OZN_TOMU, OPIS_MWYD, OPIS_WYDAWCA, OPIS_RWYD, "
                                         "OPIS_ID, OPIS_RKS_ID, (opis_typ / 10)+1, WST_ZST_ID");
    // TypeCondition brings its own leading " AND " or is empty, so it is appended directly and not
    // through And.
    q.filter = StatementSource::Equals(QStringLiteral("WST_ZST_ID"), statementId) + StatementSource::TypeCondition(docTypeWord);
    return q;
}

int SetTypeDigit(int word, int majorType, bool on)
{
    return KatalogIndex::SetKind(word, majorType, on);
}

bool TypeShown(int word, int majorType)
{
    return KatalogIndex::KindShown(word, majorType);
}

QString DescriptionEnding(int count)
{
    if (count == 1)
        return QString();
    if (count >= 2 && count <= 4)
        return QStringLiteral("y");
    return QStringLiteral("ów");
}

QString DeleteQuestion(int count, const QString& name)
{
    // Only the question for an empty statement names it; a count of 3 gives "3 opisy" instead.
    if (count > 0)
        return QStringLiteral("Zestawienie nie jest puste.\nCzy na pewno chcesz usunąć zestawienie zawierające %1 opis%2?")
            .arg(QString::number(count), DescriptionEnding(count));
    return QStringLiteral("Czy na pewno chcesz usunąć całe zestawienie: \n'%1' ?").arg(name);
}

} // namespace StatementWindow
