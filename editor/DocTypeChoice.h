#pragma once
// The document kinds and levels offered for a new description, and what a choice of them means: the
// kind's position maps to the major type, the level list depends on the kind.

#include <QStringList>

namespace DocTypeChoice {

QStringList Kinds();                 // "Książka" ... "Czasopismo", in list order
int MajorOfKind(int kindPosition);   // 1 to 8; 0 for a position outside the list
QStringList Levels(int kindPosition); // the level list of a kind (empty for periodicals)
// The level stored for a kind and a level-list selection: selection + 1 for the types 1 to 5 and 8,
// else the selection itself (card catalogue 0 to 4; periodicals -1, no selection).
int LevelOf(int kindPosition, int levelSelection);

} // namespace DocTypeChoice
