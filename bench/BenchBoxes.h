#pragma once
// The benchmarks show no window: a message box the program would show is written to standard error and
// answered with OK (or, given answerByDefault, with the box's own default answer).
#include "db/VeyMessageBox.h"

#include <QString>
#include <cstdio>

inline void BoxesToStandardError(bool answerByDefault = false)
{
    Vey::SetMessageBoxHandler([answerByDefault](const Vey::MessageBoxRequest& r) {
        std::fprintf(stderr, "box: %s\n", qPrintable(r.text));
        return answerByDefault ? Vey::DefaultAnswer(r.flags) : Vey::IDOK;
    });
}
