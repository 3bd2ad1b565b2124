#pragma once
// What the setup wizard's pages decide when the operator presses Next, Back or Cancel: the work on
// the server, the data sources and the INI file, the details lines of the final page, the messages
// that keep a page, and the page the wizard goes to. The pages only read their fields and show.

#include "DataSourceManager.h"
#include "DatabaseTask.h"
#include "ProductDefaults.h"
#include "SetupLogins.h"

#include <QString>

#include <functional>

class SetupConnection;

enum class WizardTarget { Stay, Choice, Server, Login, NewUser, Final };

// The fields of the server and database page.
struct ServerPageValues {
    QString server;
    QString port;
    QString database;
    QString bank;
    QString databaseFolder;
    QString bankFolder;
};

class SetupWizardFlow {
public:
    SetupWizardFlow(const ProductDefaults& defaults, SetupConnection* connection);

    // Server and database page (the connection, the databases, the finish of the connect road).
    WizardTarget ServerNext(const ServerPageValues& values);
    WizardTarget ServerBack();
    void ServerCancel();
    // Login page: an administrator (create road) or a user of the databases (connect road).
    WizardTarget LoginNext(const QString& login, const QString& password, bool emptyPassword);
    WizardTarget LoginBack();
    void LoginCancel();
    // New-user page: the program's own login (create road).
    WizardTarget NewUserNext(const QString& login, const QString& password, const QString& confirm, bool emptyPassword);
    void NewUserCancel();

    // The login the login page offers on each road.
    QString DefaultLogin(bool createRoad) const;

    ProductDefaults m_defaults;
    SetupConnection* m_connection;

    bool m_createNew = true;   // the road chosen on the choice page
    bool m_success = false;    // the final page's outcome
    QString m_details;         // the final page's details, one line per step
    int m_refusedLogins = 0;   // refused logins on the login page, for the whole run
    ServerPageValues m_handed; // the server page's values, handed to the login pages

    // The status label of the page at work: a text shows it, an empty text hides it.
    std::function<void(const QString&)> m_status;

private:
    void Status(const QString& text);
    void Line(const QString& text) { m_details += text; }
    WizardTarget Fail(const QString& line);
    QString TemporaryDsn() const;
    void RemoveTemporary();
    void SetupTasks();
    int ConnectAdmin(const QString& login, const QString& password);
    WizardTarget CreateSequence(bool fromLoginPage, const QString& login);
    WizardTarget ConnectSequence(bool fromLoginPage, const QString& login);
    WizardTarget FinishingSequence(const QString& iniUser, const QString& versionLine, const QString& knownVersion);

    DataSourceManager m_dataSources;
    SetupLogins m_logins;
    DatabaseTask m_mainTask;
    DatabaseTask m_bankTask;
};
