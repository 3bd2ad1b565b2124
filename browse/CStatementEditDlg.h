#pragma once
// CStatementEditDlg: see StatementDialogs.h.
#include "StatementDialogs.h"
