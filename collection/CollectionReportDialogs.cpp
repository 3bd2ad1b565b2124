/*
 * Gives the collection report dialogs a common button row and their printouts a common look. A
 * printout starts with BeginReportPrintout, because it resets the printer and registers the fonts
 * that the other two printing helpers refer to by number; the range block and the page header are
 * added after it.
 */
#include "CollectionReportDialogs.h"

#include "ui/CVEYPrinter.h"
#include "ui/PrintDrawText.h"

#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include <iterator>

using namespace VeyDT;

QPushButton* AddReportButtons(QDialog* dialog, QBoxLayout* layout, const QString& printId)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* print = new QPushButton(QStringLiteral("&Drukuj"), dialog);
    print->setObjectName(printId);
    auto* close = new QPushButton(QStringLiteral("&Zamknij"), dialog);
    close->setObjectName(QStringLiteral("1"));
    close->setDefault(true);
    buttons->addWidget(print);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    return print;
}

void BeginReportPrintout(CVEYPrinter& p, const QString& title)
{
    p.Reset();
    p.m_Title = title;
    // The order of these calls gives the fonts their numbers, so a new font belongs after the last
    // one; SetReportPageHeader counts on number 2.
    p.AddFont(10, 400, false, false, false, QStringLiteral("Arial"));
    p.AddFont(10, 700, false, false, false, QStringLiteral("Arial"));
    p.AddFont(12, 700, false, false, false, QStringLiteral("Arial"));
    p.AddFont(12, 700, false, true, false, QStringLiteral("Arial"));
}

void AddReportRangeBlock(CVEYPrinter& p, const QList<QPair<QString, QString>>& lines)
{
    const int line = DT_VCENTER | DT_SINGLELINE;
    static const int ys[] = {100, 145, 195, 240, 285};
    // There are only five vertical positions, so lines after the fifth are left out: seven given,
    // five printed.
    const int count = qMin(int(lines.size()), int(std::size(ys)));
    for (int i = 0; i < count; ++i) {
        p.AddTextAt(10, ys[i], 1000, 40, lines[i].first, 4, line)->SetBorders(0);
        p.AddTextAt(350, ys[i], 1000, 40, QStringLiteral("- ") + lines[i].second, 4, line)->SetBorders(0);
    }
}

void SetReportPageHeader(CVEYPrinter& p, const QString& text)
{
    p.m_bHeader = true;
    p.m_bHeaderFirstPage = true;
    p.m_Header.m_Text = text;
    p.m_Header.m_Font = 2;
    p.m_Header.m_Format = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
    p.m_Header.m_Height = 80;
    p.m_PageNumberMode = 0;
}
