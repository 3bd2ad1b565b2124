/*
 * Builds the small widget groups that field pages share and moves heading texts between a string
 * list and a heading list. MakeHeadingBlock puts a row of buttons above the list and connects
 * three of them to it; FillHeadings loads texts and Headings reads them back in the order of the
 * list's items. DictionaryBox ties a check box to an int owned by the caller.
 */
#include "PageWidgets.h"

#include "authority/CHeadingList.h"
#include "ui/CVEYCheckBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace PageWidgets {

const QString kDictionaryTooltip = QStringLiteral("Zapisz w słowniku oznaczeń odpowiedzialności");

// The click handler keeps the bare pointer, so *state must live as long as the box and parent do.
// Any non-zero state flips to 0, so 2 becomes 0 and then 1.
CVEYCheckBox* DictionaryBox(QWidget* parent, int* state)
{
    auto* box = new CVEYCheckBox(parent);
    box->SetToolTipText(kDictionaryTooltip);
    box->setToolTip(kDictionaryTooltip);
    box->SetCheck(*state);
    QObject::connect(box, &QAbstractButton::clicked, parent, [state] { *state = *state ? 0 : 1; });
    return box;
}

HeadingBlock MakeHeadingBlock(QWidget* parent, CSQLConnection* connection)
{
    HeadingBlock b;
    b.box = new QWidget(parent);
    b.label = new QLabel(QStringLiteral("Hasła:"), b.box);
    b.pick = new QPushButton(QStringLiteral("Pobierz"), b.box);
    b.add = new QPushButton(QStringLiteral("Nowe"), b.box);
    b.edit = new QPushButton(QStringLiteral("Edytuj"), b.box);
    b.remove = new QPushButton(QStringLiteral("Usuń"), b.box);
    // In a dialog push buttons are auto-default, and Enter pressed in a field could trigger one of
    // these.
    for (QPushButton* button : {b.pick, b.add, b.edit, b.remove})
        button->setAutoDefault(false);
    b.list = new CHeadingList(b.box, connection);
    b.list->setObjectName(QStringLiteral("c1062"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b.label);
    buttons->addStretch(1);
    buttons->addWidget(b.pick);
    buttons->addWidget(b.add);
    buttons->addWidget(b.edit);
    buttons->addWidget(b.remove);
    auto* layout = new QVBoxLayout(b.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(b.list, 1);
    CHeadingList* list = b.list;
    QObject::connect(b.pick, &QPushButton::clicked, list, [list] { list->AddFromDictionary(); });
    QObject::connect(b.add, &QPushButton::clicked, list, [list] { list->AddNew(); });
    QObject::connect(b.edit, &QPushButton::clicked, list, [list] { list->Modify(); });
    return b;
}

void FillHeadings(CHeadingList* list, const QStringList& headings)
{
    // Cleared first, so that a second fill replaces the headings and does not append to them.
    list->Clear();
    for (const QString& h : headings)
        list->AppendLoaded(h, 0);
}

QStringList Headings(const CHeadingList* list)
{
    QStringList out;
    for (const HeadingListRules::Item& item : list->Rules().Items())
        out << item.text;
    return out;
}

} // namespace PageWidgets
