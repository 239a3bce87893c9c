// The player's settings file: read as the game reads it at start, its values asked for by name.
// A file that cannot be read is found so, and a console mode's store never moves or writes it.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratch(data, size, ".settings.json");
    plat::SettingsStore store(plat::Utf8ToUtf16(path));
    store.SetReadOnly(true);
    for (const char16_t* name : {u"Music_Volume", u"User_Name", u"Key_Thrust_1", u"Deep", u""}) {
        uint32_t number = 0;
        std::u16string text;
        const plat::SettingKind kind = store.KindOf(name);
        if (store.ReadNumber(name, number) != (kind == plat::SettingKind::Number))
            fuzz::Broken("a number is read where its kind says number");
        if (store.ReadText(name, text) != (kind == plat::SettingKind::Text))
            fuzz::Broken("a text is read where its kind says text");
    }
    store.FoundUnreadable();
    return 0;
}
