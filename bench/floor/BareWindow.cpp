// The floor of the start-up benchmark, a program of its own: see platform/BareWindow.h. Writes one
// line to $FYQ_STARTUP_MARK when its first frame is swapped, then waits to be closed.
#include <cstdlib>

#include "platform/BareWindow.h"

int main(int argc, char** argv) {
    const int width = argc > 1 ? std::atoi(argv[1]) : 640;
    const int height = argc > 2 ? std::atoi(argv[2]) : 480;
    return plat::RunBareWindow(width, height, std::getenv("FYQ_STARTUP_MARK"));
}
