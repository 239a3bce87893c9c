/*
 * Copies the json, png and bmp files of the current pack into a temporary folder, exports the copy
 * to one file and compares the level hashes read from both. It then alters the copy one file at a
 * time and counts how many levels no longer match the list taken before. That list, `a`, is the
 * running baseline: it is read again after a change that moved hashes, before the next change is
 * made. The source pack is only read, and what is written goes under the temp path and is deleted
 * at the end.
 */
#include "diagnostics/LevelIdentityTests.h"

#include <unistd.h>

#include <memory>
#include <vector>

#include "content/Catalogue.h"
#include "content/OpenPacks.h"
#include "content/PackArchive.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "net/Lockstep.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "world/LevelArt.h"

namespace {

struct LevelIdentity {
    CTString id;
    uint32_t hash = 0;
};

// Builds a new catalogue on each call and loads just the one path, so the hashes come from the
// files as they stand now and not from a catalogue loaded before an edit.
std::vector<LevelIdentity> IdentitiesOf(const CTString& path) {
    Catalogue catalogue(std::vector<CTString>{});
    catalogue.LoadSinglePack(path);
    std::vector<LevelIdentity> out;
    for (CLinkedListObject* e = catalogue.levels.GetHead(); e; e = e->next) {
        const auto* level = static_cast<const CLevelObject*>(e);
        out.push_back({level->id, catalogue.LevelContentHash(level)});
    }
    return out;
}

// Levels of the first list with no entry of the second of the same id and hash.
int32_t Moved(const std::vector<LevelIdentity>& first, const std::vector<LevelIdentity>& second) {
    int32_t moved = 0;
    for (const LevelIdentity& a : first) {
        bool found = false;
        // Id and hash have to match in the same entry. Levels that only the second list has are
        // not counted, which is why the caller compares the two sizes first.
        for (const LevelIdentity& b : second) found = found || (a.id == b.id && a.hash == b.hash);
        if (!found) ++moved;
    }
    return moved;
}

// One more newline changes a file's bytes while JSON still parses to the same values, so a hash
// that moves was taken over more than the parsed content.
void AppendNewline(const CTString& path) {
    plat::fs::File file = plat::fs::OpenAppend(path.View());
    file.Write("\n", 1);
}

// The size test has to come first: for a shorter name the unsigned difference would wrap and
// substr would throw. "A.PNG" against ".png" compares from 5 - 4 = 1.
bool EndsWithNoCase(const std::u16string& name, const char16_t* suffix) {
    const std::u16string tail(suffix);
    return name.size() >= tail.size() &&
           plat::CmpNoCaseAscii16(name.substr(name.size() - tail.size()).c_str(), tail.c_str()) == 0;
}

}  // namespace

void RunLevelIdentityTest() {
    ReportPrintf("\n27b. a level's identity on the wire is what it is made of\n");
    auto current = std::make_unique<Catalogue>();
    const CTString source = current->CurrentPackPath();
    if (source.IsEmpty() || current->levels.GetCount() < 2) {
        ReportPrintf("       (no levels folder with two levels in it - nothing to measure)\n");
        return;
    }
    const CTString temp{std::u16string_view(SelfTestTempPath())};
    CTString folder, file;
    // The process id keeps two self-tests running at once out of each other's files.
    folder.Format(u"%sfyq-selftest-content-%u", temp.c_str(), static_cast<unsigned>(::getpid()));
    file.Format(u"%s.fyqpack", folder.c_str());
    plat::fs::CreateDir(folder.View());
    std::vector<CTString> written;
    for (const plat::fs::DirEntry& entry : plat::fs::List(source.View())) {
        if (entry.isDir) continue;
        if (!EndsWithNoCase(entry.name, u".json") && !EndsWithNoCase(entry.name, u".png") &&
            !EndsWithNoCase(entry.name, u".bmp"))
            continue;
        std::string bytes, message;
        if (!plat::fs::ReadFile(Join(source, entry.name).View(), 1ull << 30, bytes, message)) continue;
        const CTString copy = Join(folder, entry.name);
        plat::fs::WriteFileReplacing(copy.View(), bytes, message);
        written.push_back(copy);
    }
    std::vector<PackEntry> entries;
    CTString message;
    const bool exported = ListFolderEntries(entries, folder.c_str(), message) && SavePackFile(entries, file.c_str(), message);
    CheckFlag("the copy of the pack exports to one file", exported, 1);

    std::vector<LevelIdentity> a = IdentitiesOf(folder);
    const std::vector<LevelIdentity> b = IdentitiesOf(file);
    ReportPrintf("       %d level(s) in a copy of %S\n", static_cast<int32_t>(a.size()), source.c_str());
    CheckNear("the folder and its export list the same levels", static_cast<double>(b.size()),
              static_cast<double>(a.size()), 0);
    CheckNear("and hash every one of them the same", Moved(a, b), 0, 0);
    int32_t alike = 0;
    // Starting j at i + 1 takes each pair once, so three levels with one hash count as 3.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = i + 1; j < a.size(); ++j) alike += a[i].hash == a[j].hash ? 1 : 0;
    CheckNear("no two levels hash alike", alike, 0, 0);

    const CTString stray = Join(folder, u"stray-picture.png");
    std::string writeMessage;
    plat::fs::WriteFileReplacing(stray.View(), "not read by anything", writeMessage);
    CheckNear("a picture in the folder that nothing names moves nothing", Moved(a, IdentitiesOf(folder)), 0, 0);

    {
        // Given only the copy's folder, this catalogue can't pick a level of the source pack. The
        // block ends its life before the hashes are read again.
        Catalogue alone(std::vector<CTString>{folder});
        if (const auto* first = static_cast<const CLevelObject*>(alone.levels.GetHead()))
            AppendNewline(Join(folder, first->file.View()));
    }
    CheckNear("one level's file changed moves that level alone", Moved(a, IdentitiesOf(folder)), 1, 0);
    // Without this new baseline the level just changed would count as moved in the next check,
    // even if the picture had no effect on it.
    a = IdentitiesOf(folder);

    {
        Catalogue alone(std::vector<CTString>{folder});
        const std::vector<CTString> pictures = ListTilesetImageEntries(alone.PackTilesetAt(0), alone.PackAt(0).context);
        ReportPrintf("       the plane is read from %d file(s)%s%S\n", static_cast<int32_t>(pictures.size()),
                     pictures.empty() ? "" : ", the first ", pictures.empty() ? u"" : pictures[0].c_str());
        if (!pictures.empty()) {
            AppendNewline(Join(folder, pictures[0].View()));
            CheckNear("a picture the plane reads, changed, moves every level", Moved(a, IdentitiesOf(folder)),
                      static_cast<double>(a.size()), 0);
            a = IdentitiesOf(folder);
        }
    }
    AppendNewline(Join(folder, u"classic.tiles.json"));
    CheckNear("the tileset changed moves every level", Moved(a, IdentitiesOf(folder)), static_cast<double>(a.size()), 0);
    // The pack and level names are the same in both calls, so only the content argument can make
    // the results differ.
    CheckFlag("the lockstep's level hash takes the content in",
              ComputeLevelHash(u"pack", u"level", 1) != ComputeLevelHash(u"pack", u"level", 2), 1);

    // The files go before their folder. The stray picture isn't in `written`, so it has its own
    // line.
    for (const CTString& path : written) plat::fs::Delete(path.View());
    plat::fs::Delete(stray.View());
    plat::fs::RemoveDir(folder.View());
    plat::fs::Delete(file.View());
}
