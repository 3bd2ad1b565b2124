#include "AuthMessage.h"

#include "VeyMessageBox.h"

int ShowAuthMessage(unsigned kind, const QString& text)
{
    return VeyMessageBox(text, kind, QStringLiteral("VEY Lumetra"));
}
