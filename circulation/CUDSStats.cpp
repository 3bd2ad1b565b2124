// The controller's statistics command.
#include "CUDS.h"

#include "CStatsDlg.h"
#include "ui/CVEYPrinter.h"

#include <QApplication>

// Runs the statistics dialog modally, with one printer kept between openings.
CVEYPrinter& StatisticsPrinter()
{
    static CVEYPrinter printer;
    return printer;
}

void CUDS::ShowStatistics()
{
    // The dialog lives on the stack, so m_statsDlg must be cleared after exec().
    CStatsDlg dlg(&StatisticsPrinter(), QApplication::activeWindow());
    m_statsDlg = &dlg;
    dlg.exec();
    m_statsDlg = nullptr;
}
