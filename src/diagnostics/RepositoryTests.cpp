#include "diagnostics/RepositoryTests.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content/CanonicalPack.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "content/LocalPackEdition.h"
#include "content/OpenPacks.h"
#include "content/PackArchive.h"
#include "content/Tileset.h"
#include "diagnostics/LockstepTestMachines.h"
#include "diagnostics/RealServerChain.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "diagnostics/ScreensBuiltTests.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "diagnostics/SelfTestWait.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/JsonLayer.h"
#include "platform/LogText.h"
#include "net/Lockstep.h"
#include "online/Identity.h"
#include "online/HttpRequest.h"
#include "online/LocalRepository.h"
#include "online/Moderation.h"
#include "online/PackApproval.h"
#include "online/PackEditions.h"
#include "online/PublishedPack.h"
#include "online/Publishing.h"
#include "online/ServerAddress.h"
#include "online/PackRepository.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"

namespace {

const char* const kMinimalId = "00000000-0000-4000-8000-000000000001";
const char* const kBasePackId = "ca894f32-3e64-4ac2-b503-087c9439dbf5";

// The UTF-16 temporary lives until the end of the full expression, so the view stays valid while
// the CTString is built from it.
CTString Wide(const std::string& text) { return CTString(std::u16string_view(plat::Utf8ToUtf16(text))); }

CTString Join(const CTString& folder, const char* name) {
    CTString path = folder;
    path.Append(u"/");
    path.Append(Wide(name));
    return path;
}

// Starts from the tree's folder alone and merges the player's files into it, so which copy wins
// and in what order is decided by MergePackSources.
std::vector<CTString> ChooseSources(const CTString& treeFolder, const std::vector<CTString>& player) {
    std::vector<CTString> list{treeFolder};
    MergePackSources(list, player);
    return list;
}

// The order of the list counts, the case of the paths does not.
bool SameSourceList(const std::vector<CTString>& list, const std::vector<CTString>& expected) {
    if (list.size() != expected.size()) return false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (plat::CmpLocaleNoCase16(list[i].c_str(), expected[i].c_str()) != 0) return false;
    }
    return true;
}

// Filled by position in TestLevelRepository, so the fields and that initialiser must keep the same
// order.
struct PackFiles {
    CTString x10, x12, x11, a20, y, base, z;
};

// The pack holds a pack.json and nothing else, which is enough for choosing between copies. The
// error text is dropped; a file that failed to save shows up as a wrong list later.
bool SaveTestPack(const CTString& path, const char* id, const char* title, const char* edition) {
    std::vector<PackEntry> entries;
    AddTestPackJson(entries, id, title, edition);
    CTString message;
    return SavePackFile(entries, path.c_str(), message);
}

// Works through one set of packs while session paths are set and cleared. SetPackPath changes
// state outside this function, so each check builds on the ones before it and they can't be
// reordered freely.
void CheckChosenCopies(const CTString& root, const PackFiles& f) {
    CTString tree = Join(root, "root");
    plat::fs::CreateDir(tree.View());
    std::vector<PackEntry> treeEntries;
    // No edition is given here, while the player's copy of the same id states 2.0: the tree's copy
    // has to win by its place, not by its number.
    AddTestPackJson(treeEntries, "00000000-0000-4000-8000-0000000000a2", "Anchor", nullptr);
    CTString message;
    WriteEntriesToFolder(treeEntries, tree.c_str(), message);
    const std::vector<CTString> player{f.x10, f.x12, f.x11, f.a20, f.y, f.base};

    ClearPackPaths();
    // Expected order: the base pack, though its title Quorvane would sort after Anvil; then Anchor
    // from the tree, Anvil, and Xylophone once, as 1.2 out of 1.0, 1.2 and 1.1.
    std::vector<CTString> chosen = ChooseSources(tree, player);
    ReportPrintf("       chosen: %d source(s)\n", static_cast<int>(chosen.size()));
    CheckFlag("of three copies of one pack the highest edition is listed; the tree's pack before the player's; by "
              "title; the base first",
              SameSourceList(chosen, {f.base, tree, f.y, f.x12}), 1);
    // Edition 1.1 now stands in for 1.2, which shows that a session's path overrides the rule of
    // the highest edition.
    SetPackPath(Wide("00000000-0000-4000-8000-0000000000a1"), f.x11);
    CheckFlag("a session's pack is listed in place of the player's copy of it, older or not",
              SameSourceList(ChooseSources(tree, player), {f.base, tree, f.y, f.x11}), 1);
    // The path set for Xylophone is still in force, so the expected list has both replacements.
    SetPackPath(Wide("00000000-0000-4000-8000-0000000000a2"), f.a20);
    CheckFlag("and in place of the tree's", SameSourceList(ChooseSources(tree, player), {f.base, f.a20, f.y, f.x11}), 1);
    // This pack was saved to disk but left out of the player's list, so only the session's path
    // can bring it in. Zither sorts last by title.
    SetPackPath(Wide("00000000-0000-4000-8000-0000000000a4"), f.z);
    CheckFlag("and one this machine has no copy of is listed with them",
              SameSourceList(ChooseSources(tree, player), {f.base, f.a20, f.y, f.x11, f.z}), 1);
    // Without this the session's paths would carry over into the checks that follow and into
    // whatever runs after this test.
    ClearPackPaths();
    CheckFlag("and gone with the session", SameSourceList(ChooseSources(tree, player), {f.base, tree, f.y, f.x12}), 1);

    CTString id;
    Edition edition;
    const bool read = ReadLocalPackEdition(f.x12, id, edition, nullptr);
    CheckFlag("a pack's id and edition are read from its pack.json alone",
              read && id == u"00000000-0000-4000-8000-0000000000a1" && edition.major == 1 && edition.minor == 2, 1);

    CTString levels = Join(root, "levels");
    plat::fs::CreateDir(levels.View());
    std::vector<PackEntry> baseEntries;
    AddTestPackJson(baseEntries, kBasePackId, "Quorvane", "1.0");
    WriteEntriesToFolder(baseEntries, levels.c_str(), message);
    // The base pack's id is in here twice, as a folder and as a file. With nothing to merge, the
    // list must come back unchanged: neither copy dropped, and the folder still first.
    std::vector<CTString> tree2{levels, tree, f.base};
    MergePackSources(tree2, {});
    CheckFlag("a tree's base pack folder stays first with its own export beside it",
              SameSourceList(tree2, {levels, tree, f.base}), 1);
    // Each folder holds just its pack.json, which has to go before the folder can. Both must be
    // gone for the root to be removed at the end of TestLevelRepository.
    for (const CTString& folder : {levels, tree}) {
        plat::fs::Delete(Join(folder, "pack.json").View());
        plat::fs::RemoveDir(folder.View());
    }
}

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Steps with the servers: downloads checked one by one, then the repository worker.
void CheckFetching(const RepositoryPack& listed, const std::vector<uint8_t>& pack, const CTString& kept) {
    std::vector<uint8_t> corrupt = pack;
    // Flips one bit and keeps the length, so the size still agrees and only the digest can give
    // the change away. The pack must not be empty, or this index is out of range; the caller
    // checks that.
    corrupt[corrupt.size() / 3] ^= 0x10;
    TestHttpServer serverA, serverB;
    const std::string download = "/download/packs/" + listed.revision + ".fyqpack";
    serverA.SetRoute(download, 200, Text(pack));
    serverA.SetRoute("/api/v1/revisions/" + listed.revision, 200, ListedPackJson(listed));
    serverA.SetRoute("/api/v1/packs", 200, PackListText(listed));
    // The second server offers the altered bytes at the same path, so the record handed to
    // DownloadPack is the true one and just the body differs.
    serverB.SetRoute(download, 200, Text(corrupt));
    if (!serverA.Start() || !serverB.Start()) {
        ReportPrintf("  [%s] %-46s got %-5s  want %s\n", "FAIL", "two servers on 127.0.0.1", "FALSE", "TRUE");
        return;
    }
    const CTString urlA = Wide(plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(serverA.Port())));
    const CTString urlB = Wide(plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(serverB.Port())));

    CTString message;
    bool ok = DownloadPack(urlB, listed, nullptr, nullptr, message);
    ReportPrintf("       a byte changed on the way: %S\n", message.c_str());
    // The absence of the file means something only while no download has succeeded, so the
    // refusals come before the fetch that is meant to work.
    CheckFlag("a pack with a byte changed on the way is refused, and nothing is written",
              !ok && !plat::fs::Exists(kept.View()), 1);

    IdentityKey stranger;
    CTString error;
    RepositoryPack unpinned;
    // The record is right in everything but its signer. The result is kept in made because a
    // failed key or signature would also lead to a refusal, and the check would then pass for the
    // wrong reason.
    const bool made = GenerateIdentityKey(stranger, error) && MakeListedPack(unpinned, kMinimalId, pack, 1, 0, &stranger);
    // Comparing the server's count before and after shows that the refusal came without a request,
    // not after a download.
    const int askedBefore = serverA.RequestCount();
    ok = DownloadPack(urlA, unpinned, nullptr, nullptr, message);
    CheckFlag("one approved by a key the game does not pin is refused before anything is asked for",
              made && !ok && serverA.RequestCount() == askedBefore, 1);

    RepositoryPack shorter;
    MakeListedPack(shorter, kMinimalId, pack, 1, 0, nullptr);
    // Changed after signing, so the approval still holds and the bytes are the right ones. A pack
    // of 900 bytes would be listed as 899, and the server's last byte is the one too many.
    shorter.size = pack.size() - 1;
    ok = DownloadPack(urlA, shorter, nullptr, nullptr, message);
    CheckFlag("and a server sending more than it said is refused as it sends it", !ok && !plat::fs::Exists(kept.View()),
              1);

    std::atomic<uint64_t> progress{0};
    // The first download meant to succeed. The file is hashed again from disk, so the check covers
    // what was written and not just what was received.
    ok = DownloadPack(urlA, listed, &progress, nullptr, message);
    std::string keptHex;
    Sha256FileHex(kept, keptHex, error);
    CheckFlag("the revision itself is fetched, counted, and kept under its own name",
              ok && progress.load() == pack.size() && keptHex == listed.revision, 1);
    // Removed so that the worker's download below has to fetch the file again; a copy left here
    // would satisfy its check.
    plat::fs::Delete(kept.View());

    PackRepository repository;
    repository.Refresh(urlA);
    // Refresh only starts the request, and the answer comes from the worker's thread, so the
    // listing is polled until it is marked as answered.
    bool waited = WaitUntil([&] { return repository.Snapshot().answered; });
    RepositoryListing listing = repository.Snapshot();
    CheckFlag("the library asks for the catalog on its thread, and reads it",
              waited && listing.packs.size() == 1 && listing.packs[0].revision == listed.revision &&
                  listing.packs[0].edition.ToText() == "1.0" && listing.packs[0].levels.size() == 1,
              1);

    std::vector<RepositoryPack> arrived;
    // Each poll adds what the worker has finished and tells whether anything has come at all. The
    // list must be emptied between the two fetches, or the record from the first would end the
    // second wait at once.
    auto anyArrived = [&] {
        for (RepositoryPack& record : repository.TakeFetched()) arrived.push_back(std::move(record));
        return !arrived.empty();
    };
    // An empty listing has no first pack to index. The wait then runs out and the check after it
    // fails, instead of the test crashing.
    if (!listing.packs.empty()) repository.Download(urlA, listing.packs[0]);
    WaitUntil(anyArrived);
    CheckFlag("and fetches a pack from it, saying so once it is here",
              arrived.size() == 1 && arrived[0].revision == listed.revision && plat::fs::Exists(kept.View()), 1);
    plat::fs::Delete(kept.View());
    arrived.clear();

    // Only the hash is given here, so the worker needs the server's revisions route to learn the
    // size and approval before it can download. The file this leaves is not deleted:
    // CheckFetchedLevelHashes loads it.
    repository.FetchAndDownload(urlA, listed.revision);
    WaitUntil(anyArrived);
    CheckFlag("and a revision named by its hash alone, as a lobby names the host's, asking the server what it is first",
              arrived.size() == 1 && plat::fs::Exists(kept.View()), 1);

    // Has the 64 hex digits of a SHA-256 digest, so it is well formed, but the server has no route
    // for it.
    const std::string unknown(64, 'a');
    repository.FetchAndDownload(urlA, unknown);
    // Being inactive isn't enough to end the wait, as a request that has not begun may look the
    // same; there must also be a result, either the missing mark or a message.
    WaitUntil([&] {
        PackStatus status = repository.StatusOfId(unknown);
        return !status.active && (status.missing || !status.message.IsEmpty());
    });
    PackStatus status = repository.StatusOfId(unknown);
    CheckFlag("and says so when the repository has no such revision",
              !status.active && status.missing && status.message == u"the repository does not have it", 1);
    // The worker is stopped ahead of the servers it talks to.
    repository.Stop();
    serverA.Stop();
    serverB.Stop();
}

// The level's identity as the lobby compares it between machines.
uint32_t LobbyLevelHash(Catalogue& catalogue, const CLevelObject& level) {
    // The path a pack was loaded from is not among the inputs, which is what lets a folder and a
    // downloaded file give the same hash.
    return ComputeLevelHash(catalogue.PackAt(level.pack).id, level.id, catalogue.TilesetHash(&level));
}

// Gives the folder's level hash, which the lobby step sends.
uint32_t CheckFetchedLevelHashes(const CTString& minimal, const CTString& kept, const std::string& revision) {
    // Loads the source folder and the fetched file into a catalogue each, so neither can answer
    // for the other. The fetched file is the one CheckFetching left behind; if that step was
    // skipped, the checks here fail.
    Catalogue folder(std::vector<CTString>{});
    folder.LoadSinglePack(minimal);
    Catalogue fetched(std::vector<CTString>{});
    fetched.LoadSinglePack(kept);
    CLevelObject* one = folder.FindLevel(u"tiny");
    CLevelObject* two = fetched.FindLevel(u"tiny");
    const uint32_t first = one ? LobbyLevelHash(folder, *one) : 0;
    // The two fallbacks differ on purpose: if the level is missing on both sides, 0 against 1
    // still fails the comparison.
    const uint32_t second = two ? LobbyLevelHash(fetched, *two) : 1;
    ReportPrintf("       the folder's level hashes %08X, the fetched copy's %08X\n", first, second);
    CheckFlag("a fetched revision hashes as the folder it was published from, so the lobby takes one for the other",
              first == second, 1);
    // Index 0 is the one pack each catalogue has loaded. The folder's digest must equal the hash
    // of the canonical archive written from its entries, which is how the revision was made.
    CheckFlag("and both are the revision they are named for",
              folder.PackDigest(0) == revision && fetched.PackDigest(0) == revision, 1);
    return first;
}

// A host names the level by its hash and its pack's revision, which a joiner lacking it fetches.
void CheckLobbyNamesRevision(uint32_t levelHash, const std::string& revision) {
    // Both machines take their time from this variable and not from a real clock.
    uint32_t clock = 1000;
    LockstepTestPair machines;
    CLockstep& host = *machines.host;
    CLockstep& joiner = *machines.client;
    host.SetPlayerName(u"Host");
    joiner.SetPlayerName(u"Client");
    host.Host(8, u"pack-id", u"", 4242, false, clock);
    joiner.Join(machines.hostLink->GetAddress(), clock);
    // Gives the join time to complete, so that the level set below is sent to a joiner already in
    // the lobby.
    TickBoth(host, joiner, clock, 40);

    const CTString pack = Wide(kMinimalId);
    host.SetLevel(pack, u"tiny", levelHash, revision);
    TickBoth(host, joiner, clock, 40);
    CheckFlag("the lobby tells a joiner the level's hash and its pack's revision",
              joiner.GetLevelText() == u"tiny" && joiner.GetLevelHash() == levelHash &&
                  joiner.GetPackRevision() == revision,
              1);
    // A different hash shows that the second message has arrived, and the empty revision must
    // replace the one sent before. Were the old one kept, the joiner would go and fetch a pack
    // that is not the host's.
    host.SetLevel(pack, u"tiny", levelHash + 1, "");
    TickBoth(host, joiner, clock, 40);
    CheckFlag("and a host's copy with no revision - an edit of its own - carries none",
              joiner.GetLevelHash() == levelHash + 1 && joiner.GetPackRevision().empty(), 1);
    joiner.LeaveSession();
    host.LeaveSession();
}

// Both picture rules of pack tilesets, when the minimal pack has its picture.
void CheckPictureRules(const std::vector<PackEntry>& entries) {
    const PackEntry* tiles = FindPackEntry(entries, u"tiles.png");
    if (tiles == nullptr) return;
    // States one size for both the picture and the plane and reports whether it loaded. The source
    // only points at the entry's bytes, so entries must outlive the call; the plane is released
    // whether or not the load succeeded.
    auto load = [&](int32_t w, int32_t h) {
        AtlasImageSource source;
        source.path = u"tiles.png";
        source.bytes = tiles->bytes.data();
        source.byteCount = tiles->bytes.size();
        source.width = w;
        source.height = h;
        AtlasPlane plane;
        const bool loaded = plane.LoadImages(&source, 1, w, h);
        plane.Release();
        return loaded;
    };
    // Both sizes are tried because a loader that refused every picture would pass the first half
    // alone.
    const bool wrongRefused = !load(640, 416);
    const bool rightDecoded = load(192, 64);
    CheckFlag("a picture whose header is not the size its tileset states is not decoded", wrongRefused && rightDecoded,
              1);
    Tileset classic;
    BuildClassicTileset(classic);
    CTString message;
    // The classic tileset takes its tiles from a larger sheet, so some of its artwork must lie
    // beyond a plane of 192 by 64.
    CheckFlag("and a tileset drawing from outside the plane built is refused",
              !CheckTilesetArtwork(classic, 192, 64, message), 1);
}

// Returns the text unchanged when from is not found, with no sign of it, so a change in the
// minimal pack's wording would quietly turn a replacement into nothing.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A missing entry gives an empty string, the same as an empty one.
std::string EntryText(const std::vector<PackEntry>& entries, const WCHAR* name) {
    const PackEntry* entry = FindPackEntry(entries, name);
    return entry ? std::string(entry->bytes.begin(), entry->bytes.end()) : std::string();
}

// Makes a random version 4 UUID, so every run publishes under a new id. Empty when no random bytes
// can be had.
std::string FreshPackId() {
    uint8_t b[16] = {};
    if (!plat::crypto::RandomBytes(b, sizeof b)) return std::string();
    // The high four bits of this byte hold the version and the top two bits of byte 8 the variant:
    // 0xB7 becomes 0x47 here, and 0xF3 becomes 0xB3 there.
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);
    return plat::FormatA("%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                         b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

}  // namespace

// 38b runs only against a real server named by FYQ_TEST_SERVER, as the player 36b registered.
void TestLevelRepositoryAtRealServer(const std::vector<PackEntry>& minimal) {
    const char* server = std::getenv("FYQ_TEST_SERVER");
    // A variable that is set but empty counts as no server.
    const bool named = server != nullptr && *server != 0;
    ReportPrintf("\n38b. the level repository at the real server%s%s\n", named ? " at " : "", named ? server : "");
    RealServerChain& chain = TheRealServerChain();
    if (!named || chain.first.playerId.empty()) {
        ReportPrintf("       (FYQ_TEST_SERVER names no server, or 36b registered nobody - set it and run scripts/selftest)\n");
        return;
    }
    const CTString base = Wide(server);
    const CTString token(u"vqhxm-hlim-gujtu-8s2b6f8f3z7b82725823s8x6v6");
    // PublishPack is given no identity, so this shared player has to be set before it is called.
    // It is put back to an empty one at the end.
    ThePublishingPlayer().playerId = chain.first.playerId;
    ThePublishingPlayer().key = chain.first.key;
    const std::string packId = FreshPackId();
    // Mixes the clock with the process id and keeps five digits, padded with zeros: a remainder of
    // 42 gives tiny-00042.
    const std::string levelId = plat::FormatA(
        "tiny-%05u",
        static_cast<unsigned>((static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                               (static_cast<uint64_t>(::getpid()) * 7919u)) %
                              100000u));

    std::vector<PackEntry> first = minimal;
    // The quotes are part of the search, so the level's id is matched but a name that merely
    // begins with tiny, such as tiny.fyq.json, is not.
    const std::string manifest = ReplaceFirst(ReplaceFirst(EntryText(first, u"pack.json"), kMinimalId, packId),
                                              "\"tiny\"", "\"" + levelId + "\"");
    AddPackEntry(first, u"pack.json", manifest.data(), manifest.size());
    // The level's own file must carry the same new id as the manifest.
    const std::string level =
        ReplaceFirst(EntryText(first, u"tiny.fyq.json"), "\"id\": \"tiny\"", "\"id\": \"" + levelId + "\"");
    // The level's file is named after its id, so the old entry is left out and the changed text
    // goes in under the new name.
    std::vector<PackEntry> rebuilt;
    for (const PackEntry& entry : first)
        if (entry.name != u"tiny.fyq.json") rebuilt.push_back(entry);
    const CTString levelFile = Wide(levelId + ".fyq.json");
    AddPackEntry(rebuilt, levelFile.c_str(), level.data(), level.size());
    first = rebuilt;

    std::vector<CTString> problems;
    CheckPublishedPack(first, problems);
    // Printed before the check so that a failure comes with its reasons.
    for (const CTString& problem : problems) ReportPrintf("       %S\n", problem.c_str());
    CheckFlag("a pack of this run's own passes the game's checks", problems.empty(), 1);

    std::vector<uint8_t> b1;
    WriteCanonicalPack(first, b1);
    SubmissionReply r1;
    const bool published = PublishPack(base, b1, CTString(u"38b"), r1);
    // The revision and state are text from the server, so they are escaped before they go to the
    // log.
    ReportPrintf("       published %s: %s %d%s%S\n", plat::EscapeLogText(r1.revision).c_str(), plat::EscapeLogText(r1.state).c_str(),
                 r1.place,
                 published ? "" : " - ", published ? u"" : r1.error.c_str());
    CheckFlag("published to the real server as the player 36b registered, and waiting",
              published && r1.state == "waiting", 1);

    uint8_t point[kPublicPointBytes] = {};
    uint8_t scalar[kPrivateScalarBytes] = {};
    DecodeTestModeratorKey(point, scalar);
    IdentityKey moderator;
    CheckIdentityKey(moderator, point, scalar);
    // The key object has what it needs by now, so the bare private scalar is wiped before any
    // request is made.
    plat::crypto::Cleanse(scalar, sizeof scalar);
    uint32_t status = 0;
    std::string answer;
    CTString message;
    const bool approved =
        ApproveSubmission(base, token, r1.revision, moderator, packId, "1.0", status, answer, message) && status == 200;
    CheckFlag("approved with the self test's moderator key, which the server was told", approved, 1);
    // Filled in only on success, so later sub-tests can take empty ids to mean that there is no
    // approved pack to use.
    if (approved) {
        chain.approvedPackId = Wide(packId);
        chain.approvedLevelId = Wide(levelId);
        chain.approvedRevision = r1.revision;
    }

    RepositoryPack record;
    const bool fetched = FetchRevision(base, r1.revision, record, nullptr, message);
    CheckFlag("the server names the approved revision, with the approval, its size and its levels",
              fetched && plat::CmpLocaleNoCase16(record.id.c_str(), Wide(packId).c_str()) == 0 &&
                  record.size == b1.size() && record.levels.size() == 1,
              1);

    // The file goes into the temporary repository folder that TestLevelRepository has set, and is
    // deleted along with that folder's other files.
    const bool kept = DownloadPack(base, record, nullptr, nullptr, message);
    std::string keptHex;
    CTString error;
    // The server's revision text names a file only once it is known to be one.
    if (IsDigestHex(r1.revision)) Sha256FileHex(RepositoryPackFile(r1.revision), keptHex, error);
    CheckFlag("and the game fetches it, checks the moderator's signature over it and keeps it",
              kept && keptHex == r1.revision, 1);

    std::vector<PackEntry> second = first;
    // Turns the third number of the first matching row from 0 to 1. The content has to differ from
    // the first revision, or there would be nothing new to publish.
    const std::string walled = ReplaceFirst(EntryText(second, levelFile.c_str()), "[1, 0, 0, 0, 0, 1]", "[1, 0, 1, 0, 0, 1]");
    AddPackEntry(second, levelFile.c_str(), walled.data(), walled.size());
    std::vector<EditionPlan> plan;
    // Planned first against the record already fetched, so there is a plan even if the request
    // below fails. When the server's list of revisions arrives and is not empty, its first entry
    // replaces that basis.
    PlanEditions(second, &record, plan);
    CTString revisionsUrl;
    revisionsUrl.Format(u"%s/api/v1/packs/%S", TrimTrailingSlashes(base).c_str(), packId.c_str());
    std::string revisionsText;
    std::vector<RepositoryPack> revisions;
    if (HttpRequest(u"GET", revisionsUrl, nullptr, 0, nullptr, nullptr, &revisionsText, nullptr, 0x100000, 5000,
                    nullptr, nullptr, &status, false, error) &&
        ParsePackList(revisionsText, "revisions", revisions, error) && !revisions.empty())
        PlanEditions(second, &revisions[0], plan);
    // Must come before the archive is written, since the raised editions are part of the bytes
    // that get hashed and sent.
    ApplyEditions(second, plan, message);
    std::vector<uint8_t> b2;
    WriteCanonicalPack(second, b2);
    SubmissionReply r2;
    const bool publishedAgain = PublishPack(base, b2, CTString(u"a wall"), r2);
    CheckFlag("a second revision, its editions raised against the first, is taken",
              publishedAgain && r2.state == "waiting", 1);

    // The outcome is not taken from this call but read back with FetchSubmission, so the check
    // covers the state and reason the server has stored.
    RefuseSubmission(base, token, r2.revision, CTString(u"The wall blocks the way"), status, answer, message);
    SubmissionReply r3;
    FetchSubmission(base, r2.revision, r3);
    CheckFlag("and refused, with the reason the author is shown",
              r3.state == "refused" && r3.reason == u"The wall blocks the way", 1);
    // Later tests must not publish as this player.
    ThePublishingPlayer() = PublishingPlayer();
}

void TestLevelRepository() {
    ReportPrintf("\n38. the level repository, from the game's side: the copies chosen, a pack fetched and checked\n");
    const std::string temp = plat::Utf16ToUtf8(SelfTestTempPath());
    // The process id in the name keeps two runs at the same time out of each other's files.
    const CTString root = Wide(temp + plat::FormatA("fyq-repo-%lu", static_cast<uint32_t>(::getpid())));
    plat::fs::CreateDir(root.View());

    PackFiles f{Join(root, "x10.fyqpack"), Join(root, "x12.fyqpack"), Join(root, "x11.fyqpack"),
                Join(root, "a20.fyqpack"), Join(root, "y.fyqpack"),   Join(root, "base.fyqpack"),
                Join(root, "z.fyqpack")};
    // The highest edition is saved and listed between the other two, so simply taking the first or
    // the last copy would not pass.
    SaveTestPack(f.x10, "00000000-0000-4000-8000-0000000000a1", "Xylophone", "1.0");
    SaveTestPack(f.x12, "00000000-0000-4000-8000-0000000000a1", "Xylophone", "1.2");
    SaveTestPack(f.x11, "00000000-0000-4000-8000-0000000000a1", "Xylophone", "1.1");
    SaveTestPack(f.a20, "00000000-0000-4000-8000-0000000000a2", "Anchor", "2.0");
    SaveTestPack(f.y, "00000000-0000-4000-8000-0000000000a3", "Anvil", "1.0");
    SaveTestPack(f.base, kBasePackId, "Quorvane", "1.0");
    SaveTestPack(f.z, "00000000-0000-4000-8000-0000000000a4", "Zither", "1.0");
    CheckChosenCopies(root, f);

    CTString minimal = FindDataFolder(nullptr);
    minimal.Append(u"/Server/testdata/packs/minimal");
    std::vector<PackEntry> entries;
    CTString message;
    const bool listed = ListFolderEntries(entries, minimal.c_str(), message);
    CheckFlag("the minimal pack is here to publish", listed, 1);
    std::vector<uint8_t> pack;
    WriteCanonicalPack(entries, pack);
    RepositoryPack record;
    MakeListedPack(record, kMinimalId, pack, 1, 0, nullptr);
    const CTString repositoryFolder = Join(root, "repository");
    // Has to be set before RepositoryPackFile is asked for a path; otherwise kept would point into
    // the player's own repository, where the tests write and delete.
    RepositoryRootOverride() = repositoryFolder;
    const CTString kept = RepositoryPackFile(record.revision);

    // The guard also protects CheckFetching, which changes a byte of the pack and so needs at
    // least one.
    if (listed && !pack.empty()) CheckFetching(record, pack, kept);
    const uint32_t levelHash = CheckFetchedLevelHashes(minimal, kept, record.revision);
    CheckLobbyNamesRevision(levelHash, record.revision);
    CheckPictureRules(entries);
    TestLevelRepositoryAtRealServer(entries);

    // A stand-in list of packs holding only the base pack: the levels online with every pack here.
    RepositoryPack base;
    // The bytes are the minimal pack's under the base pack's id. That is enough for a listing, and
    // the server below has no route for a download.
    MakeListedPack(base, kBasePackId, pack, 1, 0, nullptr);
    TestHttpServer listServer;
    listServer.SetRoute("/api/v1/packs", 200, PackListText(base));
    if (listServer.Start()) {
        const CTString url = Wide(plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(listServer.Port())));
        // Returns its own count of failures, which is added to this report's total.
        g_SelfTestReport.failures += TestFrontEndScreens(g_SelfTestReport.stream, url);
        listServer.Stop();
    } else {
        CheckFlag("a stand-in for the list of packs, on 127.0.0.1", 0, 1);
    }

    // Ends the redirection, so whatever runs next uses the usual repository folder again.
    RepositoryRootOverride() = u"";
    for (const CTString& path : {f.x10, f.x12, f.x11, f.a20, f.y, f.base, f.z}) plat::fs::Delete(path.View());
    // Lists the folder instead of naming files, because the real-server step may have added a
    // revision whose hash is not known here. Files go first, then the folder, then the root that
    // holds it.
    for (const plat::fs::DirEntry& entry : plat::fs::List(repositoryFolder.View()))
        plat::fs::Delete(Join(repositoryFolder, plat::Utf16ToUtf8(entry.name).c_str()).View());
    plat::fs::RemoveDir(repositoryFolder.View());
    plat::fs::RemoveDir(root.View());
}
