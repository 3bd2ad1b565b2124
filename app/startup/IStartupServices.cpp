/*
 * Supplies the default start-up services and the switch that replaces them. Callers go through
 * StartupServices(), which gives the installed object or else the built-in one. Some defaults pass
 * the work on to other subsystems, while those for the archive wizard, quick archives and the
 * reminder only report that they are not available.
 */
#include "IStartupServices.h"

#include "app/admin/AdminCommands.h"
#include "app/admin/CAdminSchemaUpgradeHost.h"

#include "db/CSQLQuery.h"
#include "collection/StocktakingState.h"
#include "backup/CSchemaUpgrade.h"
#include "db/Logger.h"

namespace {

void LogMissing(const QString& what)
{
    Logger(QStringLiteral("VEYLumetra"), QStringLiteral("vey.log")).WriteLine(what + QStringLiteral(" nie jest dostępne w tej wersji programu."));
}

IStartupServices g_default;
// Not owned: whoever installs a services object must keep it alive until another one, or null, is
// set.
IStartupServices* g_current = nullptr;

} // namespace

IStartupServices::~IStartupServices() = default;

int IStartupServices::UpgradeDatabaseSchema(int& version, int& transactionOpen, CSQLQuery& query, CProgramSettings&,
                                            bool startedAt103, bool, Logger& log)
{
    // The settings and the start-up mode are not used by this default; an override receives them.
    return ::UpgradeDatabaseSchema(version, transactionOpen, query, startedAt103 ? 1 : 0, log);
}

bool IStartupServices::RunBackup(CArchiveParams&, QWidget*)
{
    LogMissing(QStringLiteral("Kreator archiwizacji"));
    return false;
}

QString IStartupServices::RunQuickArchive(const CArchiveParams&, bool& succeeded)
{
    // Set explicitly, so that a caller's earlier value cannot pass for a successful archive.
    succeeded = false;
    return QStringLiteral("Szybka archiwizacja nie jest dostępna w tej wersji programu.");
}

QString IStartupServices::DeleteOldQuickArchives(const CArchiveParams&, const QString&, bool& succeeded)
{
    succeeded = false;
    return QStringLiteral("Usuwanie plików szybkiej archiwizacji nie jest dostępne w tej wersji programu.");
}

void IStartupServices::RunArchiveReminder()
{
    LogMissing(QStringLiteral("Przypomnienie o archiwizacji"));
}

int IStartupServices::IsLegacySkontrumOpen(CSQLQuery& query)
{
    // Without a connection the answer is -1, which differs from zero open stocktakings.
    return query.GetConnection() ? StocktakingState::IsLegacySkontrumOpen(*query.GetConnection()) : -1;
}

int IStartupServices::RunHeadingInitialisation(CSQLConnection& connection, int value)
{
    return RunHeadingInitialisationDialog(connection, value);
}

int IStartupServices::RunDescriptionUpdate(int mode)
{
    return RunDescriptionUpdateDialog(mode);
}

void IStartupServices::RunDatabaseRestore()
{
    AdminCommands::RestoreAfterConversionError();
}

IStartupServices& StartupServices()
{
    return g_current ? *g_current : g_default;
}

void SetStartupServices(IStartupServices* services)
{
    g_current = services;
}
