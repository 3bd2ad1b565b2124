#pragma once
// One element of an id/name list: a dictionary row held in memory.

#include <QString>

struct IdNameItem {
    int id = 0;      // the row's key in its table
    QString name;    // the name as shown
    QString name2;   // the second text, by which CIdNameList::FindIdByName looks the row up
    int flag = 0;    // a further value of the row
};
