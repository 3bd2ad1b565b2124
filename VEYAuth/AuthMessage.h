#pragma once
// Every message box of the login library: caption "VEY Lumetra", no owner window, always on top.

#include <QString>

// kind: the Vey::MB_* button and icon flags; returns the button pressed (Vey::IDOK, Vey::IDYES, ...).
int ShowAuthMessage(unsigned kind, const QString& text);
