#pragma once
// What the periodicals loan dialog decides: the issues chosen so far (in the order chosen, each once)
// and the text of their count. The dialog itself only shows them.

#include <QList>
#include <QString>

class CPeriodicalChoice {
public:
    // Adds the issue unless it was chosen before ("Pozycję już wybrałeś!" then); true when added.
    bool Add(int issueId);
    void Clear() { m_issues.clear(); }
    const QList<int>& Issues() const { return m_issues; }
    int Count() const { return int(m_issues.size()); }
    // "Wybrano : " and the number with " pozycję" (1), " pozycje" (2 to 4) or " pozycji" (any other).
    static QString CountText(int count);

private:
    QList<int> m_issues;
};
