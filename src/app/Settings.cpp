#include "app/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ControlBindings.h"
#include "content/Catalogue.h"
#include "foundation/BuildVersion.h"
#include "foundation/PlayerNotices.h"
#include "platform/CheckedFormat.h"
#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/SettingsStore.h"

Settings g_Settings;

const char16_t* const kBindingActionNames[kBindingActions] = {u"Thrust", u"Left", u"Right", u"Grapple"};

namespace {

constexpr int32_t kDefaultKeys[kBindingActions][kBindingSlots] = {{38, 87}, {37, 65}, {39, 68}, {40, 83}};
constexpr int32_t kDefaultPads[kBindingActions][kBindingSlots] = {{8, 0}, {15, 11}, {16, 12}, {1, 0}};

// Set when the store refused a write (a full disk, a read-only folder), with the cause kept.
bool g_writeRefused = false;
uint32_t g_writeError = 0;

void NoteWrite(bool written) {
    if (written || g_writeRefused) return;
    g_writeRefused = true;
    g_writeError = plat::fs::LastError();
}

const char16_t kNewerScoresNotice[] =
    u"Your score table was written by a newer version of the game; it is left as it is, and new scores are not "
    u"saved.";

// Off while a read-only run loads: a console mode reads the player's file and never writes it.
bool g_writeDefaults = true;

// A number value into the field; a missing value or one of another kind gets the field's present
// value (its default) written in its place.
void ReadSettingDword(plat::SettingsStore& store, int32_t& field, const std::u16string& name) {
    if (store.KindOf(name) == plat::SettingKind::Number) {
        uint32_t value = 0;
        field = store.ReadNumber(name, value) ? static_cast<int32_t>(value) : 0;
        return;
    }
    if (g_writeDefaults) NoteWrite(store.WriteNumber(name, static_cast<uint32_t>(field)));
}

void ReadSettingText(plat::SettingsStore& store, CTString& text, const std::u16string& name) {
    std::u16string value;
    if (store.KindOf(name) == plat::SettingKind::Text && store.ReadText(name, value)) {
        text = CTString(std::u16string_view(value));
        return;
    }
    if (g_writeDefaults) NoteWrite(store.WriteText(name, std::u16string(text.View())));
}

// Each write saves the store's file, so a value that is already stored is left alone.
void WriteSettingDword(plat::SettingsStore& store, int32_t field, const std::u16string& name) {
    uint32_t stored = 0;
    if (store.KindOf(name) == plat::SettingKind::Number && store.ReadNumber(name, stored) &&
        stored == static_cast<uint32_t>(field))
        return;
    NoteWrite(store.WriteNumber(name, static_cast<uint32_t>(field)));
}

void WriteSettingText(plat::SettingsStore& store, const CTString& text, const std::u16string& name) {
    std::u16string stored;
    if (store.KindOf(name) == plat::SettingKind::Text && store.ReadText(name, stored) && stored == text.View())
        return;
    NoteWrite(store.WriteText(name, std::u16string(text.View())));
}

// The player hears of the first refused write of a load or a save, with its cause; a file left
// alone because it could not be read has been told of already.
bool TellRefusedWrites(plat::SettingsStore& store) {
    const bool refused = g_writeRefused;
    const bool leftAlone = store.FoundUnreadable() && store.AsidePath().empty();
    if (refused && !leftAlone) {
        // Saved whole, they would be more than the next start reads: the file keeps what it held.
        const std::u16string why = store.RefusedAsTooLarge()
                                       ? std::u16string(u"they would be larger than the game reads back")
                                       : plat::fs::ErrorInWords(g_writeError);
        CTString told;
        told.Format(u"Your settings could not be saved: %s.", why.c_str());
        TellPlayer(told);
    }
    g_writeRefused = false;
    g_writeError = 0;
    return !refused;
}

std::u16string BindingName(const char16_t* kind, int32_t action, int32_t slot) {
    std::u16string name(kind);
    name += u'_';
    name += kBindingActionNames[action];
    name += u'_';
    name += static_cast<char16_t>(u'1' + slot);
    return name;
}

// The settings that are plain numbers, in load order (the fields of a record).
struct NumberSetting {
    int32_t Settings::*field;
    const char16_t* name;
};

const NumberSetting kLoadedFirst[] = {
    {&Settings::soundEnabled, u"Sound_Enabled"},     {&Settings::musicEnabled, u"Music_Enabled"},
    {&Settings::soundVolume, u"Sound_Volume"},       {&Settings::musicVolume, u"Music_Volume"},
    {&Settings::showFrameRate, u"Show_Frame_Rate"},  {&Settings::windowHeight, u"Window_Height"},
    {&Settings::windowWidth, u"Window_Width"},       {&Settings::windowX, u"Window_X"},
    {&Settings::windowY, u"Window_Y"},               {&Settings::executions, u"Number_Executions"},
    {&Settings::lowDetail, u"Low_Detail"},           {&Settings::fullScreen, u"Full_Screen"},
    {&Settings::checkForUpdates, u"Check_For_Updates"}, {&Settings::sendScores, u"Send_Scores"},
    {&Settings::hintGrapple, u"Hint_Grapple"},       {&Settings::hintTow, u"Hint_Tow"},
    {&Settings::listRooms, u"List_Rooms"},
};

const NumberSetting kNewGame[] = {
    {&Settings::newGameX, u"NewGame_X"},         {&Settings::newGameY, u"NewGame_Y"},
    {&Settings::newGameWidth, u"NewGame_Width"}, {&Settings::newGameHeight, u"NewGame_Height"},
    {&Settings::newGameView, u"NewGame_View"},
};

const NumberSetting kSavedFirst[] = {
    {&Settings::soundEnabled, u"Sound_Enabled"},     {&Settings::musicEnabled, u"Music_Enabled"},
    {&Settings::soundVolume, u"Sound_Volume"},       {&Settings::musicVolume, u"Music_Volume"},
    {&Settings::showFrameRate, u"Show_Frame_Rate"},  {&Settings::fullScreen, u"Full_Screen"},
    {&Settings::checkForUpdates, u"Check_For_Updates"}, {&Settings::sendScores, u"Send_Scores"},
    {&Settings::hintGrapple, u"Hint_Grapple"},       {&Settings::hintTow, u"Hint_Tow"},
    {&Settings::listRooms, u"List_Rooms"},           {&Settings::lowDetail, u"Low_Detail"},
};

const NumberSetting kSavedWindow[] = {
    {&Settings::windowHeight, u"Window_Height"}, {&Settings::windowWidth, u"Window_Width"},
    {&Settings::windowX, u"Window_X"},           {&Settings::windowY, u"Window_Y"},
    {&Settings::executions, u"Number_Executions"},
};

std::u16string ColumnName(int32_t k) {
    std::u16string name(u"NewGame_Col");
    name += static_cast<char16_t>(u'0' + k);
    return name;
}

// The store starts from the defaults when its file cannot be read; the player learns where the
// file went, or that it was left as it is.
// At a save, the file was spoilt since it was read, and this copy's values took its place.
void TellAboutUnreadableFile(plat::SettingsStore& store, bool atSave = false) {
    if (!store.FoundUnreadable()) return;
    CTString told;
    if (!store.AsidePath().empty()) {
        told.Format(u"Your settings could not be read; they were kept as %s and %s", NoticeFileName(store.AsidePath()).c_str(),
                    atSave ? u"this game's settings were saved in their place." : u"the defaults are used.");
    } else if (store.AsideError().empty()) {
        // A console mode, which moves nothing.
        told = u"Your settings could not be read; they are left as they are, and the defaults are used.";
    } else {
        told.Format(u"Your settings could not be read, nor moved aside (%s); they are left as they are, and "
                    u"changes are not saved.",
                    store.AsideError().c_str());
    }
    TellPlayer(told);
}

// A link to a file that is missing (a folder of the player's own not there now) reads as no file:
// the player learns why the game starts afresh, and where it will save.
void TellAboutMissingLinkTarget(const CTString& path, const char16_t* what, bool readOnly) {
    const std::u16string target = plat::fs::MissingLinkTarget(path.View());
    if (target.empty()) return;
    CTString told;
    told.Format(u"Your %s file is a link to %s, which is missing; it is started afresh%s", what, target.c_str(),
                readOnly ? u"." : u" and saved there.");
    TellPlayer(told);
}

// The tables copies kept beside the score table while another held its folder, merged into table;
// the paths of those read.
std::vector<std::u16string> FoldInScoresKeptBeside(HighScoreTable& table, const CTString& scoresPath) {
    std::vector<std::u16string> read;
    for (const std::u16string& path : plat::fs::ListKeptBeside(scoresPath.View())) {
        ScoresOnDisk kept;
        CTString message;
        // A spoilt one, or one of a later version, is left where it is.
        if (kept.Read(CTString(std::u16string_view(path)), message) != ScoresFileState::Read) continue;
        MergeScoreTable(table, kept.Table());
        read.push_back(path);
    }
    return read;
}

// The table cannot be merged into the file now: it is kept whole beside it, for the next save
// that holds the folder, or the next start, to merge in. A table as this copy kept it last is not
// kept again: a file more would hold nothing new, and the names beside the file are not endless.
bool KeepScoresBeside(HighScoreTable& table, const CTString& scoresPath, std::string& keptLast, CTString& refusal) {
    std::string text = KeptScoresText(table);
    if (text == keptLast) return true;
    const std::u16string kept = plat::fs::KeepBeside(scoresPath.View(), text);
    if (!kept.empty()) {
        keptLast = std::move(text);
        plat::LogLine(u"another copy of the game is holding the score table's folder; this copy's runs are kept in " +
                      kept + u" until the next save");
        return true;
    }
    const uint32_t error = plat::fs::LastError();
    CTString message;
    message.Format(u"%s could not be kept beside it: %s", scoresPath.c_str(), plat::fs::ErrorInWords(error).c_str());
    plat::LogLine(message.View());
    refusal = TellSaveRefused(CTString(u"Your scores"));
    return false;
}

// Tells of what was found count times: once in words of its own, several times with the count.
void TellCount(int32_t count, const char16_t* once, plat::WideFormat<int32_t> several) {
    CTString told;
    if (count == 1) {
        told = once;
    } else if (count > 1) {
        told.Format(several, count);
    }
    TellPlayer(told);
}

// Names the score table held that were not proper text were read with a mark where they could
// not be: the player learns that the runs are kept, and why their names look so.
void TellAboutMendedNames(int32_t mended) {
    TellCount(mended,
              u"Your score table held a name that was not proper text; what could not be read is marked in it, and "
              u"its run is kept.",
              u"Your score table held %d names that were not proper text; what could not be read is marked in them, "
              u"and their runs are kept.");
}

// Settings that were not proper text were read with a mark where they could not be; the others
// are read as they are.
void TellAboutMendedSettings(int32_t mended) {
    TellCount(mended,
              u"Your settings held a value that was not proper text; what could not be read is marked in it, and the "
              u"other settings are kept.",
              u"Your settings held %d values that were not proper text; what could not be read is marked in them, and "
              u"the other settings are kept.");
}

// Numbers too large to be read were read as no value: each of their settings takes its default.
void TellAboutMendedNumbers(int32_t mended) {
    TellCount(mended,
              u"Your settings held a number too large to be read; its setting takes its default, and the other "
              u"settings are kept.",
              u"Your settings held %d numbers too large to be read; their settings take their defaults, and the other "
              u"settings are kept.");
}

// The file would have been written larger than it can be read back: the values the game does not
// use were left out of it, and the file as it was went aside with them.
void TellAboutLeftOutValues(plat::SettingsStore& store) {
    int32_t count = 0;
    std::u16string aside;
    if (!store.TakeLeftOut(count, aside)) return;
    CTString told;
    if (count == 1) {
        told.Format(u"Your settings held a value the game does not use that made them too large to save; it was left "
                    u"out, and the file as it was is kept as %s.",
                    NoticeFileName(aside).c_str());
    } else {
        told.Format(u"Your settings held %d values the game does not use that made them too large to save; they were "
                    u"left out, and the file as it was is kept as %s.",
                    count, NoticeFileName(aside).c_str());
    }
    TellPlayer(told);
}

// The stored table's two slots of each control as the bindings type holds them.
ControlBindings BindingsOf(const int32_t (&bindings)[kBindingActions][kBindingSlots]) {
    ControlBindings keys;
    for (int32_t a = 0; a < kBindingActions; ++a) {
        keys.primary[a] = bindings[a][0];
        keys.secondary[a] = bindings[a][1];
    }
    return keys;
}

// A code on two controls (a hand-edited file) would turn both at once: resolved as assigning it
// does. A control left with no code at all gets back each of its defaults that is free, so that
// every control can still be flown.
void ResolveSharedBindings(int32_t (&bindings)[kBindingActions][kBindingSlots],
                           const int32_t (&defaults)[kBindingActions][kBindingSlots]) {
    static_assert(kBindingActions == kControlCount && kBindingSlots == 2);
    ControlBindings resolved = WithoutSharedCodes(BindingsOf(bindings));
    for (int32_t a = 0; a < kBindingActions; ++a) {
        if (resolved.primary[a] != 0 || resolved.secondary[a] != 0) continue;
        int32_t* slot = &resolved.primary[a];
        for (const int32_t code : defaults[a]) {
            if (code == 0 || resolved.Binds(code)) continue;
            *slot = code;
            slot = &resolved.secondary[a];
        }
    }
    for (int32_t a = 0; a < kBindingActions; ++a) {
        bindings[a][0] = resolved.primary[a];
        bindings[a][1] = resolved.secondary[a];
    }
}

// A control that still has no key (its defaults are on other controls) cannot be flown: the player
// learns which, and where to give it one.
void TellControlsWithoutKeys(const int32_t (&bindings)[kBindingActions][kBindingSlots]) {
    std::vector<const char16_t*> unbound;
    for (int32_t a = 0; a < kBindingActions; ++a)
        if (bindings[a][0] == 0 && bindings[a][1] == 0) unbound.push_back(kControlNames[a]);
    if (unbound.empty()) return;
    CTString names(unbound[0]);
    for (size_t k = 1; k < unbound.size(); ++k) {
        names.Append(k + 1 == unbound.size() ? u" and " : u", ");
        names.Append(unbound[k]);
    }
    CTString told;
    told.Format(u"Your settings leave %s with no key; give %s one in Options, on the Controls page.", names.c_str(),
                unbound.size() == 1 ? u"it" : u"each");
    TellPlayer(told);
}

// A space of any width, the kinds a keyboard or a paste can put at a name's ends.
bool IsSpace(char16_t c) {
    return c == u' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The text as a field of limit characters would hold it, never split inside a character.
CTString CutToLimit(const CTString& text, uint32_t limit) {
    if (text.GetLength() <= limit) return text;
    uint32_t keep = limit;
    const char16_t last = text.View()[keep - 1];
    if (last >= 0xD800 && last <= 0xDBFF) --keep;
    return text.Left(keep);
}

// A text setting longer than its field holds (a file made by hand; bytes that are no text, each
// read as a mark three times their size) is cut as its field cuts what is typed into it, and the cut
// text goes to the file with the load's defaults. Kept whole, a value the game asks for, and so
// cannot leave out, could make the file too large to be saved ever again, whatever else the player
// changed.
void CutLongSettingText(plat::SettingsStore& store, CTString& text, const std::u16string& name, uint32_t limit) {
    if (text.GetLength() <= limit) return;
    text = CutToLimit(text, limit);
    if (g_writeDefaults) NoteWrite(store.WriteText(name, std::u16string(text.View())));
}

}  // namespace

ControlBindings KeyBindingsOf(const SettingsValues& settings) { return BindingsOf(settings.keyBindings); }

int32_t ClampVolume(uint32_t stored) { return stored > 100 ? 100 : static_cast<int32_t>(stored); }

int32_t ClampKeyCode(uint32_t stored) {
    const int32_t code = static_cast<int32_t>(stored);
    if (code < 0 || code >= 256 || code == 27 || code == 122 || (code >= 91 && code <= 93)) return 0;
    return code;
}

int32_t ClampPadCode(uint32_t stored) { return stored > kMaxPadCode ? 0 : static_cast<int32_t>(stored); }

bool SameText(const CTString& a, const CTString& b) {
    if (a.IsEmpty() || b.IsEmpty()) return a.IsEmpty() && b.IsEmpty();
    return a == b;
}

void Settings::Load(plat::SettingsStore& store, const CTString& scoresPath) {
    const int32_t keepReadOnly = readOnly;
    static_cast<SettingsValues&>(*this) = SettingsValues{};
    readOnly = keepReadOnly;
    TellAboutMissingLinkTarget(CTString(std::u16string_view(store.Path())), u"settings", readOnly != 0);
    TellAboutUnreadableFile(store);
    TellAboutMendedSettings(store.MendedValues());
    TellAboutMendedNumbers(store.MendedNumbers());
    g_writeRefused = false;
    g_writeDefaults = readOnly == 0;
    // The defaults of missing values go to the file in one save.
    store.BeginBatch();
    for (const NumberSetting& s : kLoadedFirst) ReadSettingDword(store, this->*s.field, s.name);
    soundVolume = ClampVolume(static_cast<uint32_t>(soundVolume));
    musicVolume = ClampVolume(static_cast<uint32_t>(musicVolume));
    executions += 1;
    for (int32_t a = 0; a < kBindingActions; ++a) {
        for (int32_t s = 0; s < kBindingSlots; ++s) {
            keyBindings[a][s] = kDefaultKeys[a][s];
            padBindings[a][s] = kDefaultPads[a][s];
            ReadSettingDword(store, keyBindings[a][s], BindingName(u"Key", a, s));
            keyBindings[a][s] = ClampKeyCode(static_cast<uint32_t>(keyBindings[a][s]));
            ReadSettingDword(store, padBindings[a][s], BindingName(u"Pad", a, s));
            padBindings[a][s] = ClampPadCode(static_cast<uint32_t>(padBindings[a][s]));
        }
    }
    ResolveSharedBindings(keyBindings, kDefaultKeys);
    ResolveSharedBindings(padBindings, kDefaultPads);
    TellControlsWithoutKeys(keyBindings);
    for (const NumberSetting& s : kNewGame) ReadSettingDword(store, this->*s.field, s.name);
    for (int32_t k = 0; k < 5; ++k) ReadSettingDword(store, newGameCol[k], ColumnName(k));
    const std::u16string user = plat::UserName();
    userName = CTString(std::u16string_view(user.empty() ? std::u16string(u"Anonymous") : user));
    ReadSettingText(store, userName, u"User_Name");
    userName = KeptName(userName);
    if (userName.IsEmpty()) userName = u"Anonymous";
    CutLongSettingText(store, userName, u"User_Name", kPlayerNameLimit);
    lastHost = u":7777";
    ReadSettingText(store, lastHost, u"Last_Host");
    if (lastHost.IsEmpty()) lastHost = u":7777";
    CutLongSettingText(store, lastHost, u"Last_Host", kHostAddressLimit);
    NoteWrite(store.EndBatch());
    TellAboutLeftOutValues(store);
    TellRefusedWrites(store);

    ReadScoresAtStart(scoresPath);
}

void Settings::ReadScoresAtStart(const CTString& scoresPath) {
    scoresLeftAlone = false;
    scoresKeptBeside.clear();
    TellAboutMissingLinkTarget(scoresPath, u"score table", readOnly != 0);
    CTString message;
    const ScoresFileState state = scoresOnDisk.Read(scoresPath, message);
    scores.DeleteAll();
    CopyScoreTable(scores, scoresOnDisk.Table());
    if (state == ScoresFileState::Read || state == ScoresFileState::Missing) FoldInScoresKeptBeside(scores, scoresPath);
    TellAboutMendedNames(scoresOnDisk.Mended());
    CTString told;
    if (state == ScoresFileState::Newer) {
        scoresLeftAlone = true;
        told = kNewerScoresNotice;
    } else if (state == ScoresFileState::Unreadable) {
        plat::LogLine(message.View());
        // A console mode reads the player's files and never moves or writes them.
        if (readOnly) {
            scoresLeftAlone = true;
            return;
        }
        KeepUnreadableScoresAside(scoresPath);
        return;
    }
    if (!told.IsEmpty()) TellPlayer(told);
}

// A table would be written over an unreadable file: the file is moved out of the way first, or,
// when it cannot be moved, left as it is and no scores are saved over it.
void Settings::KeepUnreadableScoresAside(const CTString& scoresPath) {
    CTString told;
    const std::u16string aside = plat::fs::MoveAside(scoresPath.View(), u".unreadable");
    if (aside.empty()) {
        scoresLeftAlone = true;
        told.Format(u"Your score table could not be read, nor moved aside (%s); it is left as it is, and new "
                    u"scores are not saved.",
                    plat::fs::ErrorInWords(plat::fs::LastError()).c_str());
    } else {
        told.Format(u"Your score table could not be read; it was kept as %s and a new one was started.",
                    NoticeFileName(aside).c_str());
    }
    TellPlayer(told);
}

bool Settings::SaveValues(plat::SettingsStore& store) const {
    if (readOnly) return true;
    g_writeRefused = false;
    const std::u16string asideBefore = store.AsidePath();
    const std::u16string asideErrorBefore = store.AsideError();
    // One replacement of the file: a process killed meanwhile leaves the old one whole.
    store.BeginBatch();
    for (const NumberSetting& s : kSavedFirst) WriteSettingDword(store, this->*s.field, s.name);
    for (int32_t a = 0; a < kBindingActions; ++a) {
        for (int32_t s = 0; s < kBindingSlots; ++s) {
            WriteSettingDword(store, keyBindings[a][s], BindingName(u"Key", a, s));
            WriteSettingDword(store, padBindings[a][s], BindingName(u"Pad", a, s));
        }
    }
    for (const NumberSetting& s : kSavedWindow) WriteSettingDword(store, this->*s.field, s.name);
    WriteSettingText(store, userName, u"User_Name");
    WriteSettingText(store, lastHost, u"Last_Host");
    for (const NumberSetting& s : kNewGame) WriteSettingDword(store, this->*s.field, s.name);
    for (int32_t k = 0; k < 5; ++k) WriteSettingDword(store, newGameCol[k], ColumnName(k));
    NoteWrite(store.EndBatch());
    TellAboutLeftOutValues(store);
    // The file was spoilt since it was read, and this save kept it aside or left it alone.
    if (store.AsidePath() != asideBefore || store.AsideError() != asideErrorBefore) TellAboutUnreadableFile(store, true);
    return TellRefusedWrites(store);
}

bool Settings::Save(plat::SettingsStore& store, const CTString& scoresPath) {
    bool saved = true;
    if (!readOnly) {
        saved = SaveValues(store);
        saved = SaveScores(scoresPath) && saved;
    }
    scores.DeleteAll();
    scoresOnDisk.Forget();
    userName.Empty();
    lastHost.Empty();
    return saved;
}

bool Settings::SaveScores(const CTString& scoresPath) {
    scoresRefusal.Empty();
    if (readOnly || scoresLeftAlone) return true;
    // Another copy of the game may have saved runs since this one read the table: the file as it
    // is now takes this copy's runs, and both copies' runs are kept.
    const plat::fs::FolderLock turn(scoresPath.View());
    if (turn.Busy()) return KeepScoresBeside(scores, scoresPath, scoresKeptBeside, scoresRefusal);
    CTString message;
    const ScoresFileState state = scoresOnDisk.Read(scoresPath, message);
    if (state == ScoresFileState::Newer) {
        scoresLeftAlone = true;
        TellPlayer(CTString(kNewerScoresNotice));
        return true;
    }
    // Spoilt since this copy read it (another program, a disk fault): never written over unread.
    if (state == ScoresFileState::Unreadable) {
        plat::LogLine(message.View());
        KeepUnreadableScoresAside(scoresPath);
        if (scoresLeftAlone) return true;
    }
    const std::vector<std::u16string> kept = FoldInScoresKeptBeside(scoresOnDisk.Table(), scoresPath);
    MergeScoreTable(scoresOnDisk.Table(), scores);
    if (scoresOnDisk.Write(scoresPath, message)) {
        // Written in now; no other copy removes one while this one holds the folder.
        for (const std::u16string& path : kept) plat::fs::Delete(path);
        return true;
    }
    plat::LogLine(message.View());
    scoresRefusal = TellSaveRefused(CTString(u"Your scores"));
    return false;
}

void SaveSettingsAtExit() {
    // One thread keeps them as the game ends: the main thread's exit, or the one keeping for a main
    // thread held up after a quit; never both at once, nor the exit after the other has begun.
    if (!plat::KeepsAsTheGameEnds()) return;
    // Saving empties them: a display lost as the game exits must not save them again, empty.
    static bool saved = false;
    if (saved) return;
    saved = true;
    g_Settings.Save();
}

void Settings::Load() { Load(plat::SettingsStore::Instance(), ScoresFilePath()); }

void Settings::Save() { Save(plat::SettingsStore::Instance(), ScoresFilePath()); }

bool Settings::SaveValues() const { return SaveValues(plat::SettingsStore::Instance()); }

bool ReadBestLocalRun(const ScoreKey& key, uint32_t& time) {
    CHighScoreLevel* level = FindMergedScoreLevel(g_Settings.scores, key);
    CHighScoreObject* best = level ? level->FirstRun() : nullptr;
    if (!best) return false;
    time = best->time;
    return true;
}

void ConnectBestLocalRuns() { SetBestRunReader(ReadBestLocalRun); }

void LoadSettingsAtStart() {
    g_Settings.Load();
    ConnectBestLocalRuns();
    std::atexit(SaveSettingsAtExit);
}

CTString KeptName(const CTString& typed) {
    std::u16string_view name = typed.View();
    while (!name.empty() && IsSpace(name.front())) name.remove_prefix(1);
    while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
    return CTString(name);
}

const CTString& PlayerName() { return g_Settings.userName; }

void SetPlayerName(const CTString& name) { g_Settings.userName = name; }
