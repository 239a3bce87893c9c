// The command line: 38 options and a bare pack path, read into one record by one table.
// The words are untrusted: nothing here opens, writes or waits; start-up acts on the record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TString.h"

// What the capture mode is asked to make; filled by the parse, handed whole to capture mode.
struct CaptureRequest {
    CTString capture;
    CTString level;
    CTString preload;
    CTString screen;
    int32_t steps = 0;
    int32_t input = 0;
    int32_t inputScript = 0;
    int32_t lowDetail = 0;
    int32_t smashStep = -1;
    int32_t deliverStep = -1;
    CTString record;
    CTString ghost;
    int32_t width = 960;
    int32_t height = 640;
    int32_t frames = 1;
    int32_t pause = 0;
    CTString overlay;
};

// Everything the command line asks for, before start-up acts on it.
struct StartOptions {
    CaptureRequest request;
    CTString packPath;
    CTString verifyPath;
    CTString outPath;
    int32_t trace = 0;
    int32_t update = 0;
    int32_t capture = 0;
    uint16_t hostPort = 0;
    int32_t host = 0;  // --host was given (port 0 is still a host)
    CTString joinAddress;
    CTString joinCode;
    int32_t hostOnline = 0;
    int32_t rooms = 0;
    int32_t kit = 0;
    int32_t levelGiven = 0;

    int32_t playerCount = 1;      // --players, clamped to 1..8
    int32_t quiet = 0;
    int32_t forceHints = 0;
    CTString identityPath;
    CTString proposedName;
    CTString rendezvous;
    CTString server;
    CTString updatedVersion;
    std::vector<uint32_t> waitForProcesses;  // --after, in order
    std::vector<CTString> replayPaths;       // --replay, in order
};

// One row of the option table: the word, whether it takes the next word as its value, and what
// it does with it.
struct CommandLineOption {
    const char16_t* word;
    bool takesValue;
    void (*apply)(StartOptions& options, const std::u16string& value);
};

// The 38 options in the order they are tested.
const std::vector<CommandLineOption>& CommandLineOptions();

// Reads words[1..] (words[0] is the program) into options. An option whose value would be past
// the last word is ignored; a bare word ending ".fyqpack" in any case is the pack path.
void ParseCommandLine(const std::vector<std::u16string>& words, StartOptions& options);

// A decimal integer read the way atoi reads it: optional blanks and sign, digits until the first
// other character, 0 without digits; out-of-range values saturate instead of wrapping.
int32_t ReadDecimal(const std::u16string& text);

// The input byte a letter string stands for: W thrust 4, A left 2, D right 1, S grapple 8.
int32_t InputFromLetters(const std::u16string& letters);
