/*
 * Turns a mode number into one setup job and hands back that job's result; the constructor fills
 * the defaults for the mode before Run picks the job.
 */
#include "ModeRunner.h"

#include "OdbcSetup.h"
#include "UpdateTo200.h"

ModeRunner::ModeRunner(int mode, QChar suffix) : m_suffix(suffix), m_mode(mode)
{
    if (mode == 8)
        m_appName = QStringLiteral("VEYLumetra");
    else if (mode == 9)
        m_appName = QStringLiteral("Corva2000");
    m_defaults.Fill(mode);
}

int ModeRunner::Run()
{
    switch (m_mode) {
    case 0: return RunClientMode(m_defaults);
    case 1: return RunSetupWizard(m_defaults);
    // Modes 4 and 5 succeed without doing anything; an unknown mode gives -1.
    case 4:
    case 5: return 0;
    case 6: return UpdateTo113(m_defaults, m_suffix);
    case 7: return RestoreOdbcDataSources(m_defaults);
    case 8:
    case 9: return UpdateServerLocation(m_appName);
    case 10: return UpdateTo200(m_defaults);
    default: return -1;
    }
}

int RunClientMode(const ProductDefaults& defaults)
{
    // The server is passed empty, so "Servername=" is written without a value.
    const int main = AddOdbcDataSource(QStringLiteral("VEYLumetra"), defaults.m_mainDsn, QString(), defaults.m_mainDatabase,
                                       QString(), QStringLiteral("8.00"));
    const int bank = AddOdbcDataSource(QStringLiteral("VEYLumetra"), defaults.m_bankDsn, QString(), defaults.m_bankDatabase,
                                       QString(), QStringLiteral("8.00"));
    return main == 0 && bank == 0 ? 0 : -1;
}
