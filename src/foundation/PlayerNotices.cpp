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
    plat::LogLine(text.View());
    std::lock_guard<std::mutex> hold(g_lock);
    if (std::find(g_queued.begin(), g_queued.end(), text) == g_queued.end()) g_queued.push_back(text);
}

void TellSaveRefused(const CTString& what) {
    CTString told;
    told.Format(u"%s could not be saved: %s.", what.c_str(), plat::fs::ErrorInWords(plat::fs::LastError()).c_str());
    TellPlayer(told);
}

std::vector<CTString> TakePlayerNotices() {
    std::lock_guard<std::mutex> hold(g_lock);
    std::vector<CTString> taken;
    taken.swap(g_queued);
    return taken;
}

CTString TakePlayerNoticeText() {
    CTString text;
    for (const CTString& notice : TakePlayerNotices()) {
        if (!text.IsEmpty()) text.Append(u" ");
        text.Append(notice);
    }
    return text;
}
