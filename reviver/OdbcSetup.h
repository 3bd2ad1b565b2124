#pragma once
// The ODBC data sources of a product and the server-location key of its INI file.
//
// Data sources are written through unixODBC's installer interface into the system odbc.ini (the folder
// named by ODBCSYSINI, else /etc); where that file cannot be written (a run without administrator
// rights), into the user's odbc.ini. Each is a PostgreSQL Unicode data source with the keys the
// program's connections rely on: Servername, Port, Database, ConnSettings, MaxVarcharSize, and SSLmode
// (from the product's INI file, [MSSQL] "SSLMode": "prefer" unless "require" or a verifying mode is set).

#include <QString>
#include <QStringList>

class ProductDefaults;

// The driver for a server version text. Every server is PostgreSQL: always "PostgreSQL Unicode".
QString ChooseOdbcDriver(const QString& serverVersion);

// "key=value" texts of one data source, in the order they are written.
QStringList BuildDataSourceAttributes(const QString& dsn, const QString& server, const QString& database,
                                      const QString& port, const QString& sslMode = QStringLiteral("prefer"));

// Writes a data source; 0, or -1 with its failure written to the application's reviver.log.
int AddOdbcDataSource(const QString& application, const QString& dsn, const QString& server, const QString& database,
                      const QString& port, const QString& serverVersion);
// Removes a data source from the system and the user's odbc.ini; always 0.
int RemoveOdbcDataSource(const QString& dsn);
// A stored value of a data source ("Servername", "Port", "Database"), at most 99 characters; empty when missing.
QString ReadOdbcValue(const QString& dsn, const QString& key);

// A data source as the files hold it, to be put back as it was after a run that did not end well.
struct StoredDataSource {
    QString dsn;
    bool exists = false;
    bool system = true; // in the system's odbc.ini, else in the user's
    QList<QPair<QString, QString>> keys; // Driver first, as stored
};
StoredDataSource ReadStoredDataSource(const QString& dsn);
// Writes the data source back as it was read (or removes it when it did not exist); 0, or -1.
int PutBackDataSource(const StoredDataSource& stored);

QString GetLocalComputerName(const QString& application);
// 1 the server is this computer, 0 it is not, -1 its name cannot be resolved.
int IsLocalServer(const QString& application, const QString& server);

// Command-line modes that repair data sources or the INI file.
int RestoreOdbcDataSources(const ProductDefaults& defaults);      // mode 7
int UpdateTo113(const ProductDefaults& defaults, QChar suffix);   // mode 6
int UpdateServerLocation(const QString& application);             // modes 8 and 9
