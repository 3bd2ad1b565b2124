#pragma once
// The database layer in one include.
#include "AppContext.h"
#include "AppPaths.h"
#include "CSQLConnection.h"
#include "CSQLExec.h"
#include "CSQLQuery.h"
#include "Logger.h"
#include "OdbcCalls.h"
#include "VEYTable.h"
#include "VeyMessageBox.h"
