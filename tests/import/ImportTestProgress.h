#pragma once
// The import's progress and questions for tests: answers Yes/No questions from a queue (No once used
// up), records every message and question, and answers the format question with a set choice.

#include "import/ImportProgress.h"

#include <QStringList>

class ImportTestProgress : public ImportProgress {
public:
    QStringList messages;
    QStringList questions;
    QList<bool> answers;
    int format = -1;
    int formatAsked = 0;

    bool AskYesNo(const QString& text) override
    {
        questions << text;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void Message(const QString& text, unsigned) override { messages << text; }
    int AskFormat() override
    {
        ++formatAsked;
        return format;
    }
};
