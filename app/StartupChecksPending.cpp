// The start-up checks whose rules come with the version checks, the command line, the single instance,
// the backup age and the group permission: until they are in place each lets the start-up go on.
#include "CVEY2000App.h"

int CVEY2000App::CheckDatabaseVersion(int)
{
    return 227;
}

int CVEY2000App::UpgradeBankDatabase()
{
    return 109;
}

bool CVEY2000App::HandleFirstArgument()
{
    return true;
}

bool CVEY2000App::AcquireSingleInstance()
{
    return true;
}

bool CVEY2000App::ParseCommandLineSwitches()
{
    return true;
}

int CVEY2000App::BackupBeforeRegistryUpdate()
{
    return 0;
}

bool CVEY2000App::CheckGroupPermission()
{
    return true;
}

bool CVEY2000App::RunCommandLineArchive()
{
    return false;
}

bool CVEY2000App::RunCommandLineUpdate()
{
    return false;
}

int CVEY2000App::CheckDatabaseState()
{
    return 0;
}

int CVEY2000App::CheckBackupAge()
{
    return 0;
}
