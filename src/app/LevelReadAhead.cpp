/*
 * Parses one level on a worker thread and gives the result to the catalogue on the caller's
 * thread. A start copies what the worker needs into a heap record; the worker fills in the model
 * and raises a flag, which the caller polls before handing over. The current record and those let
 * go sit in one static store with no lock, so these functions must all be called from one thread.
 */
#include "app/LevelReadAhead.h"

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "content/Catalogue.h"
#include "platform/Process.h"

namespace {

// The worker writes level, why and read; the owner may look at them only once ended is set. Only
// stop and ended are shared while it runs.
struct Reading {
    CTString levelId;
    int32_t pack = 0;
    uint32_t reloads = 0;
    DetachedLevelFile file;
    Level level;
    CTString why;
    bool read = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    std::thread thread;

    // Blocks until the worker returns, since the worker still writes into these members.
    ~Reading() {
        stop.store(true);
        if (thread.joinable()) thread.join();
    }
};

struct Readings {
    std::unique_ptr<Reading> current;
    std::vector<std::unique_ptr<Reading>> letGo;

    // Joins the readings let go that have ended.
    void Tidy() {
        // Erasing joins, but ended is the worker's last store, so the wait is brief.
        std::erase_if(letGo, [](const std::unique_ptr<Reading>& r) { return r->ended.load(); });
    }
};

// Joined by its destructor at the latest, should the game end without JoinLevelReadAheads.
Readings& TheReadings() {
    static Readings readings;
    return readings;
}

// The reload count makes a reading from before a reload stale, even with the same pack number and
// id.
bool Matches(const Reading& reading, const CLevelObject& level) {
    return reading.pack == level.pack && reading.reloads == TheCatalogue().reloads && reading.levelId == level.id;
}

}  // namespace

bool LevelWantsReadingAhead(const CLevelObject& level) {
    const PackRecord& pack = TheCatalogue().ListedPackAt(level.pack);
    const LevelSummary* summary = pack.FindLevel(level.id.c_str());
    DetachedLevelFile file;
    CTString message;
    return summary == nullptr || !DetachLevelFile(pack, *summary, file, message) || file.size > kLevelReadInPlaceBytes;
}

bool StartLevelReadAhead(const CLevelObject& level, CTString* why) {
    Readings& readings = TheReadings();
    readings.Tidy();
    // A failed reading matches too, so it is not retried until it has been handed over.
    if (readings.current && Matches(*readings.current, level)) return true;
    DropLevelReadAhead();
    Catalogue& catalogue = TheCatalogue();
    const PackRecord& pack = catalogue.ListedPackAt(level.pack);
    const LevelSummary* summary = pack.FindLevel(level.id.c_str());
    auto reading = std::make_unique<Reading>();
    CTString message;
    if (summary == nullptr) {
        message.Format(u"there is no level called %s in %s", level.id.c_str(), pack.context.path.c_str());
    } else if (DetachLevelFile(pack, *summary, reading->file, message)) {
        reading->levelId = level.id;
        reading->pack = level.pack;
        reading->reloads = catalogue.reloads;
        // Moving the unique_ptr below leaves the Reading where it is, so this pointer stays good.
        Reading* r = reading.get();
        reading->thread = std::thread([r] {
            // Background work: the window's passes come first. Not the lowest share: beside
            // other busy programs a level of a few MB would take minutes to come.
            plat::MarkThisThreadAsBatchWork();
            r->read = ReadDetachedLevel(r->file, r->level, r->why, &r->stop);
            r->ended.store(true);
        });
        readings.current = std::move(reading);
        return true;
    }
    if (why) *why = message;
    return false;
}

bool LevelReadAheadIsFor(const CLevelObject& level) {
    const Readings& readings = TheReadings();
    return readings.current && Matches(*readings.current, level);
}

bool LevelReadAheadEnded() {
    const Readings& readings = TheReadings();
    return readings.current && readings.current->ended.load();
}

bool HandOverLevelReadAhead(CTString& why) {
    Readings& readings = TheReadings();
    why.Empty();
    // Nothing has ended yet: false with an empty why, unlike a refusal.
    if (!readings.current || !readings.current->ended.load()) return false;
    std::unique_ptr<Reading> reading = std::move(readings.current);
    reading->thread.join();
    if (!reading->read) {
        why = reading->why;
        return false;
    }
    Catalogue& catalogue = TheCatalogue();
    // Looked up again by id, because a reload may have replaced the level objects.
    CLevelObject* level = catalogue.FindLevel(reading->levelId.c_str());
    if (level == nullptr || !Matches(*reading, *level)) {
        why = u"the packs were read again meanwhile";
        return false;
    }
    catalogue.OfferReadLevel(level, std::move(reading->level));
    return true;
}

void DropLevelReadAhead() {
    Readings& readings = TheReadings();
    if (readings.current) {
        readings.current->stop.store(true);
        // Kept rather than destroyed, as the destructor would wait for the worker here.
        readings.letGo.push_back(std::move(readings.current));
    }
    readings.Tidy();
}

void JoinLevelReadAheads() {
    Readings& readings = TheReadings();
    readings.current.reset();
    readings.letGo.clear();
}
