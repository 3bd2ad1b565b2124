#pragma once
// Shows the login library's message boxes on screen: no owner window, always on top. Installed by the
// library itself, since its message-box seam is its own.

#include "VeyMessageBox.h"

int ShowAuthMessageBox(const Vey::MessageBoxRequest& request);
