// A ghost file: read, and when it reads, written again and read back to the same run.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "app/Ghost.h"

namespace {

// Holds the round trip to account field by field. Sizes of the pose and team lists are compared
// before the loops, so one index serves both runs. Poses go through Matches, not plain equality.
bool SameRun(const Ghost& a, const Ghost& b) {
    if (a.level.View() != b.level.View() || a.name.View() != b.name.View() || a.pack.View() != b.pack.View() ||
        a.seed != b.seed || a.time != b.time || a.date != b.date || a.finish != b.finish ||
        a.revision != b.revision || a.build != b.build || a.physics != b.physics || a.lowDetail != b.lowDetail ||
        a.countdown != b.countdown || a.inputs != b.inputs || a.hashes != b.hashes ||
        a.seatTracks != b.seatTracks || a.seat != b.seat || a.poses.size() != b.poses.size() ||
        a.team.size() != b.team.size())
        return false;
    for (size_t i = 0; i < a.team.size(); ++i)
        if (a.team[i].View() != b.team[i].View()) return false;
    for (size_t i = 0; i < a.poses.size(); ++i)
        if (!a.poses[i].Matches(b.poses[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Ghost ghost;
    CTString message;
    // A refusal must give a reason and leave no steps, poses or level name behind.
    if (!ReadGhost(ghost, data, size, message)) {
        if (message.IsEmpty()) fuzz::Broken("a refused ghost says why");
        if (ghost.StepCount() != 0 || !ghost.poses.empty() || !ghost.level.IsEmpty())
            fuzz::Broken("a refused ghost is left half-read");
        return 0;
    }
    const size_t steps = ghost.inputs.size();
    // Poses stand at the ends of steps, so a run of 0 inputs still has 1 pose and one of 40 has
    // 41.
    if (ghost.poses.size() != steps + 1) fuzz::Broken("a ghost has a pose for the start and after every step");
    // Hashes may be absent altogether. Otherwise the division rounds down: at an interval of 32,
    // 100 steps need exactly 3, with none for the last 4.
    if (!ghost.hashes.empty() && ghost.hashes.size() != steps / kGhostHashInterval)
        fuzz::Broken("a ghost's world hashes fit its steps");
    if (ghost.IsTeam()) {
        // The sign is tested first, since a negative seat cast to size_t would become a huge
        // number.
        if (ghost.seat < 0 || static_cast<size_t>(ghost.seat) >= ghost.seatTracks.size())
            fuzz::Broken("a team ghost's seat is one of its seats");
        for (const auto& track : ghost.seatTracks)
            if (track.size() != steps) fuzz::Broken("every seat's track is as long as the run");
    }
    // Steps before the start and past the end are asked for on purpose. The results are dropped,
    // as only a crash or a sanitizer report counts here.
    ghost.PoseAt(-1);
    ghost.PoseAt(ghost.StepCount() + 5);
    ghost.FinishMs();

    std::vector<uint8_t> written;
    ghost.ToArchiveBytes(written);
    Ghost again;
    if (!ReadGhost(again, written.data(), written.size(), message)) fuzz::Broken("a written ghost reads back");
    if (!SameRun(ghost, again)) fuzz::Broken("a ghost reads back as the run it was");
    std::vector<uint8_t> canonical;
    ghost.ToCanonicalBytes(canonical);
    // The second copy is read over the first, so a reader that appended to its lists instead of
    // replacing them would fail SameRun.
    if (!ReadGhost(again, canonical.data(), canonical.size(), message) || !SameRun(ghost, again))
        fuzz::Broken("a ghost's canonical bytes read back as the same run");
    return 0;
}
