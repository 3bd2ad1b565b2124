#pragma once
// The wizard's form of the data-source operations.

#include <QString>

class DataSourceManager {
public:
    // Writes the data source; negative on failure.
    int Add(const QString& product, const QString& dsn, const QString& server, const QString& database,
            const QString& port, const QString& serverVersion);
    // Removes it; the server is not used.
    int Remove(const QString& dsn, const QString& server = QString());
};
