#pragma once
// Small pieces the field pages share: the heading-list block with its four buttons, the dictionary box
// with its tooltip, and the filling of a list from the description's personal headings.

#include <QString>
#include <QStringList>

class CHeadingList;
class CSQLConnection;
class CVEYCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace PageWidgets {

extern const QString kDictionaryTooltip; // "Zapisz w słowniku oznaczeń odpowiedzialności"

// A dictionary box in the state given; each click flips *state.
CVEYCheckBox* DictionaryBox(QWidget* parent, int* state);

struct HeadingBlock {
    QLabel* label = nullptr;     // "Hasła:"
    QPushButton* pick = nullptr; // 1314 "Pobierz"
    QPushButton* add = nullptr;  // 1313 "Nowe"
    QPushButton* edit = nullptr; // 1312 "Edytuj"
    QPushButton* remove = nullptr; // "Usuń"
    CHeadingList* list = nullptr;  // 1062
    QWidget* box = nullptr;        // the whole block
};
// The block with "Pobierz", "Nowe" and "Edytuj" wired to the list ("Usuń" is the page's to wire).
HeadingBlock MakeHeadingBlock(QWidget* parent, CSQLConnection* connection);
void FillHeadings(CHeadingList* list, const QStringList& headings);
QStringList Headings(const CHeadingList* list);

} // namespace PageWidgets
