#pragma once
// CStatementListDlg: see StatementDialogs.h.
#include "StatementDialogs.h"
