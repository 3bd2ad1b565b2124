#pragma once
// The statements windows in the shell: the views of the statements template (294) and of the bank
// statements template (316), and the catalogue card the Word export of a statement prints.

#include "CDocTemplate.h"

#include <functional>

void InstallStatementViews(int statementsKind, int bankStatementsKind,
                           const std::function<void(int kind, CDocTemplate::ViewFactory factory)>& setFactory);
