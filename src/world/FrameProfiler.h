// The frame profiler: named sections of a frame that the simulation, the drawing passes, the view
// host and the main loop add their milliseconds to, and three optional diagnostics on top of it,
// each switched on by an environment variable naming a file: a timing report averaged over
// windows of 120 frames (FYQ_TIMING), a per-frame log kept in memory and written at shut-down
// (FYQ_FRAMELOG) and a free-form trace of exhaust particles (FYQ_TRACE_PARTICLES).
#pragma once

#include <cstdint>
#include <cstdio>

enum ProfilerSection : int32_t {
    kSectionSim = 0,
    kSectionBg = 1,
    kSectionDecor = 2,
    kSectionPart = 3,
    kSectionRot = 4,
    kSectionRod = 5,
    kSectionHud = 6,
    kSectionLock = 7,
    kSectionPresent = 8,
    kSectionMsg = 9,
    kProfilerSections = 10
};

inline constexpr int32_t kFrameLogCapacity = 20000;

struct FrameLogRecord {
    double interval = 0.0;
    double sections[9] = {};
    int32_t steps = 0;
    int32_t cameraX = 0;
    int32_t cameraY = 0;
    int32_t clamp = 0;  // 1 left, 2 right, 4 top, 8 bottom
    int32_t sprites = 0;
    int32_t particles = 0;
    double messageMs = 0.0;
    int32_t messageCount = 0;
    uint32_t messageIds[8] = {};
    double inMs = 0.0;
    double updMs = 0.0;
    double sleepMs = 0.0;
};

double ProfilerNowMs();
void ProfilerAddSection(int32_t section, double ms);
// This frame's time of a section so far (cleared by RecordFrameLog).
double ProfilerSectionMs(int32_t section);

// The main loop's share of a frame: each handled message (counted, and its time added to the "msg"
// section), and the input, update and sleep times.
void ProfilerNoteMessage(uint32_t id, double ms);
void ProfilerSetLoopTimes(double inMs, double updMs, double sleepMs);

// Timing report: the view host opens the file FYQ_TIMING names on its first presented frame.
bool OpenTimingReportFile(const char* path, const char* renderer, const char* adapter, double now);
void ProfilerEndFrame();
void ProfilerEndFrameAt(double now);
void CloseTimingReport();

// Frame log. The renderer ("quad" or "software") and the adapter text (null: "(none)") go into
// the report's head.
void SetFrameLogDevice(const char* renderer, const char* adapter);
void RecordFrameLog(int32_t steps, int32_t cameraX, int32_t cameraY, int32_t clamp, int32_t sprites,
                    int32_t particles);
void RecordFrameLogAt(double now, int32_t steps, int32_t cameraX, int32_t cameraY, int32_t clamp, int32_t sprites,
                      int32_t particles);
// Opens the log on a named file (the first RecordFrameLog does it from FYQ_FRAMELOG); false
// when the file or the ring cannot be had.
bool OpenFrameLog(const char* path);
void WriteFrameLogReport();
// The report of the records so far into a stream of the caller's; the log stays on.
void WriteFrameLogReportTo(std::FILE* out);
int32_t FrameLogRecordCount();
// The i-th of the records the ring still holds, oldest first; null past the end.
const FrameLogRecord* FrameLogRecordAt(int32_t index);
// Forgets everything: the log, the timing sums and the frame's values (for tests).
void ResetFrameProfiler();

// Particle trace.
void OpenParticleTrace();
// The C library's printf meaning, checked by the compiler.
void TraceParticle(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether the trace file is open; lines that cost work to make are skipped when it is not.
bool ParticleTraceOpen();
void CloseParticleTrace();
