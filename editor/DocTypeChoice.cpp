/*
 * Ties the positions in the two selection lists of a new description to the major type and level
 * that are stored. The kind's position is the key throughout: Kinds, the majors table and the
 * cases of Levels must keep the same order.
 */
#include "DocTypeChoice.h"

namespace DocTypeChoice {

QStringList Kinds()
{
    return {QStringLiteral("Książka"),           QStringLiteral("Dokument dźwiękowy"),
            QStringLiteral("Dokument filmowy"),  QStringLiteral("Dokument elektroniczny"),
            QStringLiteral("Druk muzyczny"),     QStringLiteral("Dokument kartograficzny"),
            QStringLiteral("Kartoteka"),         QStringLiteral("Czasopismo")};
}

int MajorOfKind(int kindPosition)
{
    // Positions and majors part ways after the fifth entry: position 5 (cartographic) is major 8,
    // position 6 is major 6 and position 7 is major 7.
    static const int majors[] = {1, 2, 3, 4, 5, 8, 6, 7};
    return kindPosition >= 0 && kindPosition < 8 ? majors[kindPosition] : 0;
}

QStringList Levels(int kindPosition)
{
    switch (kindPosition) {
    case 0:
        return {QStringLiteral("Jednotomowa lub wielotomowa na jednym poziomie"), QStringLiteral("Wielotomowa na dwóch poziomach")};
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return {QStringLiteral("Jednoczęściowy lub wieloczęściowy na jednym poziomie"),
                QStringLiteral("Wieloczęściowy na dwóch poziomach")};
    case 6:
        return {QStringLiteral("Artykuł z czasopisma"), QStringLiteral("Rozdział (fragment) książki"),
                QStringLiteral("Odrębna praca"), QStringLiteral("Książka (całość)"),
                QStringLiteral("Inny materiał biblioteczny")};
    default:
        return {};
    }
}

int LevelOf(int kindPosition, int levelSelection)
{
    const int major = MajorOfKind(kindPosition);
    // Selection 1 for a book gives level 2, while selection 0 for the card catalogue stays 0. No
    // selection (-1) gives 0 for the types counted from 1.
    if ((major >= 1 && major <= 5) || major == 8)
        return levelSelection + 1;
    return levelSelection;
}

} // namespace DocTypeChoice
