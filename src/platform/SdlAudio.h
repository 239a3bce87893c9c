// SDL's audio part, started by each device that needs it and shut down with the last one, so
// nothing of it outlives the devices. Either call may come from any thread.
#pragma once

namespace plat {

bool AcquireSdlAudio();
void ReleaseSdlAudio();

}  // namespace plat
