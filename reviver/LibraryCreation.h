#pragma once
// The setup program's creation of a library without its wizard: the main database, the description bank
// and the readers repository, each made by DatabaseTask from its two base scripts (or left as it is when
// it exists), and the program's login made a user of all three, as the wizard's create road makes them.
// The set-up script of a single machine (scripts/create-databases.sh) runs it, so that the library a new
// user runs is built by the same code as the one the setup program builds.

#include "ProductDefaults.h"

#include <QString>

class SetupConnection;

struct LibraryCreationRequest {
    QString dataSource;   // the ODBC data source of the server (its own database is not used)
    QString adminLogin;   // a server administrator
    QString adminPassword;
    QString database;     // the main database; the bank and the repository get "_bank" and "_repo"
    QString login;        // the program's login
    QString password;     // its password (tried when the login exists already)
    QString opacLogin;    // the web-catalogue login; empty: the product's
    QString scriptFolder; // the base scripts; empty: those beside the program
};

class LibraryCreation {
public:
    explicit LibraryCreation(const ProductDefaults& defaults);

    // 0 when every database is there with its version and the login is a user of each; 1 otherwise.
    // The lines of what was done (or what stopped the work) are in Details().
    int Run(const LibraryCreationRequest& request);
    const QString& Details() const { return m_details; }

private:
    void Line(const QString& text) { m_details += text + QLatin1Char('\n'); }

    ProductDefaults m_defaults;
    QString m_details;
};
