// The player's settings file: read as the game reads it at start, its values asked for by name.
// A file that cannot be read is found so, and a console mode's store never moves or writes it.
// Saved as the game saves it, the file is read back whole: what the store writes, it reads, with
// nothing left to mend and the values asked for as they were saved.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "FuzzSupport.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace {

const char16_t* const kNames[] = {u"Music_Volume", u"User_Name", u"Key_Thrust_1", u"Deep", u""};

void ReadAsTheGameReads(plat::SettingsStore& store) {
    for (const char16_t* name : kNames) {
        uint32_t number = 0;
        std::u16string text;
        const plat::SettingKind kind = store.KindOf(name);
        if (store.ReadNumber(name, number) != (kind == plat::SettingKind::Number))
            fuzz::Broken("a number is read where its kind says number");
        if (store.ReadText(name, text) != (kind == plat::SettingKind::Text))
            fuzz::Broken("a text is read where its kind says text");
    }
}

// The input saved with a value of each kind written, then read by a store of its own.
void SavedIsReadBack(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch(data, size, ".settings.json");
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string name = std::filesystem::path(path).filename().string();
    {
        plat::SettingsStore store(plat::Utf8ToUtf16(path));
        ReadAsTheGameReads(store);
        store.WriteNumber(u"Music_Volume", 30);
        const bool saved = store.WriteText(u"User_Name", u"Kit");
        if (saved) {
            plat::SettingsStore again(plat::Utf8ToUtf16(path));
            if (again.FoundUnreadable()) fuzz::Broken("a saved file cannot be read back");
            if (again.MendedValues() + again.MendedNumbers() != 0) fuzz::Broken("a saved file is read mended");
            for (const char16_t* asked : kNames) {
                if (again.KindOf(asked) != store.KindOf(asked)) fuzz::Broken("a saved value is read as another kind");
            }
            uint32_t number = 0;
            std::u16string text;
            if (!again.ReadNumber(u"Music_Volume", number) || number != 30) fuzz::Broken("a saved number is lost");
            if (!again.ReadText(u"User_Name", text) || text != u"Kit") fuzz::Broken("a saved text is lost");
        }
    }
    // What the store kept aside beside the file goes, so that runs do not pile it up.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        const std::string other = entry.path().filename().string();
        if (other != name && other.rfind(name + ".", 0) == 0) std::filesystem::remove(entry.path(), ignored);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        plat::SettingsStore store(plat::Utf8ToUtf16(fuzz::WriteScratch(data, size, ".settings.json")));
        store.SetReadOnly(true);
        ReadAsTheGameReads(store);
        store.FoundUnreadable();
    }
    SavedIsReadBack(data, size);
    return 0;
}
