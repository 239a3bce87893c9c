// Made-up runs for the tests of the world tables: a ghost of a given level, pack and finish whose
// inputs, poses and world hashes follow from the step count and a salt.
#pragma once

#include <cstdint>
#include <string>

#include "app/Ghost.h"
#include "foundation/TString.h"

inline constexpr char16_t kTestScorePack[] = u"00000000-0000-4000-8000-000000000001";
inline constexpr char kTestScorePlayer[] = "00000000000000aa";

void MakeTestGhost(Ghost& ghost, const CTString& level, const CTString& pack, const std::string& revision,
                   int32_t finish, int32_t steps, uint32_t salt);
// 64 copies of one letter: a run id of the server's shape.
std::string RepeatedId(char letter);
