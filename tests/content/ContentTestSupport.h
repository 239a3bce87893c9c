// Shared helpers of the content tests: a scratch folder per test, file helpers and a few
// conversions. The test environment points the per-user folders and TMPDIR below the run's root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/TString.h"

namespace content_test {

// The scratch folder of the whole run.
const std::filesystem::path& ScratchRoot();

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

std::u16string Wide(const std::filesystem::path& path);
std::u16string Wide(const std::string& utf8);
// A path as the game's own string type.
inline CTString W(const std::filesystem::path& path) { return CTString(std::u16string_view(Wide(path))); }
std::string Narrow(const CTString& text);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace content_test
