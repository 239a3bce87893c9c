/*
 * Reads a whole file into a byte vector or writes one out, giving failure as false plus a sentence
 * in message. Both read overloads reset their outputs, open the file by path or inside a folder,
 * and pass it with its size to ReadOpenedFile, which does the checks and the one read. The size
 * reported by the open decides how much is read.
 */
#include "content/RawFiles.h"

#include "foundation/JsonLayer.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

// The whole of a file just opened (size as the open found it); messages name shown.
bool ReadOpenedFile(plat::fs::File& file, int64_t size, const WCHAR* shown, std::vector<uint8_t>& bytes,
                    CTString& message, const ReadBound& most) {
    // SayWhyNotOpened asks for the last system error, so nothing that could change it may come
    // between the open and this call.
    if (!file.IsOpen()) {
        SayWhyNotOpened(shown, message);
        return false;
    }
    // The callers preset size to -1, so an open that leaves it unset is refused here. This bound
    // comes before the caller's own, so a file over both gets these words.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxRawFileBytes) {
        message.Format(u"%s is not a readable size", shown);
        return false;
    }
    if (static_cast<uint64_t>(size) > most.bytes) {
        SayTooLarge(shown, most.bytes, most.what, message);
        return false;
    }
    // An empty file is a success, with bytes left empty by the caller's clear.
    if (size == 0) return true;
    bytes.resize(static_cast<size_t>(size));
    const int64_t got = file.Read(bytes.data(), static_cast<uint64_t>(size));
    // A short read counts as failure, and the clear keeps a partial file from reaching the caller.
    if (got != size) {
        bytes.clear();
        message.Format(u"%s could not be read", shown);
        return false;
    }
    return true;
}

}  // namespace

bool ReadFileBytes(const WCHAR* path, std::vector<uint8_t>& bytes, CTString& message, const ReadBound& most) {
    bytes.clear();
    message.Empty();
    const WCHAR* shown = path ? path : u"";
    int64_t size = -1;
    plat::fs::File file = plat::fs::OpenRead(shown, &size);
    return ReadOpenedFile(file, size, shown, bytes, message, most);
}

bool ReadFileBytes(const plat::fs::Folder& folder, const WCHAR* name, const WCHAR* path, std::vector<uint8_t>& bytes,
                   CTString& message, const ReadBound& most) {
    bytes.clear();
    message.Empty();
    const WCHAR* shown = path ? path : u"";
    int64_t size = -1;
    plat::fs::File file = plat::fs::OpenRead(folder, name ? name : u"", &size);
    return ReadOpenedFile(file, size, shown, bytes, message, most);
}

void SayWhyNotOpened(const WCHAR* shown, CTString& message) {
    if (plat::fs::LastError() == plat::fs::kErrorNotRegularFile)
        message.Format(u"%s is not a regular file", shown);
    else
        message.Format(u"%s could not be opened", shown);
}

bool WriteFileBytes(const WCHAR* path, const void* data, uint64_t size, CTString& message) {
    message.Empty();
    const WCHAR* shown = path ? path : u"";
    plat::fs::File file = plat::fs::CreateWrite(shown);
    if (!file.IsOpen()) {
        message.Format(u"%s could not be created", shown);
        return false;
    }
    // No bytes to write is a success even with null data, and leaves the file as it was created.
    if (size > 0 && (data == nullptr || !file.Write(data, size))) {
        message.Format(u"%s could not be written", shown);
        return false;
    }
    return true;
}

std::string WideToUtf8Bytes(const CTString& text) {
    if (text.IsEmpty()) return std::string();
    return plat::Utf16ToUtf8(text.View());
}
