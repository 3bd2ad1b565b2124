#pragma once
// The two statement holders of the run, for the windows that work on statements. The application owns
// them and registers them at start-up; until then (tests, tools) holders of this library stand in.

class CSelectedStatement;
class CSelectedBankStatement;

void SetStatementHolders(CSelectedStatement* library, CSelectedBankStatement* bank);
CSelectedStatement& LibraryStatement();
CSelectedBankStatement& BankStatement();
