// The local pack repository: the folder that keeps packs fetched from the online repository, and
// the table of pack paths chosen for a multiplayer session. The level catalogue's search list
// scans the folder and takes the table's paths once ConnectRepositoryToCatalogue has run.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "content/DataFolders.h"
#include "foundation/TString.h"

// The self-tests' root for the repository folder; empty for the player's own.
CTString& RepositoryRootOverride();
// The override when it is set, else the per-user folder's "repository"; its last level is
// created when missing (a failure is ignored).
CTString RepositoryFolder();
// Its name alone, for comparing paths with it: nothing is created.
CTString RepositoryFolderName();

// Pack id to local path, in insertion order, at most one entry per id (compared without regard
// to case). Filled when a session's pack is chosen, emptied when the session ends.
std::vector<PackPathEntry>& PackPathTable();
void SetPackPath(const CTString& id, const CTString& path);
// False for an empty id, even when the table holds an entry with an empty id.
bool FindPackPath(const CTString& id, CTString& path);
void ClearPackPaths();

// Gives the pack search list the repository folder and the pack path table. Called at start-up.
void ConnectRepositoryToCatalogue();

struct RepositoryPack;

// The kept pack of a revision: the repository folder, "/", the revision, ".fyqpack".
CTString RepositoryPackFile(const std::string& revision);

// GET "<base>/api/v1/revisions/<revision>" into the record. 404 sets missing ("the repository
// does not have it"); other failures: "the server's answer is not JSON", "the server answered
// about another revision", "the server answered %lu", or the request's own message.
bool FetchRevision(const CTString& baseAddress, const std::string& revision, RepositoryPack& record, bool* missing,
                   CTString& message, const std::atomic<uint8_t>* cancel = nullptr);
// Fetches a listed, approved revision into the repository folder, checked before it is kept;
// a kept file that already hashes to the revision is not fetched again. The bytes go to a
// ".part" file that is moved into place only once complete.
bool DownloadPack(const CTString& baseAddress, const RepositoryPack& pack, std::atomic<uint64_t>* progress,
                  const std::atomic<uint8_t>* cancel, CTString& message);
