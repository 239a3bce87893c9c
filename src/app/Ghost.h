// A ghost: one recorded run. The level and the conditions it was flown under, the input byte of
// every step, the watched ship's pose (and its tow's) after every step, a world hash every 32 steps
// and, for a team, every seat's inputs. On disk it is a pack archive (".fyqghost") of five members.
// Reading one is reading hostile bytes: it is the proof of a run that verify, the online tables and
// racing all trust, so nothing half-read ever leaves ReadGhost.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "content/Edition.h"
#include "content/PackArchive.h"
#include "foundation/TString.h"
#include "foundation/UnsetAllocator.h"

inline constexpr int32_t kGhostHashInterval = 32;
inline constexpr uint32_t kPoseRecordBytes = 21;
// What the members of one ghost may add up to once decompressed (a run of many hours).
inline constexpr uint64_t kMaxGhostBytes = 134217728;

struct Pose {
    double shipX = 0.0;
    double shipY = 0.0;
    double shipHeading = 0.0;
    double towX = 0.0;
    double towY = 0.0;
    double towHeading = 0.0;
    uint8_t flags = 0;  // bit 0 the grapple holds something, bit 1 nothing on the rod

    // Equal once each value is quantised to 1/64 and the flags agree.
    bool Matches(const Pose& other) const;
};

inline constexpr uint8_t kPoseHolding = 1;
inline constexpr uint8_t kPoseNoTow = 2;

// v to 1/64 as floor(v x 64 + 0.5), held inside 32 bits.
int32_t QuantisePoseValue(double v);

struct Ghost {
    CTString level;
    CTString name;
    uint32_t seed = 0;
    uint32_t time = 0;  // tenths of a second
    uint32_t date = 0;  // seconds since 1970
    int32_t finish = -1;
    CTString pack;
    std::string revision;  // hexadecimal SHA-256 of the pack's canonical bytes
    Edition levelEdition;
    Edition tilesetEdition;
    int32_t physics = 0;
    bool lowDetail = false;
    std::string build;
    std::vector<uint8_t> inputs;
    std::vector<Pose, UnsetAllocator<Pose>> poses;  // steps + 1: the start, then after each step
    std::vector<std::vector<uint8_t>> seatTracks;
    int32_t seat = 0;
    std::vector<CTString> team;
    int32_t countdown = 0;
    std::vector<uint32_t> hashes;  // after steps 32, 64, ...
    // The world hash after the last step ("world" in meta.json), so that the last steps' inputs
    // are judged too; hasWorld is false for a recording that does not say it.
    uint32_t world = 0;
    bool hasWorld = false;
    // The world hash after each step, kept by the recorder (not stored): a cut recording still
    // knows the world at its new end.
    std::vector<uint32_t> stepWorlds;

    Ghost() = default;
    Ghost(const Ghost& other) = default;
    Ghost& operator=(const Ghost& other) = default;
    Ghost(Ghost&& other) = default;
    Ghost& operator=(Ghost&& other) = default;

    void Assign(const Ghost& other) { *this = other; }
    void Clear();
    // Cuts the recording after step a - 1; nothing when a < 0 or a >= the step count. The world
    // claim follows the cut when the step hashes are known, else it is dropped.
    void Truncate(int32_t a);

    int32_t StepCount() const { return static_cast<int32_t>(inputs.size()); }
    bool IsTeam() const { return seatTracks.size() >= 2; }
    // (finish - countdown + 1) x 8 when positive; 0 without a finish.
    uint32_t FinishMs() const;
    // The pose of a step, clamped to the recording; an all-zero pose when there is none.
    const Pose& PoseAt(int32_t step) const;

    void ToArchiveBytes(std::vector<uint8_t>& out) const;
    // The members sorted by name and stored: the bytes hashed and sent with a run.
    void ToCanonicalBytes(std::vector<uint8_t>& out) const;
    // Written through a temporary file, synced and renamed: an old file stays whole until the new
    // one is. "%s could not be created" / "%s could not be written" / "%s could not be replaced".
    bool SaveFile(const CTString& path, CTString& message) const;
    // A failed read gives "%s: %s" with the path and the reader's message.
    bool LoadFile(const CTString& path, CTString& message);
};

// meta.json, inputs.bin, poses.bin, hashes.bin (when there are hashes), seats.bin (a team's).
void BuildGhostMembers(const Ghost& ghost, std::vector<PackEntry>& entries);
// Clears the ghost, then decodes and checks an archive image; on failure the ghost is cleared.
bool ReadGhost(Ghost& ghost, const uint8_t* data, uint64_t size, CTString& message);

// The edition a run records of its level or tileset: 1.0 for one that gives none.
Edition RecordedEdition(Edition edition);

// A ghost read in two halves, so that its header is known before its steps are decoded: the
// verify mode decodes no more steps than the level's time allows, however many the file holds.
class GhostReader {
public:
    // Clears the ghost, reads the archive and checks the header and the members' sizes: the
    // ghost's header (its team too), no steps yet. On failure the ghost is cleared.
    bool ReadHeader(Ghost& ghost, const uint8_t* data, uint64_t size, CTString& message);
    // The same from a file; a failed read gives "%s: %s" with the path and the reader's message.
    bool ReadFileHeader(Ghost& ghost, const CTString& path, CTString& message);
    // The steps the header claims, and the world hashes the file carries for them.
    int32_t ClaimedSteps() const { return steps_; }
    int32_t ClaimedHashes() const;
    // Decodes the first keep steps (at most the claim) into the ghost read by ReadHeader; a cut
    // recording carries no world after its last step. A failure is told as ReadFileHeader's.
    bool ReadSteps(Ghost& ghost, int32_t keep, CTString& message);

private:
    bool DecodeSteps(Ghost& ghost, int32_t keep, CTString& message);

    std::vector<PackEntry> entries_;
    const PackEntry* inputs_ = nullptr;
    const PackEntry* poses_ = nullptr;
    const PackEntry* hashes_ = nullptr;
    const PackEntry* seats_ = nullptr;
    int32_t steps_ = 0;
    bool read_ = false;
    CTString path_;  // the file read, when it was one
};
// Saves a finished run's ghost; false, with the player told why, when the disk refuses it.
bool SaveRunGhost(const Ghost& ghost, const CTString& path);

// The level id as one safe folder name: anything but ASCII letters, digits, '-', '.' and '_'
// becomes '_'; an id made only of dots becomes underscores too; the empty id becomes "level".
CTString SafeGhostFolderName(const CTString& levelId);
// root/<safe level id>/<a>-<b>.fyqghost; the root is the override, else <settings folder>/ghosts.
// Only the path: no folder is made until a ghost is saved there.
CTString GhostFilePath(const CTString& levelId, uint32_t a, uint32_t b);
bool GhostFileExists(const CTString& levelId, uint32_t a, uint32_t b);
void SetGhostFolderOverride(const CTString& path);
const CTString& GhostFolderOverride();

// The ghost chosen to race and whether it is shown when a level starts.
extern Ghost RaceGhost;
extern bool RaceGhostShown;
