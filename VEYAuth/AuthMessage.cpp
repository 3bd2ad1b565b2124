/*
 * Passes text and flags on to VeyMessageBox under one fixed caption.
 */
#include "AuthMessage.h"

#include "db/VeyMessageBox.h"

int ShowAuthMessage(unsigned kind, const QString& text)
{
    return VeyMessageBox(text, kind, QStringLiteral("VEY Lumetra"));
}
