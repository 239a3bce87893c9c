// The local pack repository: the folder that keeps packs fetched from the online repository, and
// the table of pack paths chosen for a multiplayer session. The level catalogue's search list
// scans the folder and takes the table's paths once ConnectRepositoryToCatalogue has run.
#pragma once

#include <vector>

#include "content/DataFolders.h"
#include "foundation/TString.h"

// The self-tests' root for the repository folder; empty for the player's own.
CTString& RepositoryRootOverride();
// The override when it is set, else the per-user folder's "repository"; its last level is
// created when missing (a failure is ignored).
CTString RepositoryFolder();

// Pack id to local path, in insertion order, at most one entry per id (compared without regard
// to case). Filled when a session's pack is chosen, emptied when the session ends.
std::vector<PackPathEntry>& PackPathTable();
void SetPackPath(const CTString& id, const CTString& path);
// False for an empty id, even when the table holds an entry with an empty id.
bool FindPackPath(const CTString& id, CTString& path);
void ClearPackPaths();

// Gives the pack search list the repository folder and the pack path table. Called at start-up.
void ConnectRepositoryToCatalogue();
