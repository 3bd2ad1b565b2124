#pragma once
// One series of a description (field 440): the SERIA row, its title, ISSN and the number within it.

#include <QString>

struct OpisSeries {
    int id = -1;    // SER_ID; -1 when not known
    QString title;  // a
    QString issn;   // x
    QString number; // v
};
