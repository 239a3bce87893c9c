// Raw file helpers of the pack code: whole files in and out, written in place, and the
// UTF-8 bytes of a wide text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/JsonLayer.h"
#include "foundation/TString.h"

namespace plat::fs {
class Folder;
}

// Raw pack files are read whole up to this size.
constexpr uint64_t kMaxRawFileBytes = 268435456;

// The most a read takes of one file, and what the words call such a file: one larger is not read
// ("%s is larger than 64 MiB, the most a document may be").
struct ReadBound {
    uint64_t bytes = kMaxRawFileBytes;
    const WCHAR* what = u"a file";
};
// A document's: what a level, a manifest or a tileset may be.
inline constexpr ReadBound kDocumentBound{kMaxDocumentBytes, u"a document"};

// Reads the whole file. Messages name the path: "%s could not be opened",
// "%s is not a regular file" (a pipe, a device), "%s is not a readable size", "%s could not be read".
// A file larger than most (and within the raw bound) is not read: "%s is larger than 64 MiB, the
// most a document may be".
bool ReadFileBytes(const WCHAR* path, std::vector<uint8_t>& bytes, CTString& message, const ReadBound& most = {});
// The same for the file name in an open folder whose path joined with name is path; the
// messages name path.
bool ReadFileBytes(const plat::fs::Folder& folder, const WCHAR* name, const WCHAR* path, std::vector<uint8_t>& bytes,
                   CTString& message, const ReadBound& most = {});
// The words for a file that did not open (the system's error just set): "%s is not a regular
// file" for a pipe, a device or a socket, else "%s could not be opened".
void SayWhyNotOpened(const WCHAR* shown, CTString& message);
// Creates the file anew (in place) and writes the bytes. "%s could not be created",
// "%s could not be written"; a failed write leaves the file as far as it got.
bool WriteFileBytes(const WCHAR* path, const void* data, uint64_t size, CTString& message);
// UTF-8 of the text without terminator; empty when the text is empty.
std::string WideToUtf8Bytes(const CTString& text);
