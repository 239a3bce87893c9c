/*
 * Loads the game's sounds, picks which one an id plays and hands it to the mixer with its final
 * loudness, pan and rate. Load fills the built-in slots before it creates the mixer and the
 * output, and Close takes them down in the opposite order, because voices play from samples the
 * set owns. LoadPackSounds needs an enabled set and fills the lists behind the pack ids. World
 * sounds come in through a bridge to g_SoundSet, while loops keep a handle of voice and sequence
 * for later moves and stops.
 */
#include "audio/SoundSet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/DataFolders.h"
#include "content/OpenPacks.h"
#include "content/WaveCheck.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "world/TrigTables.h"
#include "world/WorldSound.h"

SoundSet* g_SoundSet = nullptr;

namespace {

struct BuiltIn {
    int32_t id;
    const WCHAR* name;
    const WCHAR* resource;
};
// Each id also indexes the sounds vector, so it must stay below kBuiltInSlots. Names are searched
// from the top, which makes "thrust" mean 1 rather than 2.
constexpr BuiltIn kBuiltIn[] = {
    {1, u"thrust", u"IDR_THRUST"},
    {2, u"thrust", u"IDR_THRUST"},
    {3, u"start", u"IDR_START"},
    {4, u"knock", u"IDR_BOUNCE"},
    {5, u"couple", u"IDR_LINK"},
    {6, u"uncouple", u"IDR_UNLINK"},
    {7, u"smash", u"IDR_SMASH"},
    {8, u"vent-hiss", u"IDR_VENTHISS"},
    {9, u"vent-blast", u"IDR_VENTBLAST"},
    {10, u"snow-break", u"IDR_SNOWBREAK"},
    {11, u"snow-thud", u"IDR_SNOWTHUD"},
    {12, u"metal-knock", u"IDR_METALKNOCK"},
    {13, u"metal-break", u"IDR_METALBREAK"},
    {14, u"stone-knock", u"IDR_STONEKNOCK"},
    {15, u"stone-break", u"IDR_STONEBREAK"},
    {16, u"deliver", u"IDR_DELIVER"},
    {17, u"win", u"IDR_WIN"},
    {18, u"menu-move", u"IDR_MENUMOVE"},
    {19, u"menu-select", u"IDR_MENUSELECT"},
};

constexpr int32_t kKnockId = 4;
constexpr int32_t kSmashId = 7;

// True for 32 to 47. Callers subtract kPackSoundFirst to index the lists, so this check has to
// come first.
bool IsPackId(int32_t id) { return id >= kPackSoundFirst && id < kPackSoundFirst + kPackSoundLists; }

// Knocks, breaks and the pack's sounds vary a little every time.
bool IsVaried(int32_t id) { return id == 4 || id == 7 || (id >= 10 && id <= 15) || IsPackId(id); }

// The menu sounds play quieter than the rest.
int32_t VolumeOffset(int32_t id) { return id == 18 ? -900 : id == 19 ? -600 : 0; }

// Each method looks at g_SoundSet anew and copes with null, so the bridge can be installed before
// a set exists and follows the pointer when it changes.
class WorldSoundBridge : public IWorldSoundOutput {
public:
    bool IsOn() override { return g_SoundSet && g_SoundSet->enabled != 0; }
    bool HasMixer() override { return g_SoundSet && g_SoundSet->mixer; }
    void Play(int32_t id, int32_t volume, int32_t pan, int32_t rate) override {
        if (g_SoundSet) g_SoundSet->Play(id, volume, pan, rate, 0, 0);
    }
    void PlayInShipGroup(int32_t id, int32_t volume, int32_t pan, int32_t rate) override {
        if (g_SoundSet) g_SoundSet->Play(id, volume, pan, rate, 0, 1);
    }
    // The pointer leads into the current set, so it must not be used once that set is gone.
    double* EngineTimer(int32_t kind) override {
        if (!g_SoundSet) return nullptr;
        return kind == 1 ? &g_SoundSet->thrustTimer : kind == 2 ? &g_SoundSet->reachTimer : nullptr;
    }
};

WorldSoundBridge g_Bridge;

// The bytes of a pack's sound file, checked against the pack sound limits; a message otherwise.
bool ReadPackSound(const PackContext* pack, const CTString& file, std::vector<uint8_t>& bytes, CTString& message) {
    if (!pack || !pack->open) {
        message = u"no pack is open";
        return false;
    }
    // An archive's entry is inflated and checked only now: its damage is told as the sound's. No
    // more is read than a sound may be.
    if (CTString why; !ReadPackEntry(*pack, file.c_str(), bytes, why, nullptr, ReadBound{kMaxWaveFileBytes, u"a sound"})) {
        message.Format(u"could not be read: %s", why.c_str());
        return false;
    }
    WaveFormat format;
    return ParseWaveHeader(bytes.data(), bytes.size(), format, message);
}

}  // namespace

int32_t SoundIdByName(const WCHAR* name) {
    if (!name) return 0;
    for (const BuiltIn& b : kBuiltIn)
        if (plat::CmpNoCaseAscii16(name, b.name) == 0) return b.id;
    return 0;
}

const WCHAR* SoundNameOf(int32_t id) {
    for (const BuiltIn& b : kBuiltIn)
        if (b.id == id) return b.name;
    return nullptr;
}

CTString SoundsFolder() {
    CTString folder = FindDataFolder(nullptr);
    folder.Append(u"/sounds");
    return folder;
}

namespace {

// Each built-in sound from folder/<name>.wav where that is present and good, else from its
// resource; false when one is in neither.
bool ReadBuiltInSounds(const WCHAR* folder, std::vector<Sound>& sounds, int32_t& folderCount) {
    sounds.assign(kBuiltInSlots, Sound());
    folderCount = 0;
    bool all = true;
    for (const BuiltIn& b : kBuiltIn) {
        // Id 2 shares the sound of id 1: Slot maps it there, so its own slot stays empty and does
        // not count as missing.
        if (b.id == 2) continue;
        Sound& slot = sounds[static_cast<size_t>(b.id)];
        if (folder && *folder) {
            CTString path(folder);
            path.Append(u"/");
            path.Append(b.name);
            path.Append(u".wav");
            if (LoadWaveFile(slot, path.c_str())) {
                ++folderCount;
                continue;
            }
        }
        // A bad or absent replacement file falls through to the resource. A failure here does not
        // end the loop, but Load drops the whole set for it.
        if (!LoadWaveResource(slot, b.resource)) all = false;
    }
    return all;
}

}  // namespace

void SoundSet::Open(bool allowed, bool soundEnabled, int32_t soundVolume) {
    Close();
    std::fill(std::begin(plays), std::end(plays), 0);
    totalPlays = lastId = lastRate = 0;
    thrustTimer = reachTimer = 0.0;
    randomState = 0;
    if (!allowed || !soundEnabled) {
        // Close leaves sounds read ahead alone, so without this they would stay in memory while
        // sound is off.
        readAhead_.reset();
        return;
    }
    Load(SoundsFolder().c_str(), true);
    // Has to follow Load, which creates the mixer; after a failed Load it does nothing.
    SetMasterVolume(soundVolume);
}

void SoundSet::ReadAhead(const WCHAR* folder) {
    auto read = std::make_unique<ReadSounds>();
    read->folder = CTString(folder);
    read->all = ReadBuiltInSounds(read->folder.c_str(), read->sounds, read->folderCount);
    // Kept even when a sound was missing: the all flag carries that result to Load, which then
    // leaves sound off without reading again.
    readAhead_ = std::move(read);
}

bool SoundSet::Load(const WCHAR* folder, bool startOutput) {
    Close();
    // Sounds read ahead are taken once, and only for the folder they came from.
    std::unique_ptr<ReadSounds> read = std::move(readAhead_);
    bool all = false;
    // The move above emptied readAhead_, so a different folder discards the early read and the
    // files are read afresh.
    if (read && read->folder == CTString(folder)) {
        sounds = std::move(read->sounds);
        folderCount = read->folderCount;
        all = read->all;
    } else {
        all = ReadBuiltInSounds(folder, sounds, folderCount);
    }
    if (!all) {
        sounds.clear();
        folderCount = 0;
        return false;
    }
    mixer = std::make_unique<Mixer>();
    group = mixer->ReserveGroup(kThrustGroupVoices);
    randomState = plat::TimeMs() | 1u;
    if (startOutput) {
        output = std::make_unique<AudioOutput>();
        output->Start(mixer.get());
    }
    enabled = 1;
    return true;
}

// Play counters, engine timers and readAhead_ survive, so Load can call this first and still find
// the sounds read ahead.
void SoundSet::Close() {
    enabled = 0;
    // The output thread reads the mixer and the sounds: it goes first.
    if (output) output->Stop();
    output.reset();
    mixer.reset();
    sounds.clear();
    packSounds.reset();
    group = -1;
    folderCount = 0;
}

// Null for a set that is not loaded and for ids outside 1 to 19, which includes the pack ids.
const Sound* SoundSet::Slot(int32_t id) const {
    if (id < 1 || id >= kBuiltInSlots || sounds.size() != static_cast<size_t>(kBuiltInSlots)) return nullptr;
    return &sounds[static_cast<size_t>(id == 2 ? 1 : id)];
}

// A linear congruential step, wrapping modulo 2 to the 32nd. The low bits of such a sequence
// repeat quickly (the lowest merely alternates), so callers shift right by 8 before taking a
// remainder.
uint32_t SoundSet::NextRandom() {
    randomState = randomState * 1664525u + 1013904223u;
    return randomState;
}

// Resolves the id to a sound, adjusts rate and volume, counts the play and only then asks the
// mixer. A rate of 0 stands for the sound's own rate.
int32_t SoundSet::Play(int32_t id, int32_t volume, int32_t pan, int32_t rate, int32_t looping, int32_t grouped) {
    const Sound* sound = nullptr;
    if (IsPackId(id)) {
        const std::vector<const Sound*>* list =
            packSounds ? &packSounds->lists[static_cast<size_t>(id - kPackSoundFirst)] : nullptr;
        if (!list || list->empty()) {
            // Even pack ids are knocks and odd ones breaks, as LoadPackSounds lays them out: 34
            // falls back to the knock, 35 to the smash. Replacing id also skips the rate scaling
            // below, which is for pack sounds only.
            id = (id & 1) ? kSmashId : kKnockId;
            sound = Slot(id);
        } else if (list->size() == 1) {
            sound = list->front();
        } else {
            sound = (*list)[(NextRandom() >> 8) % list->size()];
        }
    } else {
        sound = Slot(id);
    }
    if (IsEmpty(sound)) return -1;
    if (IsPackId(id) && rate != 0) {
        // Rates asked of a pack's sound are relative to the built-in knock.
        const Sound* knock = Slot(kKnockId);
        // With a knock of 22050 Hz, a requested rate of 11025 plays a 44100 Hz pack sound at
        // 22050: half speed, as it would be for the knock.
        if (knock && knock->sampleRate > 0)
            rate = static_cast<int32_t>(std::lround(static_cast<double>(sound->sampleRate) * rate / knock->sampleRate));
    }
    volume += VolumeOffset(id);
    if (IsVaried(id)) {
        const uint32_t g = NextRandom();
        const uint32_t f = NextRandom();
        // Variation only ever lowers the volume, by 0 to 150.
        volume -= static_cast<int32_t>((f >> 8) % 151);
        const double base = rate != 0 ? rate : sound->sampleRate;
        // The remainder runs from 0 to 1200, so the factor lies between 0.94 and 1.06: a base of
        // 20000 ends between 18800 and 21200.
        rate = static_cast<int32_t>(std::lround(base * (1.0 + (static_cast<double>((g >> 8) % 1201) - 600.0) / 10000.0)));
    }
    // Ids without a sound have returned by now, leaving 1 to 19 and 32 to 47, which fit the
    // kSoundIds counters.
    ++plays[id];
    ++totalPlays;
    lastId = id;
    lastRate = rate != 0 ? rate : sound->sampleRate;
    if (!mixer) return -1;
    if (!grouped) return mixer->Play(sound, volume, pan, rate, looping);
    // A grouped play ignores looping and yields no voice to hold, which is why StartLoop plays
    // ungrouped.
    mixer->PlayInGroup(group, sound, volume, pan, rate);
    return -1;
}

// Unlike Play, an empty pack list gives null here, with no built-in knock or smash in its place.
const Sound* SoundSet::SoundFor(int32_t id) const {
    if (IsPackId(id)) {
        if (!packSounds) return nullptr;
        const auto& list = packSounds->lists[static_cast<size_t>(id - kPackSoundFirst)];
        return list.empty() ? nullptr : list.front();
    }
    return Slot(id);
}

void SoundSet::SetMasterVolume(int32_t volume) {
    if (!mixer) return;
    // A volume of 50 becomes 0.5 here and a gain of 0.25 below.
    const float x = static_cast<float>(std::min(static_cast<uint32_t>(volume), 100u)) / 100.0f;
    mixer->SetMasterGain(std::clamp(x * x, 0.0f, 1.0f));
}

CTString SoundSet::Describe() const {
    CTString text;
    if (!enabled) {
        text = u"Disabled";
        return text;
    }
    text = output ? output->StatusText() : CTString(u"Enabled");
    if (folderCount > 0) {
        CTString more;
        more.Format(u", %d sound%s from the sounds folder", folderCount, folderCount == 1 ? u"" : u"s");
        text.Append(more);
    }
    return text;
}

void SoundSet::LoadPackSounds(const std::vector<SoundRecord>& entries, const PackContext* pack, const WCHAR* packId) {
    if (!enabled || sounds.empty()) return;
    if (!packSounds) {
        if (entries.empty()) return;
        packSounds = std::make_unique<PackSoundStore>();
    }
    // Cleared even when the new pack brings no sounds, so the previous pack's are no longer
    // picked. The cache is kept, since voices may still be playing from it.
    for (auto& list : packSounds->lists) list.clear();
    // Each entry takes two lists, so at most 8 entries are used. Entry 1 fills lists 2 and 3,
    // which are ids 34 and 35.
    const size_t kinds = std::min<size_t>(entries.size(), kPackSoundLists / 2);
    for (size_t k = 0; k < kinds; ++k) {
        const std::vector<CTString>* files[2] = {&entries[k].knock, &entries[k].breaks};
        for (size_t which = 0; which < 2; ++which) {
            for (const CTString& file : *files[which]) {
                std::vector<uint8_t> bytes;
                CTString message;
                if (!ReadPackSound(pack, file, bytes, message)) {
                    CTString line;
                    line.Format(u"FYQ: the pack's sound %s %s\n", file.c_str(), message.c_str());
                    plat::DebugOutput(line.View());
                    continue;
                }
                // Size and content hash belong to the key, so a file changed under the same name
                // is decoded again instead of giving the old sound.
                CTString key;
                key.Format(u"%s/%s/%u/%u", packId ? packId : u"", file.c_str(), static_cast<uint32_t>(bytes.size()),
                           Fnv1a32(kFnv1aBasis, bytes.data(), bytes.size()));
                const std::u16string name(key.View());
                auto found = packSounds->cache.find(name);
                if (found == packSounds->cache.end()) {
                    auto decoded = std::make_unique<Sound>();
                    if (!LoadWaveFromMemory(*decoded, bytes.data(), bytes.size())) {
                        CTString line;
                        line.Format(u"FYQ: the pack's sound %s passed its check but could not be decoded\n", file.c_str());
                        plat::DebugOutput(line.View());
                        continue;
                    }
                    ++packSounds->decoded;
                    found = packSounds->cache.emplace(name, std::move(decoded)).first;
                }
                // The list only borrows the pointer: the cache owns the sound, and its address
                // holds as the map grows. A file named twice is listed twice, and so is picked
                // more often.
                packSounds->lists[2 * k + which].push_back(found->second.get());
            }
        }
    }
}

// Counts places in the lists, so a file listed twice counts twice though it is cached once.
int32_t SoundSet::PackSoundCount() const {
    if (!packSounds) return 0;
    int32_t count = 0;
    for (const auto& list : packSounds->lists) count += static_cast<int32_t>(list.size());
    return count;
}

SoundLoop SoundSet::StartLoop(int32_t id, int32_t volume, int32_t pan) {
    SoundLoop loop;
    loop.id = id;
    loop.voice = Play(id, volume, pan, 0, 1, 0);
    if (loop.voice >= 0 && mixer) {
        // The output thread also works on the voices, so this one is read under the mixer's lock.
        // The sequence tells this start from a later use of the same voice; it is 0 if the sound
        // has already ended.
        std::lock_guard<std::mutex> hold(mixer->lock);
        const Voice& v = mixer->voices[loop.voice];
        loop.sequence = v.active ? v.sequence : 0;
    }
    return loop;
}

void SoundSet::MoveLoop(const SoundLoop& loop, int32_t volume, int32_t pan) {
    if (!mixer || loop.voice < 0) return;
    // Play added the id's offset at the start, so it is added again; otherwise moving a loop of id
    // 18 would make it louder by 900.
    mixer->MoveVoice(loop.voice, loop.sequence, volume + VolumeOffset(loop.id), pan);
}

void SoundSet::StopLoop(SoundLoop& loop) {
    if (mixer && loop.voice >= 0) mixer->StopVoice(loop.voice, loop.sequence);
    // With voice back at -1, a second stop or a late move does nothing.
    loop = SoundLoop();
}

IWorldSoundOutput* InstallWorldSoundOutput() { return SetWorldSoundOutput(&g_Bridge); }
