/*
 * Keeps one queue of notices for the whole program, oldest at the front, with a mutex held around
 * each access. Notices enter at the back and leave from the front, one at a time or all together.
 * Texts are compared whole, and that text is the only identity a notice has.
 */
#include "foundation/PlayerNotices.h"

#include <algorithm>
#include <mutex>

#include "platform/Diagnostics.h"
#include "platform/Files.h"

namespace {

std::mutex g_lock;
std::vector<CTString> g_queued;

}  // namespace

void TellPlayer(const CTString& text) {
    if (text.IsEmpty()) return;
    // Logged before the lock is taken, and even when an equal notice is already queued.
    plat::LogLine(text.View());
    std::lock_guard<std::mutex> hold(g_lock);
    if (std::find(g_queued.begin(), g_queued.end(), text) == g_queued.end()) g_queued.push_back(text);
}

CTString TellSaveRefused(const CTString& what) {
    CTString told;
    // The cause is the platform's last file error, so call this before any other file operation.
    told.Format(u"%s could not be saved: %s.", what.c_str(), plat::fs::ErrorInWords(plat::fs::LastError()).c_str());
    TellPlayer(told);
    return told;
}

std::vector<CTString> TakePlayerNotices() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<CTString> taken;
    taken.swap(g_queued);
    return taken;
}

CTString TakePlayerNotice() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_queued.empty()) return CTString();
    CTString oldest = g_queued.front();
    g_queued.erase(g_queued.begin());
    return oldest;
}

void ReturnPlayerNotice(const CTString& text) {
    if (text.IsEmpty()) return;
    std::lock_guard<std::mutex> hold(g_lock);
    if (std::find(g_queued.begin(), g_queued.end(), text) == g_queued.end()) g_queued.insert(g_queued.begin(), text);
}

void WithdrawPlayerNotice(const CTString& text) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_queued.erase(std::remove(g_queued.begin(), g_queued.end(), text), g_queued.end());
}

// Either slash counts: "saves/a.json" gives "a.json", and a path ending in a slash gives an empty
// name.
CTString NoticeFileName(std::u16string_view path) {
    const size_t slash = path.find_last_of(u"/\\");
    return CTString(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}
