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

    IdentityServer* FindServer(const CTString& address);
    void SetServer(const CTString& address, const std::string& player, const CTString& name);
    void ForgetServer(const CTString& address);
};

bool ReadIdentityFile(Identity& identity, const CTString& path, CTString& error);
bool SaveIdentityFile(const Identity& identity, CTString& error);
bool GenerateIdentityKey(IdentityKey& key, CTString& error);
bool MakeAndSaveIdentity(Identity& identity, CTString& error);

// The player's identity, and the file it is kept in (empty until start-up sets it).
Identity& PlayerIdentity();
// Set when the server said this machine's name there was withdrawn, cleared once a name it
// registers stands again: runs wait in the outbox meanwhile.
extern bool OnlineNameWithdrawn;
CTString& IdentityFilePath();
