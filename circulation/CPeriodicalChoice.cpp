/*
 * Keeps the chosen issues in order without duplicates, refusing a repeat with a box, and words
 * their count in Polish.
 */
#include "CPeriodicalChoice.h"

#include "db/VeyMessageBox.h"

bool CPeriodicalChoice::Add(int issueId)
{
    if (m_issues.contains(issueId)) {
        VeyMessageBox(QStringLiteral("Pozycję już wybrałeś!"), Vey::MB_ICONINFORMATION);
        return false;
    }
    m_issues.append(issueId);
    return true;
}

QString CPeriodicalChoice::CountText(int count)
{
    QString unit;
    // The whole number decides the form, so 22 gives " pozycji".
    if (count == 1)
        unit = QStringLiteral(" pozycję");
    else if (count >= 2 && count <= 4)
        unit = QStringLiteral(" pozycje");
    else
        unit = QStringLiteral(" pozycji");
    return QStringLiteral("Wybrano : ") + QString::number(count) + unit;
}
