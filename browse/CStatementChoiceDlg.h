#pragma once
// CStatementChoiceDlg: see StatementDialogs.h.
#include "StatementDialogs.h"
