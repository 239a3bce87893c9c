/*
 * Turns a recorded run into a pack of members (a JSON header, an input byte per step,
 * difference-coded poses, optional world hashes and team tracks) and back again. Both written
 * forms start from BuildGhostMembers. Reading has two stages that share a GhostReader: the header
 * stage unpacks and compares the member sizes with the claimed step count, and only then may the
 * step stage decode from the entries the reader still holds. A refused read clears the ghost and
 * leaves its reason in the message. The rest builds file paths by level under a ghost root, which
 * an override can replace.
 */
#include "app/Ghost.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "content/CanonicalPack.h"
#include "content/RawFiles.h"
#include "foundation/BuildVersion.h"
#include "foundation/JsonLayer.h"
#include "foundation/PlayerNotices.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Text.h"

Ghost RaceGhost;
bool RaceGhostShown = false;

namespace {

// While this is empty, GhostRoot uses the ghosts folder inside the settings folder.
CTString g_GhostFolderOverride;
// Lives as long as the program, so PoseAt can return a reference even when a ghost has no poses.
const Pose kNoPose{};

// Lowest byte first; bits above the asked width are dropped. The value 0x12345 in 2 bytes is
// appended as 45 23.
void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The upper bytes stay zero, so a caller reading a signed 2-byte value must extend its sign
// itself. The caller also makes sure that p has that many bytes left.
uint32_t GetLe(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
    return value;
}

// The six values of a pose in record order, and whether each is a 2-byte heading.
constexpr int kPoseValueBytes[6] = {4, 4, 2, 4, 4, 2};

// EncodePoses and Matches take the values in this order, and DecodePoses assigns them back by the
// same indexes. A change here needs the same change there and in kPoseValueBytes.
void PoseValues(const Pose& pose, double out[6]) {
    out[0] = pose.shipX;
    out[1] = pose.shipY;
    out[2] = pose.shipHeading;
    out[3] = pose.towX;
    out[4] = pose.towY;
    out[5] = pose.towHeading;
}

// Each value is written as its difference from the pose before, the first pose against zero. A
// shipX of 10.0 and then 10.5 is 640 and then 672 in sixty-fourths, written as 640 and 32.
void EncodePoses(const decltype(Ghost::poses)& poses, std::vector<uint8_t>& out) {
    out.reserve(poses.size() * kPoseRecordBytes);
    uint32_t previous[6] = {};
    for (const Pose& pose : poses) {
        double values[6];
        PoseValues(pose, values);
        for (int k = 0; k < 6; ++k) {
            // Rounding comes before the subtraction, so the differences add up to exactly these
            // whole numbers and no rounding error builds up over a long run.
            const uint32_t q = static_cast<uint32_t>(QuantisePoseValue(values[k]));
            // The subtraction is unsigned, so a step backwards wraps in a defined way. A heading
            // keeps just the low 16 bits, so its change between two poses must lie within -32768
            // to 32767 sixty-fourths to come back intact.
            PutLe(out, q - previous[k], kPoseValueBytes[k]);
            previous[k] = q;
        }
        out.push_back(pose.flags);
    }
}

// The first count records of the pose bytes p.
void DecodePoses(const uint8_t* p, size_t count, decltype(Ghost::poses)& poses) {
    // The caller must have checked that p holds count whole records, since nothing here looks for
    // the end of the bytes.
    poses.resize(count);
    uint32_t sum[6] = {};
    for (size_t i = 0; i < count; ++i) {
        for (int k = 0; k < 6; ++k) {
            uint32_t delta = GetLe(p, kPoseValueBytes[k]);
            // Headings are stored in 16 bits but summed in 32. Without the sign extension a turn
            // back by one sixty-fourth, stored as 0xFFFF, would add 65535 instead of -1.
            if (kPoseValueBytes[k] == 2) delta = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(delta)));
            sum[k] += delta;  // wraps as the writer's 32-bit differences did
            p += kPoseValueBytes[k];
        }
        Pose& pose = poses[i];
        // The sum is read as signed before dividing, so places left of or above zero come back
        // negative. Dividing by 64 is exact in a double: 672 gives 10.5.
        const auto value = [&](int k) { return static_cast<double>(static_cast<int32_t>(sum[k])) / 64.0; };
        pose.shipX = value(0);
        pose.shipY = value(1);
        pose.shipHeading = value(2);
        pose.towX = value(3);
        pose.towY = value(4);
        pose.towHeading = value(5);
        pose.flags = *p++;
    }
}

// Members that may be absent are written only when they hold something, and the reader's defaults
// fill the gaps: finish -1, physics and countdown 0, no world hash.
JsonDocument BuildMeta(const Ghost& ghost) {
    JsonDocument meta = JsonDocument::object();
    meta["format"] = "fyq-ghost";
    meta["version"] = ghost.IsTeam() ? 2 : 1;
    meta["level"] = WideToUtf8(ghost.level);
    meta["name"] = WideToUtf8(ghost.name);
    meta["seed"] = ghost.seed;
    meta["steps"] = ghost.StepCount();
    meta["stepMs"] = 8;
    meta["time"] = ghost.time;
    meta["date"] = ghost.date;
    // Step 0 is a real finish, so the test is for -1 and not for zero.
    if (ghost.finish >= 0) meta["finish"] = ghost.finish;
    if (!ghost.pack.IsEmpty()) meta["pack"] = WideToUtf8(ghost.pack);
    if (!ghost.revision.empty()) meta["revision"] = ghost.revision;
    if (ghost.levelEdition.IsSet()) meta["levelEdition"] = ghost.levelEdition.ToText();
    if (ghost.tilesetEdition.IsSet()) meta["tilesetEdition"] = ghost.tilesetEdition.ToText();
    if (ghost.physics != 0) meta["physics"] = ghost.physics;
    meta["detail"] = ghost.lowDetail ? "low" : "full";
    if (!ghost.build.empty()) meta["build"] = ghost.build;
    if (ghost.countdown > 0) meta["countdown"] = ghost.countdown;
    // Zero is a possible hash, so hasWorld decides whether it is written. The padding to eight
    // digits matters, because ParseWorldHash refuses any other length.
    if (ghost.hasWorld) meta["world"] = plat::FormatA("%08X", ghost.world);
    if (ghost.IsTeam()) {
        meta["seat"] = ghost.seat;
        JsonDocument names = JsonDocument::array();
        // The array's length follows the tracks, not the names, because the reader takes the
        // number of seats from it and checks the size of seats.bin against that. A seat without a
        // name gets an empty string.
        for (size_t k = 0; k < ghost.seatTracks.size(); ++k)
            names.push_back(k < ghost.team.size() ? WideToUtf8(ghost.team[k]) : std::string());
        meta["team"] = std::move(names);
    }
    return meta;
}

// Any JSON number as 64 bits, kept as its low 32.
uint32_t GetWordOr(const JsonDocument& meta, const char* name) {
    const JsonDocument* member = FindMember(meta, name);
    if (!member || !member->is_number()) return 0;
    int64_t value = 0;
    // An unsigned number above the signed range keeps its bit pattern through this cast, so its
    // low 32 bits are still right.
    if (member->is_number_unsigned()) value = static_cast<int64_t>(member->get<uint64_t>());
    else if (member->is_number_integer()) value = member->get<int64_t>();
    else {
        const double d = member->get<double>();
        // Out of range converts to nothing sensible: take 0 rather than undefined behaviour.
        value = (std::isfinite(d) && std::fabs(d) < 9.2e18) ? static_cast<int64_t>(d) : 0;
    }
    // A negative number wraps and a large one loses its high half: -1 becomes 0xFFFFFFFF and
    // 4294967301 becomes 5.
    return static_cast<uint32_t>(value);
}

// A missing member, or one that is not a string, leaves the default edition. Text that does not
// parse does not refuse the ghost either.
Edition ReadEditionMember(const JsonDocument& meta, const char* name) {
    Edition edition;
    const JsonDocument* member = FindMember(meta, name);
    if (member && member->is_string()) ParseEdition(member->get_ref<const std::string&>(), edition);
    return edition;
}

// "world": eight hexadecimal digits, as the verdict writes a world hash.
bool ParseWorldHash(const JsonDocument& member, uint32_t& hash) {
    if (!member.is_string()) return false;
    const std::string& text = member.get_ref<const std::string&>();
    // Exactly eight digits fill the 32 bits, so the shifts below never push a digit out.
    if (text.size() != 8) return false;
    // The output is overwritten before the digits are checked, so after a false return it may hold
    // part of a hash. ReadGhostHeader then refuses, which clears it.
    hash = 0;
    for (char c : text) {
        const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        hash = (hash << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

// Empties the half-filled ghost so that nothing of a refused one is used, and returns false so
// that callers can return its result directly.
bool Refuse(Ghost& ghost, CTString& message, const CTString& text) {
    ghost.Clear();
    message = text;
    return false;
}

// Steps 3 to 9 of a read, checked before any step is decoded: the header and the sizes of the
// solo members.
bool ReadGhostHeader(Ghost& ghost, const JsonDocument& meta, const PackEntry& inputs, const PackEntry& poses,
                     const PackEntry* hashes, int32_t& steps, CTString& message) {
    CTString text;
    const JsonDocument* format = FindMember(meta, "format");
    if (!format || !format->is_string() || format->get_ref<const std::string&>() != "fyq-ghost")
        return Refuse(ghost, message, CTString(u"not a ghost: meta.json does not say fyq-ghost"));
    const int32_t version = GetMemberIntOr(meta, "version", 0);
    if (version != 1 && version != 2) {
        text.Format(u"ghost format %d, and this build reads formats %u and %u", version, 1u, 2u);
        return Refuse(ghost, message, text);
    }
    ghost.level = GetStringOr(meta, "level", u"");
    ghost.name = GetStringOr(meta, "name", u"");
    ghost.pack = GetStringOr(meta, "pack", u"");
    ghost.seed = GetWordOr(meta, "seed");
    ghost.time = GetWordOr(meta, "time");
    ghost.date = GetWordOr(meta, "date");
    // A missing finish becomes -1, which FinishMs takes as a run that did not finish.
    ghost.finish = GetMemberIntOr(meta, "finish", -1);
    ghost.revision = GetUtf8StringOr(meta, "revision", "");
    ghost.build = GetUtf8StringOr(meta, "build", "");
    ghost.levelEdition = ReadEditionMember(meta, "levelEdition");
    ghost.tilesetEdition = ReadEditionMember(meta, "tilesetEdition");
    ghost.physics = GetMemberIntOr(meta, "physics", 0);
    const JsonDocument* detail = FindMember(meta, "detail");
    ghost.lowDetail = detail && detail->is_string() && detail->get_ref<const std::string&>() == "low";

    ghost.countdown = GetMemberIntOr(meta, "countdown", 0);
    // FinishMs subtracts the countdown, so a negative one would lengthen the run's time.
    if (ghost.countdown < 0) {
        text.Format(u"the ghost says a countdown of %d steps", ghost.countdown);
        return Refuse(ghost, message, text);
    }
    // A header without steps gets -1 and fails the next test. There is one pose more than there
    // are steps, for the place before the first step: 100 steps need 100 input bytes and 101 pose
    // records.
    steps = GetMemberIntOr(meta, "steps", -1);
    // Sizes are compared before anything is allocated for the steps the header claims.
    if (steps < 0 || inputs.bytes.size() != static_cast<uint64_t>(steps) ||
        poses.bytes.size() != (static_cast<uint64_t>(steps) + 1) * kPoseRecordBytes) {
        text.Format(u"the ghost says %d steps but carries %u inputs and %u bytes of poses", steps,
                    static_cast<uint32_t>(inputs.bytes.size()), static_cast<uint32_t>(poses.bytes.size()));
        return Refuse(ghost, message, text);
    }
    // The hash may be absent, but one that is present and malformed refuses the whole ghost.
    if (const JsonDocument* world = FindMember(meta, "world")) {
        if (!ParseWorldHash(*world, ghost.world))
            return Refuse(ghost, message, CTString(u"the ghost's world hash is not eight hexadecimal digits"));
        ghost.hasWorld = true;
    }
    if (hashes) {
        // There is one 4-byte hash for each completed interval. The division rounds down, so a run
        // shorter than one interval wants zero bytes.
        const uint64_t wanted = static_cast<uint64_t>(steps / kGhostHashInterval) * 4;
        if (hashes->bytes.size() != wanted) {
            text.Format(u"the ghost has %u bytes of world hashes, and %d steps want %u",
                        static_cast<uint32_t>(hashes->bytes.size()), steps, static_cast<uint32_t>(wanted));
            return Refuse(ghost, message, text);
        }
    }
    return true;
}

// Step 10, checked before any step is decoded: a version-2 ghost's team, its seat and the size of
// the seats' tracks.
bool ReadTeamHeader(Ghost& ghost, const JsonDocument& meta, const PackEntry* seats, int32_t steps, CTString& message) {
    const JsonDocument* team = FindMember(meta, "team");
    if (!seats || !team || !team->is_array())
        return Refuse(ghost, message, CTString(u"a team's ghost without its team or its seats"));
    const uint64_t n64 = team->size();
    const int32_t seat = GetMemberIntOr(meta, "seat", -1);
    // Seats count from 0, so the ghost's own seat must be below the team's size. The tracks lie
    // one after another, a byte per step: 3 seats over 1000 steps need 3000 bytes. The product is
    // taken in 64 bits so that a large step count cannot wrap it into a match.
    if (n64 < 2 || n64 > 255 || seat < 0 || static_cast<uint64_t>(seat) >= n64 ||
        seats->bytes.size() != n64 * static_cast<uint64_t>(steps)) {
        CTString text;
        text.Format(u"the ghost's team is %d seats, its own seat %d, and %u bytes of their inputs for %d steps",
                    static_cast<int32_t>(n64 > 0x7FFFFFFF ? 0x7FFFFFFF : n64), seat,
                    static_cast<uint32_t>(seats->bytes.size()), steps);
        return Refuse(ghost, message, text);
    }
    // Every array element adds an entry, an empty one if it is not a string, so a name's index
    // stays its seat number.
    ghost.team.clear();
    for (const JsonDocument& name : *team)
        ghost.team.push_back(name.is_string() ? Utf8ToWide(name.get_ref<const std::string&>()) : CTString());
    ghost.seatTracks.assign(static_cast<size_t>(n64), {});  // a team's from the header on; filled with the steps
    ghost.seat = seat;
    return true;
}

}  // namespace

// Rounds to the nearest sixty-fourth, halves upwards: 64.5 becomes 65 and -0.5 becomes 0. Values
// out of range stop at the ends of int32_t, because converting them directly would be undefined.
int32_t QuantisePoseValue(double v) {
    const double q = std::floor(v * 64.0 + 0.5);
    // Each comparison with NaN is false, so this negated form catches it where a plain less-than
    // would let it reach the cast.
    if (!(q >= -2147483648.0)) return INT32_MIN;  // NaN too
    if (q > 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(q);
}

// Compares the values as a file would store them, so a live pose still matches its recorded copy
// after the finer fraction is lost. 10.001 and 10.004 both become 640 and count as equal.
bool Pose::Matches(const Pose& other) const {
    double a[6];
    double b[6];
    PoseValues(*this, a);
    PoseValues(other, b);
    for (int k = 0; k < 6; ++k)
        if (QuantisePoseValue(a[k]) != QuantisePoseValue(b[k])) return false;
    return flags == other.flags;
}

void Ghost::Clear() {
    level.Empty();
    name.Empty();
    pack.Empty();
    revision.clear();
    build.clear();
    seed = time = date = 0;
    physics = seat = countdown = 0;
    levelEdition = Edition{};
    tilesetEdition = Edition{};
    lowDetail = false;
    // Back to -1, not 0, since 0 would mean a finish on the first step.
    finish = -1;
    inputs.clear();
    poses.clear();
    seatTracks.clear();
    team.clear();
    hashes.clear();
    world = 0;
    hasWorld = false;
    stepWorlds.clear();
}

// Keeps the first a steps and cuts everything recorded per step to match. A negative count, or one
// not below StepCount, changes nothing.
void Ghost::Truncate(int32_t a) {
    if (a < 0 || a >= StepCount()) return;
    const size_t n = static_cast<size_t>(a);
    inputs.resize(n);
    for (auto& track : seatTracks)
        if (track.size() > n) track.resize(n);
    // The pose before the first step stays too, so n steps keep n + 1 poses.
    if (poses.size() > n + 1) poses.resize(n + 1);
    const size_t keptHashes = n / kGhostHashInterval;
    if (hashes.size() > keptHashes) hashes.resize(keptHashes);
    // The final hash must now be the one after the new last step, at index n - 1. A ghost read
    // from a file has no stepWorlds, so cutting it leaves no final hash, as does cutting to zero
    // steps.
    hasWorld = n > 0 && stepWorlds.size() >= n;
    world = hasWorld ? stepWorlds[n - 1] : 0;
    if (stepWorlds.size() > n) stepWorlds.resize(n);
}

// A step lasts 8 ms, and the finishing step itself counts, hence the + 1. A finish at step 1374
// after a countdown of 375 is 1000 steps, or 8000 ms. A finish within the countdown gives 0, as
// does no finish.
uint32_t Ghost::FinishMs() const {
    if (finish < 0) return 0;
    // Widened first, because adding 1 to the largest int32_t would overflow.
    const int64_t n = static_cast<int64_t>(finish) - countdown + 1;
    return n > 0 ? static_cast<uint32_t>(n * 8) : 0;
}

// A step before the start gives the first pose and one past the end gives the last, so a ghost
// whose recording is over stays where it stopped. The reference points into poses and is good only
// until that vector changes.
const Pose& Ghost::PoseAt(int32_t step) const {
    if (poses.empty()) return kNoPose;
    if (step < 0) step = 0;
    const size_t index = static_cast<size_t>(step);
    return index >= poses.size() ? poses.back() : poses[index];
}

void BuildGhostMembers(const Ghost& ghost, std::vector<PackEntry>& entries) {
    entries.clear();
    const std::string meta = DumpJsonText(BuildMeta(ghost));
    AddPackEntry(entries, u"meta.json", meta.data(), meta.size());
    AddPackEntry(entries, u"inputs.bin", ghost.inputs.data(), ghost.inputs.size());
    std::vector<uint8_t> poses;
    EncodePoses(ghost.poses, poses);
    AddPackEntry(entries, u"poses.bin", poses.data(), poses.size());
    // Hashes are optional to the reader, so a ghost without them simply has no such member.
    if (!ghost.hashes.empty()) {
        std::vector<uint8_t> hashes;
        hashes.reserve(ghost.hashes.size() * 4);
        for (uint32_t h : ghost.hashes) PutLe(hashes, h, 4);
        AddPackEntry(entries, u"hashes.bin", hashes.data(), hashes.size());
    }
    if (ghost.IsTeam()) {
        const size_t steps = ghost.inputs.size();
        std::vector<uint8_t> seats;
        seats.reserve(ghost.seatTracks.size() * steps);
        for (const auto& track : ghost.seatTracks) {
            // The reader demands exactly the same number of bytes for each seat. A longer track is
            // cut and a shorter one filled with zero inputs: with 1000 steps, a track of 990 gets
            // ten zeros.
            const size_t kept = track.size() < steps ? track.size() : steps;
            seats.insert(seats.end(), track.begin(), track.begin() + static_cast<std::ptrdiff_t>(kept));
            seats.insert(seats.end(), steps - kept, 0);
        }
        AddPackEntry(entries, u"seats.bin", seats.data(), seats.size());
    }
}

void Ghost::ToArchiveBytes(std::vector<uint8_t>& out) const {
    std::vector<PackEntry> entries;
    BuildGhostMembers(*this, entries);
    WritePack(entries, out, false);
}

// Packs the same members as ToArchiveBytes; just the pack writer differs.
void Ghost::ToCanonicalBytes(std::vector<uint8_t>& out) const {
    std::vector<PackEntry> entries;
    BuildGhostMembers(*this, entries);
    WriteCanonicalPack(entries, out);
}

bool GhostReader::ReadHeader(Ghost& ghost, const uint8_t* data, uint64_t size, CTString& message) {
    ghost.Clear();
    message.Empty();
    entries_.clear();
    // These point into entries_, which has just been emptied, so old pointers must not outlive it.
    // For the same reason entries_ must stay untouched between this call and ReadSteps.
    inputs_ = poses_ = hashes_ = seats_ = nullptr;
    steps_ = 0;
    read_ = false;
    if (!ReadPackWithin(entries_, data, size, kMaxGhostBytes, message)) {
        ghost.Clear();
        return false;
    }
    const PackEntry* meta = FindPackEntry(entries_, u"meta.json");
    inputs_ = FindPackEntry(entries_, u"inputs.bin");
    poses_ = FindPackEntry(entries_, u"poses.bin");
    hashes_ = FindPackEntry(entries_, u"hashes.bin");
    seats_ = nullptr;
    if (!meta || !inputs_ || !poses_)
        return Refuse(ghost, message, CTString(u"not a ghost: it lacks meta.json, inputs.bin or poses.bin"));
    JsonDocument document;
    std::string parseMessage;
    const std::string_view metaText(reinterpret_cast<const char*>(meta->bytes.data()), meta->bytes.size());
    if (!ParseJsonText(metaText, document, parseMessage)) {
        CTString text;
        text.Format(u"meta.json: %S", parseMessage.c_str());
        return Refuse(ghost, message, text);
    }
    if (!ReadGhostHeader(ghost, document, *inputs_, *poses_, hashes_, steps_, message)) return false;
    // ReadGhostHeader has let through versions 1 and 2 alone. For version 1 seats_ stays null even
    // if the pack has a seats.bin, and the steps are then read as a solo run's.
    if (GetMemberIntOr(document, "version", 0) == 2) {
        seats_ = FindPackEntry(entries_, u"seats.bin");
        if (!ReadTeamHeader(ghost, document, seats_, steps_, message)) return false;
    }
    // Set only once every size has been checked. DecodeSteps indexes the members without further
    // checks and relies on this flag.
    read_ = true;
    return true;
}

int32_t GhostReader::ClaimedHashes() const {
    return hashes_ ? static_cast<int32_t>(hashes_->bytes.size() / 4) : 0;
}

// Puts the file's path before the reason when ReadFileHeader has set one. The reason is copied
// first because message is also what Format writes to.
bool GhostReader::ReadSteps(Ghost& ghost, int32_t keep, CTString& message) {
    if (!DecodeSteps(ghost, keep, message)) {
        const CTString reason = message;
        if (!path_.IsEmpty()) message.Format(u"%s: %s", path_.c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool GhostReader::DecodeSteps(Ghost& ghost, int32_t keep, CTString& message) {
    if (!read_) return Refuse(ghost, message, CTString(u"not a ghost: its header was not read"));
    // A negative keep reads no steps and one above the claimed count reads them all.
    const int32_t kept = std::clamp(keep, 0, steps_);
    const auto n = static_cast<size_t>(kept);
    ghost.inputs.assign(inputs_->bytes.begin(), inputs_->bytes.begin() + static_cast<std::ptrdiff_t>(n));
    // The differences build on each other from record 0, so a recording can be cut short here but
    // not entered midway. Even with no steps kept, the starting pose is read.
    DecodePoses(poses_->bytes.data(), n + 1, ghost.poses);
    if (hashes_) {
        ghost.hashes.resize(n / kGhostHashInterval);
        for (size_t k = 0; k < ghost.hashes.size(); ++k) ghost.hashes[k] = GetLe(&hashes_->bytes[k * 4], 4);
    }
    // The world after the last step judges the last inputs: it says nothing of a cut recording.
    if (kept < steps_) {
        ghost.hasWorld = false;
        ghost.world = 0;
    }
    if (seats_) {
        for (size_t k = 0; k < ghost.seatTracks.size(); ++k) {
            // The stride is the full recorded length, not the kept one: in a 1000-step ghost seat
            // 2 starts at byte 2000 even when only 100 steps are kept.
            const auto first = seats_->bytes.begin() + static_cast<std::ptrdiff_t>(k * static_cast<size_t>(steps_));
            ghost.seatTracks[k].assign(first, first + static_cast<std::ptrdiff_t>(n));
        }
        // The ghost's own inputs are stored twice, in inputs.bin and in its seat's track. The two
        // must agree over the kept steps, or the ghost is refused.
        if (ghost.seatTracks[static_cast<size_t>(ghost.seat)] != ghost.inputs) {
            CTString text;
            text.Format(u"the ghost's inputs are not seat %d's track", ghost.seat);
            return Refuse(ghost, message, text);
        }
    }
    return true;
}

// Runs both stages for all claimed steps. The reader can go afterwards, since the ghost holds
// copies of what was decoded.
bool ReadGhost(Ghost& ghost, const uint8_t* data, uint64_t size, CTString& message) {
    GhostReader reader;
    return reader.ReadHeader(ghost, data, size, message) && reader.ReadSteps(ghost, reader.ClaimedSteps(), message);
}

// An edition with a major number below 1, such as the default left by a missing member, is taken
// as 1.0.
Edition RecordedEdition(Edition edition) {
    if (edition.major < 1) edition.Set(1, 0);
    return edition;
}

namespace {

// Only named here: a look-up makes no folder, or a table of thousands of runs would make one per
// run. The first ghost saved makes it.
CTString GhostRoot() {
    CTString root;
    if (!g_GhostFolderOverride.IsEmpty()) {
        root = g_GhostFolderOverride;
    } else {
        root = SettingsFolderName();
        root.Append(u"/ghosts");
    }
    return root;
}

// A file's folder is a level's folder of the ghost root: the root is made first (and the settings
// folder it lies in).
void MakeGhostRootFor(std::u16string_view folder) {
    const size_t slash = folder.find_last_of(u"/\\");
    if (slash == std::u16string_view::npos || slash == 0) return;
    const CTString root = GhostRoot();
    // A file saved anywhere else must not bring the ghost root into being.
    if (folder.substr(0, slash) != root.View()) return;
    // Needed only for the default root, which lies inside the settings folder.
    if (g_GhostFolderOverride.IsEmpty()) SettingsFolder();
    plat::fs::CreateDir(root.View());
}

// With root g and level "a b", the numbers 1 and 2 give g/a_b/1-2.fyqghost.
CTString GhostPathIn(const CTString& root, const CTString& levelId, uint32_t a, uint32_t b) {
    CTString path;
    path.Format(u"%s/%s/%u-%u.fyqghost", root.c_str(), SafeGhostFolderName(levelId).c_str(), a, b);
    return path;
}

// A folder with the file's name does not count as a ghost.
bool IsFile(const CTString& path) {
    const plat::fs::Attributes attributes = plat::fs::GetAttributes(path.View());
    return attributes.exists && !attributes.isDir;
}

}  // namespace

bool Ghost::SaveFile(const CTString& path, CTString& message) const {
    message.Empty();
    const std::u16string_view view = path.View();
    const size_t slash = view.find_last_of(u"/\\");
    // A bare file name, or a path whose only separator leads it, has no folder to make. Otherwise
    // the ghost root comes before the level's folder inside it. The results are not looked at
    // here: a missing folder shows up as a failed write.
    if (slash != std::u16string_view::npos && slash != 0) {
        MakeGhostRootFor(view.substr(0, slash));
        plat::fs::CreateDir(view.substr(0, slash));
    }
    std::vector<uint8_t> bytes;
    ToArchiveBytes(bytes);
    std::string reason;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!plat::fs::WriteFileReplacing(view, text, reason)) {
        message.Format(u"%s %S: %s", path.c_str(), reason.c_str(), plat::fs::ErrorInWords(plat::fs::LastError()).c_str());
        return false;
    }
    return true;
}

// The player gets a short notice, while the path and the detailed reason go to the debug output.
bool SaveRunGhost(const Ghost& ghost, const CTString& path) {
    CTString message;
    if (ghost.SaveFile(path, message)) return true;
    TellSaveRefused(CTString(u"This run's ghost"));
    plat::DebugOutput(message.View());
    plat::DebugOutput(u"\n");
    return false;
}

bool Ghost::LoadFile(const CTString& path, CTString& message) {
    GhostReader reader;
    return reader.ReadFileHeader(*this, path, message) && reader.ReadSteps(*this, reader.ClaimedSteps(), message);
}

bool GhostReader::ReadFileHeader(Ghost& ghost, const CTString& path, CTString& message) {
    // Emptied first, so a failed read leaves no earlier file's path to be put before a later
    // message.
    path_.Empty();
    CTString reason;
    {
        // The file's bytes go once the archive is read: its members are copies.
        std::vector<uint8_t> bytes;
        // A file that cannot be read keeps the message ReadFileBytes gave; the path is added below
        // only to reasons from the archive itself.
        if (!ReadFileBytes(path.c_str(), bytes, message)) {
            ghost.Clear();
            return false;
        }
        if (ReadHeader(ghost, bytes.data(), bytes.size(), reason)) {
            path_ = path;
            return true;
        }
    }
    message.Format(u"%s: %s", path.c_str(), reason.c_str());
    return false;
}

CTString SafeGhostFolderName(const CTString& levelId) {
    // An empty id still needs a folder of its own, or the path would have an empty part.
    if (levelId.IsEmpty()) return CTString(u"level");
    std::u16string safe(levelId.View());
    bool onlyDots = true;
    for (char16_t& c : safe) {
        const bool keep = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                          c == u'-' || c == u'.' || c == u'_';
        if (!keep) c = u'_';
        // Tested after the replacement, so a replaced character counts as something other than a
        // dot. ".." becomes "__", while "..a" stays as it is.
        if (c != u'.') onlyDots = false;
    }
    // "." and ".." would name the folder itself or its parent.
    if (onlyDots) safe.assign(safe.size(), u'_');
    return CTString(std::u16string_view(safe));
}

CTString GhostFilePath(const CTString& levelId, uint32_t a, uint32_t b) {
    return GhostPathIn(GhostRoot(), levelId, a, b);
}

// Looks the path up without creating any folder.
bool GhostFileExists(const CTString& levelId, uint32_t a, uint32_t b) { return IsFile(GhostFilePath(levelId, a, b)); }

// Paths are built afresh on each call, so this takes effect from the next one; an empty path
// brings back the default root.
void SetGhostFolderOverride(const CTString& path) { g_GhostFolderOverride = path; }

const CTString& GhostFolderOverride() { return g_GhostFolderOverride; }
