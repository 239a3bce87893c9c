// The screens as the game itself fills them: the flow's own builders run over the game's data or
// their sample data, and the test reads back what they put into the screens the flow shows.
#pragma once

#include <cstdio>

#include "foundation/TString.h"

// An empty server base runs "screens built through the game"; a server base runs the levels online
// against that server (the repository's test), every pack it lists being here.
int TestFrontEndScreens(std::FILE* report, const CTString& serverBase);
