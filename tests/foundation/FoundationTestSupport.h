// Shared helpers of the foundation tests: the scratch folder and a few small conveniences.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/TString.h"

namespace foundation_test {

// The scratch folder of this test run; XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR point below it.
const std::filesystem::path& ScratchRoot();
// XDG_DATA_HOME as the run set it (its parents do not exist until something creates them).
std::filesystem::path DataHome();
std::filesystem::path ConfigHome();

inline std::u16string Str(const CTString& s) { return std::u16string(s.View()); }

// Sets or clears an environment variable for the life of the object, then puts it back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = std::string(old);
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace foundation_test
