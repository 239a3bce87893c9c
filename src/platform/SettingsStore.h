// The settings store: one JSON file of named values in the per-user config folder
// ($XDG_CONFIG_HOME/FYQ/settings.json). A JSON integer is a 32-bit number value,
// a JSON string a text value, so a value of the wrong kind can still be told apart.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace plat {

enum class SettingKind : uint32_t { None = 0, Text = 1, Number = 4 };

struct SettingsValue {
    SettingKind kind = SettingKind::None;
    uint32_t number = 0;
    std::u16string text;
    std::string other;  // a member of another JSON kind, kept as its JSON text (kind None)

    bool operator==(const SettingsValue&) const = default;
};

// How many values of a file were read mended: texts that were not proper text, numbers too large
// for a double.
struct SettingsMended {
    int32_t texts = 0;
    int32_t numbers = 0;
};

class SettingsStore {
public:
    // The store of the game's one settings key; loads the file lazily on first use.
    static SettingsStore& Instance();

    // A store over a given file (tests); nothing is read until first use.
    explicit SettingsStore(std::u16string path);

    bool ReadNumber(const std::u16string& name, uint32_t& out);
    bool ReadText(const std::u16string& name, std::u16string& out);
    SettingKind KindOf(const std::u16string& name);
    // Each write updates the value and saves the file; false when the file cannot be written. A save
    // writes the values this copy wrote since its last save over the file as it is then, so that a
    // second copy of the game on the same home keeps what it saved meanwhile. When another copy
    // holds the folder for more than a moment, this copy's values are kept in a file beside the
    // settings instead (counted as saved): the file read later, by any copy, includes them, and
    // the next save that holds the folder writes them in.
    bool WriteNumber(const std::u16string& name, uint32_t value);
    bool WriteText(const std::u16string& name, const std::u16string& value);
    bool Save();
    // Read-only: values still change in memory, and the file is never written (console modes).
    void SetReadOnly(bool on);
    // Between these, writes only change the values; the last EndBatch saves the file once, so a
    // process killed meanwhile leaves the old file whole, and saves it again when values of this
    // copy are still to be written in. EndBatch returns whether that save worked.
    void BeginBatch();
    bool EndBatch();

    const std::u16string& Path() const { return path_; }

    // A file that exists but cannot be read (not JSON, not an object, too large) is moved aside
    // on first use, or at a save when it was spoilt since, so the defaults never replace it
    // unseen: the path it went to, or empty when it could not be moved; then the file is left
    // alone and every save is refused.
    bool FoundUnreadable();
    const std::u16string& AsidePath() const { return aside_; }
    // Why the file could not be moved aside, in words.
    const std::u16string& AsideError() const { return asideError_; }
    // How many texts of the file were not proper text and were read with a mark where they could
    // not be, and how many numbers were too large for a double and were read as no value (the rest
    // of the file read as it is).
    int32_t MendedValues();
    int32_t MendedNumbers();
    // Whatever the file held, a save writes what the store reads back: when the values would be
    // larger than that, those the game never asked for by name (a newer version's, a hand-edited
    // file's) are left out, largest first, and the file as it stood is moved aside first, so that
    // they are kept. True once after each such save, with how many and where the file went. The
    // store saves a file it read that would not be written back whole at the end of the first batch.
    bool TakeLeftOut(int32_t& count, std::u16string& aside);
    // The last save was refused because even so the file would be larger than the store reads.
    bool RefusedAsTooLarge() const { return refusedAsTooLarge_; }

private:
    using Value = SettingsValue;
    void LoadLocked();
    bool SaveLocked();
    // The text of values within what the store reads back, leaving out values not asked for that the
    // file at path_ holds as they are; false when even without them it would be larger.
    bool TextWithinReadLimit(std::map<std::u16string, Value>& values, std::string& text,
                             std::vector<std::u16string>& leftOut) const;
    // The file's values as they are now, with the values kept beside it over them (their paths to
    // kept, when given); false when the file is there but cannot be read.
    bool ReadFileValues(std::map<std::u16string, Value>& values, std::vector<std::u16string>* kept = nullptr,
                        SettingsMended* mended = nullptr) const;
    // The values this copy wrote, into a file of their own beside the settings.
    bool KeepWrittenBeside();
    // With the folder held: when another copy has written in the file this copy kept last, the
    // values it held are the file's, and a value another copy saved since stands over them.
    void ForgetWhatWasWrittenIn();
    // Moves an unreadable file aside; false, with the file left alone and no save over it, when
    // it cannot be moved.
    bool KeepUnreadableAside();

    std::u16string path_;
    bool loaded_ = false;
    bool readOnly_ = false;
    bool unreadable_ = false;
    bool leftAlone_ = false;  // unreadable and still in place: never written over
    SettingsMended mended_;
    bool rewrite_ = false;  // the file as read would not be written back whole: saved at the next batch's end
    std::set<std::u16string> asked_;  // names the game has asked for or written
    int32_t leftOut_ = 0;
    bool refusedAsTooLarge_ = false;
    std::u16string leftOutAside_;
    std::u16string aside_;
    std::u16string asideError_;
    int32_t batch_ = 0;
    std::map<std::u16string, Value> values_;  // written in name order
    std::set<std::u16string> written_;         // written by this copy and not yet in the file
    std::map<std::u16string, Value> keptBeside_;  // the values this copy last kept beside the file
    std::u16string keptPath_;                      // where, and as what text
    std::string keptText_;
    std::recursive_mutex lock_;
};

// $XDG_CONFIG_HOME/FYQ/settings.json (the folder is created on save).
std::u16string DefaultSettingsPath();

}  // namespace plat
