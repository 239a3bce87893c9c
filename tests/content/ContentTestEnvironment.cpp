// Points the per-user folders and the temporary folder at a scratch folder before any test runs,
// so that nothing touches the real ones.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "ContentTestSupport.h"
#include "platform/Text.h"

namespace content_test {
namespace {

std::filesystem::path g_root;
std::atomic<int> g_next{0};

class ScratchEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::filesystem::path base;
        if (const char* tmp = std::getenv("FYQ_TEST_TMP"); tmp != nullptr && *tmp != 0) {
            base = tmp;
        } else {
            base = std::filesystem::temp_directory_path();
        }
        std::random_device random;
        g_root = base / ("fyq-content-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(g_root / "tmp");
        ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
        ::setenv("TMPDIR", (g_root / "tmp").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(g_root, ec);
    }
};

const ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new ScratchEnvironment);

}  // namespace

const std::filesystem::path& ScratchRoot() {
    return g_root;
}

ScratchFolder::ScratchFolder() {
    path_ = g_root / ("case-" + std::to_string(g_next++));
    std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::u16string Wide(const std::filesystem::path& path) {
    return plat::Utf8ToUtf16(path.string());
}

std::u16string Wide(const std::string& utf8) {
    return plat::Utf8ToUtf16(utf8);
}

std::string Narrow(const CTString& text) {
    return plat::Utf16ToUtf8(text.View());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace content_test
