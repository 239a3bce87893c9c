// The player's online identity: one P-256 key, and what each server said about it, kept in
// "identity.json".
#pragma once

#include <string>
#include <vector>

#include "foundation/TString.h"
#include "online/Hashing.h"

struct IdentityServer {
    CTString server;     // the address in compare form
    std::string player;  // 16 ASCII characters
    CTString name;       // empty when the server holds none now
};

// Every trailing "/" removed, then every character lower-cased.
CTString NormalizeServerKey(const CTString& address);

class Identity {
public:
    CTString path;  // empty: the key lasts the run
    IdentityKey key;
    std::vector<IdentityServer> servers;
    // The servers (compare form) whose entries this copy set or forgot since it last read or
    // wrote the file: a save lays these over the file as it is then, and keeps the rest of it,
    // which another copy of the game may have written meanwhile.
    std::vector<CTString> changed;
    // The entries this copy kept beside the file last, while another copy held its folder: where,
    // and as what text.
    std::u16string keptPath;
    std::string keptBeside;
    // The entries the last read of the file did not take, each in words for the player: a player
    // id no server gives.
    std::vector<CTString> refused;

    IdentityServer* FindServer(const CTString& address);
    void SetServer(const CTString& address, const std::string& player, const CTString& name);
    void ForgetServer(const CTString& address);
};

// The file's entries with those copies kept beside it (for its key) laid over them, oldest first;
// an entry whose player id is not one is not taken, and said in the identity's refused.
bool ReadIdentityFile(Identity& identity, const CTString& path, CTString& error);
// Writes the identity under the folder's lock, merged with the file as it is now: the file's
// entries stand except those this copy changed, and afterwards the identity holds the merge; the
// entries kept beside the file are written in and their files removed. A file that cannot be
// read, or that holds another key, is kept aside (the player told) rather than written over.
// While another copy holds the folder, the entries this copy changed are kept beside the file
// instead (counted as saved), for every copy to read and the next save that holds it to write in.
bool SaveIdentityFile(Identity& identity, CTString& error);
bool GenerateIdentityKey(IdentityKey& key, CTString& error);
// Makes a key when none is present and saves. Under the folder's lock the file is looked at
// first: a key another copy of the game kept there since this one read it is taken, with its
// entries, instead of a new one that would replace it. A key made that could not be saved is not
// kept either.
bool MakeAndSaveIdentity(Identity& identity, CTString& error);
// The identity's file holds its key now: what a save that failed left kept.
bool IdentityFileHoldsKey(const Identity& identity);
// Moves an identity file that cannot be taken out of the way (to path + ".unreadable", numbered
// when that is taken), logs the reason and tells the player what happened to it, the sentence
// beginning with what; the path it went to, or empty when it stayed.
std::u16string KeepIdentityFileAside(const CTString& path, const CTString& reason, const CTString& what);

// The player's identity, and the file it is kept in (empty until start-up sets it).
Identity& PlayerIdentity();
// Set when the server said this machine's name there was withdrawn, cleared once a name it
// registers stands again: runs wait in the outbox meanwhile.
extern bool OnlineNameWithdrawn;
CTString& IdentityFilePath();
