// What the real-server sub-tests leave for the later ones in one run: the players 36b registered
// and the pack 38b published and approved. Empty when those sub-tests did not run.
#pragma once

#include <string>

#include "foundation/TString.h"
#include "online/Hashing.h"

struct RegisteredTestPlayer {
    IdentityKey key;
    std::string playerId;
    CTString name;
};

struct RealServerChain {
    RegisteredTestPlayer first;
    RegisteredTestPlayer second;
    CTString approvedPackId;
    CTString approvedLevelId;
    std::string approvedRevision;
};

RealServerChain& TheRealServerChain();
