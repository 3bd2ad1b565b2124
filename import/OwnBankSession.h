#pragma once
// A session of the description bank of a save's own, made with the settings of the application's bank
// connection: nothing else that uses the bank meanwhile (a window, another save) takes part in the save's
// transactions, and a lost link is the save's to tell, with what it means for its work, in its closing
// message (the session is marked for LinkLossReport for as long as it lives), not by the generic box.

#include "db/CSQLConnection.h"

class OwnBankSession {
public:
    // Takes the settings of the application's bank connection (connected by the caller beforehand when
    // it needs to be).
    OwnBankSession();
    ~OwnBankSession();
    OwnBankSession(const OwnBankSession&) = delete;
    OwnBankSession& operator=(const OwnBankSession&) = delete;

    CSQLConnection* Connection() { return &m_connection; }
    // After a lost link: the session made again, for what the save must still tidy up (an empty
    // statement); false when the server cannot be reached.
    bool Reopen();

private:
    CSQLConnection m_connection;
};
