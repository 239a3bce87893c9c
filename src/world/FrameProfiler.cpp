/*
 * Gathers one frame's section times, messages and loop times in a single shared state, and feeds a
 * windowed timing report and an in-memory frame log; a separate particle trace has its own file.
 * Section times go into the frame's values and, while the report is open, into the window's sums.
 * RecordFrameLogAt copies the frame's values and then clears them, so it has to come last in a
 * frame, even with the log off. ProfilerEndFrameAt keeps its own frame count and clears only the
 * window's sums.
 */
#include "world/FrameProfiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Process.h"

namespace {

// The report's heading also says 120 in plain text; change the two together.
constexpr int32_t kTimingWindow = 120;
constexpr int32_t kSpikeContext = 3;
// The closing note in the report spells out this number as well.
constexpr int32_t kMaxSpikes = 40;

// Holds values with three lifetimes: those of the frame, those of the timing window, and the files
// and ring that last until closed or reset.
struct ProfilerState {
    double sections[kProfilerSections] = {};
    int32_t messageCount = 0;
    // Only the first eight ids of a frame are kept, while messageCount goes on counting.
    uint32_t messageIds[8] = {};
    double inMs = 0.0;
    double updMs = 0.0;
    double sleepMs = 0.0;

    std::FILE* timing = nullptr;
    double sums[kProfilerSections] = {};
    // How often each section was added to in the window; the report uses it for the number of
    // rotated draws per frame.
    int32_t adds[kProfilerSections] = {};
    int32_t frames = 0;
    double windowStart = 0.0;

    // Set at the first attempt, successful or not, so that the environment is not read again on
    // each frame.
    bool logTried = false;
    std::FILE* log = nullptr;
    std::vector<FrameLogRecord> ring;
    // Counts overwritten records too; its remainder by the capacity is the next slot to write.
    int64_t recordsMade = 0;
    double lastRecordTime = 0.0;
    std::string renderer = "software";
    std::string adapter;

    bool traceTried = false;
    std::FILE* trace = nullptr;
};

// Built on first use, so it is ready however early a caller comes. It has no lock of its own.
ProfilerState& State() {
    static ProfilerState state;
    return state;
}

void ClearFrameValues(ProfilerState& s) {
    std::fill(std::begin(s.sections), std::end(s.sections), 0.0);
    s.messageCount = 0;
    std::fill(std::begin(s.messageIds), std::end(s.messageIds), 0u);
    s.inMs = s.updMs = s.sleepMs = 0.0;
}

// An unset variable reads as an empty path, which the openers treat as switched off.
std::string EnvPath(const char* name) {
    std::string value;
    if (!plat::GetEnvA(name, value)) value.clear();
    return value;
}

void WriteFrameLine(std::FILE* out, const char* marker, int32_t number, const FrameLogRecord& r) {
    // One letter for each bit, a dot where it is clear: clamp 5 (1 + 4) prints as "L.T.".
    const char clamp[4] = {(r.clamp & 1) ? 'L' : '.', (r.clamp & 2) ? 'R' : '.', (r.clamp & 4) ? 'T' : '.',
                           (r.clamp & 8) ? 'B' : '.'};
    std::fprintf(out,
                 "%s%6d %8.2f ms | sim %5.2f bg %5.2f part %5.2f rot %5.2f rod %5.2f hud %5.2f present %5.2f | "
                 "msg %6.2f (%d: %04X %04X %04X %04X) in %6.2f upd %6.2f sleep %6.2f | steps %d  cam %4d,%4d  "
                 "clamp %c%c%c%c  spr %d  part %d\n",
                 marker, number, r.interval, r.sections[kSectionSim], r.sections[kSectionBg],
                 r.sections[kSectionPart], r.sections[kSectionRot], r.sections[kSectionRod], r.sections[kSectionHud],
                 r.sections[kSectionPresent], r.messageMs, r.messageCount, r.messageIds[0], r.messageIds[1],
                 r.messageIds[2], r.messageIds[3], r.inMs, r.updMs, r.sleepMs, r.steps, r.cameraX, r.cameraY, clamp[0],
                 clamp[1], clamp[2], clamp[3], r.sprites, r.particles);
}

}  // namespace

// The frequency is read once. Only differences between two readings carry meaning.
double ProfilerNowMs() {
    static const double frequency = static_cast<double>(plat::PerfFrequency());
    return static_cast<double>(plat::PerfCounter()) * 1000.0 / frequency;
}

void ProfilerAddSection(int32_t section, double ms) {
    if (section < 0 || section >= kProfilerSections) return;
    ProfilerState& s = State();
    s.sections[section] += ms;
    // Sums are kept only while the report is open; opening it clears them.
    if (s.timing) {
        s.sums[section] += ms;
        ++s.adds[section];
    }
}

double ProfilerSectionMs(int32_t section) {
    if (section < 0 || section >= kProfilerSections) return 0.0;
    return State().sections[section];
}

void ProfilerNoteMessage(uint32_t id, double ms) {
    ProfilerState& s = State();
    // The ninth message and later ones are counted and timed, but their ids are dropped.
    if (s.messageCount < 8) s.messageIds[s.messageCount] = id;
    ++s.messageCount;
    ProfilerAddSection(kSectionMsg, ms);
}

// These replace the earlier values instead of adding to them, so the last call in a frame counts.
void ProfilerSetLoopTimes(double inMs, double updMs, double sleepMs) {
    ProfilerState& s = State();
    s.inMs = inMs;
    s.updMs = updMs;
    s.sleepMs = sleepMs;
}

bool OpenTimingReportFile(const char* path, const char* renderer, const char* adapter, double now) {
    ProfilerState& s = State();
    // An open report stays as it is and answers true, whatever path is given.
    if (s.timing || !path || !*path) return s.timing != nullptr;
    s.timing = std::fopen(path, "w");
    if (!s.timing) return false;
    std::fprintf(s.timing,
                 "Milliseconds per frame, averaged over each window of 120.\n'rot' counts sprite draws, not frames; "
                 "'other' is the frame\nminus everything named, which is mostly the sleep that idles\na frame owing "
                 "no simulation step.\n\nrenderer: %s\nadapter:  %s\n\n",
                 renderer ? renderer : "", adapter ? adapter : "");
    std::fflush(s.timing);
    std::fill(std::begin(s.sums), std::end(s.sums), 0.0);
    std::fill(std::begin(s.adds), std::end(s.adds), 0);
    s.frames = 0;
    // The first window is measured from here, so now must come from the same clock as the times
    // given to ProfilerEndFrameAt.
    s.windowStart = now;
    return true;
}

void ProfilerEndFrame() { ProfilerEndFrameAt(ProfilerNowMs()); }

void ProfilerEndFrameAt(double now) {
    ProfilerState& s = State();
    if (!s.timing) return;
    if (++s.frames < kTimingWindow) return;
    const double n = s.frames;
    const double total = now - s.windowStart;
    // Elapsed time over frames: 120 frames in 2000 ms give 16.67 ms and 60 fps.
    const double perFrame = total / n;
    const double fps = perFrame > 0.0 ? 1000.0 / perFrame : 0.0;
    double named = 0.0;
    // Stops at the present section, so message time is not named and falls under "other".
    for (int32_t i = 0; i <= kSectionPresent; ++i) named += s.sums[i];
    std::fprintf(s.timing,
                 "%6.1f fps  %6.2f ms | sim %5.2f  bg %5.2f  decor %5.2f  part %5.2f  rot %5.2f (%4.1f draws)  rod "
                 "%5.2f  hud %5.2f  lock %5.2f  present %5.2f  other %5.2f\n",
                 fps, perFrame, s.sums[kSectionSim] / n, s.sums[kSectionBg] / n, s.sums[kSectionDecor] / n,
                 s.sums[kSectionPart] / n, s.sums[kSectionRot] / n, s.adds[kSectionRot] / n, s.sums[kSectionRod] / n,
                 s.sums[kSectionHud] / n, s.sums[kSectionLock] / n, s.sums[kSectionPresent] / n, (total - named) / n);
    // Flushed for each window, so finished lines survive if the program ends without closing the
    // file.
    std::fflush(s.timing);
    std::fill(std::begin(s.sums), std::end(s.sums), 0.0);
    std::fill(std::begin(s.adds), std::end(s.adds), 0);
    s.windowStart = now;
    s.frames = 0;
}

// A window that is not yet full is dropped without a line.
void CloseTimingReport() {
    ProfilerState& s = State();
    if (s.timing) std::fclose(s.timing);
    s.timing = nullptr;
}

void SetFrameLogDevice(const char* renderer, const char* adapter) {
    ProfilerState& s = State();
    s.renderer = renderer ? renderer : "software";
    s.adapter = adapter ? adapter : "";
}

bool OpenFrameLog(const char* path) {
    ProfilerState& s = State();
    // Set before any check, so an explicit call, even a failed one, keeps RecordFrameLogAt from
    // trying the environment's file.
    s.logTried = true;
    if (s.log) return true;
    if (!path || !*path) return false;
    s.log = std::fopen(path, "w");
    if (!s.log) return false;
    try {
        // The whole ring is allocated up front, so recording needs no memory. On failure the file
        // is closed too, because an open log must imply a full-sized ring.
        s.ring.assign(kFrameLogCapacity, FrameLogRecord{});
    } catch (...) {
        std::fclose(s.log);
        s.log = nullptr;
        return false;
    }
    s.recordsMade = 0;
    s.lastRecordTime = 0.0;
    return true;
}

void RecordFrameLog(int32_t steps, int32_t cameraX, int32_t cameraY, int32_t clamp, int32_t sprites,
                    int32_t particles) {
    RecordFrameLogAt(ProfilerNowMs(), steps, cameraX, cameraY, clamp, sprites, particles);
}

void RecordFrameLogAt(double now, int32_t steps, int32_t cameraX, int32_t cameraY, int32_t clamp, int32_t sprites,
                      int32_t particles) {
    ProfilerState& s = State();
    if (!s.logTried) OpenFrameLog(EnvPath("FYQ_FRAMELOG").c_str());
    if (s.log) {
        // Once 20000 records are made, the next goes to slot 0 and overwrites the oldest.
        FrameLogRecord& r = s.ring[static_cast<size_t>(s.recordsMade % kFrameLogCapacity)];
        r = FrameLogRecord{};
        // The first record has no earlier one to measure from, so its interval is 0.
        r.interval = s.recordsMade > 0 ? now - s.lastRecordTime : 0.0;
        // The record has room for the nine sections up to present; the message section goes into
        // messageMs instead.
        for (int32_t i = 0; i < 9; ++i) r.sections[i] = s.sections[i];
        r.steps = steps;
        r.cameraX = cameraX;
        r.cameraY = cameraY;
        r.clamp = clamp;
        r.sprites = sprites;
        r.particles = particles;
        r.messageMs = s.sections[kSectionMsg];
        r.messageCount = s.messageCount;
        std::copy(std::begin(s.messageIds), std::end(s.messageIds), std::begin(r.messageIds));
        r.inMs = s.inMs;
        r.updMs = s.updMs;
        r.sleepMs = s.sleepMs;
        s.lastRecordTime = now;
        ++s.recordsMade;
    }
    // Runs with or without a log, since section times would otherwise pile up from frame to frame.
    ClearFrameValues(s);
}

int32_t FrameLogRecordCount() {
    const ProfilerState& s = State();
    return static_cast<int32_t>(std::min<int64_t>(s.recordsMade, kFrameLogCapacity));
}

const FrameLogRecord* FrameLogRecordAt(int32_t index) {
    const ProfilerState& s = State();
    // The ring is tested as well as the count, because WriteFrameLogReport empties it but leaves
    // recordsMade standing.
    if (s.ring.empty() || index < 0 || index >= FrameLogRecordCount()) return nullptr;
    // After 20005 records the oldest is in slot 5: index 0 reads slot 5 and index 19999 wraps to
    // slot 4, the newest.
    const int64_t first = s.recordsMade > kFrameLogCapacity ? s.recordsMade % kFrameLogCapacity : 0;
    return &s.ring[static_cast<size_t>((first + index) % kFrameLogCapacity)];
}

void WriteFrameLogReportTo(std::FILE* out) {
    ProfilerState& s = State();
    if (!out || s.ring.empty()) return;
    const int32_t n = FrameLogRecordCount();
    // Dereferences without a test, so each frame number passed must lie in 0 to n - 1.
    auto at = [&](int32_t frame) -> const FrameLogRecord& { return *FrameLogRecordAt(frame); };

    double median = 0.0;
    if (n > 0) {
        std::vector<double> intervals(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) intervals[static_cast<size_t>(i)] = at(i).interval;
        std::sort(intervals.begin(), intervals.end());
        // For an even count this is the upper of the two middle values: of four, the third.
        median = intervals[static_cast<size_t>(n / 2)];
    }
    std::fprintf(out,
                 "%d frames recorded, median %.2f ms\nclamp: L R T B, the edges the camera is pinned against\n"
                 "renderer: %s\nadapter:  %s\n\n",
                 n, median, s.renderer.c_str(), s.adapter.empty() ? "(none)" : s.adapter.c_str());

    std::fprintf(out, "-- frames over four times the median, ignoring the first 30 --\n\n");
    // A median of 10 ms sets the bar at 40 ms. A median of 0, as with a single record, falls back
    // to 8 ms.
    const double threshold = median > 0.0 ? 4.0 * median : 8.0;
    int32_t spikes = 0;
    // The opening frames are skipped only when at least 61 exist; a shorter log is searched from
    // its start.
    for (int32_t i = n >= 61 ? 30 : 0; i < n; ++i) {
        if (!(at(i).interval >= threshold)) continue;
        // Tested when a further spike turns up, so exactly 40 spikes print no note.
        if (spikes == kMaxSpikes) {
            std::fprintf(out, "(stopping after 40)\n\n");
            break;
        }
        ++spikes;
        std::fprintf(out, "frame %d:\n", i);
        // The context is cut off at both ends of the log: a spike at frame 1 shows frames 0 to 4.
        // Spikes close together repeat their neighbours.
        for (int32_t k = std::max(0, i - kSpikeContext); k <= std::min(n - 1, i + kSpikeContext); ++k)
            WriteFrameLine(out, k == i ? "  >" : "   ", k, at(k));
        std::fprintf(out, "\n");
    }
    if (spikes == 0) std::fprintf(out, "(none)\n\n");

    std::fprintf(out, "-- every frame --\n\n");
    // Frames are numbered from the oldest record still held, not from the start of the run.
    for (int32_t i = 0; i < n; ++i) WriteFrameLine(out, "", i, at(i));
}

void WriteFrameLogReport() {
    ProfilerState& s = State();
    if (!s.log) return;
    WriteFrameLogReportTo(s.log);
    // Closing ends logging for good: logTried stays set, so later frames do not reopen the file
    // and wipe the report.
    std::fclose(s.log);
    s.log = nullptr;
    s.ring.clear();
    // Clearing alone would keep the ring's memory reserved.
    s.ring.shrink_to_fit();
}

// Clears both tried flags, so the next use reads the environment again. The log is closed without
// its report being written; the window's sums are left for OpenTimingReportFile to clear.
void ResetFrameProfiler() {
    ProfilerState& s = State();
    CloseParticleTrace();
    s.traceTried = false;
    if (s.log) std::fclose(s.log);
    s.log = nullptr;
    s.logTried = false;
    s.ring.clear();
    s.recordsMade = 0;
    s.lastRecordTime = 0.0;
    s.renderer = "software";
    s.adapter.clear();
    CloseTimingReport();
    ClearFrameValues(s);
}

void OpenParticleTrace() {
    ProfilerState& s = State();
    if (s.traceTried) return;
    s.traceTried = true;
    const std::string path = EnvPath("FYQ_TRACE_PARTICLES");
    if (path.empty()) return;
    s.trace = std::fopen(path.c_str(), "w");
    if (!s.trace) return;
    // Trace lines are not flushed one by one, so the file is closed at exit to write out the rest.
    // This does no harm after an earlier close, which leaves the pointer null.
    std::atexit(CloseParticleTrace);
    std::fprintf(s.trace,
                 "FYQ exhaust particle trace\nrel|v| is the speed the eye sees when the camera follows the ship.\n"
                 "By design the launch kick spans 0.0600 to 0.1200 px/ms.\n\n");
    std::fflush(s.trace);
}

void TraceParticle(const char* format, ...) {
    // The first traced line opens the file; later calls return at once.
    OpenParticleTrace();
    ProfilerState& s = State();
    if (!s.trace || !format) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(s.trace, format, args);
    va_end(args);
}

// Does not open the file itself, so it answers false until OpenParticleTrace or TraceParticle has
// run.
bool ParticleTraceOpen() {
    return State().trace != nullptr;
}

void CloseParticleTrace() {
    ProfilerState& s = State();
    if (s.trace) std::fclose(s.trace);
    s.trace = nullptr;
}
