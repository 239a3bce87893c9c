// The program's entry: the platform's start, then the game's own start-up.
#include "app/Entry.h"
#include "content/Catalogue.h"
#include "online/LocalRepository.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "world/TurnedTileTable.h"

int main(int argc, char** argv) {
    // Before anything can move the running file (an update renames it).
    plat::CacheProgramPath();
    plat::SetArgs(argc, argv);
    plat::InitTextLocale();
    ConnectRepositoryToCatalogue();
    ConnectAtlasToCatalogue();
    return wWinMain(1);
}
