#pragma once
// Installs the backup subsystem into the shell: the start-up services (backup wizard, quick archive,
// deletion of old archives, archive reminder) and the administration hooks (restore wizard, SQL error
// dialog). Called once at start, before the start-up checks.

void InstallArchiveServices();
