#pragma once
// The database of one login-library test program: a clone of the main template under a name of its
// own, reached by the library through the data source "VEY2000" of a private odbc.ini, and by the test
// through a direct connection for setting up and checking rows. Also points the INI file and the
// working folder at a temporary folder.

#include "db/CSQLConnection.h"

#include <QString>
#include <QTemporaryDir>

class AuthTestDb {
public:
    AuthTestDb();
    ~AuthTestDb();

    // Call first in initTestCase, before any connection of the process.
    bool Create();

    bool Exec(const QString& sql);
    QString Scalar(const QString& sql);
    int Int(const QString& sql) { return Scalar(sql).toInt(); }

    // Empties USERS (and the readers that point at them) and removes PARAM 41 and 42.
    bool Reset();
    // Adds a user whose password digest the server computes (MD5 of the code page 1250 bytes);
    // passwordOrMarker "lawe_csge" (any case) is stored as it is. Returns the USER_ID.
    int AddUser(const QString& login, const QString& passwordOrMarker, int admin = 0, int daysSinceChange = 0);
    QString DigestOf(const QString& login);
    QString IniValue(const QString& key);
    void SetIniValue(const QString& key, const QString& value);

    QString SqlUser() const;
    QString SqlPassword() const;
    const QString& Name() const { return m_name; }

private:
    QTemporaryDir m_dir;
    QString m_name;
    bool m_created = false;
    CSQLConnection m_conn;
};
