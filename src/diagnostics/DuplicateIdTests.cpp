/*
 * Writes small level packs to a temporary folder, loads them through Catalogue and checks how
 * repeated ids are settled: the earlier holder wins. A repeated level id puts that one level on
 * the refused list, while a repeated pack id keeps the whole pack from opening. The order of paths
 * decides the pack indices, so the expected numbers depend on the order in which the packs are
 * written. A second catalogue is loaded after one more pack is added, and the folders are removed
 * at the end.
 */
#include "diagnostics/DuplicateIdTests.h"

#include <string>
#include <vector>

#include "content/Catalogue.h"
#include "content/RawFiles.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "foundation/TString.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

const WCHAR* const kIdA = u"11111111-1111-4111-8111-111111111111";
const WCHAR* const kIdB = u"22222222-2222-4222-8222-222222222222";
const WCHAR* const kIdC = u"33333333-3333-4333-8333-333333333333";

// A failed write is not reported here; it shows up later as a pack or level missing from the
// counts.
void WriteText(const CTString& path, const std::string& text) {
    CTString message;
    WriteFileBytes(path.c_str(), text.data(), text.size(), message);
}

// A pack folder under root: pack.json when there is an id, and one level document per id.
CTString WriteTestPack(const CTString& root, const WCHAR* name, const WCHAR* title, const WCHAR* id,
                       const std::vector<const WCHAR*>& levelIds) {
    const CTString path = Join(root, name);
    // The root has to exist before the pack folder inside it. Later packs find it already there,
    // and the result is not looked at.
    plat::fs::CreateDir(root.View());
    plat::fs::CreateDir(path.View());
    // A null id leaves pack.json out, which is how the fallback to the folder's name is exercised.
    // The title goes unused in that case.
    if (id != nullptr) {
        WriteText(Join(path, u"pack.json"),
                  plat::FormatA("{ \"format\": \"fyq-pack\", \"version\": 1, \"id\": \"%S\", \"title\": \"%S\" }\n", id,
                                title));
    }
    for (size_t i = 0; i < levelIds.size(); ++i) {
        CTString file;
        // Files are lettered from level-a by position. The clean-up in RunDuplicateIdTest knows
        // just level-a and level-b, so a pack with a third level needs that list extended.
        file.Format(u"level-%c.fyq.json", static_cast<WCHAR>(u'a' + i));
        WriteText(Join(path, file.c_str()),
                  plat::FormatA("{ \"format\": \"fyq-level\", \"version\": 1, \"id\": \"%S\", \"name\": \"%S\", "
                                "\"size\": [3, 3], \"grid\": [[0,0,0],[0,4,0],[0,0,0]] }\n",
                                levelIds[i], levelIds[i]));
    }
    return path;
}

// A null refusal counts as no match, so callers can pass one without checking. The pack is the one
// whose level was turned away, and otherPack is the one already holding the id.
bool SameRefusal(const RefusedLevel* refusal, const WCHAR* id, int32_t pack, int32_t otherPack) {
    return refusal != nullptr && refusal->id == id && refusal->pack == pack && refusal->otherPack == otherPack;
}

}  // namespace

void RunDuplicateIdTest() {
    ReportPrintf("\n27. two packs with the same level id\n");

    const CTString root = CTString(std::u16string_view(SelfTestTempPath())).Append(u"fyq-selftest-dup");
    std::vector<CTString> paths;
    paths.push_back(WriteTestPack(root, u"a", u"Pack A", kIdA, {u"dup", u"only-a"}));
    paths.push_back(WriteTestPack(root, u"b", u"Pack B", kIdB, {u"dup", u"only-b"}));
    paths.push_back(WriteTestPack(root, u"c", u"Pack C", kIdC, {u"twice", u"twice"}));
    paths.push_back(WriteTestPack(root, u"d", nullptr, nullptr, {u"only-d"}));

    Catalogue* first = new Catalogue;
    first->LoadFromPaths(paths);

    CheckNear("four packs open", GetOpenPackCount(*first), 4, 0);
    CheckFlag("a pack with no pack.json takes its folder's name as its id", first->PackAt(3).id == u"d", 1);
    CheckFlag("and its level is listed", first->FindLevel(u"only-d") != nullptr, 1);
    const int32_t listed = static_cast<int32_t>(first->levels.GetCount());
    // The four packs hold 2 + 2 + 2 + 1 = 7 levels. The second dup and the second twice are
    // refused, which leaves five.
    CheckNear("five levels listed", listed, 5, 0);
    CheckNear("and two refused", GetRefusedLevelCount(*first), 2, 0);
    ReportPrintf("       %d listed, %d refused\n", listed, GetRefusedLevelCount(*first));

    const CLevelObject* dup = first->FindLevel(u"dup");
    CheckFlag("the listed dup is there", dup != nullptr, 1);
    CheckFlag("and it is the earlier pack's", dup != nullptr && dup->pack == 0, 1);
    CheckFlag("each pack's own level is listed",
              first->FindLevel(u"only-a") != nullptr && first->FindLevel(u"only-b") != nullptr, 1);

    // Entries are fetched only when there are exactly two. Otherwise both pointers stay null and
    // the checks below fail without indexing past the list.
    const bool twoRefused = GetRefusedLevelCount(*first) == 2;
    const RefusedLevel* r0 = twoRefused ? GetRefusedLevel(*first, 0) : nullptr;
    const RefusedLevel* r1 = twoRefused ? GetRefusedLevel(*first, 1) : nullptr;
    if (twoRefused) {
        ReportPrintf("       refused: %S from pack %d (taken by pack %d), %S from pack %d (taken by pack %d)\n",
                     r0->id.c_str(), r0->pack, r0->otherPack, r1->id.c_str(), r1->pack, r1->otherPack);
    }
    CheckFlag("the refused dup is the later pack's", SameRefusal(r0, u"dup", 1, 0), 1);
    CheckFlag("a duplicate within one pack is refused too", SameRefusal(r1, u"twice", 2, 2), 1);

    int32_t misnumbered = 0;
    int32_t place = 1;
    // Numbers must follow list order from 1. If a refused level used one up, the second dup would
    // take 3 and only-b, third in the list, would carry 4.
    for (CLinkedListObject* node = first->levels.GetHead(); node != nullptr; node = node->next, ++place) {
        if (static_cast<CLevelObject*>(node)->number != place) ++misnumbered;
    }
    CheckNear("the listed levels are numbered without gaps", misnumbered, 0, 0);
    CheckFlag("the winning pack has its title", GetCatalogueText(first->PackAt(0)) == u"Pack A", 1);

    // Reuses pack A's id under a new title and folder, at the end of the list. The refused count
    // must stay at 2, since only-e is dropped with its pack and not refused as a level.
    paths.push_back(WriteTestPack(root, u"e", u"Pack A Again", kIdA, {u"only-e"}));
    Catalogue* second = new Catalogue;
    second->LoadFromPaths(paths);
    CheckNear("a repeated pack id does not open a fifth pack", GetOpenPackCount(*second), 4, 0);
    CheckFlag("and its level is not listed", second->FindLevel(u"only-e") == nullptr, 1);
    CheckNear("and nothing is refused over it", GetRefusedLevelCount(*second), 2, 0);
    CheckFlag("the packs that opened are the earlier ones",
              GetCatalogueText(second->PackAt(0)) == u"Pack A" && second->PackAt(3).id == u"d", 1);
    delete second;

    for (const CTString& path : paths) {
        // Files go before their folder, because a folder must be empty to be removed. Some of
        // these names do not exist, such as pack.json in d or level-b in e, and those deletions
        // simply do nothing.
        for (const WCHAR* name : {u"pack.json", u"level-a.fyq.json", u"level-b.fyq.json"}) {
            plat::fs::Delete(Join(path, name).View());
        }
        plat::fs::RemoveDir(path.View());
    }
    plat::fs::RemoveDir(root.View());
    delete first;
}
