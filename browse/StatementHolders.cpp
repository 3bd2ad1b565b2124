/*
 * Keeps the two registered pointers without owning them; each getter falls back to its own static
 * object while its pointer is null.
 */
#include "StatementHolders.h"

#include "CSelectedBankStatement.h"

namespace {

CSelectedStatement* g_library = nullptr;
CSelectedBankStatement* g_bank = nullptr;

} // namespace

void SetStatementHolders(CSelectedStatement* library, CSelectedBankStatement* bank)
{
    g_library = library;
    g_bank = bank;
}

CSelectedStatement& LibraryStatement()
{
    static CSelectedStatement standIn;
    return g_library ? *g_library : standIn;
}

CSelectedBankStatement& BankStatement()
{
    static CSelectedBankStatement standIn;
    return g_bank ? *g_bank : standIn;
}
