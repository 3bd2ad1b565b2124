/*
 * Holds the fixed names of the two product rows and, in Fill, completes the row of the running
 * mode with its configured passwords.
 */
#include "ProductDefaults.h"

#include "ReviverSettings.h"

ProductDefaults ProductDefaults::MainRow()
{
    ProductDefaults d;
    d.m_appName = QStringLiteral("VEYLumetra");
    d.m_productKind = MainProduct;
    d.m_programLogin = QStringLiteral("vey");
    d.m_opacLogin = QStringLiteral("VEYOpac");
    d.m_mainDsn = QStringLiteral("VEY2000");
    d.m_bankDsn = QStringLiteral("VEY2000_BANK");
    d.m_mainDatabase = QStringLiteral("vey2000");
    d.m_bankDatabase = QStringLiteral("vey2000_bank");
    return d;
}

ProductDefaults ProductDefaults::SiblingRow()
{
    ProductDefaults d;
    d.m_appName = QStringLiteral("Corva2000");
    d.m_productKind = SiblingProduct;
    d.m_programLogin = QStringLiteral("corva");
    d.m_opacLogin = QStringLiteral("CorvaOpac");
    d.m_mainDsn = QStringLiteral("CORVA2000");
    d.m_bankDsn = QStringLiteral("CORVA2000_BANK");
    d.m_mainDatabase = QStringLiteral("corva2000");
    d.m_bankDatabase = QStringLiteral("corva2000_bank");
    return d;
}

// The whole record is replaced, so a server name set before the call is lost with it.
void ProductDefaults::Fill(int mode)
{
    switch (mode) {
    case 0:
    case 1:
    case 6:
    case 7:
        *this = MainRow();
        break;
    case 10:
        *this = SiblingRow();
        break;
    default:
        *this = ProductDefaults();
        // An empty record has no application name, so the password lookups below are skipped.
        return;
    }
    // Must follow the row assignment, because m_appName selects the INI file the program password
    // is read from.
    m_programPassword = ReviverSettings::ProgramPassword(m_appName);
    m_opacPassword = ReviverSettings::OpacPassword();
}
