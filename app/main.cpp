// VEY Lumetra: the main program.
#include "AppContext.h"
#include "CSQLConnection.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CAppContext& ctx = VeyApp();
    ctx.m_mainConnection.SetLogin(qEnvironmentVariable("PGUSER"), qEnvironmentVariable("PGPASSWORD"));
    if (!ctx.m_mainConnection.Open()) {
        std::fprintf(stderr, "VEY Lumetra: no connection to VEY2000 (%s)\n", qPrintable(ctx.m_mainConnection.m_lastState));
        return 1;
    }
    std::printf("VEY Lumetra: connected to the database; the main window is not built yet.\n");
    return 0;
}
