// The settings store: a JSON object of named values. An integer is a number value (32 bits),
// a string a text value; members of other kinds are kept as they are but read as absent.
#include "platform/SettingsStore.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/JsonDepth.h"
#include "platform/JsonNumbers.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace plat {

namespace {

constexpr uint64_t kMaxSettingsBytes = 16u << 20;

// Creates every missing folder above path (mkdir -p of its folder part).
void CreateFoldersFor(const std::u16string& path) {
    std::u16string norm = NormalizeSeparators(path);
    std::size_t pos = 0;
    while ((pos = norm.find(u'/', pos + 1)) != std::u16string::npos) {
        std::u16string folder = norm.substr(0, pos);
        if (folder.empty() || folder.back() == u'/') continue;
        if (!fs::GetAttributes(folder).isDir) fs::CreateDir(folder);
    }
}

// One file of values; false when it cannot be read as a JSON object (too large, nested too deep
// to be printed back, not JSON, not an object). A text that is not proper text (a lone surrogate,
// NUL, bytes that are no UTF-8) is read with a mark where it could not be, and a number too large
// for a double as no value, counted in mended: one bad value does not cost the others.
bool ReadValuesFile(const std::u16string& path, std::map<std::u16string, SettingsValue>& values,
                    SettingsMended* mended) {
    values.clear();
    std::string bytes, message;
    if (!fs::ReadFile(path, kMaxSettingsBytes, bytes, message)) return false;
    if (JsonNestingDepth(bytes) > kJsonMaxDepth) return false;
    std::string mendedBytes;
    const int32_t texts = MendJsonStrings(bytes, mendedBytes);
    if (texts > 0) bytes = std::move(mendedBytes);
    const int32_t numbers = MendJsonNumbers(bytes, mendedBytes);
    if (numbers > 0) bytes = std::move(mendedBytes);
    const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        SettingsValue v;
        const nlohmann::json& j = it.value();
        if (j.is_number_unsigned() && j.get<uint64_t>() <= 0xFFFFFFFFull) {
            v.kind = SettingKind::Number;
            v.number = static_cast<uint32_t>(j.get<uint64_t>());
        } else if (j.is_number_integer() && !j.is_number_unsigned() && j.get<int64_t>() >= INT32_MIN &&
                   j.get<int64_t>() <= static_cast<int64_t>(0xFFFFFFFFll)) {
            v.kind = SettingKind::Number;
            v.number = static_cast<uint32_t>(j.get<int64_t>());
        } else if (j.is_string()) {
            v.kind = SettingKind::Text;
            v.text = Utf8ToUtf16(j.get_ref<const std::string&>());
        } else {
            // On one line whatever its depth: printed with indents, a deep value grows by the square
            // of its depth, past what the file may hold.
            v.other = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        values[Utf8ToUtf16(it.key())] = std::move(v);
    }
    if (mended != nullptr) {
        mended->texts += texts;
        mended->numbers += numbers;
    }
    return true;
}

// The JSON text of one value.
std::string ValueText(const SettingsValue& v) {
    switch (v.kind) {
    case SettingKind::Number: return std::to_string(v.number);
    case SettingKind::Text:
        return nlohmann::json(Utf16ToUtf8(v.text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    default: return v.other.empty() ? std::string("null") : v.other;
    }
}

// One member as the file holds it: "name": value.
std::string MemberText(const std::u16string& name, const SettingsValue& v) {
    return nlohmann::json(Utf16ToUtf8(name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ": " +
           ValueText(v);
}

// What a member's line adds to the file: its text and what parts it from the one before.
constexpr size_t kMemberLineExtra = 4;  // ",\n  "

// The values as the file holds them, in name order, one to a line; a value of another kind stays
// on its line as it was kept.
std::string ValuesText(const std::map<std::u16string, SettingsValue>& values) {
    std::string text = "{";
    const char* before = "\n  ";
    for (const auto& [name, v] : values) {
        text += before;
        before = ",\n  ";
        text += MemberText(name, v);
    }
    text += values.empty() ? "}\n" : "\n}\n";
    return text;
}

}  // namespace

SettingsStore& SettingsStore::Instance() {
    static SettingsStore store(DefaultSettingsPath());
    return store;
}

SettingsStore::SettingsStore(std::u16string path) : path_(std::move(path)) {}

bool SettingsStore::ReadFileValues(std::map<std::u16string, Value>& values, std::vector<std::u16string>* kept,
                                   SettingsMended* mended) const {
    values.clear();
    if (fs::Exists(path_) && !ReadValuesFile(path_, values, mended)) return false;
    // What copies kept beside the file while another held its folder is newer than the file.
    for (const std::u16string& path : fs::ListKeptBeside(path_)) {
        std::map<std::u16string, Value> beside;
        if (!ReadValuesFile(path, beside, mended)) continue;  // spoilt: left where it is, never deleted
        for (auto& [name, v] : beside) values[name] = std::move(v);
        if (kept != nullptr) kept->push_back(path);
    }
    return true;
}

void SettingsStore::LoadLocked() {
    if (loaded_) return;
    loaded_ = true;
    values_.clear();
    written_.clear();
    keptBeside_.clear();
    keptPath_.clear();
    keptText_.clear();
    unreadable_ = leftAlone_ = false;
    mended_ = {};
    rewrite_ = false;
    aside_.clear();
    asideError_.clear();
    if (ReadFileValues(values_, nullptr, &mended_)) {
        rewrite_ = ValuesText(values_).size() > kMaxSettingsBytes;
        return;
    }
    mended_ = {};
    values_.clear();
    // The defaults start afresh, but the player's file is kept.
    unreadable_ = true;
    // A console mode reads the player's files and never moves or writes them.
    if (readOnly_) {
        leftAlone_ = true;
        return;
    }
    if (KeepUnreadableAside()) ReadFileValues(values_);
}

bool SettingsStore::KeepUnreadableAside() {
    unreadable_ = true;
    asideError_.clear();
    aside_ = fs::MoveAside(path_, u".unreadable");
    if (!aside_.empty()) return true;
    leftAlone_ = true;
    asideError_ = fs::ErrorInWords(fs::LastError());
    return false;
}

bool SettingsStore::KeepWrittenBeside() {
    if (written_.empty()) return true;
    std::map<std::u16string, Value> mine;
    for (const std::u16string& name : written_) mine[name] = values_[name];
    // Nothing this copy did not keep beside already: a file more would hold nothing new, and the
    // names beside the file are not endless.
    if (mine == keptBeside_) return true;
    // Each is kept under a name of its own and only a copy that holds the folder removes it, after
    // writing it in: a later one holds all of an earlier one's values.
    std::string text = ValuesText(mine);
    const std::u16string kept = fs::KeepBeside(path_, text);
    if (kept.empty()) {
        const uint32_t error = fs::LastError();
        LogLine(u"the settings could not be kept beside their file: " + fs::ErrorInWords(error));
        return false;
    }
    keptBeside_ = std::move(mine);
    keptPath_ = kept;
    keptText_ = std::move(text);
    LogLine(u"another copy of the game is holding the settings' folder; this copy's are kept in " + kept +
            u" until the next save");
    return true;
}

void SettingsStore::ForgetWhatWasWrittenIn() {
    if (keptPath_.empty()) return;
    std::string now, message;
    // Only a copy that has written it in removes it; the name may hold another copy's since.
    if (!fs::ReadFile(keptPath_, kMaxSettingsBytes, now, message) || now != keptText_) {
        for (const auto& [name, v] : keptBeside_) {
            const auto it = values_.find(name);
            if (it != values_.end() && it->second == v) written_.erase(name);
        }
        keptBeside_.clear();
        keptPath_.clear();
        keptText_.clear();
    }
}

bool SettingsStore::SaveLocked() {
    refusedAsTooLarge_ = false;
    if (readOnly_) return true;
    if (leftAlone_) return false;
    if (batch_ > 0) return true;
    CreateFoldersFor(path_);
    // Another copy of the game may have saved since this one read the file: its values stand,
    // except those this copy wrote itself.
    const fs::FolderLock turn(path_);
    if (turn.Busy()) return KeepWrittenBeside();
    ForgetWhatWasWrittenIn();
    std::map<std::u16string, Value> merged;
    std::vector<std::u16string> kept;
    if (!ReadFileValues(merged, &kept)) {
        // Spoilt since this copy read it (another program, a disk fault): kept aside as at start,
        // never written over unread.
        if (!KeepUnreadableAside()) return false;
        ReadFileValues(merged, &kept);
    }
    for (const auto& [name, v] : values_) {
        if (written_.count(name) != 0 || merged.count(name) == 0) merged[name] = v;
    }
    rewrite_ = false;
    std::string text;
    std::vector<std::u16string> leftOut;
    if (!TextWithinReadLimit(merged, text, leftOut)) {
        refusedAsTooLarge_ = true;
        return false;
    }
    // What is left out is kept in the file as it stood, moved aside whole before it is replaced.
    const std::u16string suffix = u".too-large";
    std::u16string aside;
    if (!leftOut.empty()) {
        aside = fs::MoveAside(path_, suffix);
        if (aside.empty()) return false;
    }
    std::string message;
    if (!fs::WriteFileReplacing(path_, text, message)) {
        // Back in its place: the next start reads it as it was.
        if (!aside.empty()) {
            const std::u16string kept = aside;
            // The error kept is the write's: the move back sets none when it works.
            if (!fs::MoveReplace(kept, kept.substr(0, kept.rfind(suffix)), true))
                LogLine(u"the settings moved aside could not be put back; they are kept in " + kept);
        }
        return false;
    }
    for (const std::u16string& name : leftOut) values_.erase(name);
    if (!leftOut.empty()) {
        leftOut_ += static_cast<int32_t>(leftOut.size());
        leftOutAside_ = aside;
        LogLine(u"the settings were too large to be written back whole; what the game does not use is kept in " +
                aside);
    }
    written_.clear();
    keptBeside_.clear();
    keptPath_.clear();
    keptText_.clear();
    // Written in now; no other copy removes one while this one holds the folder.
    for (const std::u16string& path : kept) fs::Delete(path);
    return true;
}

bool SettingsStore::TextWithinReadLimit(std::map<std::u16string, Value>& values, std::string& text,
                                        std::vector<std::u16string>& leftOut) const {
    leftOut.clear();
    text = ValuesText(values);
    if (text.size() <= kMaxSettingsBytes) return true;
    // Only what the file holds as it is can be left out: moved aside with it, it is kept.
    std::map<std::u16string, Value> inFile;
    if (!ReadValuesFile(path_, inFile, nullptr)) return false;
    std::vector<std::pair<size_t, std::u16string>> unasked;  // the size of each line, its name
    for (const auto& [name, v] : values) {
        const auto held = inFile.find(name);
        if (asked_.count(name) != 0 || held == inFile.end() || !(held->second == v)) continue;
        unasked.emplace_back(MemberText(name, v).size() + kMemberLineExtra, name);
    }
    std::sort(unasked.begin(), unasked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    size_t size = text.size();
    for (const auto& [bytes, name] : unasked) {
        if (size <= kMaxSettingsBytes) break;
        size -= std::min(size, bytes);
        leftOut.push_back(name);
    }
    std::map<std::u16string, Value> kept = values;
    for (const std::u16string& name : leftOut) kept.erase(name);
    text = ValuesText(kept);
    if (text.size() > kMaxSettingsBytes) return false;
    values = std::move(kept);
    return true;
}

bool SettingsStore::ReadNumber(const std::u16string& name, uint32_t& out) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    asked_.insert(name);
    auto it = values_.find(name);
    if (it == values_.end() || it->second.kind != SettingKind::Number) return false;
    out = it->second.number;
    return true;
}

bool SettingsStore::ReadText(const std::u16string& name, std::u16string& out) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    asked_.insert(name);
    auto it = values_.find(name);
    if (it == values_.end() || it->second.kind != SettingKind::Text) return false;
    out = it->second.text;
    return true;
}

SettingKind SettingsStore::KindOf(const std::u16string& name) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    asked_.insert(name);
    auto it = values_.find(name);
    return it == values_.end() ? SettingKind::None : it->second.kind;
}

bool SettingsStore::WriteNumber(const std::u16string& name, uint32_t value) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    Value v;
    v.kind = SettingKind::Number;
    v.number = value;
    values_[name] = std::move(v);
    written_.insert(name);
    asked_.insert(name);
    return SaveLocked();
}

bool SettingsStore::WriteText(const std::u16string& name, const std::u16string& value) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    Value v;
    v.kind = SettingKind::Text;
    v.text = value;
    values_[name] = std::move(v);
    written_.insert(name);
    asked_.insert(name);
    return SaveLocked();
}

void SettingsStore::BeginBatch() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    ++batch_;
}

bool SettingsStore::EndBatch() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (batch_ > 0) --batch_;
    if (batch_ > 0) return true;
    LoadLocked();
    if (written_.empty() && !rewrite_) return true;
    return SaveLocked();
}

bool SettingsStore::Save() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    return SaveLocked();
}

void SettingsStore::SetReadOnly(bool on) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    readOnly_ = on;
}

bool SettingsStore::FoundUnreadable() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    return unreadable_;
}

int32_t SettingsStore::MendedValues() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    return mended_.texts;
}

int32_t SettingsStore::MendedNumbers() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    LoadLocked();
    return mended_.numbers;
}

bool SettingsStore::TakeLeftOut(int32_t& count, std::u16string& aside) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    count = leftOut_;
    aside = leftOutAside_;
    leftOut_ = 0;
    leftOutAside_.clear();
    return count > 0;
}

std::u16string DefaultSettingsPath() {
    std::u16string config = UserConfigHome();
    if (config.empty()) return u"FYQ/settings.json";
    return config + u"/FYQ/settings.json";
}

}  // namespace plat
