// The levels online: one item per pack the repository lists, what this machine has of it and
// what the box's button would do; the fetches the screen asks for; the repository's results
// polled on the menus (new packs rescanned into the level select, fetched packs kept up to date).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "content/Edition.h"
#include "foundation/TString.h"
#include "screens/LibraryScreen.h"

struct PackStatus;

struct RepositoryPack;

// The catalogue's packs by id, read once for a pass over a listing of any length.
class PacksHere {
public:
    PacksHere();
    // Whether the catalogue holds a pack with the listed pack's id; its edition there, and whether
    // it is a fetched copy (kept in the repository folder) rather than the player's own.
    bool IsPackHere(const RepositoryPack& pack, Edition& here, bool& fetchedCopy) const;
    // Whether any pack here came from the repository (only those are fetched again when listed newer).
    bool AnyFetched() const { return anyFetched_; }
    bool operator==(const PacksHere& other) const { return byId_ == other.byId_; }

private:
    struct Here {
        Edition edition;
        bool fetched = false;
        bool operator==(const Here& other) const {
            return fetched == other.fetched && edition.major == other.edition.major &&
                   edition.minor == other.edition.minor;
        }
    };
    bool anyFetched_ = false;
    std::unordered_map<std::u16string, Here> byId_;
};

// Set by the capture of the "library" screen: five sample packs and no server asked.
extern bool SampleLibrary;
// The repository's new-levels message and its flag (consumed when the menus are rebuilt).
extern CTString NewLevelsMessage;
extern bool NewLevelsPending;

CUIScreen* LibraryScreenObject();
void BuildLibrary(bool refresh);
LibraryItem MakeLibraryItem(const RepositoryPack& pack, const PacksHere& packsHere, const PackStatus& status);
uint32_t LibraryPackId(const RepositoryPack& pack);
std::u16string LevelsLine(const std::u16string& notes, const std::u16string& names);
// The packs read again with the level behind the menus set aside and brought back.
void RescanPacks();
void HandleLibraryOutcome(const UIOutcome& outcome);
// Once an idle pass on the menus: the repository's results, then the update service's.
void PollPackRepository();
void PollBackgroundResults();
// An edition here counts as 1.0 when unset; true when it is older than the listed one.
bool OlderEdition(const Edition& here, const Edition& listed);
// Everything this controller keeps, back to start-up (tests).
void ResetLibraryController();
