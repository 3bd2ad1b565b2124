#pragma once
// One program user as the login library holds it in memory.

#include <QString>

struct __user {
    int USER_ID = 0;
    QString login;     // USER_NAME
    QString surname;   // USER_RSURNAME
    QString firstName; // USER_RNAME
    int admin = 0;     // USER_ADMIN
    QString digest;    // LAWE_CSGEWD as read (an edit's new password goes only over it)
};
