/*
 * Keeps finished runs as files in an outbox folder until they are dealt with. QueueRunInOutbox
 * names each file by the SHA-256 of the run's canonical bytes and, for runs that are not a team's,
 * keeps only the fastest per score key. There is no index: listing, counting and comparing go back
 * to the folder each time, so the files are the only state apart from the folder override. A file
 * that does not read as a run is passed over, not deleted.
 */
#include "online/Outbox.h"

#include <algorithm>

#include "foundation/BuildVersion.h"
#include "online/Hashing.h"
#include "platform/Files.h"

namespace {

CTString g_OutboxRoot;

CTString QueuedRunPath(const std::string& runId) {
    CTString path;
    path.Format(u"%s/%S.fyqghost", OutboxFolder().c_str(), runId.c_str());
    return path;
}

bool WriteQueuedRun(const CTString& path, const std::vector<uint8_t>& bytes, CTString& message) {
    CTString part;
    // The name ends in ".fyqghost.part", which ListOutbox's "*.fyqghost" pattern does not match,
    // so a half-written run is not listed.
    part.Format(u"%s.part", path.c_str());
    std::string reason;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (plat::fs::WriteFileThrough(part.View(), path.View(), text, reason)) return true;
    message.Format(u"%s %S", path.c_str(), reason == "could not be created" ? "could not be created" : "could not be written");
    return false;
}

// A queued file read back as a run; false for one that is not.
bool ReadQueuedGhost(const CTString& path, std::vector<uint8_t>& bytes, Ghost& ghost) {
    if (!ReadQueuedRun(path, bytes) || bytes.empty()) return false;
    CTString reason;
    return ReadGhost(ghost, bytes.data(), bytes.size(), reason);
}

}  // namespace

void SetOutboxRoot(const CTString& folder) { g_OutboxRoot = folder; }

const CTString& OutboxRootOverride() { return g_OutboxRoot; }

CTString OutboxFolder() {
    CTString folder;
    if (!g_OutboxRoot.IsEmpty()) folder = g_OutboxRoot;
    else folder.Format(u"%s/outbox", SettingsFolder().c_str());
    plat::fs::CreateDir(folder.View());
    return folder;
}

// Only major editions enter the key, so runs on editions 2.1 and 2.4 of a level share a table. A
// major of 0 is raised to 1 and shares the table of edition 1.
ScoreKey ScoreKeyOfGhost(const Ghost& ghost) {
    ScoreKey key;
    key.packId = ghost.pack;
    key.levelId = ghost.level;
    key.levelMajor = std::max<int32_t>(1, ghost.levelEdition.major);
    key.tilesetMajor = std::max<int32_t>(1, ghost.tilesetEdition.major);
    key.physics = ghost.physics;
    return key;
}

std::vector<CTString> ListOutbox() {
    std::vector<CTString> paths;
    const CTString folder = OutboxFolder();
    std::vector<plat::fs::DirEntry> entries;
    if (!plat::fs::List(folder.View(), u"*.fyqghost", entries)) return paths;
    for (const plat::fs::DirEntry& entry : entries) {
        if (entry.isDir) continue;
        CTString path(folder);
        path += CTString(u"/");
        path += CTString(std::u16string_view(entry.name));
        paths.push_back(path);
    }
    return paths;
}

// Counts files by name alone, so one that cannot be read as a run is included here but not in
// CountQueuedRunsOf.
uint32_t CountQueuedRuns() { return static_cast<uint32_t>(ListOutbox().size()); }

uint32_t CountQueuedRunsOf(const CTString& keyText) {
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    for (const CTString& path : ListOutbox()) {
        Ghost queued;
        if (ReadQueuedGhost(path, bytes, queued) && ScoreKeyOfGhost(queued).KeyText().View() == keyText.View()) ++count;
    }
    return count;
}

bool ReadQueuedRun(const CTString& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    plat::fs::File file = plat::fs::OpenRead(path.View());
    if (!file.IsOpen()) return false;
    const int64_t size = file.Size();
    // Tested before the resize, so that an oversized file cannot force a huge allocation.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxOutboxFileBytes) return false;
    bytes.resize(static_cast<size_t>(size));
    // A short read counts as a failure and leaves bytes empty. An empty file gives true with no
    // bytes, which is why ReadQueuedGhost tests for that as well.
    if (size > 0 && file.Read(bytes.data(), static_cast<uint64_t>(size)) != size) {
        bytes.clear();
        return false;
    }
    return true;
}

// True means that this run or one at least as fast is waiting, not that a file was written.
// waitingMs is above 0 only when an earlier run kept its place. A team's run skips the comparison
// and is always written; queued twice, it lands on the same name, because the name comes from its
// bytes.
bool QueueRunInOutbox(const Ghost& ghost, std::string* runId, CTString* message, int32_t* waitingMs) {
    std::vector<uint8_t> bytes;
    ghost.ToCanonicalBytes(bytes);
    const std::string id = Sha256Hex(bytes.data(), bytes.size());
    if (runId != nullptr) *runId = id;
    if (waitingMs != nullptr) *waitingMs = 0;
    // Slower runs of the table go only once the faster one is safely written.
    std::vector<CTString> beaten;
    if (!ghost.IsTeam()) {
        const CTString keyText = ScoreKeyOfGhost(ghost).KeyText();
        std::vector<uint8_t> queued;
        for (const CTString& path : ListOutbox()) {
            Ghost waiting;
            if (!ReadQueuedGhost(path, queued, waiting) || waiting.IsTeam()) continue;
            if (ScoreKeyOfGhost(waiting).KeyText().View() != keyText.View()) continue;
            if (queued == bytes) return true;
            // Measured as the world's table measures runs: in milliseconds from the start.
            if (waiting.FinishMs() <= ghost.FinishMs()) {
                if (waitingMs != nullptr) *waitingMs = static_cast<int32_t>(waiting.FinishMs());
                return true;
            }
            beaten.push_back(path);
        }
    }
    CTString reason;
    if (!WriteQueuedRun(QueuedRunPath(id), bytes, reason)) {
        if (message != nullptr) *message = reason;
        return false;
    }
    // Reached only after the write succeeded, so a full disk costs the new run and not the old
    // ones. A file that cannot be deleted merely stays in the queue.
    for (const CTString& path : beaten) plat::fs::Delete(path.View());
    return true;
}
