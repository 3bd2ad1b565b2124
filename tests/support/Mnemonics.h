#pragma once
// The letters Alt reaches in the program's windows: the underlined letters ("&") of a menu's entries and
// of a window's controls. Two of them alike in one place take Alt and the letter from each other (Qt then
// gives it to neither, or to the first); a letter of a sub-window of the main window alike with one of
// the menu bar's does the same, since both answer in the main window.

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace Mnemonics {

// The letter a text's "&" marks, in lower case; a null character for none ("&&" is a plain "&").
inline QChar Letter(const QString& text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return QChar();
}

// Each letter given by more than one of the texts, as "place: "a" and "b"".
inline QStringList Clashes(const QString& place, const QStringList& texts, QHash<QChar, QString> taken = {})
{
    QStringList out;
    for (const QString& text : texts) {
        const QChar letter = Letter(text);
        if (letter.isNull())
            continue;
        if (taken.contains(letter))
            out << QStringLiteral("%1: \"%2\" and \"%3\"").arg(place, taken.value(letter), text);
        else
            taken.insert(letter, text);
    }
    return out;
}

// The letters of the menu bar's own menus, each with its menu's text.
inline QHash<QChar, QString> MenuBarLetters(QMenuBar* bar)
{
    QHash<QChar, QString> letters;
    for (QAction* a : bar->actions())
        if (a->isVisible() && !Letter(a->text()).isNull())
            letters.insert(Letter(a->text()), a->text());
    return letters;
}

// The letters the texts share with the menu bar's menus, as "place: "menu" and "text"".
inline QStringList MenuBarClashes(const QString& place, const QStringList& texts, const QHash<QChar, QString>& menuBar)
{
    QStringList out;
    for (const QString& text : texts)
        if (const QChar letter = Letter(text); !letter.isNull() && menuBar.contains(letter))
            out << QStringLiteral("%1: \"%2\" and \"%3\"").arg(place, menuBar.value(letter), text);
    return out;
}

// The texts whose letters Alt reaches in the window as it shows: its buttons (push buttons, check boxes,
// radio buttons), the labels that lead to a control, the group boxes and the tabs (on a tab page, those of
// the page in view). With hiddenToo, also the controls the window hides for now (shown in another of its
// states: another level of a list, another mode).
inline QStringList WindowTexts(QWidget* root, bool hiddenToo = false)
{
    QStringList texts;
    const auto counted = [root, hiddenToo](QWidget* w) {
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (p->isWindow())
                return false;
        return hiddenToo || w->isVisibleTo(root);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!counted(w))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            texts << b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            texts << l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            texts << g->title();
        else if (auto* t = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < t->count(); ++i)
                if (hiddenToo || t->isTabVisible(i))
                    texts << t->tabText(i);
    }
    return texts;
}

} // namespace Mnemonics
