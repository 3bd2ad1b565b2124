// Makes a library's databases and the program's login on a server, as the setup program's create road
// makes them, without its wizard (used by scripts/create-databases.sh).
//   vey_create_library --database NAME --login LOGIN --password-file FILE [--opac-login NAME]
//                      [--sql FOLDER] [--dsn DATA_SOURCE]
// The server administrator is read from PGUSER and PGPASSWORD. The details go to the standard output;
// the exit code is 0 when everything is there, 1 when the work stopped, 2 for a wrong command line.
#include "reviver/LibraryCreation.h"

#include "db/AppPaths.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

int Usage()
{
    std::fputs("usage: vey_create_library --database NAME --login LOGIN --password-file FILE [--opac-login NAME] "
               "[--sql FOLDER] [--dsn DATA_SOURCE]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    LibraryCreationRequest request;
    request.dataSource = QStringLiteral("VEY2000");
    QString passwordFile;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& key = args[i];
        if (i + 1 >= args.size())
            return Usage();
        const QString value = args[++i];
        if (key == QLatin1String("--database"))
            request.database = value;
        else if (key == QLatin1String("--login"))
            request.login = value;
        else if (key == QLatin1String("--password-file"))
            passwordFile = value;
        else if (key == QLatin1String("--opac-login"))
            request.opacLogin = value;
        else if (key == QLatin1String("--sql"))
            request.scriptFolder = value;
        else if (key == QLatin1String("--dsn"))
            request.dataSource = value;
        else
            return Usage();
    }
    if (request.database.isEmpty() || request.login.isEmpty() || passwordFile.isEmpty())
        return Usage();
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vey_create_library: %s cannot be read\n", qPrintable(passwordFile));
        return 1;
    }
    request.password = QString::fromUtf8(file.readAll()).trimmed();
    request.adminLogin = qEnvironmentVariable("PGUSER", QStringLiteral("postgres"));
    request.adminPassword = qEnvironmentVariable("PGPASSWORD");

    // The creation notes what it found in the program's log (the program makes the rest of its folders
    // at its first start).
    (void)VeyPaths::MakeFolder(VeyPaths::LogFolder());
    // The product's names, and the web-catalogue login's password when one is configured.
    ProductDefaults defaults;
    defaults.Fill(0);
    LibraryCreation creation(defaults);
    const int rc = creation.Run(request);
    std::fputs(creation.Details().toUtf8().constData(), rc == 0 ? stdout : stderr);
    return rc;
}
