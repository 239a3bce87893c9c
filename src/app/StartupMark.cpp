#include "app/StartupMark.h"

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "content/RawFiles.h"
#include "app/Backdrop.h"
#include "app/FrontEndHook.h"
#include "platform/Text.h"

namespace {

bool g_marked = false;
bool g_shown = false;
bool g_firstPassDone = false;
std::vector<std::function<void()>> g_waiting;

}  // namespace

namespace {

void WriteMark() {
    if (g_marked || FrontEndState != kStateMainMenu) return;
    g_marked = true;
    const char* path = std::getenv("FYQ_STARTUP_MARK");
    if (path == nullptr || *path == 0) return;
    constexpr std::string_view kLine = "main menu drawn\n";
    CTString message;
    const CTString wide(std::u16string_view(plat::Utf8ToUtf16(path)));
    WriteFileBytes(wide.c_str(), kLine.data(), kLine.size(), message);
}

}  // namespace

bool MenuFrameShown() { return g_shown; }

void NoteWindowOpened() {
    g_shown = false;
    g_firstPassDone = false;
}

void NoteMenuFrameDrawn() {
    g_shown = true;
    // The frame is on the screen already; the level behind the menus starts after it is marked.
    WriteMark();
    ReleaseBackdropAfterFirstFrame();
}

void AfterFirstFrame(std::function<void()> work) {
    if (g_firstPassDone) work();
    else g_waiting.push_back(std::move(work));
}

void RunWorkAfterFirstFrame() {
    if (g_firstPassDone) return;
    g_firstPassDone = true;
    // Work may ask for more: it runs at once, the flag being set.
    std::vector<std::function<void()>> waiting;
    waiting.swap(g_waiting);
    for (std::function<void()>& work : waiting) work();
}

void DropWorkAfterFirstFrame() { g_waiting.clear(); }
