// Fetching revisions into the local repository, and the repository worker: every check before a
// pack is kept, the ".part" file moved into place only when whole, 404 against other statuses,
// duplicates refused while queued, statuses, and a stop that cancels.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "content/CanonicalPack.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "diagnostics/TestHttpServer.h"
#include "online/Identity.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/RepositoryPack.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "online/RawServer.h"
#include "support/HangGuard.h"
#include "support/TmpfsFolder.h"

#include "support/ClosedPort.h"
#include "support/TestText.h"
namespace {

const char* const kPackId = "00000000-0000-4000-8000-000000000001";


// Builds a two-member pack in memory. The filler goes in unparsed as the level member, so plain
// text such as a case label will do, and a different filler gives different bytes. A null edition
// is how a caller asks for a pack.json that names none.
std::vector<uint8_t> CanonicalOf(const char* id, const char* edition, const std::string& filler) {
    std::vector<PackEntry> entries;
    AddTestPackJson(entries, id, "Minimal", edition);
    AddPackEntry(entries, u"tiny.fyq.json", filler.data(), filler.size());
    std::vector<uint8_t> bytes;
    WriteCanonicalPack(entries, bytes);
    return bytes;
}

// Copies by length rather than up to a zero byte, so binary pack bytes survive both as a route's
// body and in comparisons.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The predicate may run many times before it holds, so one with side effects, such as taking
// fetched records, has to gather its results outside itself. Callers assert the returned bool,
// which turns a wait that gave up into a test failure.
bool WaitUntil(const std::function<bool()>& predicate) {
    return fyqtest::WaitUntil(predicate, std::chrono::milliseconds(5));
}

// Gives each test a folder of its own as the repository root, plus one good pack: its bytes, the
// record that lists it and the path it is kept under. A test that moves the root elsewhere must
// work out the kept path again, because the member was computed from the first root.
class PackDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A TMPDIR that is set but empty counts as unset and falls back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        // The test's name keeps the tests of this fixture apart. A later run with the same seed
        // gets the same path, so whatever an aborted run left there is removed before the folder
        // is created.
        folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                 ("fyq-repo-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The root has to be set before the kept path is computed below, since that path is built
        // from it.
        RepositoryRootOverride() = Wide(folder.string());
        bytes = CanonicalOf(kPackId, "1.0", "{\"id\": \"tiny\"}\n");
        // The null last argument takes the place of a signing key and gives a record the
        // downloader accepts; a generated key given there is refused as untrusted. If this
        // assertion fails, the test body is skipped but TearDown still runs.
        ASSERT_TRUE(MakeListedPack(listed, kPackId, bytes, 1, 0, nullptr));
        kept = RepositoryPackFile(listed.revision);
    }
    void TearDown() override {
        // The override outlives the fixture object, so it is cleared here; otherwise a later test
        // in the same process would inherit a path to a deleted folder.
        RepositoryRootOverride() = u"";
        std::filesystem::remove_all(folder);
    }
    // Gives the address without a trailing slash. Tests add none, one or two slashes themselves,
    // so that joining the base and a route is exercised in each form. It is called once the server
    // has started, when its port is settled.
    std::string Base(const TestHttpServer& server) {
        return "http://127.0.0.1:" + std::to_string(server.Port());
    }
    // The read's result is dropped on purpose: a missing or unreadable file then shows up as text
    // that differs from the expected bytes, in the comparison the caller makes.
    std::string KeptText() {
        std::string text, message;
        plat::fs::ReadFile(kept.View(), 1 << 24, text, message);
        return text;
    }
    std::filesystem::path folder;
    std::vector<uint8_t> bytes;
    RepositoryPack listed;
    CTString kept;
};

TEST_F(PackDownloadTest, KeptOnlyWhenEveryCheckPasses) {
    // A pack is kept directly in the root, named by its revision alone, so neither its title nor
    // its id plays a part in the file name.
    EXPECT_EQ(Narrow(kept), (folder / (listed.revision + ".fyqpack")).string());

    // The pack.json inside must name the listed id (any letter case) and edition (exact text).
    struct Case {
        // Serves twice: as the label in failure messages and as the filler of the pack, so the
        // packs differ in their level member as well as in their manifest.
        const char* what;
        const char* manifestId;
        const char* manifestEdition;
        int major, minor;
        bool kept;
    };
    // Only the first row is kept: its manifest id ends in a capital A while the listed id ends in
    // a small one, and the two count as equal.
    const Case cases[] = {
        {"id in other letter case", "00000000-0000-4000-8000-00000000000A", "1.0", 1, 0, true},
        {"edition 1.10 listed as 1.1", kPackId, "1.10", 1, 1, false},
        {"another id", "00000000-0000-4000-8000-000000000002", "1.0", 1, 0, false},
        {"no edition", kPackId, nullptr, 1, 0, false},
    };
    TestHttpServer server;
    std::vector<RepositoryPack> records;
    for (const Case& c : cases) {
        std::vector<uint8_t> pack = CanonicalOf(c.manifestId, c.manifestEdition, c.what);
        RepositoryPack record;
        // The record is made from the very bytes that will be served, so size, revision and
        // approval agree with them, and what is left to refuse is the manifest inside the pack.
        ASSERT_TRUE(MakeListedPack(record, "00000000-0000-4000-8000-00000000000a", pack, c.major, c.minor, nullptr));
        // Each pack has its own revision and so its own route, which lets one server hold all of
        // them at once.
        server.SetRoute("/download/packs/" + record.revision + ".fyqpack", 200, Text(pack));
        records.push_back(record);
    }
    ASSERT_TRUE(server.Start());
    for (std::size_t i = 0; i < records.size(); ++i) {
        CTString message;
        // The base ends in a slash here, and the route must still be found for the first case to
        // succeed.
        bool ok = DownloadPack(Wide(Base(server) + "/"), records[i], nullptr, nullptr, message);
        EXPECT_EQ(ok, cases[i].kept) << cases[i].what << ": " << Narrow(message);
        EXPECT_EQ(plat::fs::Exists(RepositoryPackFile(records[i].revision).View()), cases[i].kept) << cases[i].what;
        // The exact text matters: a download that failed for another cause, such as a route that
        // was not found, would also return false and leave no file.
        if (!cases[i].kept) { EXPECT_EQ(Narrow(message), "the pack is not the one its approval names") << cases[i].what; }
    }
    // Without this check an empty folder would let the loop below pass without looking at
    // anything.
    EXPECT_TRUE(std::filesystem::directory_iterator(folder) != std::filesystem::directory_iterator());
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().extension(), ".fyqpack") << "no .part file is left: " << entry.path();
}

// The pack's bytes reach the disk before the ".part" file takes the kept name: after a power cut
// the kept file is whole or absent, never torn.
TEST_F(PackDownloadTest, AKeptPackIsFlushedToTheDiskBeforeItTakesItsName) {
    TestHttpServer server;
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, Text(bytes));
    ASSERT_TRUE(server.Start());
    // Taken just before the download, so files synced earlier in the process do not count towards
    // the result.
    const uint64_t before = plat::fs::SyncedFileCount();
    CTString message;
    ASSERT_TRUE(DownloadPack(Wide(Base(server) + "/"), listed, nullptr, nullptr, message)) << Narrow(message);
    EXPECT_EQ(KeptText(), Text(bytes));
    // At least one more rather than exactly one, which leaves room for the download to sync
    // something besides the pack itself.
    EXPECT_GE(plat::fs::SyncedFileCount(), before + 1);
}

// A folder that cannot take the pack: the message says why.
TEST_F(PackDownloadTest, APackThatCannotBeKeptSaysWhy) {
    test_support::TmpfsFolder disk(folder, "disk", 64);
    ASSERT_TMPFS_MOUNTED(disk);
    // The disk is made read-only only after it is mounted and before the download starts, so
    // creating the very first file is what fails.
    ASSERT_TRUE(disk.MakeReadOnly());
    RepositoryRootOverride() = Wide(disk.Path().string());
    // Worked out again after the root moved to the small disk; the fixture's own path still points
    // into the first folder.
    const CTString onDisk = RepositoryPackFile(listed.revision);
    TestHttpServer server;
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, Text(bytes));
    ASSERT_TRUE(server.Start());
    CTString message;
    EXPECT_FALSE(DownloadPack(Wide(Base(server) + "/"), listed, nullptr, nullptr, message));
    // The message names the ".part" path and not the kept one, because that is the file the
    // download tries to create first.
    EXPECT_EQ(Narrow(message), Narrow(onDisk) + ".part could not be created (the folder is read-only)");
}

// Kept packs on another disk, linked from the repository folder: the pack is written where the
// link leads, and the link stays a link. What stands at the name the pack is written under first
// (a link planted there, a folder) is left as it is.
TEST_F(PackDownloadTest, APackIsKeptThroughALinkAtItsNameAndNeverThroughOneAtItsPartFile) {
    TestHttpServer server;
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, Text(bytes));
    ASSERT_TRUE(server.Start());
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    const std::filesystem::path target = elsewhere / (listed.revision + ".fyqpack");
    // The target does not exist yet, so this link dangles. The download has to create the file at
    // the far end instead of treating the name as taken or absent.
    std::filesystem::create_symlink(target, Narrow(kept));
    const std::filesystem::path part = Narrow(kept) + ".part";
    const std::filesystem::path mine = folder / "mine.txt";
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before its permissions and contents are looked at.
    std::ofstream(mine) << "the player's own";
    // Set outright instead of left to the process's umask, so the comparison at the end has a
    // known value: read and write for the owner, nothing for anyone else.
    std::filesystem::permissions(mine, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Writing through this link would overwrite the player's file, and moving it into place would
    // put a link to that file under the kept name. The checks below look for both kinds of damage.
    std::filesystem::create_symlink(mine, part);

    CTString message;
    ASSERT_TRUE(DownloadPack(Wide(Base(server) + "/"), listed, nullptr, nullptr, message)) << Narrow(message);
    // Renaming a file over a link replaces the link itself, so a plain move onto the kept name
    // would fail here even though the bytes could still be read.
    EXPECT_TRUE(std::filesystem::is_symlink(Narrow(kept))) << "the link was replaced";
    std::string written, reason;
    ASSERT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(target.string()), 1 << 24, written, reason)) << reason;
    EXPECT_EQ(written, Text(bytes));
    std::string own, ownReason;
    ASSERT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(mine.string()), 1 << 10, own, ownReason));
    EXPECT_EQ(own, "the player's own");
    // Contents alone would not reveal a changed mode, so the permission bits are compared as well.
    EXPECT_EQ(std::filesystem::status(mine).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(std::filesystem::is_symlink(part));
}

// A full disk: no pack is kept, nothing torn is left, and the message gives the cause.
TEST_F(PackDownloadTest, APackAFullDiskRefusesIsToldWithTheCause) {
    test_support::TmpfsFolder disk(folder, "disk", 64);
    ASSERT_TMPFS_MOUNTED(disk);
    RepositoryRootOverride() = Wide(disk.Path().string());
    const CTString onDisk = RepositoryPackFile(listed.revision);
    // Filled after the mount and before the download. An empty file can still be made on the full
    // disk but its bytes find no room, hence "could not be written" here where the read-only
    // folder gives "could not be created".
    disk.Fill();
    TestHttpServer server;
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, Text(bytes));
    ASSERT_TRUE(server.Start());
    CTString message;
    EXPECT_FALSE(DownloadPack(Wide(Base(server) + "/"), listed, nullptr, nullptr, message));
    EXPECT_EQ(Narrow(message), Narrow(onDisk) + ".part could not be written (the disk is full)");
    EXPECT_FALSE(plat::fs::Exists(onDisk.View()));
    // The unfinished file must go too, or each failed attempt would leave a piece behind on a disk
    // that is already full.
    EXPECT_FALSE(plat::fs::Exists(plat::Utf8ToUtf16(Narrow(onDisk) + ".part")));
}

TEST_F(PackDownloadTest, AlteredKeptFileIsFetchedAgainAndAGoodOneIsNot) {
    std::vector<uint8_t> changed = bytes;
    // Flips a single bit and leaves the length alone, so comparing sizes cannot catch the change;
    // only the contents give it away.
    changed[changed.size() / 3] ^= 0x10;
    TestHttpServer good, bad;
    good.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, Text(bytes));
    // The altered bytes are offered under the right revision's address, so the request itself
    // succeeds and the refusal must come from checking what arrived.
    bad.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, Text(changed));
    ASSERT_TRUE(good.Start());
    ASSERT_TRUE(bad.Start());

    CTString message;
    EXPECT_FALSE(DownloadPack(Wide(Base(bad)), listed, nullptr, nullptr, message));
    EXPECT_EQ(Narrow(message), "it is not the revision the server named");
    EXPECT_FALSE(plat::fs::Exists(kept.View()));

    std::atomic<uint64_t> progress{0};
    ASSERT_TRUE(DownloadPack(Wide(Base(good)), listed, &progress, nullptr, message)) << Narrow(message);
    // The counter ends at the full size, which is what a progress bar needs to reach its end.
    EXPECT_EQ(progress.load(), bytes.size());
    EXPECT_EQ(KeptText(), Text(bytes));
    // The baseline for the counts below: unchanged when the kept file is reused, one higher when
    // it is fetched again.
    const int asked = good.RequestCount();

    // Reset so that the full size seen afterwards was reported by this call, although nothing is
    // transferred in it.
    progress = 0;
    ASSERT_TRUE(DownloadPack(Wide(Base(good)), listed, &progress, nullptr, message));
    EXPECT_EQ(good.RequestCount(), asked) << "a kept file that matches is not fetched again";
    EXPECT_EQ(progress.load(), bytes.size());

    std::string message8;
    // Puts a file of the right name and the right length but with one wrong bit in place, which
    // shows that a kept file is judged by its contents before it is reused.
    ASSERT_TRUE(plat::fs::WriteFileReplacing(kept.View(), Text(changed), message8));
    ASSERT_TRUE(DownloadPack(Wide(Base(good)), listed, nullptr, nullptr, message));
    EXPECT_EQ(good.RequestCount(), asked + 1);
    EXPECT_EQ(KeptText(), Text(bytes));

    // Unpinned key: refused before anything is asked for.
    IdentityKey stranger;
    CTString error;
    ASSERT_TRUE(GenerateIdentityKey(stranger, error));
    RepositoryPack unpinned;
    // Signs the same pack with a freshly generated key, so the key is what sets this record apart
    // from the accepted one.
    ASSERT_TRUE(MakeListedPack(unpinned, kPackId, bytes, 1, 0, &stranger));
    EXPECT_FALSE(DownloadPack(Wide(Base(good)), unpinned, nullptr, nullptr, message));
    EXPECT_EQ(Narrow(message), "it was approved with a key this game does not trust");
    EXPECT_EQ(good.RequestCount(), asked + 1);

    // A server sending more than listed is cut off as it sends.
    std::filesystem::remove(Narrow(kept));
    RepositoryPack shorter = listed;
    // One byte below what the server will send, the smallest excess there can be.
    shorter.size = bytes.size() - 1;
    EXPECT_FALSE(DownloadPack(Wide(Base(good)), shorter, nullptr, nullptr, message));
    EXPECT_FALSE(plat::fs::Exists(kept.View()));
}

TEST_F(PackDownloadTest, FetchRevisionStatuses) {
    TestHttpServer server;
    // The made-up revisions are 64 characters long, so they pass as revisions and reach the
    // server. The one made of "a" has no route and gets a 404; the one made of "d" gets a
    // well-formed record that describes a different revision.
    server.SetRoute("/api/v1/revisions/" + listed.revision, 200, ListedPackJson(listed));
    server.SetRoute("/api/v1/revisions/" + std::string(64, 'b'), 500, "oops");
    server.SetRoute("/api/v1/revisions/" + std::string(64, 'c'), 200, "<html>");
    server.SetRoute("/api/v1/revisions/" + std::string(64, 'd'), 200, ListedPackJson(listed));
    ASSERT_TRUE(server.Start());
    struct Case {
        std::string revision;
        bool ok;
        // True for the 404 alone. A server error, an unreadable answer or a malformed revision
        // says nothing about whether the repository has the pack.
        bool missing;
        const char* message;
    };
    const Case cases[] = {
        {listed.revision, true, false, ""},
        {std::string(64, 'a'), false, true, "the repository does not have it"},
        {std::string(64, 'b'), false, false, "the server answered 500"},
        {std::string(64, 'c'), false, false, "the server's answer is not JSON"},
        {std::string(64, 'd'), false, false, "the server answered about another revision"},
        {"../../etc/passwd", false, false, "it names no revision"},
    };
    for (const Case& c : cases) {
        RepositoryPack record;
        // Starts as the opposite of what is expected, so the call has to write the flag in every
        // case, success and early refusal included.
        bool missing = !c.missing;
        CTString message;
        // Two trailing slashes on the base must still lead to the same route.
        EXPECT_EQ(FetchRevision(Wide(Base(server) + "//"), c.revision, record, &missing, message), c.ok) << c.revision;
        EXPECT_EQ(missing, c.missing) << c.revision;
        if (!c.ok) { EXPECT_EQ(Narrow(message), c.message) << c.revision; }
    }
}

TEST_F(PackDownloadTest, WorkerListsFetchesAndReports) {
    TestHttpServer server;
    server.SetRoute("/api/v1/packs", 200, PackListText(listed));
    server.SetRoute("/api/v1/revisions/" + listed.revision, 200, ListedPackJson(listed));
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, Text(bytes));
    ASSERT_TRUE(server.Start());
    // Has no routes, so each request to it is answered with a 404.
    TestHttpServer empty;
    ASSERT_TRUE(empty.Start());
    const CTString base = Wide(Base(server));

    PackRepository repository;
    const uint32_t before = repository.ChangeCount();
    repository.Refresh(base);
    // The worker answers on its own time, so each step waits for the count of answers to reach the
    // next number before it reads a snapshot.
    ASSERT_TRUE(WaitUntil([&] { return repository.Snapshot().answers == 1; }));
    RepositoryListing listing = repository.Snapshot();
    EXPECT_TRUE(listing.asked);
    EXPECT_TRUE(listing.message.IsEmpty()) << Narrow(listing.message);
    ASSERT_EQ(listing.packs.size(), 1u);
    EXPECT_EQ(listing.packs[0].revision, listed.revision);
    // One refresh moves the change count by three in all. It is waited for instead of read once,
    // because the last change may come after the answer is already visible.
    EXPECT_TRUE(WaitUntil([&] { return repository.ChangeCount() == before + 3; }));

    // 404 keeps the list and says so; an unreachable server says why, and a good list clears it.
    repository.Refresh(Wide(Base(empty)));
    ASSERT_TRUE(WaitUntil([&] { return repository.Snapshot().answers == 2; }));
    listing = repository.Snapshot();
    EXPECT_TRUE(listing.noLevels);
    EXPECT_EQ(Narrow(listing.message), "This server does not keep levels");
    // The pack comes from the first answer. The snapshot was taken after the 404, and its entry is
    // what the download further down is started with.
    EXPECT_EQ(listing.packs.size(), 1u);
    repository.Refresh(fyqtest::ClosedServerUrl());
    ASSERT_TRUE(WaitUntil([&] { return repository.Snapshot().answers == 3; }));
    // Searching backwards from position 0 makes this a test of the beginning only; the rest of the
    // text is the connection error, whose wording may vary.
    EXPECT_EQ(Narrow(repository.Snapshot().message).rfind("The server could not be asked: ", 0), 0u)
        << Narrow(repository.Snapshot().message);
    repository.Refresh(base);
    ASSERT_TRUE(WaitUntil([&] { return repository.Snapshot().answers == 4; }));
    EXPECT_TRUE(repository.Snapshot().message.IsEmpty());

    std::vector<RepositoryPack> arrived;
    repository.Download(base, listing.packs[0]);
    ASSERT_TRUE(WaitUntil([&] {
        // Fetched records are handed over, not just shown, so they are moved into a list that
        // outlives the polling; one taken and then dropped would be lost to the checks.
        for (RepositoryPack& p : repository.TakeFetched()) arrived.push_back(std::move(p));
        return !arrived.empty();
    }));
    EXPECT_EQ(arrived.size(), 1u);
    EXPECT_TRUE(plat::fs::Exists(kept.View()));
    // Both the file and the gathered records are cleared so that the next arrival and the next
    // kept file can only come from the second request.
    std::filesystem::remove(Narrow(kept));
    arrived.clear();

    // Only the revision is known here, so the worker has to look up the record first and then
    // download the pack it describes.
    repository.FetchAndDownload(base, listed.revision);
    ASSERT_TRUE(WaitUntil([&] {
        for (RepositoryPack& p : repository.TakeFetched()) arrived.push_back(std::move(p));
        return !arrived.empty();
    }));
    EXPECT_EQ(arrived[0].revision, listed.revision);
    EXPECT_TRUE(plat::fs::Exists(kept.View()));

    const std::string unknown(64, 'a');
    repository.FetchAndDownload(base, unknown);
    // The wait relies on a request counting as active from the moment it is queued; otherwise it
    // would end before the lookup had begun.
    ASSERT_TRUE(WaitUntil([&] { return !repository.StatusOfId(unknown).active; }));
    PackStatus status = repository.StatusOfId(unknown);
    EXPECT_TRUE(status.missing);
    EXPECT_EQ(Narrow(status.message), "the repository does not have it");

    repository.Stop();
    repository.Refresh(base);
    // Four refreshes were answered before the stop, and the one made after it must not become a
    // fifth.
    EXPECT_EQ(repository.Snapshot().answers, 4) << "nothing runs after the stop";

    // The next window may ask for it again: what failed before the stop is forgotten.
    EXPECT_TRUE(repository.StatusOfId(unknown).missing);
    repository.Resume();
    status = repository.StatusOfId(unknown);
    EXPECT_FALSE(status.missing);
    EXPECT_TRUE(status.message.IsEmpty()) << Narrow(status.message);
}

// A revision the repository lacked is asked for again (a new join asks again): what the server
// says then is what the status says, the old "not there" forgotten.
TEST_F(PackDownloadTest, ARevisionAskedAgainSaysAgainWhetherTheRepositoryHasIt) {
    TestHttpServer server;
    const std::string lookUp = "/api/v1/revisions/" + listed.revision;
    server.SetRoute(lookUp, 404, "{}");
    ASSERT_TRUE(server.Start());
    const CTString base = Wide(Base(server));
    PackRepository repository;
    // The order of the steps matters: the 503 must clear the "missing" left by the first 404, and
    // the last 404 must set it again.
    const struct {
        const char* what;
        int status;
        bool missing;
        const char* message;
    } steps[] = {
        {"not there yet", 404, true, "the repository does not have it"},
        {"the server down", 503, false, "the server answered 503"},
        {"not there again", 404, true, "the repository does not have it"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        server.SetRoute(lookUp, step.status, "{}");
        const int asked = server.RequestCountOf(lookUp);
        repository.FetchAndDownload(base, listed.revision);
        ASSERT_TRUE(WaitUntil([&] {
            // Both halves are needed. Inactivity alone is also true of the previous step's
            // finished request, and the request count alone can rise before the answer has been
            // taken into the status.
            return server.RequestCountOf(lookUp) == asked + 1 && !repository.StatusOfId(listed.revision).active;
        }));
        const PackStatus status = repository.StatusOfId(listed.revision);
        EXPECT_EQ(status.missing, step.missing);
        EXPECT_EQ(Narrow(status.message), step.message);
    }
}

TEST_F(PackDownloadTest, QueuedDuplicatesStatusesAndTheStop) {
    // A server that holds every answer keeps the first download running while others wait.
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    fyqtest::RawServer server([&](const std::string&) {
        asked = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Answers with a failure once released, so the held download cannot turn into a kept pack
        // late in the test.
        return fyqtest::Reply(500, "");
    });
    // Lets the handler go when the test ends, also when an assertion returns early. Locals are
    // destroyed in reverse order, so the repository goes first, then this sets the flag, and only
    // then is the server destroyed, with no handler left looping.
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    } releaseAtEnd{release};
    const CTString base = Wide(server.Base());
    // A second record with its own id and revision. Its size of 77 differs from the real pack's,
    // so the total reported for it can be recognised.
    RepositoryPack other = listed;
    other.id = u"00000000-0000-4000-8000-0000000000b0";
    other.revision = std::string(64, 'e');
    other.size = 77;

    PackRepository repository;
    repository.Download(base, listed);
    ASSERT_TRUE(WaitUntil([&] { return repository.StatusOfId(listed.revision).active && repository.ChangeCount() == 3; }));
    // Being active does not tell a running download from a queued one; the handler's flag proves
    // that this one has reached the server and occupies the worker.
    ASSERT_TRUE(WaitUntil([&] { return asked.load(); })) << "the download reached the server";
    PackStatus running = repository.StatusOf(listed);
    EXPECT_TRUE(running.active);
    // The total comes from the listing, so it is known before a single byte has arrived.
    EXPECT_EQ(running.total, listed.size);

    // The change count shows whether a request was accepted: a refused duplicate leaves it alone
    // and a newly queued download adds one.
    const uint32_t counted = repository.ChangeCount();
    repository.Download(base, listed);
    repository.FetchAndDownload(base, listed.revision);
    EXPECT_EQ(repository.ChangeCount(), counted) << "a revision under way is not queued again";
    repository.Download(base, other);
    repository.Download(base, other);
    repository.FetchAndDownload(base, other.revision);
    // Three requests for the same revision, by record and by revision alone, add up to one change.
    EXPECT_EQ(repository.ChangeCount(), counted + 1) << "one queued download of a revision at most";
    PackStatus waiting = repository.StatusOf(other);
    EXPECT_TRUE(waiting.active);
    EXPECT_EQ(waiting.bytes, 0u);
    EXPECT_EQ(waiting.total, 77u);
    EXPECT_TRUE(repository.StatusOfId(other.revision).active);

    // The server is still holding its answer here, so the stop has to abandon the transfer instead
    // of waiting for it to finish.
    repository.Stop();
    PackStatus stopped = repository.StatusOf(listed);
    EXPECT_FALSE(stopped.active);
    EXPECT_EQ(Narrow(stopped.message), "cancelled");
    EXPECT_FALSE(repository.StatusOf(other).active) << "the queue is emptied";
    // Requests made after a stop are dropped, not saved up for later.
    repository.Download(base, other);
    EXPECT_FALSE(repository.StatusOf(other).active) << "nothing is queued after the stop";
}

}  // namespace
